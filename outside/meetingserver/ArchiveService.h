#pragma once
// The archive service of the meeting server: takes requests to archive a
// running meeting when it ends and uploads of saved meetings, answers
// searches and attribute requests, hands out one-time download addresses
// for retrieved meetings after checking their passwords and access periods,
// and changes or deletes a meeting for whoever holds its security code.
//
// Who may do what: the host of a running meeting asks for it to be archived;
// a saved meeting is uploaded by a connection in a meeting here with others,
// or that comes from a network the operator named; changes and deletes
// need the meeting's security code (a meeting stored without one asks for
// none, as its owner chose); a retrieve needs the meeting's password; anyone
// logged in may search and list what is published.
//
// The thread that relays meetings never waits for the archive: secrets are
// hashed and checked on one worker (the client addresses taking turns), files
// and the index written on another.
// A connection's further messages wait while a request of its own is on a
// worker, while it has more upload bytes on their way to the disk than it
// may, and when it asks faster than its rate.

#include "outside/meetingserver/ArchiveStore.h"
#include "outside/meetingserver/ArchiveWorker.h"
#include "outside/meetingserver/SecretHash.h"
#include "platform/system/ThreadCallQueue.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavro::meetingserver {

class CArchiveDownloads;
class CMeetingHistory;
class CPrivateFile;

struct SArchiveOptions {
    uint16_t defaultDays = 30;
    uint16_t maximumDays = 365;
    std::u16string conditions;
    // Wrong passwords or codes for one meeting before it takes no more guesses
    // for a while.
    int maxFailures = 5;
    std::chrono::seconds lockout { 60 };
    // Networks (address, prefix length) whose connections may upload a saved meeting without
    // taking part in a meeting here.
    std::vector<std::pair<QHostAddress, int>> uploadNetworks;
    // Room an upload under way holds beyond what arrived of it (see CArchiveStore::Reserve).
    uint64_t uploadWindow = 8u << 20;
    // Upload bytes received and not yet on disk, per connection and in all.
    size_t connectionInFlight = 2u << 20;
    size_t totalInFlight = 16u << 20;
    // An upload that gets no chunk for this long is given up.
    std::chrono::milliseconds uploadIdle { 120000 };
    // Archive requests of one connection: a burst, then so many a second.
    int requestBurst = 10;
    double requestsPerSecond = 2;
    // Secrets of one client address hashed or checked at once (waiting or running); a further
    // request of that address waits its turn with its connection's reading held, while the
    // addresses take turns on the worker.
    size_t checksPerAddress = 4;
    int hashIterations = 60000;
    // How secrets are hashed and checked, on the hashing worker (tests watch them).
    std::function<std::string(const std::u16string& secret, int iterations)> hashSecret = HashSecret;
    std::function<bool(const std::u16string& secret, const std::string& hash)> checkSecret = CheckSecret;
    // Expired meetings go once the server starts and then this often.
    std::chrono::milliseconds sweepInterval { 3600 * 1000 };
};

// A running meeting's request to be archived when it ends.
struct SArchiveRequest {
    SArchivedMeeting meeting;
};

// What the service keeps of one connection. Work on a worker holds it too and
// finds it gone once the connection has closed.
struct SArchiveClient {
    using Bytes = std::vector<uint8_t>;

    // The server's side of the connection, cleared when it closes.
    std::function<void(const Bytes&)> send;
    std::function<void()> resume; // it may read again
    std::function<void()> close; // end it once what was sent has left
    std::function<void()> drop; // end it now (it kept guessing)
    bool gone = false;

    std::string address; // AddressKey of its peer
    bool mayUpload = false; // from a network allowed to upload
    bool encrypted = false; // its messages travel inside TLS
    std::function<bool()> inMeetingWithOthers; // it is a member of a meeting here with others
    bool hosting = false; // it hosts a running meeting
    std::u16string owner; // the name the client gave in its participant record
    std::string downloadHost; // address of the download server as this client reaches it
    std::set<uint32_t> known; // ids this client found, whether published or not
    std::optional<SArchiveRequest> atEnd; // the hosted meeting is archived when it ends
    int failures = 0;

    // An upload under way (160 in upload mode, then the 171 chunks).
    struct SUpload {
        uint32_t id = 0;
        SArchivedMeeting meeting;
        uint32_t totalSize = 0;
        uint16_t chunkCount = 0;
        uint16_t nextIndex = 0;
        uint64_t received = 0;
        uint64_t reserved = 0; // room set aside in the store for it
        bool failed = false; // the disk refused it
        std::vector<uint8_t> pending; // received, not yet handed to the disk
        std::shared_ptr<CPrivateFile> file; // only the disk worker touches it
        std::chrono::steady_clock::time_point lastChunk;
    };
    std::optional<SUpload> upload;

    // Flow: what holds its reading.
    int jobs = 0; // requests of its own on a worker
    size_t inFlight = 0; // upload bytes not yet on disk
    double tokens = -1; // requests it may make now (-1: a full burst)
    std::chrono::steady_clock::time_point tokensAt;
    bool resumeDue = false; // a resume is on its way
};

