/*
 * Drives a rich-edit control through streaming, selection, formatting, layout and zoom calls and
 * checks what it reports back. Many tests load the same RTF sample and address it by character
 * position: "plain bold red" fills 0 to 13, the '\r' is 14 and "bullet" starts at 15, so a change
 * to the sample moves the numbers in those tests. Layout tests set a rectangle of their own,
 * because line breaks depend on its width.
 */
#include "platform/richtext/RichEditCtrl.h"
#include "platform/richtext/RtfReader.h"

#include <gtest/gtest.h>

namespace {

// DejaVu Sans is the suite's test font: its metrics are the same everywhere.
const char* kRtf = R"({\rtf1\ansi{\fonttbl{\f0\fswiss DejaVu Sans;}}{\colortbl ;\red255\green0\blue0;})"
                   R"(\pard\qc\f0\fs24 plain \b bold\b0  \cf1 red\cf0\par)"
                   R"(\pard{\pntext\'b7\tab}{\*\pn\pnlvlblt\pnindent0{\pntxtb\'b7}}\li720 bullet\par})";

// The test framework builds a new fixture for each test, so selection, zoom and text limit do not
// carry over.
class RichEditCtrlTest : public ::testing::Test {
protected:
    void SetUp() override { m_edit.SetRect(CRect(0, 0, 400, 300)); }
    CRichEditCtrl m_edit;
};

TEST_F(RichEditCtrlTest, KeepsWhatItStreamsIn)
{
    m_edit.StreamIn(SF_RTF, kRtf);
    EXPECT_EQ(m_edit.GetTextLength(), 21); // "plain bold red" + '\r' + "bullet"
    // The last \par ends the second paragraph without opening a third, so no '\r' follows
    // "bullet".
    EXPECT_EQ(m_edit.GetTextRange(0, -1), u"plain bold red\rbullet");
    // The output is read back and compared as content, since the same text can be spelled in RTF
    // in more than one way.
    const auto back = CRtfReader::Read(m_edit.StreamOut(SF_RTF));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *CRtfReader::Read(kRtf));
    EXPECT_EQ(m_edit.StreamOut(SF_TEXT), "plain bold red\rbullet");
}

TEST_F(RichEditCtrlTest, ReadsTextThatIsNotRtfAsPlainText)
{
    // Without an opening "{\rtf" the braces stay as text, CR LF becomes one '\r', and the byte E9
    // is decoded through the code page.
    m_edit.StreamIn(SF_RTF, "a {b}\r\nc\xE9");
    EXPECT_EQ(m_edit.GetTextRange(0, -1), u"a {b}\rc\u00E9");
}

TEST_F(RichEditCtrlTest, ReportsFormatsAndWhatIsMixedInTheSelection)
{
    m_edit.StreamIn(SF_RTF, kRtf);
    CHARFORMATW cf;
    m_edit.SetSel(6, 10); // "bold"
    DWORD mask = m_edit.GetSelectionCharFormat(cf);
    // A mask bit tells that the attribute is the same over the whole selection; dwEffects then
    // gives its value.
    EXPECT_TRUE(mask & CFM_BOLD);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    // \fs24 is 24 half points, 12 points, 240 twips.
    EXPECT_EQ(cf.yHeight, 240);
    EXPECT_EQ(std::u16string(cf.szFaceName), u"DejaVu Sans");

    m_edit.SetSel(0, 10); // half bold
    mask = m_edit.GetSelectionCharFormat(cf);
    // The range spans plain and bold text, so the bold bit is cleared, while the common size keeps
    // its bit.
    EXPECT_FALSE(mask & CFM_BOLD);
    EXPECT_TRUE(mask & CFM_SIZE);

    m_edit.SetSel(11, 14);
    m_edit.GetSelectionCharFormat(cf);
    EXPECT_FALSE(cf.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));

    // Setting one attribute keeps the others of every character.
    m_edit.SetSel(0, 14);
    CHARFORMATW italic;
    // Only the masked attribute may be applied; the struct's other fields must not reach the text.
    italic.dwMask = CFM_ITALIC;
    italic.dwEffects = CFE_ITALIC;
    m_edit.SetSelectionCharFormat(italic);
    m_edit.SetSel(6, 10);
    m_edit.GetSelectionCharFormat(cf);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_TRUE(cf.dwEffects & CFE_ITALIC);
    m_edit.SetSel(11, 14);
    m_edit.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
}

