/*
 * Writes and reads little-endian fields at byte offsets in one growing buffer. Writers extend the
 * buffer before storing, so fields may be written in any order. Numeric readers all rest on the
 * bounds check in U16 and return nullopt when a field doesn't fit, while text and slices are cut
 * short instead.
 */
#include "common/protocol/ProtocolBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavro::protocol {

void CProtocolBuffer::Grow(size_t end)
{
    // Only ever lengthens, so writing an early field last keeps the later ones. Gaps read as zero:
    // PutU32 at offset 8 of an empty buffer leaves 12 bytes, the first 8 zero.
    if (m_bytes.size() < end)
        m_bytes.resize(end, 0);
}

void CProtocolBuffer::PutU16(size_t offset, std::uint16_t v)
{
    Grow(offset + 2);
    m_bytes[offset] = static_cast<std::uint8_t>(v);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void CProtocolBuffer::PutU32(size_t offset, std::uint32_t v)
{
    PutU16(offset, static_cast<std::uint16_t>(v));
    PutU16(offset + 2, static_cast<std::uint16_t>(v >> 16));
}

void CProtocolBuffer::PutDouble(size_t offset, double v)
{
    // Keeps the exact bit pattern, low half first: 1.0 ends in the bytes F0 3F.
    auto bits = std::bit_cast<std::uint64_t>(v);
    PutU32(offset, static_cast<std::uint32_t>(bits));
    PutU32(offset + 4, static_cast<std::uint32_t>(bits >> 32));
}

void CProtocolBuffer::PutBytes(size_t offset, const std::uint8_t* bytes, size_t size)
{
    // May reallocate, so the source must not point into this buffer. With size 0 the buffer still
    // grows to offset, but the source is not touched.
    Grow(offset + size);
    if (size)
        std::memcpy(m_bytes.data() + offset, bytes, size);
}

void CProtocolBuffer::PutText(size_t offset, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        PutU16(offset + 2 * i, text[i]);
    // Text of n units takes 2n + 2 bytes; the caller must keep that within the field, as no limit
    // is applied here.
    PutU16(offset + 2 * text.size(), 0);
}

std::optional<std::uint16_t> CProtocolBuffer::U16(size_t offset) const
{
    // Subtracting after the first test avoids the wraparound that offset + 2 could suffer near the
    // top of size_t.
    if (offset > m_bytes.size() || m_bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
}

std::optional<std::uint32_t> CProtocolBuffer::U32(size_t offset) const
{
    auto lo = U16(offset);
    auto hi = U16(offset + 2);
    // With only 3 bytes left the low half reads but the high half fails, so no partial value
    // escapes.
    if (!lo || !hi)
        return std::nullopt;
    return *lo | (static_cast<std::uint32_t>(*hi) << 16);
}

std::optional<std::int32_t> CProtocolBuffer::I32(size_t offset) const
{
    auto v = U32(offset);
    if (!v)
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<double> CProtocolBuffer::Double(size_t offset) const
{
    auto lo = U32(offset);
    auto hi = U32(offset + 4);
    if (!lo || !hi)
        return std::nullopt;
    return std::bit_cast<double>(*lo | (static_cast<std::uint64_t>(*hi) << 32));
}

std::u16string CProtocolBuffer::Text(size_t offset, size_t maxUnits) const
{
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        auto unit = U16(offset + 2 * i);
        // A missing terminator is no error: the text ends at maxUnits or at the last whole unit.
        if (!unit || *unit == 0)
            break;
        text += static_cast<char16_t>(*unit);
    }
    return text;
}

std::vector<std::uint8_t> CProtocolBuffer::Slice(size_t offset, size_t size) const
{
    if (offset >= m_bytes.size())
        return {};
    // Clamping first keeps offset + size within the buffer: 100 bytes asked at offset 8 of 10
    // gives 2.
    size = std::min(size, m_bytes.size() - offset);
    return { m_bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        m_bytes.begin() + static_cast<std::ptrdiff_t>(offset + size) };
}

} // namespace kavro::protocol
