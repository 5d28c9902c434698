/*
 * Checks shapes in three respects: the bytes they are stored as, how their endpoints and rectangle
 * change under editing, and what they draw. Record tests build the expected bytes by hand and
 * compare or load them, at several file versions. Drawing tests pass a device that notes the calls
 * it receives, so results are compared as plain numbers and strings. Throughout, the two endpoints
 * keep their own order, while the rectangle is the normalised box around them.
 */
#include "ObjectMakers.h"
#include "PageTestFakes.h"

#include "capture/model/WBArray.h"
#include "capture/model/WBShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace model_test;

namespace {

// Records the shape calls with their geometry.
class CShapeDC : public page_test::CRecordingDC {
public:
    // The base class is built before m_log exists, so at this point its constructor may keep the
    // address but must not use the log.
    CShapeDC()
        : CRecordingDC(&m_log)
    {
    }
    struct SLine {
        float x1, y1, x2, y2;
        int width;
        Colour colour;
    };
    void DrawPolyline(const CPointArray& points, Colour colour, int width, bool, int, bool) override
    {
        // A shape's line work is expected as separate two-point segments. A failed ASSERT leaves
        // only this function, so the segment goes unrecorded and the test's later count fails as
        // well.
        ASSERT_EQ(points.GetSize(), 2);
        lines.push_back({ points[0].x, points[0].y, points[1].x, points[1].y, width, colour });
    }
    void DrawRect(float x1, float y1, float x2, float y2, Colour line, float width, Colour fill, int alpha) override
    {
        // Coordinates and width are cut to whole numbers so that the text can be compared exactly.
        // Colours appear in decimal: 0x0000FF reads as 255.
        calls.push_back("rect " + Box(x1, y1, x2, y2) + " line " + std::to_string(line) + " w"
            + std::to_string(static_cast<int>(width)) + " fill " + std::to_string(fill) + " a" + std::to_string(alpha));
    }
    void DrawEllipse(float x1, float y1, float x2, float y2, Colour, float, Colour fill, int alpha) override
    {
        // The outline's colour and width are left out, so ellipse cases check only the box and the
        // fill.
        calls.push_back(
            "ellipse " + Box(x1, y1, x2, y2) + " fill " + std::to_string(fill) + " a" + std::to_string(alpha));
    }
    void DrawRectHatched(float, float, float, float, Colour, float, int, int style, Colour fore, Colour back) override
    {
        calls.push_back(
            "rect hatched " + std::to_string(style) + " " + std::to_string(fore) + "/" + std::to_string(back));
    }
    void DrawEllipseGradient(
        float, float, float, float, Colour, float, int, int mode, Colour c1, Colour c2, int a1, int a2) override
    {
        calls.push_back("ellipse gradient " + std::to_string(mode) + " " + std::to_string(c1) + "@" + std::to_string(a1)
            + " " + std::to_string(c2) + "@" + std::to_string(a2));
    }
    void DrawRectTextured(float, float, float, float, Colour, float, int, int wrap, const CString& file) override
    {
        calls.push_back("rect textured " + std::to_string(wrap) + " " + file.ToUtf8());
    }
    static std::string Box(float x1, float y1, float x2, float y2)
    {
        return std::to_string(static_cast<int>(x1)) + "," + std::to_string(static_cast<int>(y1)) + ","
            + std::to_string(static_cast<int>(x2)) + "," + std::to_string(static_cast<int>(y2));
    }

    page_test::Log m_log;
    std::vector<SLine> lines;
    std::vector<std::string> calls;
};

// The object part of a record at version 780 or later; older ones end before the mirror flag.
Bytes ShapeBaseRecord(uint32_t id, int32_t l, int32_t t, int32_t r, int32_t b, int32_t angle = 0, int version = 783)
{
    // The left and top values are written twice: once for the anchor and once as the start of the
    // rectangle, because an object that has not been moved by a turn has its anchor at the
    // top-left corner. The 3 is the layer id, which a test comparing written bytes has to set on
    // its shape.
    LE record;
    record.u32(id).i32(l).i32(t).i32(l).i32(t).i32(r).i32(b).i32(angle).i32(0).i32(0).i32(3).i32(0);
    // Newer records are 10 bytes longer. Writing these bytes for an older version would shift
    // every shape field that follows.
    if (version >= 780)
        record.u8(0).u8(0).u16(0).u16(0).u16(10000).u16(10000);
    return record.bytes;
}

const CRect kShapePage(0, 0, 1000, 1000);

} // namespace

