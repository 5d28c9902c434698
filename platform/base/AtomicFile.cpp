#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permissions a new file gets from the process's umask (the status file tells it without
// changing it, which umask() itself cannot do safely with other threads running).
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// From this size on, a file that a commit replaces is handed to the release.
constexpr off_t kReplacedFreedApart = off_t { 1 } << 20;

// A hold on the large regular file at path, which a rename over it would otherwise free on the
// renaming thread (for 20 MB, 10-20 ms of the save spent giving its blocks back); -1 for none.
int HoldLargeFile(const std::string& path)
{
    const int held = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0)
        return -1;
    struct stat info { };
    if (::fstat(held, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kReplacedFreedApart) {
        ::close(held);
        return -1;
    }
    return held;
}

// The errors by which a kernel or a file system says it has no unnamed files.
bool RefusesUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Gives the unnamed file behind fd a new unique name beside target; returns 0 or the error.
int LinkUnnamed(int fd, const std::string& target, std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno ? errno : EIO;
        std::string candidate = target + ".~";
        for (unsigned char r : random)
            candidate += letters[r % (sizeof letters - 1)];
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace

CAtomicFile::~CAtomicFile() { Abort(); }

bool CAtomicFile::Open(const CString& path, UINT, CFileException* error)
{
    Abort();
    const std::string target = path.ToUtf8();
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st { };
    const mode_t mode = m_mode ? *m_mode : ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    // An unnamed file in the target's folder: a save killed before its commit leaves nothing
    // behind. File systems without unnamed files get a named temporary, as before; so does a
    // process without /proc, through which the unnamed file gets its name at the commit.
    const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
    int fd = canLink ? ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    std::string temporary;
    if (fd < 0 && canLink && !RefusesUnnamedFiles(errno)) {
        const int failure = errno;
        if (error)
            *error = CFileException(CFileException::OsErrorToException(failure), failure, path);
        return false;
    }
    if (fd < 0) {
        temporary = target + ".~XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = CFileException(CFileException::OsErrorToException(errno), errno, path);
            return false;
        }
    }
    ::fchmod(fd, mode);
    m_fd = fd;
    m_unsynced = 0;
    m_path = path;
    m_target = path;
    m_temporary = temporary;
    return true;
}

void CAtomicFile::Write(const void* buffer, UINT count)
{
    CFile::Write(buffer, count);
    // The disk writes what is there while the rest is made: the sync of the commit, which a
    // large document otherwise spent waiting for all of it, is left the last few megabytes.
    // Only a hint: the sync still makes the file durable.
    constexpr ULONGLONG kStartWritingBytes = 4u << 20;
    m_unsynced += count;
    if (m_unsynced >= kStartWritingBytes) {
        m_unsynced = 0;
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void CAtomicFile::Commit()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    int failure = 0;
    if (::fsync(fd) != 0)
        failure = errno;
    // An unnamed file gets a unique name of its own first: the rename below then replaces the
    // target in one step, whatever another save of the same target is doing meanwhile.
    if (!failure && m_temporary.empty())
        failure = LinkUnnamed(fd, m_target.ToUtf8(), m_temporary);
    m_fd = -1;
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = errno;
    const std::string target = m_target.ToUtf8();
    const int replaced = failure || !m_releaseReplaced ? -1 : HoldLargeFile(target);
    if (!failure && ::rename(m_temporary.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure) {
        if (replaced >= 0)
            ::close(replaced);
        RemoveTemporary();
        throw CFileException(CFileException::OsErrorToException(failure), failure, m_target);
    }
    m_temporary.clear();
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (replaced < 0)
        return;
    // The replaced file, no longer named, is freed by this last close.
    auto close = [replaced] { ::close(replaced); };
    try {
        m_releaseReplaced(close);
    } catch (...) {
        close();
    }
}

void CAtomicFile::Abort()
{
    CFile::Abort();
    RemoveTemporary();
}

void CAtomicFile::RemoveTemporary() noexcept
{
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}
