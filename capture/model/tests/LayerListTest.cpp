/*
 * Checks the ordered list of layers: how ids are given out, how layers move, and how the list is
 * stored and read. Index 0 is the bottom of the stack, and user layers sit between the fixed
 * layers 0 and 4080. The tests build a list, change it and compare the ids in order, while the
 * record tests compare it with bytes put together by hand.
 */
#include "capture/model/LayerList.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

std::vector<int32_t> Ids(const CLayerList& list)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i).id);
    return ids;
}

// Keeps the ids in the order given and adds no default layers of its own, so a test can also build
// a list without layer 0. A repeated id would fail the check inside.
CLayerList WithLayers(std::initializer_list<int32_t> ids)
{
    CLayerList list;
    for (int32_t id : ids) {
        SLayerInfo layer;
        layer.id = id;
        EXPECT_TRUE(list.AddLayer(layer));
    }
    return list;
}

} // namespace

TEST(LayerList, DefaultLayersThenNewLayersGoBelowThePrivateLayer)
{
    CLayerList list;
    list.EnsureDefaultLayersIfEmpty();
    EXPECT_EQ(Ids(list), (std::vector<int32_t> { 0, 4080 }));
    EXPECT_EQ(list.CreateLayer(u"a", 7), 1);
    EXPECT_EQ(list.CreateLayer(u"b", 7), 2);
    EXPECT_EQ(list.CreateLayer(u"c", 7), 3);
    EXPECT_EQ(Ids(list), (std::vector<int32_t> { 0, 1, 2, 3, 4080 }));
    EXPECT_EQ(list.FindLayer(2)->owner, 7);
    EXPECT_EQ(list.FindLayer(2)->name, u"b");
}

TEST(LayerList, NextFreeIdIgnoresThePrivateLayer)
{
    EXPECT_EQ(CLayerList().GetNextFreeId(), 1);
    // The next id is one above the highest user id, so the gap from 1 to 6 is not filled. Counting
    // 4080 would give 4081.
    EXPECT_EQ(WithLayers({ 0, 7, 4080 }).GetNextFreeId(), 8);
    EXPECT_EQ(WithLayers({ 4080 }).GetNextFreeId(), 1);
}

TEST(LayerList, AddRefusesAnExistingId)
{
    CLayerList list = WithLayers({ 0, 4080 });
    SLayerInfo duplicate;
    duplicate.id = 0;
    duplicate.name = u"x";
    EXPECT_FALSE(list.AddLayer(duplicate));
    EXPECT_EQ(list.GetCount(), 2);
    // The refused layer carried the name x, so an empty name shows that the existing entry was not
    // overwritten.
    EXPECT_TRUE(list.FindLayer(0)->name.IsEmpty());
}

TEST(LayerList, MoveNeverPassesTheFixedLayers)
{
    struct Case {
        int32_t id;
        bool up;
        bool moved;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        { 1, false, false, { 0, 1, 2, 3, 4080 } }, // first user layer cannot go below layer 0
        { 3, true, false, { 0, 1, 2, 3, 4080 } }, // topmost user layer cannot go above 4080
        { 2, true, true, { 0, 1, 3, 2, 4080 } },
        { 2, false, true, { 0, 2, 1, 3, 4080 } },
        { 9, true, false, { 0, 1, 2, 3, 4080 } },
        { 4080, true, false, { 0, 1, 2, 3, 4080 } },
    };
    for (const Case& c : cases) {
        CLayerList list = WithLayers({ 0, 1, 2, 3, 4080 });
        EXPECT_EQ(list.MoveLayer(c.id, c.up), c.moved) << c.id << ' ' << c.up;
        EXPECT_EQ(Ids(list), c.after) << c.id << ' ' << c.up;
    }
}

