#pragma once
// SWBObjectProps: a snapshot of an object's state, used by undo, the selection tools and the
// meeting code. Each object kind derives its own snapshot; the object id, layer, group,
// initial size and time stamp are not part of it.

#include "capture/model/WBRectF.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>

struct SWBObjectProps {
    virtual ~SWBObjectProps() = default;
    // Every field equal; floats compared exactly.
    virtual bool IsEqual(const SWBObjectProps& other) const;

    int32_t type = 0;
    CRect rect;
    CPoint anchor;
    int32_t angle = 0;
    CString hyperlink;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    BYTE mirrored = 0;
    BYTE locked = 0;
    SWBRectF crop; // zero until filled
};
