#pragma once
// The tools a person chooses on the page view, and the cursor modes a press acts in. The tool
// controller keeps the chosen one; the view's commands, cursors and the frame's toolbars name
// them. A tool's number is also its group on the tools toolbar.

namespace ViewTools {

enum Tool : int {
    kMarker = 0,
    kHighlighter = 1,
    kEraser = 2,
    kZoom = 3,
    kText = 4,
    kSelector = 5,
    kPointer = 6,
    kShape = 7
};

enum CursorMode : int {
    kModeSelect = 0,
    kModeMarker = 3,
    kModeHighlighter = 4,
    kModeErase = 5,
    kModeText = 6,
    kModeShape = 9
};

} // namespace ViewTools
