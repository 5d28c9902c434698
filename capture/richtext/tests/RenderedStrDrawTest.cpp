/*
 * Draws laid-out text into an in-memory image and judges the result by its pixels. Lay fills a
 * control with text in one format and captures its layout, Draw paints that layout on a fresh
 * white image, and the tests count pixels or take their bounds in a region. Lay therefore has to
 * come before Draw and before a test reads a run's position. Box and image share their origin and
 * the layout is made at scale 1, so run positions serve directly as pixel coordinates.
 */
#include "capture/richtext/RenderedStr.h"
#include "capture/richtext/RichTextLayout.h"

#include "platform/gdi/DC.h"
#include "platform/richtext/RichEditCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace {

// Counts pixels near a colour inside a rectangle of the image.
int Count(const QImage& image, QRgb colour, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The tolerance takes in part of the smoothed glyph edges. For pure red, (200, 50, 50)
            // counts because each channel is less than 60 away, while (190, 0, 0) is 65 off in red
            // and does not.
            if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60
                && std::abs(qBlue(p) - qBlue(colour)) < 60)
                ++n;
        }
    return n;
}

class DrawTest : public ::testing::Test {
protected:
    void Lay(std::u16string_view text, COLORREF colour, bool bullets = false)
    {
        SRichCharFormat format;
        format.face = u"DejaVu Sans";
        format.heightTwips = 360;
        format.autoColour = false;
        format.colour = colour;
        CRichTextContent content;
        content.paragraphs.back().format.bullets = bullets;
        content.paragraphs.back().endFormat = format;
        content.Append(text, format);
        m_edit.SetRect(CRect(0, 0, 280, 100));
        m_edit.SetContent(content);
        LayoutRichText(&m_edit, &m_layout, 1.0, 1.0);
    }
    QImage Draw(COLORREF fill, COLORREF border, bool frame)
    {
        QImage image(300, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc;
        EXPECT_TRUE(dc.AttachImage(&image));
        const RECT box { 0, 0, 280, 100 };
        m_layout.Draw(&dc, box, fill, border, frame);
        // The device context is detached while the image is still whole, before the image is
        // handed to the caller.
        dc.DetachImage();
        return image;
    }
    CRichEditCtrl m_edit;
    RenderedStr m_layout;
};

TEST_F(DrawTest, TextIsDrawnInItsColourWhereTheLayoutPutIt)
{
    Lay(u"Hello", RGB(255, 0, 0));
    const QImage image = Draw(0x1000000, 0x1000000, true);
    const RenderedSubStr& run = *m_layout.m_lines.at(0)->m_runs.at(0);
    const QRect textArea(int(run.m_x), int(run.m_y), run.m_width + 2, 30);
    EXPECT_GT(Count(image, qRgb(255, 0, 0), textArea), 20);
    // The region starts 10 pixels past the run's width, so text drawn too wide or shifted right
    // would show up here.
    EXPECT_EQ(Count(image, qRgb(255, 0, 0), QRect(run.m_width + 10, 0, 100, 100)), 0);
}

TEST_F(DrawTest, FrameDrawsBorderAndFillUnlessTheyAreNone)
{
    Lay(u"x", RGB(0, 0, 0));
    const QImage border = Draw(0x1000000, RGB(0, 0, 255), true);
    // The top two rows of the box hold 280 x 2 = 560 pixels; more than 400 must be blue, which
    // leaves room for corners and smoothing.
    EXPECT_GT(Count(border, qRgb(0, 0, 255), QRect(0, 0, 280, 2)), 400);
    // The fill goes on after the border and covers its inner half.
    const QImage framed = Draw(RGB(255, 255, 0), RGB(0, 0, 255), true);
    EXPECT_EQ(Count(framed, qRgb(0, 0, 255), QRect(0, 0, 280, 2)), 0);
    EXPECT_GT(Count(framed, qRgb(255, 255, 0), QRect(100, 40, 50, 50)), 2000);

    // 0x1000000 is one above 0xFFFFFF, the largest value RGB() can give, so "none" cannot be
    // confused with a real colour such as black, which is 0.
    const QImage bare = Draw(0x1000000, 0x1000000, true);
    EXPECT_EQ(Count(bare, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(Count(bare, qRgb(255, 255, 0)), 0);
    // Both colours are real here, so only the cleared frame flag can keep them from being drawn.
    const QImage noFrame = Draw(RGB(255, 255, 0), RGB(0, 0, 255), false);
    EXPECT_EQ(Count(noFrame, qRgb(0, 0, 255)), 0);
}

TEST_F(DrawTest, BulletLineGetsADotLeftOfItsText)
{
    Lay(u"item", RGB(0, 128, 0), true);
    ASSERT_EQ(m_layout.m_lines.at(0)->m_bullet, 1);
    const QImage image = Draw(0x1000000, 0x1000000, false);
    const RenderedSubStr& run = *m_layout.m_lines[0]->m_runs[0];
    EXPECT_GT(Count(image, qRgb(0, 128, 0), QRect(0, 0, int(run.m_x) - 1, 40)), 4);
}

TEST_F(DrawTest, TheBulletIsTheOneTheEditorShowsInSizeAndHeight)
{
    Lay(u"item", RGB(0, 128, 0), true);
    const RenderedSubStr& run = *m_layout.m_lines.at(0)->m_runs.at(0);
    // The bounds of the dark pixels left of the text.
    auto bulletOf = [&run](const QImage& image) {
        // Starts as a null rectangle; uniting it with the first dark pixel gives that pixel alone,
        // and later ones widen it. With no dark pixel it stays empty.
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < int(run.m_x) - 1; ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    found |= QRect(x, y, 1, 1);
        return found;
    };
    const QRect page = bulletOf(Draw(0x1000000, 0x1000000, false));
    QImage shown(300, 120, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        // The reference bullet is painted from the control's own document, without the captured
        // layout. The enclosing block ends the painter before the image is read.
        m_edit.Document()->drawContents(&painter);
    }
    const QRect editor = bulletOf(shown);
    // Two empty rectangles would agree within the tolerances below, so both bullets must be found
    // first.
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_FALSE(page.isEmpty());
    EXPECT_NEAR(page.width(), editor.width(), 1);
    EXPECT_NEAR(page.height(), editor.height(), 1);
    EXPECT_NEAR(page.center().y(), editor.center().y(), 2);
    EXPECT_NEAR(page.right(), editor.right(), 2);
}

TEST_F(DrawTest, ScaledLayoutDrawsLarger)
{
    Lay(u"W", RGB(0, 0, 0));
    const int small = Count(Draw(0x1000000, 0x1000000, false), qRgb(0, 0, 0));
    m_layout.SetScale(2.0f);
    const int large = Count(Draw(0x1000000, 0x1000000, false), qRgb(0, 0, 0));
    // Doubling both directions gives about four times the area; asking for more than three leaves
    // room for smoothed edges.
    EXPECT_GT(large, small * 3);
}

} // namespace
