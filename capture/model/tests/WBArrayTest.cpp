/*
 * Checks the array of page objects, the page range and the lookups that depend on layers and
 * groups. The record tests compare stored output with bytes spelled out field by field and load
 * hand-built streams, so writer and reader are pinned separately. The lookup tests fill arrays
 * with stub objects that fix little more than a type and a layer. For replay, the array asks its
 * owner which layers are visible and keeps the result in an index, so the tests also cover when
 * that index must be rebuilt.
 */
#include "ModelTestSupport.h"

#include "capture/model/GroupMap.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBArray.h"

#include <gtest/gtest.h>

#include <map>

using namespace model_test;

namespace {

// Builds one plain object's record: id, anchor (0, 0), rectangle (0, 0, 10, 10), angle 0, initial
// size 10 x 10, layer, group 0, two clear flags and the crop edges. Crop edges are in
// ten-thousandths, so 0, 0, 10000, 10000 means uncropped.
Bytes ObjectRecord(uint32_t id, int32_t layer = 0)
{
    return LE()
        .u32(id)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(10)
        .i32(10)
        .i32(0)
        .i32(10)
        .i32(10)
        .i32(layer)
        .i32(0)
        .u8(0)
        .u8(0)
        .u16(0)
        .u16(0)
        .u16(10000)
        .u16(10000)
        .bytes;
}

class CTransient : public CWBObject {
public:
    using CWBObject::CWBObject;
    bool IsStorable(int) const override { return false; }
    int32_t GetType() const override { return kTypeGroup; }
};

class CTypedObject : public CWBObject {
public:
    CTypedObject(uint32_t id, int32_t type, int layer)
        : CWBObject(id, 0, 0, layer)
        , m_type(type)
    {
    }
    int32_t GetType() const override { return m_type; }

private:
    int32_t m_type;
};

class CFakeOwner : public IWBArrayOwner {
public:
    // An unknown layer returns false and leaves visible untouched, so a caller must look at the
    // result first.
    bool FindLayerVisibility(int layerId, bool& visible) const override
    {
        ++lookups;
        auto it = layers.find(layerId);
        if (it == layers.end())
            return false;
        visible = it->second;
        return true;
    }
    std::map<int, bool> layers { { 0, true } };
    mutable int lookups = 0;
};

} // namespace

TEST(CWBArrayRecord, EveryObjectCarriesItsClassInFull)
{
    CWBArray array;
    array.Add(new CWBObject(1, 0, 0, 0, 0, 10, 10, 0));
    array.Add(new CTransient(2, 0, 0, 0));
    array.Add(new CWBObject(3, 0, 0, 0, 0, 10, 10, 0));
    const Bytes written = Store([&](CArchive& ar) { array.Serialize(ar); });
    // The class name is spelled out before the second object too, where an ordinary archive would
    // write the back-reference 0x8001.
    const Bytes want = LE().u16(2).cls("CWBObject").raw(ObjectRecord(1)).cls("CWBObject").raw(ObjectRecord(3)).bytes;
    EXPECT_EQ(written, want); // the transient group is left out of the count and the stream

    CWBArray back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0]->GetObjectId(), 1u);
    EXPECT_EQ(back[1]->GetObjectId(), 3u);
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), written);
}

TEST(CWBArrayRecord, ReadsClassBackReferencesNullsAndRepeats)
{
    // Object 2 is class 1's first object; 0x8001 makes another of class 1; then a null and a
    // second reference to object 2, neither of which may become an element.
    const Bytes bytes
        = LE().u16(4).cls("CWBObject").raw(ObjectRecord(1)).u16(0x8001).raw(ObjectRecord(2)).u16(0).u16(2).bytes;
    // Archive numbers run over classes and objects together: the class takes 1, the first object 2
    // and the next 3. The stored count of 4 includes the null and the repeat, so the array ends up
    // smaller than announced.
    CWBArray array;
    Load(bytes, [&](CArchive& ar) { array.Serialize(ar); });
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array[1]->GetObjectId(), 2u);

    // A repeat before a new object and a repeat of that new object: neither becomes an element.
    const Bytes later
        = LE().u16(4).cls("CWBObject").raw(ObjectRecord(1)).u16(2).u16(0x8001).raw(ObjectRecord(2)).u16(3).bytes;
    CWBArray second;
    Load(later, [&](CArchive& ar) { second.Serialize(ar); });
    ASSERT_EQ(second.GetSize(), 2);
    EXPECT_EQ(second[0]->GetObjectId(), 1u);
    EXPECT_EQ(second[1]->GetObjectId(), 2u);
}

