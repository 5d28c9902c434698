// The main frame's end of the pen road: the device front end posts capture
// samples as registered pen messages; they are decoded, mirrored for the
// receiver's mount and handed to the page view (which maps them through the
// capture geometry), or to the calibration dialog while one shows. The frame's
// device session and the other suite programs' commands are handled here too.

#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/PenSampleMirror.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/WB2View.h"
#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "common/PenMessageDecoder.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// The device or the device service is gone.
constexpr UINT kDeviceLost = WM_APP + 7;

// The frame as its device session sees it.
class CFrameSessionHost : public IDeviceSessionHost {
public:
    explicit CFrameSessionHost(CWB2MainFrame& frame)
        : m_frame(frame)
    {
    }
    HWND DeviceEventWindow() const override { return m_frame.m_hWnd; }
    void OnBoardRectChanged(const CRect&) override
    {
        // The frame's geometry holds the new size.
        m_frame.AnnounceBoardRect();
    }
    void OnDeviceStateChanged(bool) override { m_frame.RefreshDeviceState(); }
    void OnOpenEnded(std::uint32_t status) override { m_frame.OnDeviceSessionOpenEnded(status); }
    const COEMInfo* OemInfo() const override { return m_frame.OemInfo(); }

private:
    CWB2MainFrame& m_frame;
};

} // namespace

bool CWB2MainFrame::MapPenRoad()
{
    MapMessage(RegisterWindowMessage(CString(kCapturePenMessageName)),
        [this](WPARAM wParam, LPARAM lParam) { return OnPenMessage(wParam, lParam); });
    MapMessage(
        GetInterAppMessage(), [this](WPARAM wParam, LPARAM lParam) { return OnInterAppMessage(wParam, lParam); });
    MapMessage(kDeviceLost, [this](WPARAM, LPARAM) -> LRESULT {
        m_penContact.LiftAll();
        m_deviceSession->Close();
        return 1;
    });
    MapMessage(WM_CREATE, [this](WPARAM, LPARAM lParam) -> LRESULT {
        const int result = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
        if (result != -1)
            OpenPenRoad();
        return result;
    });
    m_deviceSessionHost = std::make_unique<CFrameSessionHost>(*this);
    m_deviceSession = std::make_unique<CDeviceSession>(*m_deviceSessionHost, m_calibration);
    return true;
}

void CWB2MainFrame::OpenPenRoad()
{
    // Connects and loads the stored geometry; the session itself opens only
    // on the front end's command, and with it the ready event.
    m_deviceSession->Start(false);
    // A service of another version may misread this program's requests: said once, then on.
    if (CKavroServiceConnection* connection = m_deviceSession->Connection();
        connection && connection->IsConnected() && !connection->IsServiceVersionSupported())
        QTimer::singleShot(0, GetWidget(), [] { AfxMessageBox(tavrin_res::IDS_SERVICE_VERSION_MISMATCH); });
}

bool CWB2MainFrame::GetCaptureBoardSize(double& width, double& height) const
{
    // Only a board that was calibrated, stored or reported by its receiver has
    // a size of its own. Until the device session brings it into use, the board
    // is the one this program last used, else the screen the page is shown on,
    // so pages, exports and stored documents all have a real size.
    if (!m_calibration.IsEnabled()) {
        if (ReadStoredBoardSize(width, height))
            return true;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : QSize(1920, 1080);
        width = size.width();
        height = size.height();
        return true;
    }
    width = m_calibration.GetWidth();
    height = m_calibration.GetHeight();
    return true;
}

int CWB2MainFrame::GetBoardScreenWidth() const
{
    // The screen the pages are shown on, whose size an uncalibrated board takes.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().width() : 0;
}

