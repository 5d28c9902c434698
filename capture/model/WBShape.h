#pragma once
// CWBShape: a line (with or without arrowheads), a rectangle or an ellipse placed with the
// shape tool. Its geometry is two endpoints: a line runs from the first to the second, a
// rectangle or ellipse fills their box. The object rectangle is always the normalised box of
// the endpoints and the anchor its top-left corner.
//
// The five fill values and the texture of the style live in memory only: the shape record and
// the shape messages have no room for them, so they are lost on save and never reach peers.

#include "capture/model/ShapeObjectProps.h"
#include "capture/model/ShapeStyle.h"
#include "capture/model/WBObject.h"

#include <array>
#include <span>
#include <vector>

class CWBShape : public CWBObject {
    DECLARE_SERIAL(CWBShape)
public:
    CWBShape();
    // The endpoints start empty, so rectangle and anchor are (0, 0) until the creator sets them.
    CWBShape(uint32_t objectId, int anchorX, int anchorY, const SShapeStyle& style);

    const SShapeStyle& GetStyle() const { return m_style; }
    void SetStyle(const SShapeStyle& style) { m_style = style; }

    // The normalised box of the endpoints becomes the rectangle; its top-left the anchor.
    void UpdateRectFromEndpoints();
    // The endpoints turned about the anchor by the angle.
    void GetRotatedLine(CPoint& first, CPoint& second) const;
    // The diagonal of the box is at least 22 units.
    static bool HasMinimumLength(const RECT& rect);
    // The base snapshot, the style and the endpoints.
    void GetObjectProps(SWBShapeObjectProps& props) const;

    // What a peer's shape asks for: kind clamped to 0..2 and sub-kind to 0..8, the end points
    // x1, y1, x2, y2. The fills stay at their defaults.
    static SWBShapeObjectProps ReceivedProps(
        const SShapeStyle& style, int32_t angle, const std::array<int16_t, 4>& ends);

    // Overrides, in the order of the base's table.
    void Serialize(CArchive& ar) override;
    bool Flip(bool horizontal, float axis, bool testOnly, const RECT& bounds) override;
    bool SetEndpoints(const SWBPoint& start, const SWBPoint& end, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool Resize(const SWBPoint& offset, int i1, int i2, float widthChange, float heightChange, bool testOnly,
        const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint& scale) override;
    bool Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool Rotate(const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    void DrawSelectionFrame(CDC* dc) override;
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeShape; }
    uint32_t GetEditCapabilities() const override;
    bool HitTest(POINT point, float tolerance) const override;
    void SetStartPoint(int32_t x, int32_t y) override;
    CPoint GetStartPoint() const override { return CPoint(m_x1, m_y1); }
    void SetEndPoint(int32_t x, int32_t y) override;
    CPoint GetEndPoint() const override { return CPoint(m_x2, m_y2); }
    void GetRotatedEndpoints(POINT centre, CPoint& start, CPoint& end) const override;
    int GetAlignCoordinate(int index) const override;
    SWBObjectProps* CreateProps() const override;
    bool ApplyProps(const SWBObjectProps& props) override;
    bool IsLine() const override { return m_style.kind == SShapeStyle::kLine; }
    int32_t GetArrowSize() const override;
    // The box with the half pen around it and, on a line, its arrowheads' wings.
    CRect GetDrawnExtent() const override;

private:
    // The length of an arrowhead's wing on a line of this length.
    float ArrowWingLength(float lineLength) const;
    struct SEndpoints {
        int32_t x1, y1, x2, y2;
    };
    SEndpoints StartEndpoints(const SWBObjectProps* startProps) const;
    void SetEndpointsDirect(const SEndpoints& e);
    // After a resize or scale of the base: the endpoints on the new rectangle's corners, each
    // keeping the side it had.
    void PlaceEndpointsOnRect(const SEndpoints& start);
    void DrawLine(CWBDC& dc, float x1, float y1, float x2, float y2) const;
    void DrawBox(CWBDC& dc, float x1, float y1, float x2, float y2) const;

    SShapeStyle m_style;
};
