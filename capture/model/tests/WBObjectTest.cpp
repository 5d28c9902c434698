/*
 * Pins down a single page object: its stored record, transforms, geometry queries and property
 * snapshots. Record tests feed bytes for a chosen file version into Serialize and check the
 * values, or store an object and compare the bytes. Transform tests mostly use an object that logs
 * the events it sends, so they can check the new rectangle and whether the change was announced.
 * Angles are hundredths of a degree, and an object turns about the top-left corner of its
 * unrotated rectangle, so a turn about its centre also moves that rectangle.
 */
#include "ModelTestSupport.h"

#include "capture/model/ShapeObjectProps.h"

#include <gtest/gtest.h>

#include <climits>

#include <memory>
#include <optional>

using namespace model_test;

namespace {

// Builds the bytes a given file version holds: 28 bytes of id, anchor and rectangle, then angle
// and initial size from 770, layer from 771, group from 773, flags and crop edges from 780, 58
// bytes at most. The default angle exceeds a full turn and the default layer does not fit in 16
// bits, so both must change on reading.
Bytes BaseRecord(int version, int32_t angle = 40000, uint32_t layer = 70000, uint16_t cropLeft = 2500,
    uint16_t cropTop = 1000, uint16_t cropRight = 7500, uint16_t cropBottom = 9000)
{
    LE r;
    r.u32(0x01020304).i32(5).i32(6).i32(10).i32(20).i32(110).i32(70);
    if (version >= 770)
        r.i32(angle).i32(100).i32(50);
    if (version >= 771)
        r.u32(layer);
    if (version >= 773)
        r.i32(77);
    // The flags are 1 and 2, so a reader that tests for exactly 1 would miss the second.
    if (version >= 780)
        r.u8(1).u8(2).u16(cropLeft).u16(cropTop).u16(cropRight).u16(cropBottom);
    return r.bytes;
}

} // namespace

