#pragma once
// Whole reads and writes on a blocking descriptor, through interrupted calls: the helper
// programs' pipes and the settings store's files.

#include <unistd.h>

#include <algorithm>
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

// Everything the descriptor gives until its end, appended to out (a byte vector or a string).
// False when it fails or gives more than `most` bytes in all: a damaged file or a flooding peer
// is refused rather than read without end.
template <typename Bytes> bool ReadToEnd(int fd, Bytes& out, size_t most)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (static_cast<size_t>(n) > most - std::min(most, out.size()))
            return false;
        out.insert(out.end(), chunk, chunk + n);
    }
}

} // namespace kavro
