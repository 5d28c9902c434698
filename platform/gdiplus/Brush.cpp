/*
 * Turns GDI+ brushes into Qt brushes at the moment of filling. Hatches build an 8x8 tile and
 * cancel the painter's transform, while gradients and textures stay in world coordinates and move
 * and scale with the drawing. Constructors record bad arguments in m_status; a hatch or gradient
 * then falls back to a horizontal default, and a texture without a picture paints nothing. A
 * texture's tile depends on both picture and wrap mode, so it is rebuilt when the mode changes.
 */
#include "platform/gdiplus/Brush.h"

#include "platform/gdiplus/Bitmap.h"

#include <QLinearGradient>
#include <QPainter>

namespace Gdiplus {

Status SolidBrush::GetColor(Color* colour) const
{
    if (!colour)
        return InvalidParameter;
    *colour = m_colour;
    return Ok;
}

namespace {

    // One byte per row, the leftmost pixel in the top bit.
    constexpr unsigned char kHatchCells[53][8] = {
        { 0xFF, 0, 0, 0, 0, 0, 0, 0 }, // Horizontal
        { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 }, // Vertical
        { 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01 }, // ForwardDiagonal
        { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 }, // BackwardDiagonal
        { 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 }, // Cross
        { 0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81 }, // DiagonalCross
        { 0x80, 0, 0, 0, 0x08, 0, 0, 0 }, // 05Percent
        { 0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0 }, // 10Percent
        { 0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0 }, // 20Percent
        { 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22 }, // 25Percent
        { 0x8A, 0x22, 0xA8, 0x22, 0x8A, 0x22, 0xA8, 0x22 }, // 30Percent
        { 0xAA, 0x54, 0xAA, 0x44, 0xAA, 0x45, 0xAA, 0x44 }, // 40Percent
        { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 }, // 50Percent
        { 0x55, 0xAB, 0x55, 0xBB, 0x55, 0xBA, 0x55, 0xBB }, // 60Percent
        { 0x75, 0xDD, 0x57, 0xDD, 0x75, 0xDD, 0x57, 0xDD }, // 70Percent
        { 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD }, // 75Percent
        { 0x77, 0xDD, 0x77, 0xFF, 0x77, 0xDD, 0x77, 0xFF }, // 80Percent
        { 0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF }, // 90Percent
        { 0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11 }, // LightDownwardDiagonal
        { 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88 }, // LightUpwardDiagonal
        { 0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99 }, // DarkDownwardDiagonal
        { 0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99 }, // DarkUpwardDiagonal
        { 0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83 }, // WideDownwardDiagonal
        { 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1 }, // WideUpwardDiagonal
        { 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88 }, // LightVertical
        { 0xFF, 0, 0, 0, 0xFF, 0, 0, 0 }, // LightHorizontal
        { 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA }, // NarrowVertical
        { 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0 }, // NarrowHorizontal
        { 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC }, // DarkVertical
        { 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0 }, // DarkHorizontal
        { 0, 0, 0x88, 0x44, 0x22, 0x11, 0, 0 }, // DashedDownwardDiagonal
        { 0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0 }, // DashedUpwardDiagonal
        { 0xF0, 0, 0, 0, 0x0F, 0, 0, 0 }, // DashedHorizontal
        { 0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08 }, // DashedVertical
        { 0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04 }, // SmallConfetti
        { 0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D }, // LargeConfetti
        { 0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18 }, // ZigZag
        { 0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03 }, // Wave
        { 0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81 }, // DiagonalBrick
        { 0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08 }, // HorizontalBrick
        { 0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51 }, // Weave
        { 0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0 }, // Plaid
        { 0x00, 0x20, 0x10, 0x20, 0x00, 0x04, 0x02, 0x04 }, // Divot
        { 0xAA, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00 }, // DottedGrid
        { 0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00 }, // DottedDiamond
        { 0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01 }, // Shingle
        { 0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99 }, // Trellis
        { 0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8 }, // Sphere
        { 0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88 }, // SmallGrid
        { 0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99 }, // SmallCheckerBoard
        { 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F }, // LargeCheckerBoard
        { 0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01 }, // OutlinedDiamond
        { 0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00 }, // SolidDiamond
    };

    // Texture patterns follow device pixels: undo the painter's transform.
    void AlignToDevice(QBrush& brush, const QTransform& worldToDevice)
    {
        // The painter applies its own transform after the brush's, so the two cancel out and one
        // tile pixel covers one device pixel. At a zoom of 2 the inverse scales by 0.5: the
        // 8-pixel tile spans 4 world units, which are 8 device pixels again. A transform that
        // cannot be inverted leaves the brush without one.
        bool invertible = false;
        const QTransform inverse = worldToDevice.inverted(&invertible);
        if (invertible)
            brush.setTransform(inverse);
    }

} // namespace

HatchBrush::HatchBrush(HatchStyle style, const Color& foreColour, const Color& backColour)
    : m_style(style)
    , m_fore(foreColour)
    , m_back(backColour)
{
    // The style is used as a row index into kHatchCells, so an unknown value is replaced before it
    // is stored.
    if (style < HatchStyleMin || style > HatchStyleMax) {
        m_style = HatchStyleHorizontal;
        m_status = InvalidParameter;
    }
}

// The style selects the row of the table directly, so the table's order has to follow the enum
// values. Masking with 7 repeats the cell in both directions, also for negative coordinates: -1
// becomes 7. For ForwardDiagonal at (2, 2) the row byte is 0x20, shifted right by 5 to give 1, so
// the pixel is set; at (3, 2) the shift is 4, giving 2, whose lowest bit is 0.
bool HatchBrush::CellSet(HatchStyle style, int x, int y)
{
    if (style < HatchStyleMin || style > HatchStyleMax)
        return false;
    return (kHatchCells[style][y & 7] >> (7 - (x & 7))) & 1;
}

QBrush HatchBrush::ToQBrush(const QTransform& worldToDevice) const
{
    // setPixel stores the value unconverted, so each colour must be premultiplied to suit this
    // format: half-transparent white 0x80FFFFFF is stored as 0x80808080.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb fore = m_fore.ToQColor().rgba();
    const QRgb back = m_back.ToQColor().rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, qPremultiply(CellSet(m_style, x, y) ? fore : back));
    QBrush brush(tile);
    AlignToDevice(brush, worldToDevice);
    return brush;
}

