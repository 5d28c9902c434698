/*
 * Opens a lock file beside the guarded one and blocks until flock grants it; on failure m_fd stays
 * -1, which Held reports.
 */
#include "platform/system/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kavro {

int FlockRetry(int fd, int operation)
{
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return result;
}

CFileLock::CFileLock(const std::filesystem::path& file, bool exclusive)
{
    auto lockFile = file;
    lockFile += ".lock";
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && FlockRetry(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CFileLock::~CFileLock()
{
    // Closing the descriptor gives up the lock; the lock file stays on disk.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace kavro
