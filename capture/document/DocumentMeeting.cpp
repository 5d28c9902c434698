// CDocumentMeeting: the session it owns and what it reports, the packet queue and its pump, and
// the people of the meeting (participants, annotation rights, chat).

#include "capture/document/DocumentMeeting.h"

#include "capture/document/DocumentHints.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/HostCommands.h"
#include "capture/document/HostMeetingWindow.h"
#include "capture/document/MeetingArchiveRequests.h"
#include "capture/document/MeetingCommands.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/MeetingDocument.h"
#include "capture/document/MeetingInbox.h"
#include "capture/document/SessionLink.h"
#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/Page.h"
#include "capture/outbox/MeetingOutbox.h"
#include "capture/outbox/PrivateLayerFilter.h"
#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/base/CodePage.h"
#include "platform/net/ThreadTimer.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

constexpr unsigned kPumpPeriodMs = 100;
constexpr int kPumpBatch = 500;
constexpr uint16_t kToAll = 0xFFFF;

CString FromStd(const std::u16string& text) { return CString(text.c_str()); }

std::u16string ToStd(const CString& text) { return text.str(); }

} // namespace

CDocumentMeeting::CDocumentMeeting(const SPorts& ports, const SHost& host)
    : m_doc(ports.meeting)
    , m_host(host.window)
    , m_commands(host.commands)
    , m_sessionLink(std::make_unique<CSessionLink>(static_cast<ISessionMeeting&>(*this), ports.session))
{
    SetUpOutbox(ports.road);
    IInboxMeeting& inboxPort = *this;
    IInboxPeople& peoplePort = *this;
    IPageListMeeting& pageListPort = *this;
    m_inbox = std::make_unique<CMeetingInbox>(ports.inbox, ports.pageList, inboxPort, peoplePort, pageListPort);
    IArchiveMeeting& archivePort = *this;
    m_archive = std::make_unique<CMeetingArchiveRequests>(ports.archive, archivePort, host.questions, host.commands);
}

CDocumentMeeting::~CDocumentMeeting()
{
    if (m_invitationTimer)
        kavro::net::KillThreadTimer(m_invitationTimer);
}

namespace {

kavro::meetings::IServerSettingsStore* g_programMeetingSettings = nullptr;

} // namespace

void IHostMeetingWindow::SetProgramMeetingSettings(kavro::meetings::IServerSettingsStore* settings)
{
    g_programMeetingSettings = settings;
}

kavro::meetings::IServerSettingsStore* IHostMeetingWindow::ProgramMeetingSettings() { return g_programMeetingSettings; }

net::IServerSettingsStore* CDocumentMeeting::GetSettings() const
{
    return m_host ? m_host->GetMeetingSettings() : IHostMeetingWindow::ProgramMeetingSettings();
}

void CDocumentMeeting::ShutDown()
{
    StopPump();
    if (m_session) {
        // A document that goes away ends its meeting without telling anyone but the server.
        m_session->SetCallback(nullptr);
        if (m_session && m_session->IsInMeeting())
            m_session->EndSession();
        if (m_host)
            m_host->OnSessionChanged(nullptr);
        m_session.reset();
    }
}

net::CNetworkSession& CDocumentMeeting::GetSession()
{
    // Made on first use, when the program's settings are in place.
    if (!m_session) {
        net::IConnectionStatusDisplay* display = m_host ? m_host->GetConnectionDisplay() : nullptr;
        m_session = std::make_unique<net::CNetworkSession>(GetSettings(), display ? display : m_sessionLink.get());
        m_session->SetCallback(m_sessionLink.get());
        if (m_host)
            m_host->OnSessionChanged(m_session.get());
    }
    return *m_session;
}

bool CDocumentMeeting::IsInMeeting() const { return (m_hosting || m_joined) && m_session && m_session->IsInMeeting(); }

void CDocumentMeeting::StartPump()
{
    if (m_pumpTimer)
        return;
    m_pumpTimer = kavro::net::SetThreadTimer(kPumpPeriodMs, [this](unsigned) { PumpPacketQueue(); });
}

void CDocumentMeeting::StopPump()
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
    std::u16string name = own.name.str();
    std::u16string comments = own.comments.str();
    settings->ReadString(u"Board Options", u"MyName", name);
    settings->ReadString(u"Board Options", u"Comments", comments);
    own.name = FromStd(name);
    own.comments = FromStd(comments);
}

} // namespace

