#pragma once
// The meetings the server keeps in its archive: one file per meeting and an
// index of their attributes, both in the archive folder (0700, its files 0600)
// and both written crash-safe. Passwords and security codes are held as
// salted hashes only.
//
// The attributes live in memory on the thread that serves the clients, which
// alone changes them. The index is written by the archive's worker, at most
// once for a burst of changes (a sweep of a thousand expired meetings is one
// write), from a copy the worker takes under the store's lock; a change is
// reported stored once an index with it is on disk. A meeting's file is on
// disk before the index names it, and leaves it only after an index without it.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kavro::meetingserver {

class CArchiveWorker;

struct SArchivedMeeting {
    uint32_t id = 0;
    std::u16string name;
    std::u16string owner;
    bool publish = false;
    std::string passwordHash; // empty: none required
    std::string codeHash; // empty: none required
    std::time_t availableFrom = 0; // 0: no bound
    std::time_t availableTo = 0;
    std::time_t expiry = 0; // 0: until deleted
    std::time_t archived = 0;
    uint32_t size = 0;
};

class CArchiveStore {
public:
    struct SLimits {
        size_t maxArchives = 10000;
        uint64_t quotaBytes = 1ull << 30;
        // What one owner (the name its program gives) may keep: one meeting of the largest size.
        size_t ownerMaxArchives = 1000;
        uint64_t ownerQuotaBytes = 512ull << 20;
        // Room set aside for uploads under way, in all and for one client address (0: a quarter
        // and an eighth of quotaBytes): uploads that never finish hold no more of the archive.
        uint64_t unfinishedBytes = 0;
        uint64_t unfinishedBytesPerAddress = 0;
    };
    using Stored = std::function<void(bool)>;

    CArchiveStore(std::string folder, SLimits limits);
    explicit CArchiveStore(std::string folder)
        : CArchiveStore(std::move(folder), SLimits {})
    {
    }
    ~CArchiveStore();
    CArchiveStore(const CArchiveStore&) = delete;
    CArchiveStore& operator=(const CArchiveStore&) = delete;

    // Makes the folder private (creating it when missing), reads the index,
    // makes the files private and removes temporaries a crash left.
    bool Load();
    // Where the index is written from; without one it is written at once.
    void SetWorker(CArchiveWorker* worker) { m_worker = worker; }
    // Called where each index is written, before it is (tests watch and hold the writing).
    void SetIndexWriteWatch(std::function<void()> watch) { m_indexWriteWatch = std::move(watch); }
    const std::string& Folder() const { return m_folder; }
    std::string FilePath(uint32_t id) const;

    // A new id for a meeting whose file is about to be written; 0 when none is left.
    uint32_t NewId();
    // Takes a meeting whose file FilePath(id) is written already.
    void Insert(SArchivedMeeting meeting, Stored stored = {});
    void Update(const SArchivedMeeting& meeting, Stored stored = {});
    // The meeting leaves the index, then its file goes; `stored` hears of both.
    void Remove(uint32_t id, Stored stored = {});
    // Meetings whose expiry day has passed leave in one index write; their files go after.
    size_t SweepExpired(std::time_t now);
    static bool Expired(const SArchivedMeeting& meeting, std::time_t now);

    // Meetings not expired at `now`.
    const SArchivedMeeting* Find(uint32_t id, std::time_t now) const;
    const SArchivedMeeting* FindByName(const std::u16string& name, std::time_t now) const;
    const std::map<uint32_t, SArchivedMeeting>& All() const { return m_meetings; }
    // Names of meetings on their way in: taken as far as new requests are concerned.
    void HoldName(const std::u16string& name) { m_heldNames.insert(name); }
    void ReleaseName(const std::u16string& name) { m_heldNames.erase(name); }
    bool NameTaken(const std::u16string& name, std::time_t now) const;
    // A name like `name` that no meeting has.
    std::u16string FreeName(const std::u16string& name, std::time_t now) const;

    // Room, counting what is kept and what uploads under way have set aside.
    bool HasRoomFor(uint64_t bytes, const std::u16string& owner) const;
    // Sets room aside for an upload under way from a client address, within the room of the
    // archive and of the owner and the caps on what unfinished uploads hold; false when it does
    // not fit.
    bool Reserve(uint64_t bytes, const std::u16string& owner, const std::string& address);
    void Release(uint64_t bytes, const std::u16string& owner, const std::string& address);
    // The most an unfinished upload from one address may hold (an upload larger cannot finish).
    uint64_t UnfinishedPerAddress() const;

private:
    struct SUsage {
        size_t count = 0;
        uint64_t bytes = 0;
        uint64_t reserved = 0;
    };
    // Asks for an index write; `stored` hears of the first one that holds every change so far.
    void Save(Stored stored);
    // On the worker: the index as the store holds it now.
    std::function<void()> WriteIndex();
    void OnIndexWritten(uint64_t generation, bool ok);
    // `then` follows on this thread once they are gone.
    void RemoveFiles(std::vector<uint32_t> ids, std::function<void()> then = {});
    void Count(const SArchivedMeeting& meeting, int sign);

    std::string m_folder;
    SLimits m_limits;
    CArchiveWorker* m_worker = nullptr;
    std::function<void()> m_indexWriteWatch;
    // Changed on the serving thread under the lock; the worker reads under it.
    mutable std::mutex m_mutex;
    std::map<uint32_t, SArchivedMeeting> m_meetings;
    uint32_t m_nextId = 1;
    uint64_t m_generation = 0; // changes so far
    bool m_saveQueued = false;
    // The serving thread's own.
    uint64_t m_bytes = 0;
    uint64_t m_reserved = 0;
    std::map<std::string, uint64_t> m_reservedByAddress;
    std::map<std::u16string, SUsage> m_usage;
    std::set<std::u16string> m_heldNames;
    std::vector<std::pair<uint64_t, Stored>> m_waiting;
};

} // namespace kavro::meetingserver
