// The screen drawing context draws a text box's laid-out rich text into the
// box, turned with it.
#include "capture/render/WBDCPdf.h"
#include "capture/render/WBDCWin.h"
#include "capture/richtext/RenderedStr.h"
#include "capture/richtext/RichTextLayout.h"

#include "platform/base/String.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/richtext/RichEditCtrl.h"

#include "platform/system/testing/ToolRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Counts the pixels of an area whose red, green and blue each differ by less than 70 from the
// colour, so that slightly blended edges still count. The area is cut to the image first, and one
// that lies wholly outside gives 0. A QRect's bottom and right are its last row and column, hence
// the inclusive loops.
int CountNear(const QImage& image, QRgb colour, const QRect& area)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 70 && std::abs(qGreen(p) - qGreen(colour)) < 70
                && std::abs(qBlue(p) - qBlue(colour)) < 70)
                ++n;
        }
    return n;
}

// Lays out one line of red text through a hidden edit control 200 by 100 in size. The control ends
// with this function, so the returned layout has to stand without it.
RenderedStr RedLayout()
{
    SRichCharFormat red;
    red.face = u"DejaVu Sans";
    red.heightTwips = 300;
    red.autoColour = false;
    red.colour = RGB(255, 0, 0);
    CRichTextContent content;
    // New content already holds one paragraph, and its end mark carries a format of its own, which
    // is set to match the text.
    content.paragraphs.back().endFormat = red;
    content.Append(u"Text box", red);
    CRichEditCtrl edit;
    edit.SetRect(CRect(0, 0, 200, 100));
    edit.SetContent(content);
    RenderedStr layout;
    LayoutRichText(&edit, &layout, 1.0, 1.0);
    return RenderedStr(layout);
}

TEST(RichTextDrawing, VectorOutputPlacesAPictureOfTheLayoutAndKeepsItInTheSlot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("text.pdf");
    RenderedStr layout = RedLayout();
    // The drawing call leaves its finished picture here. The shared pointer keeps that picture
    // alive after the PDF context has gone, and having no type it must be cast back to the bitmap
    // type that was stored.
    std::shared_ptr<void> slot;
    {
        // The context lives in its own block and the page is flushed before the document is
        // closed, so the file is complete when pdfimages reads it.
        CWBDCPdf pdf(CString(path.toStdU16String()));
        ASSERT_TRUE(pdf.HasContext());
        pdf.SetPageSize(false, 400, 300);
        // The text and font are null: what gets drawn comes from the layout, in a box from (40,
        // 30) to (240, 130).
        pdf.DrawRichText(
            nullptr, nullptr, 0, 0x1000000, RGB(0, 0, 255), 40, 30, 240, 130, 0, false, &slot, &layout, 1.0);
        pdf.FlushPage();
        pdf.CloseDocument();
    }
    ASSERT_TRUE(slot);
    const QImage picture = static_cast<Gdiplus::Bitmap*>(slot.get())->QtImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            red += qRed(picture.pixel(x, y)) > 180 && qGreen(picture.pixel(x, y)) < 90;
    EXPECT_GT(red, 100);
    // One pixel in from the left edge at half height lies on the blue border, clear of the
    // letters.
    EXPECT_EQ(qBlue(picture.pixel(1, picture.height() / 2)), 255); // the border
    // A box without a fill hides nothing below it: its empty part is see-through.
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() - 20)), 0);
    const kavro::tests::SToolRun list
        = kavro::tests::RunTool("pdfimages", { "-list", path.toStdString() }, false, 20000);
    // A negative exit code means that the tool could not be run, for example because it is not
    // installed. The file check is then skipped and not counted as a failure.
    if (list.exitCode < 0)
        GTEST_SKIP() << "pdfimages did not run";
    // The list has one row per image, starting with its page number. Exactly one row of type
    // "image" may stand on page 1; a transparency mask is listed under another type and so is not
    // counted.
    EXPECT_EQ(QString::fromStdString(list.output).count(QRegularExpression("\\n\\s*1\\s+\\d+\\s+image")), 1);
}

TEST(RichTextDrawing, LayoutIsDrawnInsideTheBoxWithItsBorder)
{
    SRichCharFormat red;
    red.face = u"DejaVu Sans";
    red.heightTwips = 300;
    red.autoColour = false;
    red.colour = RGB(255, 0, 0);
    CRichTextContent content;
    content.paragraphs.back().endFormat = red;
    content.Append(u"Text box", red);
    CRichEditCtrl edit;
    edit.SetRect(CRect(0, 0, 200, 100));
    edit.SetContent(content);
    RenderedStr layout;
    LayoutRichText(&edit, &layout, 1.0, 1.0);
    // Without lines the pixel counts below would fail with no hint that the layout was at fault.
    ASSERT_FALSE(layout.m_lines.empty());

    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&image));
    {
        CWBDCWin wb(&dc);
        const CString text(layout.m_sourceText);
        // No slot is given here, so the layout is drawn straight to the screen context.
        wb.DrawRichText(
            &text, nullptr, 0, 0x1000000, RGB(0, 0, 255), 40, 30, 240, 130, 0, false, nullptr, &layout, 1.0);
    }
    dc.DetachImage();
    EXPECT_GT(CountNear(image, qRgb(255, 0, 0), QRect(40, 30, 200, 100)), 30);
    // The box ends at y 130 and begins at x 40. Red below y 140 or left of x 38 would mean that
    // text has run out of it.
    EXPECT_EQ(CountNear(image, qRgb(255, 0, 0), QRect(0, 140, 300, 60)), 0);
    EXPECT_EQ(CountNear(image, qRgb(255, 0, 0), QRect(0, 0, 38, 200)), 0);
    // Covers rows 29 to 31, so the border may fall a pixel higher or lower. One full row gives
    // about 200 blue pixels, and 150 leaves room for blended ends.
    EXPECT_GT(CountNear(image, qRgb(0, 0, 255), QRect(40, 29, 200, 3)), 150); // the top side
}

} // namespace
