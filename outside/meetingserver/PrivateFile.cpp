/*
 * Puts a file in place in one step: Create opens a randomly named temporary, Write appends to it,
 * and Commit flushes, closes and renames it over the target. The open descriptor and the
 * temporary's path are the state they share; Write and Commit refuse without a descriptor, and
 * Abort, which the destructor and Create also run, clears both. The free functions check and
 * change modes through an open descriptor, so both steps concern the same object even if the name
 * is replaced meanwhile.
 */
#include "outside/meetingserver/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::meetingserver {

namespace {

    constexpr const char* kTemporaryPrefix = ".part-";

    // A rename changes the folder, so flushing the file alone does not put its new name on disk.
    // Failure goes unreported, as the rename has already happened.
    void SyncFolder(const std::string& folder)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

} // namespace

bool EnsurePrivateFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    // Parents are made as any folder would be; the archive folder itself is private.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (::mkdir(folder.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // mkdir reports EEXIST for a file or a link too; this open settles it, since O_DIRECTORY
    // refuses the one and O_NOFOLLOW the other.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ours;
}

bool MakePrivate(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which S_ISREG
    // then turns down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st { };
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool IsTemporaryName(const std::string& name) { return name.rfind(kTemporaryPrefix, 0) == 0; }

CPrivateFile::~CPrivateFile() { Abort(); }

bool CPrivateFile::Create(const std::string& folder)
{
    Abort();
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[10];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        std::string path = folder + "/" + kTemporaryPrefix;
        // sizeof counts the closing NUL, so the divisor is 36: byte 37 gives index 1, 'b'.
        for (unsigned char r : random)
            path += letters[r % (sizeof letters - 1)];
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600); // whatever the umask took away, nothing more is given
            m_fd = fd;
            m_folder = folder;
            m_path = std::move(path);
            m_size = 0;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CPrivateFile::Write(std::span<const uint8_t> bytes)
{
    if (m_fd < 0)
        return false;
    // write may take only part: 4096 of 10000 bytes leaves 5904 for the next round.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
        m_size += static_cast<uint64_t>(n);
    }
    return true;
}

bool CPrivateFile::Commit(const std::string& target)
{
    if (m_fd < 0)
        return false;
    const bool synced = ::fsync(m_fd) == 0;
    // On Linux the descriptor is released even when close reports EINTR, so it must not be closed
    // again.
    const bool closed = ::close(m_fd) == 0 || errno == EINTR;
    m_fd = -1;
    if (!synced || !closed || ::rename(m_path.c_str(), target.c_str()) != 0) {
        ::unlink(m_path.c_str());
        m_path.clear();
        return false;
    }
    m_path.clear();
    SyncFolder(m_folder);
    return true;
}

void CPrivateFile::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

bool CPrivateFile::WriteWhole(const std::string& folder, const std::string& target, std::span<const uint8_t> bytes)
{
    CPrivateFile file;
    return file.Create(folder) && file.Write(bytes) && file.Commit(target);
}

} // namespace kavro::meetingserver
