/*
 * Keeps timed events in a shared memory block and turns them into text lines. Init makes the named
 * lock and then, while holding it, opens or creates the block; writing and dumping return false
 * until both exist. Each of them takes the process mutex first and the named lock second, and
 * works on the block only under both. Entries grow up from the header while their strings grow
 * down from the end, and the block is full when the two would meet. A dump appends the entries to
 * a file and sets the count to zero, which frees the whole block again.
 */
#include "common/SystemLog.h"

#include "platform/base/LittleEndian.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/SharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace CSystemLog {

namespace {

    constexpr const char* kEnableMutex = "KavroSystemLogEnable";
    constexpr const char* kLockMutex = "KavroSystemLogMutex";
    constexpr const char* kBlockName = "KavroTimingFileMapping";
    constexpr const char* kDefaultDumpFile = "KavroSystemLog.txt";
    constexpr size_t kMaxStringLength = 255;

    struct SState {
        std::mutex mutex; // the threads of this process, before the named lock
        std::unique_ptr<kavro::CNamedMutex> lock;
        std::unique_ptr<kavro::CSharedMemory> block;
        std::filesystem::path dumpFolder;
    };

    // Built on first use, so a call made during another object's static construction still finds
    // it ready.
    SState& State()
    {
        static SState state;
        return state;
    }

    void DebugOutput(const char* text) { std::fputs(text, stderr); }

    // A diagnostic with the last error code in place of its %d.
    void DebugOutputWithError(const char* format)
    {
        // errno is read here, so call this straight after the failure, before anything else can
        // change it. The format must take exactly one int.
        char text[160];
        std::snprintf(text, sizeof text, format, errno);
        DebugOutput(text);
    }

    // How many entries a block of size bytes can claim to hold.
    std::uint32_t UsableCount(const std::uint8_t* block, size_t size)
    {
        // The count comes from shared memory, so it is capped by what the block can hold: with 100
        // bytes, (100 - 16) / 20 = 4, and a stored count of 9 is used as 4. size must be at least
        // kHeaderSize, or the subtraction wraps.
        std::uint32_t count = LoadLE32(block + 4);
        size_t fit = (size - kHeaderSize) / kEntrySize;
        return count > fit ? static_cast<std::uint32_t>(fit) : count;
    }