bool CDocumentMeeting::HostMeeting(CString& error)
{
    m_doc.FinishReadingPages();
    if (IsInMeeting())
        return false;
    SParticipant& own = m_participants.Own();
    RefreshOwnIdentity(own, GetSettings());
    own.joinTime = WallSeconds();
    own.host = true;
    own.mayAnnotate = true;
    m_meetingStart = TickSeconds();
    m_clockOffset = 0;
    m_hostClockKnown = true;
    m_chatAwaitingClock.clear();
    m_hosting = true;
    m_joined = false;
    m_admitted = false;
    m_uploadFinished = false;
    m_dismissed = m_queueOverflowed = m_sendFailed = false;
    m_participants.SetLockMode(CMeetingParticipants::kAllMayAnnotate);
    m_archive->OnMeetingHosted();
    m_chat.clear();
    m_chatDisabled = false;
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

bool CDocumentMeeting::JoinMeeting(const CString& meetingName, const CString& password, CString& error)
{
    if (IsInMeeting())
        return false;
    m_chat.clear();
    m_chatDisabled = false;
    SParticipant& own = m_participants.Own();
    RefreshOwnIdentity(own, GetSettings());
    own.joinTime = WallSeconds();
    own.host = false;
    m_meetingStart = 0;
    m_clockOffset = 0;
    m_hostClockKnown = false;
    m_chatAwaitingClock.clear();
    m_joined = true;
    m_hosting = false;
    m_admitted = m_joining = false;
    m_quietNotes = 0;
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

void CDocumentMeeting::EndMeeting()
{
    if (!m_hosting && !m_joined)
        return;
    const bool joined = m_joined;
    if (m_session)
        m_session->EndSession();
    OnSessionEnded();
    if (joined) {
        // The pages now belong to this document: their ids carry the own user id again.
        m_doc.RenumberPages();
        m_doc.UpdateAllViews(SDocumentHints::kHintPageListChanged, 0);
    }
}

void CDocumentMeeting::OnSessionLoggedIn(bool)
{
    std::u16string address;
    m_session->GetLocalAddress(address);
    m_participants.Own().location = FromStd(address);
    int seconds = 60;
    if (net::IServerSettingsStore* settings = GetSettings())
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

void CDocumentMeeting::OnSessionLost()
{
    if (!m_hosting && !m_joined)
        return;
    const int reason = m_session ? m_session->GetDisconnectReason() : net::kReasonNone;
    // The server never heard the meeting end: what was to be archived then is archived from
    // the saved document instead, once the person has been told of the loss.
    const bool archiveLost = m_hosting && m_archive->IsArchiveRequested();
    m_initialDownload = m_downloadAnnounced = false;
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->EndInitialDataProgress();
    m_participants.RemoveOthers();
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantRemoved, -1);
    OnSessionEnded();
    if (reason == net::kReasonServerClosed)
        m_doc.ShowMessage(kIdsConnectionLost, LoadDocumentString(kIdsConnectionLost));
    if (archiveLost)
        m_archive->AskToArchiveLostMeeting();
}

void CDocumentMeeting::OnSessionEnded()
{
    if (!m_hosting && !m_joined)
        return;
    // Told here, where every way a meeting ends comes through once: the server's end
    // notice usually arrives before the connection closes, and then nothing is lost. It is
    // told last, when the meeting is over here: the message box waits for the person while
    // the connection closes, and that must not end the meeting (and tell it) a second time.
    unsigned told = 0;
    switch (m_session ? m_session->GetDisconnectReason() : net::kReasonNone) {
    case net::kReasonInactivity:
        told = kIdsEndedForInactivity;
        break;
    case net::kReasonMeetingEnded:
    case net::kReasonHostEnded:
        told = kIdsMeetingEnded;
        break;
    default:
        break;
    }
    // What already arrived is still applied; nothing more comes. Inside a batch the queue is
    // dropped once the batch has let go of its messages.
    if (m_applying) {
        m_discardQueue = true;
    } else {
        ProcessQueuedPackets(-1, true);
        m_packets.Clear();
    }
    // The host's clock never came: what was said is still shown, on the clock as known.
    ShowChatAwaitingClock();
    if (m_pingTimer)
        kavro::net::KillThreadTimer(m_pingTimer);
    m_pingTimer = 0;
    if (m_followUpTimer)
        kavro::net::KillThreadTimer(m_followUpTimer);
    m_followUpTimer = 0;
    if (m_pumpTimer)
        kavro::net::KillThreadTimer(m_pumpTimer);
    m_pumpTimer = 0;
    m_archive->OnMeetingEnded();
    if (m_invitationTimer)
        kavro::net::KillThreadTimer(m_invitationTimer);
    m_invitationTimer = 0;
    m_hosting = m_joined = m_admitted = false;
    if (std::exchange(m_initialDownload, false))
        if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
            dialogs->EndInitialDataProgress();
    m_downloadAnnounced = false;
    m_joining = false;
    m_quietNotes = 0;
    m_replacePagesOnFirstReceived = false;
    m_participants.RemoveOthers();
    m_participants.Own().mayAnnotate = true;
    m_participants.Own().host = false;
    m_participants.SetLockMode(CMeetingParticipants::kEachOwnRight);
    m_syncPageId = -1;
    // The chat was off for that meeting only; the panel's box no longer says so.
    m_chatDisabled = false;
    m_doc.UpdateAllViews(SDocumentHints::kHintMeetingEnded, 0);
    m_doc.UpdateAllViews(SDocumentHints::kHintAnnotationState, 0);
    if (m_host)
        m_host->OnMeetingStateChanged();
    if (told)
        m_doc.ShowMessage(told, LoadDocumentString(told));
}

void CDocumentMeeting::OnSessionClosing() { m_archive->OnSessionClosing(); }

void CDocumentMeeting::OnMeetingReady()
{
    int invitation = 0;
    if (net::IServerSettingsStore* settings = GetSettings())
        settings->ReadInt(u"Board Options", u"SendInvitation", invitation);
    // The Share dialog's "Send meeting invitation": the main window composes it once the session's
    // call has returned.
    if (invitation && m_hosting && m_commands && !m_invitationTimer) {
        m_invitationTimer = kavro::net::SetThreadTimer(0, [this](unsigned id) {
            kavro::net::KillThreadTimer(id);
            m_invitationTimer = 0;
            if (m_hosting && m_commands)
                m_commands->RunCommand(SMeetingCommands::kCmdSendInvitation);
        });
    }
    m_archive->OnMeetingReady();
}

CString CDocumentMeeting::GetStatusText() const
{
    if (!IsInMeeting() || !m_admitted)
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

void CDocumentMeeting::OnSessionMessage(const uint8_t* message, size_t length)
{
    if (length == 0)
        return;
    const uint8_t type = message[0];
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (m_initialDownload && m_downloadStepSize > 0 && ++m_downloadSteps % m_downloadStepSize == 0 && dialogs)
        dialogs->StepInitialDataProgress();
    using Inbox = CMeetingInbox;
    switch (Inbox::TakingOf(type)) {
    case Inbox::ETaking::kDropped:
        return;
    case Inbox::ETaking::kAtOnce:
        m_inbox->TakeAtOnce({ message, length });
        return;
    default:
        break;
    }
    if (m_queueOverflowed)
        return;
    // A clock reference in the meeting's history tells how the host's clock stood when it was
    // sent, maybe hours ago: read now it would put the host's times off by that age. The host
    // tells a newcomer its clock as it is now.
    if (Inbox::Is(type, Inbox::kStaleInHistory) && m_initialDownload && !m_downloadAnnounced)
        return;
    if (Inbox::Is(type, Inbox::kPresenceNote) && m_joining)
        ++m_quietNotes;
    QueuePacket(message, static_cast<int>(length));
}

void CDocumentMeeting::BeginInitialDownload(uint32_t count)
{
    // A long download shows its progress.
    m_initialDownload = true;
    m_downloadAnnounced = false;
    m_downloadSteps = 0;
    m_downloadStepSize = count / 100;
    if (count >= 1000)
        m_doc.BeginInitialDataProgress(100);
}

void CDocumentMeeting::EndInitialDownload()
{
    m_joining = false;
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->EndInitialDataProgress();
    m_downloadAnnounced = true;
    SchedulePump();
}

void CDocumentMeeting::QueuePacket(const uint8_t* data, int size)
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
    if (m_session && m_session->IsInMeeting())
        m_session->EndSession();
    OnSessionEnded();
    m_doc.ShowMessage(kIdsMeetingTooBusy, LoadDocumentString(kIdsMeetingTooBusy));
}

void CDocumentMeeting::PumpPacketQueue()
{
    if (m_pumpBusy)
        return;
    m_pumpBusy = true;
    const bool hadMessages = !m_packets.IsEmpty();
    if (hadMessages)
        ProcessQueuedPackets(kPumpBatch, !m_initialDownload);
    m_pumpBusy = false;
    ++m_pumpTicks;
    if (m_initialDownload && m_downloadAnnounced && m_packets.IsEmpty()) {
        // The meeting's history is in: the newcomer sees its last page unless the presenter
        // leads.
        m_initialDownload = false;
        const size_t pages = m_doc.GetAllPages().size();
        if (pages > 0 && m_syncPageId == -1)
            m_doc.GoToPage(static_cast<int>(pages) - 1, false, false, false);
        m_doc.UpdateAllViews(SDocumentHints::kHintPageListChanged, 0);
    }
    if (m_dismissed) {
        m_dismissed = false;
        if (m_session && m_session->IsInMeeting())
            m_session->EndSession();
        OnSessionEnded();
        m_doc.ShowMessage(kIdsMeetingEnded, LoadDocumentString(kIdsMeetingEnded));
        return;
    }
    if (IsInMeeting()) {
        if (CPage* current = m_doc.GetPageById(m_doc.GetCurrentPageId())) {
            current->GetRedrawState().SetPendingIfIdle(hadMessages, m_pumpTicks);
            if (m_doc.TakeCurrentPageTouched())
                current->FlushRedraw(true, false);
        }
    }
    // A backlog (a late joiner's history) is worked off batch after batch while the event
    // loop stays free between batches, instead of one batch per period.
    if (!m_packets.IsEmpty())
        SchedulePump();
}

void CDocumentMeeting::SchedulePump()
{
    // Messages are applied as soon as the event loop has delivered what arrived with them, so
    // a peer's ink shows without waiting for the next period; the periodic tick stays for the
    // rest.
    if (m_followUpTimer || !m_pumpTimer)
        return;
    m_followUpTimer = kavro::net::SetThreadTimer(0, [this](unsigned id) {
        kavro::net::KillThreadTimer(id);
        m_followUpTimer = 0;
        PumpPacketQueue();
    });
}

void CDocumentMeeting::ProcessQueuedPackets(int maxCount, bool drawNow)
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
        m_inbox->Take(m_packets, position, batchEnd, drawNow);
        if (m_discardQueue)
            break;
    }
    m_applying = false;
    if (std::exchange(m_discardQueue, false))
        m_packets.Clear();
    else
        m_packets.PopFront(position);
}

