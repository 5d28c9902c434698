#pragma once
// CWBBitmapBase: what picture objects and page backgrounds share: the picture store, the
// background settings, transparent colours and opacity, and the picture record of the document
// file. Never placed on a page by itself.

#include "capture/model/BackgroundProps.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBObject.h"

#include <vector>

struct SWBBitmapBaseObjectProps : SWBObjectProps {
    bool IsEqual(const SWBObjectProps& other) const override;
    BYTE transparency = 0;
    std::vector<uint32_t> colours;
    BYTE opacity = 100;
};

class CWBBitmapBase : public CWBObject {
    DECLARE_SERIAL(CWBBitmapBase)
public:
    CWBBitmapBase();
    // A picture of the document; its original size is the board's. The picture is taken out of
    // the given store when there is one.
    CWBBitmapBase(uint32_t objectId, IWBDocument* document, CWBImageData* take);
    // The copy Clone makes under a new id.
    CWBBitmapBase(uint32_t newObjectId, const CWBBitmapBase& source);
    ~CWBBitmapBase() override;

    void Serialize(CArchive& ar) override;
    bool CropBy(int dx, int dy, float fdx, float fdy, float dw, float dh, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool SetCrop(float x, float y, float width, float height, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool SetTransparentColorAt(POINT point, bool add) override;
    int32_t GetOpacity() const override { return m_opacity; }
    void SetOpacity(int32_t opacity) override { m_opacity = static_cast<uint8_t>(opacity); }
    void ResetTransform(const SWBObjectProps* startProps) override;
    // Also the picture's own edits that a reset takes back: crop, see-through colour, opacity.
    bool IsTransformed() const override;
    void DrawSelectionFrame(CDC*) override { }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    SWBObjectProps* CreateProps() const override;
    bool ApplyProps(const SWBObjectProps& props) override;
    bool IsBitmap() const override { return true; }
    bool HasPicture() const override { return m_picture.HasMetafile(); }

    // Whether a crop survives the document record: each value in 0..1, a size that does not round
    // to nothing at the record's precision.
    static bool IsStorableCrop(const SWBRectF& crop);

    void AddTransparentColor(uint32_t colour, bool add);
    void RefreshAdjustments();

    CWBImageData& GetPicture() { return m_picture; }
    const CWBImageData& GetPicture() const { return m_picture; }
    const SWBBackgroundProps& GetBackgroundProps() const { return m_background; }
    void SetBackgroundProps(const SWBBackgroundProps& props) { m_background = props; }
    bool IsTransparent() const { return m_transparency; }
    const std::vector<uint32_t>& GetTransparentColours() const { return m_colours; }
    CSize GetPictureSize() const { return m_pictureSize; }
    void SetPictureSize(SIZE size) { m_pictureSize = size; }
    void SetDocument(IWBDocument* document) { m_document = document; }
    // Whether the picture came from a record whose bytes did not decode: the object stays,
    // without its picture, the person is told once the document is open, and the record's
    // blocks are written back as read until the picture is replaced.
    bool IsPictureUnreadable() const { return m_picture.GetUnreadBlocks() != nullptr; }

protected:
    // Takes the picture's part of a received change; false when its colour list is refused.
    bool ApplyPictureProps(const SWBReceivedProps& props);

    CWBImageData m_picture;
    CSize m_pictureSize;
    IWBDocument* m_document = nullptr;
    SWBBackgroundProps m_background;
    bool m_transparency = false;
    std::vector<uint32_t> m_colours;
    uint8_t m_opacity = 100;
};