TEST(LayerList, MoveBeforePutsTheLayerDirectlyAfterTheTarget)
{
    CLayerList list = WithLayers({ 0, 1, 2, 3, 4080 });
    // Despite the method's name, 3 lands one place after its target: 0, 3, 1, 2, 4080.
    list.MoveLayerBefore(3, 0);
    EXPECT_EQ(Ids(list), (std::vector<int32_t> { 0, 3, 1, 2, 4080 }));
    list.MoveLayerBefore(3, 2);
    EXPECT_EQ(Ids(list), (std::vector<int32_t> { 0, 1, 2, 3, 4080 }));
    // A layer moved onto itself, an unknown target and an unknown layer must each leave the order
    // as it was.
    list.MoveLayerBefore(3, 3);
    list.MoveLayerBefore(3, 42);
    list.MoveLayerBefore(42, 1);
    EXPECT_EQ(Ids(list), (std::vector<int32_t> { 0, 1, 2, 3, 4080 }));
    EXPECT_EQ(list.GetPreviousId(3), 2);
    EXPECT_EQ(list.GetPreviousId(0), -1);
    EXPECT_EQ(list.GetPreviousId(42), -1);
}

TEST(LayerList, RecordIsByteExact)
{
    CLayerList list = WithLayers({ 0, 5, 4080 });
    list.FindLayer(5)->name = u"Notes";
    list.FindLayer(5)->locked = true;
    list.FindLayer(5)->visible = false;
    list.FindLayer(5)->spare = true;
    list.FindLayer(5)->owner = 9; // not stored
    // The record is a 16-bit count, then for each layer a 32-bit id, the name and three flag bytes
    // in the order locked, spare, visible. Layer 5 is locked, spare and hidden, hence 1, 1, 0.
    const Bytes expected = Cat({ U16(3), I32(0), Text(""), { 0, 0, 1 }, I32(5), Text("Notes"), { 1, 1, 0 }, I32(4080),
        Text(""), { 0, 0, 1 } });
    EXPECT_EQ(StorePage([&](CArchive& ar) { list.Serialize(ar); }), expected);

    CLayerList read;
    EXPECT_TRUE(LoadAll(expected, [&](CArchive& ar) { read.Serialize(ar); }));
    // The owner is not in the record, so it is cleared here before the two lists are compared.
    list.FindLayer(5)->owner = 0;
    EXPECT_TRUE(read == list);
}

TEST(LayerList, ReadingAcceptsAnyNonZeroFlagAndAppendsMissingDefaultLayers)
{
    const Bytes bytes = Cat({ U16(1), I32(3), Text("L"), { 2, 0, 0xFF } });
    CLayerList read;
    EXPECT_TRUE(LoadAll(bytes, [&](CArchive& ar) { read.Serialize(ar); }));
    // Layer 3 stays first because the missing 0 and 4080 are appended after what was read, not
    // sorted into place.
    EXPECT_EQ(Ids(read), (std::vector<int32_t> { 3, 0, 4080 }));
    EXPECT_TRUE(read.FindLayer(3)->locked);
    EXPECT_TRUE(read.FindLayer(3)->visible);
    EXPECT_TRUE(read.HasHiddenLayer() == false);
}

TEST(LayerList, TruncatedRecordRaisesEndOfFile)
{
    const Bytes whole = Cat({ U16(2), I32(3), Text("L"), { 0, 0, 1 }, I32(4), Text("M"), { 0, 0, 1 } });
    // Cuts at every byte short of the whole, from an empty stream to one lacking just the last
    // flag. A cut exactly between the two records must fail too, as the count still promises a
    // second.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        CLayerList read;
        EXPECT_EQ(LoadCause(part, [&](CArchive& ar) { read.Serialize(ar); }), CArchiveException::endOfFile) << cut;
    }
    // A count far beyond the records that follow is refused as a cut one is.
    const Bytes lying = Cat({ U16(0xFFFF), I32(3), Text("L"), { 0, 0, 1 } });
    CLayerList read;
    EXPECT_EQ(LoadCause(lying, [&](CArchive& ar) { read.Serialize(ar); }), CArchiveException::endOfFile);
}
