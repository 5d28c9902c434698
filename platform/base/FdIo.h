#pragma once
// Whole reads and writes on a blocking descriptor, through interrupted calls: the helper
// programs' pipes and the settings store's files.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kavro {

// False when the descriptor fails or takes no more before every byte went.
inline bool WriteFully(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// False when the descriptor fails or ends before size bytes came.
inline bool ReadFully(int fd, void* data, size_t size)
{
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace kavro
