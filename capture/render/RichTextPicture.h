#pragma once
// The picture of a text box's laid-out text that vector output places instead
// of drawing text runs: the box filled (see-through when it has no fill), the layout
// drawn into it with its fill and border, and the border 8 units wide on top.
// Text objects keep it in their picture slot.

#include "platform/base/WinTypes.h"

#include <memory>

class RenderedStr;
namespace Gdiplus {
class Bitmap;
}

// width and height are the box's logical size; pixelsPerUnit the resolution
// of the picture. Null for an empty box.
std::unique_ptr<Gdiplus::Bitmap> RenderRichTextPicture(
    RenderedStr& layout, int width, int height, double pixelsPerUnit, COLORREF backColour, COLORREF borderColour);
