/*
 * Edits a copy of one server entry and hands it back through Entry(). The constructor fills the
 * fields from the entry it was given, and accept() builds a new entry from them, has the server
 * list check it and stores it only when no problem is reported. After a cancel or a refused OK,
 * Entry() therefore still returns the earlier values.
 */
#include "capture/meetings/dialogs/DlgAddServer.h"

#include "capture/meetings/MeetingStrings.h"
#include "ui_DlgAddServer.h"

#include <QMessageBox>
#include <QRegularExpressionValidator>

using namespace kavro::meetings;

CDlgAddServer::CDlgAddServer(const CServerList* list, SServerEntry entry, std::u16string previous, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgAddServer>())
    , m_list(list)
    , m_entry(std::move(entry))
    , m_previous(std::move(previous))
{
    m_ui->setupUi(this);
    // The validator lets through digits and an empty text; whether the number is acceptable is
    // left to CheckEntry in accept(). The port field owns the validator.
    m_ui->IDC_SERVER_PORT->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_ui->IDC_SERVER_PORT));
    m_ui->IDC_SERVER_DESC->setText(QString::fromStdU16String(m_entry.description));
    m_ui->IDC_SERVER_ADDR->setText(QString::fromStdU16String(m_entry.address));
    m_ui->IDC_SERVER_PORT->setText(QString::fromStdU16String(m_entry.port));
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgAddServer::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgAddServer::~CDlgAddServer() = default;

void CDlgAddServer::ShowMessage(QWidget* parent, int messageId)
{
    QMessageBox::warning(parent, QString::fromStdU16String(LoadMeetingString(IDS_ERROR_CAPTION)),
        QString::fromStdU16String(LoadMeetingString(messageId)));
}

void CDlgAddServer::accept()
{
    // Only the address is trimmed; description and port go to the check as typed.
    SServerEntry entry { m_ui->IDC_SERVER_DESC->text().toStdU16String(),
        m_ui->IDC_SERVER_ADDR->text().trimmed().toStdU16String(), m_ui->IDC_SERVER_PORT->text().toStdU16String() };
    // An empty list stands in when none was given, so the entry still goes through CheckEntry.
    CServerList none(u"");
    const int problem = (m_list ? *m_list : none).CheckEntry(m_previous, entry);
    if (problem != 0) {
        // The result is a message id, and it also picks the field to return to: the port for
        // IDS_INVALID_PORT, the description for any other problem.
        if (m_message)
            m_message(this, problem);
        (problem == IDS_INVALID_PORT ? m_ui->IDC_SERVER_PORT : m_ui->IDC_SERVER_DESC)->setFocus();
        return;
    }
    m_entry = entry;
    QDialog::accept();
}