    // The lowest string offset in use: strings grow down from the end.
    size_t StringFloor(const std::uint8_t* block, size_t size, std::uint32_t count)
    {
        // No floor is stored in the block; it is worked out from the entries each time, at a cost
        // that grows with their number. With no entries it is the block's end.
        size_t floor = size;
        size_t entriesEnd = kHeaderSize + size_t(count) * kEntrySize;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = block + kHeaderSize + size_t(i) * kEntrySize;
            for (int k = 0; k < 3; ++k) {
                std::uint32_t ref = LoadLE32(e + 8 + 4 * k);
                // A reference of 0 (no value) or one into the entry table is below entriesEnd and
                // must not pull the floor down.
                if (ref >= entriesEnd && ref < floor)
                    floor = ref;
            }
        }
        return floor;
    }

    std::string ReadString(const std::uint8_t* block, size_t size, size_t entriesEnd, std::uint32_t ref)
    {
        if (ref < entriesEnd || ref >= size)
            return {};
        const auto* start = reinterpret_cast<const char*>(block + ref);
        // The search stops at the block's end, so a string without a terminator there reads as
        // empty instead of running past the mapping.
        const void* end = std::memchr(start, 0, size - ref);
        return end ? std::string(start, static_cast<const char*>(end)) : std::string();
    }

    std::string Clip(const char* text) { return std::string(text, strnlen(text, kMaxStringLength)); }

    bool Record(std::uint8_t* block, size_t size, const char* tag, const char* event, const char* value)
    {
        std::uint32_t count = UsableCount(block, size);
        // The header and one more entry must fit.
        if (size_t(count) * kEntrySize + 36 >= size)
            return false;
        // Each string is cut to 255 characters, so with its terminator it takes at most 256 bytes.
        std::string strings[3] = { Clip(tag), Clip(event), value ? Clip(value) : std::string() };
        size_t need = strings[0].size() + 1 + strings[1].size() + 1 + (value ? strings[2].size() + 1 : 0);
        size_t floor = StringFloor(block, size, count);
        size_t entriesEnd = kHeaderSize + (size_t(count) + 1) * kEntrySize;
        // The table is measured with the new entry included. The first test keeps the unsigned
        // subtraction in the second from wrapping when the floor already lies below that end.
        if (floor < entriesEnd || floor - entriesEnd < need)
            return false;
        std::uint8_t* entry = block + kHeaderSize + size_t(count) * kEntrySize;
        StoreLE64(entry, static_cast<std::uint64_t>(std::time(nullptr)));
        for (int k = 0; k < 3; ++k) {
            if (k == 2 && !value) {
                StoreLE32(entry + 16, 0);
                continue;
            }
            // In an empty 100-byte block, tag "A" goes to offset 98 and event "B" to 96; the table
            // then ends at 36, leaving 60 bytes between.
            floor -= strings[k].size() + 1;
            std::memcpy(block + floor, strings[k].c_str(), strings[k].size() + 1);
            StoreLE32(entry + 8 + 4 * k, static_cast<std::uint32_t>(floor));
        }
        // Raised last, so the header counts the entry only once its fields and strings are in
        // place.
        StoreLE32(block + 4, count + 1);
        return true;
    }

    bool Dump(SState& s, const char* fileName)
    {
        // An absolute fileName replaces the dump folder, as the path operator / does; a relative
        // one lies below it.
        std::filesystem::path path = s.dumpFolder / ((fileName && *fileName) ? fileName : kDefaultDumpFile);
        std::FILE* file = std::fopen(path.c_str(), "a");
        // Returning here leaves the count alone, so the entries stay for a later dump.
        if (!file) {
            DebugOutput("Cannot open dump file\n");
            return false;
        }
        std::uint8_t* block = s.block->Data();
        for (const auto& e : ReadEntries(block, s.block->Size())) {
            std::string line = FormatEntry(e) + "\n";
            std::fwrite(line.data(), 1, line.size(), file);
        }
        std::fclose(file);
        // Only the count is cleared. With no entries StringFloor gives the block's end again, so
        // later strings overwrite the old ones.
        StoreLE32(block + 4, 0);
        return true;
    }

} // namespace

std::filesystem::path DumpFolder()
{
    const char* dir = std::getenv("KAVRO_COMMON_DATA_DIR");
    std::filesystem::path base;
    // A variable that is set but empty counts as unset and the next choice is tried.
    if (dir && *dir)
        base = dir;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = "/tmp";
    return base / "Varnok";
}

std::vector<SEntry> ReadEntries(const std::uint8_t* block, size_t size)
{
    std::vector<SEntry> out;
    if (size < kHeaderSize)
        return out;
    std::uint32_t count = UsableCount(block, size);
    size_t entriesEnd = kHeaderSize + size_t(count) * kEntrySize;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = block + kHeaderSize + size_t(i) * kEntrySize;
        SEntry entry;
        entry.time = static_cast<std::int64_t>(LoadLE64(e));
        entry.tag = ReadString(block, size, entriesEnd, LoadLE32(e + 8));
        entry.event = ReadString(block, size, entriesEnd, LoadLE32(e + 12));
        std::uint32_t valueRef = LoadLE32(e + 16);
        // An empty value still has a string and so an offset other than 0; only a null value
        // stores 0. FormatEntry therefore ends the first with "=" and the second without.
        entry.hasValue = valueRef != 0;
        if (entry.hasValue)
            entry.value = ReadString(block, size, entriesEnd, valueRef);
        out.push_back(std::move(entry));
    }
    return out;
}

