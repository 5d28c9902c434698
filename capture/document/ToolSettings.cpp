/*
 * Holds the colours, widths, shape, font and paragraph settings of the drawing tools in memory and
 * mirrors them to an optional settings store. Load starts from the defaults, lays palette colours
 * over them and then the stored values that pass their checks. The setters change the member and
 * write it through at once, except SetMarkerColor, which leaves storing to SaveMarkerColor. The
 * Select methods turn an index into a value and hand it to those setters. ApplyMarkerSettings
 * stands apart: it changes strokes already on the pages and touches no setting.
 */
#include "capture/document/ToolSettings.h"

#include "capture/meetings/ServerList.h"
#include "capture/model/Page.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr const char16_t* kSettings = u"Settings";
constexpr const char16_t* kFont = u"Font";
constexpr const char16_t* kParaFormat = u"ParaFormat";
// What a stored value reads as when it is absent.
constexpr int kAbsent = -1;
// Being negative, it fails readColour's range check, so an absent index leaves the colour that was
// read by value.
constexpr int kAbsentIndex = -2;

constexpr COLORREF kEraserColour = 0xFFFFFF;

bool IsMarker(int marker) { return marker >= 0 && marker < CToolSettings::kMarkerCount; }

// Accepts a colour with an empty top byte; the absent mark -1 fails the first test.
bool IsColour(int value) { return value >= 0 && value <= 0xFFFFFF; }

// Good for one digit only, because the number is added to the character 0: marker 2 gives
// "MarkerLineColor2".
std::u16string Numbered(const char16_t* stem, int digit) { return stem + std::u16string(1, char16_t(u'0' + digit)); }

LOGFONTW DefaultFont()
{
    LOGFONTW font;
    // A negative height asks for the height of the characters rather than of their cells.
    font.lfHeight = -16;
    font.lfWeight = 400;
    font.lfCharSet = 0; // ANSI
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 0;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

// The font's fields as the settings name them.
struct SFontField {
    const char16_t* name;
    // Each row sets exactly one of the two pointers, wide for a LONG field and narrow for a BYTE
    // one; the loops test wide to choose.
    LONG LOGFONTW::*wide;
    BYTE LOGFONTW::*narrow;
};
// Load and SetTextFont both walk this table, so a row added here is read and written alike. The
// face name is a string and is handled apart from it.
constexpr SFontField kFontFields[] = {
    { u"Height", &LOGFONTW::lfHeight, nullptr },
    { u"Width", &LOGFONTW::lfWidth, nullptr },
    { u"Escapement", &LOGFONTW::lfEscapement, nullptr },
    { u"Orientation", &LOGFONTW::lfOrientation, nullptr },
    { u"Weight", &LOGFONTW::lfWeight, nullptr },
    { u"Italics", nullptr, &LOGFONTW::lfItalic },
    { u"Underline", nullptr, &LOGFONTW::lfUnderline },
    { u"StrikeOut", nullptr, &LOGFONTW::lfStrikeOut },
    { u"CharSet", nullptr, &LOGFONTW::lfCharSet },
    { u"OutPrecision", nullptr, &LOGFONTW::lfOutPrecision },
    { u"ClipPrecision", nullptr, &LOGFONTW::lfClipPrecision },
    { u"Quality", nullptr, &LOGFONTW::lfQuality },
    { u"PitchandFamily", nullptr, &LOGFONTW::lfPitchAndFamily },
};

} // namespace

CToolSettings::CToolSettings()
    : m_font(DefaultFont())
{
}

int CToolSettings::SnapWidth(int width, std::span<const int> presets)
{
    // PresetIndex answers 0 for an empty list too, so the list must be tested before it is
    // indexed.
    return presets.empty() ? width : presets[size_t(PresetIndex(width, presets))];
}

