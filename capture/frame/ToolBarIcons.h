#pragma once
// The pictures of the toolbar buttons, drawn for this program with QPainter so they stay sharp
// at any screen scale: the tools, their option buttons (widths, eraser sizes, shapes, pointer
// directions), the page and edit buttons, colour swatches and the receiver indicator.

#include "platform/base/WinTypes.h"

#include <QIcon>
#include <QPixmap>

// The picture of a toolbar command; an empty icon for a command without one.
QIcon ToolBarCommandIcon(UINT id);
// The second picture of a button whose picture follows a state: end or leave the meeting,
// leave full screen, the participants button lit.
QIcon ToolBarAlternateIcon(UINT id);
// A swatch of the colour (0x00BBGGRR), framed so that white shows on a white bar.
QIcon ColourSwatchIcon(COLORREF colour);
// The highlighter tool's picture in the highlighter's colour.
QIcon HighlighterToolIcon(COLORREF colour);
// The program's own picture, for its windows: a whiteboard on its stand with a stroke of ink.
QIcon ProgramIcon();
// The receiver indicator: a 32 x 32 picture centred on a 42 x 42 transparent canvas, for a
// device session open or not, on a whiteboard or a flipchart.
QPixmap ReceiverIndicatorPixmap(bool sessionOpen, bool flipchart);
