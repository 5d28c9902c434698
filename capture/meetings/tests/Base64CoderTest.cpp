/*
 * Checks Base64Coder in both directions against a table, then its tolerance of whitespace and
 * missing padding.
 */
#include "capture/meetings/Base64Coder.h"

#include <gtest/gtest.h>

using kavro::meetings::Base64Coder;

TEST(Base64Coder, EncodesAndDecodesTheStandardVectors)
{
    struct Case {
        std::string plain;
        std::string encoded;
    };
    // The last row contains a zero byte, so its length is given explicitly; its encoding also
    // covers the '/' character.
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xff\xfe\x00", 3), "//4A" },
    };
    for (const auto& c : cases) {
        Base64Coder coder;
        coder.Encode(c.plain);
        EXPECT_EQ(coder.GetEncoded(), c.encoded);
        coder.Decode(c.encoded);
        EXPECT_EQ(std::string(coder.GetDecoded().begin(), coder.GetDecoded().end()), c.plain);
    }
    Base64Coder coder;
    // Whitespace is dropped; a short last group decodes from what is there.
    coder.Decode("Zm9v\r\n YmE");
    // The last group, YmE, has three characters and so 18 bits, enough for the two bytes "ba".
    EXPECT_EQ(std::string(coder.GetDecoded().begin(), coder.GetDecoded().end()), "fooba");
}
