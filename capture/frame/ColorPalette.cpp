/*
 * Keeps the colours of three groups in one array, as consecutive runs. LayoutOf gives a group's
 * first index, length and setting name, and loading, saving and access by group go through it.
 */
#include "capture/frame/ColorPalette.h"

namespace {

// The order must match LayoutOf: entries 0 to 3, 4 to 7 and 8 to 15. Blue is the high byte, so
// 0x1900E2 is red 0xE2, green 0, blue 0x19.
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
    // Starting from the defaults drops colours left by an earlier Load or SetColour.
    m_colours = kDefaults;
    for (Group group : { kPen, kHighlighter, kShape }) {
        GroupLayout layout = LayoutOf(group);
        ReadProfileColorList(layout.settingName,
            std::span<COLORREF>(m_colours).subspan(size_t(layout.first), size_t(layout.count)), read);
    }
}

void CColorPalette::Save(Group group, const SettingWriter& write) const
{
    WriteProfileColorList(LayoutOf(group).settingName, Colours(group), write);
}

std::span<const COLORREF> CColorPalette::Colours(Group group) const
{
    GroupLayout layout = LayoutOf(group);
    return std::span<const COLORREF>(m_colours).subspan(size_t(layout.first), size_t(layout.count));
}

COLORREF CColorPalette::Colour(Group group, int index) const
{
    // The index counts within the group: shape 2 is entry 4 + 4 + 2 = 10. An index outside the
    // group gives 0, which is also the value of black.
    GroupLayout layout = LayoutOf(group);
    if (index < 0 || index >= layout.count)
        return 0;
    return m_colours[size_t(layout.first + index)];
}

void CColorPalette::SetColour(Group group, int index, COLORREF colour)
{
    GroupLayout layout = LayoutOf(group);
    // An index past the group's end is ignored, as it would otherwise land in the next group's
    // run.
    if (index >= 0 && index < layout.count)
        m_colours[size_t(layout.first + index)] = colour;
}

bool CColorPalette::ParseColour(const CString& text, COLORREF& colour) { return ParseProfileColour(text, colour); }
