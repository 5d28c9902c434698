// CWBDoc: the meeting session it owns, the packet queue and its pump, and the people of the
// meeting (participants, annotation rights, chat).

#include "capture/document/DocSessionLink.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/outbox/MeetingOutbox.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/base/CodePage.h"
#include "platform/net/ThreadTimer.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// The queue is worked off every 100 ms, at most 500 applied messages per pass. A backlog of 1200
// separate messages takes three passes (500, 500, 200), and the event loop runs between them
// because PumpPacketQueue schedules a follow-up while the queue is not empty.
constexpr unsigned kPumpPeriodMs = 100;
constexpr int kPumpBatch = 500;
// The chat addressee that stands for everyone, used where a participant's id would otherwise go.
constexpr uint16_t kToAll = 0xFFFF;

// Seconds of the steady clock, which do not jump when the system time is changed. The number means
// nothing by itself: only differences count, or a sum with m_clockOffset, which turns it into the
// host's seconds.
int64_t OwnTickSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

CString FromStd(const std::u16string& text) { return CString(text.c_str()); }

std::u16string ToStd(const CString& text) { return text.str(); }

// The types the document keeps for its pump; every other received type is not its business.
bool IsQueuedType(uint8_t type)
{
    // A type missing here is dropped by OnSessionMessage before it reaches the queue, so a new
    // message that ApplyPacket is to handle must be added here as well. The initial download and
    // meeting connected messages need no entry, as they are dealt with before this test.
    switch (type) {
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 16:
    case 17:
    case 72:
    case 73:
    case 133:
    case 134:
    case 152:
    case 153:
        return true;
    default:
        return (type >= 38 && type <= 42) || (type >= 46 && type <= 54) || (type >= 56 && type <= 67)
            || (type >= 80 && type <= 83) || (type >= 88 && type <= 91) || (type >= 136 && type <= 139)
            || (type >= 144 && type <= 149) || (type >= 160 && type <= 170);
    }
}

} // namespace

// Has to run before GetSession is first called: the link made here becomes the session's callback,
// and also its connection display when the host offers none. The session itself is not made yet.
void CWBDoc::SetUpMeeting()
{
    SetUpOutbox();
    m_sessionLink = std::make_unique<CSessionLink>(*this);
    m_layerController = std::make_unique<CLayerController>(this);
}

namespace {

// Not owned. It serves the documents that have no host to ask for settings.
kavro::meetings::IServerSettingsStore* g_programMeetingSettings = nullptr;

} // namespace

void IWBDocHost::SetProgramMeetingSettings(kavro::meetings::IServerSettingsStore* settings)
{
    g_programMeetingSettings = settings;
}

kavro::meetings::IServerSettingsStore* IWBDocHost::ProgramMeetingSettings() { return g_programMeetingSettings; }

// A host's answer is final, even when it is null; the program-wide settings are used only without
// a host. Callers therefore test the result before reading from it.
net::IServerSettingsStore* CWBDoc::GetMeetingSettings() const
{
    return m_host ? m_host->GetMeetingSettings() : IWBDocHost::ProgramMeetingSettings();
}

// The order matters. The timers go first because their callbacks hold this document, and the
// callback is removed before EndSession so that the end of the session does not come back into a
// document that is being taken down.
void CWBDoc::ShutDownMeeting()
{
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->OnDocumentGone(*this);
    StopPump();
    if (m_session) {
        // A document that goes away ends its meeting without telling anyone but the server.
        m_session->SetCallback(nullptr);
        if (m_session && m_session->IsInMeeting())
            m_session->EndSession();
        // The host received this pointer from GetSession and must let go of it before the session
        // is destroyed.
        if (m_host)
            m_host->OnSessionChanged(nullptr);
        m_session.reset();
    }
}

// The session stays for later meetings once made; only ShutDownMeeting destroys it here. The host
// learns of it after the callback is in place.
net::CNetworkSession& CWBDoc::GetSession()
{
    // Made on first use, when the program's settings are in place.
    if (!m_session) {
        net::IConnectionStatusDisplay* display = m_host ? m_host->GetConnectionDisplay() : nullptr;
        m_session
            = std::make_unique<net::CNetworkSession>(GetMeetingSettings(), display ? display : m_sessionLink.get());
        m_session->SetCallback(m_sessionLink.get());
        if (m_host)
            m_host->OnSessionChanged(m_session.get());
    }
    return *m_session;
}

