#include "capture/frame/MeetingDialogs.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/ChatTranscript.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/dialogs/ArchiveDialogs.h"
#include "capture/meetings/dialogs/ArchiveUploadDialogs.h"
#include "capture/meetings/dialogs/DlgHostMeeting.h"
#include "capture/meetings/dialogs/DlgInitialData.h"
#include "capture/meetings/dialogs/DlgJoinMeeting.h"
#include "capture/meetings/dialogs/DlgServers.h"
#include "capture/meetings/dialogs/HyperlinkMsgDlg.h"
#include "capture/meetings/dialogs/UsersView.h"
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QMessageBox>

namespace net = kavro::meetings;

namespace {

// The dialogs here run on the stack. A window that may close while one of them runs (the
// connection-status window closes itself a moment after the meeting is connected, which may
// be while the archive dialog asked at sharing is open) must not be their parent: it would
// delete them under their own run. A modal window stays until its own run ends; for any other
// the main window stands in.
QWidget* DialogParent()
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->isModal())
        return active;
    const CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->GetWidget() : nullptr;
}

std::u16string BuiltInServerName() { return net::LoadMeetingString(net::IDS_BUILT_IN_SERVER); }

void ShowDialogMessage(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

// The document's panel host, which holds its participants panel.
CWB2BgrView* PanelHostOf(const CWBDoc& document)
{
    for (CView* view : document.Views())
        if (auto* host = dynamic_cast<CWB2BgrView*>(view))
            return host;
    return nullptr;
}

} // namespace

CMeetingDialogs::CMeetingDialogs() = default;

CMeetingDialogs::~CMeetingDialogs()
{
    // Documents that outlive these windows must not reach them.
    if (IMeetingDialogs::Installed() == this)
        IMeetingDialogs::Install(nullptr);
}

bool CMeetingDialogs::RunHostDialog(net::IServerSettingsStore& settings)
{
    CDlgHostMeeting dialog(settings, BuiltInServerName(), DialogParent());
    dialog.SetMessageSink([](QWidget* parent, int id) {
        ShowDialogMessage(parent, QString::fromStdU16String(net::LoadMeetingString(id)));
    });
    return dialog.exec() == QDialog::Accepted;
}