// Searches for the nearest preset. With presets 2, 6 and 10 a width of 8 gives index 1: 6 and 10
// are both 2 away and the earlier one stays. The 64-bit differences cannot overflow for extreme
// widths.
int CToolSettings::PresetIndex(int width, std::span<const int> presets)
{
    int best = 0;
    for (size_t i = 1; i < presets.size(); ++i) {
        // Strictly nearer only: a tie keeps the earlier, smaller preset.
        if (std::abs(int64_t(width) - presets[i]) < std::abs(int64_t(width) - presets[size_t(best)]))
            best = int(i);
    }
    return best;
}

void CToolSettings::WriteInt(const char16_t* section, const char16_t* name, int value)
{
    // Without a store the setters still work, but their changes live in memory only.
    if (m_store)
        m_store->WriteInt(section, name, value);
}

// Uses m_store unchecked, so it may run only after Load has found a store. An absent width is
// written to the store as the fallback, which is not snapped; a present one is snapped in memory
// while the store keeps its old number.
int CToolSettings::ReadWidth(const char16_t* name, std::span<const int> presets, int fallback)
{
    int value = kAbsent;
    m_store->ReadInt(kSettings, name, value);
    if (value == kAbsent) {
        WriteInt(kSettings, name, fallback);
        return fallback;
    }
    return SnapWidth(value, presets);
}

