#pragma once
// The archive service of the meeting server: takes requests to archive a
// running meeting when it ends and uploads of saved meetings, answers
// searches and attribute requests, hands out one-time download addresses
// for retrieved meetings after checking their passwords and access periods,
// and changes or deletes a meeting for whoever holds its security code.

#include "outside/meetingserver/ArchiveStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kavro::meetingserver {

class CArchiveDownloads;

struct SArchiveOptions {
    uint16_t defaultDays = 30;
    uint16_t maximumDays = 365;
    std::u16string conditions;
    // Wrong passwords or codes for one meeting before it takes no more guesses
    // for a while.
    int maxFailures = 5;
    std::chrono::seconds lockout { 60 };
};

// What the service keeps for one connection.
struct SArchiveClient {
    std::u16string owner; // the name the client gave in its participant record
    std::string downloadHost; // address of the download server as this client reaches it
    std::set<uint32_t> known; // ids this client found, whether published or not
    // An upload under way (160 in upload mode, then the 171 chunks).
    struct SUpload {
        uint32_t id = 0;
        SArchivedMeeting meeting;
        uint32_t totalSize = 0;
        uint16_t chunkCount = 0;
        uint16_t nextIndex = 0;
        std::vector<uint8_t> bytes;
    };
    std::optional<SUpload> upload;
    int failures = 0;
};

// A running meeting's request to be archived when it ends.
struct SArchiveRequest {
    SArchivedMeeting meeting;
};

class CArchiveService {
public:
    using Reply = std::function<void(const std::vector<uint8_t>&)>;

    CArchiveService(CArchiveStore& store, CArchiveDownloads& downloads, SArchiveOptions options);

    // One message 160..171 of a client. `hostOf` is the request slot of the
    // meeting the client hosts, or null. False when the client should be
    // dropped (it kept guessing).
    bool OnMessage(SArchiveClient& client, std::optional<SArchiveRequest>* hostOf, std::span<const uint8_t> message,
        const Reply& reply);
    // A meeting with a standing request ended: its messages go into the
    // archive. The result 162 goes to `reply` when the host still listens.
    void OnMeetingEnded(const SArchiveRequest& request,
        const std::function<void(const std::function<void(std::span<const uint8_t>)>&)>& forEachMessage, bool complete,
        const Reply& reply);

private:
    void OnRequest(SArchiveClient& client, std::optional<SArchiveRequest>* hostOf, std::span<const uint8_t> message,
        const Reply& reply);
    void OnChunk(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply);
    bool OnChange(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply);
    bool OnRetrieve(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply);
    void OnQuery(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply);
    void OnAttributes(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply);
    // Checks a secret against a stored hash, counting failures per meeting
    // and per client; nothing is checked while the meeting is locked out.
    bool CheckGuess(SArchiveClient& client, uint32_t id, const std::u16string& secret, const std::string& hash);
    // The status 162 answers for the attributes: kDone when the service takes them.
    uint8_t Validate(const SArchivedMeeting& meeting, std::time_t now) const;
    static void Result(const Reply& reply, uint8_t status, uint32_t id = 0, const std::u16string& suggestion = {});

    CArchiveStore& m_store;
    CArchiveDownloads& m_downloads;
    SArchiveOptions m_options;
    struct SLock {
        int failures = 0;
        std::chrono::steady_clock::time_point until {};
    };
    std::map<uint32_t, SLock> m_locks;
    uint32_t m_nextUploadId = 1;
};

} // namespace kavro::meetingserver
