#pragma once
// The archive's files are the server's alone: its folder is 0700 and every file in it 0600,
// created so from the first byte (never widened by the umask, never through a link someone
// planted). A file is written to a new temporary name in the folder and renamed over its target
// once flushed, so a crash leaves the old file or the whole new one, and at worst a temporary
// that the next start removes.

#include <cstdint>
#include <span>
#include <string>

namespace kavro::meetingserver {

// Makes the folder (and its parents) when missing; the folder itself must belong to this user,
// and is set to 0700. False when it cannot be used so.
bool EnsurePrivateFolder(const std::string& folder);
// Sets an existing file of the folder to 0600 (a file left by an older server); false when it
// is not a regular file of this user.
bool MakePrivate(const std::string& path);
// Whether a name in the folder is one of the temporaries below.
bool IsTemporaryName(const std::string& name);

class CPrivateFile {
public:
    CPrivateFile() = default;
    ~CPrivateFile(); // a file not committed is removed
    CPrivateFile(const CPrivateFile&) = delete;
    CPrivateFile& operator=(const CPrivateFile&) = delete;

    // A new temporary file in the folder, 0600, created exclusively.
    bool Create(const std::string& folder);
    bool IsOpen() const { return m_fd >= 0; }
    bool Write(std::span<const uint8_t> bytes);
    uint64_t Size() const { return m_size; }
    // Flushes it and renames it over target (in the same folder); the folder's entry is
    // flushed too. False, with the temporary removed, when any step fails.
    bool Commit(const std::string& target);
    void Abort();

    // Writes a whole file crash-safe.
    static bool WriteWhole(const std::string& folder, const std::string& target, std::span<const uint8_t> bytes);

private:
    int m_fd = -1;
    std::string m_folder;
    std::string m_path;
    uint64_t m_size = 0;
};

} // namespace kavro::meetingserver