// --- participants, rights and chat

// What a participant sent while it had one right is judged by that right: the messages that
// arrived before the host changes a right are applied before the change takes effect, rather
// than whenever the pump would have come to them. (Only a host changes rights, and a host has
// no initial download, so they are drawn at once.)
void CDocumentMeeting::ApplyWhatArrivedBefore()
{
    if (GetQueuedPacketCount() > 0)
        ProcessQueuedPackets(-1, true);
}

bool CDocumentMeeting::AcceptsHostOnlyMessages() const
{
    // The server relays these without naming the sender, so a host document, which never
    // receives its own messages back, knows any such message comes from someone else and
    // refuses it; a participant accepts them only once the meeting has a host, and relies on
    // the server passing on only the host's.
    if (m_readingArchive)
        return true; // the archive holds only what the meeting's server passed on
    if (m_hosting)
        return false;
    return m_joined && m_participants.HostId().has_value();
}

void CDocumentMeeting::OnUserIdAssigned(uint16_t userId)
{
    m_participants.SetOwnId(userId);
    // The server's id is its yes to the meeting: it is shared (or joined) from now on. The host's
    // meeting starts now, not when it was asked for: the person may have been asked a question
    // on the way (a password in clear text).
    if (!(m_hosting || m_joined) || std::exchange(m_admitted, true))
        return;
    if (m_joined) {
        m_doc.StartOver();
        m_joining = true;
    }
    if (m_hosting) {
        m_meetingStart = TickSeconds();
        m_clockOffset = 0;
    }
    if (m_host)
        m_host->OnMeetingStateChanged();
}

