/*
 * Tests the RTF reader and writer separately and against each other. A table of named documents
 * feeds a round trip of reading, writing and reading again, and the reader tests pick entries from
 * the same table by index, so its order matters. Further tests cover the reader's bounds, unclosed
 * groups, oversized numbers and plain-text conversion. The last one passes the writer's output to
 * unrtf where that is installed.
 */
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failure the
// caller goes on with an empty content, so callers check sizes before indexing where it matters.
CRichTextContent MustRead(const std::string& rtf)
{
    auto content = CRtfReader::Read(rtf);
    EXPECT_TRUE(content.has_value()) << rtf;
    return content.value_or(CRichTextContent {});
}

// The name becomes part of the generated test's name, so it must be unique and made of letters,
// digits or underscores.
struct SRoundTrip {
    const char* name;
    const char* rtf;
};

// Documents as rich-edit controls and other writers make them.
const SRoundTrip kDocuments[] = {
    { "Empty", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}}\pard\f0\fs20\par})" },
    { "PlainWords", R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 Hello world\par})" },
    { "Effects",
        R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"
        R"(\f0\fs24 a\b bold\b0 \i it\i0 \ul under\ulnone \strike gone\strike0\f1\fs36  big\par})" },
    { "Colours",
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\f0\cf1 red\cf2 blue\cf0 auto\par})" },
    { "Paragraphs",
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\qc\f0 centre\par\pard\qr right\par)"
        R"(\pard\li720\ri360\fi-360 indented\par\pard\qj just\par})" },
    { "Bullets",
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard{\pntext\'b7\tab}{\*\pn\pnlvlblt\pnindent0{\pntxtb\'b7}})"
        R"(\f0 one\par{\pntext\'b7\tab}two\par\pard three\par})" },
    { "EscapesAndCodePage",
        R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}}\f0 a\\b\{c\} \'fc\'80\tab x\line y\par})" },
    { "Unicode", R"({\rtf1\ansi\uc1{\fonttbl{\f0 Arial;}}\f0 \u20013?\u-3913?x\uc2\u1488??y\par})" },
    { "EmptyLines", R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 a\par\fs40\par b\par})" },
    { "TabStops", R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\tx720\tx1440\f0 a\tab b\par})" },
    { "SkippedDestinations",
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}}{\*\generator Riched20;})"
        R"({\info{\title x}}{\*\unknown junk}\f0 kept\par})" },
};

class RtfRoundTrip : public ::testing::TestWithParam<SRoundTrip> { };

TEST_P(RtfRoundTrip, ReadWriteReadGivesTheSameText)
{
    const CRichTextContent first = MustRead(GetParam().rtf);
    const std::string written = CRtfWriter::Write(first);
    const CRichTextContent second = MustRead(written);
    // Contents are compared instead of the source bytes, because the writer need not spell a
    // document the way its source did.
    EXPECT_EQ(first, second) << written;
    // Writing again gives the same bytes: the writer has one form per text.
    EXPECT_EQ(written, CRtfWriter::Write(second));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfRoundTrip, ::testing::ValuesIn(kDocuments), [](const auto& info) { return info.param.name; });

