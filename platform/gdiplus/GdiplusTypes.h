/*
 * Gives drawing code the GDI+ vocabulary it is written in, while the drawing itself is done by Qt.
 * Most of it is plain data: callers fill in points, rectangles and enumerators and pass them to
 * the drawing layer, which turns them into Qt settings. Color and RectF carry their own
 * conversions to QColor and QRectF. The numbers behind the enumerators matter as much as the
 * names, because range checks and bit tests rely on them.
 */
#pragma once
// Value types, status codes and enumerations of the GDI+ layer. Numeric
// values are the ones callers pass through from stored settings and shape
// records (hatch styles, gradient modes, wrap modes), so they keep their numbers.

#include "platform/base/WinTypes.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>

namespace Gdiplus {

using REAL = float;
using ARGB = std::uint32_t;
using PixelFormat = int;

// Ok is zero, so a status used as a condition is true on failure.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

// The members start at zero and comparison goes member by member, Data4 included, so two default
// GUIDs are equal.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};
using CLSID = GUID;

// One 32-bit value holds the colour as 0xAARRGGBB, the layout of Qt's QRgb, so conversion needs no
// reshuffling of channels.
class Color {
public:
    Color() = default;
    // Without an alpha argument the colour is opaque: (255, 128, 0) becomes 0xFFFF8000.
    Color(BYTE r, BYTE g, BYTE b)
        : m_argb(0xFF000000u | (r << 16) | (g << 8) | b)
    {
    }
    // Alpha is widened to ARGB before its shift, because a BYTE promotes to a signed int and 128
    // or more shifted by 24 would run into the sign bit. The other channels stay below bit 24.
    Color(BYTE a, BYTE r, BYTE g, BYTE b)
        : m_argb((static_cast<ARGB>(a) << 24) | (r << 16) | (g << 8) | b)
    {
    }
    // Explicit, so that a plain integer, such as a COLORREF with red and blue the other way round,
    // does not turn into a colour unnoticed.
    explicit Color(ARGB argb)
        : m_argb(argb)
    {
    }

    // The cast keeps the low eight bits after the shift, so no mask is needed: 0x80FF4000 gives A
    // 0x80, R 0xFF, G 0x40 and B 0.
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }
    // From a colour reference 0x00BBGGRR, opaque.
    void SetFromCOLORREF(COLORREF c) { m_argb = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
    // fromRgba keeps the alpha; constructing a QColor straight from the number would make it
    // opaque.
    QColor ToQColor() const { return QColor::fromRgba(m_argb); }

    static constexpr ARGB White = 0xFFFFFFFF;
    static constexpr ARGB Black = 0xFF000000;
    // White with zero alpha, not the number 0, so test GetA() to find out whether a colour is
    // invisible.
    static constexpr ARGB Transparent = 0x00FFFFFF;

private:
    ARGB m_argb = 0xFF000000;
};

struct PointF {
    REAL X = 0;
    REAL Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y)
        : X(x)
        , Y(y)
    {
    }
};

struct Point {
    INT X = 0;
    INT Y = 0;
    Point() = default;
    Point(INT x, INT y)
        : X(x)
        , Y(y)
    {
    }
};

struct SizeF {
    REAL Width = 0;
    REAL Height = 0;
};

// Holds an origin and an extent, not two corners; the right edge is X + Width.
struct RectF {
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h)
        : X(x)
        , Y(y)
        , Width(w)
        , Height(h)
    {
    }
    QRectF ToQRectF() const { return QRectF(X, Y, Width, Height); }
};

struct Rect {
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h)
        : X(x)
        , Y(y)
        , Width(w)
        , Height(h)
    {
    }
};

// Graphics::SetPageUnit accepts world, display and pixel and answers NotImplemented for the rest.
enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};

// Invalid lies below Default, so a range check that starts at Default refuses it. Graphics turns
// on antialiasing for HighQuality and AntiAlias alone.
enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

// Graphics tells just two cases apart: NearestNeighbor, which switches smooth scaling off, and the
// others, which leave it on.
enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

// SourceOver blends by alpha; SourceCopy overwrites the target, alpha included.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum CompositingQuality {
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2
};
enum PixelOffsetMode {
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};
// The two SingleBitPerPixel hints switch text antialiasing off in Graphics; the other values leave
// it on.
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
// Exclude keeps the old area minus the new one, Complement the new area minus the old one. SetClip
// checks the range from Replace to Complement, so the values must stay contiguous.
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4
};
enum WrapMode {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};
enum LinearGradientMode {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming { StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2 };
// The values are bits to be combined: BoldItalic is 1 | 2 = 3, and bold underlined text is 1 | 4 =
// 5.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

// Single bits, tested with a mask, so several may be set at once.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsNoClip = 0x4000,
};

