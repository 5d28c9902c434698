/*
 * Builds the brush kinds, solid, hatched, pattern and null, and answers which pixels of a hatch
 * are drawn. Each successful creation installs a new BrushData, while a rejected request returns
 * false before touching the current one. The indirect and stock variants translate their argument
 * and end in the same creation steps.
 */
#include "platform/gdi/Brush.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiConstants.h"

bool CBrush::CreateSolidBrush(COLORREF colour)
{
    auto data = std::make_shared<BrushData>();
    data->style = BS_SOLID;
    // Keeps the three colour bytes and drops whatever the top byte of the COLORREF carries.
    data->colour = colour & 0xFFFFFF;
    m_data = std::move(data);
    return true;
}

bool CBrush::CreateHatchBrush(int hatchStyle, COLORREF colour)
{
    if (hatchStyle < HS_HORIZONTAL || hatchStyle > HS_DIAGCROSS)
        return false;
    auto data = std::make_shared<BrushData>();
    data->style = BS_HATCHED;
    data->colour = colour & 0xFFFFFF;
    data->hatch = hatchStyle;
    m_data = std::move(data);
    return true;
}

bool CBrush::CreatePatternBrush(const CBitmap* bitmap)
{
    if (!bitmap || !bitmap->IsCreated())
        return false;
    auto data = std::make_shared<BrushData>();
    data->style = BS_PATTERN;
    // The brush gets its own converted pixels without alpha, so later changes to the bitmap do not
    // reach it.
    data->pattern = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    m_data = std::move(data);
    return true;
}

bool CBrush::CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush)
        return false;
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL: {
        auto data = std::make_shared<BrushData>();
        data->style = BS_NULL;
        m_data = std::move(data);
        return true;
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    // Pattern brushes also land here and fail; they are made from a CBitmap through
    // CreatePatternBrush.
    default:
        return false;
    }
}

bool CBrush::CreateStockBrush(int stockIndex)
{
    switch (stockIndex) {
    case WHITE_BRUSH:
        return CreateSolidBrush(0xFFFFFF);
    case LTGRAY_BRUSH:
        return CreateSolidBrush(0xC0C0C0);
    case GRAY_BRUSH:
        return CreateSolidBrush(0x808080);
    case DKGRAY_BRUSH:
        return CreateSolidBrush(0x404040);
    case BLACK_BRUSH:
        return CreateSolidBrush(0);
    // The null brush goes through CreateBrushIndirect, which reads just the style in this case.
    case NULL_BRUSH: {
        LOGBRUSH lb;
        lb.lbStyle = BS_NULL;
        return CreateBrushIndirect(&lb);
    }
    default:
        return false;
    }
}

bool CBrush::DeleteObject()
{
    const bool had = m_data != nullptr;
    m_data.reset();
    return had;
}

bool HatchCellSet(int hatchStyle, int x, int y)
{
    // Hatches repeat every 8 pixels. Masking also works for negative coordinates, -1 becoming 7,
    // so the pattern runs on without a break across the origin.
    x &= 7;
    y &= 7;
    switch (hatchStyle) {
    case HS_HORIZONTAL:
        return y == 7;
    case HS_VERTICAL:
        return x == 7;
    case HS_FDIAGONAL:
        return x == y; // "\" going down to the right
    case HS_BDIAGONAL:
        return x + y == 7; // "/"
    case HS_CROSS:
        return x == 7 || y == 7;
    case HS_DIAGCROSS:
        // Both diagonals of the cell together; they never share a pixel, because x + x cannot be
        // 7.
        return x == y || x + y == 7;
    default:
        return false;
    }
}
