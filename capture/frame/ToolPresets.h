#pragma once
// The presets the shape buttons and the tool commands share: the shape kinds
// by button position, the shape line widths, and a tool's colour list in the
// settings ("<list>.<index>" in section "Settings", "r g b " in decimal).

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <functional>
#include <span>

struct SShapePreset {
    int type;
    int subtype;
    bool transparent;
    int alpha = 255;
    int lineWidthIndex = 3;
    int style = 1;
    int reserved[5] = { -1, -1, -1, -1, -1 };
};

// Eight presets, by the position of the shape button a command comes from.
std::span<const SShapePreset> ShapePresetTable();
// The shape line widths {3, 6, 10, 20}.
std::span<const int> ShapeLineWidthTable();

using SettingReader = std::function<CString(const CString& name)>;
using SettingWriter = std::function<void(const CString& name, const CString& value)>;

// Replaces each entry whose stored value holds exactly three numbers in 0..255;
// every other entry keeps the caller's default.
void ReadProfileColorList(const char16_t* name, std::span<COLORREF> colours, const SettingReader& read);
void WriteProfileColorList(const char16_t* name, std::span<const COLORREF> colours, const SettingWriter& write);
// "r g b " -> colour; false unless exactly three numbers in 0..255 (blanks around them allowed).
bool ParseProfileColour(const CString& text, COLORREF& colour);