TEST(CWBObjectRecord, FieldsFollowTheFileVersion)
{
    struct Case {
        int version;
        int32_t angle;
        CSize initial;
        int32_t layer;
        int32_t group;
        bool flags;
        SWBRectF crop;
    };
    // Fields a version lacks keep their defaults, with the full picture as crop. Where present,
    // angle 40000 becomes 4000, layer 70000 becomes 70000 - 65536 = 4464, and crop edges 2500 and
    // 7500 become x 0.25 and width 0.5.
    const Case cases[] = {
        { 515, 0, { 0, 0 }, 0, 0, false, { 0, 0, 1, 1 } },
        { 769, 0, { 0, 0 }, 0, 0, false, { 0, 0, 1, 1 } },
        { 770, 4000, { 100, 50 }, 0, 0, false, { 0, 0, 1, 1 } },
        { 771, 4000, { 100, 50 }, 4464, 0, false, { 0, 0, 1, 1 } },
        { 773, 4000, { 100, 50 }, 4464, 77, false, { 0, 0, 1, 1 } },
        { 780, 4000, { 100, 50 }, 4464, 77, true, { 0.25f, 0.1f, 0.5f, 0.8f } },
        { 783, 4000, { 100, 50 }, 4464, 77, true, { 0.25f, 0.1f, 0.5f, 0.8f } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CWBObject object;
        Load(
            BaseRecord(c.version), [&](CArchive& ar) { object.Serialize(ar); }, c.version);
        EXPECT_EQ(object.GetObjectId(), 0x01020304u);
        EXPECT_EQ(object.GetAnchor(), CPoint(5, 6));
        EXPECT_EQ(object.GetRect(), CRect(10, 20, 110, 70));
        EXPECT_EQ(object.GetAngle(), c.angle);
        EXPECT_EQ(object.GetInitialSize(), c.initial);
        EXPECT_EQ(object.GetLayerId(), c.layer);
        EXPECT_EQ(object.GetGroupId(), c.group);
        EXPECT_EQ(object.IsMirrored(), c.flags);
        EXPECT_EQ(object.IsLocked(), c.flags);
        EXPECT_FLOAT_EQ(object.GetCrop().x, c.crop.x);
        EXPECT_FLOAT_EQ(object.GetCrop().y, c.crop.y);
        EXPECT_FLOAT_EQ(object.GetCrop().width, c.crop.width);
        EXPECT_FLOAT_EQ(object.GetCrop().height, c.crop.height);
        EXPECT_EQ(object.GetTimeStamp(), 0);
    }
}

TEST(CWBObjectRecord, StoredAnglesAreBroughtIntoRange)
{
    // The reduction is a remainder that keeps its sign: -40000 gives -4000, not 32000. The
    // expression for INT32_MIN comes to -11648.
    const std::pair<int32_t, int32_t> cases[] = { { 36000, 0 }, { -36000, 0 }, { 40000, 4000 }, { -40000, -4000 },
        { 35999, 35999 }, { -35999, -35999 }, { 72001, 1 }, { INT32_MIN, -2 * 36000 + (INT32_MIN % 36000) + 72000 } };
    for (auto [stored, want] : cases) {
        CWBObject object;
        Load(BaseRecord(783, stored), [&](CArchive& ar) { object.Serialize(ar); });
        EXPECT_EQ(object.GetAngle(), want) << stored;
        EXPECT_GE(object.GetAngle(), -35999);
        EXPECT_LE(object.GetAngle(), 35999);
    }
}

TEST(CWBObjectRecord, CropValuesOutOfRangeOrOrderMeanNoCrop)
{
    struct Case {
        uint16_t l, t, r, b;
        SWBRectF want;
    };
    // One bad edge discards the whole crop instead of being clamped: in the fifth row left and
    // right are fine, but bottom 4000 is less than top 5000. The last row shows that a single step
    // of 1/10000 is still a valid size.
    const Case cases[] = {
        { 0, 0, 10000, 10000, { 0, 0, 1, 1 } },
        { 2000, 0, 2000, 10000, { 0, 0, 1, 1 } }, // right not greater than left
        { 2500, 1000, 7500, 9000, { 0.25f, 0.1f, 0.5f, 0.8f } },
        { 0, 0, 10001, 10000, { 0, 0, 1, 1 } },
        { 0, 5000, 10000, 4000, { 0, 0, 1, 1 } },
        { 0, 0, 1, 1, { 0, 0, 0.0001f, 0.0001f } },
    };
    for (const auto& c : cases) {
        CWBObject object;
        Load(BaseRecord(783, 0, 0, c.l, c.t, c.r, c.b), [&](CArchive& ar) { object.Serialize(ar); });
        EXPECT_FLOAT_EQ(object.GetCrop().x, c.want.x) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_FLOAT_EQ(object.GetCrop().y, c.want.y);
        EXPECT_FLOAT_EQ(object.GetCrop().width, c.want.width);
        EXPECT_FLOAT_EQ(object.GetCrop().height, c.want.height);
    }
}

TEST(CWBObjectRecord, WritesEveryFieldAndReadsBackByteForByte)
{
    CPictureLike object(0x00020003, 5, 6, 10, 20, 110, 70, 70000);
    object.SetAngle(-1250);
    object.SetGroupId(12);
    object.SetMirrored(true);
    object.SetLocked(true);
    object.SetCropDirect({ 0.25f, 0.1f, 0.5f, 0.8f });
    const Bytes written = Store([&](CArchive& ar) { object.Serialize(ar); });
    // The initial size 100 x 50 comes from the constructor's rectangle, and the right crop edge is
    // stored as (0.25 + 0.5) * 10000 = 7500.
    LE want;
    want.u32(0x00020003).i32(5).i32(6).i32(10).i32(20).i32(110).i32(70).i32(-1250).i32(100).i32(50);
    want.u32(70000).i32(12).u8(1).u8(1).u16(2500).u16(1000).u16(7500).u16(9000);
    EXPECT_EQ(written, want.bytes);

    CWBObject back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back.IsMirrored());
    EXPECT_TRUE(back.IsLocked());
    EXPECT_EQ(back.GetLayerId(), 4464); // the file keeps the low 16 bits
    EXPECT_NEAR(back.GetCrop().height, 0.8f, 1e-4);
    // Storing writes the layer in full while loading cuts it, so the original value has to be put
    // back before the bytes can match.
    back.SetLayerId(70000);
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), written);
}

