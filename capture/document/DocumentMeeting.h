#pragma once
// CDocumentMeeting: the document's meeting. It owns the session to the meeting server, the
// packet queue and the pump that applies what arrives (through its inbox), the people of the
// meeting (participants, annotation rights, chat), the synchronised page, the meeting's clock
// and the outbox, whose messages all take one road: the document's SendPacket, then the session. The
// document owns it and forwards its meeting members here. Its receiving half (the inbox and its
// page list) sees it only through their ports (InboxMeeting.h, PageListMeeting.h), as its archive
// requests (ArchiveMeeting.h) and the document's replay (ReplayMeeting.h) do. User-interface
// thread only.

#include "capture/document/ArchiveMeeting.h"
#include "capture/document/InboxMeeting.h"
#include "capture/document/InboxPeople.h"
#include "capture/document/MeetingParticipants.h"
#include "capture/document/PacketQueue.h"
#include "capture/document/PageListMeeting.h"
#include "capture/document/ReplayMeeting.h"
#include "capture/document/SessionMeeting.h"
#include "platform/base/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CPage;
class IArchiveDocument;
class IInboxDocument;
class IMeetingRoadDocument;
class IPageListDocument;
class ISessionDocument;
class CMeetingArchiveRequests;
class CSessionLink;
class IMeetingDocument;
class CWBObject;
class CMeetingInbox;
class CMeetingOutbox;
class CPrivateLayerFilter;
class IModelChangeListener;
class IMeetingRoad;
class IHostCommands;
class IHostMeetingWindow;
class IHostQuestions;
namespace kavro::meetings {
class CNetworkSession;
class IServerSettingsStore;
}

