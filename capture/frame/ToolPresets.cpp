/*
 * Holds the shape presets and shape line widths as constant tables, and moves a colour list
 * between a COLORREF array and numbered text settings. The storage itself is reached only through
 * the reader and writer the caller passes in. The list functions give entry i the key "name.i", so
 * reading and writing must use the same list name.
 */
#include "capture/frame/ToolPresets.h"

#include <QStringList>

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
    // Three numbers 0..255 with blanks around them; a fourth field of any kind, or a number too
    // long for an int (which must not wrap round into the range), makes the value unreadable.
    const QStringList parts = QString::fromStdU16String(text.str()).simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return false;
    }
    // Red goes in the low byte: "255 128 0 " gives 0x000080FF. The output is set only here, so it
    // keeps its old value on each failed return.
    colour = COLORREF(rgb[0]) | (COLORREF(rgb[1]) << 8) | (COLORREF(rgb[2]) << 16);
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
        // The trailing blank is part of the stored form; ParseProfileColour drops it again when
        // reading.
        value.Format(
            u"%d %d %d ", int(colours[i] & 0xFF), int((colours[i] >> 8) & 0xFF), int((colours[i] >> 16) & 0xFF));
        write(EntryName(name, i), value);
    }
}