TEST(CWBObjectRecord, ACutRecordRaisesEndOfFile)
{
    const Bytes full = BaseRecord(783);
    // The cuts fall before the id, inside it, right after the rectangle and inside the last crop
    // edge. 28 bytes would be a whole record before version 770, but here the angle is still due.
    for (size_t cut : { size_t(0), size_t(3), size_t(28), full.size() - 1 }) {
        CWBObject object;
        try {
            Load(Bytes(full.begin(), full.begin() + static_cast<long>(cut)),
                [&](CArchive& ar) { object.Serialize(ar); });
            ADD_FAILURE() << cut;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << cut;
        }
    }
}

TEST(CWBObjectRecord, ReadThroughTheClassNameObjectReader)
{
    const Bytes bytes = LE().cls("CWBObject").raw(BaseRecord(783)).bytes;
    CWBObject* object = nullptr;
    Load(bytes, [&](CArchive& ar) { ar >> object; });
    std::unique_ptr<CWBObject> owned(object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetObjectId(), 0x01020304u);
}

TEST(CWBObject, ConstructorsAndClonedState)
{
    CWBObject plain(7, 1, 2, 3);
    EXPECT_EQ(plain.GetInitialSize(), CSize(0, 0));
    EXPECT_EQ(plain.GetLayerId(), 3);
    EXPECT_EQ(plain.GetCrop(), (SWBRectF { 0, 0, 1, 1 }));

    // The initial size is taken from the rectangle when one is given: 40 - 10 by 60 - 20.
    CWBObject source(8, 1, 2, 10, 20, 40, 60, 5);
    EXPECT_EQ(source.GetInitialSize(), CSize(30, 40));
    source.SetHyperlink(u"http://x");
    source.SetLocked(true);
    source.SetMirrored(true);
    source.SetGroupId(9);
    source.SetTimeStamp(55);
    source.SetFromSiblingDocument(true);
    // The copy takes a new id and keeps geometry, group and mirroring, but hyperlink, lock,
    // sibling mark and time stamp start afresh.
    CWBObject copy(99, source);
    EXPECT_EQ(copy.GetObjectId(), 99u);
    EXPECT_EQ(copy.GetRect(), source.GetRect());
    EXPECT_EQ(copy.GetGroupId(), 9);
    EXPECT_TRUE(copy.IsMirrored());
    EXPECT_TRUE(copy.GetHyperlink().IsEmpty());
    EXPECT_FALSE(copy.IsLocked());
    EXPECT_FALSE(copy.IsFromSiblingDocument());
    EXPECT_EQ(copy.GetTimeStamp(), 0);
    EXPECT_EQ(source.Clone(5), nullptr); // the base cannot be copied
}

