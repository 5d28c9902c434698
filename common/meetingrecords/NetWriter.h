#pragma once
// Appends the fields of one meeting message in wire order: multi-byte
// integers big-endian unless a method says otherwise, texts in the ANSI code
// page. Every record of the protocol is written through this class so that no
// record depends on the machine's byte order or on struct packing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro::meetings {

class CNetWriter {
public:
    static constexpr bool kReading = false;

    explicit CNetWriter(uint8_t type) { m_bytes.push_back(type); }

    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // The two fields of message 89 and a few others that travel in the
    // sender's own (little-endian) order.
    void u16le(uint16_t v);
    void u32le(uint32_t v);
    void u24le(uint32_t v);
    void raw(const uint8_t* data, size_t n) { m_bytes.insert(m_bytes.end(), data, data + n); }
    template <size_t N> void raw(uint8_t (&data)[N]) { raw(data, N); }
    // Text in the ANSI code page followed by one 0 byte.
    void text(const std::u16string& s);
    // Text in a fixed field of n bytes, truncated and zero-filled; the last
    // byte is always 0.
    void fixedText(const std::u16string& s, size_t n);
    void zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }

    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace kavro::meetings
