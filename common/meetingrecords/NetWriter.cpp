/*
 * Appends integers byte by byte with shifts, and texts after conversion to the ANSI code page, to
 * the one vector m_bytes. Take() moves that vector out, so it belongs after the last field.
 */
#include "common/meetingrecords/NetWriter.h"

#include "platform/base/CodePage.h"

namespace kavro::meetings {

void CNetWriter::u16(uint16_t v)
{
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    m_bytes.push_back(static_cast<uint8_t>(v));
}

void CNetWriter::u32(uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void CNetWriter::u16le(uint16_t v)
{
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CNetWriter::u32le(uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(v >> shift));
}

// Writes the low 24 bits and drops the top byte: 0x123456 goes out as 56 34 12 (hex).
void CNetWriter::u24le(uint32_t v)
{
    for (int shift = 0; shift < 24; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void CNetWriter::text(const std::u16string& s)
{
    std::string ansi = Utf16ToAnsi(s);
    // An embedded 0 would end the text early on the other side; cut there.
    ansi = ansi.substr(0, ansi.find('\0'));
    m_bytes.insert(m_bytes.end(), ansi.begin(), ansi.end());
    m_bytes.push_back(0);
}

void CNetWriter::fixedText(const std::u16string& s, size_t n)
{
    // For a field of no bytes, n - 1 below would wrap around.
    if (n == 0)
        return;
    std::string ansi = Utf16ToAnsi(s);
    ansi = ansi.substr(0, ansi.find('\0'));
    // The limit counts ANSI bytes, hence the conversion first. With n = 4, "abcdef" is cut to
    // "abc" and one 0, while "a" is followed by three.
    if (ansi.size() > n - 1)
        ansi.resize(n - 1);
    m_bytes.insert(m_bytes.end(), ansi.begin(), ansi.end());
    m_bytes.insert(m_bytes.end(), n - ansi.size(), 0);
}

} // namespace kavro::meetings