std::string FormatEntry(const SEntry& entry)
{
    char when[128] = "";
    std::time_t t = static_cast<std::time_t>(entry.time);
    std::tm local {};
    // When the time cannot be converted, the line starts with an empty time field.
    if (localtime_r(&t, &local))
        std::strftime(when, sizeof when, "%c", &local);
    std::string line = std::string(when) + "," + entry.tag + "," + entry.event;
    if (entry.hasValue)
        line += "=" + entry.value;
    return line;
}

bool Init(std::uint32_t sizeKB)
{
    auto& s = State();
    std::lock_guard guard(s.mutex);
    if (!kavro::CNamedMutex::Exists(kEnableMutex))
        return false;
    if (!s.lock) {
        s.lock = kavro::CNamedMutex::Create(kLockMutex, false);
        if (!s.lock) {
            DebugOutputWithError("CSystemLog::Init: CreateMutex failed: %d\n");
            return false;
        }
    }
    if (!s.lock->Lock())
        return false;
    // 204800 KB is exactly kMaxSizeBytes, so larger requests get that maximum; 10240 KB gives
    // 10485760 bytes.
    size_t size = sizeKB > 204800 ? kMaxSizeBytes : size_t(sizeKB) * 1024;
    bool ok = true;
    if (!s.block) {
        // A block made by another program keeps its own size.
        if (auto existing = kavro::CSharedMemory::Open(kBlockName, kHeaderSize, false)) {
            std::uint32_t existingSize = LoadLE32(existing->Data());
            // The size in the block's header is taken over only within these limits; otherwise the
            // requested size stands.
            if (existingSize >= kHeaderSize && existingSize <= kMaxSizeBytes)
                size = existingSize;
        }
        bool existed = false;
        // A request for 0 KB with no existing block fails here, since not even the header would
        // fit.
        if (size >= kHeaderSize)
            s.block = kavro::CSharedMemory::Create(kBlockName, size, &existed);
        if (!s.block) {
            DebugOutputWithError("CSystemLog::IntInit:CreateFileMapping failed: %d\n");
            ok = false;
        } else {
            s.dumpFolder = DumpFolder();
            // Only a new block gets a header; an existing one keeps the entries other programs
            // have written.
            if (!existed) {
                std::uint8_t* b = s.block->Data();
                StoreLE32(b, static_cast<std::uint32_t>(size));
                StoreLE32(b + 4, 0);
                StoreLE64(b + 8, static_cast<std::uint64_t>(std::time(nullptr)));
            }
            std::error_code ec;
            std::filesystem::create_directories(s.dumpFolder, ec);
        }
    }
    s.lock->Unlock();
    return ok;
}

void Close()
{
    auto& s = State();
    std::lock_guard guard(s.mutex);
    // With both handles gone, writes and dumps return false until Init succeeds again.
    s.block.reset();
    s.lock.reset();
}

} // namespace CSystemLog

bool SystemLogWrite(const char* tag, const char* event, const char* value, bool dumpNow)
{
    auto& s = CSystemLog::State();
    std::lock_guard guard(s.mutex);
    if (!s.lock || !s.block || !tag || !event)
        return false;
    if (!s.lock->Lock())
        return false;
    bool recorded = CSystemLog::Record(s.block->Data(), s.block->Size(), tag, event, value);
    // The dump runs even when the entry did not fit, which empties a full block for the next
    // write; the result still tells whether this entry was recorded.
    if (dumpNow)
        CSystemLog::Dump(s, nullptr);
    s.lock->Unlock();
    return recorded;
}

bool SystemLogDump(const char* fileName)
{
    auto& s = CSystemLog::State();
    std::lock_guard guard(s.mutex);
    // Lock comes last in the test, so no early return leaves it held.
    if (!s.lock || !s.block || !s.lock->Lock())
        return false;
    bool ok = CSystemLog::Dump(s, fileName);
    s.lock->Unlock();
    return ok;
}