TEST(CWBArrayRecord, HostileStreamsFailWithTheirCause)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // 0xFFFF is the archive's escape for a count too large for 16 bits; the real count follows in
    // 32 bits. The first row announces 0x7FFFFFFF elements but supplies a single null.
    const Case cases[] = {
        { "count beyond the bytes", LE().u16(0xFFFF).u32(0x7FFFFFFF).u16(0).bytes, CArchiveException::endOfFile },
        { "cut record", LE().u16(1).cls("CWBObject").u32(1).bytes, CArchiveException::endOfFile },
        { "not a page object", LE().u16(1).cls("CObject").bytes, CArchiveException::badClass },
        { "unknown class", LE().u16(1).cls("CWBNothing").bytes, CArchiveException::badClass },
        { "reference ahead", LE().u16(1).u16(5).bytes, CArchiveException::badIndex },
    };
    for (const auto& c : cases) {
        CWBArray array;
        try {
            Load(c.bytes, [&](CArchive& ar) { array.Serialize(ar); });
            ADD_FAILURE() << c.what;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        } catch (const CNotSupportedException&) {
            // An unsuitable class may surface as either exception type, so this one is accepted
            // just for rows that expect badClass.
            EXPECT_EQ(c.cause, CArchiveException::badClass) << c.what;
        }
    }
}

