/*
 * Tests strokes and the point lists beneath them: hit testing, bounds, transforms, clearing of
 * layer pixels, and the archive records they are read from and written to. The record tests build
 * bytes with the LE writer, put an object part in front of a stroke part and pass the result
 * through Load; Store gives the bytes to compare. A stroke has source points, which go into the
 * record, and display points, which follow from them and the transform; without a transform both
 * are one list. The point list tests cover the change from 16-bit pairs to floats and the blocks
 * that lists share until one of them changes.
 */
#include "ObjectMakers.h"

#include "capture/model/PointBlock.h"
#include "capture/model/StrokeObjectProps.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/gdi/DC.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using namespace model_test;

namespace {

// The stroke part of a record at version 783 or later.
LE StrokeTail(int32_t offX10, int32_t offY10, int32_t sx1000, int32_t sy1000, int32_t ws1000, const std::string& link,
    uint32_t width, uint32_t colour, uint16_t penWord, const std::vector<std::pair<int16_t, int16_t>>& points)
{
    LE r;
    // Offsets are in tenths and scales in thousandths, so -1000 stands for a scale of -1. The
    // link's length takes a single byte: a link of more than 255 characters would wrap it and
    // shift every field that follows.
    r.i32(offX10).i32(offY10).i32(sx1000).i32(sy1000).i32(ws1000).u8(static_cast<uint8_t>(link.size()));
    for (char c : link)
        r.u8(static_cast<uint8_t>(c));
    // The count is a single 16-bit word here, so the helper suits lists of fewer than 0xFFFF
    // points; that value announces a 32-bit count instead.
    r.u32(width).u32(colour).i32(5).i32(6).u16(penWord).u16(0).i32(777).u16(static_cast<uint16_t>(points.size()));
    for (auto [x, y] : points)
        r.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
    return r;
}

// Builds the 58 bytes that come before the stroke part: 4 for the id, eleven 32-bit values, two
// single bytes and four 16-bit words. The round trip test skips the same 58 bytes, so the two must
// change together.
Bytes StrokeObjectPart(uint32_t id, int32_t left = 0, int32_t top = 0, int32_t right = 100, int32_t bottom = 100)
{
    return LE()
        .u32(id)
        .i32(5)
        .i32(6)
        .i32(left)
        .i32(top)
        .i32(right)
        .i32(bottom)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .u8(0)
        .u8(0)
        .u16(0)
        .u16(0)
        .u16(10000)
        .u16(10000)
        .bytes;
}

} // namespace

TEST(CWBStroke, OnePointStrokeRectAndHit)
{
    // Width 10 at (100, 200). The rectangle reaches HalfPen, 9, to each side of the point, while a
    // hit reaches only half the width, 5; the two distances are not interchangeable.
    CWBMouseStroke stroke(1, 10, 0, 100, 200);
    EXPECT_EQ(stroke.HalfPen(), 9);
    EXPECT_EQ(stroke.GetRect(), CRect(91, 191, 109, 209));
    EXPECT_EQ(stroke.GetAnchor(), CPoint(100, 200));
    // The reach is a true distance with its limit included: (103, 204) lies exactly 5 away and
    // hits, while (104, 204) is about 5.66 away and misses.
    const std::pair<CPoint, bool> probes[] = { { CPoint(100, 200), true }, { CPoint(105, 200), true },
        { CPoint(106, 200), false }, { CPoint(103, 204), true }, { CPoint(104, 204), false } };
    for (auto [p, want] : probes)
        EXPECT_EQ(stroke.HitTest(p, 0), want) << p.x << "," << p.y;
    // The tolerance adds to the reach: 5 + 3 = 8, just enough for a point 8 to the right.
    EXPECT_TRUE(stroke.HitTest(CPoint(108, 200), 3));
}

TEST(CWBStroke, SegmentsAreHitWithinReachAndErasersNever)
{
    // Line gives a pen of width 4 unless told otherwise, so the reach is 2: (50, 2) is hit and
    // (50, 3) is not.
    auto stroke = Line({ { 0, 0 }, { 100, 0 }, { 100, 100 } });
    EXPECT_TRUE(stroke->HitTest(CPoint(50, 2), 0));
    EXPECT_FALSE(stroke->HitTest(CPoint(50, 3), 0));
    EXPECT_TRUE(stroke->HitTest(CPoint(102, 50), 0));
    // The centre lies on the straight line from the last point back to the first. Missing it even
    // with a tolerance of 10 shows that the path is not closed.
    EXPECT_FALSE(stroke->HitTest(CPoint(50, 50), 10));
    // The probe lies right on the eraser's path, yet an eraser stroke gives no hit and offers no
    // edit capabilities.
    CWBEraserStroke eraser(2, 40, 0, 0);
    eraser.AddPoint(100, 0);
    EXPECT_FALSE(eraser.HitTest(CPoint(50, 0), 5));
    EXPECT_EQ(eraser.GetEditCapabilities(), 0u);
    EXPECT_TRUE(eraser.IsErasing());
    // A board stroke erases by its colour alone; it need not be of the eraser class.
    CWBBoardStroke white(3, 4, CWBStroke::kEraserColour, 0, 0, 0);
    EXPECT_TRUE(white.IsErasing());
}

