/*
 * Checks how the layout walk cuts a control's text into lines and runs, and how the captured
 * result is scaled. Load or LoadText fills the control, Layout captures it, and the tests compare
 * the runs with character positions asked from the same control. Many expected widths and
 * positions are thus measured instead of fixed, so they follow the font's metrics. The control
 * must keep its contents between Layout and those comparisons.
 */
#include "capture/richtext/RichTextLayout.h"
#include "capture/richtext/RenderedStr.h"

#include "platform/richtext/RichEditCtrl.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

namespace {

// Lays out text in DejaVu Sans, the suite's test font, in a box width pixels
// wide, at size factor 1 and position divisor 1 (page units are pixels).
class LayoutTest : public ::testing::Test {
protected:
    // Heights are in twips, 20 to a point, so the default of 240 is 12 points.
    static SRichCharFormat Font(int twips = 240)
    {
        SRichCharFormat f;
        f.face = u"DejaVu Sans";
        f.heightTwips = twips;
        return f;
    }
    void Load(const CRichTextContent& content, int width = 600)
    {
        // The width decides where lines wrap, so tests pass a small one to force wrapping and a
        // huge one to rule it out.
        m_edit.SetRect(CRect(0, 0, width, 400));
        m_edit.SetContent(content);
    }
    void LoadText(std::u16string_view text, int width = 600)
    {
        CRichTextContent content;
        content.paragraphs.back().endFormat = Font();
        content.Append(text, Font());
        Load(content, width);
    }
    void Layout(double sizeFactor = 1.0, double divisor = 1.0)
    {
        LayoutRichText(&m_edit, &m_layout, sizeFactor, divisor);
    }
    // Both lookups use at(), so a missing line or run throws and fails the test instead of reading
    // outside the vector.
    const RenderedSubStr& Run(size_t line, size_t run) const { return *m_layout.m_lines.at(line)->m_runs.at(run); }

