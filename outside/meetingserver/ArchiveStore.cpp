/*
 * Holds the archived meetings' attributes in a map, mirrors them to index.json and counts the room
 * that meetings and uploads take. A change edits the map and the usage totals under the lock,
 * raises the generation and calls Save. WriteIndex then copies the map, writes the copy and
 * returns a step that settles the waiting callbacks on the serving thread. Load comes before other
 * use, since it replaces the map and sets the next id. Lookups take no lock because only the
 * serving thread changes the map.
 */
#include "outside/meetingserver/ArchiveStore.h"

#include "outside/meetingserver/ArchiveWorker.h"
#include "outside/meetingserver/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <unistd.h>

namespace kavro::meetingserver {

namespace {

    constexpr qint64 kMaxIndexBytes = 64 << 20;
    constexpr std::time_t kStoreDay = 86400;

    QString Text(const std::u16string& s) { return QString::fromStdU16String(s); }
    // A missing or non-string value becomes empty text, which for a name makes Load skip the row.
    std::u16string Text(const QJsonValue& v) { return v.toString().left(1000).toStdU16String(); }
    // Negative times become 0, which the record reads as no bound or no expiry.
    std::time_t Time(const QJsonValue& v) { return static_cast<std::time_t>(std::max<qint64>(0, v.toInteger())); }