int64_t CDocumentMeeting::GetMeetingStartTime() const
{
    return m_meetingStart ? MeetingTimeOf(static_cast<uint32_t>(m_meetingStart)) : 0;
}

int64_t CDocumentMeeting::WallSeconds() const
{
    return m_clock.wallSeconds ? m_clock.wallSeconds() : static_cast<int64_t>(std::time(nullptr));
}

int64_t CDocumentMeeting::TickSeconds() const
{
    if (m_clock.tickSeconds)
        return m_clock.tickSeconds();
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

CString CDocumentMeeting::GetMeetingCaption(const CString& title) const
{
    if (!IsInMeeting() || !m_admitted || !m_meetingStart)
        return title;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(GetMeetingStartTime());
    const QLocale locale;
    // The locale's short time, without its seconds where it has them.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    CString caption = LoadDocumentString(m_hosting ? kIdsCaptionShared : kIdsCaptionConnected);
    caption.Replace(u"%1", title);
    caption.Replace(u"%2", CString(locale.toString(start.date(), QLocale::ShortFormat).toStdU16String().c_str()));
    caption.Replace(u"%3", CString(locale.toString(start.time(), timeFormat).toStdU16String().c_str()));
    caption.Replace(u"%4", m_meetingName);
    return caption;
}

CString CDocumentMeeting::GetDurationText() const
{
    if (!IsInMeeting() || !m_admitted || !m_meetingStart)
        return CString();
    const int64_t seconds = TickSeconds() + m_clockOffset - m_meetingStart;
    if (seconds <= 0)
        return CString();
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
        static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    CString text = LoadDocumentString(kIdsDuration);
    text.Replace(u"%1", CString::FromUtf8(clock));
    return text;
}

void CDocumentMeeting::SetParticipantPointer(uint16_t userId, int kind, int x, int y, int pageId, bool quiet)
{
    const SParticipantPointer now { kind, x, y, pageId };
    auto& pointers = m_participants.Pointers();
    auto it = pointers.find(userId);
    if (it == pointers.end()) {
        if (!now.IsShown())
            return;
        it = pointers.emplace(userId, SParticipantPointer {}).first;
    } else if (it->second == now) {
        return;
    }
    it->second = now;
    m_doc.UpdateAllViews(SDocumentHints::kHintPointer, userId);
    if (!quiet && IsInMeeting())
        m_outbox->SendParticipantPointer(userId, pageId, kind, CMeetingParticipants::Colour(userId), x, y);
}

void CDocumentMeeting::RequestPresenterPage()
{
    if (m_hosting && m_syncPageId != -1 && IsInMeeting() && (!m_host || m_host->IsPageViewShown()))
        m_outbox->SendPresenterPage();
}

bool CDocumentMeeting::CanAnnotate() const
{
    if (!IsInMeeting())
        return true;
    return m_participants.Own().mayAnnotate || m_participants.Own().host;
}

bool CDocumentMeeting::IsAnnotationLockedForAll() const { return IsInMeeting() && m_participants.IsLockedForAll(); }

bool CDocumentMeeting::IsAnnotationAllowedForAll() const { return IsInMeeting() && m_participants.IsAllowedForAll(); }

void CDocumentMeeting::SendUserAnnotationRight(uint16_t userId, bool allowed)
{
    ApplyWhatArrivedBefore();
    m_outbox->SendAnnotationRight(userId, allowed);
    if (SParticipant* entry = m_participants.Find(userId))
        entry->mayAnnotate = allowed;
    // The mode no longer says the same for everyone.
    m_participants.SetLockMode(CMeetingParticipants::kEachOwnRight);
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantChanged, userId);
    SynchroniseAnnotationLock();
}