TEST(CWBStroke, RecordRoundTripsByteForByte)
{
    auto stroke = Line({ { 10, 20 }, { 30, -40 }, { 500, 600 } });
    stroke->SetHyperlink(u"http://k");
    stroke->SetTransform(1.5f, -2.25f, 2.0f, 0.5f, -1.0f);
    stroke->SetTimeStamp(4321);
    // The expected stroke part is spelled out byte by byte, so a change of field order or width
    // shows up even if reading and writing still agree with each other.
    const Bytes written = Store([&](CArchive& ar) { stroke->Serialize(ar); });
    const size_t objectRecord = 58;
    LE want;
    // 1.5 is stored as 15 tenths; -2.25 gives -22.5, which rounds away from zero to -23. The
    // scales 2.0, 0.5 and -1.0 become 2000, 500 and -1000.
    want.i32(15).i32(-23).i32(2000).i32(500).i32(-1000).u8(8);
    for (char c : std::string("http://k"))
        want.u8(static_cast<uint8_t>(c));
    want.u32(4).u32(0x0000FF).i32(10).i32(20).u16(0x1E00).u16(0).i32(4321).u16(3);
    want.u16(10).u16(20).u16(30).u16(static_cast<uint16_t>(-40)).u16(500).u16(600);
    EXPECT_EQ(Bytes(written.begin() + objectRecord, written.end()), want.bytes);

    CWBMouseStroke back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    // Only tenths survive, so the Y offset returns as -2.3 rather than -2.25. Storing it again
    // gives -23 once more, which keeps later round trips stable.
    EXPECT_NEAR(back.GetOffsetX(), 1.5f, 0.1f);
    EXPECT_NEAR(back.GetOffsetY(), -2.3f, 0.001f);
    EXPECT_FLOAT_EQ(back.GetScaleY(), 0.5f);
    EXPECT_EQ(back.GetHyperlink(), CString(u"http://k"));
    EXPECT_EQ(back.GetTimeStamp(), 0); // the creation time is not kept
    EXPECT_EQ(back.GetSourcePoints(), stroke->GetSourcePoints());
    // The size alone is compared first because the loaded time stamp is 0 while the first record
    // holds 4321. Once the stamp is set again, the bytes match in full.
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }).size(), written.size());
    back.SetTimeStamp(4321);
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), written);
}

