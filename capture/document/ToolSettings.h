#pragma once
// CToolSettings: what the page view draws new objects with — pen, highlighter, shape, eraser,
// text and the four marker sleeves of the board — kept in the program's settings store. Every
// setter writes its values at once, so the next start draws as the user left it. Widths read
// back are snapped to the nearest preset (ties to the smaller); palette indices are checked
// against the palette they select from. GUI-free.

#include "common/protocol/PenKinds.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CPage;
namespace kavro::meetings {
class IServerSettingsStore;
}

// The line colours the tools pick from by index (the main window's palette).
struct SToolPalette {
    std::span<const COLORREF> pen; // 4
    std::span<const COLORREF> highlighter; // 4
    std::span<const COLORREF> shape; // 8
};

struct SShapeSettings {
    int kind = 0; // 0 line, 1 rectangle, 2 ellipse
    int subKind = 0;
    bool translucent = false;
    COLORREF lineColour = 0;
    int lineColourIndex = 0;
    int lineWidth = 6;
    bool operator==(const SShapeSettings&) const = default;
};

// The paragraph values of new text that the settings keep.
struct STextParagraph {
    int numbering = 0;
    int startIndent = 0;
    int alignment = 1; // left
};

class CToolSettings {
public:
    static constexpr int kMarkerCount = kavro::pen::kSleeveMarkerCount;
    static constexpr std::array<int, 4> kPenWidths { 3, 6, 10, 20 };
    static constexpr std::array<int, 4> kHighlighterWidths { 35, 60, 90, 120 };
    static constexpr std::array<int, 4> kEraserWidths { 20, 60, 100, 140 };
    static constexpr std::array<COLORREF, 4> kDefaultMarkerColours { 0x000000, 0x0000FF, 0xFF0000, 0x009600 };
    static constexpr std::array<COLORREF, 4> kTextPalette { 0x000000, 0xFF0000, 0x008000, 0x0000FF };

    // The defaults; without a store nothing is read or written.
    CToolSettings();
    // Reads every value from the store (the defaults where a value is absent or unusable, and
    // the defaults the settings ask for written back). The palette gives the colours that
    // stored palette indices select.
    void Load(kavro::meetings::IServerSettingsStore* store, const SToolPalette& palette);
    void SetStore(kavro::meetings::IServerSettingsStore* store) { m_store = store; }

    // The preset nearest to the width; on a tie the smaller one.
    static int SnapWidth(int width, std::span<const int> presets);
    // The position of that preset in the list.
    static int PresetIndex(int width, std::span<const int> presets);

    // --- pen and highlighter
    COLORREF GetPenColor() const { return m_penColour; }
    int GetPenColorIndex() const { return m_penColourIndex; }
    int GetPenWidth() const { return m_penWidth; }
    COLORREF GetHighlighterColor() const { return m_highlighterColour; }
    int GetHighlighterColorIndex() const { return m_highlighterColourIndex; }
    int GetHighlighterWidth() const { return m_highlighterWidth; }
    void SetPenColor(COLORREF colour, int index);
    void SetHighlighterColor(COLORREF colour, int index);
    // Stores the width; the caller gives the current page's selected strokes the same width.
    void ChangePenWidth(int width);
    void ChangeHighlighterWidth(int width);

    // --- shapes
    const SShapeSettings& GetShape() const { return m_shape; }
    void SetShapeColor(COLORREF colour, int index);
    void SetShapeLineWidth(int width);
    void SetShapeKind(int kind, int subKind, bool translucent);

    // --- eraser: the width as given, and the index of its nearest preset
    int GetEraserWidth() const { return m_eraserWidth; }
    int GetEraserPresetIndex() const { return m_eraserIndex; }
    void SetEraserWidth(int width);

    // --- text
    const LOGFONTW& GetTextFont() const { return m_font; }
    const STextParagraph& GetParaFormat() const { return m_paragraph; }
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF GetTextFillColor() const { return m_fillColour; }
    COLORREF GetTextBorderColor() const { return m_borderColour; }
    void SetTextFont(const LOGFONTW& font);
    void SetParaFormat(const STextParagraph& paragraph);
    void SetTextColor(COLORREF colour);
    void SetTextFillColor(COLORREF colour);
    void SetTextBorderColor(COLORREF colour);

    // --- marker sleeves 0..3 (black, red, blue, green); the eraser ids 4 and 14..16 give white
    // and no width of their own.
    COLORREF GetMarkerColor(int marker) const;
    int GetMarkerWidth(int marker) const;
    // 0..3: the position of the sleeve's width among 3, 6, 10, 20.
    int GetMarkerWidthClass(int marker) const;
    void SetMarkerColor(int marker, COLORREF colour);
    void SaveMarkerColor(int marker);
    // Width 3, 6, 10 or 20 by preset 0..3, stored at once; other presets are refused.
    bool SetMarkerWidthPreset(int marker, int preset);

    // --- the palette commands: false, changing nothing, when the index lies outside the
    // palette (a command range may be longer than the palette it selects from).
    bool SelectPenColor(int index, const SToolPalette& palette);
    bool SelectHighlighterColor(int index, const SToolPalette& palette);
    bool SelectShapeColor(int index, const SToolPalette& palette);
    bool SelectTextColor(int index);
    bool SelectEraserPreset(int index);
    bool SelectShapeLineWidthPreset(int index);

private:
    void WriteInt(const char16_t* section, const char16_t* name, int value);
    int ReadWidth(const char16_t* name, std::span<const int> presets, int fallback);

    kavro::meetings::IServerSettingsStore* m_store = nullptr;
    COLORREF m_penColour = 0;
    int m_penColourIndex = 3;
    int m_penWidth = 6;
    COLORREF m_highlighterColour = 0;
    int m_highlighterColourIndex = 1;
    int m_highlighterWidth = 60;
    SShapeSettings m_shape;
    int m_eraserWidth = 100;
    int m_eraserIndex = 2;
    LOGFONTW m_font;
    STextParagraph m_paragraph;
    COLORREF m_textColour = 0;
    COLORREF m_fillColour = 0x1FFFFFF;
    COLORREF m_borderColour = 0x1000000;
    std::array<COLORREF, kMarkerCount> m_markerColours = kDefaultMarkerColours;
    std::array<int, kMarkerCount> m_markerWidths { 6, 6, 6, 6 };
};

// What the sleeve settings re-apply to strokes already drawn.
struct SMarkerApply {
    bool colours = false;
    bool coloursAllPages = false;
    bool widths = false;
    bool widthsAllPages = false;
};

// Re-colours and re-widths the board strokes: on every page when either part asks for all
// pages (the other part only on the named page), else on the named page only. True when a
// stroke changed.
bool ApplyMarkerSettings(const SMarkerApply& apply, const std::vector<CPage*>& pages, int pageId,
    const uint32_t colours[4], const uint32_t widths[4]);