void CDocumentMeeting::SynchroniseAnnotationLock()
{
    if (!m_hosting || !IsInMeeting())
        return;
    int others = 0, annotating = 0;
    for (const auto& [id, participant] : m_participants.All()) {
        if (participant.own || participant.host)
            continue;
        ++others;
        annotating += participant.mayAnnotate ? 1 : 0;
    }
    if (others < 2)
        return;
    const int mode = m_participants.GetLockMode();
    if (annotating == 0 && mode != CMeetingParticipants::kNoneMayAnnotate)
        LockAnnotations();
    else if (annotating == others && mode != CMeetingParticipants::kAllMayAnnotate)
        UnlockAnnotations();
}

void CDocumentMeeting::LockAnnotations()
{
    ApplyWhatArrivedBefore();
    m_participants.SetLockMode(CMeetingParticipants::kNoneMayAnnotate);
    m_participants.ApplyRightToAll(false, m_hosting);
    m_outbox->SendAnnotationLock(true);
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantChanged, -1);
}

void CDocumentMeeting::UnlockAnnotations()
{
    ApplyWhatArrivedBefore();
    m_participants.SetLockMode(CMeetingParticipants::kAllMayAnnotate);
    m_participants.ApplyRightToAll(true, m_hosting);
    m_outbox->SendAnnotationLock(false);
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantChanged, -1);
}