LRESULT CWB2MainFrame::OnInterAppMessage(WPARAM wParam, LPARAM lParam)
{
    CWBDoc* doc = GetActiveDoc();
    const auto command = static_cast<std::uint32_t>(wParam >> 16) & 0xFFFF;
    const auto argument = static_cast<std::uint32_t>(wParam) & 0xFFFF;
    const auto value = static_cast<std::int32_t>(lParam);
    if (!doc || command < kCmdAppendPage || command > kCmdDeviceButton)
        return 1;
    // Page commands bring the window forward, unless minimized or asked not to.
    auto bringForward = [this] {
        if (!IsIconic()) {
            SetForegroundWindow();
            SetFocus();
        }
    };
    switch (command) {
    case kCmdAppendPage:
        if (IsWindowEnabled() && doc->CanAddPages()) {
            if (value != 1)
                bringForward();
            doc->AppendNewPage();
        }
        break;
    case kCmdTurnPage:
        if (IsWindowEnabled()) {
            if (value == 0)
                doc->GoToPrevPage();
            else
                doc->GoToNextPage();
            bringForward();
        }
        break;
    case kCmdDeviceHandOver:
        m_deviceSession->OnSlotControl(argument, value);
        break;
    case kCmdDeviceButton:
        OnDeviceButton(static_cast<std::uint8_t>(wParam & 0xFF));
        break;
    default:
        break;
    }
    return 1;
}

void CWB2MainFrame::OnDeviceButton(std::uint8_t code)
{
    // A question still open holds the buttons' commands as it holds the menus'.
    if (!HandleDeviceButtonWhileCalibrating(code) && !IsHeldByModalDialog())
        RunDeviceButtonCommand(code);
}

void CWB2MainFrame::ToggleRecording()
{
    if (!m_recorder)
        return;
    if (m_recorderBand && !m_recorderShown) {
        SendMessage(WM_COMMAND, MAKEWPARAM(kShowRecorderCommand, 0), 0);
        UpdateWindow();
    }
    if (m_recorder->IsRecording())
        m_recorder->Stop(*this);
    else
        m_recorder->Start(*this, -1);
}

LRESULT CWB2MainFrame::OnPenMessage(WPARAM wParam, LPARAM lParam)
{
    auto decoded = CPenMessageDecoder::DecodeCapture(
        static_cast<std::uint64_t>(wParam), static_cast<std::uint64_t>(lParam), m_deviceSession->IsNewerReceiver());
    if (!decoded)
        return 1;
    const std::int32_t port = m_deviceSession->SessionPort();
    switch (decoded->phase) {
    case EPenPhase::Down:
        m_penContact.Touch(port);
        OnPenDown(&decoded->sample, port);
        break;
    case EPenPhase::Move:
        OnPenMove(&decoded->sample, port);
        break;
    case EPenPhase::Up:
        OnPenUp(&decoded->sample, port);
        // The stroke's ending work (its grouping, its message, its thumbnail) runs at the
        // raised level again.
        m_penContact.Lift(port);
        break;
    }
    return 1;
}

void CWB2MainFrame::OnPenDown(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, CHeldBoardInk::EPhase::Down);
}

void CWB2MainFrame::OnPenMove(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, CHeldBoardInk::EPhase::Move);
}

void CWB2MainFrame::OnPenUp(SPenSample* sample, std::int32_t port)
{
    ForwardPenSample(sample, port, CHeldBoardInk::EPhase::Up);
}

namespace {

UINT CalibrationMessageOf(CHeldBoardInk::EPhase phase)
{
    switch (phase) {
    case CHeldBoardInk::EPhase::Down:
        return kCalibrationPenDown;
    case CHeldBoardInk::EPhase::Move:
        return kCalibrationPenMove;
    case CHeldBoardInk::EPhase::Up:
        break;
    }
    return kCalibrationPenUp;
}

} // namespace

void CWB2MainFrame::ForwardPenSample(SPenSample* sample, std::int32_t port, CHeldBoardInk::EPhase phase)
{
    if (!sample)
        return;
    m_boardInUse = true;
    if (m_calibrationDialog) {
        // The dialog reads the raw receiver point: it is making the geometry.
        ::SendMessage(m_calibrationDialog, CalibrationMessageOf(phase), reinterpret_cast<WPARAM>(sample), port);
        return;
    }
    // Any other modal dialog holds the window as it holds the mouse, but the marker writes on
    // the board all the same: its ink is kept and drawn on its page once the dialog is answered.
    if (IsHeldByModalDialog()) {
        HoldBoardSample(phase, *sample, port);
        return;
    }
    // What was held comes first, in its order.
    if (!m_heldInk.IsEmpty())
        ReleaseHeldBoardInk();
    DeliverBoardSample(phase, *sample, port);
}

