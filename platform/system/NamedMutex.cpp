/*
 * Implements a named mutex on two files: an open presence descriptor keeps the name in existence,
 * while a lock on the owner file means ownership. Create and Open give each handle its own pair of
 * descriptors, and Lock and Unlock track in m_owned whether this handle holds the lock.
 */
#include "platform/system/NamedMutex.h"

#include "platform/system/NamedObjectFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kavro {

CNamedMutex::~CNamedMutex()
{
    Unlock();
    ::close(m_ownerFd);
    ::close(m_presenceFd);
}

std::unique_ptr<CNamedMutex> CNamedMutex::Create(std::string_view name, bool initiallyOwned, bool* alreadyExisted)
{
    auto presence = detail::ObjectFile(name, ".mutex");
    auto owner = detail::ObjectFile(name, ".mutex.owner");
    bool created = false;
    int presenceFd = detail::AcquirePresence(presence, true, &created);
    if (presenceFd < 0)
        return nullptr;
    // Opened separately for each handle, because a flock belongs to the open file: two handles
    // contend even within one process.
    int ownerFd = ::open(owner.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (ownerFd < 0) {
        ::close(presenceFd);
        return nullptr;
    }
    // From here the handle owns both descriptors and its destructor closes them.
    std::unique_ptr<CNamedMutex> mutex(new CNamedMutex(presenceFd, ownerFd));
    // Like the kernel's, initial ownership is only granted to the creator.
    if (created && initiallyOwned)
        mutex->Lock(0);
    if (alreadyExisted)
        *alreadyExisted = !created;
    return mutex;
}

std::unique_ptr<CNamedMutex> CNamedMutex::Open(std::string_view name)
{
    auto presence = detail::ObjectFile(name, ".mutex");
    int presenceFd = detail::AcquirePresence(presence, false, nullptr);
    if (presenceFd < 0)
        return nullptr;
    auto owner = detail::ObjectFile(name, ".mutex.owner");
    int ownerFd = ::open(owner.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (ownerFd < 0) {
        ::close(presenceFd);
        return nullptr;
    }
    return std::unique_ptr<CNamedMutex>(new CNamedMutex(presenceFd, ownerFd));
}

bool CNamedMutex::Exists(std::string_view name) { return Open(name) != nullptr; }

bool CNamedMutex::Lock(int timeoutMs)
{
    // Locks aren't counted: after two calls to Lock, one Unlock releases the mutex.
    if (m_owned)
        return true;
    m_owned = detail::LockExclusive(m_ownerFd, timeoutMs);
    return m_owned;
}

void CNamedMutex::Unlock()
{
    if (m_owned) {
        ::flock(m_ownerFd, LOCK_UN);
        m_owned = false;
    }
}

} // namespace kavro
