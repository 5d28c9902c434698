#include "capture/meetings/dialogs/ConnectionStatusWindow.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgCnxStatus.h"

#include <QMessageBox>

using namespace kavro::meetings;

CConnectionStatusWindow::CConnectionStatusWindow(QWidget* parent)
    : m_parent(parent)
    , m_message([](QWidget* p, const QString& text) {
        QMessageBox::warning(p, QString::fromStdU16String(LoadMeetingString(IDS_ERROR_CAPTION)), text);
    })
{
}

CConnectionStatusWindow::~CConnectionStatusWindow()
{
    if (m_window) {
        m_window->SetQuestion({});
        delete m_window.data();
    }
}

void CConnectionStatusWindow::ShowStatus(const std::u16string& server)
{
    if (!m_window) {
        m_window = new CDlgCnxStatus(m_session, QString::fromStdU16String(server), m_parent);
        m_window->setModal(false);
    }
    m_window->show();
    m_window->raise();
}

void CConnectionStatusWindow::SetStatusStep(EConnectionStep step, int first, int second)
{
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
