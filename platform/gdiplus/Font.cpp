/*
 * Builds a QFont sized in pixels, either from a LOGFONTW or from a family name, size and style. A
 * refused argument leaves a default QFont and a size of 0, with the reason in m_status.
 */
#include "platform/gdiplus/Font.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/Font.h"

#include <QFontMetricsF>

#include <cmath>

namespace Gdiplus {

Font::Font(CDC*, const LOGFONTW* logFont)
{
    if (!logFont) {
        m_status = InvalidParameter;
        return;
    }
    m_font = ::ToQFont(*logFont);
    m_size = static_cast<REAL>(m_font.pixelSize());
}

Font::Font(const char16_t* familyName, REAL emSize, INT style, Unit unit)
{
    if (!std::isfinite(emSize) || emSize <= 0) {
        m_status = InvalidParameter;
        return;
    }
    if (familyName && *familyName)
        m_font.setFamily(QString::fromUtf16(familyName));
    // Points at 96 dots per inch, other units as pixels.
    const double pixels = unit == UnitPoint ? emSize * 96.0 / 72.0 : emSize;
    // 12 points become 16 pixels. The cap keeps the rounded value within int, and tiny sizes are
    // raised to 1, as Qt refuses a pixel size of 0.
    m_font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(pixels, 100000.0)))));
    m_font.setBold(style & FontStyleBold);
    m_font.setItalic(style & FontStyleItalic);
    m_font.setUnderline(style & FontStyleUnderline);
    m_font.setStrikeOut(style & FontStyleStrikeout);
    m_font.setKerning(false);
    // Keeps the caller's unit, not pixels.
    m_size = emSize;
}

REAL Font::GetHeight(REAL) const { return static_cast<REAL>(QFontMetricsF(m_font).lineSpacing()); }

const StringFormat* StringFormat::GenericDefault()
{
    static const StringFormat format;
    // Shared by all callers, who must not delete it.
    return &format;
}

} // namespace Gdiplus
