#include "capture/meetings/dialogs/DlgCnxStatus.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "ui_DlgCnxStatus.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

using namespace kavro::meetings;

namespace {

QString Text(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

QString WithPages(int id, int a, int b)
{
    return Text(id)
        .replace(QStringLiteral("%1!d!"), QString::number(a))
        .replace(QStringLiteral("%2!d!"), QString::number(b));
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
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(3000);
    connect(&m_closeTimer, &QTimer::timeout, this, &CDlgCnxStatus::Close);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CDlgCnxStatus::reject);
}

CDlgCnxStatus::~CDlgCnxStatus() = default;

bool CDlgCnxStatus::AskYesNo(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString CDlgCnxStatus::StepText() const { return m_ui->IDC_CNX_STEP->text(); }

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
    default:
        break;
    }
    m_ui->IDC_CNX_STEP->setText(text);
}

bool CDlgCnxStatus::ConfirmClose()
{
    if (!m_session || m_connected || !m_session->IsInMeeting())
        return true;
    if (!m_question || !m_question(this, Text(IDS_STATUS_ASK_DISCONNECT)))
        return false;
    // The session must not reach this window while it ends.
    CNetworkSession* session = m_session;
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
    event->ignore();
    reject();
}

void CDlgCnxStatus::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeTimer.stop();
    if (m_session)
        m_session->DetachStatusDialog();
    m_session = nullptr;
    hide();
    deleteLater();
}