// Hatch styles 0..52; HatchStyleMin/Max bound the valid range.
enum HatchStyle {
    // The enumerators below count up by one from here, so position decides value:
    // HatchStyle05Percent is 6 and HatchStyleSolidDiamond 52. Inserting one in the middle would
    // renumber the styles after it.
    HatchStyleHorizontal = 0,
    HatchStyleVertical,
    HatchStyleForwardDiagonal,
    HatchStyleBackwardDiagonal,
    HatchStyleCross,
    HatchStyleDiagonalCross,
    HatchStyle05Percent,
    HatchStyle10Percent,
    HatchStyle20Percent,
    HatchStyle25Percent,
    HatchStyle30Percent,
    HatchStyle40Percent,
    HatchStyle50Percent,
    HatchStyle60Percent,
    HatchStyle70Percent,
    HatchStyle75Percent,
    HatchStyle80Percent,
    HatchStyle90Percent,
    HatchStyleLightDownwardDiagonal,
    HatchStyleLightUpwardDiagonal,
    HatchStyleDarkDownwardDiagonal,
    HatchStyleDarkUpwardDiagonal,
    HatchStyleWideDownwardDiagonal,
    HatchStyleWideUpwardDiagonal,
    HatchStyleLightVertical,
    HatchStyleLightHorizontal,
    HatchStyleNarrowVertical,
    HatchStyleNarrowHorizontal,
    HatchStyleDarkVertical,
    HatchStyleDarkHorizontal,
    HatchStyleDashedDownwardDiagonal,
    HatchStyleDashedUpwardDiagonal,
    HatchStyleDashedHorizontal,
    HatchStyleDashedVertical,
    HatchStyleSmallConfetti,
    HatchStyleLargeConfetti,
    HatchStyleZigZag,
    HatchStyleWave,
    HatchStyleDiagonalBrick,
    HatchStyleHorizontalBrick,
    HatchStyleWeave,
    HatchStylePlaid,
    HatchStyleDivot,
    HatchStyleDottedGrid,
    HatchStyleDottedDiamond,
    HatchStyleShingle,
    HatchStyleTrellis,
    HatchStyleSphere,
    HatchStyleSmallGrid,
    HatchStyleSmallCheckerBoard,
    HatchStyleLargeCheckerBoard,
    HatchStyleOutlinedDiamond,
    HatchStyleSolidDiamond,
    HatchStyleMin = HatchStyleHorizontal,
    HatchStyleMax = HatchStyleSolidDiamond,
    // Shares the value 4 with HatchStyleCross, so a switch cannot have a case for both.
    HatchStyleLargeGrid = HatchStyleCross,
};

// Pixel formats: index, bits per pixel in bits 8..15, flags above.
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
// Bits 8..15 hold 0x18, which is 24 bits per pixel, and the low byte holds index 8.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Carries both alpha flags, since 0x000E0000 contains 0x00040000 and 0x00080000.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
// Either flag is enough: 0x00022009 has neither and gives false, 0x0026200A has the first and
// gives true.
constexpr bool IsAlphaPixelFormat(PixelFormat f) { return (f & (PixelFormatAlpha | PixelFormatPAlpha)) != 0; }

// Encoder parameters.
enum EncoderParameterValueType { EncoderParameterValueTypeByte = 1, EncoderParameterValueTypeLong = 4 };

// Value is an untyped pointer that this struct neither allocates nor frees, so the data behind it
// must outlive its use.
struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues = 0;
    ULONG Type = 0;
    void* Value = nullptr;
};

// A plain instance has room for one parameter, so Count may not exceed 1 unless a larger block is
// allocated for it.
struct EncoderParameters {
    UINT Count = 0;
    EncoderParameter Parameter[1];
};

// The quality parameter of the JPEG encoder (0..100).
inline const GUID EncoderQuality { 0x4B415652, 0x0051, 0x0001, { 0x4B, 0x41, 0x56, 0x52, 0x51, 0x55, 0x41, 0x4C } };

// Copies share the string pointers, and the struct does not free them.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const char16_t* CodecName = nullptr;
    const char16_t* FormatDescription = nullptr;
    const char16_t* FilenameExtension = nullptr;
    const char16_t* MimeType = nullptr;
};

} // namespace Gdiplus