TEST(CWBStroke, OlderRecordsLackTheirFields)
{
    struct Case {
        int version;
        Bytes tail;
        bool hyperlink;
        float offsetX, scaleY;
    };
    // The fields common to these versions, ending in a single point (7, 8). The argument carries
    // whatever the version puts in front of them.
    auto common
        = [](LE r) { return r.u32(3).u32(0xFF).i32(5).i32(6).u16(0x1E02).u16(0).i32(0).u16(1).u16(7).u16(8).bytes; };
    // Version 773 brings the offsets and one scale, 774 the link, and 775 two more scales placed
    // before the link. A scale the record lacks reads as -1, as the first three cases show for Y.
    const Case cases[] = {
        { 772, common(LE()), false, 0, -1 },
        { 773, common(LE().i32(25).i32(0).i32(1000)), false, 2.5f, -1 },
        { 774, common(LE().i32(25).i32(0).i32(1000).u8(1).u8('x')), true, 2.5f, -1 },
        { 775, common(LE().i32(25).i32(0).i32(1000).i32(2000).i32(-1000).u8(1).u8('x')), true, 2.5f, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        LE base;
        base.u32(9).i32(5).i32(6).i32(0).i32(0).i32(20).i32(20).i32(0).i32(0).i32(0).i32(0);
        // The object part also grew by one 32-bit value at 773; leaving it out would shift the
        // stroke part by four bytes.
        if (c.version >= 773)
            base.i32(0);
        Bytes record = base.bytes;
        record.insert(record.end(), c.tail.begin(), c.tail.end());
        CWBBoardStroke stroke;
        // Loading must clear what the object held before: a record older than 774 has no link, and
        // the old text must not show through.
        stroke.SetHyperlink(u"stale");
        Load(
            record, [&](CArchive& ar) { stroke.Serialize(ar); }, c.version);
        EXPECT_EQ(stroke.GetHyperlink().IsEmpty(), !c.hyperlink);
        EXPECT_FLOAT_EQ(stroke.GetOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(stroke.GetScaleY(), c.scaleY);
        EXPECT_EQ(stroke.GetPenKind(), CWBStroke::kPenBlue);
        EXPECT_EQ(stroke.GetSourcePoints()[0].x, 7.0f);
    }
}

TEST(CWBStroke, PenKindWordsAndWidePointLists)
{
    // The low byte counts only when the high byte is 0x1E. Even then 4 and 6 fall back to 0, while
    // 1 and 5 are kept, so the accepted kinds are not one unbroken range.
    const std::pair<uint16_t, uint16_t> kinds[]
        = { { 0x1E04, 0 }, { 0x0003, 0 }, { 0x1E05, 5 }, { 0x1E01, 1 }, { 0x1E06, 0 }, { 0x1F01, 0 } };
    for (auto [word, want] : kinds) {
        Bytes record = StrokeObjectPart(1);
        const Bytes tail = StrokeTail(0, 0, 1000, -1000, -1000, "", 3, 0, word, {}).bytes;
        record.insert(record.end(), tail.begin(), tail.end());
        CWBBoardStroke stroke;
        Load(record, [&](CArchive& ar) { stroke.Serialize(ar); });
        EXPECT_EQ(stroke.GetPenKind(), want) << std::hex << word;
    }

    // Version 514 point lists hold 32-bit pairs.
    Bytes old = LE().u32(1).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).bytes;
    // The object part of this version stops after the rectangle, and the stroke part has neither
    // transform nor link. The coordinates, 70000 and -70000, are beyond what 16 bits can hold.
    const Bytes oldTail = LE().u32(3).u32(0).i32(0).i32(0).u16(0).u16(0).i32(0).u16(1).i32(70000).i32(-70000).bytes;
    old.insert(old.end(), oldTail.begin(), oldTail.end());
    CWBMouseStroke wide;
    Load(
        old, [&](CArchive& ar) { wide.Serialize(ar); }, 514);
    EXPECT_EQ(wide.GetSourcePoints()[0].x, 70000.0f);
    // Written now as 16-bit pairs, clamped rather than wrapped.
    const Bytes now = Store([&](CArchive& ar) {
        wide.GetSourcePoints();
        // The cast is needed because Serialize, which both reads and writes, is not const.
        // Clamping gives 32767 and -32768, whereas keeping the low 16 bits of 70000 would have
        // given 4464.
        const_cast<CPointArray&>(wide.GetSourcePoints()).Serialize(ar);
    });
    EXPECT_EQ(now, LE().u16(1).u16(32767).u16(static_cast<uint16_t>(-32768)).bytes);
}

TEST(CWBStroke, RecordsWithWildRectanglesAreRepairedAndForgedCountsRefused)
{
    // A left edge of -50000 makes the stored rectangle unusable, so it is worked out again from
    // the points. With width 10 and HalfPen 9, the points (10, 20) and (30, 40) give 10 - 9 = 1,
    // 20 - 9 = 11, 30 + 9 = 39 and 40 + 9 = 49.
    Bytes record = StrokeObjectPart(1, -50000, 0, 10, 10);
    const Bytes tail = StrokeTail(0, 0, 1000, -1000, -1000, "", 10, 0, 0x1E00, { { 10, 20 }, { 30, 40 } }).bytes;
    record.insert(record.end(), tail.begin(), tail.end());
    CWBMouseStroke stroke;
    Load(record, [&](CArchive& ar) { stroke.Serialize(ar); });
    EXPECT_EQ(stroke.GetRect(), CRect(1, 11, 39, 49));

    Bytes forged = StrokeObjectPart(1);
    // Written by hand because StrokeTail always gives the true count. Here 0xFFFF leads to a
    // 32-bit count of 100,000,000, while the bytes end after one point.
    const Bytes forgedTail = LE().i32(0)
                                 .i32(0)
                                 .i32(1000)
                                 .i32(-1000)
                                 .i32(-1000)
                                 .u8(0)
                                 .u32(1)
                                 .u32(0)
                                 .i32(0)
                                 .i32(0)
                                 .u16(0)
                                 .u16(0)
                                 .i32(0)
                                 .u16(0xFFFF)
                                 .u32(100000000)
                                 .u16(1)
                                 .u16(2)
                                 .bytes;
    forged.insert(forged.end(), forgedTail.begin(), forgedTail.end());
    CWBMouseStroke victim;
    try {
        Load(forged, [&](CArchive& ar) { victim.Serialize(ar); });
        // Reached only if the load accepts the count. The load has to end in an archive exception
        // with the end of file cause; an exception of another type is not caught here and fails
        // the test too.
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(CWBStroke, AddingToARotatedStrokeBakesTheTransform)
{
    auto stroke = Line({ { 0, 0 }, { 100, 0 } }, 4);
    // The Y and width scales are left at -1. The width of 4 still becomes 8 once the transform is
    // baked in, so the pen follows the X scale of 2.
    stroke->SetTransform(0, 0, 2, -1, -1);
    // Angles are in hundredths of a degree, so this is a quarter turn. The point (100, 0) is first
    // scaled to (200, 0) and then turned to (0, 200).
    stroke->SetAngle(9000);
    stroke->RebuildDisplayPoints();
    const POINTF turned = stroke->GetDisplayPoints()[1];
    EXPECT_NEAR(turned.x, 0, 1e-3);
    EXPECT_NEAR(turned.y, 200, 1e-3);
    // The new point is appended to the points as they are displayed. The old ones therefore take
    // on the scale and the turn first, and the transform is reset; otherwise they would be
    // transformed a second time.
    stroke->AddPoint(5, 5);
    EXPECT_EQ(stroke->GetAngle(), 0);
    EXPECT_EQ(stroke->GetWidth(), 8u);
    EXPECT_FALSE(stroke->HasTransform());
    EXPECT_NEAR(stroke->GetSourcePoints()[1].y, 200, 1e-3);
    EXPECT_EQ(stroke->GetSourcePoints().GetSize(), 3);
    EXPECT_EQ(stroke->GetDisplayPoints(), stroke->GetSourcePoints());
}

TEST(CWBStroke, TransformsMoveTheDisplayPointsOnly)
{
    auto stroke = Line({ { 10, 10 }, { 110, 60 } }, 2);
    // A copy by value, to show later that moving, scaling and turning leave the source points as
    // they were.
    const CPointArray source = stroke->GetSourcePoints();

    stroke->Offset(5, -5, nullptr);
    EXPECT_EQ(stroke->GetDisplayPoints()[0].x, 15.0f);
    EXPECT_EQ(stroke->GetSourcePoints(), source);

    // Taken after the move, so it holds the offset of (5, -5). Applying it later undoes the
    // scaling but not the move.
    std::unique_ptr<SWBObjectProps> start(stroke->CreateProps());
    // Scaling by 2 about (15, 5) leaves the first point in place. The second is at (115, 55) and
    // goes to 15 + 2 * 100 = 215 and 5 + 2 * 50 = 105.
    stroke->Scale(At(15, 5), 2.0, false, true, CRect(), start.get());
    EXPECT_NEAR(stroke->GetDisplayPoints()[0].x, 15, 1e-3);
    EXPECT_NEAR(stroke->GetDisplayPoints()[1].x, 215, 1e-3);
    EXPECT_NEAR(stroke->GetDisplayPoints()[1].y, 105, 1e-3);
    EXPECT_TRUE(stroke->IsTransformed());

    stroke->ApplyProps(*start);
    EXPECT_NEAR(stroke->GetDisplayPoints()[1].x, 115, 1e-3);

    // Half a turn about (15, 5) takes (115, 55) to the opposite side: 15 - 100 = -85 and 5 - 50 =
    // -45.
    stroke->Rotate(At(15, 5), 18000, false, CRect(), nullptr);
    EXPECT_NEAR(stroke->GetDisplayPoints()[0].x, 15, 1e-3);
    EXPECT_NEAR(stroke->GetDisplayPoints()[1].x, -85, 1e-3);
    EXPECT_NEAR(stroke->GetDisplayPoints()[1].y, -45, 1e-3);
    EXPECT_EQ(stroke->GetSourcePoints(), source);

    auto flipped = Line({ { 10, 10 }, { 110, 60 } }, 2);
    // Mirrors about the vertical line x = 200, so x becomes 400 - x: 10 goes to 390 and 110 to
    // 290. The Y values stay.
    flipped->Flip(true, 200, false, CRect());
    EXPECT_NEAR(flipped->GetDisplayPoints()[0].x, 390, 1e-3);
    EXPECT_NEAR(flipped->GetDisplayPoints()[1].x, 290, 1e-3);
    EXPECT_NEAR(flipped->GetDisplayPoints()[1].y, 60, 1e-3);
}

TEST(CWBStroke, ResizeTestsRefuseNegativeScales)
{
    auto stroke = Line({ { 0, 0 }, { 100, 100 } }, 2);
    const CRect page(-1000, -1000, 1000, 1000);
    // Shrinking a stroke about 100 wide by 150 would turn its scale negative, so the call refuses.
    EXPECT_FALSE(stroke->Resize(At(0, 0), 0, 0, -150, 0, true, page, nullptr, At(1, 1)));
    // With the flag set, the call only answers whether the resize is possible; the scale is still
    // 1 afterwards. The same call with false carries it out.
    EXPECT_TRUE(stroke->Resize(At(0, 0), 0, 0, 100, 0, true, page, nullptr, At(1, 1)));
    EXPECT_FLOAT_EQ(stroke->GetScaleX(), 1.0f);
    EXPECT_TRUE(stroke->Resize(At(0, 0), 0, 0, 101, 0, false, page, nullptr, At(1, 1)));
    EXPECT_FLOAT_EQ(stroke->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(stroke->EffectiveScaleY(), 1.0f); // the height keeps its own scale
}

TEST(CWBStroke, BoundsAlignmentAndSnapshots)
{
    CWBMouseStroke empty;
    // Without points the bounds are inside out: the left edge is at 2^31 and the width is -2^32,
    // which puts the right edge at -2^31. Callers can tell an empty stroke by its negative width.
    const SWBRectF none = empty.GetBoundsF();
    EXPECT_EQ(none.x, 2147483648.0f);
    EXPECT_EQ(none.width, -4294967296.0f);

    auto stroke = Line({ { 10, 20 }, { 31, 40 } }, 6);
    // The edges lie half the width, 3, outside the points: 10 - 3 = 7, 31 + 3 = 34, 20 - 3 = 17
    // and 40 + 3 = 43. The middle in X is 20.5 and rounds up to 21; a side that is not known gives
    // -1.
    const std::pair<int, int> sides[] = { { 0, 7 }, { 1, 21 }, { 2, 34 }, { 3, 17 }, { 4, 30 }, { 5, 43 }, { 6, -1 } };
    for (auto [side, want] : sides)
        EXPECT_EQ(stroke->GetAlignCoordinate(side), want) << side;

    std::unique_ptr<SWBObjectProps> a(stroke->CreateProps());
    auto* props = static_cast<SWBStrokeObjectProps*>(a.get());
    SWBStrokeObjectProps b = *props;
    // Offsets compare with some slack, so 0.009 still counts as equal, while a difference of 0.001
    // in a scale does not.
    b.offsetX += 0.009f;
    b.widthScale = 7; // not compared
    EXPECT_TRUE(props->IsEqual(b));
    b.scaleX += 0.001f;
    EXPECT_FALSE(props->IsEqual(b));
}

TEST(CWBArrayRecord, LegacyHighlightersComeBackAsTranslucentMouseStrokes)
{
    // The top byte becomes 0x99 whether the record held 0x00 or 0x40 there; the lower three bytes
    // stay as stored.
    const std::pair<uint32_t, uint32_t> colours[] = { { 0x000000FF, 0x990000FF }, { 0x400000FF, 0x990000FF } };
    for (auto [stored, want] : colours) {
        Bytes record = StrokeObjectPart(0x00050006);
        const Bytes tail = StrokeTail(0, 0, 1000, -1000, -1000, "a", 12, stored, 0x1E00, { { 1, 2 }, { 3, 4 } }).bytes;
        record.insert(record.end(), tail.begin(), tail.end());
        const Bytes stream = LE().u16(1).cls("CWBHighlightStroke").raw(record).bytes;
        CWBArray array;
        Load(stream, [&](CArchive& ar) { array.Serialize(ar); });
        ASSERT_EQ(array.GetSize(), 1);
        auto* stroke = dynamic_cast<CWBMouseStroke*>(array[0]);
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetType(), CWBObject::kTypeMouseStroke);
        EXPECT_EQ(stroke->GetObjectId(), 0x00050006u);
        EXPECT_EQ(stroke->GetColour(), want);
        EXPECT_EQ(stroke->GetWidth(), 12u);
        EXPECT_EQ(stroke->GetSourcePoints().GetSize(), 2);
        EXPECT_EQ(stroke->GetHyperlink(), CString(u"a"));
    }
}

TEST(CWBArrayRecord, StrokesOfEveryKindRoundTrip)
{
    CWBArray array;
    array.Add(new CWBBoardStroke(1, 3, 0x009600, 10, 10, CWBStroke::kPenGreen));
    array.Add(new CWBMouseStroke(2, 4, 0x99FF0000, 20, 20));
    array.Add(new CWBEraserStroke(3, 30, 30, 30));
    // Copies a plain stroke under a new id, so that the base class is covered as well as the three
    // derived ones.
    CWBStroke plain;
    array.Add(new CWBStroke(plain, 4));
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        if (auto* s = dynamic_cast<CWBStroke*>(array[i]))
            s->AddPoint(static_cast<int>(40 + i), 50);
    }
    const Bytes written = Store([&](CArchive& ar) { array.Serialize(ar); });
    CWBArray back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 4);
    const int32_t types[] = { 2, 3, 5, 1 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back[i]->GetType(), types[i]);
    EXPECT_EQ(static_cast<CWBStroke*>(back[0])->GetPenKind(), CWBStroke::kPenGreen);
    // The bytes can match at once only because no time stamp was set on these strokes; loading
    // would have reset it to 0.
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), written);
}

