#pragma once
// CWBObject: the base of everything that lies on a page (strokes, text, shapes, pictures,
// backgrounds, Flash movies and the transient group). It holds what every object has, reads
// and writes the common part of every object record, and gives every virtual operation
// through which pages, selection tools, undo, the meeting code and the drawing code handle
// objects without knowing their kind. Objects live on the user-interface thread only.

#include "capture/model/ObjectBlock.h"
#include "capture/model/ReceivedProps.h"
#include "capture/model/WBObjectEvent.h"
#include "capture/model/WBObjectProps.h"
#include "capture/model/WBPoint.h"
#include "capture/model/WBRectF.h"
#include "platform/base/Object.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <array>
#include <cstdint>
#include <vector>

class CArchive;
class CWBArray;
class CWBDC;
class CWnd;
class CDC;
class CRgn;
namespace Gdiplus {
class Graphics;
}
class IWBDocument;

// Whether a link points at a file ("file:" in any spelling, or "file:///" anywhere): such links
// mean nothing on another computer and go to meeting peers blank.
bool IsFileUrl(const CString& link);

class CWBObject : public CObject {
    DECLARE_SERIAL(CWBObject)
public:
    // A large document's objects are read into shared blocks of memory (see CObjectBlock).
    static void* operator new(size_t bytes) { return CObjectBlock::Allocate(bytes); }
    static void operator delete(void* pointer) noexcept { CObjectBlock::Free(pointer); }

    // Object type numbers, fixed in files and meeting messages.
    enum Type : int32_t {
        kTypeBase = 0,
        kTypeStroke = 1,
        kTypeBoardStroke = 2,
        kTypeMouseStroke = 3,
        kTypeHighlightStroke = 4,
        kTypeEraserStroke = 5,
        kTypeText = 6,
        kTypeBackground = 7,
        kTypeImage = 8,
        kTypeShape = 9,
        kTypeGroup = 10,
        kTypeFlash = 11,
    };

    // GetEditCapabilities bits.
    enum : uint32_t {
        kEditResizeWidth = 1,
        kEditResizeHeight = 2,
        kEditRotate = 4,
        kEditEndpoints = 8,
    };

    CWBObject();
    CWBObject(uint32_t objectId, int anchorX, int anchorY, int layerId);
    CWBObject(uint32_t objectId, int anchorX, int anchorY, int left, int top, int right, int bottom, int layerId);
    // The copy that Clone makes under a new id: geometry, layer, group, mirror flag and crop
    // are copied; hyperlink, lock, sibling-document flag and time stamp start afresh.
    CWBObject(uint32_t newObjectId, const CWBObject& source);
    ~CWBObject() override = default;