TEST(CWBObjectTransform, RotateMovesAboutTheCentreAndSnapsNearUpright)
{
    CPictureLike object(1, 0, 0, 0, 0, 100, 50, 0);
    // A quarter turn maps an offset (x, y) to (-y, x). The corner (0, 0) lies at (-50, -25) from
    // the centre, goes to (25, -50) and lands on (75, -25). The rectangle stays 100 x 50; the
    // angle carries the turn.
    EXPECT_TRUE(object.Rotate(At(50, 25), 9000, false, CRect(), nullptr));
    EXPECT_EQ(object.GetRect(), CRect(75, -25, 175, 25));
    EXPECT_EQ(object.GetAnchor(), CPoint(75, -25));
    EXPECT_EQ(object.GetAngle(), 9000);
    EXPECT_EQ(object.events, (std::vector<int32_t> { SWBObjectEvent::kGeometryChanged }));

    CPictureLike small(2, 0, 0, 0, 0, 100, 50, 0);
    // An angle of 3 is snapped to 0, yet the corner still moves by about 0.52 on each axis and
    // rounds to (1, -1). The snapped part is forgotten: the next turn by 5 gives 5, not 8.
    small.Rotate(At(1000, 1000), 3, false, CRect(), nullptr);
    EXPECT_EQ(small.GetAngle(), 0);
    EXPECT_EQ(small.GetRect(), CRect(1, -1, 101, 49)); // still moved about the centre
    small.Rotate(At(1000, 1000), 5, false, CRect(), nullptr);
    EXPECT_EQ(small.GetAngle(), 5);

    CPictureLike wrap(3, 0, 0, 0, 0, 100, 50, 0);
    wrap.SetAngle(35000);
    wrap.Rotate(At(0, 0), 2000, false, CRect(), nullptr);
    EXPECT_EQ(wrap.GetAngle(), 1000);
}

TEST(CWBObjectTransform, TestFormsChangeNothing)
{
    CPictureLike object(1, 0, 0, 0, 0, 100, 50, 0);
    const CRect page(0, 0, 200, 200);
    // With the test flag set, the methods just answer whether the change would be allowed. A turn
    // about the object's own centre leaves that centre in place, while a half turn about (0, 0)
    // would carry it to (-50, -25).
    EXPECT_TRUE(object.Rotate(At(50, 25), 1000, true, page, nullptr));
    EXPECT_FALSE(object.Rotate(At(0, 0), 18000, true, page, nullptr)); // centre ends above the page
    // The four numbers shift left, top, right and bottom, so -95 would leave a width of 5.
    EXPECT_FALSE(object.Resize(At(0, 0), 0, 0, -95, 0, true, page, nullptr, At(1, 1))); // below the minimum
    EXPECT_TRUE(object.Resize(At(0, 0), 0, 0, 10, 10, true, page, nullptr, At(1, 1)));
    EXPECT_FALSE(object.Scale(At(0, 0), 0.05, true, false, page, nullptr));
    EXPECT_TRUE(object.Scale(At(0, 0), 0.05, true, true, page, nullptr)); // allowSmall
    EXPECT_FALSE(object.Scale(At(0, 0), 10, true, true, page, nullptr)); // centre leaves the page
    EXPECT_EQ(object.GetRect(), CRect(0, 0, 100, 50));
    EXPECT_TRUE(object.events.empty());
}

TEST(CWBObjectTransform, ResizeScaleAndOffsetStartFromTheSnapshot)
{
    CPictureLike object(1, 0, 0, 0, 0, 100, 50, 0);
    // A transform given this snapshot works from the stored rectangle and not from the current
    // one, so successive calls do not accumulate.
    std::unique_ptr<SWBObjectProps> start(object.CreateProps());
    // Right becomes 100 + 10.5 + 5 = 115.5, rounded to 116, and bottom 50 - 10.4 + 5 = 44.6,
    // rounded to 45.
    object.Resize(At(5, 5), 0, 0, 10.5f, -10.4f, false, CRect(), nullptr, At(1, 1));
    EXPECT_EQ(object.GetRect(), CRect(5, 5, 116, 45));
    object.Resize(SWBPoint { 3, 3, 0, 0 }, 0, 0, 0, 0, false, CRect(), start.get(), At(1, 1));
    EXPECT_EQ(object.GetRect(), CRect(0, 0, 100, 50)); // offset ignored when its float parts are 0
    object.Scale(At(0, 0), 2.5, false, true, CRect(), start.get());
    EXPECT_EQ(object.GetRect(), CRect(0, 0, 250, 125));
    object.Offset(7, -3, start.get());
    EXPECT_EQ(object.GetRect(), CRect(7, -3, 107, 47));
    EXPECT_EQ(object.GetAnchor(), CPoint(7, -3));
    EXPECT_EQ(object.events.size(), 3u); // Offset sends nothing
}

