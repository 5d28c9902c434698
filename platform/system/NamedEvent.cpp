/*
 * Implements an event that processes share through a memory-mapped file. Create and Open both go
 * through Attach, which gets a descriptor from AcquirePresence, maps the file and checks its size
 * and magic before building a handle. Set, Reset and Wait then work on the mapped flag under the
 * process-shared mutex, with the condition variable waking sleepers. The descriptor and mapping
 * belong to the handle, whose destructor releases both.
 */
#include "platform/system/NamedEvent.h"

#include "platform/system/NamedObjectFiles.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

// This is the file's content, byte for byte, so processes that share an event must agree on the
// layout.
struct CNamedEvent::Shared {
    std::uint32_t magic;
    std::uint32_t manualReset;
    std::uint32_t signalled;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

namespace {

    constexpr std::uint32_t kEventMagic = 0x4B564556; // "KVEV"

    // Locks the shared mutex; a holder that died leaves the state as it was,
    // which is still a valid event state.
    void LockShared(pthread_mutex_t* m)
    {
        // EOWNERDEAD still means the lock was gained. Unlocking without marking the mutex
        // consistent would make it unusable for everyone.
        if (pthread_mutex_lock(m) == EOWNERDEAD)
            pthread_mutex_consistent(m);
    }

} // namespace

std::unique_ptr<CNamedEvent> CNamedEvent::Attach(
    std::string_view name, bool create, bool manualReset, bool initialState, bool* alreadyExisted)
{
    auto file = detail::ObjectFile(name, ".event");
    bool created = false;
    // A new event's state is set up while the guard keeps everyone else out.
    auto setup = [&](int fd) {
        if (::ftruncate(fd, sizeof(Shared)) != 0)
            return false;
        void* map = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED)
            return false;
        auto* shared = static_cast<Shared*>(map);
        pthread_mutexattr_t ma;
        pthread_mutexattr_init(&ma);
        pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&shared->mutex, &ma);
        pthread_mutexattr_destroy(&ma);
        pthread_condattr_t ca;
        pthread_condattr_init(&ca);
        pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
        // Must be the clock that Wait reads for its deadline; it also keeps changes of the wall
        // clock from stretching or cutting a wait.
        pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
        pthread_cond_init(&shared->cond, &ca);
        pthread_condattr_destroy(&ca);
        shared->manualReset = manualReset ? 1 : 0;
        shared->signalled = initialState ? 1 : 0;
        // Written after the mutex, condition and state are ready, since Attach takes the magic as
        // proof of an event file.
        shared->magic = kEventMagic;
        ::munmap(map, sizeof(Shared));
        return true;
    };
    int fd = detail::AcquirePresence(file, create, &created, setup);
    if (fd < 0)
        return nullptr;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Shared))) {
        ::close(fd); // a short file would fault when mapped
        return nullptr;
    }
    void* map = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* shared = static_cast<Shared*>(map);
    if (shared->magic != kEventMagic) {
        ::munmap(map, sizeof(Shared));
        ::close(fd);
        return nullptr;
    }
    if (alreadyExisted)
        *alreadyExisted = !created;
    return std::unique_ptr<CNamedEvent>(new CNamedEvent(fd, shared));
}

std::unique_ptr<CNamedEvent> CNamedEvent::Create(
    std::string_view name, bool manualReset, bool initialState, bool* alreadyExisted)
{
    return Attach(name, true, manualReset, initialState, alreadyExisted);
}

std::unique_ptr<CNamedEvent> CNamedEvent::Open(std::string_view name)
{
    return Attach(name, false, false, false, nullptr);
}

CNamedEvent::~CNamedEvent()
{
    ::munmap(m_shared, sizeof(Shared));
    ::close(m_fd);
}

void CNamedEvent::Set()
{
    LockShared(&m_shared->mutex);
    m_shared->signalled = 1;
    // A manual-reset event stays signalled, so all waiters may pass; an auto-reset one lets a
    // single waiter through. With nobody waiting, the flag stays 1 for a later Wait, and several
    // Sets before it count as one.
    if (m_shared->manualReset)
        pthread_cond_broadcast(&m_shared->cond);
    else
        pthread_cond_signal(&m_shared->cond);
    pthread_mutex_unlock(&m_shared->mutex);
}

void CNamedEvent::Reset()
{
    LockShared(&m_shared->mutex);
    m_shared->signalled = 0;
    pthread_mutex_unlock(&m_shared->mutex);
}

bool CNamedEvent::Wait(int timeoutMs)
{
    timespec deadline {};
    if (timeoutMs >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // The wait takes an absolute time with tv_nsec below one second, hence the carry: 1500 ms
        // from 10.7 s gives 11 s and 1200000000 ns, which becomes 12 s and 200000000 ns.
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    LockShared(&m_shared->mutex);
    // The flag decides, not the wake-up, so spurious wake-ups just wait again. An event already
    // signalled returns without sleeping, even with a time-out of 0.
    while (!m_shared->signalled) {
        int r = timeoutMs < 0 ? pthread_cond_wait(&m_shared->cond, &m_shared->mutex)
                              : pthread_cond_timedwait(&m_shared->cond, &m_shared->mutex, &deadline);
        if (r == EOWNERDEAD)
            pthread_mutex_consistent(&m_shared->mutex);
        else if (r == ETIMEDOUT)
            break;
    }
    // Read again after a time-out, so a Set that came just before the lock was regained still
    // counts.
    bool signalled = m_shared->signalled != 0;
    // Cleared under the same lock that saw it, so two waiters can't both take one signal.
    if (signalled && !m_shared->manualReset)
        m_shared->signalled = 0;
    pthread_mutex_unlock(&m_shared->mutex);
    return signalled;
}

} // namespace kavro
