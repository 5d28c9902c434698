// Tool settings: read back from the settings store with widths snapped to their presets,
// written at once by every setter, palette indices kept inside their palette, and the sleeve
// settings re-applied to the board strokes already drawn.
#include "capture/document/ToolSettings.h"
#include "capture/document/WBDoc.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/tests/MapSettingsStore.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

using MemoryStore = CMapStore;

// COLORREF keeps red in its lowest byte, so these are red, green, blue and black.
const COLORREF kPens[] = { 0x0000FF, 0x008000, 0xFF0000, 0x000000 };
const COLORREF kHighlighters[] = { 0x00FFFF, 0xFF00FF, 0x00FF00, 0xFFFF00 };
// Entry i holds i + 1, so a colour read back tells which index it came from.
const COLORREF kShapes[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
const SToolPalette kPalette { kPens, kHighlighters, kShapes };

TEST(ToolSettings, StoredWidthsSnapToTheNearestPresetAndTiesGoToTheSmaller)
{
    // The pen cases show the presets 3, 6, 10 and 20. Stored 8 is 2 away from both 6 and 10 and
    // takes 6; 15 lies midway between 10 and 20 and takes 10. Values beyond either end take the
    // end preset. Highlighter 100 is no tie: 90 is nearer than 120.
    struct Case {
        const char16_t* name;
        int stored;
        int expected;
        // A pointer to the getter lets one loop check pen, highlighter and eraser alike.
        int (CToolSettings::*get)() const;
    } cases[] = {
        { u"Pen line width", 8, 6, &CToolSettings::GetPenWidth },
        { u"Pen line width", 15, 10, &CToolSettings::GetPenWidth },
        { u"Pen line width", -500, 3, &CToolSettings::GetPenWidth },
        { u"Pen line width", 9999, 20, &CToolSettings::GetPenWidth },
        { u"Highlighter line width", 75, 60, &CToolSettings::GetHighlighterWidth },
        { u"Highlighter line width", 100, 90, &CToolSettings::GetHighlighterWidth },
        { u"EraserWidth", 120, 100, &CToolSettings::GetEraserWidth },
        { u"EraserWidth", 0, 20, &CToolSettings::GetEraserWidth },
    };
    for (const Case& c : cases) {
        MemoryStore store;
        // The table leaves out the section that the store's keys begin with.
        store.ints[std::u16string(u"Settings/") + c.name] = c.stored;
        CToolSettings settings;
        settings.Load(&store, kPalette);
        EXPECT_EQ((settings.*c.get)(), c.expected) << c.stored;
    }
    MemoryStore store;
    store.ints[u"Settings/EraserWidth"] = 120;
    store.ints[u"Settings/Shape line width"] = 15;
    CToolSettings settings;
    settings.Load(&store, kPalette);
    // The eraser presets count from 0 as 20, 60, 100 and 140, so the snapped 100 has index 2.
    EXPECT_EQ(settings.GetEraserPresetIndex(), 2);
    EXPECT_EQ(settings.GetShape().lineWidth, 10);
}

TEST(ToolSettings, MissingValuesTakeTheDefaultsAndTheAskedOnesAreWrittenBack)
{
    MemoryStore store;
    CToolSettings settings;
    settings.Load(&store, kPalette);
    EXPECT_EQ(settings.GetPenColor(), 0x000000u); // palette entry 3
    EXPECT_EQ(settings.GetPenColorIndex(), 3);
    EXPECT_EQ(settings.GetHighlighterColor(), 0xFF00FFu); // highlighter entry 1
    // Entry 0 of the shape palette.
    EXPECT_EQ(settings.GetShape().lineColour, 1u);
    EXPECT_EQ(settings.GetPenWidth(), 6);
    EXPECT_EQ(settings.GetEraserPresetIndex(), 2);
    // Load itself writes these widths and marker values; no setter has been called on this empty
    // store.
    EXPECT_EQ(store.Int(u"Settings/Highlighter line width"), 60);
    EXPECT_EQ(store.Int(u"Settings/Pen line width"), 6);
    EXPECT_EQ(store.Int(u"Settings/EraserWidth"), 100);
    EXPECT_EQ(store.Int(u"Settings/MarkerLineColor2"), 0xFF0000);
    EXPECT_EQ(store.Int(u"Settings/MarkerLineWidth3"), 6);
    // Colours and kinds are not written back.
    EXPECT_FALSE(store.Int(u"Settings/Pen line color"));
    EXPECT_EQ(settings.GetTextFont().lfHeight, -16);
    EXPECT_EQ(std::u16string(settings.GetTextFont().lfFaceName), u"Arial");
    EXPECT_EQ(settings.GetTextFillColor(), 0x1FFFFFFu);
    EXPECT_EQ(settings.GetParaFormat().alignment, 1);
}

TEST(ToolSettings, ShapeKindsOutsideTheirRangeAndIndicesOutsideThePaletteAreIgnored)
{
    MemoryStore store;
    // Kind 3 and subkind 9 are out of range and fall back to 0, and a translucency of 2 does not
    // count as true.
    store.ints[u"Settings/Shape type"] = 3;
    store.ints[u"Settings/Shape subtype"] = 9;
    store.ints[u"Settings/Shape transp"] = 2;
    // The stored colour and its index are judged separately: the colour is kept although the index
    // is refused and falls back to 3, so the two need not match afterwards.
    store.ints[u"Settings/Pen line color"] = 0x123456;
    store.ints[u"Settings/Pen line color index"] = 4; // one past the four pens
    // No highlighter colour is stored beside this index, so the colour is taken from entry 2 of
    // the palette.
    store.ints[u"Settings/Highlighter line color index"] = 2;
    // The last valid index of the eight shape colours, which gives colour 8.
    store.ints[u"Settings/Shape line color index"] = 7;
    CToolSettings settings;
    settings.Load(&store, kPalette);
    EXPECT_EQ(settings.GetShape().kind, 0);
    EXPECT_EQ(settings.GetShape().subKind, 0);
    EXPECT_FALSE(settings.GetShape().translucent);
    EXPECT_EQ(settings.GetPenColor(), 0x123456u);
    EXPECT_EQ(settings.GetPenColorIndex(), 3);
    EXPECT_EQ(settings.GetHighlighterColor(), 0x00FF00u);
    EXPECT_EQ(settings.GetShape().lineColour, 8u);
    EXPECT_EQ(settings.GetShape().lineColourIndex, 7);
}

TEST(ToolSettings, PaletteCommandsOutsideThePaletteChangeNothing)
{
    MemoryStore store;
    CToolSettings settings;
    settings.Load(&store, kPalette);
    // Copied after Load, because Load writes missing defaults into the store and those would
    // otherwise count as changes.
    const auto before = store.ints;
    // Index 4 is one past the end for all five selections, not only for the two that take the
    // palette.
    for (int index : { -1, 4, 5 }) {
        EXPECT_FALSE(settings.SelectPenColor(index, kPalette)) << index;
        EXPECT_FALSE(settings.SelectHighlighterColor(index, kPalette)) << index;
        EXPECT_FALSE(settings.SelectTextColor(index)) << index;
        EXPECT_FALSE(settings.SelectEraserPreset(index)) << index;
        EXPECT_FALSE(settings.SelectShapeLineWidthPreset(index)) << index;
    }
    EXPECT_FALSE(settings.SelectShapeColor(8, kPalette));
    // Either argument alone is enough for a refusal: here the preset is out of range, in the next
    // call the marker.
    EXPECT_FALSE(settings.SetMarkerWidthPreset(0, 4));
    EXPECT_FALSE(settings.SetMarkerWidthPreset(4, 0));
    // The whole store is compared, so a stray write under another name would be noticed too.
    EXPECT_EQ(store.ints, before);
    EXPECT_EQ(settings.GetPenColor(), 0x000000u);

    EXPECT_TRUE(settings.SelectPenColor(0, kPalette));
    EXPECT_TRUE(settings.SelectEraserPreset(3));
    // Text colours do not come from the palette above, which this call is not even given: entry 3
    // is 0x0000FF here, while pen entry 3 is black.
    EXPECT_TRUE(settings.SelectTextColor(3));
    // The values are in the store right after the selections, with no save in between.
    EXPECT_EQ(store.Int(u"Settings/Pen line color"), 0x0000FF);
    EXPECT_EQ(store.Int(u"Settings/Pen line color index"), 0);
    EXPECT_EQ(store.Int(u"Settings/EraserWidth"), 140);
    EXPECT_EQ(store.Int(u"Font/Color"), 0x0000FF);
}

TEST(ToolSettings, WhatTheSettersStoreIsReadBackByTheNextStart)
{
    MemoryStore store;
    {
        // The block ends the first settings object, so what the second one knows can only come
        // from the store.
        CToolSettings settings;
        settings.Load(&store, kPalette);
        settings.SelectPenColor(2, kPalette);
        settings.ChangePenWidth(20);
        settings.SelectHighlighterColor(3, kPalette);
        settings.ChangeHighlighterWidth(120);
        settings.SetShapeKind(2, 5, true);
        settings.SelectShapeColor(6, kPalette);
        settings.SetShapeLineWidth(10);
        settings.SetEraserWidth(60);
        // The marker colour is the one setting here with a separate save call after its setter.
        settings.SetMarkerColor(1, 0x112233);
        settings.SaveMarkerColor(1);
        settings.SetMarkerWidthPreset(1, 3);
        LOGFONTW font = settings.GetTextFont();
        font.lfHeight = -24;
        font.lfItalic = 1;
        // The name fills the array to its last element. It has to come back one character shorter,
        // since LF_FACESIZE counts the terminator.
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'x'); // no terminator given
        settings.SetTextFont(font);
        settings.SetTextFillColor(0x01ABCDEF);
        settings.SetParaFormat({ 1, 360, 3 });
    }
    CToolSettings again;
    again.Load(&store, kPalette);
    EXPECT_EQ(again.GetPenColor(), 0xFF0000u);
    EXPECT_EQ(again.GetPenColorIndex(), 2);
    EXPECT_EQ(again.GetPenWidth(), 20);
    EXPECT_EQ(again.GetHighlighterColor(), 0xFFFF00u);
    EXPECT_EQ(again.GetHighlighterWidth(), 120);
    // The fields are kind, subkind, translucency, colour, colour index and width. Colour 7 is
    // entry 6 of the shape palette.
    EXPECT_EQ(again.GetShape(), (SShapeSettings { 2, 5, true, 7, 6, 10 }));
    EXPECT_EQ(again.GetEraserWidth(), 60);
    EXPECT_EQ(again.GetEraserPresetIndex(), 1);
    EXPECT_EQ(again.GetMarkerColor(1), 0x112233u);
    // Preset 3 of marker 1 is read back both as its width, 20, and as its class, 3.
    EXPECT_EQ(again.GetMarkerWidth(1), 20);
    EXPECT_EQ(again.GetMarkerWidthClass(1), 3);
    EXPECT_EQ(again.GetTextFont().lfHeight, -24);
    EXPECT_EQ(again.GetTextFont().lfItalic, 1);
    EXPECT_EQ(std::u16string(again.GetTextFont().lfFaceName), std::u16string(LF_FACESIZE - 1, u'x'));
    EXPECT_EQ(again.GetTextFillColor(), 0x01ABCDEFu);
    EXPECT_EQ(again.GetParaFormat().startIndent, 360);
    EXPECT_EQ(again.GetParaFormat().alignment, 3);
}