    CRichEditCtrl m_edit;
    RenderedStr m_layout;
};

TEST_F(LayoutTest, EmptyControlGivesNoLines)
{
    LoadText(u"");
    // A leftover source text is planted so the test can tell that laying out an empty control
    // clears it, not merely that it started empty.
    m_layout.SetSourceText(u"old");
    Layout();
    EXPECT_TRUE(m_layout.m_sourceText.empty());
    EXPECT_TRUE(m_layout.m_lines.empty());
}

TEST_F(LayoutTest, PlainSpacesSplitRunsAndEndTheirWidth)
{
    LoadText(u"ab  cd");
    Layout();
    ASSERT_EQ(m_layout.m_lines.size(), 1u);
    const RenderedLine& line = *m_layout.m_lines[0];
    ASSERT_EQ(line.m_runs.size(), 2u);
    EXPECT_EQ(Run(0, 0).m_text, u"ab");
    EXPECT_EQ(Run(0, 1).m_text, u"cd");
    // The run ends where the first space begins, at character 2, and the next starts at character
    // 4. The gap belongs to neither run, so the line width below is the sum of the runs and not
    // the distance across the line.
    EXPECT_EQ(Run(0, 0).m_width, m_edit.PosFromChar(2).x - m_edit.PosFromChar(0).x);
    EXPECT_EQ(Run(0, 1).m_x, float(m_edit.PosFromChar(4).x));
    EXPECT_EQ(Run(0, 0).m_format.yHeight, 240);
    // An inch is 1440 twips, so at 96 dots per inch 240 twips make 240 * 96 / 1440 = 16 pixels.
    EXPECT_EQ(Run(0, 0).m_pixelHeight, 240 * CRichEditCtrl::ScreenDpi() / 1440);
    EXPECT_EQ(line.m_width, Run(0, 0).m_width + Run(0, 1).m_width);
    EXPECT_EQ(m_layout.m_maxWidth, line.m_width);
    EXPECT_NE(m_layout.m_sourceText.find(u"\\rtf1"), std::u16string::npos);
}

TEST_F(LayoutTest, UnderlinedSpacesStayInsideTheirRun)
{
    CRichTextContent content;
    SRichCharFormat underlined = Font();
    underlined.underline = true;
    // A plain space would split this text into two runs. An underlined one is visible, so it has
    // to stay in the run for the line under it to be drawn.
    content.Append(u"a b", underlined);
    Load(content);
    Layout();
    ASSERT_EQ(m_layout.m_lines.at(0)->m_runs.size(), 1u);
    EXPECT_EQ(Run(0, 0).m_text, u"a b");
    EXPECT_TRUE(Run(0, 0).m_format.dwEffects & CFE_UNDERLINE);
}

TEST_F(LayoutTest, EmptyLineGetsAPlaceholderRunWithoutEffects)
{
    CRichTextContent content;
    SRichCharFormat bold = Font();
    bold.bold = true;
    content.paragraphs.back().endFormat = bold;
    // Two breaks in a row give the lines "x", empty and "y". All are bold, so the cleared effects
    // on the middle line must come from the placeholder, and the last line shows that bold returns
    // after it.
    content.Append(u"x\r\ry", bold);
    Load(content);
    Layout();
    ASSERT_EQ(m_layout.m_lines.size(), 3u);
    const RenderedLine& empty = *m_layout.m_lines[1];
    EXPECT_TRUE(empty.m_placeholder);
    ASSERT_EQ(empty.m_runs.size(), 1u);
    EXPECT_EQ(empty.m_runs[0]->m_text, u" ");
    EXPECT_EQ(empty.m_runs[0]->m_format.dwEffects, 0u);
    EXPECT_EQ(empty.m_lineFormat.dwEffects, 0u);
    EXPECT_GT(empty.m_runs[0]->m_y, Run(0, 0).m_y);
    EXPECT_TRUE(Run(2, 0).m_format.dwEffects & CFE_BOLD);
}

TEST_F(LayoutTest, WrapInsideAWordMakesAContinuationLineAndAddsAnAverageAdvance)
{
    CRichTextContent content;
    content.paragraphs.back().format.bullets = true;
    content.paragraphs.back().endFormat = Font();
    // Thirty letters without a space cannot fit in 120 pixels, so the break has to fall inside the
    // word.
    content.Append(u"wwwwwwwwwwwwwwwwwwwwwwwwwwwwww", Font());
    Load(content, 120);
    Layout();
    ASSERT_GE(m_layout.m_lines.size(), 2u);
    const RenderedLine& first = *m_layout.m_lines[0];
    const RenderedLine& second = *m_layout.m_lines[1];
    EXPECT_FALSE(first.m_continuation);
    EXPECT_TRUE(second.m_continuation);
    EXPECT_EQ(first.m_bullet, 1);
    EXPECT_EQ(second.m_bullet, 0);
    ASSERT_EQ(first.m_runs.size(), 1u);
    const RenderedSubStr& run = *first.m_runs[0];
    const int n = int(run.m_text.size());
    const int advances = m_edit.PosFromChar(n - 1).x - m_edit.PosFromChar(0).x;
    // Positions 0 to n - 1 span only n - 1 advances, and the next character already sits on the
    // following line, so it cannot give the end of the last one. The average advance is added
    // instead, in whole pixels: 10 characters spanning 99 pixels give 99 + 99 / 9 = 110.
    EXPECT_EQ(run.m_width, advances + advances / (n - 1));
}

TEST_F(LayoutTest, WrapAtASpaceEndsWithAPlaceholderAndTheItemKeepsOneBullet)
{
    // Two bulleted items, the first wrapped at its spaces: a bullet on the first line of each,
    // none on the lines the editor wrapped, as the editor shows them.
    CRichTextContent content;
    content.paragraphs.back().format.bullets = true;
    content.paragraphs.back().format.alignment = PFA_CENTER;
    content.paragraphs.back().endFormat = Font();
    content.Append(u"alpha beta gamma delta\rzeta", Font());
    // After the break in the text, back() is the second paragraph, so its bullet and alignment are
    // set separately from the first.
    content.paragraphs.back().format.bullets = true;
    content.paragraphs.back().format.alignment = PFA_CENTER;
    Load(content, 110);
    Layout();
    ASSERT_GE(m_layout.m_lines.size(), 3u);
    std::vector<int> bullets;
    for (const auto& line : m_layout.m_lines) {
        EXPECT_FALSE(line->m_continuation);
        bullets.push_back(line->m_bullet);
        EXPECT_EQ(line->m_alignment, 1);
    }
    // The second item is one short word on the last line, so only the first and last entries are
    // 1; four lines would give 1, 0, 0, 1.
    std::vector<int> expected(m_layout.m_lines.size(), 0);
    expected.front() = 1;
    expected.back() = 1;
    EXPECT_EQ(bullets, expected);
    const RenderedLine& first = *m_layout.m_lines[0];
    // The space at which the line wrapped is kept as a run of its own, and it marks the line as
    // having a placeholder although the line also has text.
    EXPECT_EQ(first.m_runs.back()->m_text, u" ");
    EXPECT_TRUE(first.m_placeholder);
}

TEST_F(LayoutTest, LineLongerThan255CharactersIsLaidOutWhole)
{
    LoadText(std::u16string(300, u'x'), 100000);
    Layout();
    ASSERT_EQ(m_layout.m_lines.size(), 1u);
    ASSERT_EQ(m_layout.m_lines[0]->m_runs.size(), 1u);
    EXPECT_EQ(Run(0, 0).m_text.size(), 300u);
    // Character 300 is the end of the text and still on this line, so the full width can be
    // measured without adding an average advance.
    EXPECT_EQ(Run(0, 0).m_width, m_edit.PosFromChar(300).x - m_edit.PosFromChar(0).x);
}

TEST_F(LayoutTest, RunsSplitAtFormatChangesAndTheTallestFormatsTheLine)
{
    CRichTextContent content;
    SRichCharFormat big = Font(480);
    SRichCharFormat red = Font();
    red.autoColour = false;
    red.colour = RGB(255, 0, 0);
    content.Append(u"ab", Font());
    content.Append(u"CD", big);
    content.Append(u"ef", red);
    Load(content);
    // The height factor is the size factor over the divisor, 2 / (2/3) = 3, so 480 twips become
    // 1440. Positions are only divided, which gives 1.5.
    Layout(2.0, 2.0 / 3.0); // heights x3, positions x1.5
    ASSERT_EQ(m_layout.m_lines.at(0)->m_runs.size(), 3u);
    EXPECT_EQ(Run(0, 1).m_text, u"CD");
    EXPECT_EQ(Run(0, 1).m_format.yHeight, 1440);
    EXPECT_EQ(m_layout.m_lines[0]->m_lineFormat.yHeight, 1440);
    EXPECT_EQ(Run(0, 2).m_format.crTextColor, RGB(255, 0, 0));
    // The quotient is cut to a whole number before it becomes a float, so a position of 25 would
    // give 37 and not 37.5.
    EXPECT_EQ(Run(0, 1).m_x, float(int(m_edit.PosFromChar(2).x / (2.0 / 3.0))));
}

TEST_F(LayoutTest, ScalingStartsFromTheBaseEveryTime)
{
    LoadText(u"scale me\rsecond line");
    Layout();
    // Scaling changes the layout in place, so the original values are kept in a copy, which must
    // own its lines and runs to stay unchanged.
    const RenderedStr base(m_layout);
    m_layout.SetScale(1.0f);
    EXPECT_FALSE(m_layout.m_scaled);
    m_layout.SetScale(2.0f);
    // The second call must replace the first: the result is 3 times the base, not 2 * 3 = 6 times.
    m_layout.SetScale(3.0f);
    EXPECT_TRUE(m_layout.m_scaled);
    EXPECT_FLOAT_EQ(m_layout.m_effectiveFactor, 3.0f);
    for (size_t l = 0; l < base.m_lines.size(); ++l) {
        for (size_t r = 0; r < base.m_lines[l]->m_runs.size(); ++r) {
            const RenderedSubStr& was = *base.m_lines[l]->m_runs[r];
            const RenderedSubStr& now = *m_layout.m_lines[l]->m_runs[r];
            EXPECT_EQ(now.m_format.yHeight, was.m_format.yHeight * 3);
            EXPECT_FLOAT_EQ(now.m_x, was.m_x * 3);
            EXPECT_FLOAT_EQ(now.m_y, was.m_y * 3);
            EXPECT_EQ(now.m_width, was.m_width * 3);
        }
    }
    // Resetting forgets the old base but keeps the current sizes, so the next scaling starts from
    // the tripled layout: 240 * 3 = 720 twips, and half of that is 360.
    m_layout.ResetScale();
    EXPECT_EQ(m_layout.m_baseHeight, 0);
    m_layout.SetScale(0.5f);
    EXPECT_EQ(Run(0, 0).m_format.yHeight, base.m_lines[0]->m_runs[0]->m_format.yHeight * 3 / 2);
    // The copy taken before is untouched.
    EXPECT_EQ(base.m_lines[0]->m_runs[0]->m_format.yHeight, 240);
}

TEST_F(LayoutTest, RightToLeftCharacterSendsTheWholeTextToTheRightToLeftLayout)
{
    // Two Hebrew letters between Latin words are enough to mark the whole line as right to left.
    // Its runs are still stored in text order, which the joined string below checks.
    LoadText(u"abc \u05D0\u05D1 def");
    Layout();
    ASSERT_EQ(m_layout.m_lines.size(), 1u);
    EXPECT_TRUE(m_layout.m_lines[0]->m_rightToLeft);
    std::u16string texts;
    for (const auto& run : m_layout.m_lines[0]->m_runs)
        texts += run->m_text + u"|";
    EXPECT_EQ(texts, u"abc|\u05D0\u05D1|def|");
    EXPECT_TRUE(IsRightToLeftChar(u'\u0627'));
    EXPECT_FALSE(IsRightToLeftChar(u'a'));
}

} // namespace
