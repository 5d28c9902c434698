#pragma once
// CFileLock: an flock on "<file>.lock", held for the object's lifetime, shared or exclusive. flock
// locks belong to the open file, so two threads of one process exclude each other too.

#include <filesystem>

namespace kavro {

// flock, again whenever a signal interrupts it: 0 once the lock is taken, as flock returns.
int FlockRetry(int fd, int operation);

class CFileLock {
public:
    CFileLock(const std::filesystem::path& file, bool exclusive);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace kavro