TEST(ToolSettings, EraserIdsHaveWhiteAndNoWidthOfTheirOwn)
{
    // Nothing is loaded, so these answers come from the object alone and need no store.
    CToolSettings settings;
    for (int marker : { 4, 14, 15, 16, -1 }) {
        EXPECT_EQ(settings.GetMarkerColor(marker), 0xFFFFFFu) << marker;
        EXPECT_EQ(settings.GetMarkerWidth(marker), 0) << marker;
    }
    // Marker 3 is the last with a colour of its own, and it has one before any Load.
    EXPECT_EQ(settings.GetMarkerColor(3), 0x009600u);
}

// Three pages of a document with one red board stroke each.
struct SleevePages {
    // A new document brings one page, and two more are appended. The stroke pointers are kept so
    // that a test can read the same objects after the settings were applied to them.
    SleevePages()
    {
        document.OnNewDocument();
        document.AppendNewPage();
        document.AppendNewPage();
        for (int number = 1; number <= 3; ++number) {
            CPage* page = document.GetPageByNumber(number);
            auto* stroke = new CWBBoardStroke(document.NewObjectId(), 6, 0x0000FF, 0, 0, CWBStroke::kPenRed);
            page->AddObject(stroke, false, 0, -1);
            strokes.push_back(stroke);
            pages.push_back(page);
        }
    }
    CWBDoc document;
    std::vector<CPage*> pages;
    std::vector<CWBStroke*> strokes;
};

