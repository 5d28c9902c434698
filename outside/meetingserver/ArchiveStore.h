#pragma once
// The meetings the server keeps in its archive: one file per meeting and an
// index of their attributes, both in the archive folder and both written
// crash-safe. Passwords and security codes are held as salted hashes only.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavro::meetingserver {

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
    };

    // The folder is created when missing; Load reads what it holds.
    CArchiveStore(std::string folder, SLimits limits);
    CArchiveStore(std::string folder)
        : CArchiveStore(std::move(folder), SLimits {})
    {
    }
    bool Load();
    const std::string& Folder() const { return m_folder; }

    // Keeps a new meeting and its file; the id is the store's. Nothing when
    // the quota, the count or the disk refuses it.
    std::optional<uint32_t> Add(SArchivedMeeting meeting, std::span<const uint8_t> file);
    bool Update(const SArchivedMeeting& meeting);
    bool Remove(uint32_t id);
    // Meetings whose expiry day has passed go.
    void RemoveExpired(std::time_t now);

    const SArchivedMeeting* Find(uint32_t id) const;
    const SArchivedMeeting* FindByName(const std::u16string& name) const;
    bool HasRoomFor(uint64_t bytes) const;
    // A name like `name` that no meeting has.
    std::u16string FreeName(const std::u16string& name) const;
    const std::map<uint32_t, SArchivedMeeting>& All() const { return m_meetings; }
    std::string FilePath(uint32_t id) const;

private:
    bool SaveIndex();

    std::string m_folder;
    SLimits m_limits;
    std::map<uint32_t, SArchivedMeeting> m_meetings;
    uint32_t m_nextId = 1;
    uint64_t m_bytes = 0;
};

} // namespace kavro::meetingserver
