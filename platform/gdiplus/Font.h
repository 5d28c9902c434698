#pragma once
// Font and StringFormat for drawing strings. A font made from a device
// context's LOGFONTW measures in that context's logical units, as the
// context's text does.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QFont>
#include <QString>

class CDC;
struct LOGFONTW;

namespace Gdiplus {

class Font {
public:
    Font(CDC* dc, const LOGFONTW* logFont);
    // emSize in the given unit (pixels and world units are taken alike).
    Font(const char16_t* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);

    Status GetLastStatus() const { return m_status; }
    // Line spacing in the font's units.
    REAL GetHeight(REAL dpi = 96) const;
    REAL GetSize() const { return m_size; }
    const QFont& ToQFont() const { return m_font; }

private:
    QFont m_font;
    REAL m_size = 0;
    Status m_status = Ok;
};

class StringFormat {
public:
    explicit StringFormat(INT flags = 0)
        : m_flags(flags)
    {
    }
    Status SetFormatFlags(INT flags)
    {
        m_flags = flags;
        return Ok;
    }
    INT GetFormatFlags() const { return m_flags; }
    Status SetAlignment(StringAlignment a)
    {
        m_alignment = a;
        return Ok;
    }
    Status SetLineAlignment(StringAlignment a)
    {
        m_lineAlignment = a;
        return Ok;
    }
    Status SetTrimming(StringTrimming t)
    {
        m_trimming = t;
        return Ok;
    }
    StringAlignment GetAlignment() const { return m_alignment; }
    StringAlignment GetLineAlignment() const { return m_lineAlignment; }
    StringTrimming GetTrimming() const { return m_trimming; }

    static const StringFormat* GenericDefault();

private:
    INT m_flags;
    StringAlignment m_alignment = StringAlignmentNear;
    StringAlignment m_lineAlignment = StringAlignmentNear;
    StringTrimming m_trimming = StringTrimmingCharacter;
};

} // namespace Gdiplus