TEST(CWBArrayRecord, ReferencesToAReplacedHighlighterReachItsReplacement)
{
    Bytes record = StrokeObjectPart(7);
    const Bytes tail = StrokeTail(0, 0, 1000, -1000, -1000, "", 2, 0xFF, 0x1E00, { { 1, 2 } }).bytes;
    record.insert(record.end(), tail.begin(), tail.end());
    // In an MFC archive classes and objects share one numbering: the class is 1 and the stroke is
    // 2, so the final word refers back to the stroke. The archive must have noted the mouse stroke
    // under that number, or the reference would lead to the object it replaced.
    const Bytes stream = LE().u16(1).cls("CWBHighlightStroke").raw(record).u16(2).bytes;
    CWBArray array;
    CObject* later = nullptr;
    Load(stream, [&](CArchive& ar) {
        array.Serialize(ar);
        later = ar.ReadObject(RUNTIME_CLASS(CWBObject));
    });
    EXPECT_EQ(later, array[0]);
}

TEST(CWBStroke, ClearAlongPathMakesLayerPixelsTransparent)
{
    // The layer needs an alpha channel, since clearing is judged by alpha alone. It starts fully
    // opaque.
    QImage layer(60, 60, QImage::Format_ARGB32_Premultiplied);
    layer.fill(QColor(255, 0, 0, 255));
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&layer));
    // An ordinary stroke can clear too: it takes away what lies under its path instead of painting
    // its colour. Width 8 covers rows 26 to 34, and the eraser's single point covers rows 45 to
    // 55, so rows 20 and 40 must stay opaque.
    auto path = Line({ { 10, 30 }, { 50, 30 } }, 8);
    path->ClearAlongPath(&dc);
    CWBEraserStroke dot(2, 10, 30, 50);
    dot.ClearAlongPath(&dc);
    dc.DetachImage();
    EXPECT_EQ(qAlpha(layer.pixel(30, 30)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(10, 30)), 0); // round cap
    EXPECT_EQ(qAlpha(layer.pixel(30, 50)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(30, 20)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(30, 40)), 255);
}

