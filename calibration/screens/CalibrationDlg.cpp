/*
 * Runs one calibration pass as a full-screen dialog. Port messages are queued to the dialog's
 * thread and sorted there into pen down, move and up; the up step decides whether a tap counts and
 * moves on to the next target. When not embedded, samples gather in a deque and a counted tap adds
 * one pair to the caller's transform. When embedded, taps are only counted here, and a short timer
 * then tells the device to compute. The port is taken in the constructor and given back in the
 * destructor, so the connection must outlive the dialog.
 */
#include "calibration/screens/CalibrationDlg.h"

#include "calibration/CalibrationUIApp.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/screens/DeviceEventEnd.h"
#include "calibration/screens/TargetPainter.h"
#include "platform/sound/SoundCue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>

namespace {

const std::u16string kSettingDebug = u"PortSettings\\CalibDebug";
const std::u16string kSettingAutoAdvance = u"PortSettings\\CalibDebugAutoAdvance";
const std::u16string kSettingPointsToCollect = u"PortSettings\\CalibDebugPtsToCollect";

QString Text(const char16_t* id)
{
    const std::u16string text = CCalibrationUIApp::Instance().GetString(id);
    return QString::fromStdU16String(text);
}

// A pixel of the virtual screen in the absolute units 0..65535 of the
// primary screen.
double Normalise(long long pixel, int primarySize)
{
    // A primary size of zero or less, as with no known display, would make the division below
    // fail.
    if (primarySize <= 0)
        return 0;
    // Adding 32768, half of 65536, aims at the middle of the pixel: pixel 512 of 1024 gives (512 *
    // 65536 + 32768) / 1024 = 32800, not 32768. The division is in whole numbers, and long long
    // keeps the product from overflowing. Pixels left of or above the primary screen give negative
    // results.
    return static_cast<double>((pixel * 65536 + 32768) / primarySize);
}

} // namespace

