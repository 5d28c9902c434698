#pragma once
// CWBStroke: a line of ink, a list of float points drawn as one polyline of a colour and
// width. Moving, scaling, stretching, rotating and mirroring never touch the recorded (source)
// points: the transform is kept beside them and applied to a second, display point list, from
// which the stroke is drawn, hit-tested and sent. A stroke without a transform keeps its points
// once: its display points are its source points.

#include "capture/model/PointArray.h"
#include "capture/model/WBObject.h"

struct SWBStrokeObjectProps;

class CWBStroke : public CWBObject {
    DECLARE_SERIAL(CWBStroke)
public:
    // Pen kinds of board strokes (the sleeve marker that wrote them).
    enum PenKind : uint16_t { kPenNone = 0, kPenRed = 1, kPenBlue = 2, kPenBlack = 3, kPenEraser = 4, kPenGreen = 5 };
    static constexpr uint32_t kEraserColour = 0xFFFFFF;
    static constexpr uint32_t kHighlighterAlpha = 0x99000000;
    CWBStroke();
    // The copy under a new id: the base copy, then colour, pen kind, width, transform and both
    // point lists.
    CWBStroke(const CWBStroke& source, uint32_t newObjectId);
    CWBStroke(uint32_t objectId, uint32_t width, uint32_t colour, int x, int y, uint16_t penKind);
    CWBStroke(uint32_t objectId, uint32_t width, uint32_t colour, const SWBPoint& first, uint16_t penKind);

    void Serialize(CArchive& ar) override;
    bool Flip(bool horizontal, float axis, bool testOnly, const RECT& bounds) override;
    bool Resize(const SWBPoint& offset, int i1, int i2, float widthChange, float heightChange, bool testOnly,
        const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint& scale) override;
    void Offset(int dx, int dy, const SWBObjectProps* startProps) override;
    bool Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool Rotate(const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    void ResetTransform(const SWBObjectProps* startProps) override;
    bool IsTransformed() const override;
    bool ApplyReceivedProps(const SWBReceivedProps& props) override;
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override;
    uint32_t GetEditCapabilities() const override;
    bool HitTest(POINT point, float tolerance) const override;
    SWBRectF GetBoundsF() const override;
    int GetAlignCoordinate(int index) const override;
    SWBObjectProps* CreateProps() const override;
    bool ApplyProps(const SWBObjectProps& props) override;
    void UpdateBounds() override;
    bool IsStroke() const override;
    // The rectangle, which holds the turned points and their pen, and the rectangle turned about
    // its corner, where a turned stroke's link mark lies: not only the rectangle turned once
    // more.
    CRect GetDrawnExtent() const override;

    // GetBoundsF rounded corner by corner and widened by the half pen.
    CRect GetPointsBounds() const;

    // Point building: the transform is made permanent first, then the rectangle grows to
    // take the point widened by the half pen, and the point joins both lists.
    void AddPoint(int x, int y);
    void AddPoint(float x, float y);
    void AddPoint(const SWBPoint& point);
    // Points first..last of the list; a negative last means to the end.
    void AddPoints(const CPointArray& points, int first, int last);

    void BakeTransform();
    // The stroke told whole again in place: its ink begins anew at the point, untransformed,
    // as a stroke just made there would.
    void StartAgainAt(const SWBPoint& first);
    // Replaces the points of a stroke without a transform; the display points and the rectangle
    // follow.
    void SetPoints(const CPointArray& points);
    bool HasTransform() const;
    bool HasTranslucentColor() const;
    void RebuildDisplayPoints();
    // Draws the stroke by uncovering what lies below: the page background (or white) and the
    // pictures of the page, clipped to the stroke's path.
    void DrawErase(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, double zoom);
    // Clears the pixels along the path to transparent white on a 32-bit layer bitmap, so that an
    // eraser on a layer uncovers only that layer's own ink.
    void ClearAlongPath(CDC* dc) const;

    uint32_t GetColour() const { return m_colour; }
    void SetColour(uint32_t colour) { m_colour = colour; }
    uint16_t GetPenKind() const { return m_penKind; }
    void SetPenKind(uint16_t kind) { m_penKind = kind; }
    uint32_t GetWidth() const { return m_width; }
    void SetWidth(uint32_t width) { m_width = width; }
    const CPointArray& GetSourcePoints() const { return m_points; }
    // Lets copies of the stroke share its points (see CPointArray::Share): a copy then costs no
    // point copy.
    void SharePoints()
    {
        m_points.Share();
        m_displayPoints.Share();
    }
    const CPointArray& GetDisplayPoints() const { return m_hasDisplayCopy ? m_displayPoints : m_points; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    float GetWidthScale() const { return m_widthScale; }
    void SetTransform(float offsetX, float offsetY, float scaleX, float scaleY, float widthScale);

    float EffectiveScaleY() const { return m_scaleY >= 0 ? m_scaleY : m_scaleX; }
    float EffectiveWidthScale() const { return m_widthScale >= 0 ? m_widthScale : m_scaleX; }
    float EffectiveWidth() const { return static_cast<float>(m_width) * EffectiveWidthScale(); }
    // The margin by which the rectangle exceeds the points.
    int HalfPen() const;

protected:
    void DrawPolyline(CWBDC* dc, bool thinPoints) const;
    // The context's hyperlink icon at the rectangle's corner, turned with the stroke.
    void DrawHyperlinkMark(CWBDC& dc) const;
    void ResetTransformValues();
    // The transform the edit starts from: the snapshot's when it is a stroke snapshot.
    void StartTransform(const SWBObjectProps* startProps, float& offsetX, float& offsetY, float& scaleX, float& scaleY,
        float& widthScale) const;
    void GrowRectFor(float x, float y);

    uint32_t m_colour = 0;
    uint16_t m_penKind = kPenNone;
    uint32_t m_width = 0;
    CPointArray m_points;
    float m_offsetX = 0;
    float m_offsetY = 0;
    float m_scaleX = 1;
    float m_scaleY = -1;
    float m_widthScale = -1;
    // The transformed points, only while there is a transform.
    CPointArray m_displayPoints;
    bool m_hasDisplayCopy = false;
};
