/*
 * Lets a person mark a strip on the board with two pen taps, upper left and then lower right. Pen
 * messages arrive from the host; an accepted pen-down followed by pen-up becomes one tap in board
 * coordinates, and OnTap moves m_tapState from kNoTap through kUpperLeftTaken to kComplete.
 * Completion starts a countdown that closes the dialog through OnOK, unless the person retries or
 * cancels first. Buttons, texts and the marker follow that state.
 */
#include "capture/calibration/CalStripDlg.h"

#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/CaptureCalibrationStrings.h"
#include "common/protocol/PenKinds.h"
#include "platform/base/QtString.h"
#include "platform/base/RoundToInt.h"
#include "platform/sound/SoundCue.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "ui_CalStripDlg.h"

#include <QDialog>
#include <QEvent>

#include <cmath>
#include <cstdlib>

using namespace capture_calibration_res;

namespace {

// Board units (the receiver's) as centimetres with one decimal, for the person.
constexpr double kStripUnitsPerMetre = 2036.49;
CString StripCentimetres(int units)
{
    // For example, 204 units give 204 * 100 / 2036.49 = 10.02, shown as "10.0".
    return CString(QString::number(units * 100.0 / kStripUnitsPerMetre, 'f', 1).toStdU16String());
}

// Keeps the board picture in the board's proportions, centred in its frame.
class CAspectKeeper : public QObject {
public:
    // The frame is the parent and deletes this object, so the caller keeps no pointer to it.
    CAspectKeeper(QWidget* frame, QWidget* picture, CSize board)
        : QObject(frame)
        , m_picture(picture)
        , m_board(board)
    {
        frame->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            Fit(static_cast<QWidget*>(watched)->size());
        // False lets the frame go on to handle the event itself.
        return false;
    }
    void Fit(const QSize& frame) const
    {
        if (m_board.cx <= 0 || m_board.cy <= 0 || frame.isEmpty())
            return;
        // Full width is tried first. A 2000 by 1000 board in a 400 by 400 frame becomes 400 by
        // 200, placed 100 down. In a 400 by 100 frame that is too tall, so the height becomes 100
        // and the width 200.
        int width = frame.width(), height = RoundedMulDiv(frame.width(), m_board.cy, m_board.cx);
        if (height > frame.height()) {
            height = frame.height();
            width = RoundedMulDiv(frame.height(), m_board.cx, m_board.cy);
        }
        m_picture->setGeometry((frame.width() - width) / 2, (frame.height() - height) / 2, width, height);
    }

private:
    QWidget* m_picture;
    CSize m_board;
};

} // namespace

CCalStripDlg::CCalStripDlg(int boardLeft, int boardTop, int boardRight, int boardBottom, int stripLeft, int stripTop,
    int stripRight, int stripBottom, bool showStrip, ICaptureCalibrationHost* host, CWnd* parent)
    : CDialog(kTemplateId, parent)
    , m_host(host)
    , m_board(boardLeft, boardTop, boardRight, boardBottom)
    , m_defaultStrip(stripLeft, stripTop, stripRight, stripBottom)
    , m_strip(m_defaultStrip)
    , m_showStrip(showStrip)
{
    MapMessage(kCalibrationPenDown,
        [this](WPARAM wParam, LPARAM) { return OnPenDown(reinterpret_cast<const SPenSample*>(wParam)); });
    // Moves are answered but not used; a tap is placed where the pen is lifted.
    MapMessage(kCalibrationPenMove, [](WPARAM, LPARAM) -> LRESULT { return 1; });
    MapMessage(kCalibrationPenUp,
        [this](WPARAM wParam, LPARAM) { return OnPenUp(reinterpret_cast<const SPenSample*>(wParam)); });
}

CCalStripDlg::~CCalStripDlg() = default;

void CCalStripDlg::CreateControls()
{
    m_ui = std::make_unique<Ui::CalStripDlg>();
    auto* dialog = static_cast<QDialog*>(GetWidget());
    m_ui->setupUi(dialog);
    QObject::connect(m_ui->IDOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(m_ui->IDCANCEL, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(m_ui->IDC_RETRY, &QPushButton::clicked, dialog, [this] { OnRetry(); });
    // The marker shows where the strip is on the board.
    m_ui->IDC_BOARD->setStyleSheet(QStringLiteral("#IDC_BOARD { background: white; }"));
    m_ui->IDC_STRIP_MARKER->setStyleSheet(QStringLiteral("background: rgb(255, 200, 60); border: 1px solid black;"));
    auto* keeper = new CAspectKeeper(m_ui->IDC_BOARD_FRAME, m_ui->IDC_BOARD, m_board.Size());
    // Fits once now, as the filter only reacts to later resize and show events.
    keeper->Fit(m_ui->IDC_BOARD_FRAME->size());
}

BOOL CCalStripDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_host)
        m_host->SetCalibrationDialog(m_hWnd);
    SetInstruction(IDS_STRIP_UPPER_LEFT);
    SetStatus(CString());
    if (m_showStrip)
        PlaceMarker();
    UpdateButtons();
    return TRUE;
}

