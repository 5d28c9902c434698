#pragma once
// The program's use of GDI+: start-up once, the smoothing and anti-alias
// switches, encoders by MIME type, bitmap encoding into files and memory,
// the anti-aliased stroke renderer and the eight brush-filled shapes.
// Every call creates its GDI+ objects and releases them before returning.

#include "platform/base/WinTypes.h"
#include "platform/gdiplus/GdiplusTypes.h"

#include <QByteArray>
#include <QString>

#include <variant>

class CDC;
class CBitmap;

namespace Gdiplus {
class Bitmap;
}

void GdiplusStartupOnce();
void GdiplusShutdownOnce();
bool IsGdiplusStarted();

void SetSmoothDrawing(bool on);
bool IsSmoothDrawing();

// GDI+ started, mix mode R2_COPYPEN and not printing.
bool IsAntiAliasAllowed(const CDC* dc);

// Index of the first encoder whose MIME type equals mimeType exactly, its
// class id copied out; -1 when none matches.
int GetEncoderClsid(const char16_t* mimeType, Gdiplus::CLSID* clsid);

// Image kinds of the page-image export.
constexpr int kImageKindTiff = 3;
constexpr int kImageKindBmp = 6;
constexpr int kImageKindJpeg = 10;
constexpr int kImageKindPng = 75;
constexpr int kImageKindGif = 100;

// Encodes a GDI bitmap into a file; 13 for an unknown kind or a missing encoder.
Gdiplus::Status SaveHBitmapToFile(const QString& path, const CBitmap* bitmap, int kind);
// Encodes a bitmap into a new memory block (hint 10 JPEG, 75 PNG, else PNG
// with alpha and JPEG without). On failure the block and size are cleared.
Gdiplus::Status SaveBitmapToStream(QByteArray* memory, size_t* size, Gdiplus::Bitmap* bitmap, int formatHint);

// Stroke renderer. colour is 0x00BBGGRR; points are x,y float pairs;
// priorPoints describe the part of the stroke already on the screen.
// smoothing < 0 takes the smooth-drawing switch, 0 off, > 0 on.
Gdiplus::Status DrawPolylineGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount,
    bool antiAlias, bool hasAlpha, double alphaFraction, const float* priorPoints, int priorCount, int smoothing);
Gdiplus::Status DrawSmoothPolylineGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount,
    bool antiAlias, bool hasAlpha, double alphaFraction, const float* priorPoints, int priorCount, bool smooth);
// Segments firstSegment..lastSegment of the line DrawSmoothPolylineGdiplus draws through all
// the points, each shaped by its neighbours as there. A translucent piece drawn without
// anti-aliasing after the first leaves out what the segments before it cover.
Gdiplus::Status DrawStrokePieceGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount,
    int firstSegment, int lastSegment, bool antiAlias, bool hasAlpha, double alphaFraction, bool smooth);

// A shape's fill: a plain colour, a gradient between two, a hatch, or a picture tiled from the
// shape's top-left corner.
struct SShapeFillSolid {
    COLORREF colour;
    int alpha;
};
struct SShapeFillGradient {
    int mode;
    COLORREF colour1, colour2;
    int alpha1, alpha2; // their low bytes
};
struct SShapeFillHatch {
    int style;
    COLORREF fore, back;
};
struct SShapeFillTexture {
    int wrapMode;
    QString pictureFile;
};
using ShapeFill = std::variant<SShapeFillSolid, SShapeFillGradient, SShapeFillHatch, SShapeFillTexture>;
enum class EShapeKind { Rectangle, Ellipse };

// A shape filled: corners in any order, then an outline of pen colour, width and alpha (no
// outline below alpha 1).
Gdiplus::Status FillShapeGdiplus(CDC* dc, EShapeKind kind, float x1, float y1, float x2, float y2, COLORREF penColour,
    float penWidth, int penAlpha, const ShapeFill& fill);

// The GDI+ colour of a colour reference with an alpha on top.
Gdiplus::Color ColourWithAlpha(COLORREF colour, int alpha);