TEST(CPointArray, WholePointsStayInSixteenBitsUntilOneNeedsAFloat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<POINTF> points;
        // One point that does not fit moves the whole list to floats, and the points added before
        // it must keep their values.
        bool compact;
    } cases[] = {
        { "whole points in range", { { 0, 0 }, { -32768, 32767 }, { 12, -7 } }, true },
        { "a fraction after whole points", { { 1, 2 }, { 3, 4 }, { 5.5f, 6 } }, false },
        { "beyond 16 bits", { { 1, 2 }, { 40000, 4 } }, false },
        { "below 16 bits", { { -32769, 0 } }, false },
        { "a break in the line", { { 1, 2 }, { nan, nan }, { 3, 4 } }, false },
    };
    for (const auto& c : cases) {
        CPointArray list;
        for (const POINTF& p : c.points)
            list.Add(p.x, p.y);
        EXPECT_EQ(list.IsCompact(), c.compact) << c.what;
        ASSERT_EQ(list.GetSize(), static_cast<int>(c.points.size())) << c.what;
        for (int i = 0; i < list.GetSize(); ++i) {
            const POINTF got = list[i];
            const POINTF& want = c.points[static_cast<size_t>(i)];
            // NaN never equals itself, so a coordinate also matches when both sides are NaN.
            EXPECT_TRUE((got.x == want.x || (std::isnan(got.x) && std::isnan(want.x)))
                && (got.y == want.y || (std::isnan(got.y) && std::isnan(want.y))))
                << c.what << " point " << i;
        }
    }

    CPointArray whole;
    whole.Add(1, 2);
    whole.Add(3, 4);
    CPointArray fractional;
    fractional.Add(0.25f, 0.5f);
    // The copy is changed by Append, while the list it came from stays compact until SetAt gives
    // it a fraction.
    CPointArray joined = whole;
    joined.Append(fractional);
    EXPECT_FALSE(joined.IsCompact());
    EXPECT_EQ(joined[1].y, 4.0f);
    EXPECT_EQ(joined[2].x, 0.25f);
    whole.SetAt(0, POINTF { 9.75f, 1 });
    EXPECT_FALSE(whole.IsCompact());
    EXPECT_EQ(whole[0].x, 9.75f);
    EXPECT_EQ(whole[1].x, 3.0f);
}

