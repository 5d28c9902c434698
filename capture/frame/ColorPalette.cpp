#include "capture/frame/ColorPalette.h"

#include <sstream>
#include <string>

namespace {

constexpr std::array<COLORREF, 16> kDefaults = {
    0x0000FF, 0x008000, 0xFF0000, 0x000000, // pens
    0x00FFFF, 0xFF00FF, 0x00FF00, 0xFFFF00, // highlighters
    0x1900E2, 0x007EF1, 0x00D2FF, 0x00BB00, 0xFF5E00, 0xFF0080, 0x202020, 0xFFFFFF, // shapes
};

struct GroupLayout {
    int first;
    int count;
    const char16_t* settingName;
};

GroupLayout LayoutOf(CColorPalette::Group group)
{
    switch (group) {
    case CColorPalette::kPen:
        return { 0, CColorPalette::kPenCount, u"Pen line color" };
    case CColorPalette::kHighlighter:
        return { CColorPalette::kPenCount, CColorPalette::kHighlighterCount, u"Highlighter line color" };
    default:
        return { CColorPalette::kPenCount + CColorPalette::kHighlighterCount, CColorPalette::kShapeCount,
            u"Shape line color" };
    }
}

} // namespace

CColorPalette::CColorPalette()
    : m_colours(kDefaults)
{
}

void CColorPalette::Load(const SettingReader& read)
{
    m_colours = kDefaults;
    for (Group group : { kPen, kHighlighter, kShape }) {
        GroupLayout layout = LayoutOf(group);
        for (int i = 0; i < layout.count; ++i) {
            CString name;
            name.Format(u"%s.%d", layout.settingName, i);
            COLORREF colour = 0;
            if (ParseColour(read(name), colour))
                m_colours[size_t(layout.first + i)] = colour;
        }
    }
}

std::span<const COLORREF> CColorPalette::Colours(Group group) const
{
    GroupLayout layout = LayoutOf(group);
    return std::span<const COLORREF>(m_colours).subspan(size_t(layout.first), size_t(layout.count));
}

COLORREF CColorPalette::Colour(Group group, int index) const
{
    GroupLayout layout = LayoutOf(group);
    if (index < 0 || index >= layout.count)
        return 0;
    return m_colours[size_t(layout.first + index)];
}

void CColorPalette::SetColour(Group group, int index, COLORREF colour)
{
    GroupLayout layout = LayoutOf(group);
    if (index >= 0 && index < layout.count)
        m_colours[size_t(layout.first + index)] = colour;
}

bool CColorPalette::ParseColour(const CString& text, COLORREF& colour)
{
    std::istringstream in(text.ToUtf8());
    int parts[3];
    for (int& part : parts) {
        std::string token;
        if (!(in >> token))
            return false;
        size_t used = 0;
        try {
            part = std::stoi(token, &used);
        } catch (...) {
            return false;
        }
        if (used != token.size() || part < 0 || part > 255)
            return false;
    }
    std::string rest;
    if (in >> rest)
        return false;
    colour = COLORREF(parts[0]) | (COLORREF(parts[1]) << 8) | (COLORREF(parts[2]) << 16);
    return true;
}