    // The size is left out on purpose: Load takes it from the meeting's file. Numbers are cast to
    // qint64 because QJsonValue has no unsigned constructor.
    QByteArray IndexBytes(const std::vector<SArchivedMeeting>& meetings, uint32_t next)
    {
        QJsonArray rows;
        for (const SArchivedMeeting& m : meetings) {
            QJsonObject o;
            o["id"] = static_cast<qint64>(m.id);
            o["name"] = Text(m.name);
            o["owner"] = Text(m.owner);
            o["publish"] = m.publish;
            o["password"] = QString::fromStdString(m.passwordHash);
            o["code"] = QString::fromStdString(m.codeHash);
            o["from"] = static_cast<qint64>(m.availableFrom);
            o["to"] = static_cast<qint64>(m.availableTo);
            o["expiry"] = static_cast<qint64>(m.expiry);
            o["archived"] = static_cast<qint64>(m.archived);
            rows.append(o);
        }
        QJsonObject root;
        root["next"] = static_cast<qint64>(next);
        root["meetings"] = rows;
        return QJsonDocument(root).toJson();
    }

} // namespace

CArchiveStore::CArchiveStore(std::string folder, SLimits limits)
    : m_folder(std::move(folder))
    , m_limits(limits)
{
}

CArchiveStore::~CArchiveStore() = default;

std::string CArchiveStore::FilePath(uint32_t id) const { return m_folder + "/" + std::to_string(id) + ".meeting"; }

// With an expiry of 864000 the meeting is still found at 950399 and is expired from 950400 on; 0
// never expires.
bool CArchiveStore::Expired(const SArchivedMeeting& m, std::time_t now)
{
    // Kept until and including its expiry day.
    return m.expiry != 0 && m.expiry + kStoreDay <= now;
}

bool CArchiveStore::Load()
{
    if (!EnsurePrivateFolder(m_folder))
        return false;
    const QDir folder(QString::fromStdString(m_folder));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const std::string path = m_folder + "/" + name.toStdString();
        // What a crash left half written goes; what stays is the server's alone.
        if (IsTemporaryName(name.toStdString()) || name.contains(QLatin1String(".~")))
            ::unlink(path.c_str());
        else
            MakePrivate(path);
    }
    QFile index(QString::fromStdString(m_folder + "/index.json"));
    // No index yet is a normal first start, so the store stays empty and Load succeeds.
    if (!index.exists())
        return true;
    if (!index.open(QIODevice::ReadOnly) || index.size() > kMaxIndexBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(index.readAll());
    std::lock_guard lock(m_mutex);
    m_meetings.clear();
    m_usage.clear();
    m_bytes = 0;
    // Never below 1, because NewId returns 0 to say that no id is left.
    m_nextId = std::max<uint32_t>(1, static_cast<uint32_t>(document.object().value("next").toInteger()));
    for (const QJsonValue& entry : document.object().value("meetings").toArray()) {
        const QJsonObject o = entry.toObject();
        SArchivedMeeting m;
        m.id = static_cast<uint32_t>(o.value("id").toInteger());
        m.name = Text(o.value("name"));
        m.owner = Text(o.value("owner"));
        m.publish = o.value("publish").toBool();
        m.passwordHash = o.value("password").toString().left(200).toStdString();
        m.codeHash = o.value("code").toString().left(200).toStdString();
        m.availableFrom = Time(o.value("from"));
        m.availableTo = Time(o.value("to"));
        m.expiry = Time(o.value("expiry"));
        m.archived = Time(o.value("archived"));
        m.size = static_cast<uint32_t>(QFileInfo(QString::fromStdString(FilePath(m.id))).size());
        // Of rows with the same id the first wins; rows without an id or a name, or past the
        // archive limit, are passed over.
        if (m.id == 0 || m.name.empty() || m_meetings.count(m.id) || m_meetings.size() >= m_limits.maxArchives)
            continue;
        // Guards against reusing the id of a listed meeting: a stored next of 5 with a row of id 9
        // gives 10.
        m_nextId = std::max(m_nextId, m.id + 1);
        // Counted before the emplace, which moves the owner out of the record.
        Count(m, 1);
        m_meetings.emplace(m.id, std::move(m));
    }
    return true;
}

uint32_t CArchiveStore::NewId()
{
    std::lock_guard lock(m_mutex);
    // The highest value is never handed out, so the increment below cannot wrap round to 0.
    if (m_nextId == 0xFFFFFFFFu)
        return 0;
    return m_nextId++;
}

// Adds a record to its owner's usage and to the total, or takes it off when sign is not positive.
// Callers hold the lock and must pass the same owner and size both times, or the totals drift.
// Subtractions stop at 0, since an unsigned wrap would look like a full archive.
void CArchiveStore::Count(const SArchivedMeeting& m, int sign)
{
    SUsage& usage = m_usage[m.owner];
    if (sign > 0) {
        ++usage.count;
        usage.bytes += m.size;
        m_bytes += m.size;
    } else {
        usage.count -= std::min<size_t>(usage.count, 1);
        usage.bytes -= std::min<uint64_t>(usage.bytes, m.size);
        m_bytes -= std::min<uint64_t>(m_bytes, m.size);
    }
}

// The id must be new to the store, because nothing is taken off the usage for a record already
// under it.
void CArchiveStore::Insert(SArchivedMeeting meeting, Stored stored)
{
    {
        std::lock_guard lock(m_mutex);
        Count(meeting, 1);
        const uint32_t id = meeting.id;
        m_meetings[id] = std::move(meeting);
        ++m_generation;
    }
    // Called outside the block above: Save takes the same mutex, which is not recursive.
    Save(std::move(stored));
}

void CArchiveStore::Update(const SArchivedMeeting& meeting, Stored stored)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_meetings.find(meeting.id);
        if (it == m_meetings.end()) {
            if (stored)
                stored(false);
            return;
        }
        // The old record is taken off before it is overwritten, as the owner may change: the
        // former owner loses the meeting's bytes and the new one gains them.
        Count(it->second, -1);
        // An update changes attributes, not the file, so the stored size is kept and the caller's
        // value ignored.
        const uint32_t size = it->second.size;
        it->second = meeting;
        it->second.size = size;
        Count(it->second, 1);
        ++m_generation;
    }
    Save(std::move(stored));
}