// Both sides must agree. The role flags are set before the session connects, so they alone do not
// prove a meeting, and OnSessionEnded clears them whatever the session still reports.
bool CWBDoc::IsInMeeting() const { return (m_hosting || m_joined) && m_session && m_session->IsInMeeting(); }

void CWBDoc::StartPump()
{
    if (m_pumpTimer)
        return;
    m_pumpTimer = kavro::net::SetThreadTimer(kPumpPeriodMs, [this](unsigned) { PumpPacketQueue(); });
}

// Stops the keep-alive timer too. Each id is set to 0 because 0 means "not running": StartPump and
// SchedulePump both decide by it.
void CWBDoc::StopPump()
{
    for (unsigned* timer : { &m_pumpTimer, &m_followUpTimer, &m_pingTimer }) {
        if (*timer)
            kavro::net::KillThreadTimer(*timer);
        *timer = 0;
    }
}

// --- starting and ending

namespace {

void RefreshOwnIdentity(SParticipant& own, net::IMeetingSettings* settings)
{
    if (!settings)
        return;
    // The present values go in as the starting contents, and whatever the reads leave in the two
    // strings is written back.
    std::u16string name = own.name.str();
    std::u16string comments = own.comments.str();
    settings->ReadString(u"Board Options", u"MyName", name);
    settings->ReadString(u"Board Options", u"Comments", comments);
    own.name = FromStd(name);
    own.comments = FromStd(comments);
}

} // namespace

// The role and all meeting state are set before the session is asked to connect, because session
// callbacks such as OnSessionLost and OnSessionEnded ignore a document with neither role. A failed
// start takes the role back. When a meeting is already running the result is false and the error
// text is left untouched.
bool CWBDoc::HostMeeting(CString& error)
{
    FinishReadingPages();
    if (IsInMeeting())
        return false;
    SParticipant& own = m_participants.Own();
    RefreshOwnIdentity(own, GetMeetingSettings());
    own.joinTime = static_cast<int64_t>(std::time(nullptr));
    own.host = true;
    own.mayAnnotate = true;
    m_meetingStart = OwnTickSeconds();
    // The host's own clock is the meeting's clock, so there is nothing to correct.
    m_clockOffset = 0;
    m_hosting = true;
    m_joined = false;
    m_uploadFinished = false;
    m_dismissed = m_queueOverflowed = m_sendFailed = false;
    m_participants.SetLockMode(CMeetingParticipants::kAllMayAnnotate);
    m_chat.clear();
    m_chatDisabled = false;
    // The pump must run before the session starts: SchedulePump does nothing without the periodic
    // timer, so messages arriving early would not be scheduled.
    StartPump();
    std::u16string message;
    if (!GetSession().HostMeeting(message)) {
        m_hosting = false;
        own.host = false;
        m_meetingStart = 0;
        StopPump();
        error = FromStd(message);
        return false;
    }
    m_meetingName = FromStd(m_session->GetMeetingName());
    if (m_host)
        m_host->OnMeetingStateChanged();
    return true;
}

// Prepared like HostMeeting, with the role set ahead of the connection. The differences are that
// rights are kept per participant, no page is led yet (m_syncPageId is -1), and the pages held now
// stay until the meeting delivers its first one, so a failed join leaves them in place.
bool CWBDoc::JoinMeeting(const CString& meetingName, const CString& password, CString& error)
{
    if (IsInMeeting())
        return false;
    m_chat.clear();
    m_chatDisabled = false;
    SParticipant& own = m_participants.Own();
    RefreshOwnIdentity(own, GetMeetingSettings());
    own.joinTime = static_cast<int64_t>(std::time(nullptr));
    own.host = false;
    m_meetingStart = 0;
    m_joined = true;
    m_hosting = false;
    m_syncPageId = -1;
    m_dismissed = m_queueOverflowed = m_sendFailed = false;
    m_participants.SetLockMode(CMeetingParticipants::kEachOwnRight);
    // The pages held now are replaced by the meeting's once its first page arrives.
    m_replacePagesOnFirstReceived = true;
    StartPump();
    std::u16string message;
    if (!GetSession().JoinMeeting(ToStd(meetingName), ToStd(password), message)) {
        m_joined = false;
        m_replacePagesOnFirstReceived = false;
        StopPump();
        error = FromStd(message);
        return false;
    }
    m_meetingName = meetingName;
    if (m_host)
        m_host->OnMeetingStateChanged();
    return true;
}