void CDocumentMeeting::SendUserIdList(const std::vector<uint32_t>& userIds)
{
    if (!m_hosting)
        return;
    m_outbox->SendDropParticipants(userIds);
}

int64_t CDocumentMeeting::HostSecondsOf(int64_t time) const
{
    return TickSeconds() + m_clockOffset + (time - WallSeconds());
}

int64_t CDocumentMeeting::MeetingTimeOf(uint32_t hostSeconds) const
{
    return WallSeconds() + static_cast<int64_t>(hostSeconds) - (m_clockOffset + TickSeconds());
}

void CDocumentMeeting::ShowChatAwaitingClock()
{
    if (m_chatAwaitingClock.empty())
        return;
    bool fromOthers = false;
    for (auto& [entry, hostSeconds] : m_chatAwaitingClock) {
        entry.time = MeetingTimeOf(hostSeconds);
        fromOthers = fromOthers || !entry.own;
        m_chat.push_back(std::move(entry));
    }
    m_chatAwaitingClock.clear();
    m_doc.UpdateAllViews(SDocumentHints::kHintChat, 0);
    if (m_host) {
        m_host->OnMeetingStateChanged();
        if (fromOthers)
            m_host->OnChatMessageArrived();
    }
}

void CDocumentMeeting::SendUserMessage(
    const CString& text, bool toAll, bool priority, const std::vector<uint16_t>& recipients, int control)
{
    const int64_t now = WallSeconds();
    const auto nameOf = [this](uint16_t id) {
        const SParticipant* entry = m_participants.Find(id);
        return entry && !entry->name.IsEmpty() ? entry->name : LoadDocumentString(kIdsUnknownParticipant);
    };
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
        m_doc.UpdateAllViews(SDocumentHints::kHintChat, 0);
    } else {
        // The chat turned off or on for everyone, the sender too: its panel shows the state
        // the others now have.
        toAll = true;
        m_chatDisabled = control == 0;
        m_doc.UpdateAllViews(SDocumentHints::kHintChat, 1);
    }
    if (!IsInMeeting())
        return;
    CMeetingOutbox::SChatLine line;
    line.sender = m_participants.OwnId();
    line.toSeveral = several;
    line.priority = priority;
    line.control = control;
    line.time = static_cast<uint32_t>(HostSecondsOf(now));
    line.text = text.str();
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

void CDocumentMeeting::ClearUserMessages(bool clearStatus)
{
    m_chat.clear();
    if (clearStatus)
        m_chatDisabled = false;
    m_doc.UpdateAllViews(SDocumentHints::kHintChat, 0);
}

bool CDocumentMeeting::TakeQuietNote()
{
    if (m_quietNotes == 0)
        return false;
    --m_quietNotes;
    return true;
}

void CDocumentMeeting::OnParticipantsChanged(bool cameOrWent)
{
    if (cameOrWent)
        SynchroniseAnnotationLock();
    if (m_host)
        m_host->OnMeetingStateChanged();
}

void CDocumentMeeting::ReceiveChat(SUserMessage message, uint32_t hostSeconds)
{
    // Shown at once where the host's clock is known; a participant's waits for it.
    m_chatAwaitingClock.emplace_back(std::move(message), hostSeconds);
    if (!m_joined || m_hostClockKnown)
        ShowChatAwaitingClock();
}

void CDocumentMeeting::SetHostClock(uint32_t hostSeconds)
{
    m_clockOffset = static_cast<int64_t>(hostSeconds) - TickSeconds();
    m_hostClockKnown = true;
    ShowChatAwaitingClock();
}