TEST(RtfReader, ReadsFormatsTablesAndParagraphs)
{
    // Entry 3 is "Colours"; a document inserted before it would shift this index and the ones
    // below.
    const CRichTextContent c = MustRead(kDocuments[3].rtf);
    ASSERT_EQ(c.paragraphs.size(), 1u);
    const auto& runs = c.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"red");
    EXPECT_FALSE(runs[0].format.autoColour);
    // \cf1 is the first colour after the empty entry 0, and \cf0 returns to automatic.
    EXPECT_EQ(runs[0].format.colour, RGB(255, 0, 0));
    EXPECT_EQ(runs[1].format.colour, RGB(0, 0, 255));
    EXPECT_TRUE(runs[2].format.autoColour);

    const CRichTextContent p = MustRead(kDocuments[4].rtf);
    ASSERT_EQ(p.paragraphs.size(), 4u);
    EXPECT_EQ(p.paragraphs[0].format.alignment, PFA_CENTER);
    EXPECT_EQ(p.paragraphs[1].format.alignment, PFA_RIGHT);
    EXPECT_EQ(p.paragraphs[2].format.startIndent, 720);
    EXPECT_EQ(p.paragraphs[2].format.rightIndent, 360);
    // A negative first-line offset makes a hanging indent: the first line starts at 720 - 360 =
    // 360 twips.
    EXPECT_EQ(p.paragraphs[2].format.firstLineOffset, -360);
    EXPECT_EQ(p.paragraphs[3].format.alignment, PFA_JUSTIFY);

    const CRichTextContent b = MustRead(kDocuments[5].rtf);
    ASSERT_EQ(b.paragraphs.size(), 3u);
    EXPECT_TRUE(b.paragraphs[0].format.bullets);
    // The second paragraph has no \pard, so it keeps the bullet of the first; the \pard before
    // "three" removes it.
    EXPECT_TRUE(b.paragraphs[1].format.bullets);
    EXPECT_FALSE(b.paragraphs[2].format.bullets);
    // The \pntext groups hold a bullet and a tab for simpler readers, and neither may show up in
    // the text.
    EXPECT_EQ(b.PlainText(), u"one\rtwo\rthree");

    const CRichTextContent e = MustRead(kDocuments[2].rtf);
    const auto& er = e.paragraphs[0].runs;
    // One run for each change of format: "a", "bold", "it", "under", "gone" and " big".
    ASSERT_GE(er.size(), 6u);
    EXPECT_EQ(er[0].format.heightTwips, 240);
    EXPECT_TRUE(er[1].format.bold);
    EXPECT_TRUE(er[2].format.italic);
    EXPECT_TRUE(er[3].format.underline);
    EXPECT_TRUE(er[4].format.strikeOut);
    EXPECT_EQ(er.back().format.face, u"Times New Roman");
    EXPECT_EQ(er.back().format.heightTwips, 360);
}

TEST(RtfReader, DecodesCodePageBytesAndUnicodeEscapes)
{
    // Byte FC is ü and byte 80 is the euro sign in code page 1252; \line is read as '\v'.
    EXPECT_EQ(MustRead(kDocuments[6].rtf).PlainText(), u"a\\b{c} \u00FC\u20AC\tx\vy");
    EXPECT_EQ(MustRead(kDocuments[7].rtf).PlainText(), u"\u4E2D\uF0B7x\u05D0y");
}

TEST(RtfReader, RefusesWhatIsNotRtfOrPassesABound)
{
    EXPECT_FALSE(CRtfReader::Read("plain text").has_value());
    EXPECT_FALSE(CRtfReader::Read("").has_value());

    std::string deep = "{\\rtf1 ";
    // 100 nested groups against a default maxDepth of 64.
    for (int i = 0; i < 100; ++i)
        deep += "{";
    deep += "x";
    EXPECT_FALSE(CRtfReader::Read(deep).has_value());

    SRtfReadLimits limits;
    limits.maxFonts = 2;
    // Three fonts pass a limit of two and the whole input is refused; the next line shows that
    // exactly two are still accepted.
    EXPECT_FALSE(CRtfReader::Read("{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}{\\f2 C;}} x}", limits).has_value());
    EXPECT_TRUE(CRtfReader::Read("{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}} x}", limits).has_value());
    limits.maxColours = 2;
    // Each ';' closes an entry, so this table has three colours against a limit of two.
    EXPECT_FALSE(CRtfReader::Read("{\\rtf1{\\colortbl;;;} x}", limits).has_value());
    limits.maxTextUnits = 3;
    EXPECT_FALSE(CRtfReader::Read("{\\rtf1 abcd}", limits).has_value());
    // The input is 10 bytes long, while its two characters stay within the text limit set above,
    // so the byte limit is what refuses it.
    limits.maxBytes = 8;
    EXPECT_FALSE(CRtfReader::Read("{\\rtf1 ab}", limits).has_value());
}

