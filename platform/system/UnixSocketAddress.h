#pragma once
// The address of a Unix socket named by a path; false when the path is empty
// or too long for the address (it would be cut off and name another socket).
// And the mode of the file a socket's bind makes.
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace kavro {

inline bool MakeUnixSocketAddress(const std::filesystem::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.empty() || s.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Gives the file that bind makes for the socket at most `mode` (less the umask): Linux takes it
// from the socket itself. Set before bind, in place of a umask change around it, which would
// change the mode of every file the process's other threads make meanwhile.
inline bool SetSocketFileMode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0; }

} // namespace kavro