TEST(CWBObjectTransform, FlipMirrorsAboutTheAxisAndTwiceRestores)
{
    CPictureLike object(1, 0, 0, 10, 20, 30, 60, 0);
    object.SetAngle(1200);
    // A flip turns angle a into 18000 - a here and toggles mirroring, so the second one gives
    // 18000 - 16800 = 1200 again.
    EXPECT_TRUE(object.Flip(false, 100.0f, false, CRect()));
    EXPECT_EQ(object.GetAngle(), 18000 - 1200);
    EXPECT_TRUE(object.IsMirrored());
    object.Flip(false, 100.0f, false, CRect());
    EXPECT_EQ(object.GetAngle(), 1200);
    EXPECT_FALSE(object.IsMirrored());

    CPictureLike upright(2, 0, 0, 10, 20, 30, 60, 0);
    // Mirroring about x = 100 maps x to 200 - x, so edges 10 and 30 become 190 and 170 and trade
    // places. The anchor follows the new top-left corner.
    upright.Flip(true, 100.0f, false, CRect());
    EXPECT_EQ(upright.GetRect(), CRect(170, 20, 190, 60));
    EXPECT_EQ(upright.GetAnchor(), CPoint(170, 20));
    upright.Flip(true, 100.0f, false, CRect());
    EXPECT_EQ(upright.GetRect(), CRect(10, 20, 30, 60));
    EXPECT_EQ(upright.GetAngle(), 0);
    EXPECT_TRUE(upright.events.empty());
}

TEST(CWBObjectTransform, ResetTransformRestoresAPicture)
{
    CPictureLike picture(1, 0, 0, 100, 100, 200, 150, 0); // initial size 100 x 50
    picture.Rotate(At(150, 125), 4500, false, CRect(), nullptr);
    picture.Resize(At(0, 0), 0, 0, 40, 20, false, CRect(), nullptr, At(1, 1));
    picture.Flip(true, 0, false, CRect());
    picture.SetCropDirect({ 0.1f, 0.1f, 0.5f, 0.5f });
    ASSERT_TRUE(picture.IsTransformed());

    const CRect before = picture.GetRect();
    // The rectangle of a turned object is not where it appears, so the visible centre is the
    // midpoint of two opposite rotated corners. ResetTransform has to keep that centre, within
    // rounding, while restoring the initial size.
    const auto corners = picture.GetRotatedCorners();
    const float cx = (corners[0].x + corners[2].x) / 2.0f;
    const float cy = (corners[0].y + corners[2].y) / 2.0f;
    picture.ResetTransform(nullptr);
    EXPECT_EQ(picture.GetAngle(), 0);
    EXPECT_FALSE(picture.IsMirrored());
    EXPECT_EQ(picture.GetRect().Size(), CSize(100, 50));
    EXPECT_NEAR(picture.GetRect().CenterPoint().x, cx, 2);
    EXPECT_NEAR(picture.GetRect().CenterPoint().y, cy, 2);
    EXPECT_EQ(picture.GetCrop(), (SWBRectF { 0, 0, 1, 1 }));
    EXPECT_FALSE(picture.IsTransformed());
    (void)before;
}

