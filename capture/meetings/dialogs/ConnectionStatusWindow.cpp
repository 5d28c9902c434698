/*
 * Passes what a meeting session reports or asks on to Qt windows. ShowStatus creates the status
 * window on demand, and the step, security and close calls go to that window, doing nothing while
 * there is none. Messages, questions and certificate prompts run through replaceable function
 * members that the constructor sets to real message boxes. SetSession has to come before
 * ShowStatus, because the window receives the session pointer when it is built.
 */
#include "capture/meetings/dialogs/ConnectionStatusWindow.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgCnxStatus.h"
#include "capture/meetings/dialogs/StartLocalServerDlg.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace kavro::meetings;

CConnectionStatusWindow::CConnectionStatusWindow(QWidget* parent)
    : m_parent(parent)
    , m_message([](QWidget* p, const QString& text) {
        QMessageBox::warning(p, QString::fromStdU16String(LoadMeetingString(IDS_ERROR_CAPTION)), text);
    })
    , m_notice([](QWidget* p, const QString& text) {
        QMessageBox::information(p, QStringLiteral("Certificate Trusted"), text);
    })
    , m_question(&CDlgCnxStatus::AskYesNo)
    , m_certificate(&CConnectionStatusWindow::AskAboutCertificateInBox)
{
}

// With its question emptied, the window's ConfirmClose can no longer open a box during teardown.
// The window is deleted at once rather than later, and the QPointer is already null if the parent
// destroyed it first.
CConnectionStatusWindow::~CConnectionStatusWindow()
{
    if (m_window) {
        m_window->SetQuestion({});
        delete m_window.data();
    }
}

void CConnectionStatusWindow::ShowStatus(const std::u16string& server)
{
    // The server name is used just for a new window; an existing one is only shown again and
    // raised.
    if (!m_window) {
        m_window = new CDlgCnxStatus(m_session, QString::fromStdU16String(server), m_parent);
        m_window->setModal(false);
    }
    m_window->show();
    m_window->raise();
}

void CConnectionStatusWindow::SetStatusStep(EConnectionStep step, int first, int second)
{
    // The enum value is passed as a plain number, so EConnectionStep has to agree with the cases
    // in CDlgCnxStatus::SetStep. Value 5 with 2 and 7, for example, selects the sending text for
    // page 2 of 7.
    if (m_window)
        m_window->SetStep(static_cast<int>(step), first, second);
}

void CConnectionStatusWindow::CloseStatus()
{
    if (m_window)
        m_window->Close();
}

void CConnectionStatusWindow::ShowMessage(const std::u16string& text)
{
    if (m_message)
        m_message(m_parent, QString::fromStdU16String(text));
}

void CConnectionStatusWindow::ShowNotice(const std::u16string& text)
{
    if (m_notice)
        m_notice(m_parent, QString::fromStdU16String(text));
}

void CConnectionStatusWindow::ShowSecurity(bool secure)
{
    if (m_window)
        m_window->SetSecurity(secure);
}

bool CConnectionStatusWindow::AskYesNo(const std::u16string& question)
{
    // The question belongs to the status window while that exists, so it appears over it.
    QWidget* parent = m_window ? static_cast<QWidget*>(m_window.data()) : m_parent;
    // An emptied question function counts as "no".
    return m_question && m_question(parent, QString::fromStdU16String(question));
}

std::optional<bool> CConnectionStatusWindow::WaitForLocalServer(const std::function<bool()>& ready)
{
    // exec() blocks here until the dialog ends. This display always returns a value: true when
    // accepted, false for any other ending.
    CStartLocalServerDlg dialog(ready, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

ECertificateChoice CConnectionStatusWindow::AskAboutCertificate(
    const SCertificateQuestion& question, std::u16string& file)
{
    // The caller's file is overwritten whatever the answer, so it comes back empty unless the
    // certificate function filled in a path.
    QString chosen;
    const ECertificateChoice choice
        = m_certificate ? m_certificate(m_parent, question, chosen) : ECertificateChoice::Refuse;
    file = chosen.toStdU16String();
    return choice;
}

ECertificateChoice CConnectionStatusWindow::AskAboutCertificateInBox(
    QWidget* parent, const SCertificateQuestion& question, QString& file)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Untrusted Server Certificate"),
        QString::fromStdU16String(question.reason)
            + QStringLiteral("\n\nTrust it only when you know this fingerprint "
                             "to be the server's (ask its administrator)."),
        QMessageBox::NoButton, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* trust = box.addButton(QStringLiteral("&Trust This Certificate"), QMessageBox::AcceptRole);
    QPushButton* choose = box.addButton(QStringLiteral("&Choose Certificate File..."), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter therefore refuses, and trusting takes a deliberate click.
    box.setDefaultButton(cancel);
    box.exec();
    if (box.clickedButton() == trust)
        return ECertificateChoice::TrustThisCertificate;
    // Cancel and closing the box both end here as a refusal; just the file button goes on.
    if (box.clickedButton() != choose)
        return ECertificateChoice::Refuse;
    // A cancelled file dialog returns an empty name, which is turned into a refusal so that
    // TrustAuthorityFile comes with a path.
    file = QFileDialog::getOpenFileName(parent, QStringLiteral("Trusted Certificate Authorities"), QString(),
        QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    return file.isEmpty() ? ECertificateChoice::Refuse : ECertificateChoice::TrustAuthorityFile;
}