TEST(RtfReader, ClosesGroupsLeftOpenAndClampsHugeNumbers)
{
    const auto open = CRtfReader::Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\b text");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->PlainText(), u"text");
    EXPECT_TRUE(open->paragraphs[0].runs[0].format.bold);

    // Binary data is skipped whole, even when it holds braces and backslashes.
    const auto binary = CRtfReader::Read("{\\rtf1 a{\\*\\blob\\bin3 }{}}b\\bin999999 zz}");
    ASSERT_TRUE(binary.has_value());
    // \bin3 skips the three bytes "}{}", and the next brace closes the group. \bin999999 claims
    // more than is left, so " zz}" is swallowed and only "ab" remains.
    EXPECT_EQ(binary->PlainText(), u"ab");

    const auto huge = CRtfReader::Read("{\\rtf1\\fs99999999999999999999 a\\li-99999999999999 b\\u99999999999 c}");
    ASSERT_TRUE(huge.has_value());
    // A size that wrapped round instead of being clamped could come out zero or negative.
    EXPECT_GT(huge->paragraphs[0].runs[0].format.heightTwips, 0);
}

TEST(RtfWriter, PlainTextEscapesBracesBackslashesAndForeignCharacters)
{
    SRichCharFormat format;
    format.face = u"Arial";
    const std::u16string text = u"C:\\path {x} \u00E9\u4E2D\U0001F600\r\nsecond";
    const std::string rtf = CRtfWriter::PlainTextToRtf(text, format);
    EXPECT_NE(rtf.find("C:\\\\path \\{x\\}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\'e9"), std::string::npos);
    EXPECT_NE(rtf.find("\\u20013?"), std::string::npos);
    // unsigned char matters: as signed char, bytes from 0x80 up would be negative and pass the
    // test.
    for (unsigned char c : rtf)
        EXPECT_LT(c, 0x80) << "RTF stays 7-bit";
    const CRichTextContent back = MustRead(rtf);
    EXPECT_EQ(back.PlainText(), u"C:\\path {x} \u00E9\u4E2D\U0001F600\rsecond");
}

TEST(RtfWriter, OutputOpensInAnotherRtfReader)
{
    const char* unrtf = "/usr/bin/unrtf";
    // The check is skipped, not failed, on machines without the program.
    if (::access(unrtf, X_OK) != 0)
        GTEST_SKIP() << "unrtf is not installed (scripts/install-deps.sh installs it); the check needs it";
    CRichTextContent content = MustRead(kDocuments[2].rtf);
    // The face is left at its default, which adds the third font expected below to Arial and Times
    // New Roman.
    SRichCharFormat red;
    red.autoColour = false;
    red.colour = RGB(255, 0, 0);
    content.Append(u"\r", red);
    content.Append(u"r\u00E9d {braces} back\\slash", red);
    // The process id keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kavro-unrtf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "ours.rtf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // unrtf opens it.
    std::ofstream(file, std::ios::binary) << CRtfWriter::Write(content);

    // Error output is captured as well, so that a failed expectation prints it.
    const std::string command = std::string(unrtf) + " --text " + file.string() + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    EXPECT_NE(output.find("bold"), std::string::npos) << output;
    EXPECT_NE(output.find("font table contains 3 fonts"), std::string::npos) << output;
    // The pieces must join without gaps: a space that only ends a control word must not turn into
    // text, while the real one before "big" must stay.
    EXPECT_NE(output.find("abolditundergone big"), std::string::npos) << output;
    // Starts after the é, so the check does not depend on how unrtf prints that character.
    EXPECT_NE(output.find("d {braces} back\\slash"), std::string::npos) << output;
}

} // namespace
