/*
 * Runs the calibration of a stitched system, where the device gathers the points and this dialog
 * only counts taps. The constructor takes the port, starts calibration mode and reads the targets;
 * each press and release moves one target on, and the last one makes the device compute. Failure
 * starts the series again, while success stores the device's calibration block as a setting and
 * accepts the dialog. The destructor returns the port and ends calibration mode, so the connection
 * must not be null and must outlive the dialog.
 */
#include "calibration/screens/StitchCalibrationDlg.h"

#include "calibration/CalibrationUIApp.h"
#include "calibration/screens/DeviceEventEnd.h"
#include "calibration/screens/TargetPainter.h"
#include "platform/sound/SoundCue.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>

namespace {

const std::u16string kStitchSetting = u"PortSettings\\StitchCalInfo";
constexpr std::uint32_t kMaxBlock = 2048;

QString StitchText(const char16_t* id)
{
    return QString::fromStdU16String(CCalibrationUIApp::Instance().GetString(id));
}

} // namespace

CStitchCalibrationDlg::CStitchCalibrationDlg(
    ICalibrationConnection* connection, WB_PORTe port, const CalibrationRect& rectangle, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_connection(connection)
    , m_port(port)
    , m_rect(rectangle)
{
    setGeometry(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    setCursor(CTargetPainter::TargetCursor());
    setFocusPolicy(Qt::StrongFocus);
    // The port is taken before calibration mode starts, so the messages of the series come to this
    // dialog.
    m_previousPortWindow = m_connection->SetPortWindow(m_port, this);
    m_connection->SetCalibrationMode(m_port, 1);
    m_connection->SetPodLocation(m_port, kPodLocation);

    // A negative count is treated as zero.
    const int count = std::max(0, m_connection->GetNumCalibrationPoints(m_port));
    for (int i = 0; i < count && i < 1024; ++i) {
        // The block starts zeroed, so one that is not filled in reads as the target 0, 0.
        std::array<std::uint8_t, 32> block {};
        m_connection->GetCalibrationPointGUIPosition(m_port, i, block);
        double relativeX, relativeY;
        std::memcpy(&relativeX, block.data() + 8, 8);
        std::memcpy(&relativeY, block.data() + 16, 8);
        // Rounding NaN or infinity to an integer has no defined result, so such a point moves to
        // the corner. It keeps its place in the list, because the number of targets decides when
        // the series ends.
        if (!std::isfinite(relativeX) || !std::isfinite(relativeY))
            relativeX = relativeY = 0;
        // Clamping before scaling bounds the result: at a width of 1024, x stays within -4096 to
        // 4096. Targets outside the rectangle are kept, as they still count as steps.
        m_targets.emplace_back(static_cast<int>(std::lround(std::clamp(relativeX, -4.0, 4.0) * m_rect.Width())),
            static_cast<int>(std::lround(std::clamp(relativeY, -4.0, 4.0) * m_rect.Height())));
    }
}

CStitchCalibrationDlg::~CStitchCalibrationDlg()
{
    // Runs after a cancel as well, so the device does not stay in calibration mode.
    m_connection->SetPortWindow(m_port, m_previousPortWindow);
    m_connection->SetCalibrationMode(m_port, 0);
}

void CStitchCalibrationDlg::PostPortMessage(
    unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData*)
{
    // The pen position is dropped, as only the order of press and release matters here. The call
    // is queued to the dialog's thread.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { HandlePortMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

void CStitchCalibrationDlg::HandlePortMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case kMsgPenDown:
        m_pressed = true;
        break;
    case kMsgPenUp:
        // A release without a press seen by this dialog, such as that of a pen already down when
        // it opened, does not count.
        if (!m_pressed)
            break;
        update();
        ++m_current;
        if (m_current < static_cast<int>(m_targets.size())) {
            PlaySoundCue(3);
            PlaySoundCue(3);
        } else {
            PlaySoundCue(2);
            Finish();
        }
        m_pressed = false;
        break;
    default:
        EndScreenOnDeviceEvent(*this, m_previousPortWindow, message, wParam, lParam);
        break;
    }
}

void CStitchCalibrationDlg::StartSeries()
{
    // Finish has switched calibration mode off by now, so the mode and pod location are set again
    // as in the constructor before counting restarts at the first target.
    m_connection->SetCalibrationMode(m_port, 1);
    m_connection->SetPodLocation(m_port, kPodLocation);
    m_current = 0;
    update();
}

void CStitchCalibrationDlg::Finish()
{
    // The computation needs the collected points, so it comes before the mode is switched off; any
    // result but 0 is a failure.
    const std::uint32_t result = m_connection->ComputeCalibration(m_port, 1);
    m_connection->SetCalibrationMode(m_port, 0);
    if (result != 0) {
        PlaySoundCue(1);
        // The dialog stays open and the user taps the whole series again; no setting has been
        // written yet.
        StartSeries();
        return;
    }
    double boardWidth = 0, boardHeight = 0, countsA = 0, countsB = 0;
    m_connection->GetBoardDimension(m_port, boardWidth, boardHeight);
    m_connection->GetCountsPerMeter(m_port, countsA, countsB);
    PlaySoundCue(4);
    std::array<std::uint8_t, kMaxBlock> block {};
    // The length goes in as the buffer's size and is checked after the call, so that no more than
    // the 2048 bytes of the block are ever stored.
    std::uint32_t length = kMaxBlock;
    if (m_connection->GetCalibration(m_port, length, block.data()) == 0 && length <= kMaxBlock)
        m_connection->SetBinarySetting(kStitchSetting, block.data(), length);
    accept();
}

void CStitchCalibrationDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int width = this->width(), height = this->height();
    painter.fillRect(rect(), Qt::white);
    CTargetPainter::DrawHeader(painter, width);
    painter.setFont(CTargetPainter::ScreenFont(painter.font(), 22));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, height / 5, width, height / 20 + 30), Qt::AlignHCenter | Qt::AlignTop,
        StitchText(u"CalibExtCalibration"));
    // Once the last target is done, the text changes and the targets are no longer drawn.
    const bool storing = m_current >= static_cast<int>(m_targets.size());
    painter.setFont(CTargetPainter::ScreenFont(painter.font(), 18));
    painter.setPen(Qt::red);
    painter.drawText(QRect(0, height / 4, width, height - height / 4), Qt::AlignHCenter | Qt::AlignTop,
        storing ? StitchText(u"CalibStoring") : StitchText(u"CalibExtPressCalibrPoint"));
    if (!storing) {
        for (int i = 0; i < static_cast<int>(m_targets.size()); ++i)
            CTargetPainter::DrawTarget(painter, m_targets[static_cast<std::size_t>(i)], i == m_current);
    }
}

void CStitchCalibrationDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frameless window needs to be in front and active for Escape to reach it.
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}
