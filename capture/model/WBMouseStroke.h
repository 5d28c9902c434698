#pragma once
// Ink drawn with the mouse or on the screen; every highlighter stroke is one of these with
// the alpha byte 0x99.

#include "capture/model/WBStroke.h"

class CWBMouseStroke : public CWBStroke {
    DECLARE_SERIAL(CWBMouseStroke)
public:
    CWBMouseStroke() = default;
    CWBMouseStroke(const CWBStroke& source, uint32_t newObjectId)
        : CWBStroke(source, newObjectId)
    {
    }
    CWBMouseStroke(uint32_t objectId, uint32_t width, uint32_t colour, int x, int y)
        : CWBStroke(objectId, width, colour, x, y, kPenNone)
    {
    }
    CWBMouseStroke(uint32_t objectId, uint32_t width, uint32_t colour, const SWBPoint& first)
        : CWBStroke(objectId, width, colour, first, kPenNone)
    {
    }

    int32_t GetType() const override { return kTypeMouseStroke; }
    CWBObject* Clone(uint32_t newObjectId) const override { return new CWBMouseStroke(*this, newObjectId); }
};