TEST(CWBObjectTransform, IsTransformedDependsOnCapabilities)
{
    struct Case {
        const char* what;
        std::function<void(CWBObject&)> change;
        bool picture, base;
    };
    // Rotation and resizing count for the picture but not for the base class, while mirroring
    // counts for both. Without an initial size there is nothing to compare a resized rectangle
    // with, so the last row reports no transform.
    const Case cases[] = {
        { "untouched", [](CWBObject&) {}, false, false },
        { "rotated", [](CWBObject& o) { o.SetAngle(100); }, true, false },
        { "mirrored", [](CWBObject& o) { o.SetMirrored(true); }, true, true },
        { "resized", [](CWBObject& o) { o.SetRect(CRect(0, 0, 60, 50)); }, true, false },
        { "resized, no initial size",
            [](CWBObject& o) {
                o.SetRect(CRect(0, 0, 60, 50));
                o.SetInitialSize(CSize());
            },
            false, false },
    };
    for (const auto& c : cases) {
        CPictureLike picture(1, 0, 0, 0, 0, 100, 50, 0);
        CWBObject base(1, 0, 0, 0, 0, 100, 50, 0);
        c.change(picture);
        c.change(base);
        EXPECT_EQ(picture.IsTransformed(), c.picture) << c.what;
        EXPECT_EQ(base.IsTransformed(), c.base) << c.what;
    }
}

TEST(CWBObjectGeometry, CentreInsideMinimumSizeAndCropChecks)
{
    const CRect page(0, 0, 100, 100);
    EXPECT_TRUE(CWBObject::IsCentreInside(CRect(0, 0, 10, 10), 0, page));
    EXPECT_TRUE(CWBObject::IsCentreInside(CRect(-40, -40, 40, 40), 0, page)); // centre (0, 0): edges inclusive
    EXPECT_FALSE(CWBObject::IsCentreInside(CRect(60, 60, 140, 140), 0, page)); // centre (100, 100): exclusive
    EXPECT_FALSE(CWBObject::IsCentreInside(CRect(0, 0, 10, 10), 18000, page)); // turned about its corner

    // A side under 10 fails even beside a long one, and area is not the measure: 10 x 20 passes
    // with 200 while 15 x 15 fails with 225.
    const std::pair<CRect, bool> sizes[] = { { CRect(0, 0, 10, 20), true }, { CRect(0, 0, 9, 30), false },
        { CRect(0, 0, 15, 15), false }, { CRect(0, 0, 16, 16), true }, { CRect(0, 0, 30, 9), false } };
    for (auto [rect, want] : sizes)
        EXPECT_EQ(CWBObject::HasMinimumSize(rect), want) << rect.Width() << "x" << rect.Height();

    // The far edge may touch 1 but not pass it: 0.5 + 0.5 is accepted, 0.6 + 0.5 is not.
    const std::pair<SWBRectF, bool> crops[] = { { { 0, 0, 1, 1 }, true }, { { 0.5f, 0.5f, 0.5f, 0.5f }, true },
        { { 0.6f, 0, 0.5f, 1 }, false }, { { 0, 0, 0, 1 }, false }, { { -0.1f, 0, 0.5f, 0.5f }, false } };
    for (auto [crop, want] : crops)
        EXPECT_EQ(CWBObject::IsValidCropRect(crop), want);
}

