/*
 * Restores the strip's place and state through a reader callback, passes changes to a writer
 * callback, and finds the button under a board point by cutting the strip into equal bands.
 */
#include "capture/document/ShortcutStrip.h"

void CShortcutStrip::Load(const Reader& read)
{
    int enabled = 0;
    m_enabled = false;
    m_rect = CRect();
    if (!read || !read(u"StripEnabled", enabled) || enabled <= 0)
        return;
    int left = 0, top = 0, right = 0, bottom = 0;
    read(u"StripUpperLeftX", left);
    read(u"StripUpperLeftY", top);
    read(u"StripLowerRightX", right);
    read(u"StripLowerRightY", bottom);
    const CRect rect(left, top, right, bottom);
    if (rect.IsRectEmpty())
        return;
    // The members are set directly, not through SetRect and SetEnabled, so loading writes nothing
    // back.
    m_rect = rect;
    m_enabled = true;
}

void CShortcutStrip::Write(const char16_t* name, int value) const
{
    if (m_write)
        m_write(name, value);
}

void CShortcutStrip::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    Write(u"StripEnabled", enabled ? 1 : 0);
}

void CShortcutStrip::SetRect(const CRect& rect)
{
    m_rect = rect;
    Write(u"StripUpperLeftX", rect.left);
    Write(u"StripUpperLeftY", rect.top);
    Write(u"StripLowerRightX", rect.right);
    Write(u"StripLowerRightY", rect.bottom);
}

CRect CShortcutStrip::ButtonRect(const CRect& strip, int index)
{
    const int count = int(kButtons.size());
    // Both edges are taken from the whole height, so rounding leaves no gaps: a height of 100 is
    // cut at 0, 16, 33, 50, 66, 83 and 100.
    const int top = strip.top + int(std::int64_t(strip.Height()) * index / count);
    const int bottom = strip.top + int(std::int64_t(strip.Height()) * (index + 1) / count);
    return CRect(strip.left, top, strip.right, bottom);
}

int CShortcutStrip::ButtonAt(const CRect& strip, int x, int y)
{
    if (strip.IsRectEmpty())
        return 0;
    for (int i = 0; i < int(kButtons.size()); ++i) {
        const CRect button = ButtonRect(strip, i);
        // Right and bottom edges lie outside, so a point on a shared edge belongs to the lower
        // button.
        if (x >= button.left && x < button.right && y >= button.top && y < button.bottom)
            return kButtons[size_t(i)];
    }
    return 0;
}