class CArchiveService {
public:
    using Bytes = std::vector<uint8_t>;

    // tls: the server offers TLS, so download addresses go only to encrypted connections.
    CArchiveService(CArchiveStore& store, CArchiveDownloads& downloads, SArchiveOptions options, bool tls);
    ~CArchiveService();
    CArchiveService(const CArchiveService&) = delete;
    CArchiveService& operator=(const CArchiveService&) = delete;

    std::shared_ptr<SArchiveClient> NewClient(const QHostAddress& peer);
    // The connection closed: its upload is given up, what it waits for is dropped.
    void Forget(SArchiveClient& client);
    // Whether the connection's next message may be read now; when not, client.resume is
    // called once it may.
    bool MayRead(const std::shared_ptr<SArchiveClient>& client);
    // One message 160..171 of a client.
    void OnMessage(const std::shared_ptr<SArchiveClient>& client, std::span<const uint8_t> message);
    // The connection has read all it had: what it uploaded goes to the disk.
    void Flush(const std::shared_ptr<SArchiveClient>& client);
    // The meeting `host` hosted ended; when it asked to be archived the messages of its history
    // (which nobody changes any more) go into the archive, and host.send hears the result, then
    // `farewell` whether it was archived, before host.close (when it still listens). Returns
    // whether a result is on its way.
    bool OnMeetingEnded(const std::shared_ptr<SArchiveClient>& host, std::shared_ptr<const CMeetingHistory> history,
        std::function<void(bool archived)> farewell = {});

    // Upload bytes on their way to the disk now, and the most there were.
    size_t InFlight() const { return m_inFlight; }
    size_t PeakInFlight() const { return m_peakInFlight; }
    size_t PeakConnectionInFlight() const { return m_peakConnectionInFlight; }
    // Work waiting on the workers (for tests), and the checks of one address on the worker.
    size_t PendingWork() const { return m_hashes->Pending() + m_disk->Pending(); }
    size_t PendingChecks(const QHostAddress& address) const;
    // Checks that wait for their address's turn (for tests).
    size_t WaitingChecks() const;

private:
    using Client = std::shared_ptr<SArchiveClient>;

    void OnRequest(const Client& client, std::span<const uint8_t> message);
    void OnChunk(const Client& client, std::span<const uint8_t> message);
    void OnChange(const Client& client, std::span<const uint8_t> message);
    void OnRetrieve(const Client& client, std::span<const uint8_t> message);
    void OnQuery(SArchiveClient& client, std::span<const uint8_t> message);
    void OnAttributes(SArchiveClient& client, std::span<const uint8_t> message);
    void FinishUpload(const Client& client);
    void AbortUpload(SArchiveClient& client);
    // Hashes on the hash worker; `then` follows on this thread while the client is there.
    void OnHashWorker(const Client& client, std::function<std::function<void()>()> work);
    // The next check of an address that waited for its turn goes to the worker.
    void PostNextCheck(const std::string& address);
    // Before a secret is checked: false when the meeting takes no guesses now.
    bool MayGuess(uint32_t id) const;
    // After a check: counts a wrong secret; false when the client should go.
    bool CountGuess(SArchiveClient& client, uint32_t id, bool right);
    // The status 162 answers for the attributes: kDone when the service takes them.
    uint8_t Validate(const SArchivedMeeting& meeting, std::time_t now) const;
    bool MayUploadFrom(const QHostAddress& peer) const;
    void Reply(SArchiveClient& client, const Bytes& message);
    void Result(SArchiveClient& client, uint8_t status, uint32_t id = 0, const std::u16string& suggestion = {});
    // The client reads on (after delayMs), unless it is gone or already about to.
    void Resume(const Client& client, int delayMs = 0);
    void ResumeWaitingForDisk();
    void Housekeeping();

    CArchiveStore& m_store;
    CArchiveDownloads& m_downloads;
    SArchiveOptions m_options;
    bool m_tls = false;
    struct SLock {
        int failures = 0;
        std::chrono::steady_clock::time_point until {};
    };
    std::map<uint32_t, SLock> m_locks;
    uint32_t m_nextUploadId = 1;
    size_t m_inFlight = 0;
    size_t m_peakInFlight = 0;
    size_t m_peakConnectionInFlight = 0;
    std::set<SArchiveClient*> m_uploading;
    std::vector<std::weak_ptr<SArchiveClient>> m_waitingForDisk;
    // Checks of addresses that had as many on the worker as they may, in the order they came.
    std::map<std::string, std::deque<CArchiveWorker::Work>> m_waitingChecks;
    QObject m_context; // timers of the service
    QTimer m_housekeeping;
    QTimer m_sweep;
    // Last, so they go first: the workers finish, then what would follow them is dropped.
    std::unique_ptr<CThreadCallQueue> m_back;
    std::unique_ptr<CArchiveWorker> m_hashes;
    std::unique_ptr<CArchiveWorker> m_disk;
};

} // namespace kavro::meetingserver