TEST(CWBShapeRecord, IsWrittenFieldByFieldWithItsHyperlink)
{
    // The first endpoint is the bottom-right corner, (50, 80), on purpose. The record has to keep
    // this direction although the rectangle is stored as (10, 20, 50, 80).
    SShapeStyle style = Style(SShapeStyle::kRectangle, 4, 0x1234, 0x00ABCDEF);
    style.translucent = 1;
    auto shape = MakeShape(style, 50, 80, 10, 20);
    shape->SetLayerId(3);
    shape->SetHyperlink(u"www.a");
    // After the object part come four single bytes for kind, sub-kind, translucent and flag, then
    // colour, a 16-bit width, both endpoints, and the link as a length byte with one byte per
    // character.
    const Bytes expected = LE().raw(ShapeBaseRecord(0x00010007, 10, 20, 50, 80))
                               .u8(1)
                               .u8(4)
                               .u8(1)
                               .u8(1)
                               .u32(0x00ABCDEF)
                               .u16(0x1234)
                               .i32(50)
                               .i32(80)
                               .i32(10)
                               .i32(20)
                               .u8(5)
                               .raw({ 'w', 'w', 'w', '.', 'a' })
                               .bytes;
    const Bytes written = Store([&](CArchive& ar) { shape->Serialize(ar); });
    EXPECT_EQ(written, expected);

    CWBShape back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetStartPoint(), CPoint(50, 80));
    EXPECT_EQ(back.GetEndPoint(), CPoint(10, 20));
    EXPECT_EQ(back.GetRect(), CRect(10, 20, 50, 80));
    EXPECT_EQ(back.GetAnchor(), CPoint(10, 20));
    EXPECT_EQ(back.GetHyperlink(), CString(u"www.a"));
    EXPECT_TRUE(back.GetStyle() == shape->GetStyle());
    // Storing the loaded shape again must give the same bytes, which also covers fields that the
    // checks above do not read.
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), expected);
}

TEST(CWBShapeRecord, OutOfRangeKindsAreClampedAndOldFilesReadWithoutTheirLinks)
{
    // Kind 7 becomes 2 and sub-kind 12 becomes 8, while a sub-kind of exactly 8 is kept. The
    // record for version 776 ends after the endpoints, and its link must load as empty.
    const struct {
        int version;
        uint8_t kind, subKind;
        uint32_t expectKind, expectSub;
        bool hasLink;
    } cases[] = {
        { 783, 7, 12, 2, 8, true },
        { 783, 1, 8, 1, 8, true },
        { 776, 2, 0, 2, 0, false },
    };
    for (const auto& c : cases) {
        LE record;
        // The translucent byte is 2 here and must load as 1: any non-zero value counts as set.
        record.raw(ShapeBaseRecord(9, 0, 0, 40, 40, 0, c.version)).u8(c.kind).u8(c.subKind).u8(2).u8(0).u32(5).u16(6);
        record.i32(0).i32(0).i32(40).i32(40);
        if (c.hasLink)
            record.u8(1).u8('x');
        CWBShape shape;
        Load(
            record.bytes, [&](CArchive& ar) { shape.Serialize(ar); }, c.version);
        EXPECT_EQ(shape.GetStyle().kind, c.expectKind) << c.version;
        EXPECT_EQ(shape.GetStyle().subKind, c.expectSub) << c.version;
        EXPECT_EQ(shape.GetStyle().translucent, 1);
        EXPECT_EQ(shape.GetStyle().flag, 0);
        EXPECT_EQ(shape.GetHyperlink().IsEmpty(), !c.hasLink);
    }
}

TEST(CWBShapeRecord, ALineStoredBeforeVersion780LoadsWithItsEndpointsTurned)
{
    // A 90 degree line from (100, 100) to (200, 100) turns about its anchor (100, 100).
    for (int version : { 779, 780 }) {
        LE record;
        record.raw(ShapeBaseRecord(9, 100, 100, 200, 100, 9000, version)).u8(0).u8(3).u8(0).u8(1).u32(0).u16(3);
        record.i32(100).i32(100).i32(200).i32(100).u8(0);
        CWBShape shape;
        Load(
            record.bytes, [&](CArchive& ar) { shape.Serialize(ar); }, version);
        EXPECT_EQ(shape.GetStartPoint(), CPoint(100, 100));
        // The end lies (100, 0) from the anchor. A quarter turn makes that (0, 100), so the old
        // record gives (100, 200), while version 780 keeps the stored point. Angles are in
        // hundredths of a degree, so 9000 is 90 degrees.
        EXPECT_EQ(shape.GetEndPoint(), version < 780 ? CPoint(100, 200) : CPoint(200, 100));
        EXPECT_EQ(shape.GetAngle(), 9000);
    }
}

