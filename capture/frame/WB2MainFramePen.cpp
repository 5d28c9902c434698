// The main frame's end of the pen road: the device front end posts capture
// samples as registered pen messages; they are decoded, mirrored for the
// receiver's mount and handed to the page view (which maps them through the
// capture geometry), or to the calibration dialog while one shows.

#include "capture/calibration/PenMessageDecoder.h"
#include "capture/calibration/PenSampleMirror.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/view/WB2View.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"

namespace {

constexpr const char* kReadyEventName = "Global\\Tavrin-ReadyEvent";
constexpr UINT kCalibrationPenDown = WM_APP + 1;
constexpr UINT kCalibrationPenMove = WM_APP + 2;
constexpr UINT kCalibrationPenUp = WM_APP + 3;

} // namespace

bool CWB2MainFrame::MapPenRoad()
{
    MapMessage(RegisterWindowMessage(CString(kCapturePenMessageName)),
        [this](WPARAM wParam, LPARAM lParam) { return OnPenMessage(wParam, lParam); });
    // The ready event tells the front end that pen messages are now handled,
    // so it is made only once the window (and its publication) exists.
    MapMessage(WM_CREATE, [this](WPARAM, LPARAM lParam) -> LRESULT {
        const int result = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
        if (result != -1)
            OpenPenRoad();
        return result;
    });
    return true;
}

void CWB2MainFrame::OpenPenRoad()
{
    if (!m_readyEvent)
        m_readyEvent = kavro::CNamedEvent::Create(kReadyEventName, false, false);
}

LRESULT CWB2MainFrame::OnPenMessage(WPARAM wParam, LPARAM lParam)
{
    auto decoded = CPenMessageDecoder::DecodeCapture(
        static_cast<std::uint64_t>(wParam), static_cast<std::uint64_t>(lParam), m_newerReceiver);
    if (!decoded)
        return 1;
    switch (decoded->phase) {
    case EPenPhase::Down:
        OnPenDown(&decoded->sample, m_sessionPort);
        break;
    case EPenPhase::Move:
        OnPenMove(&decoded->sample, m_sessionPort);
        break;
    case EPenPhase::Up:
        OnPenUp(&decoded->sample, m_sessionPort);
        break;
    }
    return 1;
}

void CWB2MainFrame::OnPenDown(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, kCalibrationPenDown, &CWB2View::OnPenDown);
}

void CWB2MainFrame::OnPenMove(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, kCalibrationPenMove, &CWB2View::OnPenMove);
}

void CWB2MainFrame::OnPenUp(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, kCalibrationPenUp, &CWB2View::OnPenUp);
}

void CWB2MainFrame::ForwardPenSample(
    SPenSample* sample, std::int32_t port, UINT dialogMessage, int (CWB2View::*viewHandler)(SPenSample*))
{
    if (!sample)
        return;
    if (m_calibrationDialog) {
        // The dialog reads the raw receiver point: it is making the geometry.
        ::SendMessage(m_calibrationDialog, dialogMessage, reinterpret_cast<WPARAM>(sample), port);
        return;
    }
    MirrorPenSample(*sample, m_calibration);
    auto* view = dynamic_cast<CWB2View*>(GetActivePageView());
    if (!view)
        return;
    // Whichever page view is active maps through this frame's geometry.
    view->SetPenSampleMapper([this](SPenSample& s) { m_calibration.TransformPoint(&s.x, &s.y); });
    (view->*viewHandler)(sample);
}