void CWBDoc::EndMeeting()
{
    if (!m_hosting && !m_joined)
        return;
    // Remembered now, since OnSessionEnded clears both role flags.
    const bool joined = m_joined;
    if (m_session)
        m_session->EndSession();
    // Called whether or not EndSession has already reported the end through the callback. If it
    // has, the role flags are cleared and this call returns at once.
    OnSessionEnded();
    if (joined) {
        // The pages now belong to this document: their ids carry the own user id again.
        RenumberPages();
        UpdateAllViews(kHintPageListChanged, 0);
    }
}

void CWBDoc::OnSessionConnected() { }

// Starts the keep-alive. "ServerPing" is in seconds: the default 60 gives a timer of 60,000 ms,
// and 0 or less turns it off. A timer from an earlier login is stopped first, so that two never
// run side by side.
void CWBDoc::OnSessionLoggedIn(bool)
{
    std::u16string address;
    m_session->GetLocalAddress(address);
    m_participants.Own().location = FromStd(address);
    int seconds = 60;
    if (net::IServerSettingsStore* settings = GetMeetingSettings())
        settings->ReadInt(u"Board Options", u"ServerPing", seconds);
    if (m_pingTimer)
        kavro::net::KillThreadTimer(m_pingTimer);
    m_pingTimer = 0;
    if (seconds > 0)
        m_pingTimer = kavro::net::SetThreadTimer(static_cast<unsigned>(seconds) * 1000u, [this](unsigned) {
            if (IsInMeeting())
                m_session->SendKeepAlive();
        });
}

void CWBDoc::OnSessionLost()
{
    if (!m_hosting && !m_joined)
        return;
    // Only a connection closed by the server is reported from here. The other reasons that have a
    // message are reported by OnSessionEnded, which has no case for this one, so the user is told
    // once.
    const int reason = m_session ? m_session->GetDisconnectReason() : net::kReasonNone;
    // With m_initialDownload cleared here, OnSessionEnded finds it false and does not close the
    // progress display again.
    m_initialDownload = m_downloadAnnounced = false;
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->EndInitialDataProgress();
    m_participants.RemoveOthers();
    UpdateAllViews(kHintParticipantRemoved, -1);
    if (reason == net::kReasonServerClosed)
        ShowMessage(kIdsConnectionLost, LoadDocumentString(kIdsConnectionLost));
    OnSessionEnded();
}

void CWBDoc::OnSessionEnded()
{
    if (!m_hosting && !m_joined)
        return;
    // Told here, where every way a meeting ends comes through once: the server's end
    // notice usually arrives before the connection closes, and then nothing is lost.
    switch (m_session ? m_session->GetDisconnectReason() : net::kReasonNone) {
    case net::kReasonInactivity:
        ShowMessage(kIdsEndedForInactivity, LoadDocumentString(kIdsEndedForInactivity));
        break;
    case net::kReasonMeetingEnded:
    case net::kReasonHostEnded:
        ShowMessage(kIdsMeetingEnded, LoadDocumentString(kIdsMeetingEnded));
        break;
    default:
        break;
    }
    // What already arrived is still applied; nothing more comes. Inside a batch the queue is
    // dropped once the batch has let go of its messages.
    if (m_applying) {
        // ProcessQueuedPackets is further up the call stack and still holds a view into the queue,
        // so clearing it here would pull the current message away. The flag makes it stop and
        // clear the queue itself.
        m_discardQueue = true;
    } else {
        ProcessQueuedPackets(-1, true);
        m_packets.Clear();
    }
    if (m_pingTimer)
        kavro::net::KillThreadTimer(m_pingTimer);
    m_pingTimer = 0;
    if (m_followUpTimer)
        kavro::net::KillThreadTimer(m_followUpTimer);
    m_followUpTimer = 0;
    if (m_pumpTimer)
        kavro::net::KillThreadTimer(m_pumpTimer);
    m_pumpTimer = 0;
    m_hosting = m_joined = false;
    if (std::exchange(m_initialDownload, false))
        if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
            dialogs->EndInitialDataProgress();
    m_downloadAnnounced = false;
    m_replacePagesOnFirstReceived = false;
    m_participants.RemoveOthers();
    // JoinMeeting does not set this right, so the value left here is the one the next join starts
    // with.
    m_participants.Own().mayAnnotate = true;
    m_participants.Own().host = false;
    m_participants.SetLockMode(CMeetingParticipants::kEachOwnRight);
    m_syncPageId = -1;
    UpdateAllViews(kHintMeetingEnded, 0);
    UpdateAllViews(kHintAnnotationState, 0);
    if (m_host)
        m_host->OnMeetingStateChanged();
}

