#pragma once
// A named mutex shared by the processes of one user, in place of the kernel's
// named mutexes. Names follow the suite's ("Global\KavroDeviceService-
// MainAppMutex"); the "Global\" and "Local\" prefixes name the same object,
// since every object here belongs to the current user. The files behind it live
// in ObjectDirectory(), a folder only the user can enter.
//
// A mutex exists while some handle to it is open: each handle holds a shared
// lock on "<name>.mutex", so the mutex disappears when its last holder closes
// it or dies, as a kernel object would. Ownership is an exclusive lock on
// "<name>.mutex.owner", dropped by the kernel if the owner dies.

#include <memory>
#include <string_view>

namespace kavro {

class CNamedMutex {
public:
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates the mutex or opens the existing one; alreadyExisted tells which.
    // Null when the object folder or files cannot be made.
    static std::unique_ptr<CNamedMutex> Create(
        std::string_view name, bool initiallyOwned, bool* alreadyExisted = nullptr);
    // Opens a mutex that some handle holds; null when none does.
    static std::unique_ptr<CNamedMutex> Open(std::string_view name);
    static bool Exists(std::string_view name);

    // Takes ownership, waiting at most timeoutMs (negative: without limit).
    // Ownership belongs to this handle, not to a thread.
    bool Lock(int timeoutMs = -1);
    void Unlock();
    bool IsOwned() const { return m_owned; }

private:
    CNamedMutex(int presenceFd, int ownerFd)
        : m_presenceFd(presenceFd)
        , m_ownerFd(ownerFd)
    {
    }

    int m_presenceFd;
    int m_ownerFd;
    bool m_owned = false;
};

} // namespace kavro
