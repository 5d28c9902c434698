// CWBDoc: the meeting commands of the document's menu: share or end, join or leave, the list
// of meeting servers, the participants' chat window, synchronisation, the annotation lock and
// archiving the running meeting.

#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/MeetingArchiveRequests.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/ServerList.h"
#include "platform/ui/CmdUI.h"

namespace net = kavro::meetings;

namespace {

// Stays null until Install is called. The code here tests it before each use, so without installed
// dialogs the commands grey out or do nothing.
IMeetingDialogs* g_meetingDialogs = nullptr;
// The participants window answers it for its selection.
constexpr UINT kCmdParticipantInfo = 1687;

} // namespace

// Keeps the bare pointer and takes no ownership. A later call replaces the earlier dialogs, and a
// null pointer turns the dialog commands off again.
void IMeetingDialogs::Install(IMeetingDialogs* dialogs) { g_meetingDialogs = dialogs; }

IMeetingDialogs* IMeetingDialogs::Installed() { return g_meetingDialogs; }

// Pairs the commands with a handler and, for most of them, an update routine that sets the menu
// item's state. The lambdas capture this document, so they must not outlive it.
void CWBDoc::MapMeetingCommands()
{
    MapCommand(kCmdShareMeeting, [this] { OnShareMeeting(); });
    MapUpdateCommandUI(kCmdShareMeeting, [this](CCmdUI* ui) {
        // Sharing and ending are one command. This test has to match the first one in
        // OnShareMeeting, or the label would promise one thing and the click do the other.
        const bool hosting = m_meeting->IsHosting() && IsInMeeting();
        ui->Enable(!(m_meeting->IsJoined() && IsInMeeting()));
        ui->SetText(hosting ? CString(u"&End Meeting") : CString(u"Share &Meeting..."));
    });
    MapCommand(kCmdJoinMeeting, [this] { OnJoinMeeting(); });
    MapUpdateCommandUI(kCmdJoinMeeting, [this](CCmdUI* ui) {
        // The same pairing as for sharing: OnJoinMeeting leaves the meeting under exactly this
        // condition, and the command is greyed while this document hosts.
        const bool joined = m_meeting->IsJoined() && IsInMeeting();
        ui->Enable(!(m_meeting->IsHosting() && IsInMeeting()));
        ui->SetText(joined ? CString(u"&Leave Meeting") : CString(u"&Join Meeting..."));
    });
    MapCommand(kCmdMeetingServers, [this] {
        net::IServerSettingsStore* settings = m_meeting->GetSettings();
        if (settings && IMeetingDialogs::Installed())
            IMeetingDialogs::Installed()->RunServersDialog(*settings);
    });
    MapUpdateCommandUI(kCmdMeetingServers, [this](CCmdUI* ui) {
        ui->Enable(m_meeting->GetSettings() != nullptr && IMeetingDialogs::Installed() != nullptr);
    });
    MapCommand(kCmdMeetingChat, [this] {
        if (IMeetingDialogs::Installed())
            IMeetingDialogs::Installed()->ShowChat(*this);
    });
    MapUpdateCommandUI(kCmdMeetingChat, [](CCmdUI* ui) {
        ui->Enable(IMeetingDialogs::Installed() != nullptr);
        ui->SetCheck(IMeetingDialogs::Installed() && IMeetingDialogs::Installed()->IsChatShown());
    });
    MapCommand(kCmdParticipantInfo, [] {
        if (IMeetingDialogs::Installed())
            IMeetingDialogs::Installed()->ShowParticipantInformation();
    });
    MapUpdateCommandUI(kCmdParticipantInfo, [](CCmdUI* ui) {
        ui->Enable(IMeetingDialogs::Installed() && IMeetingDialogs::Installed()->CanShowParticipantInformation());
    });
    MapCommand(kCmdArchiveMeeting, [this] {
        // A host in a meeting archives the running one, and a document outside a meeting archives
        // a saved one. A joined participant passes both tests and nothing happens, in step with
        // the greyed menu item.
        if (m_meeting->IsHosting() && IsInMeeting()) {
            m_meeting->Archive().ArchiveMeeting();
            return;
        }
        if (!IsInMeeting())
            m_meeting->Archive().ArchiveSavedMeeting();
    });
    MapCommand(kCmdArchiveLostMeeting, [this] {
        if (!IsInMeeting())
            m_meeting->Archive().ArchiveLostMeeting();
    });
    MapUpdateCommandUI(
        kCmdArchiveMeeting, [this](CCmdUI* ui) { ui->Enable(!(m_meeting->IsJoined() && IsInMeeting())); });
    MapCommand(kCmdSyncParticipants, [this] { m_meeting->ToggleParticipantSync(); });
    MapUpdateCommandUI(kCmdSyncParticipants, [this](CCmdUI* ui) {
        ui->Enable(m_meeting->IsHosting() && IsInMeeting());
        // A sync page of -1 means that no page is being synchronised, so the check mark shows only
        // while participants are led.
        ui->SetCheck(m_meeting->IsHosting() && m_meeting->GetSyncPageId() != -1);
    });
    MapCommand(kCmdLockAnnotations, [this] {
        if (m_meeting->IsAnnotationLockedForAll())
            m_meeting->UnlockAnnotations();
        else
            m_meeting->LockAnnotations();
    });
    MapUpdateCommandUI(kCmdLockAnnotations, [this](CCmdUI* ui) {
        ui->Enable(m_meeting->IsHosting() && IsInMeeting());
        ui->SetCheck(m_meeting->IsAnnotationLockedForAll());
    });
}