// Empty outside a meeting. A participant sees the meeting's name; the host also sees the server as
// "name:port", with the session's port as the starting value for GetServerSettings.
CString CWBDoc::GetMeetingStatusText() const
{
    if (!IsInMeeting())
        return CString();
    if (m_joined) {
        CString text = LoadDocumentString(kIdsConnectedTo);
        text.Replace(u"%1", m_meetingName);
        return text;
    }
    std::u16string server;
    unsigned port = m_session->GetServerPort();
    m_session->GetServerSettings(server, port, true);
    CString text = LoadDocumentString(kIdsSharing);
    text.Replace(u"%1", m_meetingName);
    text.Replace(u"%2", FromStd(server + u":" + kavro::Utf8ToUtf16(std::to_string(port))));
    return text;
}

// --- the packet queue and its pump

void CWBDoc::OnSessionMessage(const uint8_t* message, size_t length)
{
    if (length == 0)
        return;
    const uint8_t type = message[0];
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    // Counts each message that follows the announcement, whatever its type, and moves the display
    // on once per step. The test for a step size above 0 must come before the remainder: fewer
    // than 100 announced messages give a step size of 0, and the division would fail.
    if (m_initialDownload && m_downloadStepSize > 0 && ++m_downloadSteps % m_downloadStepSize == 0 && dialogs)
        dialogs->StepInitialDataProgress();
    if (type == msg::kInitialDownload) {
        // The count of the messages that follow, as decimal text; a long download shows its
        // progress.
        uint32_t count = 0;
        // Reading stops at the first character that is not a digit. The limit is checked before
        // each digit, so the largest possible result is 99,999,999 * 10 + 9 = 999,999,999, which
        // still fits 32 bits.
        for (size_t i = 1; i < length && message[i] >= '0' && message[i] <= '9' && count < 100'000'000u; ++i)
            count = count * 10 + (message[i] - '0');
        // From here until the history is applied, the pump applies messages without drawing them
        // at once.
        m_initialDownload = true;
        m_downloadAnnounced = false;
        m_downloadSteps = 0;
        // One hundredth of the download: 2500 announced messages give 25, so every 25th message is
        // one of the display's 100 steps.
        m_downloadStepSize = count / 100;
        if (count >= 1000 && dialogs)
            dialogs->BeginInitialDataProgress(*this, 100);
        return;
    }
    if (type == msg::kMeetingConnected) {
        if (dialogs)
            dialogs->EndInitialDataProgress();
        // The whole history has been delivered but may still be queued. PumpPacketQueue ends the
        // initial download only once this flag is set and the queue is empty.
        m_downloadAnnounced = true;
        SchedulePump();
        return;
    }
    if (!IsQueuedType(type))
        return;
    // After an overflow a message is already lost, so later ones are not applied on top of the
    // gap. Hosting or joining again resets the flag.
    if (m_queueOverflowed)
        return;
    QueuePacket(message, static_cast<int>(length));
}

void CWBDoc::QueuePacket(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return;
    if (m_packets.Push({ data, static_cast<size_t>(size) })) {
        if (m_host)
            m_host->OnMeetingDataQueued();
        SchedulePump();
        return;
    }
    // A peer sends faster than this document can apply: rather than grow without limit or
    // silently miss changes, the document leaves the meeting and says why, once.
    if (m_queueOverflowed)
        return;
    m_queueOverflowed = true;
    ShowMessage(kIdsMeetingTooBusy, LoadDocumentString(kIdsMeetingTooBusy));
    if (m_session && m_session->IsInMeeting())
        m_session->EndSession();
    // Outside a running batch, this still applies what was queued before the overflow; only the
    // message that found no room is lost.
    OnSessionEnded();
}