void CToolSettings::Load(kavro::meetings::IServerSettingsStore* store, const SToolPalette& palette)
{
    *this = CToolSettings();
    // Set after the reset above, which replaces every member. Only the pointer is kept, so the
    // store must outlive its use here.
    m_store = store;
    // Takes the fourth pen colour or the last of a shorter palette: with two colours, min(3, 1)
    // picks index 1. The test for empty keeps size() - 1 from wrapping round.
    if (!palette.pen.empty())
        m_penColour = palette.pen[std::min<size_t>(3, palette.pen.size() - 1)];
    // The second highlighter colour is the starting one; a palette with fewer than two leaves the
    // default in place.
    if (palette.highlighter.size() > 1)
        m_highlighterColour = palette.highlighter[1];
    if (!palette.shape.empty())
        m_shape.lineColour = palette.shape[0];
    if (!m_store)
        return;

    // The result of ReadInt is not looked at: an absent entry shows by the mark still being in
    // value.
    auto readInt = [this](const char16_t* section, const std::u16string& name, int absent) {
        int value = absent;
        m_store->ReadInt(section, name, value);
        return value;
    };

    for (int marker = 0; marker < kMarkerCount; ++marker) {
        const std::u16string colourName = Numbered(u"MarkerLineColor", marker);
        int colour = readInt(kSettings, colourName, kAbsent);
        // A colour that is absent or out of range is replaced in the store by the marker's
        // default, so the next load finds a valid one.
        if (IsColour(colour))
            m_markerColours[size_t(marker)] = COLORREF(colour);
        else
            m_store->WriteInt(kSettings, colourName, int(kDefaultMarkerColours[size_t(marker)]));
        const std::u16string widthName = Numbered(u"MarkerLineWidth", marker);
        int width = readInt(kSettings, widthName, kAbsent);
        if (width == kAbsent)
            m_store->WriteInt(kSettings, widthName, m_markerWidths[size_t(marker)]);
        else
            m_markerWidths[size_t(marker)] = SnapWidth(width, kPenWidths);
    }

    // A colour from its palette index when that index lies inside the palette; a stored index
    // outside it is ignored rather than read past the palette's end.
    auto readColour = [&](const char16_t* name, const char16_t* indexName, std::span<const COLORREF> list,
                          COLORREF& colour, int& index) {
        int stored = readInt(kSettings, name, kAbsent);
        if (IsColour(stored))
            colour = COLORREF(stored);
        // The index is read second and wins over the stored colour: index 2 takes the palette's
        // third entry, whatever colour value was stored beside it.
        int storedIndex = readInt(kSettings, indexName, kAbsentIndex);
        if (storedIndex >= 0 && size_t(storedIndex) < list.size()) {
            index = storedIndex;
            colour = list[size_t(storedIndex)];
        }
    };

    m_penWidth = ReadWidth(u"Pen line width", kPenWidths, 6);
    readColour(u"Pen line color", u"Pen line color index", palette.pen, m_penColour, m_penColourIndex);
    m_highlighterWidth = ReadWidth(u"Highlighter line width", kHighlighterWidths, 60);
    readColour(u"Highlighter line color", u"Highlighter line color index", palette.highlighter, m_highlighterColour,
        m_highlighterColourIndex);
    m_shape.lineWidth = ReadWidth(u"Shape line width", kPenWidths, 6);
    readColour(
        u"Shape line color", u"Shape line color index", palette.shape, m_shape.lineColour, m_shape.lineColourIndex);
    // Kind, subkind and translucency are judged one by one, so a bad value leaves its own default
    // and does not spoil the other two.
    if (int kind = readInt(kSettings, u"Shape type", kAbsent); kind >= 0 && kind <= 2)
        m_shape.kind = kind;
    if (int subKind = readInt(kSettings, u"Shape subtype", kAbsent); subKind >= 0 && subKind <= 8)
        m_shape.subKind = subKind;
    if (int translucent = readInt(kSettings, u"Shape transp", kAbsent); translucent == 0 || translucent == 1)
        m_shape.translucent = translucent == 1;
    m_eraserWidth = ReadWidth(u"EraserWidth", kEraserWidths, 100);
    // The index is not stored; it is derived from the width here and in SetEraserWidth, which
    // keeps the two in step.
    m_eraserIndex = PresetIndex(m_eraserWidth, kEraserWidths);

    for (const SFontField& field : kFontFields) {
        // INT32_MIN marks absence here because -1 and other negative numbers can be real values,
        // such as the default height of -16.
        int value = readInt(kFont, field.name, INT32_MIN);
        if (value == INT32_MIN)
            continue;
        // A narrow field keeps only the low 8 bits of the stored number, so 256 would become 0.
        if (field.wide)
            m_font.*field.wide = value;
        else
            m_font.*field.narrow = BYTE(value);
    }
    std::u16string face;
    m_store->ReadString(kFont, u"FaceName", face);
    if (!face.empty()) {
        // Clearing the whole field first removes the tail of a longer old name. The copy stops at
        // LF_FACESIZE - 1 characters, so the last one stays a terminator.
        std::fill(std::begin(m_font.lfFaceName), std::end(m_font.lfFaceName), u'\0');
        std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), m_font.lfFaceName);
    }
    int colour = readInt(kFont, u"Color", kAbsent);
    if (IsColour(colour))
        m_textColour = COLORREF(colour);
    // Fill and border keep their "transparent" top byte.
    if (int fill = readInt(kFont, u"FillColor", INT32_MIN); fill != INT32_MIN)
        m_fillColour = COLORREF(fill);
    if (int border = readInt(kFont, u"BorderColor", INT32_MIN); border != INT32_MIN)
        m_borderColour = COLORREF(border);
    // The current value serves as the absent mark, so a missing entry changes nothing.
    m_paragraph.numbering = readInt(kParaFormat, u"Numbering", m_paragraph.numbering);
    m_paragraph.startIndent = readInt(kParaFormat, u"StartIndent", m_paragraph.startIndent);
    m_paragraph.alignment = readInt(kParaFormat, u"Alignment", m_paragraph.alignment);
}

// Colour and index must be stored together: Load prefers a valid index, so an old index left in
// the store would bring back the old palette colour. The highlighter and shape setters follow the
// same rule.
void CToolSettings::SetPenColor(COLORREF colour, int index)
{
    m_penColour = colour;
    m_penColourIndex = index;
    WriteInt(kSettings, u"Pen line color", int(colour));
    WriteInt(kSettings, u"Pen line color index", index);
}

void CToolSettings::SetHighlighterColor(COLORREF colour, int index)
{
    m_highlighterColour = colour;
    m_highlighterColourIndex = index;
    WriteInt(kSettings, u"Highlighter line color", int(colour));
    WriteInt(kSettings, u"Highlighter line color index", index);
}

