#pragma once
// Numbers of the byte formats, least significant byte first, read from and written to raw bytes
// one by one: never through a cast, so neither alignment nor the host's byte order matters. The
// caller has checked that the bytes are there.

#include <cstdint>

inline std::uint16_t LoadLE16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline std::uint32_t LoadLE32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t LoadLE64(const std::uint8_t* p) noexcept
{
    return std::uint64_t(LoadLE32(p + 4)) << 32 | LoadLE32(p);
}

inline void StoreLE16(std::uint8_t* p, std::uint16_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void StoreLE64(std::uint8_t* p, std::uint64_t v) noexcept
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
