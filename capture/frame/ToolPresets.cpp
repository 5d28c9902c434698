#include "capture/frame/ToolPresets.h"

#include <cstdio>

namespace {

const SShapePreset kShapePresets[] = {
    { 0, 3, false },
    { 0, 2, false },
    { 0, 0, false },
    { 1, 5, false },
    { 1, 4, false },
    { 1, 5, true },
    { 2, 4, false },
    { 2, 5, false },
};

const int kShapeLineWidths[] = { 3, 6, 10, 20 };

CString EntryName(const char16_t* name, size_t index)
{
    CString entry;
    entry.Format(u"%s.%d", name, int(index));
    return entry;
}

} // namespace

std::span<const SShapePreset> ShapePresetTable() { return kShapePresets; }

std::span<const int> ShapeLineWidthTable() { return kShapeLineWidths; }

bool ParseProfileColour(const CString& text, COLORREF& colour)
{
    int red = 0, green = 0, blue = 0;
    char extra = 0;
    // A fourth field of any kind makes the value unreadable.
    if (std::sscanf(text.ToUtf8().c_str(), " %d %d %d %c", &red, &green, &blue, &extra) != 3)
        return false;
    for (int part : { red, green, blue })
        if (part < 0 || part > 255)
            return false;
    colour = COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
    return true;
}

void ReadProfileColorList(const char16_t* name, std::span<COLORREF> colours, const SettingReader& read)
{
    for (size_t i = 0; i < colours.size(); ++i) {
        COLORREF colour = 0;
        if (ParseProfileColour(read(EntryName(name, i)), colour))
            colours[i] = colour;
    }
}

void WriteProfileColorList(const char16_t* name, std::span<const COLORREF> colours, const SettingWriter& write)
{
    for (size_t i = 0; i < colours.size(); ++i) {
        CString value;
        value.Format(
            u"%d %d %d ", int(colours[i] & 0xFF), int((colours[i] >> 8) & 0xFF), int((colours[i] >> 16) & 0xFF));
        write(EntryName(name, i), value);
    }
}