CCalibrationDlg::CCalibrationDlg(ICalibrationConnection* connection, WB_PORTe port, bool embedded,
    std::vector<QPoint> targets, CCalibrationTransform* transform, const CalibrationRect& rectangle, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_connection(connection)
    , m_port(port)
    , m_embedded(embedded)
    , m_rect(rectangle)
    , m_targets(std::move(targets))
    , m_transform(transform)
{
    // The transform must not be null. Pairs from an earlier run would mix with the new taps, so it
    // starts empty.
    m_transform->Reset();
    if (m_connection) {
        m_debug = m_connection->GetDwordSettingOr(kSettingDebug, 0) != 0;
        // The two tuning values are read only in debug mode; otherwise the defaults stand: no auto
        // advance and a window of 50 samples.
        if (m_debug) {
            m_autoAdvance = m_connection->GetDwordSettingOr(kSettingAutoAdvance, 0) != 0;
            m_pointsToCollect
                = static_cast<int>(m_connection->GetDwordSettingOr(kSettingPointsToCollect, kDefaultPointsToCollect));
            // A window of at least one sample; more than a few seconds of
            // samples is not a tap.
            m_pointsToCollect = std::clamp(m_pointsToCollect, 1, 10000);
        }
    }

    // The timer repeats, so OnStoreTimer has to stop it before doing its work.
    m_storeTimer.setSingleShot(false);
    m_storeTimer.setInterval(100);
    connect(&m_storeTimer, &QTimer::timeout, this, &CCalibrationDlg::OnStoreTimer);

    if (m_debug)
        CreateDebugPanel();
    setGeometry(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    UpdateCursor();
    // Taking the port comes last, when the members the message handlers use are ready. The earlier
    // window is kept to be put back later and to be told about a lost device.
    if (m_connection)
        m_previousPortWindow = m_connection->SetPortWindow(m_port, this);
}

CCalibrationDlg::~CCalibrationDlg()
{
    // The port goes back to its earlier window however the dialog ended. The debug switches are
    // then written out so that changes made during the run reach the next dialog.
    if (m_connection) {
        m_connection->SetPortWindow(m_port, m_previousPortWindow);
        m_connection->SetDwordSetting(kSettingAutoAdvance, m_autoAdvance ? 1 : 0);
        m_connection->SetDwordSetting(kSettingDebug, m_debug ? 1 : 0);
        m_connection->SetDwordSetting(kSettingPointsToCollect, static_cast<std::uint32_t>(m_pointsToCollect));
    }
}

void CCalibrationDlg::PostPortMessage(
    unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData* pen)
{
    // The pen data is copied because the caller's pointer need not stay valid until the queued
    // call runs. A null pointer is remembered in hasPen, so that an empty copy is not taken for a
    // tap at 0, 0.
    const bool hasPen = pen != nullptr;
    const SCalibrationPenData copy = pen ? *pen : SCalibrationPenData {};
    // With the dialog as context, Qt runs the call on the dialog's thread and drops it if the
    // dialog is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam, hasPen, copy] { HandlePortMessage(message, wParam, lParam, hasPen, copy); },
        Qt::QueuedConnection);
}

void CCalibrationDlg::HandlePortMessage(
    unsigned message, std::uintptr_t wParam, std::intptr_t lParam, bool hasPen, SCalibrationPenData pen)
{
    switch (message) {
    case kMsgPenDown:
        // An embedded unit gathers its own samples, so only the pen up matters for it.
        if (hasPen && !m_embedded)
            OnPenDown(pen);
        break;
    case kMsgPenMove:
        // Moves count only within a press: those before a pen down, or after a tap has already
        // been taken, are ignored.
        if (hasPen && !m_embedded && m_penDown)
            OnPenMove(pen);
        break;
    case kMsgPenUp:
        if (hasPen)
            OnPenUp(pen, false);
        break;
    default:
        EndScreenOnDeviceEvent(*this, m_previousPortWindow, message, wParam, lParam);
        break;
    }
}

void CCalibrationDlg::OnPenDown(const SCalibrationPenData& pen)
{
    Log(true, false, false, pen.penX, pen.penY);
    // Each press starts afresh; samples of an unfinished earlier one must not count towards it.
    m_samples.clear();
    m_samples.push_back(pen);
    m_penDown = true;
}

void CCalibrationDlg::OnPenMove(const SCalibrationPenData& pen)
{
    Log(false, true, false, pen.penX, pen.penY);
    m_samples.push_back(pen);
    // The deque is a sliding window of the newest m_pointsToCollect samples. With 50, the pen down
    // and 49 moves fill it; the 50th move drops the oldest and, with auto advance, takes the tap
    // while the pen is still down. OnPenUp clears m_penDown, so the rest of that press adds
    // nothing.
    if (static_cast<int>(m_samples.size()) > m_pointsToCollect) {
        m_samples.pop_front();
        if (m_autoAdvance)
            OnPenUp(pen, true);
    }
}

void CCalibrationDlg::OnPenUp(const SCalibrationPenData& pen, bool automatic)
{
    // After auto advance has taken the last target, the dialog stays open until the pen is lifted;
    // that pen up arrives here and closes it.
    if (m_autoAdvance && AllTargetsDone()) {
        accept();
        return;
    }
    Log(false, false, true, pen.penX, pen.penY);

    bool counts;
    if (m_embedded) {
        counts = !AllTargetsDone();
    } else {
        // Without auto advance, five samples are enough, or fewer if the window itself is smaller;
        // with it, the window must be full. For a window of 50, a pen down and three moves make 4
        // samples and are refused, while one more move is enough.
        const int collected = static_cast<int>(m_samples.size());
        counts
            = m_penDown && !AllTargetsDone() && ((!m_autoAdvance && collected > 4) || collected >= m_pointsToCollect);
        if (counts) {
            // The newest stored sample stands for the tap; there is no averaging, and the position
            // sent with the pen up is only logged. The window is at least 1, so a tap that got
            // this far has a sample to read.
            const SCalibrationPenData& newest = m_samples.back();
            const QPoint target = m_targets[static_cast<std::size_t>(m_current)];
            const SDisplayGeometry display = CurrentDisplayGeometry();
            // Targets are relative to the calibrated rectangle. Adding its origin gives
            // virtual-screen pixels, which are then scaled by the primary screen even when another
            // monitor is being calibrated.
            const double sx = Normalise(static_cast<long long>(target.x()) + m_rect.left, display.primaryWidth);
            const double sy = Normalise(static_cast<long long>(target.y()) + m_rect.top, display.primaryHeight);
            // The transform may refuse the pair; the tap then fails like one that was too short.
            counts = m_transform->AddPointPair(newest.penX, newest.penY, sx, sy);
        }
        m_samples.clear();
    }
    if (!counts)
        PlaySoundCue(1);

    m_penDown = false;
    // A refused tap leaves m_current alone, so the same target waits for another try.
    if (!counts)
        return;
    // This only schedules a paint, which runs after m_current has moved on and so shows the next
    // target.
    update();
    ++m_current;
    PlaySoundCue(AllTargetsDone() ? 2 : 3);
    if (!AllTargetsDone())
        return;
    // The storing text is painted at once and the wait cursor set; the timer then returns to the
    // event loop before the device calls, which run on this thread.
    if (m_embedded) {
        repaint();
        setCursor(Qt::WaitCursor);
        // A tap taken by auto advance does not close the dialog here, as the pen is still down;
        // lifting it does.
        m_storeTimer.start();
    } else if (!(automatic && m_autoAdvance)) {
        accept();
    }
}

void CCalibrationDlg::OnStoreTimer()
{
    m_storeTimer.stop();
    if (m_connection) {
        const auto width = static_cast<std::uint32_t>(m_rect.Width());
        const auto height = static_cast<std::uint32_t>(m_rect.Height());
        // The device computes from its collected taps while still in calibration mode; only then
        // is the mode switched off and the screen size sent.
        m_connection->ComputeCalibration(m_port, 0);
        m_connection->SetCalibrationMode(m_port, 0);
        // Width goes into bits 20 to 31 and height into bits 8 to 19, so each has room for values
        // up to 4095. For 1024 by 768 the result is 0x40000000 | 0x30000 = 0x40030000.
        m_connection->SetResolution(m_port, width << 20 | (height << 8 & 0xFFF00));
        m_connection->SetScreenSize(m_port, width, height);
    }
    UpdateCursor();
    accept();
}

void CCalibrationDlg::Log(bool down, bool move, bool up, double x, double y)
{
    // m_log exists only while the debug panel does, so both are checked.
    if (!m_debug || !m_log)
        return;
    m_log->addItem(QString::asprintf(
        "PenDown=%d, PenMove = %d, PenUp=%d, x=%.2f, y=%.2f", down ? 1 : 0, move ? 1 : 0, up ? 1 : 0, x, y));
    m_log->setCurrentRow(m_log->count() - 1);
    m_log->scrollToItem(m_log->item(m_log->count() - 1));
}

void CCalibrationDlg::CreateDebugPanel()
{
    // The panel is built at most once at a time; the constructor and the typed switch both come
    // through here.
    if (m_debugPanel)
        return;
    const int width = m_rect.Width(), height = m_rect.Height();
    m_debugPanel = new QWidget(this);
    m_debugPanel->setGeometry(0, 0, width, height);
    m_debugPanel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // With no background of its own, the panel leaves the targets beneath it visible.
    m_debugPanel->setAttribute(Qt::WA_NoSystemBackground);

    const QRect listRect((width - 500) / 2, height / 4, 500, 200);
    m_log = new QListWidget(m_debugPanel);
    m_log->setObjectName(QStringLiteral("Message"));
    m_log->setGeometry(listRect);

    m_autoAdvanceBox = new QCheckBox(QStringLiteral("Auto Advance"), m_debugPanel);
    m_autoAdvanceBox->setGeometry(listRect.left() - 150, listRect.top(), 120, 30);
    // The box is set before its signal is connected, so showing the stored state does not run the
    // handler.
    m_autoAdvanceBox->setChecked(m_autoAdvance);
    connect(m_autoAdvanceBox, &QCheckBox::toggled, this, [this](bool on) {
        m_autoAdvance = on;
        update();
    });

    m_pointsBox = new QComboBox(m_debugPanel);
    m_pointsBox->setGeometry(m_autoAdvanceBox->geometry().left() + 20, m_autoAdvanceBox->geometry().top() + 40, 90, 30);
    // The signal is connected after filling, because adding the first item already selects it and
    // would overwrite the stored count with 50. A count not in the list, such as 60, stays in
    // force while the box shows 50.
    for (int points : { 50, 70, 90, 110, 130, 150 }) {
        m_pointsBox->addItem(QString::number(points), points);
        if (points == m_pointsToCollect)
            m_pointsBox->setCurrentIndex(m_pointsBox->count() - 1);
    }
    connect(m_pointsBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { m_pointsToCollect = m_pointsBox->itemData(index).toInt(); });

    m_debugOffBox = new QCheckBox(QStringLiteral("Turn Debug Off"), m_debugPanel);
    m_debugOffBox->setGeometry(m_autoAdvanceBox->geometry().left(), m_autoAdvanceBox->geometry().top() + 80, 120, 30);
    connect(m_debugOffBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_debug = false;
        m_autoAdvance = false;
        DestroyDebugPanel();
        UpdateCursor();
        update();
        // The focus may have been on a control of the panel; the dialog needs it back to receive
        // typed keys.
        setFocus();
    });
    // A child created after its parent is visible stays hidden until shown explicitly.
    m_debugPanel->show();
}

