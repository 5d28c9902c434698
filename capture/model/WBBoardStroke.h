#pragma once
// Ink written with a sleeve marker on the board; keeps the pen kind. A white board stroke is
// the board's eraser: on a page with content it uncovers what lies below.

#include "capture/model/WBStroke.h"

class CWBBoardStroke : public CWBStroke {
    DECLARE_SERIAL(CWBBoardStroke)
public:
    CWBBoardStroke() = default;
    CWBBoardStroke(const CWBStroke& source, uint32_t newObjectId)
        : CWBStroke(source, newObjectId)
    {
    }
    CWBBoardStroke(uint32_t objectId, uint32_t width, uint32_t colour, int x, int y, uint16_t penKind)
        : CWBStroke(objectId, width, colour, x, y, penKind)
    {
    }

    int32_t GetType() const override { return kTypeBoardStroke; }
    bool IsErasing() const override { return m_colour == kEraserColour; }
    CWBObject* Clone(uint32_t newObjectId) const override { return new CWBBoardStroke(*this, newObjectId); }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
};