void CDocumentMeeting::AddNotice(unsigned id, const SParticipant& who)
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
    notice.time = WallSeconds();
    notice.text = LoadDocumentString(id);
    notice.text.Replace(u"%1", name);
    m_chat.push_back(notice);
    m_doc.UpdateAllViews(SDocumentHints::kHintChat, 0);
}

void CDocumentMeeting::ToggleParticipantSync()
{
    const CPage* current = m_doc.GetPageById(m_doc.GetCurrentPageId());
    if (!m_hosting || !IsInMeeting() || !current)
        return;
    m_syncPageId = m_syncPageId == -1 ? current->GetPageId() : -1;
    m_outbox->SendSyncPage(m_syncPageId, current->GetPageId());
    RequestPresenterPage();
    m_doc.UpdateAllViews(SDocumentHints::kHintSyncChanged, 0);
}

void CDocumentMeeting::AnnounceCurrentPage()
{
    // While the host leads, every participant follows its page changes.
    const CPage* current = m_doc.GetPageById(m_doc.GetCurrentPageId());
    if (!m_hosting || m_syncPageId == -1 || !current || !IsInMeeting())
        return;
    m_syncPageId = current->GetPageId();
    m_outbox->SendSyncPage(m_syncPageId, m_syncPageId);
}

void CDocumentMeeting::HoldRightsForReplay()
{
    m_lockedBeforeReplay.clear();
    m_lockModeBeforeReplay = m_participants.GetLockMode();
    if (!m_hosting || !IsInMeeting())
        return;
    for (const auto& [id, participant] : m_participants.All())
        if (!participant.own && !participant.mayAnnotate)
            m_lockedBeforeReplay.push_back(id);
    LockAnnotations();
}

void CDocumentMeeting::ReturnRightsAfterReplay()
{
    if (!m_hosting || !IsInMeeting())
        return;
    const auto lockedBefore = std::exchange(m_lockedBeforeReplay, {});
    if (m_lockModeBeforeReplay == CMeetingParticipants::kAllMayAnnotate && lockedBefore.empty()) {
        // Everyone could annotate, newcomers included: the meeting-wide lock is lifted, not
        // only the rights of those who are here now.
        UnlockAnnotations();
    } else if (m_lockModeBeforeReplay != CMeetingParticipants::kNoneMayAnnotate) {
        std::vector<uint16_t> toAllow;
        for (const auto& [id, participant] : m_participants.All())
            if (!participant.own && std::find(lockedBefore.begin(), lockedBefore.end(), id) == lockedBefore.end())
                toAllow.push_back(id);
        for (uint16_t id : toAllow)
            SendUserAnnotationRight(id, true);
        m_participants.SetLockMode(m_lockModeBeforeReplay);
    }
}

// --- the archive

void CDocumentMeeting::DispatchArchiveReply(std::span<const uint8_t> message) { m_archive->Sender().Dispatch(message); }

bool CDocumentMeeting::LoadArchivedMeeting(std::span<const uint8_t> file)
{
    if (IsInMeeting() || !net::CMeetingArchiveFile::HasMagic(file))
        return false;
    m_readingArchive = true;
    m_initialDownload = true;
    m_replacePagesOnFirstReceived = true;
    m_packets.Clear();
    // Through the packet queue, as a late joiner's history goes, a batch at a time: a small
    // batch stays in the cache and its store is used again, where the whole file copied into
    // the queue first would cost a third of the load in copies and fresh pages.
    constexpr size_t kBatchBytes = size_t(1) << 20;
    const bool whole = net::CMeetingArchiveFile::Read(file, [&](std::span<const uint8_t> message) {
        // The people, their rights, chat, clocks and replay steps were the meeting's, not the
        // document's.
        using Inbox = CMeetingInbox;
        const Inbox::ETaking taking = Inbox::TakingOf(message[0]);
        if (taking == Inbox::ETaking::kDropped || taking == Inbox::ETaking::kAtOnce
            || Inbox::Is(message[0], Inbox::kAboutTheMeeting))
            return;
        if (!m_packets.Push(message)) {
            ProcessQueuedPackets(-1, false);
            m_packets.Push(message);
        }
        if (m_packets.HeldBytes() >= kBatchBytes)
            ProcessQueuedPackets(-1, false);
    });
    ProcessQueuedPackets(-1, false);
    m_packets.Clear();
    m_readingArchive = false;
    m_initialDownload = false;
    m_replacePagesOnFirstReceived = false;
    return whole;
}