TEST(ToolSettings, SleeveSettingsReachTheNamedPageOrEveryPage)
{
    // Both arrays are indexed by marker. The red strokes take entry 1, so 0x00FF00 and 20 are the
    // only new values that may appear on them.
    const uint32_t colours[4] = { 0, 0x00FF00, 0xFF0000, 0x009600 };
    const uint32_t widths[4] = { 6, 20, 6, 6 };
    struct Case {
        // As the cases show, the four flags are: apply the colour, on every page, apply the width,
        // on every page. Without its second flag a setting reaches just the named page; the third
        // case recolours page 2 but widens all three strokes.
        SMarkerApply apply;
        // Width and colour of the red strokes on pages 1, 2, 3 afterwards (page 2 named).
        uint32_t width[3];
        uint32_t colour[3];
    } cases[] = {
        { {}, { 6, 6, 6 }, { 0xFF, 0xFF, 0xFF } },
        { { false, false, true, false }, { 6, 20, 6 }, { 0xFF, 0xFF, 0xFF } },
        { { true, false, true, true }, { 20, 20, 20 }, { 0xFF, 0x00FF00, 0xFF } },
        { { true, true, false, false }, { 6, 6, 6 }, { 0x00FF00, 0x00FF00, 0x00FF00 } },
    };
    for (const Case& c : cases) {
        // Made anew for each case, since the strokes keep what was applied to them.
        SleevePages pages;
        ApplyMarkerSettings(c.apply, pages.document.GetAllPages(), pages.pages[1]->GetPageId(), colours, widths);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(pages.strokes[i]->GetWidth(), c.width[i]) << i;
            EXPECT_EQ(pages.strokes[i]->GetColour(), c.colour[i]) << i;
        }
    }
}

} // namespace