bool CMeetingDialogs::RunJoinDialog(net::IServerSettingsStore& settings, CString& meeting, CString& password)
{
    CDlgJoinMeeting dialog(settings, BuiltInServerName(), DialogParent());
    dialog.SetMessageSink(ShowDialogMessage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    meeting = CString(dialog.MeetingName().toStdU16String().c_str());
    password = CString(dialog.Password().toStdU16String().c_str());
    return true;
}

void CMeetingDialogs::RunServersDialog(net::IServerSettingsStore& settings)
{
    CDlgServers dialog(settings, BuiltInServerName(), std::u16string(), DialogParent());
    dialog.SetMessageSink([](QWidget* parent, int id) {
        ShowDialogMessage(parent, QString::fromStdU16String(net::LoadMeetingString(id)));
    });
    dialog.exec();
}

void CMeetingDialogs::ShowChat(CWBDoc& document)
{
    m_document = &document;
    if (CWB2BgrView* host = PanelHostOf(document))
        host->ShowPanel(CWB2BgrView::kParticipantsPanel, true, -1, -1);
}

bool CMeetingDialogs::IsChatShown() const
{
    CWB2BgrView* host = m_document ? PanelHostOf(*m_document) : nullptr;
    return host && host->IsPanelShown(CWB2BgrView::kParticipantsPanel);
}

void CMeetingDialogs::ShowParticipantInformation()
{
    if (CWB2UsersView* view = ShownParticipants())
        view->ShowParticipantInformation();
}

bool CMeetingDialogs::CanShowParticipantInformation() const
{
    CWB2UsersView* view = ShownParticipants();
    return view && view->CanShowParticipantInformation();
}

CWB2UsersView* CMeetingDialogs::ShownParticipants() const
{
    CWB2BgrView* host = m_document ? PanelHostOf(*m_document) : nullptr;
    if (!host || !host->IsPanelShown(CWB2BgrView::kParticipantsPanel))
        return nullptr;
    return qobject_cast<CWB2UsersView*>(host->GetPanelWindow(CWB2BgrView::kParticipantsPanel));
}

void CMeetingDialogs::BeginInitialDataProgress(CWBDoc& document, int range)
{
    // Shown beside the main window rather than run in a loop of its own, so the meeting's
    // messages keep arriving while it shows.
    m_progress = std::make_unique<CDlgInitialData>(range, DialogParent());
    m_progressDocument = &document;
    QObject::connect(m_progress.get(), &QDialog::rejected, m_progress.get(), [this] {
        // Cancel leaves the meeting; what arrived so far stays, unmodified.
        CWBDoc* document = m_progressDocument;
        m_progressDocument = nullptr;
        if (document && document->IsInMeeting())
            document->Meeting().EndMeeting();
        if (document)
            document->SetModifiedFlag(false);
    });
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->show();
}

void CMeetingDialogs::StepInitialDataProgress()
{
    if (m_progress)
        m_progress->StepIt();
}

void CMeetingDialogs::EndInitialDataProgress()
{
    if (!m_progress)
        return;
    m_progressDocument = nullptr;
    m_progress->hide();
    // Deleted later: this may run inside the dialog's own Cancel.
    m_progress.release()->deleteLater();
}

void CMeetingDialogs::OnDocumentGone(CWBDoc& document)
{
    if (m_progressDocument == &document)
        EndInitialDataProgress();
    if (m_document == &document)
        m_document = nullptr;
}

bool CMeetingDialogs::RunArchiveDialog(net::CArchiveCommandsSender& sender, net::SMeetingRecord& record)
{
    CArchiveMeetingDlg dialog(sender, record, DialogParent());
    dialog.SetMessageSink(ShowDialogMessage);
    return dialog.exec() == QDialog::Accepted;
}

IMeetingDialogs::EArchiveWait CMeetingDialogs::WaitForArchiveReply(
    net::CArchiveCommandsSender& sender, uint8_t type, int seconds, int prompt, std::vector<uint8_t>& reply)
{
    CArchiveMtgWaitServerResponce wait(
        sender, QString::fromStdU16String(net::LoadArchiveString(prompt)), seconds, type, DialogParent());
    switch (wait.exec()) {
    case 1:
        reply = wait.Reply();
        return EArchiveWait::kReply;
    case 2:
        return EArchiveWait::kTimedOut;
    default:
        return EArchiveWait::kCancelled;
    }
}

std::optional<CString> CMeetingDialogs::AskArchiveName(const CString& taken, const CString& suggested)
{
    CArchiveMtgDuplicateName dialog(
        QString::fromStdU16String(taken.str()), QString::fromStdU16String(suggested.str()), DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CString(dialog.Name().toStdU16String());
}

bool CMeetingDialogs::RunArchiveServerDialog(net::IServerSettingsStore& settings, net::CArchiveUpload& upload)
{
    // Asked again after a server that did not answer in time.
    for (;;) {
        CArchiveMtgSelectServer dialog(upload, settings, BuiltInServerName(), false, DialogParent());
        dialog.SetMessageSink(ShowDialogMessage);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (dialog.Connected())
            return true;
    }
}

void CMeetingDialogs::RunArchiveUpload(net::CArchiveUpload& upload)
{
    CArchiveMtgOfflineProgress dialog(upload, DialogParent());
    dialog.exec();
}

void CMeetingDialogs::ShowLinkMessage(const CString& message, const CString& link, const CString& caption)
{
    CHyperlinkMsgDlg dialog(QString::fromStdU16String(message.str()), QString::fromStdU16String(link.str()),
        QString::fromStdU16String(caption.str()), DialogParent());
    dialog.exec();
}
