#pragma once
// Little-endian fields at fixed offsets of a protocol message. Writing grows
// the message as needed; reading outside the bytes received gives nothing
// (readers check each field against the message size, never trust a length).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::protocol {

class CProtocolBuffer {
public:
    CProtocolBuffer() = default;
    explicit CProtocolBuffer(size_t size)
        : m_bytes(size, 0)
    {
    }
    CProtocolBuffer(const std::uint8_t* bytes, size_t size)
        : m_bytes(bytes, bytes + size)
    {
    }

    size_t Size() const { return m_bytes.size(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    void Resize(size_t size) { m_bytes.resize(size, 0); }

    void PutU16(size_t offset, std::uint16_t v);
    void PutU32(size_t offset, std::uint32_t v);
    void PutI32(size_t offset, std::int32_t v) { PutU32(offset, static_cast<std::uint32_t>(v)); }
    void PutDouble(size_t offset, double v);
    void PutBytes(size_t offset, const std::uint8_t* bytes, size_t size);
    // Writes text as UTF-16LE units followed by one NUL unit.
    void PutText(size_t offset, std::u16string_view text);
    // Writes the header {size of the whole message, code}.
    void PutHeader(std::uint16_t code) { PutU16(0, static_cast<std::uint16_t>(Size())), PutU16(2, code); }

    std::optional<std::uint16_t> U16(size_t offset) const;
    std::optional<std::uint32_t> U32(size_t offset) const;
    std::optional<std::int32_t> I32(size_t offset) const;
    std::optional<double> Double(size_t offset) const;
    // Up to maxUnits UTF-16 units from offset, stopping at a NUL or at the end
    // of the message, whichever comes first.
    std::u16string Text(size_t offset, size_t maxUnits) const;
    // Bytes [offset, offset + size) clamped to the message.
    std::vector<std::uint8_t> Slice(size_t offset, size_t size) const;

private:
    void Grow(size_t end);
    std::vector<std::uint8_t> m_bytes;
};

} // namespace kavro::protocol