TEST(CWBObjectGeometry, OutlineBoundsAndHits)
{
    CWBObject object(1, 0, 0, 0, 0, 100, 50, 0);
    EXPECT_EQ(object.GetRotatedCorners()[2], CPoint(100, 50));
    EXPECT_EQ(object.GetBoundingRect(), CRect(0, 0, 100, 50));
    EXPECT_TRUE(object.HitTest(CPoint(0, 0), 0));
    EXPECT_FALSE(object.HitTest(CPoint(100, 10), 0));

    // A quarter turn swings the box about (0, 0) to roughly x -50 to 0 and y 0 to 100, so (25,
    // 10), inside before, is now a miss.
    object.SetAngle(9000);
    const auto c = object.GetRotatedCorners();
    // The corners count the rectangle's pixels (width + 1) and truncate toward zero.
    EXPECT_EQ(c[1], CPoint(-1, 101));
    EXPECT_EQ(c[3], CPoint(-51, -1));
    const CRect box = object.GetBoundingRect();
    EXPECT_LE(box.left, -50);
    EXPECT_GE(box.bottom, 100);
    EXPECT_TRUE(object.HitTest(CPoint(-25, 60), 0));
    EXPECT_FALSE(object.HitTest(CPoint(25, 10), 0));

    // A box over the whole coordinate range turns without overflowing its size.
    CWBObject huge(4, 0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0);
    huge.SetAngle(4500);
    const auto hc = huge.GetRotatedCorners();
    EXPECT_EQ(hc[0], CPoint(INT_MIN, INT_MIN));
    // The width is 2^32 - 1, too large for 32 bits. At 45 degrees this corner moves by about 3.04
    // billion on each axis and ends near 0.89 billion, between 0 and INT_MAX; a wrapped width
    // would leave it near the pivot.
    EXPECT_GT(hc[1].y, 0);
    EXPECT_LT(hc[1].x, INT_MAX);

    // With no width there is no outline to turn, so the corners come back as zeros and the bounds
    // empty.
    CWBObject empty(2, 0, 0, 10, 10, 10, 30, 0);
    empty.SetAngle(100);
    EXPECT_EQ(empty.GetRotatedCorners()[2], CPoint(0, 0));
    EXPECT_EQ(empty.GetBoundingRect(), CRect());

    CWBObject align(3, 0, 0, 0, 0, 5, 9, 0);
    // Sides 0 to 2 are left, centre and right, 3 to 5 top, middle and bottom. Halves truncate: 5
    // gives 2 and 9 gives 4.
    const std::pair<int, int> sides[]
        = { { 0, 0 }, { 1, 2 }, { 2, 5 }, { 3, 0 }, { 4, 4 }, { 5, 9 }, { 6, -1 }, { -1, -1 } };
    for (auto [side, want] : sides)
        EXPECT_EQ(align.GetAlignCoordinate(side), want) << side;
}

TEST(CWBObjectProps, SnapshotsCompareAndApply)
{
    CPictureLike object(1, 3, 4, 0, 0, 100, 50, 0);
    object.SetHyperlink(u"http://a");
    std::unique_ptr<SWBObjectProps> props(object.CreateProps());
    EXPECT_EQ(props->type, CWBObject::kTypeImage);
    EXPECT_EQ(props->hyperlink, CString(u"http://a"));
    std::unique_ptr<SWBObjectProps> same(object.CreateProps());
    EXPECT_TRUE(props->IsEqual(*same));
    // This is the nearest float below 1, so the comparison must be exact, without a tolerance.
    same->crop.width = 0.99999994f;
    EXPECT_FALSE(props->IsEqual(*same));

    SWBObjectProps fresh;
    EXPECT_TRUE(fresh.hyperlink.IsEmpty());
    EXPECT_EQ(fresh.crop, (SWBRectF {}));

    props->rect = CRect(1, 2, 3, 4);
    props->locked = 1;
    EXPECT_TRUE(object.ApplyProps(*props));
    EXPECT_EQ(object.GetRect(), CRect(1, 2, 3, 4));
    EXPECT_TRUE(object.IsLocked());
    EXPECT_EQ(object.events.size(), 1u);

    // A snapshot of another type is refused as a whole: the rectangle stays as it was and no event
    // goes out.
    props->type = CWBObject::kTypeText;
    props->rect = CRect(9, 9, 9, 9);
    EXPECT_FALSE(object.ApplyProps(*props));
    EXPECT_EQ(object.GetRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(object.events.size(), 1u);

    SWBShapeObjectProps a, b;
    EXPECT_EQ(a.style.lineColour, 255u);
    EXPECT_EQ(a.style.lineWidth, 3u);
    EXPECT_EQ(a.style.flag, 1);
    EXPECT_EQ(a.style.fillColour, -1);
    b.style.fillColour = 5; // fills take no part in equality
    EXPECT_TRUE(a.IsEqual(b));
    b.style.translucent = 1;
    EXPECT_FALSE(a.IsEqual(b));
}
