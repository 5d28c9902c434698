/*
 * Draws a laid-out text box into an image of its own and returns it as a bitmap. The size in
 * pixels comes from the logical size and the resolution, and an anisotropic mapping lets the
 * layout draw in logical units. The drawing context only borrows the image, so it is detached
 * before the bitmap is made.
 */
#include "capture/render/RichTextPicture.h"

#include "capture/richtext/RenderedStr.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBorderWidth = 8;
// A picture no larger than this many pixels a side, whatever the zoom.
constexpr double kLargestSide = 8192;

// A COLORREF keeps its colour in the low three bytes, so any bit in the top byte marks no colour:
// 0x00FFFFFF is white, 0x01000000 is none.
bool NoColour(COLORREF colour) { return (colour & 0xFF000000) != 0; }
} // namespace

std::unique_ptr<Gdiplus::Bitmap> RenderRichTextPicture(
    RenderedStr& layout, int width, int height, double pixelsPerUnit, COLORREF backColour, COLORREF borderColour)
{
    // The negated comparison also turns away a NaN resolution.
    if (width <= 0 || height <= 0 || !(pixelsPerUnit > 0))
        return nullptr;
    // Lowers the resolution for both sides alike, so the proportions stay: 4096 x 1024 units at 4
    // pixels per unit is cut to 2 and gives 8192 x 2048 pixels.
    pixelsPerUnit = std::min(pixelsPerUnit, kLargestSide / std::max(width, height));
    const int pixelWidth = std::max(1, int(std::ceil(width * pixelsPerUnit)));
    const int pixelHeight = std::max(1, int(std::ceil(height * pixelsPerUnit)));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    // A box without a fill lets what lies below show, in vector output as on the page.
    image.fill(NoColour(backColour) ? QColor(Qt::transparent)
                                    : QColor(GetRValue(backColour), GetGValue(backColour), GetBValue(backColour)));
    {
        CDC dc;
        if (!dc.AttachImage(&image))
            return nullptr;
        // The mode comes first because GDI ignores extents set in a fixed mapping mode.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(width, height);
        dc.SetViewportExt(pixelWidth, pixelHeight);
        const RECT box { 0, 0, width, height };
        layout.Draw(&dc, box, backColour, borderColour, true);
        // The pen is centred on the box edge and the image ends there, so about 4 of its 8 units
        // show. The inner block ends the Graphics before the image is detached.
        if (!NoColour(borderColour)) {
            Gdiplus::Graphics graphics(&dc);
            Gdiplus::Pen pen(
                Gdiplus::Color(255, GetRValue(borderColour), GetGValue(borderColour), GetBValue(borderColour)),
                float(kBorderWidth));
            graphics.DrawRectangle(&pen, 0, 0, float(width), float(height));
        }
        dc.DetachImage();
    }
    return std::make_unique<Gdiplus::Bitmap>(image, Gdiplus::PixelFormat32bppPARGB);
}
