#pragma once
// CViewCommandTable: the decisions of the page view's commands that need no window: which tool
// and cursor mode each tool command chooses, the fixed zoom factors, how a zoom step snaps, and
// whether each command is enabled and checked for a snapshot of the view's state. The view
// fills the snapshot (SViewCommandState) at update time and applies the answer; tests ask the
// table directly.

#include "platform/base/WinTypes.h"

#include <optional>
#include <span>

// What the update rules read. Selection fields describe the current page's selection.
struct SViewCommandState {
    bool hasPage = false;
    bool canAnnotate = false;
    bool inMeeting = false;
    bool masterPageShown = false;
    // The page's active layer takes no new objects (locked or hidden).
    bool layerBlocked = false;
    bool canGoBack = false;
    bool canGoOn = false;

    int tool = 0;
    int zoomDirection = 0;
    bool shiftHeld = false;
    double zoom = 1.0;
    bool fit = true;
    int pointerDirection = 1;

    int selectionKind = 0; // 0 none, 1 one object, 2 several boxes, 3 one group shown as one box
    int selectedCount = 0;
    bool anyUnlocked = false;
    bool anyLocked = false;
    bool allFlash = false;
    bool severalUnlocked = false;
    bool anyUnlockedNonText = false;
    bool anySelectedInGroup = false;
    // Exactly one object is selected, it is a picture, not a movie, and not locked.
    bool singleEditablePicture = false;
    // Exactly one picture is selected, unlocked, and scaled, turned or cropped.
    bool resettablePicture = false;
    // Exactly one object is selected and it answers as a movie; and what it answers.
    bool movieSelected = false;
    bool moviePlaying = false;
    bool movieLooping = false;
    bool pageCanGroup = false;
    bool pageCanUngroup = false;
    bool pageCanUndo = false;
    bool pageCanRedo = false;
    int liveRecentStrokes = 0;
    // Objects a Select All would take.
    int selectableCount = 0;

    bool editorOpen = false;
    bool editorHasText = false;
    bool editorCanUndo = false;
    bool editorCanRedo = false;
};

// The answer for one command: enabled, and the check mark when the rule gives one.
struct SViewCommandRule {
    bool enabled = true;
    std::optional<int> check;
};

class CViewCommandTable {
public:
    enum Palette : int { kNoPalette = 0, kPenPalette = 1, kHighlighterPalette = 2, kShapePalette = 3 };
    static constexpr int kCursorModeUnchanged = -1;

    struct SToolCommand {
        UINT command;
        int tool;
        int cursorMode; // kCursorModeUnchanged for the Zoom tool
        int palette;
        // Only with the right to annotate.
        bool needsAnnotation;
    };
    struct SZoomCommand {
        UINT command;
        double factor; // -1 fits the page
    };
    struct SPointerCommand {
        UINT command;
        int direction;
    };

    static std::span<const SToolCommand> ToolCommands();
    static const SToolCommand* FindTool(UINT command);
    static std::span<const SZoomCommand> ZoomCommands();
    static std::span<const SPointerCommand> PointerCommands();

    // The first of 0.5, 1, 2, 3, 5 within the tolerance (a fraction) of zoom; else zoom itself.
    static double SnapZoomFactor(double zoom, double tolerance);
    static double ZoomInStep(double zoom) { return SnapZoomFactor(zoom * 1.25, 0.1); }
    static double ZoomOutStep(double zoom) { return SnapZoomFactor(zoom / 1.25, 0.1); }
    // The direction a zoom click takes: Shift turns in (1) into out (2) and back.
    static int EffectiveZoomDirection(int direction, bool shiftHeld);

    // The rule of a command of the table; empty for a command the table does not know.
    static std::optional<SViewCommandRule> Evaluate(UINT command, const SViewCommandState& state);
    // Every command the table has a rule for.
    static std::span<const UINT> RuledCommands();

    // Where a floating bar of the given size goes next to an object (client pixels of a view of
    // the given size): above it, else below it, else in the view's vertical middle; kept inside
    // the view horizontally when it fits.
    static POINT PlaceBarNextTo(const RECT& object, SIZE bar, SIZE view);
};