void CArchiveStore::Remove(uint32_t id, Stored stored)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_meetings.find(id);
        if (it == m_meetings.end()) {
            if (stored)
                stored(false);
            return;
        }
        Count(it->second, -1);
        m_meetings.erase(it);
        ++m_generation;
    }
    // Reported once the file has gone too, after the index that no longer names it.
    auto indexed = std::make_shared<bool>(false);
    // Shared by two callbacks that both run on the serving thread. The index write is queued ahead
    // of the removal, so its result is in place when the second one reads it.
    Save([indexed](bool ok) { *indexed = ok; });
    RemoveFiles({ id }, [indexed, stored = std::move(stored)] {
        if (stored)
            stored(*indexed);
    });
}

// Collects the ids under one lock and raises the generation once, so the whole sweep needs a
// single index write. Returns how many meetings left; with none expired nothing is written.
size_t CArchiveStore::SweepExpired(std::time_t now)
{
    std::vector<uint32_t> expired;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_meetings.begin(); it != m_meetings.end();) {
            if (Expired(it->second, now)) {
                expired.push_back(it->first);
                Count(it->second, -1);
                it = m_meetings.erase(it);
            } else {
                ++it;
            }
        }
        if (expired.empty())
            return 0;
        ++m_generation;
    }
    Save({});
    // Taken now, because the ids are moved away on the next line.
    const size_t count = expired.size();
    RemoveFiles(std::move(expired));
    return count;
}

void CArchiveStore::RemoveFiles(std::vector<uint32_t> ids, std::function<void()> then)
{
    std::vector<std::string> paths;
    for (uint32_t id : ids)
        paths.push_back(FilePath(id));
    // Runs on the worker, and returns the follow-up rather than calling it, so that the worker can
    // pass it back to the serving thread.
    auto remove = [paths = std::move(paths), then = std::move(then)]() -> std::function<void()> {
        for (const std::string& path : paths)
            ::unlink(path.c_str());
        return then;
    };
    // Queued after the index write that no longer names them.
    if (m_worker) {
        m_worker->Post(std::move(remove));
        return;
    }
    if (auto after = remove())
        after();
}

// Three changes in a burst get generations 1, 2 and 3: the first posts a write, the others find it
// queued, and all three callbacks are settled by the one index of generation 3. A change made
// after the worker's copy finds the flag cleared and posts another write.
void CArchiveStore::Save(Stored stored)
{
    uint64_t generation = 0;
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
        post = !m_saveQueued;
        m_saveQueued = true;
    }
    // Needs no lock: the list is filled here and emptied in OnIndexWritten, both on the serving
    // thread.
    if (stored)
        m_waiting.emplace_back(generation, std::move(stored));
    if (!post)
        return; // the write already waiting takes this change too
    if (m_worker) {
        m_worker->Post([this] { return WriteIndex(); });
        return;
    }
    if (auto then = WriteIndex())
        then();
}

std::function<void()> CArchiveStore::WriteIndex()
{
    if (m_indexWriteWatch)
        m_indexWriteWatch();
    std::vector<SArchivedMeeting> rows;
    uint32_t next = 0;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock as the copy. Cleared earlier, it would cause needless
        // writes; cleared later, a change missing from the copy would count on this write and
        // never reach the disk.
        m_saveQueued = false;
        rows.reserve(m_meetings.size());
        for (const auto& [id, m] : m_meetings)
            rows.push_back(m);
        next = m_nextId;
        generation = m_generation;
    }
    // Building the JSON and writing it happen outside the lock, so the serving thread waits only
    // for the copy.
    const QByteArray bytes = IndexBytes(rows, next);
    const bool ok = CPrivateFile::WriteWhole(m_folder, m_folder + "/index.json",
        std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    return [this, generation, ok] { OnIndexWritten(generation, ok); };
}

// Settles every callback whose change the written index includes. A failed write settles them too,
// with false; later generations wait for their own write.
void CArchiveStore::OnIndexWritten(uint64_t generation, bool ok)
{
    // Callbacks are gathered first and called afterwards, because one may change the store again
    // and so append to m_waiting during the loop.
    std::vector<Stored> done;
    std::erase_if(m_waiting, [&](auto& waiting) {
        if (waiting.first > generation)
            return false;
        done.push_back(std::move(waiting.second));
        return true;
    });
    for (Stored& stored : done)
        stored(ok);
}

