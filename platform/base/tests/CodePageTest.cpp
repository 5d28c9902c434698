/*
 * Checks conversions between Windows-1252 bytes, UTF-16 and UTF-8: what cannot be encoded becomes
 * a question mark and malformed UTF-8 becomes U+FFFD.
 */
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

using namespace kavro;

TEST(CodePage, AnsiRoundTripsEveryDefinedByte)
{
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(one)), one) << b;
    }
}

TEST(CodePage, Maps1252SpecialsAndReplacesUnknowns)
{
    EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20AC");
    EXPECT_EQ(AnsiToUtf16("\x9F"), u"\u0178");
    EXPECT_EQ(AnsiToUtf16("\xE9"), u"\u00E9");
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u00E9\u4E2D"), "\x80\xE9?");
    // This character takes two UTF-16 code units, a surrogate pair, yet must give a single
    // question mark.
    EXPECT_EQ(Utf16ToAnsi(u"\U0001F600"), "?");
}

TEST(CodePage, Utf8RoundTripAndInvalidBytes)
{
    std::u16string text = u"K\u00E4se \u4E2D \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong form
}