void CCalibrationDlg::DestroyDebugPanel()
{
    if (!m_debugPanel)
        return;
    // The panel may be destroyed from one of its own controls' signals.
    m_debugPanel->hide();
    m_debugPanel->deleteLater();
    // The controls die with the panel, so their pointers are cleared now; Log and keyPressEvent
    // test them before use.
    m_debugPanel = nullptr;
    m_log = nullptr;
    m_autoAdvanceBox = nullptr;
    m_pointsBox = nullptr;
    m_debugOffBox = nullptr;
}

void CCalibrationDlg::UpdateCursor()
{
    // The debug controls need a normal pointer; otherwise the target cursor is used, also in place
    // of the wait cursor after storing.
    if (m_debug)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(CTargetPainter::TargetCursor());
}

void CCalibrationDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Matches keys from the end of the working copy: for "KELP" the order is P, L, E, K. A wrong
    // key is skipped without losing progress. When the copy runs empty it is refilled, ready for
    // the next use, and true is returned.
    auto consume = [key](std::u16string& keys, const std::u16string& sequence) {
        if (!keys.empty() && key == keys.back())
            keys.pop_back();
        if (!keys.empty())
            return false;
        keys = sequence;
        return true;
    };
    if (consume(m_debugKeys, m_debugSequence)) {
        m_debug = !m_debug;
        if (m_debug)
            CreateDebugPanel();
        else
            DestroyDebugPanel();
        UpdateCursor();
        update();
    }
    if (consume(m_autoAdvanceKeys, m_autoAdvanceSequence)) {
        m_autoAdvance = !m_autoAdvance;
        // The box follows the typed switch; its handler just stores the same value again.
        if (m_autoAdvanceBox)
            m_autoAdvanceBox->setChecked(m_autoAdvance);
        update();
    }
    // The base class still sees each key, so Escape cancels the dialog as usual.
    QDialog::keyPressEvent(event);
}

void CCalibrationDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int width = this->width(), height = this->height();
    painter.fillRect(rect(), Qt::white);
    CTargetPainter::DrawHeader(painter, width);

    const bool storing = IsStoring();
    const QString text = storing ? Text(u"CalibStoring") : Text(u"CalibTapCalibrPoint");
    painter.setFont(CTargetPainter::ScreenFont(painter.font(), 18));
    painter.setPen(Qt::black);
    if (!m_embedded) {
        painter.drawText(QRect(0, height / 5, width, height - height / 5), Qt::AlignHCenter | Qt::AlignTop, text);
    } else {
        // A band clear of every target: the first free height from a tenth
        // of the screen down, in steps of 20 pixels.
        for (int y = height / 10; y + 50 < height * 9 / 10; y += 20) {
            // For a height of 768 the search starts at y = 76 and ends at 636, the last step whose
            // 50 pixels end above 691. If each band touches a target, no text is drawn.
            const QRect band(width / 4, y, width / 2, 50);
            bool clear = true;
            for (const QPoint& t : m_targets)
                clear = clear && !band.intersects(CTargetPainter::IconBox(t));
            if (clear) {
                painter.drawText(band, Qt::AlignCenter | Qt::TextWordWrap, text);
                break;
            }
        }
    }
    // While storing, the targets are hidden so that nobody taps them again.
    if (!storing) {
        for (int i = 0; i < static_cast<int>(m_targets.size()); ++i)
            CTargetPainter::DrawTarget(painter, m_targets[static_cast<std::size_t>(i)], i == m_current);
    }
}

void CCalibrationDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frameless window has to be in front and hold the focus for the typed switches and Escape
    // to work.
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}
