/*
 * Copies a run and decides whether two character formats are alike enough to share one.
 */
#include "capture/richtext/RenderedSubStr.h"

#include "platform/gdiplus/Font.h"

#include <QChar>

RenderedSubStr::RenderedSubStr() = default;

// m_font is left out because its unique_ptr cannot be copied; the copy starts without a font but
// keeps the measured sizes.
RenderedSubStr::RenderedSubStr(const RenderedSubStr& other)
    : m_text(other.m_text)
    , m_format(other.m_format)
    , m_pixelHeight(other.m_pixelHeight)
    , m_x(other.m_x)
    , m_y(other.m_y)
    , m_baseX(other.m_baseX)
    , m_baseY(other.m_baseY)
    , m_width(other.m_width)
    , m_baseWidth(other.m_baseWidth)
    , m_baseFormatHeight(other.m_baseFormatHeight)
    , m_basePixelHeight(other.m_basePixelHeight)
    , m_lastX(other.m_lastX)
    , m_lastY(other.m_lastY)
    , m_startIndex(other.m_startIndex)
    , m_baselineOffset(other.m_baselineOffset)
    , m_measuredWidth(other.m_measuredWidth)
    , m_screenWidth(other.m_screenWidth)
    , m_screenHeight(other.m_screenHeight)
{
}

RenderedSubStr::~RenderedSubStr() = default;

bool SameRunFormat(const CHARFORMATW& a, const CHARFORMATW& b)
{
    if (a.yHeight != b.yHeight || a.crTextColor != b.crTextColor || a.bCharSet != b.bCharSet
        || a.bPitchAndFamily != b.bPitchAndFamily || a.cbSize != b.cbSize || a.dwEffects != b.dwEffects
        || a.dwMask != b.dwMask || a.yOffset != b.yOffset)
        return false;
    // Compares up to and including the terminator, so "Arial" equals "ARIAL" and whatever follows
    // the terminator in either array cannot split a run.
    for (int i = 0; i < kRichFaceSize; ++i) {
        if (QChar(a.szFaceName[i]).toLower() != QChar(b.szFaceName[i]).toLower())
            return false;
        if (!a.szFaceName[i])
            break;
    }
    return true;
}
