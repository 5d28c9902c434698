#pragma once
// The width a pasted text is given: the narrowest width at which the text still needs no more
// height than it needs at half the screen's width, so that short lines stay on one line and a
// long text wraps into a block instead of one very long line.

#include "platform/base/Size.h"

#include <functional>

// measure(width) answers the size the text needs at that width. Searches between 0 and
// maxWidth; the answer is the size measured at the best width found (never a try that needed
// more height than the reference).
CSize FindPastedTextSize(int maxWidth, const std::function<CSize(int width)>& measure);