TEST(CWBArray, LookupsAndBackground)
{
    CWBArray array;
    EXPECT_EQ(array.GetBackgroundObject(), nullptr);
    EXPECT_FALSE(array.HasNonPictureObjects());
    array.Add(new CTypedObject(10, CWBObject::kTypeBackground, 0));
    array.Add(new CTypedObject(11, CWBObject::kTypeImage, 2));
    array.Add(new CTypedObject(12, CWBObject::kTypeFlash, 0));
    array.Add(new CTypedObject(13, CWBObject::kTypeImage, 2));
    EXPECT_EQ(array.GetBackgroundObject(), array[0]);
    EXPECT_FALSE(array.HasNonPictureObjects());
    EXPECT_EQ(array.FindIndexById(12), 2);
    EXPECT_EQ(array.FindIndexById(99), -1);
    EXPECT_EQ(array.IndexOf(array[3]), 3);

    // A range spans the first to the last match and may enclose other layers: layer 2 sits at 1
    // and 3, with a layer 0 object between. The flag decides whether the background counts, so
    // layer 0 starts at 2 without it and at 0 with it.
    INT_PTR first, last;
    EXPECT_TRUE(array.FindLayerRange(2, false, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(array.FindLayerRange(0, false, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_TRUE(array.FindLayerRange(0, true, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(array.FindLayerRange(7, true, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);

    array.SetBackgroundTimeStamp(500);
    EXPECT_EQ(array[0]->GetTimeStamp(), 500);
    array.RemoveBackground();
    EXPECT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array.GetBackgroundObject(), nullptr);

    EXPECT_THROW(array.RemoveAt(3), CInvalidArgException);
    EXPECT_THROW(array.InsertAt(5, nullptr), CInvalidArgException);
    EXPECT_THROW(array.GetAt(-1), CInvalidArgException);
}

TEST(CWBArray, ReplayIndexFollowsVisibleLayers)
{
    CWBArray array;
    EXPECT_EQ(array.GetReplayCount(), -1); // no owner
    CFakeOwner owner;
    array.SetOwner(&owner);
    EXPECT_EQ(array.GetReplayCount(), 0);
    EXPECT_FALSE(array.ReplayStartsWithBackground());

    owner.layers = { { 0, true }, { 3, true } };
    array.Add(new CTypedObject(1, CWBObject::kTypeBackground, 0));
    array.Add(new CTypedObject(2, CWBObject::kTypeStroke, 3));
    array.Add(new CTypedObject(3, CWBObject::kTypeStroke, 3));
    array.Add(new CTypedObject(4, CWBObject::kTypeStroke, 9)); // no such layer
    array.Add(new CTypedObject(5, CWBObject::kTypeStroke, 0));
    // The layers run 0, 3, 3, 9, 0. An answer is reused for a neighbour on the same layer but not
    // kept for later, so layer 0 is asked about twice, which makes 4 lookups.
    owner.lookups = 0;
    EXPECT_EQ(array.GetReplayCount(), 4);
    EXPECT_EQ(owner.lookups, 4); // the two objects of layer 3 share one lookup
    EXPECT_TRUE(array.ReplayStartsWithBackground());

    owner.layers[3] = false;
    // The array cannot notice a change inside its owner, so whoever toggles a layer has to
    // invalidate the index.
    array.InvalidateReplayIndex();
    EXPECT_EQ(array.GetReplayCount(), 2); // hiding layer 3 drops its two objects
    const std::pair<int, int> entries[] = { { 0, 0 }, { 1, 4 }, { 2, -1 }, { -1, -1 } };
    for (auto [n, want] : entries)
        EXPECT_EQ(array.GetReplayObjectIndex(n), want) << n;
    // The position is that of the last index entry at or before the given element. With entries 0
    // and 4, element 2 gives position 0, and 9, past the end, gives 1.
    const std::pair<int, int> positions[] = { { 0, 0 }, { 2, 0 }, { 4, 1 }, { 9, 1 }, { -1, -1 } };
    for (auto [index, want] : positions)
        EXPECT_EQ(array.GetReplayPosition(index), want) << index;

    // The object is freed before its slot goes, so RemoveAt must not touch or free it. Removing
    // from the highest index down keeps index 3 valid for the second step.
    delete array[4];
    array.RemoveAt(4); // changes through the array rebuild the index
    delete array[3];
    array.RemoveAt(3);
    EXPECT_EQ(array.GetReplayCount(), 1);
}

TEST(CPageRange, BoundsCountsAndOrdinals)
{
    CPageRange none;
    int32_t low = 0, high = 0;
    EXPECT_FALSE(none.GetBounds(low, high));
    EXPECT_EQ(low, INT32_MIN);
    EXPECT_EQ(high, INT32_MIN);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetOrdinal(1), -1);
    EXPECT_EQ(SPageRangeSingle().first, -1);

    CPageRange split(1, 3);
    split.Add(5, 8);
    EXPECT_TRUE(split.GetBounds(low, high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 8);
    EXPECT_EQ(split.GetCount(), 7);
    // Ordinals count from 1 over the selected pages: page 5 follows the three pages 1 to 3 and is
    // therefore fourth, while page 4 in the gap has none.
    const std::pair<int, int> ordinals[] = { { 1, 1 }, { 3, 3 }, { 4, -1 }, { 5, 4 }, { 8, 7 }, { 9, -1 }, { 0, -1 } };
    for (auto [page, want] : ordinals)
        EXPECT_EQ(split.GetOrdinal(page), want) << page;

    CPageRange overlap(2, 4);
    overlap.Add(1, 3);
    EXPECT_EQ(overlap.GetCount(), 4);
    EXPECT_TRUE(overlap.Contains(4));
    EXPECT_FALSE(overlap.Contains(5));

    // Pages below 1 add nothing, so the second interval leaves the count at INT32_MAX.
    CPageRange huge(1, INT32_MAX); // counted by intervals, not page by page
    huge.Add(INT32_MIN, 0);
    EXPECT_EQ(huge.GetCount(), INT32_MAX);
    EXPECT_EQ(huge.GetOrdinal(INT32_MAX), INT32_MAX);
}

TEST(CPageRange, RecordRoundTripsAndRefusesForgedCounts)
{
    CPageRange ranges(1, 3);
    ranges.Add(7, 7);
    const Bytes written = Store([&](CArchive& ar) { ranges.Serialize(ar); });
    EXPECT_EQ(written, LE().u16(2).i32(1).i32(3).i32(7).i32(7).bytes);
    CPageRange back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetCount(), 4);

    // The count claims 0x10000000 intervals, 2 GB at 8 bytes each, with no data behind it.
    CPageRange forged;
    EXPECT_THROW(
        Load(LE().u16(0xFFFF).u32(0x10000000).bytes, [&](CArchive& ar) { forged.Serialize(ar); }), CArchiveException);
}

TEST(CWBArray, GroupRangeFollowsParentGroups)
{
    CGroupMap groups;
    groups.SetParent(100, 0);
    groups.SetParent(200, 100); // nested in 100
    groups.SetParent(300, 0);
    CWBArray array;
    // Index 2 belongs to 200, whose parent is 100, so group 100 spans 2 to 4. Group 300 spans 1 to
    // 5 although other objects lie between. Group 0 means no group and finds nothing, even though
    // the objects at 0 and 3 carry it.
    const int32_t memberOf[] = { 0, 300, 200, 0, 100, 300 };
    for (int32_t group : memberOf) {
        auto* object = new CWBObject(static_cast<uint32_t>(array.GetSize() + 1), 0, 0, 0);
        object->SetGroupId(group);
        array.Add(object);
    }
    struct Case {
        int32_t group;
        INT_PTR first, last;
    };
    const Case cases[] = { { 100, 2, 4 }, { 200, 2, 2 }, { 300, 1, 5 }, { 400, -1, -1 }, { 0, -1, -1 } };
    for (const auto& c : cases) {
        INT_PTR first, last;
        EXPECT_EQ(array.FindGroupRange(groups, c.group, first, last), c.first >= 0) << c.group;
        EXPECT_EQ(first, c.first) << c.group;
        EXPECT_EQ(last, c.last) << c.group;
    }
}
