// Text boxes' rich-text work through hidden editors: layouts, conversions and
// rescaling, and a rich text box drawn on the screen context.
#include "capture/render/RichEditTextEngine.h"
#include "capture/render/WBDCWin.h"
#include "capture/richtext/RenderedStr.h"

#include "capture/model/WBText.h"
#include "platform/gdi/DC.h"
#include "platform/richtext/RtfReader.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// A negative height is the letters' height in pixels, by the LOGFONT convention. The weight of 700
// is what the tests later expect to read back as bold.
LOGFONTW Font(int height)
{
    LOGFONTW font;
    font.lfHeight = height;
    font.lfWeight = 700;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

// Reads RTF back into content so that tests can compare formats instead of markup. Narrowing each
// character to one byte fits because RTF is written in plain ASCII, with other characters escaped.
// Unreadable RTF gives empty content, so the size checks of the callers fail instead of a missing
// value being read.
CRichTextContent Read(const CString& rtf)
{
    std::string bytes;
    for (char16_t ch : rtf.view())
        bytes += char(ch);
    return CRtfReader::Read(bytes).value_or(CRichTextContent {});
}

TEST(RichEditTextEngine, ConvertsPlainTextInTheBoxFontAndColour)
{
    CRichEditTextEngine engine;
    // Braces delimit groups in RTF, so they have to be escaped on the way in to survive. The line
    // break becomes a paragraph break, which reads back as a single carriage return.
    const CString rtf = engine.ConvertPlainToRtf(CString(u"one {two}\r\nthree"), Font(-32), RGB(0, 0, 255));
    const CRichTextContent content = Read(rtf);
    ASSERT_EQ(content.paragraphs.size(), 2u);
    const SRichCharFormat& format = content.paragraphs[0].runs.at(0).format;
    EXPECT_EQ(content.PlainText(), u"one {two}\rthree");
    EXPECT_EQ(format.face, u"DejaVu Sans");
    EXPECT_TRUE(format.bold);
    // 32 pixels at 96 to the inch, with 1440 twips to the inch, make 480 twips.
    EXPECT_EQ(format.heightTwips, 32 * 1440 / 96);
    EXPECT_FALSE(format.autoColour);
    EXPECT_EQ(format.colour, RGB(0, 0, 255));
    EXPECT_EQ(engine.GetPlainText(rtf), CString(u"one {two}\rthree"));
}

TEST(RichEditTextEngine, ScalesEveryHeightAndKeepsTheRest)
{
    CRichEditTextEngine engine;
    // The fs value counts half points of 10 twips each: fs20 is 200 twips and becomes 300, fs31 is
    // 310 and becomes 465. The switch to bold is what splits the text into two runs.
    const CString rtf(u"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a\\b\\fs31 b\\par}");
    const CRichTextContent scaled = Read(engine.ScaleFontHeights(rtf, 1.5));
    ASSERT_EQ(scaled.paragraphs.at(0).runs.size(), 2u);
    EXPECT_EQ(scaled.paragraphs[0].runs[0].format.heightTwips, 300);
    EXPECT_EQ(scaled.paragraphs[0].runs[1].format.heightTwips, 470); // 465 rounded to half points
    EXPECT_TRUE(scaled.paragraphs[0].runs[1].format.bold);
    // Text that is not RTF comes back unchanged instead of being lost or converted.
    EXPECT_EQ(engine.ScaleFontHeights(CString(u"not rtf"), 2.0), CString(u"not rtf"));
}

TEST(RichEditTextEngine, LaysOutAtTheZoomAndHandsOutIndependentCopies)
{
    CRichEditTextEngine engine;
    SRichTextLayoutRequest request;
    request.text = engine.ConvertPlainToRtf(CString(u"Zoomed text"), Font(-16), 0);
    request.font = Font(-16);
    request.deviceRect = CRect(0, 0, 400, 100);
    // A zoom of 2:1 goes with a size factor of 2 and a position divisor of 2, so the layout is
    // made at double size and its positions are divided back to page units.
    request.zoomNumerator = 2;
    request.zoomDenominator = 1;
    request.sizeFactor = 2.0;
    request.positionDivisor = 2.0;
    const auto layout = engine.LayoutRichText(request);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->m_lines.size(), 1u);
    // The line is split at the word boundary, giving one run for each of the two words.
    EXPECT_EQ(layout->m_lines[0]->m_runs.size(), 2u);
    // Heights stay in the text's own twips; positions come back in page units.
    EXPECT_EQ(layout->m_lines[0]->m_runs[0]->m_format.yHeight, 16 * 1440 / 96);
    // The copy must not share its scale with the source: scaling it to 2 leaves the first layout
    // unscaled.
    const auto copy = engine.CopyLayout(*layout);
    engine.SetScale(*copy, 2.0f);
    EXPECT_TRUE(engine.IsScaled(*copy));
    EXPECT_FALSE(engine.IsScaled(*layout));
    EXPECT_FLOAT_EQ(engine.GetEffectiveFactor(*copy), 2.0f);
    engine.ResetScale(*copy);
    EXPECT_FLOAT_EQ(engine.GetEffectiveFactor(*copy), 1.0f);
}

