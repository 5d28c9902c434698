/*
 * Wraps one POSIX descriptor, with m_fd below zero meaning closed. Open sets the descriptor and
 * path together, and the path then goes into the exceptions that later calls throw. Reads and
 * writes loop until the whole count is done, so callers need not handle short transfers. Close
 * reports a failure, while Abort and the destructor let go silently.
 */
#include "platform/base/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile(const CString& path, UINT openFlags)
{
    CFileException error;
    if (!Open(path, openFlags, &error))
        throw error;
}

// A virtual call in a destructor runs this class's own Abort, so a derived class with more to undo
// needs its own destructor, as CAtomicFile has.
CFile::~CFile() { Abort(); }

bool CFile::Open(const CString& path, UINT openFlags, CFileException* error)
{
    // Whatever was open is dropped first, and stays dropped even if the new open fails.
    Abort();
    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        // modeNoTruncate matters only together with modeCreate; without modeCreate an existing
        // file keeps its contents anyway.
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    const std::string native = path.ToUtf8();
    int fd;
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(errno), errno, path);
        return false;
    }
    // Linux lets a directory be opened for reading, and the error would surface only at the first
    // Read, so it is refused here.
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = CFileException(CFileException::accessDenied, EISDIR, path);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void CFile::ThrowOsError(int error) const
{
    throw CFileException(CFileException::OsErrorToException(error), error, m_path);
}

// Returns less than count only at the end of the file: asked for 10 bytes with 6 left, it reads 6,
// then gets 0 and returns 6.
UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    UINT done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Returns only when every byte went. If 4096 of 10000 are taken, the next pass offers the other
// 5904; after an exception, part of the buffer may already be in the file.
void CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    UINT done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    // Any value other than current or end counts from the start of the file.
    const int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    const off_t p = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (p < 0)
        throw CFileException(CFileException::badSeek, errno, m_path);
    return static_cast<ULONGLONG>(p);
}

ULONGLONG CFile::GetLength() const
{
    // Asking fstat leaves the file position alone, which seeking to the end would not.
    struct stat st { };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        throw CFileException(CFileException::invalidFile, errno, m_path);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length)
{
    if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        ThrowOsError(m_fd < 0 ? EBADF : errno);
}

ULONGLONG CFile::GetPosition() const
{
    const off_t p = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
    if (p < 0)
        throw CFileException(CFileException::invalidFile, errno, m_path);
    return static_cast<ULONGLONG>(p);
}

// fsync gives EINVAL or EROFS for descriptors that cannot be synced, such as pipes, so those two
// do not count as failures.
void CFile::Flush()
{
    // Data reaches the disk before callers rename a finished file over the old one.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared before the close, because Linux releases the descriptor even when close reports an
    // error. A second close could hit a descriptor another thread has just been given, which is
    // also why EINTR is not retried.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CFile::Remove(const CString& path) noexcept { return ::unlink(path.ToUtf8().c_str()) == 0; }

// Replaces an existing target in one step, but returns false when the two paths lie on different
// file systems.
bool CFile::Rename(const CString& from, const CString& to) noexcept
{
    return ::rename(from.ToUtf8().c_str(), to.ToUtf8().c_str()) == 0;
}