TEST(CPointArray, ARecordHoldsEachFloatPointRoundedAndClampedToSixteenBits)
{
    // Halves away from zero, beyond 16 bits clamped, NaN as 0: the rule every point follows,
    // wherever it falls in the blocks a long list is written in.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.49999997 guards against rounding by adding 0.5 and cutting off: in float arithmetic that
    // sum becomes 1.0, which would give 1 instead of 0.
    const std::vector<std::pair<float, int16_t>> values
        = { { 0.5f, 1 }, { -0.5f, -1 }, { 1.5f, 2 }, { -2.5f, -3 }, { 0.49999997f, 0 }, { -0.49999997f, 0 },
              { 2.4999998f, 2 }, { -0.0f, 0 }, { 7.25f, 7 }, { -7.75f, -8 }, { 32766.5f, 32767 }, { 32767.4f, 32767 },
              { 32767.5f, 32767 }, { 40000, 32767 }, { 1e20f, 32767 }, { inf, 32767 }, { -32768.4f, -32768 },
              { -32768.5f, -32768 }, { -1e20f, -32768 }, { -inf, -32768 }, { nan, 0 } };
    for (const size_t count : { size_t { 1 }, size_t { 2 }, size_t { 3 }, size_t { 1023 }, size_t { 2501 } }) {
        CPointArray list;
        std::vector<int16_t> want;
        for (size_t i = 0; i < count; ++i) {
            const auto& [x, wantX] = values[i % values.size()];
            // The factor 7 divides the table's 21 entries, so Y cycles through -2.5, 32766.5 and
            // -32768.5 while X steps through the table in order. An X and Y that got swapped would
            // show.
            const auto& [y, wantY] = values[(i * 7 + 3) % values.size()];
            list.Add(x, y);
            want.push_back(wantX);
            want.push_back(wantY);
        }
        list.Add(0.25f, 0.25f); // a fraction in any case: the list keeps floats
        want.push_back(0);
        want.push_back(0);
        ASSERT_FALSE(list.IsCompact());
        const Bytes written = Store([&](CArchive& ar) { list.Serialize(ar); });
        LE expected;
        if (count + 1 < 0xFFFF)
            expected.u16(static_cast<uint16_t>(count + 1));
        for (const int16_t v : want)
            expected.u16(static_cast<uint16_t>(v));
        EXPECT_EQ(written, expected.bytes) << count << " points";
    }

    // Whole points go out as the 16-bit pairs they are kept in, however many blocks they take.
    CPointArray whole;
    LE expected;
    // 40000 still fits one unsigned word, below the 0xFFFF that announces a longer count. X runs
    // from -20000 to 19999 and Y down to -13333, so the list stays compact.
    expected.u16(40000);
    for (int i = 0; i < 40000; ++i) {
        const auto x = static_cast<int16_t>(i - 20000);
        const auto y = static_cast<int16_t>(-i / 3);
        whole.Add(x, y);
        expected.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y));
    }
    ASSERT_TRUE(whole.IsCompact());
    EXPECT_EQ(Store([&](CArchive& ar) { whole.Serialize(ar); }), expected.bytes);
}

