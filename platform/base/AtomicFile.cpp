#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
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

} // namespace

CAtomicFile::~CAtomicFile() { Abort(); }

bool CAtomicFile::Open(const CString& path, UINT, CFileException* error)
{
    Abort();
    const std::string target = path.ToUtf8();
    std::string pattern = target + ".~XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(errno), errno, path);
        return false;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st { };
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd, mode);
    m_fd = fd;
    m_path = path;
    m_target = path;
    m_temporary = pattern;
    return true;
}

void CAtomicFile::Commit()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    int failure = 0;
    if (::fsync(fd) != 0)
        failure = errno;
    m_fd = -1;
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = errno;
    if (!failure && ::rename(m_temporary.c_str(), m_target.ToUtf8().c_str()) != 0)
        failure = errno;
    if (failure) {
        RemoveTemporary();
        throw CFileException(CFileException::OsErrorToException(failure), failure, m_target);
    }
    m_temporary.clear();
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(FolderOf(m_target.ToUtf8()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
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
