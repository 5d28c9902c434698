/*
 * Converts between raw bytes and Base64 text, with each direction filling its own buffer, which
 * the getters then expose. Encoding takes three bytes at a time and pads the last group; decoding
 * gathers four characters at a time and flushes them as up to three bytes. Every call clears the
 * result of the previous call in the same direction, so a reference taken from a getter shows the
 * new content afterwards.
 */
#include "capture/meetings/Base64Coder.h"

namespace kavro::meetings {

namespace {

    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    uint8_t Sextet(uint8_t c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return 0; // "=" and characters outside the alphabet count as zero bits
    }

} // namespace

void Base64Coder::Encode(std::string_view text)
{
    Encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void Base64Coder::Encode(std::span<const uint8_t> bytes)
{
    m_encoded.clear();
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    m_encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = bytes[i] << 16;
        if (n > 1)
            group |= bytes[i + 1] << 8;
        if (n > 2)
            group |= bytes[i + 2];
        // The three bytes sit in bits 23 to 0 and leave six bits at a time. "AB" makes 0x414200,
        // whose sextets 16, 20 and 8 give "QUI", and the missing third byte gives "=".
        m_encoded.push_back(kAlphabet[group >> 18 & 63]);
        m_encoded.push_back(kAlphabet[group >> 12 & 63]);
        m_encoded.push_back(n > 1 ? kAlphabet[group >> 6 & 63] : '=');
        m_encoded.push_back(n > 2 ? kAlphabet[group & 63] : '=');
    }
}

void Base64Coder::Decode(std::string_view text)
{
    m_decoded.clear();
    uint8_t group[4];
    size_t filled = 0;
    size_t padding = 0;
    auto flush = [&] {
        // One character carries only six bits, too few for a byte, so a lone last one is dropped.
        // This also covers the final call with nothing gathered.
        if (filled < 2)
            return;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 6 | (k < filled ? group[k] : 0);
        // The smaller of two limits: n characters hold n - 1 whole bytes, and each "=" takes one
        // from three. "QQ==" has four characters and two pads, so min(3, 1) keeps one byte, "A";
        // an unpadded "QUI" keeps min(2, 3) = 2, "AB".
        const size_t keep = std::min(filled - 1, 3 - std::min<size_t>(padding, 2));
        for (size_t k = 0; k < keep; ++k)
            m_decoded.push_back(static_cast<uint8_t>(v >> (16 - 8 * k)));
    };
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (IsWhitespace(c))
            continue;
        if (c == '=')
            ++padding;
        group[filled++] = Sextet(c);
        if (filled == 4) {
            flush();
            filled = 0;
            padding = 0;
        }
    }
    flush();
}

} // namespace kavro::meetings
