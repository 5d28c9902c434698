// A page of strokes drawn through the screen drawing context into real
// pixels: pen ink, a highlighter over it, an eraser cutting through.
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RenderSettings.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"
#include "platform/gdiplus/Bitmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr COLORREF kRenderWhite = 0xFFFFFF;
constexpr COLORREF kRenderBlack = 0x000000;
constexpr uint32_t kRenderYellow = 0x0000FFFF;
constexpr uint32_t kRenderHighlighter = 0x99000000 | kRenderYellow;

// Continues a stroke that starts at (x1, y1) in ten steps to (x2, y2).
template <class Stroke> Stroke* Line(Stroke* stroke, int x1, int y1, int x2, int y2)
{
    for (int i = 1; i <= 10; ++i)
        stroke->AddPoint(x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10);
    return stroke;
}

CWBStroke* Pen(int x1, int y1, int x2, int y2)
{
    return Line(new CWBStroke(1u, 6u, kRenderBlack, x1, y1, CWBStroke::kPenBlack), x1, y1, x2, y2);
}

CWBMouseStroke* Marker(uint32_t colour, int x1, int y1, int x2, int y2)
{
    return Line(new CWBMouseStroke(2u, 20u, colour, x1, y1), x1, y1, x2, y2);
}

CWBEraserStroke* Eraser(int x1, int y1, int x2, int y2)
{
    return Line(new CWBEraserStroke(3u, 16u, x1, y1), x1, y1, x2, y2);
}

class PageRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupOnce();
        CRenderSettings::SetAntiAlias(true);
        bitmap.CreateBitmap(200, 200, 1, 32, nullptr);
        memory.CreateCompatibleDC(nullptr);
        memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, 200, 200, kRenderWhite);
    }
    COLORREF At(int x, int y) const { return ColourOf(bitmap.Image().pixel(x, y)); }

    CBitmap bitmap;
    CDC memory;
};

TEST_F(PageRender, PenHighlighterAndEraser)
{
    CPage page(1, nullptr, true);
    page.GetLayers().EnsureDefaultLayers(); // a page outside a document has no layers yet
    page.GetObjects().Add(Pen(20, 50, 180, 50));
    page.GetObjects().Add(Marker(kRenderHighlighter, 100, 10, 100, 190));
    page.GetObjects().Add(Eraser(150, 30, 150, 70));
    page.ShowAllObjects();

    CWBDCWin dc(&memory);
    page.Draw(dc, true, true, false, CPage::kDrawFlagsView, -1, false, 200, 200, true);

    EXPECT_EQ(At(50, 50), kRenderBlack); // pen ink
    EXPECT_EQ(At(50, 60), kRenderWhite); // paper
    // Highlighter over paper: yellow at alpha 153 leaves 102 of the white's blue.
    const COLORREF overPaper = At(100, 120);
    EXPECT_EQ(overPaper & 0xFFFF, 0xFFFFu);
    EXPECT_NEAR(static_cast<int>(overPaper >> 16), 102, 2);
    // Over the ink the pen still shows through darkened yellow, never paper white.
    const COLORREF overInk = At(100, 50);
    EXPECT_NEAR(static_cast<int>(overInk & 0xFF), 153, 2);
    EXPECT_NEAR(static_cast<int>((overInk >> 16) & 0xFF), 0, 2);
    // The eraser uncovers the paper where it crosses the ink.
    EXPECT_EQ(At(150, 50), kRenderWhite);
    EXPECT_EQ(At(130, 50), kRenderBlack);
    EXPECT_EQ(At(165, 50), kRenderBlack);
    EXPECT_EQ(At(20, 30), kRenderWhite); // nothing drawn outside the strokes
    EXPECT_EQ(At(186, 50), kRenderWhite);

    // The same page written as a PNG reads back with the same pixels.
    QTemporaryDir dir;
    const QString path = dir.filePath("page.png");
    ASSERT_EQ(SaveHBitmapToFile(path, &bitmap, kImageKindPng), Gdiplus::Ok);
    Gdiplus::Bitmap png(reinterpret_cast<const char16_t*>(path.utf16()));
    ASSERT_EQ(png.GetLastStatus(), Gdiplus::Ok);
    for (QPoint p : { QPoint(50, 50), QPoint(100, 120), QPoint(150, 50) }) {
        Gdiplus::Color c;
        png.GetPixel(p.x(), p.y(), &c);
        EXPECT_EQ(c.GetValue() & 0xFFFFFF, bitmap.Image().pixel(p) & 0xFFFFFF);
    }
}