// One pass: apply a batch, finish the initial download if it is complete, act on a dismissal,
// redraw the current page, then schedule the next pass if messages remain. The busy flag turns
// away a timer that fires while a batch is still being applied.
void CWBDoc::PumpPacketQueue()
{
    if (m_pumpBusy)
        return;
    m_pumpBusy = true;
    const bool hadMessages = !m_packets.IsEmpty();
    if (hadMessages)
        ProcessQueuedPackets(kPumpBatch, !m_initialDownload);
    m_pumpBusy = false;
    ++m_pumpTicks;
    // An empty queue alone is not enough, since the pump can catch up while the history is still
    // arriving.
    if (m_initialDownload && m_downloadAnnounced && m_packets.IsEmpty()) {
        // The meeting's history is in: the newcomer sees its last page unless the presenter
        // leads.
        m_initialDownload = false;
        if (GetPageCount() > 0 && m_syncPageId == -1)
            GoToPage(GetPageCount() - 1, false, false, false);
        UpdateAllViews(kHintPageListChanged, 0);
    }
    // Acted on after the batch, when OnSessionEnded can apply and clear the rest of the queue
    // directly. The flag is cleared first so that a later tick does not end the meeting a second
    // time.
    if (m_dismissed) {
        m_dismissed = false;
        if (m_session && m_session->IsInMeeting())
            m_session->EndSession();
        OnSessionEnded();
        ShowMessage(kIdsMeetingEnded, LoadDocumentString(kIdsMeetingEnded));
        return;
    }
    if (IsInMeeting()) {
        if (CPage* current = GetCurrentPage()) {
            current->GetRedrawState().SetPendingIfIdle(hadMessages, m_pumpTicks);
            if (TakeCurrentPageTouched())
                current->FlushRedraw(true, false);
        }
    }
    // A backlog (a late joiner's history) is worked off batch after batch while the event
    // loop stays free between batches, instead of one batch per period.
    if (!m_packets.IsEmpty())
        SchedulePump();
}

void CWBDoc::SchedulePump()
{
    // Messages are applied as soon as the event loop has delivered what arrived with them, so
    // a peer's ink shows without waiting for the next period; the periodic tick stays for the
    // rest.
    if (m_followUpTimer || !m_pumpTimer)
        return;
    // A one-shot timer: it stops itself and clears its id before pumping, so that the pass it
    // starts can schedule the next one. The zero delay still goes through the event loop, and
    // several messages arriving together share one pass.
    m_followUpTimer = kavro::net::SetThreadTimer(0, [this](unsigned id) {
        kavro::net::KillThreadTimer(id);
        m_followUpTimer = 0;
        PumpPacketQueue();
    });
}

// Applies queued messages in order; a negative maxCount means no limit. Messages stay in the queue
// during the batch and are removed together at the end, counted in slots and not in applied
// messages. With a limit of 2 and the slots A, empty, B, C, the loop stops at position 3, so three
// slots are removed and C remains. A call from inside a running batch returns at once.
void CWBDoc::ProcessQueuedPackets(int maxCount, bool drawNow)
{
    if (m_applying)
        return;
    m_applying = true;
    size_t batchEnd = m_packets.Slots();
    size_t applied = 0;
    size_t position = 0;
    for (; position < batchEnd; ++position) {
        if (maxCount >= 0 && applied >= static_cast<size_t>(maxCount))
            break;
        std::span<uint8_t> message = m_packets.Span(position);
        if (message.empty())
            continue; // merged into an earlier point message
        ++applied;
        const uint8_t type = message[0];
        if (type == msg::kStrokePoint || type == msg::kBoardStrokePoint) {
            MergeStrokePoints(position, batchEnd, drawNow);
            continue;
        }
        if (type >= msg::kArchiveFirst && type <= msg::kArchiveLast)
            continue; // no archive exchange runs in this program
        ApplyPacket(message, drawNow);
        // Applying the message has ended the meeting, so the rest of the queue is given up.
        if (m_discardQueue)
            break;
    }
    m_applying = false;
    // Reached with m_applying already false. After a discard everything goes, including messages
    // not yet applied; otherwise only the slots passed by the loop do.
    if (std::exchange(m_discardQueue, false))
        m_packets.Clear();
    else
        m_packets.PopFront(position);
}