TEST_F(RichEditCtrlTest, StepsFontSizesThroughTheStandardSizes)
{
    m_edit.StreamIn(SF_RTF, kRtf);
    const struct {
        // Heights are in twips, twenty to a point: 12 steps up to 14 and down to 11, 28 up to 36,
        // 72 up to 80. One point is the floor, and 12.5, which lies between two steps, goes down
        // to 12.
        int fromTwips, step, toTwips;
    } cases[] = { { 240, 1, 280 }, { 240, -1, 220 }, { 200, 1, 220 }, { 560, 1, 720 }, { 1440, 1, 1600 },
        { 20, -1, 20 }, { 250, -1, 240 } };
    for (const auto& c : cases) {
        m_edit.SetSel(0, 5);
        CHARFORMATW size;
        size.dwMask = CFM_SIZE;
        size.yHeight = c.fromTwips;
        // Each case sets its own starting height, so no case depends on the one before.
        m_edit.SetSelectionCharFormat(size);
        m_edit.SetFontSize(c.step);
        CHARFORMATW cf;
        m_edit.GetSelectionCharFormat(cf);
        EXPECT_EQ(cf.yHeight, c.toTwips) << c.fromTwips << " step " << c.step;
    }
}

TEST_F(RichEditCtrlTest, SetsAndReportsParagraphFormats)
{
    m_edit.StreamIn(SF_RTF, kRtf);
    PARAFORMAT2 pf;
    m_edit.SetSel(0, 0);
    m_edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    EXPECT_EQ(pf.wNumbering, 0);
    // An empty selection reports the paragraph that holds it; 16 lies inside "bullet".
    m_edit.SetSel(16, 16);
    m_edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_BULLET);
    EXPECT_EQ(pf.dxStartIndent, 720);

    // The range stops one character short of the end of "bullet", yet the change must reach both
    // paragraphs whole.
    m_edit.SetSel(0, 20);
    PARAFORMAT2 change;
    change.dwMask = PFM_ALIGNMENT | PFM_NUMBERING;
    change.wAlignment = PFA_RIGHT;
    change.wNumbering = PFN_BULLET;
    m_edit.SetParaFormat(change);
    const auto content = m_edit.GetContent();
    ASSERT_EQ(content.paragraphs.size(), 2u);
    for (const auto& paragraph : content.paragraphs) {
        EXPECT_EQ(paragraph.format.alignment, PFA_RIGHT);
        EXPECT_TRUE(paragraph.format.bullets);
    }
    // wAlignment is still filled in but no longer masked; this call is meant to touch the bullets
    // alone.
    change.dwMask = PFM_NUMBERING;
    change.wNumbering = 0;
    m_edit.SetParaFormat(change);
    EXPECT_FALSE(m_edit.GetContent().paragraphs[1].format.bullets);
}

TEST_F(RichEditCtrlTest, BreaksLinesAndMapsCharactersToLines)
{
    m_edit.SetRect(CRect(0, 0, 120, 300));
    m_edit.SetTextEx(u"one two three four five six seven\rend");
    const int lines = m_edit.GetLineCount();
    // The text has two paragraphs, so more than two lines shows that wrapping took place.
    ASSERT_GT(lines, 2);
    // Running sum of line lengths: each line must start where the one before ended, so no
    // character is lost or counted twice, breaks included.
    long expected = 0;
    for (int line = 0; line < lines; ++line) {
        EXPECT_EQ(m_edit.LineIndex(line), expected) << line;
        EXPECT_EQ(m_edit.LineFromChar(m_edit.LineIndex(line)), line);
        const std::u16string text = m_edit.GetLine(line);
        expected += long(text.size());
        if (line > 0) {
            EXPECT_GT(m_edit.PosFromChar(m_edit.LineIndex(line)).y, m_edit.PosFromChar(m_edit.LineIndex(line - 1)).y);
        }
    }
    EXPECT_EQ(expected, m_edit.GetTextLength());
    EXPECT_EQ(m_edit.GetLine(lines - 2).back(), u'\r');
    EXPECT_EQ(m_edit.GetLine(lines - 1), u"end");
}