// The width is kept and stored as given; it is snapped to a preset only when Load reads it back.
void CToolSettings::ChangePenWidth(int width)
{
    m_penWidth = width;
    WriteInt(kSettings, u"Pen line width", width);
}

void CToolSettings::ChangeHighlighterWidth(int width)
{
    m_highlighterWidth = width;
    WriteInt(kSettings, u"Highlighter line width", width);
}

void CToolSettings::SetShapeColor(COLORREF colour, int index)
{
    m_shape.lineColour = colour;
    m_shape.lineColourIndex = index;
    WriteInt(kSettings, u"Shape line color", int(colour));
    WriteInt(kSettings, u"Shape line color index", index);
}

void CToolSettings::SetShapeLineWidth(int width)
{
    m_shape.lineWidth = width;
    WriteInt(kSettings, u"Shape line width", width);
}

// Values are stored unchecked, but Load takes back only kinds 0 to 2 and subkinds 0 to 8; others
// would last until the next load.
void CToolSettings::SetShapeKind(int kind, int subKind, bool translucent)
{
    m_shape.kind = kind;
    m_shape.subKind = subKind;
    m_shape.translucent = translucent;
    WriteInt(kSettings, u"Shape type", kind);
    WriteInt(kSettings, u"Shape subtype", subKind);
    WriteInt(kSettings, u"Shape transp", translucent ? 1 : 0);
}

void CToolSettings::SetEraserWidth(int width)
{
    m_eraserWidth = width;
    // A width that is no preset still gets the index of the nearest one, while the width itself
    // stays as given.
    m_eraserIndex = PresetIndex(width, kEraserWidths);
    WriteInt(kSettings, u"EraserWidth", width);
}

void CToolSettings::SetTextFont(const LOGFONTW& font)
{
    m_font = font;
    // The face always ends inside its field.
    m_font.lfFaceName[LF_FACESIZE - 1] = u'\0';
    if (!m_store)
        return;
    for (const SFontField& field : kFontFields)
        m_store->WriteInt(kFont, field.name, field.wide ? int(m_font.*field.wide) : int(m_font.*field.narrow));
    // Built from the member, not the argument, because only the member is sure to have a
    // terminator inside the field.
    m_store->WriteString(kFont, u"FaceName", std::u16string(m_font.lfFaceName));
}

void CToolSettings::SetParaFormat(const STextParagraph& paragraph)
{
    m_paragraph = paragraph;
    WriteInt(kParaFormat, u"Numbering", paragraph.numbering);
    WriteInt(kParaFormat, u"StartIndent", paragraph.startIndent);
    WriteInt(kParaFormat, u"Alignment", paragraph.alignment);
}

void CToolSettings::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    WriteInt(kFont, u"Color", int(colour));
}

void CToolSettings::SetTextFillColor(COLORREF colour)
{
    m_fillColour = colour;
    // A set top byte survives the signed store: 0xFF000000 is written as -16777216, and Load's
    // cast turns it back into the same colour.
    WriteInt(kFont, u"FillColor", int(colour));
}

void CToolSettings::SetTextBorderColor(COLORREF colour)
{
    m_borderColour = colour;
    WriteInt(kFont, u"BorderColor", int(colour));
}

COLORREF CToolSettings::GetMarkerColor(int marker) const
{
    // A number that is no marker reads as white, and GetMarkerWidth gives it width 0, instead of
    // reaching outside the arrays.
    return IsMarker(marker) ? m_markerColours[size_t(marker)] : kEraserColour;
}

int CToolSettings::GetMarkerWidth(int marker) const { return IsMarker(marker) ? m_markerWidths[size_t(marker)] : 0; }

int CToolSettings::GetMarkerWidthClass(int marker) const
{
    // 0 is also the index of the first preset, so the answer alone does not tell an unknown marker
    // from the thinnest class.
    return IsMarker(marker) ? PresetIndex(m_markerWidths[size_t(marker)], kPenWidths) : 0;
}

