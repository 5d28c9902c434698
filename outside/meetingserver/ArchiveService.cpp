/*
 * Answers the clients' archive messages: storing a running or a saved meeting, changing, finding
 * and retrieving stored ones. MayRead decides whether a client's next message may be taken,
 * OnMessage passes it to its handler, and Resume wakes a client that was held back. Slow work goes
 * to two workers, m_hashes for secrets and m_disk for files; a job uses only what it captured and
 * returns a function that does the part touching the store, the counters and the client. As things
 * change while a job runs, those functions look meetings up again and repeat checks made before
 * it. Bytes in flight, reservations and held names must be given back on each way out of an
 * upload.
 */
#include "outside/meetingserver/ArchiveService.h"

#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetFrame.h"
#include "outside/meetingserver/AddressKey.h"
#include "outside/meetingserver/ArchiveDownloads.h"
#include "outside/meetingserver/MeetingHistory.h"
#include "outside/meetingserver/PrivateFile.h"
#include "outside/meetingserver/SecretHash.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace kavro::meetingserver {

using namespace kavro::meetings;

namespace {

    constexpr std::time_t kDay = 86400;
    // Clients that keep guessing are dropped after this many wrong secrets.
    constexpr int kMaxClientFailures = 20;
    // Upload bytes go to the disk in pieces of about this size.
    constexpr size_t kFlushBytes = 256u << 10;

    // Midnight of a time's calendar day, local time.
    std::time_t DayOf(std::time_t t)
    {
        std::tm parts {};
        localtime_r(&t, &parts);
        parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
        // With -1 mktime works out itself whether summer time holds at that midnight. Keeping the
        // flag of the time passed in would land an hour off on a day when the clocks change.
        parts.tm_isdst = -1;
        return std::mktime(&parts);
    }

    // A bound of 0 means open on that side and is left as the range's default.
    SNetDateRange Range(const SArchivedMeeting& m)
    {
        SNetDateRange range;
        if (m.availableFrom)
            range.SetFrom(m.availableFrom);
        if (m.availableTo)
            range.SetTo(m.availableTo);
        return range;
    }

    // Zero stands for no date, so it becomes the empty packed date and not a day in 1970.
    SNetPackedDate Packed(std::time_t t) { return t ? SNetPackedDate::FromTime(t) : SNetPackedDate {}; }

    // The contains bit wins over the starts bit when both are set; with neither, the whole value
    // must equal the pattern. The callers pass the bits, so names and owners share this code with
    // different flags.
    bool Matches(const std::u16string& value, const std::u16string& pattern, uint16_t flags, uint16_t caseBit,
        uint16_t startsBit, uint16_t containsBit)
    {
        const Qt::CaseSensitivity cs = (flags & caseBit) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString v = QString::fromStdU16String(value);
        const QString p = QString::fromStdU16String(pattern);
        if (flags & containsBit)
            return v.contains(p, cs);
        if (flags & startsBit)
            return v.startsWith(p, cs);
        return v.compare(p, cs) == 0;
    }

    // The file of a meeting archived while it ran, written under its id; its size.
    std::optional<uint32_t> WriteMeetingFile(
        const std::string& folder, const std::string& target, const CMeetingHistory& history)
    {
        CMeetingArchiveFile file;
        history.ForEach([&](std::span<const uint8_t> message) { file.Append(message); });
        const std::vector<uint8_t> bytes = file.Finish();
        // The size is tested first, so a meeting over kMaxFileSize writes nothing.
        if (bytes.size() > archive::kMaxFileSize || !CPrivateFile::WriteWhole(folder, target, bytes))
            return std::nullopt;
        return static_cast<uint32_t>(bytes.size());
    }

} // namespace

CArchiveService::CArchiveService(CArchiveStore& store, CArchiveDownloads& downloads, SArchiveOptions options, bool tls)
    : m_store(store)
    , m_downloads(downloads)
    , m_options(std::move(options))
    , m_tls(tls)
    , m_back(std::make_unique<CThreadCallQueue>())
    , m_hashes(std::make_unique<CArchiveWorker>(*m_back))
    , m_disk(std::make_unique<CArchiveWorker>(*m_back))
{
    // The store is given the same disk worker the uploads use.
    m_store.SetWorker(m_disk.get());
    const auto idle = m_options.uploadIdle.count();
    // A quarter of the idle limit, kept between 5 ms and 1 s: a limit of 100 ms is looked at every
    // 25 ms, one of 60 s every second.
    m_housekeeping.setInterval(static_cast<int>(std::clamp<decltype(idle)>(idle / 4, 5, 1000)));
    QObject::connect(&m_housekeeping, &QTimer::timeout, &m_context, [this] { Housekeeping(); });
    m_housekeeping.start();
    QObject::connect(&m_sweep, &QTimer::timeout, &m_context, [this] { m_store.SweepExpired(std::time(nullptr)); });
    // QTimer takes its interval as an int of milliseconds, so a longer sweep interval is cut to
    // INT32_MAX, about 24.8 days.
    m_sweep.start(
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(m_options.sweepInterval.count(), INT32_MAX)));
    // What expired while the server was down goes at once.
    QTimer::singleShot(0, &m_context, [this] { m_store.SweepExpired(std::time(nullptr)); });
}

// Timers stop first so that neither starts new work. The uploads are walked in a copy of
// m_uploading, because AbortUpload erases from the set.
CArchiveService::~CArchiveService()
{
    m_housekeeping.stop();
    m_sweep.stop();
    // Uploads under way are given up; their bytes go with them.
    for (SArchiveClient* client : std::set<SArchiveClient*>(m_uploading))
        AbortUpload(*client);
    // The store is only referenced here and may live on, so it must not keep a pointer to a worker
    // that goes with the service.
    m_store.SetWorker(nullptr);
    // The workers finish what waits (last members, they go first).
}

