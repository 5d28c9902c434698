#pragma once
// Reads the fields of one received meeting message. Every read is bounded by
// the message end: a field that does not fit marks the reader failed and
// yields 0, so a short or hostile message can never cause an over-read.
// Texts end at their 0 byte or at the message end, whichever comes first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kavro::meetings {

class CNetReader {
public:
    static constexpr bool kReading = true;

    // The message starts with its type byte, which is skipped.
    explicit CNetReader(std::span<const uint8_t> message);

    void u8(uint8_t& v);
    void u16(uint16_t& v);
    void u32(uint32_t& v);
    void i16(int16_t& v);
    void i32(int32_t& v);
    void u16le(uint16_t& v);
    void u32le(uint32_t& v);
    void u24le(uint32_t& v);
    void raw(uint8_t* data, size_t n);
    template <size_t N> void raw(uint8_t (&data)[N]) { raw(data, N); }
    void text(std::u16string& s);
    void fixedText(std::u16string& s, size_t n);
    void zeros(size_t n) { Skip(n); }
    void Skip(size_t n);

    // How many elements of the given size the rest of the message can hold:
    // list counts are clamped to it.
    size_t Fits(size_t elementSize) const { return elementSize ? Remaining() / elementSize : 0; }
    size_t Remaining() const { return m_message.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_message.size(); }
    bool Ok() const { return m_ok; }
    uint8_t Type() const { return m_message.empty() ? 0 : m_message[0]; }

private:
    bool Take(size_t n);

    std::span<const uint8_t> m_message;
    size_t m_pos = 1;
    bool m_ok = true;
};

} // namespace kavro::meetings