TEST(RichEditTextEngine, RichTextBoxDrawsItsTextOnTheScreen)
{
    // Puts the engine in the global place from which the box gets its layout. The local engine
    // below serves just to make the RTF, and the global one is taken out again at the end so that
    // later tests do not inherit it.
    InstallRichEditTextEngine();
    CRichEditTextEngine engine;
    const CString rtf = engine.ConvertPlainToRtf(CString(u"Hello"), Font(-24), RGB(255, 0, 0));
    CWBText box(1, 20, 20, 20, 20, 220, 80, rtf, RGB(255, 0, 0), 0x1000000, 0x1000000, Font(-24), 0);

    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&image));
    {
        CWBDCWin wb(&dc);
        // The layout is prepared before the draw, with the same 507 by 507 that is handed to Draw.
        box.PrepareLayout(&wb, 507, 507, true, false);
        ASSERT_NE(box.GetMainLayout(), nullptr);
        box.Draw(&wb, nullptr, false, 507, 507, false, false, false, 1.0);
    }
    dc.DetachImage();
    int red = 0;
    // Counts clearly red pixels inside the box. The green limit of 90 leaves out the white paper
    // and the pale edges of the smoothed letters.
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 220; ++x)
            red += qRed(image.pixel(x, y)) > 180 && qGreen(image.pixel(x, y)) < 90;
    EXPECT_GT(red, 30);
    SetRichTextEngine(nullptr);
}

TEST(RichEditTextEngine, AnOlderRevisionsBoxKeepsItsWordsApartAtAnyZoom)
{
    // A box of revision 1.9 is converted from its plain text before its first layout and then laid
    // out as a box of today's revision: "text" stands beside "Red", as far from it for the size of
    // its letters as in today's box, not on top of it.
    InstallRichEditTextEngine();
    CRichEditTextEngine engine;
    const CString rtf = engine.ConvertPlainToRtf(CString(u"Red text"), Font(-24), RGB(255, 0, 0));
    // Where the second word begins, in heights of the first word's letters.
    auto secondWordAt = [&](int revisionMajor, int revisionMinor, int deviceWidth) {
        CWBText box(1, 20, 20, 20, 20, 620, 80, rtf, RGB(255, 0, 0), 0x1000000, 0x1000000, Font(-24), 0);
        box.SetRevision(revisionMajor, revisionMinor);
        // A tiny image is enough, because the box is laid out here but not drawn.
        QImage image(10, 10, QImage::Format_RGB32);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&image));
        {
            CWBDCWin wb(&dc);
            box.PrepareLayout(&wb, deviceWidth, 1000, true, false);
        }
        dc.DetachImage();
        const RenderedStr* layout = box.GetMainLayout();
        // Gives -1 when the text did not end up as one line of at least two runs; the checks below
        // then fail instead of reading a run that is not there.
        if (!layout || layout->m_lines.size() != 1 || layout->m_lines[0]->m_runs.size() < 2)
            return -1.0;
        const auto& runs = layout->m_lines[0]->m_runs;
        // Dividing the distance by the letter height makes the result independent of the zoom, so
        // layouts of different sizes can be compared.
        return double(runs.back()->m_x - runs.front()->m_x) / runs.front()->m_format.yHeight;
    };
    // The height stays at 1000 while the width doubles, so the spacing is checked at two different
    // scales.
    for (const int deviceWidth : { 1000, 2000 }) {
        // Revision 0.0 stands for a box of today's revision and gives the measure; the 1.9 box may
        // differ from it by 5 percent.
        const double today = secondWordAt(0, 0, deviceWidth);
        ASSERT_GT(today, 0.0) << deviceWidth;
        EXPECT_NEAR(secondWordAt(1, 9, deviceWidth), today, today * 0.05) << deviceWidth;
    }
    SetRichTextEngine(nullptr);
}

} // namespace