TEST_F(PageRender, MaskPenHighlighterKeepsTheInkBlack)
{
    // The legacy highlighter masks its ink into what lies below.
    std::unique_ptr<CWBStroke> pen(Pen(20, 50, 180, 50));
    std::unique_ptr<CWBMouseStroke> ink(Marker(kRenderYellow, 100, 10, 100, 190));
    CWBHighlightStroke highlighter(*ink, 3u);
    CWBDCWin dc(&memory);
    pen->Draw(&dc, nullptr, false, 200, 200, false, false, false, 1.0);
    highlighter.DrawForOutput(&dc, nullptr, false);
    EXPECT_EQ(At(100, 50), kRenderBlack); // yellow AND black
    EXPECT_EQ(At(100, 120), kRenderYellow); // yellow AND white
    EXPECT_EQ(At(60, 50), kRenderBlack);
    EXPECT_EQ(At(60, 120), kRenderWhite);
    EXPECT_EQ(memory.GetROP2(), R2_COPYPEN); // the mix mode is put back
}

TEST_F(PageRender, PrinterBandsReachThePage)
{
    // A printer page is drawn in white bands and stretched onto the page.
    CPage page(1, nullptr, true);
    page.GetLayers().EnsureDefaultLayers(); // a page outside a document has no layers yet
    page.GetObjects().Add(Pen(20, 50, 180, 50));
    page.ShowAllObjects();
    CWBDCWin dc(&memory);
    const SIZE windowExt { 200, 200 };
    auto band = dc.CreateBand(100, 100, POINT { 0, 0 }, windowExt);
    ASSERT_NE(band, nullptr);
    CPageDrawing(page).DrawLayers(
        *band, true, -1, true, CPage::kDrawFlagsView, RECT { 0, 0, 200, 200 }, -1, false, 200, 200, true);
    dc.StretchBand(*band, RECT { 0, 0, 200, 200 });
    EXPECT_EQ(At(50, 50), kRenderBlack);
    EXPECT_EQ(At(50, 80), kRenderWhite);
}

TEST_F(PageRender, PrinterRoadWritesThePageIntoAPdf)
{
    CPage page(1, nullptr, true);
    page.GetLayers().EnsureDefaultLayers();
    page.GetObjects().Add(Pen(20, 50, 180, 50));
    page.GetObjects().Add(Marker(kRenderHighlighter, 100, 10, 100, 190));
    page.ShowAllObjects();

    QTemporaryDir dir;
    const QString path = dir.filePath("page.pdf");
    {
        CDC printer;
        ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 150));
        ASSERT_EQ(printer.StartDoc(QStringLiteral("Kavro page")), 1);
        ASSERT_EQ(printer.StartPage(), 1);
        printer.SetMapMode(MM_ANISOTROPIC);
        printer.SetWindowExt(200, 200);
        printer.SetViewportExt(1000, 1000);
        CWBDCWin dc(&printer);
        EXPECT_TRUE(dc.IsPrinting());
        page.Draw(dc, true, true, false, CPage::kDrawFlagsView, -1, false, 200, 200, true);
        ASSERT_EQ(printer.EndPage(), 1);
        ASSERT_EQ(printer.EndDoc(), 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // A PDF printer takes drawing: the page is drawn on it, not stretched from band pictures.
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
}

} // namespace
