/*
 * Turns an object's name into a file path, then uses flock on that file to tell whether the object
 * is alive. The path from ObjectFile, which prepares the folder, goes to AcquirePresence; the
 * descriptor that comes back carries the shared lock and must stay open while the object is held.
 * LockExclusive waits for ownership on a descriptor its caller supplies.
 */
#include "platform/system/NamedObjectFiles.h"

#include "platform/system/FileLock.h"
#include "platform/system/SystemPaths.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace kavro::detail {

std::filesystem::path ObjectFile(std::string_view name, std::string_view suffix)
{
    auto dir = ObjectDirectory();
    if (!EnsurePrivateDirectory(dir))
        return {};
    return dir / (ObjectFileName(name) + std::string(suffix));
}

int AcquirePresence(
    const std::filesystem::path& file, bool create, bool* created, const std::function<bool(int fd)>& setup)
{
    if (created)
        *created = false;
    if (file.empty())
        return -1;
    auto guardFile = file;
    guardFile += ".guard";
    int guard = ::open(guardFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard < 0)
        return -1;
    FlockRetry(guard, LOCK_EX);
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd >= 0) {
        // Shared and exclusive locks exclude each other, so this try succeeds only when no other
        // descriptor holds the object. The later step down to LOCK_SH cannot be raced by another
        // creator, as the guard is still held.
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds the object: it is new.
            bool ok = create && (!setup || setup(fd)) && FlockRetry(fd, LOCK_SH) == 0;
            if (ok && created)
                *created = true;
            if (!ok) {
                ::close(fd);
                fd = -1;
            }
        } else if (FlockRetry(fd, LOCK_SH) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::close(guard);
    return fd;
}

bool LockExclusive(int fd, int timeoutMs)
{
    if (timeoutMs < 0)
        return FlockRetry(fd, LOCK_EX) == 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The try comes before the clock is read, so a limit of 0 still gets one attempt.
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kavro::detail