std::shared_ptr<SArchiveClient> CArchiveService::NewClient(const QHostAddress& peer)
{
    auto client = std::make_shared<SArchiveClient>();
    client->address = AddressKey(peer);
    // Decided once from the peer address and kept; OnRequest reads the flag for each upload
    // announced.
    client->mayUpload = MayUploadFrom(peer);
    return client;
}

// With no networks configured nobody passes, and a saved meeting can then come only from a member
// of a meeting with others.
bool CArchiveService::MayUploadFrom(const QHostAddress& peer) const
{
    for (const auto& [network, bits] : m_options.uploadNetworks)
        if (peer.isInSubnet(network, bits))
            return true;
    return false;
}

// Jobs still running may hold the client through their shared pointer, so it can outlive this
// call. Setting gone and emptying the callbacks makes their late answers do nothing, and also lets
// go of whatever the callbacks captured.
void CArchiveService::Forget(SArchiveClient& client)
{
    AbortUpload(client);
    client.gone = true;
    client.send = nullptr;
    client.resume = nullptr;
    client.close = nullptr;
    client.drop = nullptr;
    client.inMeetingWithOthers = nullptr;
}

// Drops the message when the client has gone, so functions coming back from a worker can answer
// without checking first.
void CArchiveService::Reply(SArchiveClient& client, const Bytes& message)
{
    if (!client.gone && client.send)
        client.send(message);
}

void CArchiveService::Result(SArchiveClient& client, uint8_t status, uint32_t id, const std::u16string& suggestion)
{
    SNetMsg162 result;
    result.status = status;
    result.archiveId = id;
    result.suggestedName = suggestion;
    Reply(client, result.Build());
}

// Calls the client's resume from the event loop, never directly from here. resumeDue keeps it to
// one timer per client, however many jobs and disk writes ask for it.
void CArchiveService::Resume(const Client& client, int delayMs)
{
    if (client->gone || client->resumeDue || !client->resume)
        return;
    client->resumeDue = true;
    // The timer holds the client weakly, so a pending wake-up does not keep a closed connection's
    // state alive.
    std::weak_ptr<SArchiveClient> weak = client;
    QTimer::singleShot(delayMs, &m_context, [weak] {
        auto held = weak.lock();
        if (!held)
            return;
        // Cleared before resume runs, because that may lead back to MayRead and from there to a
        // new wake-up, which would be dropped while the flag is still set.
        held->resumeDue = false;
        if (!held->gone && held->resume)
            held->resume();
    });
}