// --- participants, rights and chat

namespace {

// What a participant sent while it had one right is judged by that right: the messages that
// arrived before the host changes a right are applied before the change takes effect, rather
// than whenever the pump would have come to them. (Only a host changes rights, and a host has
// no initial download, so they are drawn at once.)
void ApplyWhatArrivedBefore(CWBDoc& doc)
{
    // The count is unlimited, as a single message left behind would be judged by the new right.
    // Inside a running batch this call has no effect.
    if (doc.GetQueuedPacketCount() > 0)
        doc.ProcessQueuedPackets(-1, true);
}

} // namespace

// Outside a meeting the user may draw regardless of the stored right, and a host may even when its
// own entry says otherwise.
bool CWBDoc::CanAnnotate() const
{
    if (!IsInMeeting())
        return true;
    return m_participants.Own().mayAnnotate || m_participants.Own().host;
}

// Outside a meeting this and IsAnnotationAllowedForAll are both false, so a false from one does
// not imply a true from the other.
bool CWBDoc::IsAnnotationLockedForAll() const { return IsInMeeting() && m_participants.IsLockedForAll(); }

bool CWBDoc::IsAnnotationAllowedForAll() const { return IsInMeeting() && m_participants.IsAllowedForAll(); }

// The message goes out even when the id is not in the list; then only the local entry is left
// unchanged. The view hint carries the id of the one participant concerned.
void CWBDoc::SendUserAnnotationRight(uint16_t userId, bool allowed)
{
    ApplyWhatArrivedBefore(*this);
    m_outbox->SendAnnotationRight(userId, allowed);
    if (SParticipant* entry = m_participants.Find(userId))
        entry->mayAnnotate = allowed;
    // The mode no longer says the same for everyone.
    m_participants.SetLockMode(CMeetingParticipants::kEachOwnRight);
    UpdateAllViews(kHintParticipantChanged, userId);
}

// Sets the mode as well as the individual rights: the mode answers IsAnnotationLockedForAll, the
// individual rights answer CanAnnotate. The hint carries -1 in place of an id because the change
// is not about one participant.
void CWBDoc::LockAnnotations()
{
    ApplyWhatArrivedBefore(*this);
    m_participants.SetLockMode(CMeetingParticipants::kNoneMayAnnotate);
    m_participants.ApplyRightToAll(false, m_hosting);
    m_outbox->SendAnnotationLock(true);
    UpdateAllViews(kHintParticipantChanged, -1);
}

void CWBDoc::UnlockAnnotations()
{
    ApplyWhatArrivedBefore(*this);
    m_participants.SetLockMode(CMeetingParticipants::kAllMayAnnotate);
    m_participants.ApplyRightToAll(true, m_hosting);
    m_outbox->SendAnnotationLock(false);
    UpdateAllViews(kHintParticipantChanged, -1);
}

// Ignored without a message unless this document hosts.
void CWBDoc::SendUserIdList(const std::vector<uint32_t>& userIds)
{
    if (!m_hosting)
        return;
    m_outbox->SendDropParticipants(userIds);
}

// Turns a wall clock time into the host's seconds by way of its distance from now. With own ticks
// 1000, an offset of 200 and a time 30 seconds ago, the result is 1000 + 200 - 30 = 1170.
int64_t CWBDoc::HostSecondsOf(int64_t time) const
{
    return OwnTickSeconds() + m_clockOffset + (time - static_cast<int64_t>(std::time(nullptr)));
}

// The reverse of HostSecondsOf: with the same clocks, 1170 gives now + 1170 - 1200, which is 30
// seconds ago. Wall clocks that differ between participants therefore do not shift the times
// shown.
int64_t CWBDoc::MeetingTimeOf(uint32_t hostSeconds) const
{
    return static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(hostSeconds)
        - (m_clockOffset + OwnTickSeconds());
}

