/*
 * Builds ready-made model objects for tests, each with fixed ids, colours and sizes that a test
 * can compare against. The makers of strokes, text boxes, shapes and pictures return a
 * std::unique_ptr, so the caller owns the result and calls release() to hand it to a page. Font
 * supplies the font for Box, Style fills the style MakeShape takes, and Picture runs an image such
 * as Halves through Encode and loads the bytes back.
 */
#pragma once
// Objects the object tests make again and again: a stroke through given points, a text box
// with a known font, a shape of a given style and a picture from an image.

#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ModelTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace model_test {

// The first point goes to the constructor and the rest through AddPoint, so the list must hold at
// least one point: begin() is read without a check.
inline std::unique_ptr<CWBMouseStroke> Line(std::initializer_list<std::pair<int, int>> points, uint32_t width = 4)
{
    auto it = points.begin();
    auto stroke = std::make_unique<CWBMouseStroke>(1, width, 0x0000FF, it->first, it->second);
    for (++it; it != points.end(); ++it)
        stroke->AddPoint(it->first, it->second);
    return stroke;
}

inline LOGFONTW Font(int height, const char16_t* face = u"Arial")
{
    LOGFONTW font;
    font.lfHeight = height;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfCharSet = 0;
    // Copies at most 31 characters; a longer face name is cut.
    for (int i = 0; face[i] && i < 31; ++i)
        font.lfFaceName[i] = face[i];
    return font;
}

inline const CString kRtf(u"{\\rtf1\\ansi x}");

inline std::unique_ptr<CWBText> Box(const CString& text, int height = -16)
{
    return std::make_unique<CWBText>(
        0x00020003, 10, 20, 10, 20, 210, 120, text, 0x112233, 0x445566, 0x778899, Font(height), 0);
}

inline SShapeStyle Style(uint32_t kind, uint32_t subKind, uint32_t width = 3, uint32_t colour = 0x0000FF)
{
    SShapeStyle style;
    style.kind = kind;
    style.subKind = subKind;
    style.lineWidth = width;
    style.lineColour = colour;
    return style;
}

inline std::unique_ptr<CWBShape> MakeShape(const SShapeStyle& style, int x1, int y1, int x2, int y2)
{
    auto shape = std::make_unique<CWBShape>(0x00010007, 0, 0, style);
    shape->SetStartPoint(x1, y1);
    shape->SetEndPoint(x2, y2);
    return shape;
}

inline Bytes Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return Bytes(out.begin(), out.end());
}

// A picture whose left half is red and right half blue.
inline QImage Halves(int width = 40, int height = 20)
{
    // Integer division puts the middle column of an odd width on the blue side: width 5 gives two
    // red columns and three blue.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

inline std::unique_ptr<CWBImageObject> Picture(const QImage& image, const RECT& rect = { 0, 0, 40, 20 })
{
    CWBImageData store;
    // PNG is lossless, so the pixels survive the round trip exactly.
    const Bytes png = Encode(image, "PNG");
    EXPECT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    return std::make_unique<CWBImageObject>(0x00010001, nullptr, store, rect, 0, true);
}

} // namespace model_test
