#pragma once
// The suite timing log: timed events of every suite program go to one shared
// block ("KavroTimingFileMapping", user-only) and are dumped as text lines to
// "KavroSystemLog.txt" in the suite's common data folder. The log is off
// unless the named mutex "KavroSystemLogEnable" exists (the device front end
// holds it while its "KavroSystemLog" setting is on). Every access to the
// block and to the dump file holds the mutex "KavroSystemLogMutex".
//
// Block, little-endian: u32 size, u32 entry count, i64 creation time (seconds
// since 1970), then 20-byte entries {i64 time, u32 tag, u32 event, u32 value}.
// The three u32 are offsets into the block of NUL-terminated narrow strings,
// kept at the end of the block and growing downward (0: no value), so any
// program can read any entry; a reference that does not point at a terminated
// string inside the string area reads as empty.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CSystemLog {

// Opens the log for this process; false when logging is off or the lock or
// block cannot be made. Callers pass 10240.
bool Init(std::uint32_t sizeKB);
// Closes this process's handles (for tests; programs keep them to the end).
void Close();

// The folder of the dump file: "Varnok" in KAVRO_COMMON_DATA_DIR, else in
// $XDG_DATA_HOME or ~/.local/share.
std::filesystem::path DumpFolder();

struct SEntry {
    std::int64_t time = 0;
    std::string tag;
    std::string event;
    bool hasValue = false;
    std::string value;
};
// The entries of a block's bytes, every field checked against the block.
std::vector<SEntry> ReadEntries(const std::uint8_t* block, size_t size);
// One dump line without its line feed.
std::string FormatEntry(const SEntry& entry);

inline constexpr std::uint32_t kDefaultSizeKB = 10240;
inline constexpr std::uint32_t kMaxSizeBytes = 209715200;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kEntrySize = 20;

} // namespace CSystemLog

// Records one entry (tag and event must not be null; value may be); with
// dumpNow the log is dumped to the default file under the same hold of the
// lock. False when the log is not open or the block is full.
bool SystemLogWrite(const char* tag, const char* event, const char* value, bool dumpNow);
// Appends every entry to the dump file (null or empty: "KavroSystemLog.txt")
// and empties the block; false when the log is not open or the file cannot be
// opened.
bool SystemLogDump(const char* fileName);