class CDocumentMeeting final : public IReplayMeeting,
                               private IArchiveMeeting,
                               private IInboxMeeting,
                               private IInboxPeople,
                               private IPageListMeeting,
                               private ISessionMeeting {
public:
    // The document's ports, one for each part of the meeting.
    struct SPorts {
        IMeetingDocument& meeting;
        ISessionDocument& session;
        IMeetingRoadDocument& road;
        IInboxDocument& inbox;
        IPageListDocument& pageList;
        IArchiveDocument& archive;
    };
    // The main window's roles the meeting uses: its window and commands; the questions are
    // its archive requests'.
    struct SHost {
        IHostMeetingWindow* window = nullptr;
        IHostCommands* commands = nullptr;
        IHostQuestions* questions = nullptr;
    };
    CDocumentMeeting(const SPorts& ports, const SHost& host);
    ~CDocumentMeeting();
    CDocumentMeeting(const CDocumentMeeting&) = delete;
    CDocumentMeeting& operator=(const CDocumentMeeting&) = delete;

    // --- the session (DocumentMeeting.cpp)
    kavro::meetings::CNetworkSession& GetSession() override;
    // The session once it was made; null before.
    kavro::meetings::CNetworkSession* FindSession() const override { return m_session.get(); }
    kavro::meetings::IServerSettingsStore* GetSettings() const override;
    bool IsHosting() const override { return m_hosting; }
    bool IsJoined() const { return m_joined; }
    bool IsInMeeting() const override;
    bool HostMeeting(CString& error);
    bool JoinMeeting(const CString& meetingName, const CString& password, CString& error);
    void EndMeeting();
    // The document goes away: the meeting ends without telling anyone but the server. The
    // document calls it first thing in its destructor, while its pages are still there.
    void ShutDown();
    const CString& GetMeetingName() const override { return m_meetingName; }
    CString GetStatusText() const;

    // --- the packet queue and its pump
    void QueuePacket(const uint8_t* data, int size);
    void PumpPacketQueue();
    void ProcessQueuedPackets(int maxCount, bool drawNow);
    size_t GetQueuedPacketCount() const { return m_packets.Size(); }
    // Whether received messages are being applied now (their changes come from a peer).
    bool IsApplyingReceived() const { return m_applying; }
    void LimitPacketQueue(size_t bytes, size_t count) { m_packets = CPacketQueue(bytes, count); }

    // --- what leaves (DocumentMeetingSend.cpp)
    CMeetingOutbox& Outbox() { return *m_outbox; }
    // Where the model's changes enter the outbox: behind the filter that keeps the private
    // layer at home.
    IModelChangeListener& OutboxEntry();
    // The session end of the send road: the message goes to the session when it is in a
    // meeting; a refusal is shown once for a run of them.
    void SendToSession(const void* data, int size, bool sendNow);
    void SendPageNotices(const CPage& page, int beforePageId);
    void SendPageDeleted(int pageId);
    void SendPageMoved(int pageId, int beforePageId);
    bool UploadInitialData() override;
    bool IsUploadFinished() const override { return m_uploadFinished; }
    void SendSessionTimes() override;
    // Shows the chat messages not shown yet (a participant's wait for the host's clock), at their
    // times on that clock.
    void ShowChatAwaitingClock();

    // --- people: participants, rights, chat
    const CMeetingParticipants& GetParticipants() const { return m_participants; }
    void OnUserIdAssigned(uint16_t userId);
    void SendUserAnnotationRight(uint16_t userId, bool allowed);
    void LockAnnotations();
    void UnlockAnnotations();
    // The host's lock for everyone follows the rights given one by one: once two or more
    // participants are all view only the meeting is locked, once they all may annotate it is
    // unlocked, so that every participant's document and a newcomer hold the same rule.
    void SynchroniseAnnotationLock();
    bool CanAnnotate() const;
    bool IsAnnotationLockedForAll() const;
    bool IsAnnotationAllowedForAll() const;
    void SendUserIdList(const std::vector<uint32_t>& userIds);
    void SendUserMessage(
        const CString& text, bool toAll, bool priority, const std::vector<uint16_t>& recipients, int control);
    void ClearUserMessages(bool clearStatus);
    const std::vector<SUserMessage>& GetUserMessages() const { return m_chat; }
    bool IsChatDisabled() const { return m_chatDisabled; }

    // While the host replays the writing order, the participants watch: their rights are held
    // and given back afterwards as they were. Outside a meeting there is nobody to hold, and
    // the own entry keeps drawing (drawing ends the replay).
    void HoldRightsForReplay() override;
    void ReturnRightsAfterReplay() override;

    // --- the synchronised page
    void ToggleParticipantSync() override;
    // While the host leads, the page it goes to is the participants' page.
    void AnnounceCurrentPage();
    bool IsFollowingPresenter() const { return m_joined && m_syncPageId != -1; }
    int GetSyncPageId() const override { return m_syncPageId; }
    bool IsSyncOn() const { return m_syncPageId != -1; }

    // The host shows its page view again: while it leads, the followers bring theirs to the
    // front (the panel host calls it whenever it changes what it shows).
    void RequestPresenterPage();

    // --- pointers
    // Where a participant's pointer is (page units) and which way it points, on the page with
    // pageId; kind -1, or x and y both -1, hide it. The views hear of every change; unless
    // quiet, a meeting hears of it too (the own pointer).
    void SetParticipantPointer(uint16_t userId, int kind, int x, int y, int pageId, bool quiet) override;
    const std::map<uint16_t, SParticipantPointer>& GetPointers() const { return m_participants.Pointers(); }

    // --- the archive
    // The meeting's requests to a server's archive (MeetingArchiveRequests.h).
    CMeetingArchiveRequests& Archive() { return *m_archive; }
    // Fills the document, outside a meeting, from an archived meeting's messages as a late
    // joiner would be filled; false when the file is not one or is damaged (what came before
    // the fault stays).
    bool LoadArchivedMeeting(std::span<const uint8_t> file);

    // --- the meeting's clock
    // When the meeting began, in seconds since 1970; 0 outside a meeting.
    int64_t GetMeetingStartTime() const;
    // The document window's caption: the title alone outside a meeting, else what the meeting
    // is and when it began.
    CString GetMeetingCaption(const CString& title) const;
    // " Duration: hh:mm:ss" of the meeting so far; empty outside a meeting or before it began.
    CString GetDurationText() const;
    // The clocks the meeting reads: the time in seconds since 1970, and the own steady tick in
    // seconds. Tests set their own.
    struct SClock {
        std::function<int64_t()> wallSeconds;
        std::function<int64_t()> tickSeconds;
    };
    void SetClock(SClock clock) { m_clock = std::move(clock); }
    int64_t WallSeconds() const;
    int64_t TickSeconds() const;

private:
    void SetUpOutbox(IMeetingRoadDocument& road);
    void StartPump();
    void SchedulePump();
    void StopPump();

    // --- the replay's steps (IReplayMeeting)
    void SendReplayRewound(int pageId) override;
    void SendReplayWholePage(int pageId) override;
    void SendReplayStepped(int pageId) override;
    void SendReplayPosition(int pageId, int position) override;

    // --- the session's course, through its link (ISessionMeeting)
    void OnSessionConnected() override { }
    void OnSessionLoggedIn(bool tls) override;
    void OnSessionLost() override;
    void OnSessionEnded() override;
    // The shared meeting is filled: the invitation and the archive request follow once the
    // session's call returns.
    void OnMeetingReady() override;
    void OnSessionClosing() override;
    void SetSessionTime(int64_t time) override { m_sessionTime = time; }
    void OnSessionMessage(const uint8_t* message, size_t length) override;
    // What arrived before a change of rights is judged by the rights it came under.
    void ApplyWhatArrivedBefore();

    // --- what the receiving half tells and asks (IInboxMeeting, IInboxPeople, IPageListMeeting)
    bool IsReadingArchive() const override { return m_readingArchive; }
    bool AcceptsHostOnlyMessages() const override;
    CMeetingParticipants& Participants() override { return m_participants; }
    bool TakeQuietNote() override;
    void AddNotice(unsigned id, const SParticipant& who) override;
    void OnParticipantsChanged(bool cameOrWent) override;
    void NoteDismissed() override { m_dismissed = true; }
    void SetChatDisabled(bool disabled) override { m_chatDisabled = disabled; }
    void ReceiveChat(SUserMessage message, uint32_t hostSeconds) override;
    void SetMeetingStart(uint32_t hostSeconds) override { m_meetingStart = hostSeconds; }
    void SetHostClock(uint32_t hostSeconds) override;
    // A participant's download of the meeting's history: its announced count of messages, and
    // the server's word that they have all come.
    void BeginInitialDownload(uint32_t count) override;
    void EndInitialDownload() override;
    void DispatchArchiveReply(std::span<const uint8_t> message) override;
    void SetSyncPageId(int pageId) override { m_syncPageId = pageId; }
    bool TakeReplacePages() override { return std::exchange(m_replacePagesOnFirstReceived, false); }
    bool IsInInitialDownload() const override { return m_initialDownload; }

    int64_t HostSecondsOf(int64_t time) const;
    int64_t MeetingTimeOf(uint32_t hostSeconds) const;

    IMeetingDocument& m_doc;
    IHostMeetingWindow* m_host;
    IHostCommands* m_commands;
    std::unique_ptr<CSessionLink> m_sessionLink;
    std::unique_ptr<kavro::meetings::CNetworkSession> m_session;
    std::unique_ptr<IMeetingRoad> m_road;
    std::unique_ptr<CMeetingOutbox> m_outbox;
    std::unique_ptr<CPrivateLayerFilter> m_outboxEntry;
    std::unique_ptr<CMeetingInbox> m_inbox;
    std::unique_ptr<CMeetingArchiveRequests> m_archive;
    CPacketQueue m_packets;
    CMeetingParticipants m_participants;
    SClock m_clock;
    std::vector<SUserMessage> m_chat;
    CString m_meetingName;
    bool m_chatDisabled = false;
    bool m_hosting = false;
    bool m_joined = false;
    // The server took the meeting (hosted or joined): until then it is asked for, not shared,
    // and the caption and the duration do not say it is.
    bool m_admitted = false;
    int m_syncPageId = -1;
    bool m_replacePagesOnFirstReceived = false;
    bool m_uploadFinished = false;
    bool m_pumpBusy = false;
    bool m_applying = false;
    bool m_discardQueue = false;
    bool m_dismissed = false;
    bool m_queueOverflowed = false;
    bool m_sendFailed = false;
    bool m_initialDownload = false;
    // A participant let in, until the end of its first download has come: who it finds already
    // there is no newcomer to it. Their notes (2) that came meanwhile and wait in the queue are
    // counted, so that they are told apart by when they came, not by when the pump gets to them.
    bool m_joining = false;
    size_t m_quietNotes = 0;
    // An archived meeting is being read: its messages were the meeting's, passed by its server.
    bool m_readingArchive = false;
    // The server said the download's messages have all come (44); the pump ends the download
    // once they are applied. The progress advances one step per announced hundredth.
    bool m_downloadAnnounced = false;
    uint32_t m_downloadSteps = 0;
    uint32_t m_downloadStepSize = 0;
    unsigned m_pumpTimer = 0;
    unsigned m_followUpTimer = 0;
    unsigned m_pingTimer = 0;
    uint32_t m_pumpTicks = 0;
    int64_t m_meetingStart = 0; // host tick seconds
    int64_t m_clockOffset = 0; // host tick seconds minus own tick seconds
    // A participant reads a chat message's time on the host's clock, which it knows once the
    // host has told it how that clock stands now; until then the messages wait here with their
    // host seconds.
    bool m_hostClockKnown = false;
    std::vector<std::pair<SUserMessage, uint32_t>> m_chatAwaitingClock;
    int64_t m_sessionTime = 0;
    // Who had no annotation right, and the lock mode, when replay began.
    std::vector<uint16_t> m_lockedBeforeReplay;
    int m_lockModeBeforeReplay = 0;
    unsigned m_invitationTimer = 0;
};
