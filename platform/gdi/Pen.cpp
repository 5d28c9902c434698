/*
 * Builds pen descriptions; the brush overload and the stock pens all end in the first CreatePen,
 * which splits the packed style into its fields.
 */
#include "platform/gdi/Pen.h"

#include "platform/gdi/GdiConstants.h"

bool CPen::CreatePen(int style, int width, COLORREF colour)
{
    const int basic = style & PS_STYLE_MASK;
    if (basic > PS_INSIDEFRAME)
        return false;
    auto data = std::make_shared<PenData>();
    data->style = basic;
    data->width = width < 0 ? 0 : width;
    data->colour = colour & 0xFFFFFF;
    data->geometric = (style & PS_GEOMETRIC) != 0;
    data->endCap = style & PS_ENDCAP_MASK;
    data->join = style & PS_JOIN_MASK;
    // Replaces the whole record instead of editing it, so holders of an earlier Data() pointer
    // keep the old pen. A rejected style returns before this and leaves the current pen in place.
    m_data = std::move(data);
    return true;
}

bool CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int, const DWORD*)
{
    // A null brush gives colour 0, black.
    return CreatePen(style, width, brush ? brush->lbColor : 0);
}

bool CPen::CreateStockPen(int stockIndex)
{
    switch (stockIndex) {
    case WHITE_PEN:
        return CreatePen(PS_SOLID, 0, COLORREF { 0xFFFFFF });
    case BLACK_PEN:
        return CreatePen(PS_SOLID, 0, COLORREF { 0 });
    case NULL_PEN:
        return CreatePen(PS_NULL, 0, COLORREF { 0 });
    default:
        return false;
    }
}

bool CPen::DeleteObject()
{
    const bool had = m_data != nullptr;
    m_data.reset();
    return had;
}
