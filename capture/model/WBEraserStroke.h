/*
 * An eraser path is a mouse stroke whose colour is kEraserColour from the start, so a caller
 * creating one gives only id, width and first point.
 */
#pragma once
// An eraser path in white that uncovers what lies below; never hit and never edited.

#include "capture/model/WBMouseStroke.h"

class CWBEraserStroke : public CWBMouseStroke {
    DECLARE_SERIAL(CWBEraserStroke)
public:
    CWBEraserStroke() = default;
    // Accepts any stroke as source and, unlike the two constructors below, does not set the eraser
    // colour itself.
    CWBEraserStroke(const CWBStroke& source, uint32_t newObjectId)
        : CWBMouseStroke(source, newObjectId)
    {
    }
    CWBEraserStroke(uint32_t objectId, uint32_t width, int x, int y)
        : CWBMouseStroke(objectId, width, kEraserColour, x, y)
    {
    }
    CWBEraserStroke(uint32_t objectId, uint32_t width, const SWBPoint& first)
        : CWBMouseStroke(objectId, width, kEraserColour, first)
    {
    }

    int32_t GetType() const override { return kTypeEraserStroke; }
    // Holds whatever the colour, whereas a board stroke erases only while its colour is
    // kEraserColour.
    bool IsErasing() const override { return true; }
    uint32_t GetEditCapabilities() const override { return 0; }
    bool HitTest(POINT, float) const override { return false; }
    CWBObject* Clone(uint32_t newObjectId) const override { return new CWBEraserStroke(*this, newObjectId); }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
};