TEST(ShortcutStrip, StoredStripIsUsedOnlyWhenEnabledWithAnAreaAndItsButtonsStackTopToBottom)
{
    std::map<std::u16string, int> stored;
    // Answers false for a missing name and leaves the value alone, so the strip can tell a missing
    // entry from a stored 0.
    auto read = [&](const char16_t* name, int& value) {
        const auto it = stored.find(name);
        if (it == stored.end())
            return false;
        value = it->second;
        return true;
    };
    CShortcutStrip strip;
    strip.SetWriter([&](const char16_t* name, int value) { stored[name] = value; });
    // An area alone does not bring the strip into use: Load finds it was never enabled and also
    // empties the rectangle held in memory.
    strip.SetRect(CRect(1000, 100, 1100, 280));
    strip.Load(read);
    EXPECT_FALSE(strip.IsEnabled()) << "never switched on";
    EXPECT_TRUE(strip.GetRect().IsRectEmpty());
    // Set once more because Load has just emptied it; a strip counts only with both an area and
    // the switch.
    strip.SetRect(CRect(1000, 100, 1100, 280));
    strip.SetEnabled(true);
    // This strip has no writer and gets its state from the stored values alone.
    CShortcutStrip again;
    again.Load(read);
    ASSERT_TRUE(again.IsEnabled());
    EXPECT_EQ(again.GetRect(), CRect(1000, 100, 1100, 280));

    // Six buttons of 30 units each: new page, duplicate, print, send, record, calibrate.
    const struct {
        int y, button;
    } taps[] = { { 100, 2 }, { 129, 2 }, { 130, 4 }, { 175, 8 }, { 200, 16 }, { 245, 32 }, { 279, 64 }, { 280, 0 },
        { 99, 0 } };
    for (const auto& tap : taps)
        EXPECT_EQ(CShortcutStrip::ButtonAt(again.GetRect(), 1050, tap.y), tap.button) << tap.y;
    // The height 150 would hit the second button, so it is x alone that misses: like the bottom
    // edge, the right edge lies outside.
    EXPECT_EQ(CShortcutStrip::ButtonAt(again.GetRect(), 1100, 150), 0) << "right of the strip";
}