// The pointer leads into the map and holds until that meeting is removed or swept. An expired
// meeting counts as absent even before a sweep takes it.
const SArchivedMeeting* CArchiveStore::Find(uint32_t id, std::time_t now) const
{
    auto it = m_meetings.find(id);
    return it == m_meetings.end() || Expired(it->second, now) ? nullptr : &it->second;
}

const SArchivedMeeting* CArchiveStore::FindByName(const std::u16string& name, std::time_t now) const
{
    for (const auto& [id, m] : m_meetings)
        if (m.name == name && !Expired(m, now))
            return &m;
    return nullptr;
}

bool CArchiveStore::NameTaken(const std::u16string& name, std::time_t now) const
{
    return m_heldNames.count(name) || FindByName(name, now);
}

// Numbering starts at 2, and the name is shortened so the result stays within 100 units: " (2)"
// takes 4, leaving 96 for the name. Held names count as taken, so two uploads under way cannot get
// the same one.
std::u16string CArchiveStore::FreeName(const std::u16string& name, std::time_t now) const
{
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::u16string candidate = name.substr(0, 100 - suffix.size()) + std::u16string(suffix.begin(), suffix.end());
        if (!NameTaken(candidate, now))
            return candidate;
    }
}

bool CArchiveStore::HasRoomFor(uint64_t bytes, const std::u16string& owner) const
{
    if (m_meetings.size() >= m_limits.maxArchives || m_bytes + m_reserved + bytes > m_limits.quotaBytes)
        return false;
    auto it = m_usage.find(owner);
    // An owner without a usage entry has nothing kept or reserved, so only the size itself is
    // compared.
    if (it == m_usage.end())
        return bytes <= m_limits.ownerQuotaBytes;
    return it->second.count < m_limits.ownerMaxArchives
        && it->second.bytes + it->second.reserved + bytes <= m_limits.ownerQuotaBytes;
}

uint64_t CArchiveStore::UnfinishedPerAddress() const
{
    return m_limits.unfinishedBytesPerAddress ? m_limits.unfinishedBytesPerAddress : m_limits.quotaBytes / 8;
}

// Checks all limits before changing any total, so a refusal leaves nothing to undo. With the
// default 1 GiB quota, unfinished uploads may hold 256 MiB in all and 128 MiB per address.
bool CArchiveStore::Reserve(uint64_t bytes, const std::u16string& owner, const std::string& address)
{
    const uint64_t inAll = m_limits.unfinishedBytes ? m_limits.unfinishedBytes : m_limits.quotaBytes / 4;
    uint64_t& fromAddress = m_reservedByAddress[address];
    if (!HasRoomFor(bytes, owner) || m_reserved + bytes > inAll || fromAddress + bytes > UnfinishedPerAddress()) {
        // The lookup above created an entry for a new address; dropping it keeps refused requests
        // from growing the map.
        if (fromAddress == 0)
            m_reservedByAddress.erase(address);
        return false;
    }
    fromAddress += bytes;
    m_reserved += bytes;
    m_usage[owner].reserved += bytes;
    return true;
}

// Must get the same bytes, owner and address as the Reserve it undoes, or the three totals no
// longer agree. An address holding nothing more is forgotten.
void CArchiveStore::Release(uint64_t bytes, const std::u16string& owner, const std::string& address)
{
    m_reserved -= std::min(m_reserved, bytes);
    SUsage& usage = m_usage[owner];
    usage.reserved -= std::min(usage.reserved, bytes);
    if (auto it = m_reservedByAddress.find(address); it != m_reservedByAddress.end()) {
        it->second -= std::min(it->second, bytes);
        if (it->second == 0)
            m_reservedByAddress.erase(it);
    }
}

} // namespace kavro::meetingserver