    // Virtual operations, in the order of the class's table.
    void Serialize(CArchive& ar) override;
    virtual bool IsStorable(int fileVersion) const;
    virtual bool IsExcludedFromMasterPage() const;
    virtual bool Flip(bool horizontal, float axis, bool testOnly, const RECT& bounds);
    virtual bool SetEndpoints(const SWBPoint& start, const SWBPoint& end, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps);
    virtual bool CropBy(int dx, int dy, float fdx, float fdy, float dw, float dh, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps);
    virtual bool SetCrop(float x, float y, float width, float height, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps);
    virtual bool SetTransparentColorAt(POINT point, bool add);
    virtual int32_t GetOpacity() const;
    virtual void SetOpacity(int32_t opacity);
    virtual bool Resize(const SWBPoint& offset, int i1, int i2, float widthChange, float heightChange, bool testOnly,
        const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint& scale);
    virtual void Offset(int dx, int dy, const SWBObjectProps* startProps);
    virtual bool Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
        const SWBObjectProps* startProps);
    virtual bool Rotate(
        const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds, const SWBObjectProps* startProps);
    virtual void ResetTransform(const SWBObjectProps* startProps);
    virtual bool IsTransformed() const;
    // A change another participant made; false when the object refuses it (mirror and lock
    // are taken even then).
    virtual bool ApplyReceivedProps(const SWBReceivedProps& props);
    virtual void DrawSelectionFrame(CDC* dc);
    // The page passes its object array, whether to draw without the erasing technique (plain),
    // the page size (0 by 0 when unknown), whether to show hyperlink marks, whether the object
    // is selected, the polyline thinning flag and the zoom (viewport / window extent width).
    virtual void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom);
    virtual int32_t GetType() const;
    virtual bool IsErasing() const;
    virtual uint32_t GetEditCapabilities() const;
    virtual void GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const;
    // The movie caption bar drawn above the object; the four values place it (x, y, width,
    // height).
    virtual void DrawOverlay(Gdiplus::Graphics* graphics, int x, int y, int width, int height);
    virtual void DrawOverlayOnDC(CDC* dc, int x, int y, int width, int height);
    virtual CWBObject* Clone(uint32_t newObjectId) const;
    virtual bool HitTest(POINT point, float tolerance) const;
    virtual bool OnObjectEvent(const SWBObjectEvent& event);
    virtual SWBRectF GetBoundsF() const;
    // Everything its drawing can touch, in page units: the bounds and what reaches past them (a
    // pen's half width, arrowheads, frames). Repainting this area wipes the object entirely; a
    // view adds the pixels its anti-aliasing spreads.
    virtual CRect GetDrawnExtent() const;
    virtual void InflateForSelection(CRect& rect) const;
    virtual bool HitTestHyperlinkMark(POINT point, CWBDC* dc) const;
    virtual CString GetHyperlink() const;
    // The longest link an object keeps (in UTF-16 units).
    static constexpr size_t kMaxHyperlinkLength = 2048;
    virtual bool SetHyperlink(const char16_t* link);
    virtual int32_t GetAnchorX() const;
    virtual int32_t GetAnchorY() const;
    virtual void SetStartPoint(int32_t x, int32_t y);
    virtual CPoint GetStartPoint() const;
    virtual void SetEndPoint(int32_t x, int32_t y);
    virtual CPoint GetEndPoint() const;
    virtual void GetRotatedEndpoints(POINT centre, CPoint& start, CPoint& end) const;
    virtual int GetAlignCoordinate(int index) const;
    virtual SWBObjectProps* CreateProps() const;
    virtual bool ApplyProps(const SWBObjectProps& props);
    virtual void UpdateBounds();
    virtual bool IsLine() const;
    virtual bool IsStroke() const;
    virtual bool IsBitmap() const;
    virtual bool IsFlash() const;
    virtual bool HasPicture() const;
    virtual bool IsText() const;
    virtual int32_t GetArrowSize() const;
    virtual void OnTransformApplied(CWnd* view, CDC* dc);
    virtual void FillProps(SWBObjectProps& props) const;

    // Non-virtual operations.
    void SetPlacement(POINT anchor, const RECT& rect, int32_t angle);
    // Stores the angle as given, without bringing it into range.
    void SetAngle(int32_t angle) { m_angle = angle; }
    double GetAngleRadians() const;
    // The four corners of the rotated outline (truncated toward zero); four zero points for an
    // empty rectangle.
    std::array<CPoint, 4> GetRotatedCorners() const;
    // The outline as a region: the rectangle, or the rotated corners filled alternately.
    bool GetRegion(CRgn& region) const;
    CRect GetBoundingRect() const;
    // The handle offsets of the frame margins in logical units: the logical margins when they
    // are not all zero, else the device margins converted through the context's mapping.
    std::array<CPoint, 4> GetFrameMarginOffsets(const CDC* dc) const;

    static int32_t NormalizeAngle(int32_t angle);
    static bool IsCentreInside(const RECT& rect, int32_t angle, const RECT& bounds);
    static bool HasMinimumSize(const RECT& rect);
    static bool IsValidCropRect(const SWBRectF& crop);
    static std::array<CPoint, 4> RotatedCorners(const RECT& rect, int32_t angle);

    // Plain state.
    uint32_t GetObjectId() const { return m_objectId; }
    void SetObjectId(uint32_t id) { m_objectId = id; }
    const CRect& GetRect() const { return m_rect; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    CPoint GetAnchor() const { return m_anchor; }
    void SetAnchor(POINT anchor) { m_anchor = anchor; }
    int32_t GetAngle() const { return m_angle; }
    int32_t GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(int32_t ms) { m_timeStamp = ms; }
    CSize GetInitialSize() const { return m_initialSize; }
    void SetInitialSize(SIZE size) { m_initialSize = size; }
    int32_t GetLayerId() const { return m_layerId; }
    void SetLayerId(int32_t layer) { m_layerId = layer; }
    int32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(int32_t group) { m_groupId = group; }
    const SWBRectF& GetCrop() const { return m_crop; }
    bool IsMirrored() const { return m_mirrored; }
    void SetMirrored(bool on) { m_mirrored = on; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool on) { m_locked = on; }
    int32_t GetSelectionIndex() const { return m_selectionIndex; }
    void SetSelectionIndex(int32_t index) { m_selectionIndex = index; }
    bool IsFromSiblingDocument() const { return m_fromSiblingDocument; }
    void SetFromSiblingDocument(bool on) { m_fromSiblingDocument = on; }

protected:
    // The rectangle grown by the margin on every side, stopping at the ends of the coordinate
    // range (rectangles from files or peers may lie there).
    static CRect Grown(const RECT& rect, int64_t margin);
    void SendGeometryChanged();
    // The state an edit starts from: the snapshot's when given, else the object's own.
    void StartState(const SWBObjectProps* startProps, CRect& rect, CPoint& anchor, int32_t* angle) const;

    CRect m_rect;
    SWBRectF m_crop { 0, 0, 1, 1 };
    CPoint m_anchor;
    int32_t m_timeStamp = 0;
    int32_t m_angle = 0;
    CSize m_initialSize;
    int32_t m_layerId = 0;
    int32_t m_groupId = 0;
    CString m_hyperlink;
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
    int32_t m_selectionIndex = 0;
    bool m_fromSiblingDocument = false;
    uint32_t m_objectId = 0;
    bool m_mirrored = false;
    bool m_locked = false;
};