LinearGradientBrush::LinearGradientBrush(
    const RectF& rect, const Color& colour1, const Color& colour2, LinearGradientMode mode)
    : m_colour1(colour1)
    , m_colour2(colour2)
{
    // The mode picks the edge or diagonal that the colours run along. For a rectangle of 100 by 50
    // at the origin, vertical runs from (0, 0) to (0, 50), forward diagonal from (0, 0) to (100,
    // 50) and backward diagonal from (100, 0) to (0, 50).
    const QRectF r = rect.ToQRectF();
    switch (mode) {
    case LinearGradientModeVertical:
        m_start = r.topLeft();
        m_end = r.bottomLeft();
        break;
    case LinearGradientModeForwardDiagonal:
        m_start = r.topLeft();
        m_end = r.bottomRight();
        break;
    case LinearGradientModeBackwardDiagonal:
        m_start = r.topRight();
        m_end = r.bottomLeft();
        break;
    case LinearGradientModeHorizontal:
        m_start = r.topLeft();
        m_end = r.topRight();
        break;
    // An unknown mode still gets a usable horizontal line, but the status reports it.
    default:
        m_start = r.topLeft();
        m_end = r.topRight();
        m_status = InvalidParameter;
        break;
    }
}

LinearGradientBrush::LinearGradientBrush(
    const PointF& point1, const PointF& point2, const Color& colour1, const Color& colour2)
    : m_start(point1.X, point1.Y)
    , m_end(point2.X, point2.Y)
    , m_colour1(colour1)
    , m_colour2(colour2)
{
}

// The transform is not needed: the end points are world coordinates, which the painter maps along
// with the shape being filled.
QBrush LinearGradientBrush::ToQBrush(const QTransform&) const
{
    QLinearGradient gradient(m_start, m_end);
    gradient.setColorAt(0, m_colour1.ToQColor());
    gradient.setColorAt(1, m_colour2.ToQColor());
    // Decides the colour beyond the end points. A quarter of the length past the end, clamp keeps
    // the second colour, tile starts over at 0.25 and the flipping modes run back to 0.75. A line
    // has only one direction, so the three flips are treated alike.
    gradient.setSpread(m_wrap == WrapModeClamp
            ? QGradient::PadSpread
            : (m_wrap == WrapModeTile ? QGradient::RepeatSpread : QGradient::ReflectSpread));
    // Channels blend separately, not premultiplied, as two colours of
    // different opacity fade into each other.
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    return QBrush(gradient);
}

TextureBrush::TextureBrush(const Image* image, WrapMode mode)
    : m_wrap(mode)
{
    // Leaves m_picture and m_tile null, which BuildTile and ToQBrush both check for.
    if (!image || image->QtImage().isNull()) {
        m_status = InvalidParameter;
        return;
    }
    // The brush keeps its own converted picture, so the image passed in may be changed or deleted
    // afterwards.
    m_picture = image->QtImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BuildTile();
}

Status TextureBrush::SetWrapMode(WrapMode mode)
{
    // Relies on tile being the lowest and clamp the highest enum value. A refused mode leaves the
    // former mode and tile in place.
    if (mode < WrapModeTile || mode > WrapModeClamp)
        return InvalidParameter;
    m_wrap = mode;
    BuildTile();
    return Ok;
}

// Derives m_tile from m_picture and m_wrap, so it has to run after either of them changes.
void TextureBrush::BuildTile()
{
    if (m_picture.isNull())
        return;
    const bool flipX = m_wrap == WrapModeTileFlipX || m_wrap == WrapModeTileFlipXY;
    const bool flipY = m_wrap == WrapModeTileFlipY || m_wrap == WrapModeTileFlipXY;
    // Plain tiling and clamping use the picture as it is.
    if (!flipX && !flipY) {
        m_tile = m_picture;
        return;
    }
    // A flipping wrap repeats the picture beside its mirror image.
    const int w = m_picture.width();
    const int h = m_picture.height();
    // Doubles the tile along each flipped axis. A 10 by 6 picture flipped both ways gives a 20 by
    // 12 tile, with mirrored copies at (10, 0), (0, 6) and (10, 6).
    m_tile = QImage(flipX ? 2 * w : w, flipY ? 2 * h : h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    m_tile.fill(0);
    QPainter p(&m_tile);
    // Source mode copies pixels with their alpha instead of blending them with what is there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_picture);
    if (flipX)
        p.drawImage(w, 0, m_picture.mirrored(true, false));
    if (flipY)
        p.drawImage(0, h, m_picture.mirrored(false, true));
    if (flipX && flipY)
        p.drawImage(w, h, m_picture.mirrored(true, true));
}

// Only the brush's own transform is set; the painter's comes on top of it, so the texture scales
// with the drawing, unlike a hatch. Qt repeats the tile without end, whatever the wrap mode.
QBrush TextureBrush::ToQBrush(const QTransform&) const
{
    if (m_tile.isNull())
        return QBrush(Qt::NoBrush);
    QBrush brush(m_tile);
    brush.setTransform(m_transform);
    return brush;
}

} // namespace Gdiplus
