#pragma once
// CColorPalette: the sixteen colours offered for pens (4), highlighters (4)
// and shapes (8), as colour references (red in the low byte). Each entry may
// be replaced by the setting "<group> line color.<index>" holding red, green
// and blue as decimal numbers separated by blanks.

#include "capture/frame/ToolPresets.h"
#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <array>
#include <functional>
#include <span>

class CColorPalette {
public:
    enum Group { kPen, kHighlighter, kShape };
    static constexpr int kPenCount = 4;
    static constexpr int kHighlighterCount = 4;
    static constexpr int kShapeCount = 8;

    CColorPalette();
    // The defaults, then every entry the settings hold a valid colour for.
    void Load(const SettingReader& read);
    // Writes the whole list of the group, as after the user picked one of its colours.
    void Save(Group group, const SettingWriter& write) const;

    std::span<const COLORREF> Colours(Group group) const;
    COLORREF Colour(Group group, int index) const;
    void SetColour(Group group, int index, COLORREF colour);

    // "r g b " -> colour; false unless exactly three numbers in 0..255.
    static bool ParseColour(const CString& text, COLORREF& colour);

private:
    std::array<COLORREF, kPenCount + kHighlighterCount + kShapeCount> m_colours;
};
