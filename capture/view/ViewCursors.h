#pragma once
// The page view's cursors, drawn for this program (pen point, highlighter, erasers of four
// sizes, zoom in and out, the pointer hand, the shape cross), and the time of the last cursor
// update that a page view made itself, shared by all page views: a cursor move asked for from
// outside within 2000 ms of it is ignored.

#include <QCursor>

#include <cstdint>

namespace ViewCursors {

// Cursor resource numbers as the view uses them.
enum : int {
    kPenHidden = 87,
    kEraserLarge = 88,
    kEraserBig = 89,
    kEraserMedium = 90,
    kEraserSmall = 91,
    kHighlighter = 6,
    kZoomIn = 211,
    kZoomOut = 212,
    kZoomLimit = 392,
    kPointer = 391,
    kShape = 467,
    kMove = 300
};

QCursor Make(int id);

uint32_t TickNow();
void NoteOwnCursorUpdate(uint32_t tick);
// True when now lies at most 2000 ms after the last own update (unsigned difference).
bool IsWithinOwnCursorUpdate(uint32_t now);
inline bool IsWithinOwnCursorUpdate() { return IsWithinOwnCursorUpdate(TickNow()); }

} // namespace ViewCursors
