#include "outside/meetingserver/ArchiveService.h"

#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "outside/meetingserver/ArchiveDownloads.h"
#include "outside/meetingserver/SecretHash.h"

#include <QString>

#include <algorithm>

namespace kavro::meetingserver {

using namespace kavro::meetings;

namespace {

    constexpr std::time_t kDay = 86400;
    // Clients that keep guessing are dropped after this many wrong secrets.
    constexpr int kMaxClientFailures = 20;

    // Midnight of a time's calendar day, local time.
    std::time_t DayOf(std::time_t t)
    {
        std::tm parts {};
        localtime_r(&t, &parts);
        parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
        parts.tm_isdst = -1;
        return std::mktime(&parts);
    }

    SNetDateRange Range(const SArchivedMeeting& m)
    {
        SNetDateRange range;
        if (m.availableFrom)
            range.SetFrom(m.availableFrom);
        if (m.availableTo)
            range.SetTo(m.availableTo);
        return range;
    }

    SNetPackedDate Packed(std::time_t t) { return t ? SNetPackedDate::FromTime(t) : SNetPackedDate {}; }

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

} // namespace

CArchiveService::CArchiveService(CArchiveStore& store, CArchiveDownloads& downloads, SArchiveOptions options)
    : m_store(store)
    , m_downloads(downloads)
    , m_options(std::move(options))
{
}

void CArchiveService::Result(const Reply& reply, uint8_t status, uint32_t id, const std::u16string& suggestion)
{
    SNetMsg162 result;
    result.status = status;
    result.archiveId = id;
    result.suggestedName = suggestion;
    reply(result.Build());
}

uint8_t CArchiveService::Validate(const SArchivedMeeting& m, std::time_t now) const
{
    if (m.name.empty() || m.name.size() > archive::kMaxNameLength)
        return archive::kFailed;
    if (m.availableFrom && m.availableTo && m.availableFrom > m.availableTo)
        return archive::kFailed;
    // Stored at least until today, and no longer than the server keeps meetings.
    const bool unlimited = m_options.maximumDays == 0xFFFF;
    if (m.expiry == 0)
        return unlimited ? archive::kDone : archive::kFailed;
    if (m.expiry < DayOf(now))
        return archive::kFailed;
    if (!unlimited && DayOf(m.expiry) > DayOf(now + m_options.maximumDays * kDay))
        return archive::kFailed;
    return archive::kDone;
}

bool CArchiveService::OnMessage(SArchiveClient& client, std::optional<SArchiveRequest>* hostOf,
    std::span<const uint8_t> message, const Reply& reply)
{
    // An upload's chunks come many a second and expire nothing: the sweep runs on the other requests.
    if (message[0] != msg::kArchiveChunk)
        m_store.RemoveExpired(std::time(nullptr));
    switch (message[0]) {
    case msg::kArchiveRequest:
        OnRequest(client, hostOf, message, reply);
        return true;
    case msg::kArchiveChunk:
        OnChunk(client, message, reply);
        return true;
    case msg::kArchiveChange:
        return OnChange(client, message, reply);
    case msg::kArchiveRetrieve:
        return OnRetrieve(client, message, reply);
    case msg::kArchiveQuery:
        OnQuery(client, message, reply);
        return true;
    case msg::kArchiveAttributesRequest:
        OnAttributes(client, message, reply);
        return true;
    case msg::kArchiveParametersRequest: {
        SNetMsg170 parameters;
        parameters.defaultDays = m_options.defaultDays;
        parameters.maximumDays = m_options.maximumDays;
        parameters.conditions = m_options.conditions;
        reply(parameters.Build());
        return true;
    }
    default:
        return true; // replies are the server's to send
    }
}

void CArchiveService::OnRequest(SArchiveClient& client, std::optional<SArchiveRequest>* hostOf,
    std::span<const uint8_t> message, const Reply& reply)
{
    auto request = SNetMsg160::Parse(message);
    if (!request) {
        Result(reply, archive::kFailed);
        return;
    }
    if (request->mode == archive::kRevoke) {
        if (!hostOf) {
            Result(reply, archive::kFailed);
            return;
        }
        hostOf->reset();
        Result(reply, archive::kDone);
        return;
    }
    if (request->mode != archive::kAtEnd && request->mode != archive::kUpload) {
        Result(reply, archive::kFailed);
        return;
    }
    // Only the host archives a running meeting.
    if (request->mode == archive::kAtEnd && !hostOf) {
        Result(reply, archive::kFailed);
        return;
    }
    const std::time_t now = std::time(nullptr);
    SArchivedMeeting meeting;
    meeting.name = request->name;
    meeting.owner = client.owner;
    meeting.publish = request->publish != 0;
    meeting.availableFrom = PackedDateToTime(request->period.From(), true);
    meeting.availableTo = PackedDateToTime(request->period.To(), false);
    meeting.expiry = PackedDateToTime(request->expiry, true);
    if (request->password.size() > archive::kMaxSecretLength || request->code.size() > archive::kMaxSecretLength) {
        Result(reply, archive::kFailed);
        return;
    }
    if (const uint8_t status = Validate(meeting, now); status != archive::kDone) {
        Result(reply, status);
        return;
    }
    if (m_store.FindByName(meeting.name)) {
        Result(reply, archive::kNameExists, 0, m_store.FreeName(meeting.name));
        return;
    }
    if (!m_store.HasRoomFor(0)) {
        Result(reply, archive::kNoSpace);
        return;
    }
    meeting.passwordHash = HashSecret(request->password);
    meeting.codeHash = HashSecret(request->code);
    if (request->mode == archive::kAtEnd) {
        *hostOf = SArchiveRequest { std::move(meeting) };
        Result(reply, archive::kDone);
        return;
    }
    SArchiveClient::SUpload upload;
    upload.id = m_nextUploadId++;
    upload.meeting = std::move(meeting);
    client.upload = std::move(upload);
    Result(reply, archive::kDone, client.upload->id);
}

void CArchiveService::OnChunk(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply)
{
    auto chunk = SArchiveChunkHeader::Parse(message);
    if (!client.upload)
        return; // no upload announced: nothing to answer
    SArchiveClient::SUpload& upload = *client.upload;
    const bool first = chunk && chunk->index == 0;
    if (first) {
        upload.totalSize = chunk->totalSize;
        upload.chunkCount = chunk->chunkCount;
    }
    // Chunks come whole, in order, each where the last ended, within the size announced.
    const bool fits = chunk && chunk->archiveId == upload.id && chunk->index == upload.nextIndex
        && chunk->totalSize == upload.totalSize && chunk->chunkCount == upload.chunkCount
        && chunk->index < upload.chunkCount && chunk->offset == upload.bytes.size()
        && upload.totalSize <= archive::kMaxFileSize && upload.bytes.size() + chunk->data.size() <= upload.totalSize
        && m_store.HasRoomFor(upload.totalSize);
    if (!fits) {
        const bool full = chunk && !m_store.HasRoomFor(upload.totalSize);
        client.upload.reset();
        Result(reply, full ? archive::kNoSpace : archive::kFailed);
        return;
    }
    upload.bytes.insert(upload.bytes.end(), chunk->data.begin(), chunk->data.end());
    ++upload.nextIndex;
    if (upload.nextIndex < upload.chunkCount)
        return;
    SArchiveClient::SUpload done = std::move(upload);
    client.upload.reset();
    if (done.bytes.size() != done.totalSize) {
        Result(reply, archive::kFailed);
        return;
    }
    if (m_store.FindByName(done.meeting.name)) {
        Result(reply, archive::kFailed); // taken while the upload ran
        return;
    }
    done.meeting.archived = std::time(nullptr);
    const auto id = m_store.Add(std::move(done.meeting), done.bytes);
    Result(reply, id ? archive::kDone : archive::kNoSpace, id.value_or(0));
}

void CArchiveService::OnMeetingEnded(const SArchiveRequest& request,
    const std::function<void(const std::function<void(std::span<const uint8_t>)>&)>& forEachMessage, bool complete,
    const Reply& reply)
{
    if (!complete) {
        // A history that outgrew the server's memory would make an archive with holes.
        Result(reply, archive::kNoSpace);
        return;
    }
    CMeetingArchiveFile file;
    forEachMessage([&](std::span<const uint8_t> message) { file.Append(message); });
    const std::vector<uint8_t> bytes = file.Finish();
    SArchivedMeeting meeting = request.meeting;
    meeting.archived = std::time(nullptr);
    if (m_store.FindByName(meeting.name))
        meeting.name = m_store.FreeName(meeting.name);
    if (bytes.size() > archive::kMaxFileSize) {
        Result(reply, archive::kNoSpace);
        return;
    }
    const auto id = m_store.Add(std::move(meeting), bytes);
    Result(reply, id ? archive::kDone : archive::kNoSpace, id.value_or(0));
}

bool CArchiveService::CheckGuess(
    SArchiveClient& client, uint32_t id, const std::u16string& secret, const std::string& hash)
{
    const auto now = std::chrono::steady_clock::now();
    SLock& lock = m_locks[id];
    if (lock.until > now)
        return false;
    if (secret.size() <= archive::kMaxSecretLength && CheckSecret(secret, hash)) {
        lock.failures = 0;
        return true;
    }
    ++client.failures;
    if (++lock.failures >= m_options.maxFailures) {
        lock.failures = 0;
        lock.until = now + m_options.lockout;
    }
    return false;
}

bool CArchiveService::OnChange(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply)
{
    auto change = SNetMsg161::Parse(message);
    const SArchivedMeeting* stored = change ? m_store.Find(change->meetingId) : nullptr;
    if (!stored) {
        Result(reply, archive::kFailed);
        return true;
    }
    // Only the owner changes or deletes a meeting, and the owner is whoever
    // holds its security code: a meeting stored without one stays as it is.
    if (stored->codeHash.empty() || !CheckGuess(client, stored->id, change->code, stored->codeHash)) {
        Result(reply, archive::kWrongSecret);
        return client.failures < kMaxClientFailures;
    }
    if (change->flags & archive::kDelete) {
        Result(reply, m_store.Remove(stored->id) ? archive::kDone : archive::kFailed);
        return true;
    }
    if (!change->full) {
        Result(reply, archive::kDone); // the code was all it asked about
        return true;
    }
    SArchivedMeeting meeting = *stored;
    const uint16_t flags = change->flags;
    if (flags & archive::kNameChanged) {
        const SArchivedMeeting* other = m_store.FindByName(change->newName);
        if (other && other->id != meeting.id) {
            Result(reply, archive::kNameExists, meeting.id, m_store.FreeName(change->newName));
            return true;
        }
        meeting.name = change->newName;
    }
    if (flags & archive::kPublishChanged)
        meeting.publish = change->publish != 0;
    if (flags & archive::kPeriodChanged) {
        meeting.availableFrom = PackedDateToTime(change->period.From(), true);
        meeting.availableTo = PackedDateToTime(change->period.To(), false);
    }
    if (flags & archive::kExpiryChanged)
        meeting.expiry = PackedDateToTime(change->expiry, true);
    if (change->newPassword.size() > archive::kMaxSecretLength || change->newCode.size() > archive::kMaxSecretLength) {
        Result(reply, archive::kFailed);
        return true;
    }
    if (const uint8_t status = Validate(meeting, std::time(nullptr)); status != archive::kDone) {
        Result(reply, status);
        return true;
    }
    if (flags & archive::kPasswordChanged)
        meeting.passwordHash = HashSecret(change->newPassword);
    if (flags & archive::kCodeChanged)
        meeting.codeHash = HashSecret(change->newCode);
    Result(reply, m_store.Update(meeting) ? archive::kDone : archive::kFailed, meeting.id);
    return true;
}

bool CArchiveService::OnRetrieve(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply)
{
    auto retrieve = SNetMsg163::Parse(message);
    SNetMsg164 answer;
    answer.status = archive::kFailed;
    const SArchivedMeeting* stored = retrieve ? m_store.Find(retrieve->meetingId) : nullptr;
    if (!stored) {
        reply(answer.Build());
        return true;
    }
    answer.meetingId = stored->id;
    if (!CheckGuess(client, stored->id, retrieve->password, stored->passwordHash)) {
        answer.status = archive::kWrongSecret;
        reply(answer.Build());
        return client.failures < kMaxClientFailures;
    }
    const std::time_t now = std::time(nullptr);
    if ((stored->availableFrom && now < stored->availableFrom) || (stored->availableTo && now > stored->availableTo)) {
        answer.status = archive::kNotAvailableNow;
        answer.period = Range(*stored);
        reply(answer.Build());
        return true;
    }
    const std::string path = m_downloads.Offer(m_store.FilePath(stored->id));
    if (path.empty() || client.downloadHost.empty()) {
        reply(answer.Build());
        return true;
    }
    answer.status = archive::kDone;
    answer.fileSize = stored->size;
    answer.period = Range(*stored);
    const std::string location = client.downloadHost + path;
    answer.location.assign(location.begin(), location.end());
    reply(answer.Build());
    return true;
}

void CArchiveService::OnQuery(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply)
{
    auto query = SNetMsg165::Parse(message);
    SNetMsg166 answer;
    if (!query) {
        reply(answer.Build());
        return;
    }
    const uint16_t f = query->flags;
    // A look-up by exact name finds any meeting; the searches list only the published.
    const bool exactName = (f & (archive::kByName | archive::kByOwner | archive::kByDate)) == archive::kByName
        && !(f & (archive::kNameStartsWith | archive::kNameContains));
    const std::time_t from = PackedDateToTime(query->from, true);
    const std::time_t to = PackedDateToTime(query->to, false);
    std::vector<const SArchivedMeeting*> found;
    for (const auto& [id, m] : m_store.All()) {
        if (!m.publish && !exactName)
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
        if (!(f & (archive::kByName | archive::kByOwner | archive::kByDate)))
            continue;
        found.push_back(&m);
    }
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
        return query->descending && query->sortKey ? key(b) < key(a) : key(a) < key(b);
    });
    answer.total = static_cast<uint32_t>(found.size());
    for (size_t i = 0; i < found.size() && i < archive::kMaxIdsPerRequest; ++i) {
        answer.ids.push_back(found[i]->id);
        client.known.insert(found[i]->id);
    }
    reply(answer.Build());
}

void CArchiveService::OnAttributes(SArchiveClient& client, std::span<const uint8_t> message, const Reply& reply)
{
    auto request = SNetMsg167::Parse(message);
    if (!request)
        return;
    const size_t n = std::min(request->ids.size(), archive::kMaxIdsPerRequest);
    for (size_t i = 0; i < n; ++i) {
        const SArchivedMeeting* m = m_store.Find(request->ids[i]);
        // Ids are counted up: an unpublished meeting is described only to who found it by name.
        if (!m || (!m->publish && !client.known.count(m->id)))
            continue;
        SNetMsg168 row;
        row.meetingId = m->id;
        row.name = m->name;
        row.publish = m->publish ? 1 : 0;
        row.passwordRequired = m->passwordHash.empty() ? 0 : 1;
        row.codeRequired = m->codeHash.empty() ? 0 : 1;
        row.fileSize = m->size;
        row.period = Range(*m);
        row.archived = Packed(m->archived);
        row.expiry = Packed(m->expiry);
        row.owner = m->owner;
        reply(row.Build());
    }
}

} // namespace kavro::meetingserver
