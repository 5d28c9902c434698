/*
 * Converts text between UTF-16 and two byte encodings, replacing bad input instead of reporting
 * it. The code page pair shares one table for 0x80..0x9F, indexed by ByteToUnit and searched by
 * UnitToByte. The UTF-8 pair goes through whole code points, because a character above U+FFFF is
 * two units on one side and four bytes on the other.
 */
#include "platform/base/CodePage.h"

#include <array>

namespace kavro {

namespace {

    // 0x80..0x9F of code page 1252; 0 where the code page leaves the byte undefined.
    constexpr std::array<char16_t, 32> kHigh1252 = {
        0x20AC,
        0,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0,
        0x017D,
        0,
        0,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0,
        0x017E,
        0x0178,
    };

    // Only 0x80..0x9F needs the table: 0x80 gives U+20AC, 0x81 has a zero entry and gives U+0081,
    // and 0xE9 stays U+00E9.
    char16_t ByteToUnit(unsigned char b)
    {
        if (b >= 0x80 && b <= 0x9F) {
            char16_t u = kHigh1252[b - 0x80];
            return u ? u : static_cast<char16_t>(b);
        }
        return static_cast<char16_t>(b);
    }

    // Returns -1 for a unit that has no byte, so test the sign before narrowing. U+0080 is such a
    // unit, as its slot holds U+20AC.
    int UnitToByte(char16_t u)
    {
        // Has to come before the search: U+0000 would otherwise match the first zero entry of the
        // table and turn into 0x81.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            return u;
        for (size_t i = 0; i < kHigh1252.size(); ++i) {
            if (kHigh1252[i] == u || (kHigh1252[i] == 0 && u == 0x80 + i))
                return static_cast<int>(0x80 + i);
        }
        return -1;
    }

} // namespace

std::u16string AnsiToUtf16(std::string_view ansi)
{
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        out.push_back(ByteToUnit(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i; // a character outside the BMP: one '?'
            out.push_back('?');
            continue;
        }
        int b = UnitToByte(u);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // These defaults stand for a stray continuation byte or a lead byte of 0xF8 and above: one
        // U+FFFD, one byte consumed.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                len = 1;
            } else {
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths
                // 2, 3 and 4. E2 82 AC runs 0x2, 0x82, 0x20AC.
                char32_t v = c & (0x7F >> len);
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                // The smallest value each length may carry, which refuses overlong forms. C0 80
                // decodes to 0, below 0x80, so len drops to 1 and each of the two bytes yields its
                // own U+FFFD.
                static constexpr char32_t kMin[] = { 0, 0, 0x80, 0x800, 0x10000 };
                if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                    cp = v;
                else
                    len = 1;
            }
        }
        // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give D83D and the low ten, 0x200,
        // give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view t)
{
    std::string out;
    // Only a starting size: a single unit can need three bytes, as U+20AC does.
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so it is written as U+FFFD,
            // the bytes EF BF BD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace kavro
