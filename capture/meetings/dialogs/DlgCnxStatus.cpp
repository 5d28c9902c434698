/*
 * Shows how far a connection has come and decides what closing the window means for the session.
 * The Cancel button and the window's close box go through reject(), which may ask before ending
 * the session, while the timer and the owner call Close() directly. m_connected records that the
 * meeting was reached, after which closing no longer asks. m_session is cleared as soon as the
 * session is detached, so it is not called again from here.
 */
#include "capture/meetings/dialogs/DlgCnxStatus.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "ui_DlgCnxStatus.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

using namespace kavro::meetings;

namespace {

QString Text(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

// Puts numbers into the string table's placeholders: a text "%1!d!/%2!d!" with 2 and 5 becomes
// "2/5".
QString WithPages(int id, int a, int b)
{
    return Text(id)
        .replace(QStringLiteral("%1!d!"), QString::number(a))
        .replace(QStringLiteral("%2!d!"), QString::number(b));
}

// A padlock, shut or open, drawn so that no theme or font is needed.
QPixmap LockPicture(bool shut, const QColor& colour)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The shackle: an open one stands raised to the right.
    painter.drawArc(QRectF(4, shut ? 1 : -1, 8, 10), 0, 180 * 16);
    // The arc spans half a circle, in sixteenths of a degree, and ends at y 6 when shut or y 4
    // when open. This leg joins its left end to the body at y 8; the right leg is drawn only for a
    // shut lock, so an open one hangs free.
    painter.drawLine(QPointF(4, shut ? 6 : 4), QPointF(4, 8));
    if (shut)
        painter.drawLine(QPointF(12, 6), QPointF(12, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2, 8, 12, 8), 1.5, 1.5);
    return picture;
}

} // namespace

CDlgCnxStatus::CDlgCnxStatus(CNetworkSession* session, const QString& server, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgCnxStatus>())
    , m_session(session)
    , m_question(&CDlgCnxStatus::AskYesNo)
{
    m_ui->setupUi(this);
    m_ui->IDC_CNX_SERVER->setText(server);
    m_ui->IDC_CNX_STEP->clear();
    // The timer fires once, and only reaching step 3 starts it.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(3000);
    connect(&m_closeTimer, &QTimer::timeout, this, &CDlgCnxStatus::Close);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CDlgCnxStatus::reject);
}

CDlgCnxStatus::~CDlgCnxStatus() = default;

bool CDlgCnxStatus::AskYesNo(QWidget* parent, const QString& text)
{
    // No is the default button, and anything but Yes counts as no.
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString CDlgCnxStatus::StepText() const { return m_ui->IDC_CNX_STEP->text(); }

QString CDlgCnxStatus::SecurityText() const { return m_ui->IDC_CNX_SECURITY->text(); }

void CDlgCnxStatus::SetSecurity(bool secure)
{
    const QColor colour = secure ? QColor(0, 110, 0) : QColor(180, 0, 0);
    m_ui->IDC_CNX_LOCK->setPixmap(LockPicture(secure, colour));
    m_ui->IDC_CNX_SECURITY->setText(Text(secure ? IDS_STATUS_SECURE : IDS_STATUS_NOT_SECURE));
    // The label's own palette is copied so that only its text colour changes.
    QPalette palette = m_ui->IDC_CNX_SECURITY->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_ui->IDC_CNX_SECURITY->setPalette(palette);
}

void CDlgCnxStatus::SetStep(int step, int a, int b)
{
    QString text;
    switch (step) {
    case 1:
        text = Text(IDS_STATUS_CONNECTING);
        break;
    case 2:
        text = Text(IDS_STATUS_ESTABLISHED);
        break;
    case 3:
        text = Text(IDS_STATUS_IN_MEETING);
        // From here on ConfirmClose lets the window go without a question, so the button is
        // relabelled from cancelling to closing.
        m_connected = true;
        m_ui->IDCANCEL->setText(Text(IDS_STATUS_CLOSE));
        m_closeTimer.start();
        break;
    case 5:
        text = WithPages(IDS_STATUS_SENDING_PAGE, a, b);
        break;
    case 6:
        text = WithPages(IDS_STATUS_RECEIVING_PAGE, a, b);
        break;
    case 7:
        text = Text(IDS_STATUS_FINDING_PROXY);
        break;
    // Steps without a case, 4 for example, blank the line instead of leaving the previous text.
    default:
        break;
    }
    m_ui->IDC_CNX_STEP->setText(text);
}

bool CDlgCnxStatus::ConfirmClose()
{
    // Without a session, once connected, or while the session reports no meeting, there is nothing
    // to ask about.
    if (!m_session || m_connected || !m_session->IsInMeeting())
        return true;
    if (!m_question || !m_question(this, Text(IDS_STATUS_ASK_DISCONNECT)))
        return false;
    // The session must not reach this window while it ends.
    CNetworkSession* session = m_session;
    // The local pointer is still needed for EndSession after m_session is cleared, and clearing it
    // keeps Close() from detaching a second time.
    session->DetachStatusDialog();
    m_session = nullptr;
    session->EndSession();
    return true;
}

void CDlgCnxStatus::reject()
{
    if (ConfirmClose())
        Close();
}

void CDlgCnxStatus::closeEvent(QCloseEvent* event)
{
    // Qt must not close the window itself: the person may choose to stay, and otherwise Close()
    // hides and destroys it.
    event->ignore();
    reject();
}

void CDlgCnxStatus::Close()
{
    // The timer, the button and the owner can each get here, so a second call has to do nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_closeTimer.stop();
    if (m_session)
        m_session->DetachStatusDialog();
    m_session = nullptr;
    hide();
    // Close() can run inside one of this window's own signal or event handlers, so deletion waits
    // for the event loop.
    deleteLater();
}
