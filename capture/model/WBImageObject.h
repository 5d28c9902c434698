#pragma once
// CWBImageObject: a picture the user placed on a page; it can be moved, resized, rotated,
// cropped, made partly transparent and translucent.

#include "capture/model/WBBitmapBase.h"

class CWBImageObject : public CWBBitmapBase {
    DECLARE_SERIAL(CWBImageObject)
public:
    CWBImageObject() = default;
    // The picture is taken out of the store when take is set, else copied.
    CWBImageObject(
        uint32_t objectId, IWBDocument* document, CWBImageData& picture, const RECT& rect, int32_t angle, bool take);
    CWBImageObject(uint32_t newObjectId, const CWBImageObject& source);

    void Serialize(CArchive& ar) override;
    bool IsStorable(int) const override { return true; }
    bool ApplyReceivedProps(const SWBReceivedProps& props) override;
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeImage; }
    uint32_t GetEditCapabilities() const override { return kEditResizeWidth | kEditResizeHeight | kEditRotate; }
    CWBObject* Clone(uint32_t newObjectId) const override;
};