TEST(CWBStroke, AStrokeWithoutATransformKeepsItsPointsOnce)
{
    // As a document reads it: whole points, four bytes each, kept in one list.
    auto stroke = Line({ { 10, 20 }, { 30, -40 }, { 500, 600 } });
    const Bytes written = Store([&](CArchive& ar) { stroke->Serialize(ar); });
    CWBMouseStroke back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back.GetSourcePoints().IsCompact());
    EXPECT_EQ(back.GetSourcePoints().GetPointBytes(), 3 * sizeof(CPointArray::SCompactPoint));
    // The addresses are compared, not the points: without a transform the display list is the
    // source list itself.
    EXPECT_EQ(&back.GetDisplayPoints(), &back.GetSourcePoints());

    back.Offset(5, 5, nullptr);
    EXPECT_NE(&back.GetDisplayPoints(), &back.GetSourcePoints());
    EXPECT_EQ(back.GetDisplayPoints()[2].x, 505.0f);
    // Moving back leaves no transform, so the separate display list is given up and both names
    // lead to one list again.
    back.Offset(-5, -5, nullptr);
    EXPECT_EQ(&back.GetDisplayPoints(), &back.GetSourcePoints());
    EXPECT_EQ(back.GetDisplayPoints()[2].x, 500.0f);
}