void CWB2MainFrame::HoldBoardSample(CHeldBoardInk::EPhase phase, const SPenSample& sample, std::int32_t port)
{
    // A stroke under way ends at its last point; its rest is held and joins it there.
    if (auto* view = dynamic_cast<CWB2View*>(GetActivePageView()))
        view->FinishStrokeInProgress();
    std::optional<CHeldBoardInk::SPageKey> page;
    if (phase == CHeldBoardInk::EPhase::Down) {
        const CWBDoc* doc = GetActiveDoc();
        const CPage* target = doc ? doc->GetLastPageForNewContent() : nullptr;
        SPenSample mirrored = sample;
        MirrorPenSample(mirrored, m_calibration);
        // A tap on the shortcut strip is a button: held, as the device buttons are, it does nothing.
        if (target && GetActivePageView() && StripButtonUnder(mirrored) <= 0)
            page = CHeldBoardInk::SPageKey { target->GetPageId(), target->GetSerial() };
    }
    m_heldInk.Hold(phase, sample, port, page);
    // The end of the dialog that holds the ink draws it, once its caller is done with it.
    QWidget* modal = QApplication::activeModalWidget();
    if (m_heldInk.IsEmpty() || !modal || modal == m_inkHeldBy)
        return;
    m_inkHeldBy = modal;
    auto release = [this] {
        PostCall([this] {
            if (!IsHeldByModalDialog())
                ReleaseHeldBoardInk();
        });
    };
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        QObject::connect(dialog, &QDialog::finished, &m_inkWatch, release);
    QObject::connect(modal, &QObject::destroyed, &m_inkWatch, release);
}

void CWB2MainFrame::ReleaseHeldBoardInk()
{
    m_inkHeldBy = nullptr;
    int lost = m_heldInk.TakeLostStrokes();
    for (const CHeldBoardInk::SStroke& stroke : m_heldInk.TakeStrokes()) {
        CWBDoc* doc = GetActiveDoc();
        CPage* page = doc ? doc->GetPageById(stroke.page.id) : nullptr;
        // The page it was written on, not another that took its id since.
        if (!page || page->GetSerial() != stroke.page.serial || !GetActivePageView()) {
            ++lost;
            continue;
        }
        for (const CHeldBoardInk::SSample& held : stroke.samples)
            DeliverBoardSample(held.phase, held.sample, held.port, page);
    }
    if (lost > 0)
        PostCall([] { AfxMessageBox(tavrin_res::IDS_BOARD_INK_NOT_CAPTURED, MB_OK | MB_ICONWARNING); });
}

void CWB2MainFrame::DeliverBoardSample(
    CHeldBoardInk::EPhase phase, const SPenSample& raw, std::int32_t port, CPage* heldPage)
{
    SPenSample sample = raw;
    MirrorPenSample(sample, m_calibration);
    const UINT message = CalibrationMessageOf(phase);
    if (!heldPage && TakeStripStroke(message, sample))
        return;
    auto* view = dynamic_cast<CWB2View*>(GetActivePageView());
    if (!view)
        return;
    // The reseller's hook sees every sample first: it may consume it, or move it onto the board itself.
    int oemResult = 0;
    const int oemEvent = 4 + int(message - kCalibrationPenDown);
    if (PassPenEventToOem(oemEvent, sample, &oemResult) && oemResult == 1)
        return;
    const bool onBoard = oemResult == 2;
    // Whichever page view is active maps through this frame's geometry.
    view->SetPenSampleMapper([this, onBoard](SPenSample& s) {
        if (!onBoard)
            m_calibration.TransformPoint(&s.x, &s.y);
    });
    const CWBDoc* doc = GetActiveDoc();
    const CPage* target = heldPage ? heldPage : doc ? doc->GetLastPageForNewContent() : nullptr;
    const CHeldBoardInk::SPageKey key
        = target ? CHeldBoardInk::SPageKey { target->GetPageId(), target->GetSerial() } : CHeldBoardInk::SPageKey {};
    switch (phase) {
    case CHeldBoardInk::EPhase::Down:
        view->SetPenTargetPage(heldPage);
        view->OnPenDown(&sample);
        view->SetPenTargetPage(nullptr);
        break;
    case CHeldBoardInk::EPhase::Move:
        view->OnPenMove(&sample);
        break;
    case CHeldBoardInk::EPhase::Up:
        view->OnPenUp(&sample);
        break;
    }
    m_heldInk.NoteDelivered(phase, raw, port, key);
}