void CCalStripDlg::OnDestroy()
{
    StopCountdown();
    // Withdraws the handle given in OnInitDialog, so the host does not keep that of a destroyed
    // window.
    if (m_host)
        m_host->SetCalibrationDialog(0);
    CDialog::OnDestroy();
}

CString CCalStripDlg::GetInstruction() const { return m_ui ? FromQString(m_ui->IDC_INSTRUCTION->text()) : CString(); }

CString CCalStripDlg::GetStatus() const { return m_ui ? FromQString(m_ui->IDC_STATUS->text()) : CString(); }

void CCalStripDlg::SetInstruction(unsigned id)
{
    if (m_ui)
        m_ui->IDC_INSTRUCTION->setText(ToQString(Text(id)));
}

void CCalStripDlg::SetStatus(const CString& text)
{
    if (m_ui)
        m_ui->IDC_STATUS->setText(ToQString(text));
}

LRESULT CCalStripDlg::OnPenDown(const SPenSample* sample)
{
    if (!sample)
        return 1;
    if (kavro::pen::IsEraser(sample->toolId)) {
        SetStatus(Text(IDS_NO_ERASER));
        // The pen-up that follows an eraser's pen-down must not count as a tap.
        m_penAccepted = false;
        return 1;
    }
    m_penAccepted = true;
    SetStatus(CString());
    return 1;
}

LRESULT CCalStripDlg::OnPenUp(const SPenSample* sample)
{
    if (!sample || !m_penAccepted)
        return 1;
    // Each accepted pen-down allows one tap; a second pen-up without a new pen-down is ignored.
    m_penAccepted = false;
    double x = sample->x, y = sample->y;
    // Without a host the sample's coordinates are taken as board coordinates already.
    if (m_host)
        m_host->TransformToBoard(x, y);
    OnTap(RoundToInt(x), RoundToInt(y));
    return 1;
}

void CCalStripDlg::OnTap(int x, int y)
{
    const int width = m_board.Width(), height = m_board.Height();
    // There is no branch for kComplete, so further taps during the countdown leave the strip as it
    // is.
    if (m_tapState == kNoTap) {
        if (x >= 0 && x <= width + kUpperLeftSlack && y >= 0 && y <= height + kUpperLeftSlack) {
            m_strip.left = x;
            m_strip.top = y;
            SetInstruction(IDS_STRIP_LOWER_RIGHT);
            PlaySoundCue(2);
            m_tapState = kUpperLeftTaken;
        } else {
            SetStatus(Text(IDS_STRIP_OFF_BOARD));
            PlaySoundCue(1);
        }
    } else if (m_tapState == kUpperLeftTaken) {
        const bool onBoard = x >= 0 && x <= width && y >= 0 && y <= height;
        const bool belowRight = x >= m_strip.left && y >= m_strip.top;
        // The distance from the first tap may differ from the nominal size either way, up to the
        // slack for that direction.
        const bool stripSized = std::abs(x - m_strip.left - kStripWidth) <= kStripWidthSlack
            && std::abs(y - m_strip.top - kStripHeight) <= kStripHeightSlack;
        if (onBoard && belowRight && stripSized) {
            m_strip.right = x;
            m_strip.bottom = y;
            m_tapState = kComplete;
            PlaceMarker();
            SetInstruction(IDS_STRIP_DONE);
            PlaySoundCue(2);
            m_countdown = kCountdownSeconds;
            SetTimer(kCountdownTimer, kCountdownMs);
            // Called directly so that the first number appears at once and not after one timer
            // interval.
            OnTimer(kCountdownTimer);
        } else {
            // Say which rule the tap broke: a person cannot see the strip's size rule.
            if (!onBoard)
                SetStatus(Text(IDS_STRIP_OFF_BOARD));
            else if (!belowRight)
                SetStatus(Text(IDS_STRIP_NOT_BELOW_RIGHT));
            else
                SetStatus(FormatMessageText(Text(IDS_STRIP_WRONG_SIZE),
                    { StripCentimetres(x - m_strip.left), StripCentimetres(y - m_strip.top),
                        StripCentimetres(kStripWidth), StripCentimetres(kStripHeight) }));
            SetInstruction(IDS_STRIP_LOWER_RIGHT);
            PlaySoundCue(1);
        }
    }
    UpdateButtons();
}