TEST_F(RichEditCtrlTest, GivesLinesLongerThan255CharactersWhole)
{
    // Wide enough to keep all 600 characters on one line.
    m_edit.SetRect(CRect(0, 0, 100000, 300));
    const std::u16string longLine(600, u'x');
    m_edit.SetTextEx(longLine);
    ASSERT_EQ(m_edit.GetLineCount(), 1);
    EXPECT_EQ(m_edit.GetLine(0), longLine);
    EXPECT_GT(m_edit.PosFromChar(599).x, m_edit.PosFromChar(300).x);
}

TEST_F(RichEditCtrlTest, ZoomScalesPositionsButKeepsTwips)
{
    m_edit.SetRect(CRect(0, 0, 4000, 300));
    m_edit.StreamIn(SF_RTF, kRtf);
    // Taking the difference of two positions cancels the offset that centring adds.
    const int x = m_edit.PosFromChar(5).x - m_edit.PosFromChar(0).x;
    ASSERT_TRUE(m_edit.SetZoom(2, 1));
    const int zoomed = m_edit.PosFromChar(5).x - m_edit.PosFromChar(0).x;
    // Two pixels of slack for rounding of the scaled positions.
    EXPECT_NEAR(zoomed, 2 * x, 2);
    CHARFORMATW cf;
    m_edit.SetSel(0, 1);
    m_edit.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.yHeight, 240);
    // A ratio of 65 is refused, while 0/0 switches zoom off and gives a factor of 1.
    EXPECT_FALSE(m_edit.SetZoom(65, 1));
    EXPECT_TRUE(m_edit.SetZoom(0, 0));
    EXPECT_EQ(m_edit.GetZoomFactor(), 1.0);
}

TEST_F(RichEditCtrlTest, RefusesTextBeyondItsLimit)
{
    m_edit.LimitText(5);
    m_edit.ReplaceSel(u"abcdefgh");
    // An insertion that passes the limit is cut to what fits rather than dropped whole.
    EXPECT_EQ(m_edit.GetTextRange(0, -1), u"abcde");
}

} // namespace

namespace {

TEST(RichEditFaceNames, LongFaceIsCutTo31CharactersAndTerminated)
{
    CRichEditCtrl edit;
    const std::string face(40, 'F');
    edit.StreamIn(SF_RTF, "{\\rtf1{\\fonttbl{\\f0 " + face + ";}}\\f0 x}");
    edit.SetSel(0, 1);
    CHARFORMATW cf;
    // The field holds 31 characters and a terminator. Filling it first makes a missing terminator
    // show, which zeros already there could hide.
    std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), u'?');
    edit.GetSelectionCharFormat(cf);
    EXPECT_EQ(std::u16string(cf.szFaceName), std::u16string(31, u'F'));
    EXPECT_EQ(cf.szFaceName[31], u'\0');
}

} // namespace

namespace {

TEST(RichEditExtremes, HugeSizesIndentsAndTabsStillLayOut)
{
    CRichEditCtrl edit;
    edit.SetRect(CRect(0, 0, 300, 200));
    // Indents, tabs, sizes and offsets far outside the 300 by 200 rectangle, beside a font of half
    // a point.
    edit.StreamIn(SF_RTF,
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\li-99999999\\ri99999999\\fi99999999\\tx99999999\\f0\\fs99999 a\\tab "
        "b\\par"
        "\\pard\\li99999999\\fs1 c d e\\par\\pard\\qj\\up99999 f\\dn99999 g\\par}");
    EXPECT_EQ(edit.GetTextRange(0, -1), u"a\tb\rc d e\rfg");
    const int lines = edit.GetLineCount();
    // Three paragraphs need at least three lines. The text is 12 characters long, so more than 12
    // lines would mean lines that hold nothing.
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 12);
    // Goes one past the last character, the caret position at the end; the calls only have to
    // return.
    for (long i = 0; i <= edit.GetTextLength(); ++i)
        (void)edit.PosFromChar(i);
    EXPECT_TRUE(edit.SetZoom(63, 1));
    EXPECT_GE(edit.GetLineCount(), 3);
    EXPECT_LE(edit.GetLineCount(), 12);
}

} // namespace