// Tests three things in turn: a job under way, room for one more chunk, and the request rate. A
// client held back for a job is woken by OnHashWorker, one held back for room by
// ResumeWaitingForDisk, and one held back for its rate by a timer set here.
bool CArchiveService::MayRead(const Client& client)
{
    SArchiveClient& c = *client;
    if (c.jobs > 0)
        return false; // resumed when its request comes back
    if (c.upload) {
        // One more message may bring one more chunk: it must still fit under both caps.
        const size_t next = kMaxMessageLength;
        // Tested with the longest possible message, as the size of the next one is not known yet.
        // With a cap of 1000 and a longest message of 300, reading stops once more than 700 bytes
        // are in flight. The flush gets this client's own bytes on their way to disk, which is
        // what frees room.
        if (c.inFlight + next > m_options.connectionInFlight || m_inFlight + next > m_options.totalInFlight) {
            Flush(client);
            m_waitingForDisk.push_back(client);
            return false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    // A negative count marks a client not measured yet, which starts with its full burst.
    if (c.tokens < 0) {
        c.tokens = m_options.requestBurst;
        c.tokensAt = now;
    }
    // Tokens grow with the time passed, up to the burst. At 2 a second, 0.5 tokens become 1 after
    // a quarter of a second, and the next message may be read.
    const double refilled
        = c.tokens + std::chrono::duration<double>(now - c.tokensAt).count() * m_options.requestsPerSecond;
    c.tokens = std::min<double>(m_options.requestBurst, refilled);
    c.tokensAt = now;
    if (c.tokens >= 1)
        return true;
    // Asked faster than its rate: it reads on once a request is due.
    const double wait = m_options.requestsPerSecond > 0 ? (1 - c.tokens) / m_options.requestsPerSecond : 1;
    // With 0.4 tokens and 2 a second, the missing 0.6 takes about 300 ms. Rounding up avoids
    // waking the client just short of a whole token.
    Resume(client, static_cast<int>(std::ceil(wait * 1000)));
    return false;
}

// Dispatches on the first byte, so the message must not be empty.
void CArchiveService::OnMessage(const Client& client, std::span<const uint8_t> message)
{
    // Takes off the token MayRead found. The test for a whole one also keeps the count from going
    // below zero, which MayRead would take for a new client and refill to the full burst.
    if (message[0] != msg::kArchiveChunk && client->tokens >= 1)
        client->tokens -= 1; // chunks come many a second and cost little
    switch (message[0]) {
    case msg::kArchiveRequest:
        OnRequest(client, message);
        return;
    case msg::kArchiveChunk:
        OnChunk(client, message);
        return;
    case msg::kArchiveChange:
        OnChange(client, message);
        return;
    case msg::kArchiveRetrieve:
        OnRetrieve(client, message);
        return;
    case msg::kArchiveQuery:
        OnQuery(*client, message);
        return;
    case msg::kArchiveAttributesRequest:
        OnAttributes(*client, message);
        return;
    case msg::kArchiveParametersRequest: {
        SNetMsg170 parameters;
        parameters.defaultDays = m_options.defaultDays;
        parameters.maximumDays = m_options.maximumDays;
        parameters.conditions = m_options.conditions;
        Reply(*client, parameters.Build());
        return;
    }
    default:
        return; // replies are the server's to send
    }
}

// Runs a secret check on the hash worker and its answer afterwards. The work itself must use only
// what it captured; members belong in the function it returns. While jobs is above zero MayRead
// takes no further message, so a client's requests are answered one after another.
void CArchiveService::OnHashWorker(const Client& client, std::function<std::function<void()>()> work)
{
    // Its next message waits for this one's answer.
    ++client->jobs;
    CArchiveWorker::Work check = [this, client, work = std::move(work)]() -> std::function<void()> {
        std::function<void()> then = work();
        return [this, client, then = std::move(then)] {
            // The count and the address's next waiting check are seen to even when the client has
            // gone, or the checks of others at the same address would be left waiting.
            --client->jobs;
            PostNextCheck(client->address);
            if (client->gone || !then)
                return;
            then();
            Resume(client);
        };
    };
    // Limits how much of the worker one address can fill. With a limit of 2, a third check waits
    // in m_waitingChecks until an earlier one comes back.
    if (m_hashes->Pending(client->address) < m_options.checksPerAddress) {
        m_hashes->Post(client->address, std::move(check));
        return;
    }
    m_waitingChecks[client->address].push_back(std::move(check));
}

// Called as each check comes back and posts at most one more, oldest first. An address with
// nothing left to wait for is erased, so the map does not keep old addresses.
void CArchiveService::PostNextCheck(const std::string& address)
{
    auto waiting = m_waitingChecks.find(address);
    if (waiting == m_waitingChecks.end() || m_hashes->Pending(address) >= m_options.checksPerAddress)
        return;
    m_hashes->Post(address, std::move(waiting->second.front()));
    waiting->second.pop_front();
    if (waiting->second.empty())
        m_waitingChecks.erase(waiting);
}

size_t CArchiveService::PendingChecks(const QHostAddress& address) const
{
    return m_hashes->Pending(AddressKey(address));
}

size_t CArchiveService::WaitingChecks() const
{
    size_t n = 0;
    for (const auto& [address, checks] : m_waitingChecks)
        n += checks.size();
    return n;
}

// Judges the meeting as it would be stored, both when it is new and after a change has been
// applied to a copy. The name must be present and within length, and a period with both ends must
// not run backwards.
uint8_t CArchiveService::Validate(const SArchivedMeeting& m, std::time_t now) const
{
    if (m.name.empty() || m.name.size() > archive::kMaxNameLength)
        return archive::kFailed;
    if (m.availableFrom && m.availableTo && m.availableFrom > m.availableTo)
        return archive::kFailed;
    // Stored at least until today, and no longer than the server keeps meetings.
    const bool unlimited = m_options.maximumDays == 0xFFFF;
    // An expiry of 0 means kept for good, which is allowed only when the server sets no maximum
    // (0xFFFF).
    if (m.expiry == 0)
        return unlimited ? archive::kDone : archive::kFailed;
    // Compared with today's midnight, so an expiry of today is accepted even when its hour has
    // passed.
    if (m.expiry < DayOf(now))
        return archive::kFailed;
    // Both sides are cut to whole days, so the time of day makes no difference: with a maximum of
    // 30 days, a request made at any hour on 1 June may ask for any time on 1 July, but not for 2
    // July.
    if (!unlimited && DayOf(m.expiry) > DayOf(now + m_options.maximumDays * kDay))
        return archive::kFailed;
    return archive::kDone;
}

// Handles the three modes: withdrawing a request, archiving at the meeting's end, and announcing
// an upload. The cheap checks run first, so a request that must fail costs no hashing.
void CArchiveService::OnRequest(const Client& client, std::span<const uint8_t> message)
{
    auto request = SNetMsg160::Parse(message);
    if (!request) {
        Result(*client, archive::kFailed);
        return;
    }
    if (request->mode == archive::kRevoke) {
        if (!client->hosting) {
            Result(*client, archive::kFailed);
            return;
        }
        // Withdrawing succeeds even when nothing was asked for before.
        client->atEnd.reset();
        Result(*client, archive::kDone);
        return;
    }
    // Only the host archives a running meeting; a saved one comes from a member of a meeting
    // with others (not whoever hosts one of its own) or from a network the operator named.
    const bool member = client->inMeetingWithOthers && client->inMeetingWithOthers();
    // Any mode other than these two ends as not allowed.
    const bool allowed = request->mode == archive::kAtEnd ? client->hosting
        : request->mode == archive::kUpload               ? member || client->mayUpload
                                                          : false;
    if (!allowed) {
        Result(*client, archive::kFailed);
        return;
    }
    const std::time_t now = std::time(nullptr);
    SArchivedMeeting meeting;
    meeting.name = request->name;
    meeting.owner = client->owner;
    meeting.publish = request->publish != 0;
    meeting.availableFrom = PackedDateToTime(request->period.From(), true);
    meeting.availableTo = PackedDateToTime(request->period.To(), false);
    meeting.expiry = PackedDateToTime(request->expiry, true);
    // Overlong secrets are refused here, before they reach the hash worker.
    if (request->password.size() > archive::kMaxSecretLength || request->code.size() > archive::kMaxSecretLength) {
        Result(*client, archive::kFailed);
        return;
    }
    if (const uint8_t status = Validate(meeting, now); status != archive::kDone) {
        Result(*client, status);
        return;
    }
    if (m_store.NameTaken(meeting.name, now)) {
        Result(*client, archive::kNameExists, 0, m_store.FreeName(meeting.name, now));
        return;
    }
    // Asked with 0 bytes, as the size is not known yet. This only turns requests away when there
    // is no room at all; an upload's real room is reserved as its chunks arrive.
    if (!m_store.HasRoomFor(0, meeting.owner)) {
        Result(*client, archive::kNoSpace);
        return;
    }
    const uint8_t mode = request->mode;
    const int iterations = m_options.hashIterations;
    OnHashWorker(client,
        [this, client, meeting = std::move(meeting), password = request->password, code = request->code, mode,
            iterations, hash = m_options.hashSecret]() mutable -> std::function<void()> {
            // An empty secret is kept as an empty hash, and that is how the other handlers know
            // there is none: OnChange then asks for no code, and OnAttributes reports none as
            // required.
            meeting.passwordHash = password.empty() ? std::string() : hash(password, iterations);
            meeting.codeHash = code.empty() ? std::string() : hash(code, iterations);
            return [this, client, meeting = std::move(meeting), mode] {
                const std::time_t now = std::time(nullptr);
                // Taken while its secrets were hashed.
                if (m_store.NameTaken(meeting.name, now)) {
                    Result(*client, archive::kNameExists, 0, m_store.FreeName(meeting.name, now));
                    return;
                }
                if (mode == archive::kAtEnd) {
                    // The host may have lost that role while the secrets were hashed.
                    if (!client->hosting) {
                        Result(*client, archive::kFailed);
                        return;
                    }
                    // Only noted here; OnMeetingEnded does the archiving. A later request replaces
                    // this one.
                    client->atEnd = SArchiveRequest { meeting };
                    Result(*client, archive::kDone);
                    return;
                }
                AbortUpload(*client); // a new announcement replaces one under way
                SArchiveClient::SUpload upload;
                // This id only names the upload in its chunks. The stored meeting gets its own id
                // from the store in FinishUpload.
                upload.id = m_nextUploadId++;
                upload.meeting = meeting;
                upload.lastChunk = std::chrono::steady_clock::now();
                client->upload = std::move(upload);
                // The set holds plain pointers, so a client must leave it before it is destroyed.
                // AbortUpload and FinishUpload see to that, and OnHashWorker skips this function
                // for a client that has gone, so none is added after Forget.
                m_uploading.insert(client.get());
                Result(*client, archive::kDone, client->upload->id);
            };
        });
}

void CArchiveService::OnChunk(const Client& client, std::span<const uint8_t> message)
{
    auto chunk = SArchiveChunkHeader::Parse(message);
    if (!client->upload)
        return; // no upload announced: nothing to answer
    SArchiveClient::SUpload& upload = *client->upload;
    // The first chunk sets the total size and the chunk count, and later ones must repeat both.
    // With a total of 1000 bytes in 3 chunks and 400 received, the next must be index 1 at offset
    // 400 with at most 600 bytes.
    const bool first = chunk && chunk->index == 0 && upload.nextIndex == 0;
    if (first) {
        upload.totalSize = chunk->totalSize;
        upload.chunkCount = chunk->chunkCount;
    }
    // Chunks come whole, in order, each where the last ended, within the size announced.
    const bool fits = chunk && upload.totalSize <= archive::kMaxFileSize && chunk->archiveId == upload.id
        && chunk->index == upload.nextIndex && chunk->totalSize == upload.totalSize
        && chunk->chunkCount == upload.chunkCount && chunk->index < upload.chunkCount
        && chunk->offset == upload.received && upload.received + chunk->data.size() <= upload.totalSize
        && !upload.failed;
    if (!fits) {
        // Read before the abort, which destroys the upload that this reference points to. The flag
        // was set by a disk write that failed after its chunk had been accepted.
        const bool full = upload.failed;
        AbortUpload(*client);
        Result(*client, full ? archive::kNoSpace : archive::kFailed);
        return;
    }
    // The room an upload holds grows with what arrives, a window ahead of it: an announcement
    // alone holds nothing, and what unfinished uploads hold is capped per address and in all, so
    // uploads that dribble or never end leave the archive's room to others. One that could never
    // finish within its address's cap is refused at once.
    const uint64_t needed = upload.received + chunk->data.size();
    if (first && upload.totalSize > m_store.UnfinishedPerAddress()) {
        AbortUpload(*client);
        Result(*client, archive::kNoSpace);
        return;
    }
    if (needed > upload.reserved) {
        // Only the growth is reserved. With a window of 1000, a total of 5000 and chunks of 300,
        // the first reserves 1300; the next to ask is the fifth, which needs 1500, brings the sum
        // to 2500 and so asks for 1200. Near the end the total size is the bound.
        const uint64_t grown = std::min<uint64_t>(upload.totalSize, needed + m_options.uploadWindow);
        if (!m_store.Reserve(grown - upload.reserved, upload.meeting.owner, client->address)) {
            AbortUpload(*client);
            Result(*client, archive::kNoSpace);
            return;
        }
        upload.reserved = grown;
    }
    upload.pending.insert(upload.pending.end(), chunk->data.begin(), chunk->data.end());
    upload.received += chunk->data.size();
    upload.lastChunk = std::chrono::steady_clock::now();
    // Bytes count as in flight from here until the disk job that takes them has come back, or
    // until the upload is aborted while they still wait in pending.
    client->inFlight += chunk->data.size();
    m_inFlight += chunk->data.size();
    m_peakInFlight = std::max(m_peakInFlight, m_inFlight);
    m_peakConnectionInFlight = std::max(m_peakConnectionInFlight, client->inFlight);
    ++upload.nextIndex;
    if (upload.nextIndex < upload.chunkCount) {
        if (upload.pending.size() >= kFlushBytes)
            Flush(client);
        return;
    }
    // All announced chunks have come, but they may add up to less than the size announced.
    if (upload.received != upload.totalSize) {
        AbortUpload(*client);
        Result(*client, archive::kFailed);
        return;
    }
    FinishUpload(client);
}

// Hands the gathered bytes to the disk worker. The file object is made here and shared with the
// job, but it is created on disk by the first job that writes to it.
void CArchiveService::Flush(const Client& client)
{
    if (!client->upload || client->upload->pending.empty())
        return;
    SArchiveClient::SUpload& upload = *client->upload;
    if (!upload.file)
        upload.file = std::make_shared<CPrivateFile>();
    const std::string folder = m_store.Folder();
    m_disk->Post([this, client, file = upload.file, bytes = std::move(upload.pending), folder, id = upload.id]() {
        const bool ok = (file->IsOpen() || file->Create(folder)) && file->Write(bytes);
        const size_t n = bytes.size();
        return std::function<void()>([this, client, n, ok, id] {
            // The counts are unsigned, so the subtraction is held at zero and cannot wrap round.
            client->inFlight -= std::min(client->inFlight, n);
            m_inFlight -= std::min(m_inFlight, n);
            // The upload may have been aborted and another announced meanwhile; the id keeps this
            // result from touching the new one.
            if (client->upload && client->upload->id == id) {
                if (!ok)
                    client->upload->failed = true; // said at its next chunk
                // The time the server took to write is not the client's idling.
                client->upload->lastChunk = std::chrono::steady_clock::now();
            }
            ResumeWaitingForDisk();
        });
    });
    // The bytes belong to the job now, and its return takes them off the counts. Were they still
    // in pending, AbortUpload would take them off a second time.
    upload.pending = {};
}

// The list is emptied first. A client still over a cap puts itself back when MayRead is next
// asked, and one that has been destroyed drops out here.
void CArchiveService::ResumeWaitingForDisk()
{
    std::vector<std::weak_ptr<SArchiveClient>> waiting;
    waiting.swap(m_waitingForDisk);
    for (const auto& weak : waiting)
        if (auto client = weak.lock())
            Resume(client);
}

// Needs a complete upload. It is taken from the client and from m_uploading at once, so
// Housekeeping and Forget no longer abort it; from here on this method and its disk job must give
// back the reservation and the bytes in flight themselves.
void CArchiveService::FinishUpload(const Client& client)
{
    SArchiveClient::SUpload done = std::move(*client->upload);
    client->upload.reset();
    m_uploading.erase(client.get());
    const std::time_t now = std::time(nullptr);
    const uint32_t id = m_store.NewId();
    // Without a free name or an id the upload is undone by hand, in the same parts as AbortUpload
    // would: room, file and bytes in flight.
    if (m_store.NameTaken(done.meeting.name, now) || id == 0) {
        // Taken while the upload ran.
        m_store.Release(done.reserved, done.meeting.owner, client->address);
        if (done.file)
            m_disk->Post([file = std::move(done.file)] {
                file->Abort();
                return std::function<void()>();
            });
        client->inFlight -= std::min(client->inFlight, done.pending.size());
        m_inFlight -= std::min(m_inFlight, done.pending.size());
        Result(*client, archive::kFailed);
        return;
    }
    SArchivedMeeting meeting = std::move(done.meeting);
    meeting.id = id;
    meeting.size = done.totalSize;
    meeting.archived = now;
    // The meeting is not in the store until Insert, so its name is held for as long as the file is
    // being written.
    m_store.HoldName(meeting.name);
    // An upload smaller than a flush piece may have no file yet; the job below then creates it.
    auto file = done.file ? std::move(done.file) : std::make_shared<CPrivateFile>();
    const std::string folder = m_store.Folder();
    const std::string target = m_store.FilePath(id);
    m_disk->Post([this, client, file, bytes = std::move(done.pending), folder, target, meeting,
                     reserved = done.reserved]() mutable {
        // Comparing the size makes the whole file the condition for the commit and not just this
        // last piece. The steps stop at the first that fails, and the file is then given up.
        bool ok = (file->IsOpen() || file->Create(folder)) && file->Write(bytes) && file->Size() == meeting.size
            && file->Commit(target);
        if (!ok)
            file->Abort();
        const size_t n = bytes.size();
        return std::function<void()>([this, client, n, ok, reserved, meeting = std::move(meeting)] {
            client->inFlight -= std::min(client->inFlight, n);
            m_inFlight -= std::min(m_inFlight, n);
            ResumeWaitingForDisk();
            // The reservation and the name hold end in the same function that calls Insert, which
            // takes the meeting over.
            m_store.Release(reserved, meeting.owner, client->address);
            m_store.ReleaseName(meeting.name);
            if (!ok) {
                Result(*client, archive::kNoSpace);
                return;
            }
            const uint32_t id = meeting.id;
            m_store.Insert(meeting, [this, client, id](bool stored) {
                Result(*client, stored ? archive::kDone : archive::kNoSpace, stored ? id : 0);
            });
        });
    });
}

void CArchiveService::AbortUpload(SArchiveClient& client)
{
    if (!client.upload)
        return;
    SArchiveClient::SUpload& upload = *client.upload;
    if (upload.reserved)
        m_store.Release(upload.reserved, upload.meeting.owner, client.address);
    // Only the bytes still in pending are taken off. Those already handed to the disk worker are
    // taken off when their job returns.
    client.inFlight -= std::min(client.inFlight, upload.pending.size());
    m_inFlight -= std::min(m_inFlight, upload.pending.size());
    // The half-written file goes on the disk's worker, after the pieces queued for it.
    if (upload.file)
        m_disk->Post([file = std::move(upload.file)] {
            file->Abort();
            return std::function<void()>();
        });
    client.upload.reset();
    m_uploading.erase(&client);
}

void CArchiveService::Housekeeping()
{
    // Ends uploads that have gone quiet for longer than uploadIdle. They are collected first,
    // since AbortUpload erases from the set being walked.
    const auto now = std::chrono::steady_clock::now();
    std::vector<SArchiveClient*> stalled;
    for (SArchiveClient* client : m_uploading)
        if (client->upload && now - client->upload->lastChunk > m_options.uploadIdle)
            stalled.push_back(client);
    for (SArchiveClient* client : stalled) {
        AbortUpload(*client);
        Result(*client, archive::kFailed);
    }
}

// Returns false when the host asked for no archive; farewell and close are then not called here.
// With true, the host gets its result, then the farewell, then the close, either at once or after
// the file has been written.
bool CArchiveService::OnMeetingEnded(
    const Client& host, std::shared_ptr<const CMeetingHistory> history, std::function<void(bool)> farewell)
{
    if (!host->atEnd)
        return false;
    SArchivedMeeting meeting = std::move(host->atEnd->meeting);
    // The request is used up, so a second call for the same host returns false.
    host->atEnd.reset();
    auto answer = [this, host, farewell = std::move(farewell)](uint8_t status, uint32_t id) {
        Result(*host, status, id);
        // Looked at again before each step, since the one before may have ended the client.
        if (!host->gone && farewell)
            farewell(archive::IsDone(status));
        if (!host->gone && host->close)
            host->close();
    };
    const uint32_t id = history->Full() ? 0 : m_store.NewId();
    // A history that outgrew the server's memory would make an archive with holes.
    if (id == 0 || !m_store.HasRoomFor(0, meeting.owner)) {
        answer(archive::kNoSpace, 0);
        return true;
    }
    meeting.id = id;
    meeting.archived = std::time(nullptr);
    // Held while the file is written, as the meeting is not yet in the store.
    m_store.HoldName(meeting.name);
    const std::string folder = m_store.Folder();
    const std::string target = m_store.FilePath(id);
    m_disk->Post([this, folder, target, history = std::move(history), meeting = std::move(meeting),
                     answer]() mutable -> std::function<void()> {
        const std::optional<uint32_t> size = WriteMeetingFile(folder, target, *history);
        // Lets go of this share of the history as soon as it is written, not only when the answer
        // has been given.
        history.reset();
        return [this, size, target, meeting = std::move(meeting), answer]() mutable {
            // Released before the name is tested below, so the meeting's own hold does not count
            // against it.
            m_store.ReleaseName(meeting.name);
            // The real size is known only now, so the room is asked for again. If there is none,
            // the written file is removed on the disk worker.
            if (!size || !m_store.HasRoomFor(*size, meeting.owner)) {
                if (size)
                    m_disk->Post([target] {
                        ::unlink(target.c_str());
                        return std::function<void()>();
                    });
                answer(archive::kNoSpace, 0);
                return;
            }
            const std::time_t now = std::time(nullptr);
            // The meeting is over and cannot be asked again, so a name taken meanwhile is replaced
            // by a free one instead of being refused.
            if (m_store.NameTaken(meeting.name, now))
                meeting.name = m_store.FreeName(meeting.name, now);
            meeting.size = *size;
            // Copied first, because the meeting is moved into Insert.
            const uint32_t id = meeting.id;
            m_store.Insert(std::move(meeting),
                [answer, id](bool stored) { answer(stored ? archive::kDone : archive::kNoSpace, stored ? id : 0); });
        };
    });
    return true;
}

// A meeting with no entry, or whose lockout has passed, may be tried.
bool CArchiveService::MayGuess(uint32_t id) const
{
    auto it = m_locks.find(id);
    return it == m_locks.end() || it->second.until <= std::chrono::steady_clock::now();
}

// Keeps two counts and returns whether the secret was right. The meeting's count is cleared by a
// right secret; the client's is not, so wrong tries spread over many meetings still add up to the
// limit at which it is dropped.
bool CArchiveService::CountGuess(SArchiveClient& client, uint32_t id, bool right)
{
    SLock& lock = m_locks[id];
    if (right) {
        lock.failures = 0;
        return true;
    }
    ++client.failures;
    // With maxFailures at 5, the fifth wrong secret starts the lockout and sets the count back to
    // 0, so after it there are five tries again.
    if (++lock.failures >= m_options.maxFailures) {
        lock.failures = 0;
        lock.until = std::chrono::steady_clock::now() + m_options.lockout;
    }
    if (client.failures >= kMaxClientFailures && !client.gone && client.drop)
        client.drop(); // a client that keeps guessing goes
    return false;
}

// Checks the code on the hash worker, then applies the flagged changes to a copy. Delete comes
// before any other flag, and a request that is not full only asks whether the code is right.
void CArchiveService::OnChange(const Client& client, std::span<const uint8_t> message)
{
    auto change = SNetMsg161::Parse(message);
    const std::time_t now = std::time(nullptr);
    const SArchivedMeeting* stored = change ? m_store.Find(change->meetingId, now) : nullptr;
    if (!stored) {
        Result(*client, archive::kFailed);
        return;
    }
    if (change->newPassword.size() > archive::kMaxSecretLength || change->newCode.size() > archive::kMaxSecretLength
        || change->code.size() > archive::kMaxSecretLength) {
        Result(*client, archive::kFailed);
        return;
    }
    // The security code is the owner's proof. A meeting stored without one was left open to
    // change and delete by its owner's choice: it asks for no code.
    const bool check = !stored->codeHash.empty();
    if (check && !MayGuess(stored->id)) {
        Result(*client, archive::kWrongSecret); // no guesses taken for a while
        return;
    }
    const int iterations = m_options.hashIterations;
    const uint16_t flags = change->flags;
    // The stored code hash is copied into the job, where it goes by the name stored. The meeting
    // itself may be removed while the hash runs, so the pointer is not taken along.
    OnHashWorker(client,
        [this, client, change = std::move(*change), stored = stored->codeHash, check, iterations, flags,
            hash = m_options.hashSecret, checkSecret = m_options.checkSecret]() mutable -> std::function<void()> {
            const bool right = !check || checkSecret(change.code, stored);
            std::string passwordHash;
            std::string codeHash;
            // New secrets are hashed only after a right code. An empty new secret leaves its hash
            // empty, and storing that removes the protection.
            if (right && change.full) {
                if ((flags & archive::kPasswordChanged) && !change.newPassword.empty())
                    passwordHash = hash(change.newPassword, iterations);
                if ((flags & archive::kCodeChanged) && !change.newCode.empty())
                    codeHash = hash(change.newCode, iterations);
            }
            return [this, client, change = std::move(change), check, right, passwordHash, codeHash, flags] {
                const std::time_t now = std::time(nullptr);
                const SArchivedMeeting* stored = m_store.Find(change.meetingId, now);
                if (!stored) {
                    Result(*client, archive::kFailed); // gone meanwhile
                    return;
                }
                // Without a code to check nothing is counted, so open meetings never lock.
                if (check && !CountGuess(*client, stored->id, right)) {
                    Result(*client, archive::kWrongSecret);
                    return;
                }
                if (flags & archive::kDelete) {
                    m_store.Remove(stored->id,
                        [this, client](bool ok) { Result(*client, ok ? archive::kDone : archive::kFailed); });
                    return;
                }
                if (!change.full) {
                    Result(*client, archive::kDone); // the code was all it asked about
                    return;
                }
                // Edited as a copy, so a change refused halfway leaves the stored meeting as it
                // was.
                SArchivedMeeting meeting = *stored;
                if (flags & archive::kNameChanged) {
                    const SArchivedMeeting* other = m_store.FindByName(change.newName, now);
                    // A meeting may keep its own name. The second half catches a name that is
                    // taken with no meeting found under it, such as one held while its file is
                    // being written.
                    if ((other && other->id != meeting.id) || (!other && m_store.NameTaken(change.newName, now))) {
                        Result(*client, archive::kNameExists, meeting.id, m_store.FreeName(change.newName, now));
                        return;
                    }
                    meeting.name = change.newName;
                }
                if (flags & archive::kPublishChanged)
                    meeting.publish = change.publish != 0;
                if (flags & archive::kPeriodChanged) {
                    meeting.availableFrom = PackedDateToTime(change.period.From(), true);
                    meeting.availableTo = PackedDateToTime(change.period.To(), false);
                }
                if (flags & archive::kExpiryChanged)
                    meeting.expiry = PackedDateToTime(change.expiry, true);
                if (const uint8_t status = Validate(meeting, now); status != archive::kDone) {
                    Result(*client, status);
                    return;
                }
                // Tested by flag and not by whether the hash is empty, as an empty hash is how a
                // secret is taken away.
                if (flags & archive::kPasswordChanged)
                    meeting.passwordHash = passwordHash;
                if (flags & archive::kCodeChanged)
                    meeting.codeHash = codeHash;
                const uint32_t id = meeting.id;
                m_store.Update(meeting,
                    [this, client, id](bool ok) { Result(*client, ok ? archive::kDone : archive::kFailed, id); });
            };
        });
}

void CArchiveService::OnRetrieve(const Client& client, std::span<const uint8_t> message)
{
    auto retrieve = SNetMsg163::Parse(message);
    SNetMsg164 answer;
    answer.status = archive::kFailed;
    const SArchivedMeeting* stored = retrieve ? m_store.Find(retrieve->meetingId, std::time(nullptr)) : nullptr;
    // A server that offers TLS never hands a download address to a clear connection: anyone
    // on the way could fetch the meeting with it.
    if (!stored || (m_tls && !client->encrypted)) {
        Reply(*client, answer.Build());
        return;
    }
    answer.meetingId = stored->id;
    // While the meeting is locked, the answer is a wrong secret and nothing is counted. An
    // overlong password counts as a wrong guess but is never hashed.
    if (!MayGuess(stored->id) || retrieve->password.size() > archive::kMaxSecretLength) {
        if (MayGuess(stored->id))
            CountGuess(*client, stored->id, false);
        answer.status = archive::kWrongSecret;
        Reply(*client, answer.Build());
        return;
    }
    OnHashWorker(client,
        [this, client, id = stored->id, password = std::move(retrieve->password), hash = stored->passwordHash,
            checkSecret = m_options.checkSecret]() mutable -> std::function<void()> {
            // An empty hash, from a meeting stored without a password, is passed on as it is, so
            // checkSecret decides that case too.
            const bool right = checkSecret(password, hash);
            return [this, client, id, right] {
                SNetMsg164 answer;
                answer.status = archive::kFailed;
                answer.meetingId = id;
                const std::time_t now = std::time(nullptr);
                const SArchivedMeeting* stored = m_store.Find(id, now);
                if (!stored) {
                    Reply(*client, answer.Build());
                    return;
                }
                if (!CountGuess(*client, id, right)) {
                    answer.status = archive::kWrongSecret;
                    Reply(*client, answer.Build());
                    return;
                }
                // Tested after the password, so the period is told only to a client that gave the
                // right one. A bound of 0 is open.
                if ((stored->availableFrom && now < stored->availableFrom)
                    || (stored->availableTo && now > stored->availableTo)) {
                    answer.status = archive::kNotAvailableNow;
                    answer.period = Range(*stored);
                    Reply(*client, answer.Build());
                    return;
                }
                const std::string path = m_downloads.Offer(m_store.FilePath(stored->id), client->address);
                // Without a free offer or a host name to put before the path there is no address
                // to give, and the status stays kFailed.
                if (path.empty() || client->downloadHost.empty()) {
                    Reply(*client, answer.Build());
                    return;
                }
                answer.status = archive::kDone;
                answer.fileSize = stored->size;
                answer.period = Range(*stored);
                const std::string location = client->downloadHost + path;
                answer.location.assign(location.begin(), location.end());
                Reply(*client, answer.Build());
            };
        });
}

// Walks all meetings, applies each filter whose flag is set, sorts the matches and returns the
// first ids with the full count. A message that does not parse gets an empty answer.
void CArchiveService::OnQuery(SArchiveClient& client, std::span<const uint8_t> message)
{
    auto query = SNetMsg165::Parse(message);
    SNetMsg166 answer;
    if (!query) {
        Reply(client, answer.Build());
        return;
    }
    const uint16_t f = query->flags;
    // A look-up by exact name finds any meeting; the searches list only the published.
    const bool exactName = (f & (archive::kByName | archive::kByOwner | archive::kByDate)) == archive::kByName
        && !(f & (archive::kNameStartsWith | archive::kNameContains));
    const std::time_t from = PackedDateToTime(query->from, true);
    const std::time_t to = PackedDateToTime(query->to, false);
    const std::time_t now = std::time(nullptr);
    // Pointers into the store; they stay good because nothing here changes it before the answer is
    // built.
    std::vector<const SArchivedMeeting*> found;
    for (const auto& [id, m] : m_store.All()) {
        if ((!m.publish && !exactName) || CArchiveStore::Expired(m, now))
            continue;
        if ((f & archive::kByName)
            && !Matches(
                m.name, query->name, f, archive::kNameCaseSensitive, archive::kNameStartsWith, archive::kNameContains))
            continue;
        if ((f & archive::kByOwner)
            && !Matches(m.owner, query->owner, f, archive::kOwnerCaseSensitive, archive::kOwnerStartsWith,
                archive::kOwnerContains))
            continue;
        // Bounds name a minute: the upper one holds its whole minute.
        if ((f & archive::kByDate) && ((from && m.archived < from) || (to && m.archived > to + 59)))
            continue;
        // A query without any criterion finds nothing, not everything.
        if (!(f & (archive::kByName | archive::kByOwner | archive::kByDate)))
            continue;
        found.push_back(&m);
    }
    // Each case fills one half of the pair and leaves the other the same, so text and numbers sort
    // through one comparison. Names and owners ignore case. A meeting without expiry counts as the
    // latest, so it comes last in ascending order.
    auto key = [&](const SArchivedMeeting* m) -> std::pair<QString, int64_t> {
        switch (query->sortKey) {
        case 1:
            return { QString::fromStdU16String(m->name).toLower(), 0 };
        case 2:
            return { QString::fromStdU16String(m->owner).toLower(), 0 };
        case 3:
            return { {}, m->archived };
        case 4:
            return { {}, m->size };
        case 5:
            return { {}, m->expiry ? m->expiry : INT64_MAX };
        default:
            return { {}, m->id };
        }
    };
    std::stable_sort(found.begin(), found.end(), [&](const SArchivedMeeting* a, const SArchivedMeeting* b) {
        // Descending swaps the two sides, which keeps equal entries in the store's order. Sort key
        // 0 goes by id and ignores the direction.
        return query->descending && query->sortKey ? key(b) < key(a) : key(a) < key(b);
    });
    // Counts all matches, even when fewer ids are sent because of kMaxIdsPerRequest.
    answer.total = static_cast<uint32_t>(found.size());
    for (size_t i = 0; i < found.size() && i < archive::kMaxIdsPerRequest; ++i) {
        answer.ids.push_back(found[i]->id);
        // Remembers what this client was told, which lets OnAttributes describe an unpublished
        // meeting that was found by its exact name.
        client.known.insert(found[i]->id);
    }
    Reply(client, answer.Build());
}

// Sends one message per meeting it may describe. Ids that are unknown or not open to this client
// are passed over without an answer, and those beyond kMaxIdsPerRequest are ignored.
void CArchiveService::OnAttributes(SArchiveClient& client, std::span<const uint8_t> message)
{
    auto request = SNetMsg167::Parse(message);
    if (!request)
        return;
    const std::time_t now = std::time(nullptr);
    const size_t n = std::min(request->ids.size(), archive::kMaxIdsPerRequest);
    for (size_t i = 0; i < n; ++i) {
        const SArchivedMeeting* m = m_store.Find(request->ids[i], now);
        // Ids are counted up: an unpublished meeting is described only to who found it by name.
        if (!m || (!m->publish && !client.known.count(m->id)))
            continue;
        SNetMsg168 row;
        row.meetingId = m->id;
        row.name = m->name;
        row.publish = m->publish ? 1 : 0;
        // Only tells that a secret is needed; the hashes themselves are not sent.
        row.passwordRequired = m->passwordHash.empty() ? 0 : 1;
        row.codeRequired = m->codeHash.empty() ? 0 : 1;
        row.fileSize = m->size;
        row.period = Range(*m);
        row.archived = Packed(m->archived);
        row.expiry = Packed(m->expiry);
        row.owner = m->owner;
        Reply(client, row.Build());
    }
}

} // namespace kavro::meetingserver