void CToolSettings::SetMarkerColor(int marker, COLORREF colour)
{
    // Masking off the top byte keeps the colour acceptable to IsColour when it is loaded again.
    // Nothing is stored yet.
    if (IsMarker(marker))
        m_markerColours[size_t(marker)] = colour & 0xFFFFFF;
}

// Stores what SetMarkerColor left in memory; a colour set but not saved is lost at the next Load.
void CToolSettings::SaveMarkerColor(int marker)
{
    if (IsMarker(marker) && m_store)
        m_store->WriteInt(kSettings, Numbered(u"MarkerLineColor", marker), int(m_markerColours[size_t(marker)]));
}

bool CToolSettings::SetMarkerWidthPreset(int marker, int preset)
{
    // A refused marker or preset leaves both memory and store as they were.
    if (!IsMarker(marker) || preset < 0 || size_t(preset) >= kPenWidths.size())
        return false;
    m_markerWidths[size_t(marker)] = kPenWidths[size_t(preset)];
    if (m_store)
        m_store->WriteInt(kSettings, Numbered(u"MarkerLineWidth", marker), m_markerWidths[size_t(marker)]);
    return true;
}

// The index is checked against the palette passed in, which should be the one Load gets, since the
// stored index is looked up there again.
bool CToolSettings::SelectPenColor(int index, const SToolPalette& palette)
{
    if (index < 0 || size_t(index) >= palette.pen.size())
        return false;
    SetPenColor(palette.pen[size_t(index)], index);
    return true;
}

bool CToolSettings::SelectHighlighterColor(int index, const SToolPalette& palette)
{
    if (index < 0 || size_t(index) >= palette.highlighter.size())
        return false;
    SetHighlighterColor(palette.highlighter[size_t(index)], index);
    return true;
}

bool CToolSettings::SelectShapeColor(int index, const SToolPalette& palette)
{
    if (index < 0 || size_t(index) >= palette.shape.size())
        return false;
    SetShapeColor(palette.shape[size_t(index)], index);
    return true;
}

// Only the colour is stored, without an index, so a loaded text colour does not depend on the
// palette.
bool CToolSettings::SelectTextColor(int index)
{
    if (index < 0 || size_t(index) >= kTextPalette.size())
        return false;
    SetTextColor(kTextPalette[size_t(index)]);
    return true;
}

bool CToolSettings::SelectEraserPreset(int index)
{
    if (index < 0 || size_t(index) >= kEraserWidths.size())
        return false;
    SetEraserWidth(kEraserWidths[size_t(index)]);
    return true;
}

// Shape lines share the pen's presets, the same list Load snaps their width to.
bool CToolSettings::SelectShapeLineWidthPreset(int index)
{
    if (index < 0 || size_t(index) >= kPenWidths.size())
        return false;
    SetShapeLineWidth(kPenWidths[size_t(index)]);
    return true;
}

// Colours and widths each have their own reach. With colours for all pages, widths for the named
// page only and pageId 7, page 3 gets new colours and page 7 gets both. The result is true once a
// page reports a change.
bool ApplyMarkerSettings(const SMarkerApply& apply, const std::vector<CPage*>& pages, int pageId,
    const uint32_t colours[4], const uint32_t widths[4])
{
    if (!apply.colours && !apply.widths)
        return false;
    // An all-pages mark counts only while its own kind is switched on.
    const bool allPages = (apply.colours && apply.coloursAllPages) || (apply.widths && apply.widthsAllPages);
    bool changed = false;
    for (CPage* page : pages) {
        if (!page)
            continue;
        const bool named = page->GetPageId() == pageId;
        if (!allPages && !named)
            continue;
        const bool setColours = apply.colours && (apply.coloursAllPages || named);
        const bool setWidths = apply.widths && (apply.widthsAllPages || named);
        // The call stands left of the || so that it runs on each page concerned; the other way
        // round, the first change would skip the remaining pages. It takes widths before colours,
        // in the flags and in the arrays.
        if (setColours || setWidths)
            changed = page->RecolorBoardStrokes(setWidths, setColours, widths, colours, false) || changed;
    }
    return changed;
}
