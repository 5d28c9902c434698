#include "platform/system/SharedMemory.h"

#include "platform/system/FileLock.h"
#include "platform/system/NamedObjectFiles.h"
#include "platform/system/SystemPaths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

    std::uint64_t Fnv1a(std::string_view text)
    {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : text) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        return h;
    }

    std::string Hex64(std::uint64_t v)
    {
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
        return buffer;
    }

    // The object must be the user's alone and hold at least size bytes.
    bool Acceptable(int fd, size_t size)
    {
        struct stat st { };
        if (::fstat(fd, &st) != 0)
            return false;
        if (st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
            return false;
        return st.st_size >= 0 && static_cast<size_t>(st.st_size) >= size;
    }

} // namespace

std::string CSharedMemory::PosixName(std::string_view name)
{
    // The folder's hash keeps redirected sessions apart; a long name is hashed
    // as well so the result stays within NAME_MAX.
    std::string folder = Hex64(Fnv1a(ObjectDirectory().native()));
    std::string file = ObjectFileName(name);
    if (file.size() > 160)
        file = Hex64(Fnv1a(file));
    return "/kavro-" + std::to_string(::geteuid()) + "-" + folder + "-" + file;
}

CSharedMemory::~CSharedMemory()
{
    if (m_view)
        ::munmap(m_view, m_size == 0 ? 1 : m_size);
    if (m_presenceFd < 0)
        return;
    // The last handle removes the object, as the kernel would. Openers take the
    // guard before they lock the presence file, so none can slip in between.
    auto guardFile = m_presenceFile;
    guardFile += ".guard";
    int guard = ::open(guardFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard >= 0)
        FlockRetry(guard, LOCK_EX);
    if (guard >= 0 && FlockRetry(m_presenceFd, LOCK_EX | LOCK_NB) == 0)
        ::shm_unlink(m_posixName.c_str());
    ::close(m_presenceFd);
    if (guard >= 0)
        ::close(guard);
}

std::unique_ptr<CSharedMemory> CSharedMemory::Create(std::string_view name, size_t size, bool* alreadyExisted)
{
    return Attach(name, size, true, true, alreadyExisted);
}

std::unique_ptr<CSharedMemory> CSharedMemory::Open(std::string_view name, size_t size, bool writable)
{
    return Attach(name, size, false, writable, nullptr);
}

std::unique_ptr<CSharedMemory> CSharedMemory::Attach(
    std::string_view name, size_t size, bool create, bool writable, bool* alreadyExisted)
{
    if (alreadyExisted)
        *alreadyExisted = false;
    if (name.empty())
        return nullptr;
    auto file = detail::ObjectFile(name, ".shm");
    if (file.empty())
        return nullptr;
    std::string posix = PosixName(name);
    bool created = false;
    int presence = detail::AcquirePresence(file, create, &created, [&](int) {
        // No handle holds the name: whatever object is left belongs to a dead
        // session and is replaced by a fresh, zero-filled one.
        ::shm_unlink(posix.c_str());
        int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        if (!ok)
            ::shm_unlink(posix.c_str());
        return ok;
    });
    if (presence < 0)
        return nullptr;
    int fd = ::shm_open(posix.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0 || !Acceptable(fd, size)) {
        if (fd >= 0)
            ::close(fd);
        ::close(presence);
        return nullptr;
    }
    void* view
        = ::mmap(nullptr, size == 0 ? 1 : size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        ::close(presence);
        return nullptr;
    }
    if (alreadyExisted)
        *alreadyExisted = !created;
    return std::unique_ptr<CSharedMemory>(
        new CSharedMemory(presence, file, posix, static_cast<std::uint8_t*>(view), size, writable));
}

} // namespace kavro