TEST(CPointArray, ListsReadIntoABlockShareItUntilTheyChange)
{
    // Three lists of 1,000 points in one record; a block with room for two of them.
    LE record;
    for (int list = 0; list < 3; ++list) {
        record.u16(1000);
        for (int i = 0; i < 1000; ++i)
            record.u16(static_cast<uint16_t>(list * 1000 + i)).u16(static_cast<uint16_t>(-i));
    }
    // A weak pointer sees when the block is freed without keeping it alive.
    std::weak_ptr<CPointBlock> watched;
    std::vector<CPointArray> lists(3);
    {
        std::shared_ptr<CPointBlock> block = CPointBlock::Create(1);
        ASSERT_NE(block, nullptr);
        watched = block;
        // The smallest block holds a large page; take all but room for two lists.
        ASSERT_NE(block->Take(block->GetCapacity() - 8000, 1, 1), nullptr);
        // Lists loaded while this scope lives take their memory from the block. After the closing
        // brace only the lists themselves still hold it.
        const CPointBlock::CReadingScope reading(block);
        Load(record.bytes, [&](CArchive& ar) {
            for (CPointArray& list : lists)
                list.Serialize(ar);
        });
    }
    EXPECT_TRUE(lists[0].IsInBlock());
    EXPECT_TRUE(lists[1].IsInBlock());
    EXPECT_FALSE(lists[2].IsInBlock()) << "a full block leaves the list its own memory";
    for (int list = 0; list < 3; ++list) {
        EXPECT_EQ(lists[list][999].x, static_cast<float>(list * 1000 + 999));
        EXPECT_EQ(lists[list][999].y, -999.0f);
    }

    // A change copies the points out first; the lists still in the block keep theirs.
    CPointArray copy = lists[0];
    EXPECT_TRUE(copy.IsInBlock());
    lists[0].SetAt(0, POINTF { 7, 7 });
    lists[1].Add(1, 1);
    EXPECT_FALSE(lists[0].IsInBlock());
    EXPECT_FALSE(lists[1].IsInBlock());
    EXPECT_EQ(lists[0][0].x, 7.0f);
    EXPECT_EQ(copy[0].x, 0.0f);
    EXPECT_EQ(lists[1].GetSize(), 1001);
    EXPECT_EQ(lists[1][999].x, 1999.0f);
    EXPECT_EQ(lists[1][1000].x, 1.0f);
    EXPECT_FALSE(watched.expired());
    copy.RemoveAll();
    EXPECT_TRUE(watched.expired()) << "the block goes with the last list reading from it";
}

TEST(CPointArray, ACopyOfASharedListKeepsItsPointsWhateverTheListDoesMeanwhile)
{
    // Whole points (16-bit pairs) and fractional ones (floats); each change of the list, while
    // a copy is read on another thread as a recovery copy is written.
    const struct {
        const char* what;
        std::function<void(CPointArray&)> change;
    } changes[] = {
        { "a point added", [](CPointArray& l) { l.Add(9, 9); } },
        { "a fractional point added", [](CPointArray& l) { l.Add(9.5f, 9); } },
        { "a point set",
            [](CPointArray& l) {
                l.SetAt(0, POINTF { -5, -5 });
            } },
        { "room reserved", [](CPointArray& l) { l.Reserve(5000); } },
        { "another list appended",
            [](CPointArray& l) {
                CPointArray other;
                other.Add(3, 3);
                l.Append(other);
            } },
        { "all removed", [](CPointArray& l) { l.RemoveAll(); } },
    };
    for (const float fraction : { 0.0f, 0.5f }) {
        for (const auto& c : changes) {
            CPointArray list;
            for (int i = 0; i < 1000; ++i)
                list.Add(float(i) + fraction, float(-i));
            const std::vector<POINTF> before(list.begin(), list.end());
            // Share moves the points into a block, which lets the copy below refer to the same
            // memory instead of duplicating it.
            list.Share();
            EXPECT_TRUE(list.IsInBlock()) << c.what;
            CPointArray copy = list;
            std::vector<POINTF> read;
            // Until the join, the reader touches only the copy and the main thread only the list.
            // The block they share must not be written to or freed by the change.
            std::thread reader([&] { read.assign(copy.begin(), copy.end()); });
            c.change(list);
            reader.join();
            ASSERT_EQ(read.size(), before.size()) << c.what << " " << fraction;
            EXPECT_TRUE(std::equal(read.begin(), read.end(), before.begin(),
                [](const POINTF& a, const POINTF& b) { return a.x == b.x && a.y == b.y; }))
                << c.what << " " << fraction;
            // This holds even for Reserve, which changes no point, and for RemoveAll, which leaves
            // nothing to copy.
            EXPECT_FALSE(list.IsInBlock()) << c.what << ": the list took its own copy";
        }
    }
    // A list that stays as it is keeps sharing, and reads the same.
    CPointArray list;
    list.Add(1.5f, 2);
    list.Share();
    const CPointArray copy = list;
    EXPECT_TRUE(copy == list);
    EXPECT_EQ(list.GetPointBytes(), sizeof(POINTF));
}
