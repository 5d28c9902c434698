/*
 * Decodes message fields through one cursor, m_pos, which starts behind the type byte. The
 * fixed-size reads ask Take for their bytes first and move the cursor only when it agrees. A
 * failure is sticky: m_ok stays false and the cursor rests at the message end, so later reads
 * yield zeros or empty texts. A caller can therefore read a whole record and ask Ok() once
 * afterwards.
 */
#include "common/meetingrecords/NetReader.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kavro::meetings {

CNetReader::CNetReader(std::span<const uint8_t> message)
    : m_message(message)
{
    // With the default m_pos of 1, Remaining() would wrap to a huge size for an empty message, so
    // the cursor goes back to 0.
    if (message.empty()) {
        m_pos = 0;
        m_ok = false;
    }
}

bool CNetReader::Take(size_t n)
{
    if (!m_ok || Remaining() < n) {
        m_ok = false;
        m_pos = m_message.size();
        return false;
    }
    return true;
}

void CNetReader::Skip(size_t n)
{
    if (Take(n))
        m_pos += n;
}

void CNetReader::u8(uint8_t& v)
{
    v = 0;
    if (Take(1))
        v = m_message[m_pos++];
}

void CNetReader::u16(uint16_t& v)
{
    v = 0;
    if (Take(2)) {
        v = static_cast<uint16_t>(m_message[m_pos] << 8 | m_message[m_pos + 1]);
        m_pos += 2;
    }
}

void CNetReader::u32(uint32_t& v)
{
    v = 0;
    if (Take(4)) {
        for (int i = 0; i < 4; ++i)
            v = v << 8 | m_message[m_pos + i];
        m_pos += 4;
    }
}

void CNetReader::i16(int16_t& v)
{
    uint16_t u;
    u16(u);
    v = static_cast<int16_t>(u);
}

void CNetReader::i32(int32_t& v)
{
    uint32_t u;
    u32(u);
    v = static_cast<int32_t>(u);
}

void CNetReader::u16le(uint16_t& v)
{
    v = 0;
    if (Take(2)) {
        v = static_cast<uint16_t>(m_message[m_pos + 1] << 8 | m_message[m_pos]);
        m_pos += 2;
    }
}

void CNetReader::u32le(uint32_t& v)
{
    v = 0;
    if (Take(4)) {
        // Starts with the last byte, which is the highest: the bytes 78 56 34 12 (hex) give
        // 0x12345678.
        for (int i = 3; i >= 0; --i)
            v = v << 8 | m_message[m_pos + i];
        m_pos += 4;
    }
}

void CNetReader::u24le(uint32_t& v)
{
    v = 0;
    if (Take(3)) {
        for (int i = 2; i >= 0; --i)
            v = v << 8 | m_message[m_pos + i];
        m_pos += 3;
    }
}

void CNetReader::raw(uint8_t* data, size_t n)
{
    if (n == 0)
        return; // an empty field may come with no buffer at all
    if (Take(n)) {
        std::memcpy(data, m_message.data() + m_pos, n);
        m_pos += n;
    } else {
        std::memset(data, 0, n);
    }
}

void CNetReader::text(std::u16string& s)
{
    s.clear();
    if (!m_ok)
        return;
    // A text takes at least one byte, if only its 0, so one that is missing entirely fails the
    // read.
    if (AtEnd()) {
        m_ok = false;
        return;
    }
    const uint8_t* begin = m_message.data() + m_pos;
    const uint8_t* end = m_message.data() + m_message.size();
    const uint8_t* nul = std::find(begin, end, uint8_t { 0 });
    s = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(nul - begin)));
    // A text cut by the message end is kept; there is no terminator to skip.
    m_pos = static_cast<size_t>((nul == end ? end : nul + 1) - m_message.data());
}

void CNetReader::fixedText(std::u16string& s, size_t n)
{
    s.clear();
    if (!Take(n))
        return;
    const uint8_t* begin = m_message.data() + m_pos;
    const uint8_t* nul = std::find(begin, begin + n, uint8_t { 0 });
    s = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(nul - begin)));
    // The whole field is consumed wherever its 0 stands: with n = 8, a text of two characters
    // still moves the cursor by 8.
    m_pos += n;
}

} // namespace kavro::meetings
