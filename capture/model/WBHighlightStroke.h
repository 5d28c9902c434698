#pragma once
// The legacy highlighter of older files; the object array replaces it by a translucent mouse
// stroke as soon as it is read.

#include "capture/model/WBMouseStroke.h"

class CWBHighlightStroke : public CWBMouseStroke {
    DECLARE_SERIAL(CWBHighlightStroke)
public:
    CWBHighlightStroke() = default;
    CWBHighlightStroke(const CWBStroke& source, uint32_t newObjectId)
        : CWBMouseStroke(source, newObjectId)
    {
    }

    int32_t GetType() const override { return kTypeHighlightStroke; }
    CWBObject* Clone(uint32_t newObjectId) const override { return new CWBHighlightStroke(*this, newObjectId); }
    // Raster displays mask the ink into what lies below; vector output draws it plainly;
    // other devices draw nothing.
    void DrawForOutput(CWBDC* dc, CWBArray* pageObjects, bool plain);
};