void CWBDoc::OnShareMeeting()
{
    if (m_meeting->IsHosting() && IsInMeeting()) {
        CString question
            = u"Do you really want to end meeting %1?\nNote that all the participants will be disconnected.";
        question.Replace(u"%1", m_meeting->GetMeetingName());
        // Without a document host there is nobody to ask, and the meeting ends without the
        // question.
        if (m_host && !m_host->AskYesNo(59165, question))
            return;
        m_meeting->EndMeeting();
        return;
    }
    net::IServerSettingsStore* settings = m_meeting->GetSettings();
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (!settings || !dialogs)
        return;
    // The dialog comes back after a failed attempt so that the settings can be corrected. Only
    // giving up in the dialog or a successful start leaves the loop; a failure with an empty error
    // text reopens it without a message.
    for (;;) {
        if (!dialogs->RunHostDialog(*settings))
            return;
        CString error;
        if (m_meeting->HostMeeting(error))
            return;
        if (!error.IsEmpty())
            ShowMessage(0, error);
    }
}

void CWBDoc::OnJoinMeeting()
{
    if (m_meeting->IsJoined() && IsInMeeting()) {
        // A participant leaves through the same call that a host uses to end the meeting, but
        // without a question first.
        m_meeting->EndMeeting();
        return;
    }
    net::IServerSettingsStore* settings = m_meeting->GetSettings();
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (!settings || !dialogs)
        return;
    for (;;) {
        // Declared inside the loop, so each attempt hands the dialog an empty name and password,
        // not those of the refused one.
        CString meeting;
        CString password;
        if (!dialogs->RunJoinDialog(*settings, meeting, password))
            return;
        // The usual save question first. The document closes, and an untitled one takes the
        // meeting's pages, only once the server lets this program in (so nothing of the meeting
        // is ever saved over the file): a join refused or given up leaves it as it was.
        if (!MayStartOver())
            return;
        CString error;
        if (m_meeting->JoinMeeting(meeting, password, error))
            return;
        if (!error.IsEmpty())
            ShowMessage(0, error);
    }
}

// A modified document no longer matches its file, so it reports an empty path instead of one whose
// content is out of date.
CString CWBDoc::GetSavedPath() const { return IsModified() ? CString() : GetPathName(); }

void CWBDoc::PublishOwnPointer(int kind, int x, int y)
{
    m_meeting->SetParticipantPointer(GetUserId(), kind, x, y, GetCurrentPageId(), false);
}

void CWBDoc::BeginInitialDataProgress(int range)
{
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->BeginInitialDataProgress(*this, range);
}