// A negative control is an ordinary chat line, kept in the local chat even outside a meeting. A
// control of 0 or more is not shown locally and goes to everyone, whatever recipients were given.
void CWBDoc::SendUserMessage(
    const CString& text, bool toAll, bool priority, const std::vector<uint16_t>& recipients, int control)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const auto nameOf = [this](uint16_t id) {
        const SParticipant* entry = m_participants.Find(id);
        return entry && !entry->name.IsEmpty() ? entry->name : LoadDocumentString(kIdsUnknownParticipant);
    };
    // Worked out before a control line forces toAll, so it reflects what the caller asked for.
    const bool several = toAll || recipients.size() > 1;
    if (control < 0) {
        SUserMessage entry;
        entry.sender = nameOf(m_participants.OwnId());
        if (toAll)
            entry.recipient = LoadDocumentString(kIdsToAll);
        else if (recipients.size() == 1)
            entry.recipient = nameOf(recipients.front());
        else
            entry.recipient = LoadDocumentString(kIdsToGroup);
        entry.own = true;
        entry.toSeveral = several;
        entry.priority = priority;
        entry.time = now;
        entry.text = text;
        m_chat.push_back(entry);
        UpdateAllViews(kHintChat, 0);
    } else {
        toAll = true;
    }
    if (!IsInMeeting())
        return;
    CMeetingOutbox::SChatLine line;
    line.sender = m_participants.OwnId();
    line.toSeveral = several;
    line.priority = priority;
    line.control = control;
    // Sent in the host's seconds, because the receivers' wall clocks may differ from this one.
    line.time = static_cast<uint32_t>(HostSecondsOf(now));
    line.text = text.str();
    // A line to everyone is one message. Otherwise each recipient gets a message of its own, and
    // the own id is skipped because the sender's copy is already in m_chat.
    if (toAll) {
        line.addressee = kToAll;
        m_outbox->SendChat(line);
        return;
    }
    for (uint16_t id : recipients) {
        if (id == m_participants.OwnId())
            continue;
        line.addressee = id;
        m_outbox->SendChat(line);
    }
}

// Chat that has been disabled stays so unless clearStatus is set.
void CWBDoc::ClearUserMessages(bool clearStatus)
{
    m_chat.clear();
    if (clearStatus)
        m_chatDisabled = false;
    UpdateAllViews(kHintChat, 0);
}

// Adds a line to the local chat only; nothing is sent. The %1 in the text becomes the
// participant's name, or name and place together when a location is known.
void CWBDoc::AddNotice(unsigned id, const SParticipant& who)
{
    CString name = who.name;
    if (!who.location.IsEmpty()) {
        CString both = LoadDocumentString(kIdsNameAndPlace);
        both.Replace(u"%1", who.name);
        both.Replace(u"%2", who.location);
        name = both;
    }
    SUserMessage notice;
    notice.sender = LoadDocumentString(kIdsNoticeSender);
    notice.time = static_cast<int64_t>(std::time(nullptr));
    notice.text = LoadDocumentString(id);
    notice.text.Replace(u"%1", name);
    m_chat.push_back(notice);
    UpdateAllViews(kHintChat, 0);
}

void CWBDoc::ToggleParticipantSync()
{
    const CPage* current = GetCurrentPage();
    if (!m_hosting || !IsInMeeting() || !current)
        return;
    // The value -1 means that nobody is led. With page id 7 current, the first call sends (7, 7)
    // and the next one (-1, 7), so the page shown is named even when leading stops.
    m_syncPageId = m_syncPageId == -1 ? current->GetPageId() : -1;
    m_outbox->SendSyncPage(m_syncPageId, current->GetPageId());
    UpdateAllViews(kHintSyncChanged, 0);
}

void CWBDoc::AnnounceCurrentPage()
{
    // While the host leads, every participant follows its page changes.
    const CPage* current = GetCurrentPage();
    if (!m_hosting || m_syncPageId == -1 || !current || !IsInMeeting())
        return;
    // Moves the led page along with the host: going from page id 7 to 9 while leading sends (9,
    // 9).
    m_syncPageId = current->GetPageId();
    m_outbox->SendSyncPage(m_syncPageId, m_syncPageId);
}