void CCalStripDlg::OnTimer(UINT_PTR id)
{
    // Leaves a tick that arrives after a retry without effect.
    if (id != kCountdownTimer || m_tapState != kComplete)
        return;
    // With a start of 3, the calls show 3 silently, 2 with cue 3 and 1 with cue 4; the next call
    // finds 0 and closes the dialog.
    if (m_countdown > 0) {
        CString seconds;
        seconds.Format(u"%d", m_countdown);
        SetStatus(FormatMessageText(Text(IDS_STRIP_CLOSING), { seconds }));
        if (m_countdown == 1)
            PlaySoundCue(4);
        else if (m_countdown != kCountdownSeconds)
            PlaySoundCue(3);
    } else if (m_countdown == 0) {
        OnOK();
        return;
    }
    --m_countdown;
}

void CCalStripDlg::StopCountdown()
{
    if (m_hWnd)
        KillTimer(kCountdownTimer);
}

void CCalStripDlg::PlaceMarker()
{
    if (!m_ui || m_board.Width() <= 0 || m_board.Height() <= 0)
        return;
    const QSize picture = m_ui->IDC_BOARD->size();
    // Board units are scaled to picture pixels: 500 units into a board 2000 wide, on a picture 400
    // wide, is pixel 100.
    const int left = RoundedMulDiv(m_strip.left - m_board.left, picture.width(), m_board.Width());
    const int top = RoundedMulDiv(m_strip.top - m_board.top, picture.height(), m_board.Height());
    const int right = RoundedMulDiv(m_strip.right - m_board.left, picture.width(), m_board.Width());
    const int bottom = RoundedMulDiv(m_strip.bottom - m_board.top, picture.height(), m_board.Height());
    // At least 3 pixels each way, so that a narrow strip stays visible on a small picture.
    m_ui->IDC_STRIP_MARKER->setGeometry(left, top, std::max(3, right - left), std::max(3, bottom - top));
    m_ui->IDC_STRIP_MARKER->setVisible(true);
}

void CCalStripDlg::UpdateButtons()
{
    if (!m_ui)
        return;
    const bool okEnabled = m_tapState == kComplete;
    const bool retryEnabled = m_tapState == kUpperLeftTaken || m_tapState == kComplete;
    m_ui->IDOK->setEnabled(okEnabled);
    m_ui->IDC_RETRY->setEnabled(retryEnabled);
    // Exactly one button is the default: OK when complete, otherwise Retry once a corner is taken,
    // otherwise Cancel.
    m_ui->IDOK->setDefault(okEnabled);
    m_ui->IDC_RETRY->setDefault(!okEnabled && retryEnabled);
    m_ui->IDCANCEL->setDefault(!okEnabled && !retryEnabled);
    // Dark blue once complete, red while something is asked of the user.
    m_ui->IDC_STATUS->setStyleSheet(
        m_tapState == kComplete ? QStringLiteral("color: rgb(0, 0, 128);") : QStringLiteral("color: rgb(255, 0, 0);"));
}

void CCalStripDlg::OnOK()
{
    StopCountdown();
    // Reached from the button as well as the countdown. An unfinished strip keeps the dialog open.
    if (m_tapState != kComplete) {
        AfxMessageBox(Text(IDS_STRIP_NOT_DONE), MB_OK | MB_ICONINFORMATION);
        return;
    }
    PlaySoundCue(5);
    CDialog::OnOK();
}

void CCalStripDlg::OnRetry()
{
    StopCountdown();
    // Drops both tapped corners, so the marker below shows the strip given to the constructor
    // again, or nothing if m_showStrip is false.
    m_strip = m_defaultStrip;
    m_tapState = kNoTap;
    SetInstruction(IDS_STRIP_UPPER_LEFT);
    SetStatus(CString());
    if (m_ui)
        m_ui->IDC_STRIP_MARKER->setVisible(false);
    if (m_showStrip)
        PlaceMarker();
    UpdateButtons();
}

void CCalStripDlg::OnCancel()
{
    StopCountdown();
    CDialog::OnCancel();
}
