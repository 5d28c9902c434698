/*
 * Opens, makes and fills folders relative to descriptors that COwnFolder owns and closes. Open
 * gives the first folder from a path, OpenOrMake steps from it to a folder inside, and WriteFile
 * puts a file into the one reached. Failures come back as an empty optional or false, never as a
 * system error code.
 */
#include "platform/base/OwnFolder.h"

#include "platform/base/FdIo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kavro {

namespace {

    // A name of one entry of a folder: no path, nothing that leads out of it.
    bool IsEntryName(const std::string& name)
    {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
            && name.find('\0') == std::string::npos;
    }

    // Asks the open descriptor, not a name, so the answer holds for the very folder used
    // afterwards. A mode of 0750 leaves 050 under the mask 077 and so is not private.
    bool IsOwnFolder(int fd, bool mustBePrivate)
    {
        struct stat st { };
        return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (!mustBePrivate || (st.st_mode & 077) == 0);
    }

} // namespace

COwnFolder::COwnFolder(COwnFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

COwnFolder& COwnFolder::operator=(COwnFolder&& other) noexcept
{
    // Assigning to itself would otherwise close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

COwnFolder::~COwnFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<COwnFolder> COwnFolder::Open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Takes ownership before the check, so a refusal also closes the descriptor.
    COwnFolder folder(fd);
    if (!IsOwnFolder(fd, false))
        return std::nullopt;
    return folder;
}

std::optional<COwnFolder> COwnFolder::OpenOrMake(const std::string& name, bool mustBePrivate) const
{
    if (m_fd < 0 || !IsEntryName(name))
        return std::nullopt;
    const bool made = ::mkdirat(m_fd, name.c_str(), 0700) == 0;
    // An entry that already exists is no failure here; it has to pass the open and the checks
    // below.
    if (!made && errno != EEXIST)
        return std::nullopt;
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    COwnFolder folder(fd);
    // The umask may have taken the owner's own rights away; it cannot have added others'.
    if (made)
        ::fchmod(fd, 0700);
    if (!IsOwnFolder(fd, mustBePrivate))
        return std::nullopt;
    return folder;
}

bool COwnFolder::WriteFile(const std::string& name, std::span<const uint8_t> bytes) const
{
    if (m_fd < 0 || !IsEntryName(name))
        return false;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string temporary;
    int fd = -1;
    // Only a name already taken leads to another try with new random letters; any other error
    // gives up at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        temporary = "." + name + ".~";
        // The size less the terminator is 62, so a byte of 200 picks index 14, the letter O.
        for (unsigned char r : random)
            temporary += kLetters[r % (sizeof kLetters - 1)];
        fd = ::openat(m_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    bool written = WriteFully(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // The close comes first in the expression so that it also runs after a failed write; its own
    // failure counts too.
    written = ::close(fd) == 0 && written;
    // The rename waits until the bytes are flushed. On failure the temporary goes and an earlier
    // file of this name stays as it was.
    if (!written || ::renameat(m_fd, temporary.c_str(), m_fd, name.c_str()) != 0) {
        ::unlinkat(m_fd, temporary.c_str(), 0);
        return false;
    }
    // The new name reaches the disk with the folder's entry.
    ::fsync(m_fd);
    return true;
}

} // namespace kavro