TEST(CWBShapeRecord, ATruncatedRecordRaisesTheArchiveError)
{
    auto shape = MakeShape(Style(SShapeStyle::kEllipse, 0), 0, 0, 30, 30);
    Bytes written = Store([&](CArchive& ar) { shape->Serialize(ar); });
    // Three bytes are the length byte of the empty link and half of the last coordinate, so the
    // data runs out in the middle of a field.
    written.resize(written.size() - 3);
    CWBShape back;
    EXPECT_THROW(Load(written, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);
}

TEST(CWBShapeRecord, ObjectArraysCreateShapesByTheirClassName)
{
    CWBArray array;
    // The array takes ownership of the released shape.
    array.Add(MakeShape(Style(SShapeStyle::kLine, 2), 1, 2, 300, 400).release());
    const Bytes written = Store([&](CArchive& ar) { array.Serialize(ar); });
    CWBArray back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    // The size must be asserted first, since the next lines index element 0. The loading array
    // started empty, so the element was created from the stored data alone.
    ASSERT_EQ(back.GetSize(), 1);
    ASSERT_EQ(back[0]->GetType(), CWBObject::kTypeShape);
    EXPECT_EQ(back[0]->GetEndPoint(), CPoint(300, 400));
}

TEST(CWBShapeGeometry, SetEndpointsTestsSizeAndCentreBeforeApplying)
{
    auto line = MakeShape(Style(SShapeStyle::kLine, 3), 0, 0, 0, 0);
    auto box = MakeShape(Style(SShapeStyle::kRectangle, 0), 0, 0, 0, 0);
    // The third argument of SetEndpoints, true in the loop below, asks only whether the points
    // would be accepted. For a line, 22 units pass and 21 do not. The last box has its centre at
    // (2005, 25), far to the right of the 1000-unit page.
    const struct {
        CWBShape* shape;
        SWBPoint a, b;
        bool ok;
    } cases[] = {
        { line.get(), At(10, 10), At(32, 10), true }, // 22 long and flat: a line may be
        { line.get(), At(10, 10), At(31, 10), false },
        { box.get(), At(10, 10), At(32, 10), false }, // a rectangle needs height
        { box.get(), At(10, 10), At(26, 26), true },
        { box.get(), At(1990, 10), At(2020, 40), false }, // centre off the page
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shape->SetEndpoints(c.a, c.b, true, kShapePage, nullptr), c.ok) << c.a.fx << "->" << c.b.fx;
    EXPECT_EQ(line->GetRect(), CRect(0, 0, 0, 0)); // tests change nothing

    // The whole-number parts of both points are 0, so the result can only come from the float
    // parts. They round to the nearest unit with halves away from zero: 30.5 gives 31 and -2.5
    // gives -3.
    ASSERT_TRUE(line->SetEndpoints(
        SWBPoint { 0, 0, 30.5f, 40.4f }, SWBPoint { 0, 0, -2.5f, 9.6f }, false, kShapePage, nullptr));
    EXPECT_EQ(line->GetStartPoint(), CPoint(31, 40));
    EXPECT_EQ(line->GetEndPoint(), CPoint(-3, 10));
    EXPECT_EQ(line->GetRect(), CRect(-3, 10, 31, 40));
    EXPECT_EQ(line->GetAnchor(), CPoint(-3, 10));
}

TEST(CWBShapeGeometry, RotatingALineTurnsItsEndpointsAndKeepsItsAngle)
{
    auto line = MakeShape(Style(SShapeStyle::kLine, 0), 100, 200, 300, 200);
    // Relative to the pivot (200, 200) the start is (-100, 0) and turns into (0, -100), which is
    // (200, 100) on the page. A line carries the turn in its endpoints, so adding it to the angle
    // as well would turn the line twice.
    ASSERT_TRUE(line->Rotate(At(200, 200), 9000, false, kShapePage, nullptr));
    EXPECT_EQ(line->GetAngle(), 0);
    EXPECT_EQ(line->GetStartPoint(), CPoint(200, 100));
    EXPECT_EQ(line->GetEndPoint(), CPoint(200, 300));
    EXPECT_EQ(line->GetRect(), CRect(200, 100, 200, 300));

    auto box = MakeShape(Style(SShapeStyle::kRectangle, 0), 100, 100, 200, 150);
    ASSERT_TRUE(box->Rotate(At(150, 125), 9000, false, kShapePage, nullptr));
    EXPECT_EQ(box->GetAngle(), 9000);
    // A rectangle stores the turn as an angle and keeps its unturned size. The shift is measured,
    // not fixed, so these checks require only that both endpoints travel with the rectangle.
    const CSize moved = box->GetRect().TopLeft() - CPoint(100, 100);
    EXPECT_EQ(box->GetStartPoint(), CPoint(100, 100) + moved);
    EXPECT_EQ(box->GetEndPoint(), CPoint(200, 150) + moved);
    EXPECT_EQ(box->GetRect().Size(), CSize(100, 50));
}

TEST(CWBShapeGeometry, ResizeAndScaleKeepEachEndpointOnItsSide)
{
    // The first endpoint is the bottom-right one.
    auto line = MakeShape(Style(SShapeStyle::kEllipse, 0), 200, 150, 100, 100);
    // The properties taken here are the state at the start of the drag. Resize and Scale work from
    // them, not from the current shape, so repeated calls do not add up.
    std::unique_ptr<SWBObjectProps> start(line->CreateProps());
    // The right edge moves by 50 and the bottom by 20. The first endpoint sits on both edges and
    // goes from (200, 150) to (250, 170); the other stays.
    ASSERT_TRUE(line->Resize(At(0, 0), 0, 0, 50, 20, false, kShapePage, start.get(), At(1, 1)));
    EXPECT_EQ(line->GetStartPoint(), CPoint(250, 170));
    EXPECT_EQ(line->GetEndPoint(), CPoint(100, 100));

    ASSERT_TRUE(line->Scale(At(100, 100), 2.0, false, false, kShapePage, start.get()));
    // Doubling the original (200, 150) about (100, 100) gives (300, 200). Starting from the
    // resized (250, 170) would have given (400, 240).
    EXPECT_EQ(line->GetStartPoint(), CPoint(300, 200));
    EXPECT_EQ(line->GetEndPoint(), CPoint(100, 100));

    // A refused scale (too small) changes nothing.
    const CRect before = line->GetRect();
    // The shape is now 200 by 100, so this factor would leave 2 by 1. The refusal has to come
    // before the rectangle or either endpoint is written.
    EXPECT_FALSE(line->Scale(At(100, 100), 0.01, true, false, kShapePage, nullptr));
    EXPECT_EQ(line->GetRect(), before);
    EXPECT_EQ(line->GetStartPoint(), CPoint(300, 200));
}

TEST(CWBShapeGeometry, FlippingALineMirrorsItsEndpointsOnly)
{
    auto line = MakeShape(Style(SShapeStyle::kLine, 0), 10, 20, 40, 80);
    // Each x becomes twice the axis minus x: 100 - 10 = 90 and 100 - 40 = 60. The mirror flag
    // stays clear because the endpoints already hold the result.
    ASSERT_TRUE(line->Flip(true, 50.0f, false, kShapePage));
    EXPECT_EQ(line->GetStartPoint(), CPoint(90, 20));
    EXPECT_EQ(line->GetEndPoint(), CPoint(60, 80));
    EXPECT_FALSE(line->IsMirrored());
    ASSERT_TRUE(line->Flip(false, 0.25f, false, kShapePage));
    EXPECT_EQ(line->GetStartPoint(), CPoint(90, -19)); // 2 x 0.25 rounds to 1
}

TEST(CWBShapeGeometry, LinesAreHitNearTheSegmentOnly)
{
    auto line = MakeShape(Style(SShapeStyle::kLine, 0, 10), 0, 0, 100, 0);
    // The reach is the tolerance plus half the line width, 2 + 5 = 7. Past an end it is a round
    // distance: (-5, 5) is about 7.07 from (0, 0) and misses, while (104, 4) is about 5.7 from
    // (100, 0) and hits.
    const struct {
        POINT p;
        bool hit;
    } cases[] = {
        { { 50, 7 }, true }, // 7 <= 2 + 5
        { { 50, 8 }, false },
        { { -6, 0 }, true }, // beyond the end: distance to the endpoint
        { { -5, 5 }, false },
        { { 104, 4 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(line->HitTest(c.p, 2.0f), c.hit) << c.p.x << "," << c.p.y;
}

TEST(CWBShapeGeometry, AlignmentAndArrowSizesFollowTheLineWidth)
{
    auto line = MakeShape(Style(SShapeStyle::kLine, 0, 40), 10, 20, 110, 70);
    // The size is four times the width, 4 x 40 = 160, but not below 6, as the line of width 1
    // shows. Shapes other than lines report 0, here tested with a rectangle.
    EXPECT_EQ(line->GetArrowSize(), 160);
    EXPECT_EQ(MakeShape(Style(SShapeStyle::kLine, 0, 1), 0, 0, 9, 9)->GetArrowSize(), 6);
    EXPECT_EQ(MakeShape(Style(SShapeStyle::kRectangle, 0, 40), 0, 0, 9, 9)->GetArrowSize(), 0);
    // Sides 0 to 2 are left, centre and right; 3 to 5 are top, middle and bottom. Outer sides
    // include half the line width: 10 - 20 = -10 and 110 + 20 = 130.
    const int expected[] = { -10, 60, 130, 0, 45, 90 };
    for (int side = 0; side < 6; ++side)
        EXPECT_EQ(line->GetAlignCoordinate(side), expected[side]) << side;
    auto box = MakeShape(Style(SShapeStyle::kRectangle, 0, 5), 10, 20, 110, 70);
    // Half of width 5 is 2.5, and the edge goes outwards to the next whole unit: 7 on the left and
    // 73 at the bottom. The centre does not depend on the width.
    EXPECT_EQ(box->GetAlignCoordinate(0), 7);
    EXPECT_EQ(box->GetAlignCoordinate(1), 60);
    EXPECT_EQ(box->GetAlignCoordinate(5), 73);
    EXPECT_EQ(line->GetEditCapabilities(), CWBObject::kEditEndpoints);
    EXPECT_EQ(box->GetEditCapabilities(), 7u);
}

TEST(CWBShapeDraw, ArrowheadsAreSizedByWidthAndLength)
{
    const struct {
        uint32_t subKind, width;
        int x2;
        size_t lines;
        float arrow; // expected arrowhead length along the line
    } cases[] = {
        { 0, 3, 200, 3, 15 }, // one head at the end
        { 1, 3, 200, 3, 15 }, { 2, 40, 200, 5, 32 }, // at most 32
        { 2, 20, 10, 5, 4 }, // at most 0.4 x length
        { 3, 3, 200, 1, 0 }, // no heads
    };
    for (const auto& c : cases) {
        auto line = MakeShape(Style(SShapeStyle::kLine, c.subKind, c.width), 0, 50, c.x2, 50);
        CShapeDC dc;
        line->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
        ASSERT_EQ(dc.lines.size(), c.lines) << c.subKind;
        // Segment 0 is the shaft, and each head adds two wings, the end's pair before the start's.
        // The line is horizontal, so a wing's x extent is the arrow length and its y extent is
        // half of that.
        for (size_t i = 1; i < dc.lines.size(); ++i) {
            const auto& w = dc.lines[i];
            const bool atEnd = (c.subKind == 0 || c.subKind == 2) && i <= 2;
            EXPECT_FLOAT_EQ(w.x1, atEnd ? static_cast<float>(c.x2) : 0.0f);
            EXPECT_FLOAT_EQ(std::fabs(w.x2 - w.x1), c.arrow);
            EXPECT_FLOAT_EQ(std::fabs(w.y2 - w.y1), c.arrow / 2);
            EXPECT_EQ(w.width, static_cast<int>(c.width));
        }
    }
    // Endpoints at most 1 unit apart on both axes draw nothing at all.
    auto dot = MakeShape(Style(SShapeStyle::kLine, 2), 5, 5, 6, 6);
    // Sub-kind 2 has heads at both ends, so an empty list shows that the heads are dropped
    // together with the shaft.
    CShapeDC dc;
    dot->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    EXPECT_TRUE(dc.lines.empty());
}

TEST(CWBShapeDraw, FillsFollowTheStyle)
{
    // A value of -1 stands for a colour or alpha that is not set. The one fill parameter, 5, turns
    // up as hatch style, gradient mode or texture wrap, depending on which fill is chosen.
    const auto withFill = [](uint32_t kind, uint32_t subKind, uint8_t translucent, int32_t fill, int32_t second,
                              int32_t firstAlpha, const char16_t* texture) {
        SShapeStyle s = Style(kind, subKind, 3, 0x0000FF);
        s.translucent = translucent;
        s.fillColour = fill;
        s.secondColour = second;
        s.firstAlpha = firstAlpha;
        s.secondAlpha = 10;
        s.fillParameter = 5;
        s.texture = texture;
        return s;
    };
    // Without a fill colour the line colour is used, with alpha 153 when translucent and 0 for the
    // rectangle of sub-kind 4. An own fill colour stays at 255 even when translucent. A second
    // colour selects a hatch, or a gradient once the first alpha is set, and a texture name
    // selects the textured call.
    const struct {
        SShapeStyle style;
        std::string call;
    } cases[] = {
        { withFill(1, 4, 1, -1, -1, -1, u""), "rect 10,20,110,70 line 255 w3 fill 255 a0" },
        { withFill(1, 0, 1, -1, -1, -1, u""), "rect 10,20,110,70 line 255 w3 fill 255 a153" },
        { withFill(2, 0, 0, -1, -1, -1, u""), "ellipse 10,20,110,70 fill 255 a255" },
        { withFill(2, 0, 1, 0x00FF00, -1, -1, u""), "ellipse 10,20,110,70 fill 65280 a255" },
        { withFill(1, 0, 0, 1, 2, -1, u""), "rect hatched 5 1/2" },
        { withFill(2, 0, 0, 1, 2, 99, u""), "ellipse gradient 5 1@99 2@10" },
        { withFill(1, 0, 0, -1, -1, -1, u"t.png"), "rect textured 5 t.png" },
    };
    for (const auto& c : cases) {
        // The endpoints run from bottom-right to top-left, yet the expected boxes are in normal
        // order.
        auto shape = MakeShape(c.style, 110, 70, 10, 20);
        CShapeDC dc;
        shape->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
        ASSERT_EQ(dc.calls.size(), 1u);
        EXPECT_EQ(dc.calls[0], c.call);
    }
}

TEST(CWBShapeDraw, ATurnedShapeIsDrawnAboutItsCentreMovedByTheTurn)
{
    auto box = MakeShape(Style(SShapeStyle::kRectangle, 4), 100, 100, 200, 140);
    box->SetAngle(9000);
    CShapeDC dc;
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    // Centre (150, 120) turned a quarter about (100, 100) lies at (80, 150).
    ASSERT_EQ(dc.turns.size(), 1u);
    // The centre's offset from the anchor, (50, 20), turns into (-20, 50), which added to (100,
    // 100) gives (80, 150).
    EXPECT_EQ(dc.turns[0], (std::vector<int> { 80, 150, 9000 }));
    ASSERT_EQ(dc.calls.size(), 1u);
    // The box is drawn around the origin, half of 100 by 40 to each side, because the turn has
    // already moved the origin to the centre. The 19 characters stop before the line and fill
    // values.
    EXPECT_EQ(dc.calls[0].substr(0, 19), "rect -50,-20,50,20 ");
    // The turn changes the device's state, so save must be the first entry and restore the last;
    // otherwise later objects would be drawn turned too.
    EXPECT_EQ(dc.m_log.front(), "dc: save");
    EXPECT_EQ(dc.m_log.back(), "dc: restore");
}

TEST(CWBShapeGeometry, TheSelectionMarginStopsAtTheEndsOfTheCoordinateRange)
{
    const CWBShape shape(1, 0, 0, SShapeStyle {});
    CRect ordinary(10, 20, 30, 40);
    // The margin is 20 units on each side for this default style.
    shape.InflateForSelection(ordinary);
    EXPECT_EQ(ordinary, CRect(-10, 0, 50, 60));
    // A rectangle a peer sent at the limits of the range.
    CRect extreme(INT32_MIN, INT32_MIN + 5, INT32_MAX - 5, INT32_MAX);
    // Adding 20 to INT32_MAX - 5 would overflow a signed integer, which is undefined in C++. Each
    // edge has to stop at the limit instead, including those that start 5 units inside it.
    shape.InflateForSelection(extreme);
    EXPECT_EQ(extreme, CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}
