/*
 * Checks the map from each group to its parent group and its text, both as a data structure and as
 * a record. Records are built by hand and read under a chosen document version, because version
 * 773 stores number and parent only, while 774 adds a text to each entry. Reading does not reject
 * loops or unknown parents; a separate check, CheckLoops, reports them afterwards. Look-ups must
 * therefore cope with a map that is not consistent.
 */
#include "capture/model/GroupMap.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

struct Entry {
    int32_t id;
    int32_t parent;
};

// Lays out a two-byte count and then eight bytes for each entry, the number before its parent. A
// negative count means the real number of entries.
Bytes Record773(std::initializer_list<Entry> entries, int count = -1)
{
    Bytes b = U16(static_cast<uint16_t>(count < 0 ? static_cast<int>(entries.size()) : count));
    for (const Entry& e : entries)
        b = Cat({ b, I32(e.id), I32(e.parent) });
    return b;
}

} // namespace

TEST(GroupMap, ReadRecordsAreCheckedForLoopsAndRepeats)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool read;
        bool consistent;
    };
    // The two results are independent. A loop is read completely and then found inconsistent,
    // while a repeated number makes the read return false but leaves a consistent map.
    const Case cases[] = {
        { "nested", Record773({ { 5, 0 }, { 6, 5 } }), true, true },
        { "empty", Record773({}), true, true },
        { "two-loop", Record773({ { 5, 6 }, { 6, 5 } }), true, false },
        { "self parent", Record773({ { 5, 5 } }), true, false },
        { "dangling parent", Record773({ { 5, 9 } }), true, false },
        { "repeated id", Record773({ { 5, 0 }, { 6, 0 }, { 5, 6 } }), false, true },
    };
    LoadVersionScope version(773);
    for (const Case& c : cases) {
        CGroupMap map;
        // Serialize's own result is carried out through the lambda, because LoadAll must succeed
        // even where Serialize returns false.
        bool read = false;
        EXPECT_TRUE(LoadAll(c.bytes, [&](CArchive& ar) { read = map.Serialize(ar); })) << c.name;
        EXPECT_EQ(read, c.read) << c.name;
        EXPECT_EQ(map.CheckLoops(), c.consistent) << c.name;
    }
}

TEST(GroupMap, RepeatedIdKeepsItsFirstParent)
{
    LoadVersionScope version(773);
    CGroupMap map;
    LoadAll(Record773({ { 5, 0 }, { 6, 0 }, { 5, 6 } }), [&](CArchive& ar) { map.Serialize(ar); });
    // Taking the later entry would make 5 a child of 6; the first one keeps it at the top.
    EXPECT_EQ(map.GetParent(5), 0);
}

TEST(GroupMap, ChainLookUps)
{
    CGroupMap map;
    map.SetParent(5, 0);
    map.SetParent(6, 5);
    map.SetParent(7, 6);
    EXPECT_EQ(map.GetTopGroup(7), 5);
    EXPECT_EQ(map.GetTopGroup(5), 5);
    EXPECT_EQ(map.GetTopGroup(0), 0);
    // A group the map does not know counts as its own top, just as its parent is reported as 0.
    EXPECT_EQ(map.GetTopGroup(99), 99);
    EXPECT_TRUE(map.IsInGroup(7, 5));
    // A group counts as inside itself, but 0 means no group and is never inside anything, itself
    // included.
    EXPECT_TRUE(map.IsInGroup(6, 6));
    EXPECT_FALSE(map.IsInGroup(5, 6));
    EXPECT_FALSE(map.IsInGroup(0, 0));
    EXPECT_EQ(map.GetParent(99), 0);
}

TEST(GroupMap, LookUpsEndOnALoopedMap)
{
    CGroupMap map;
    map.SetParent(5, 6);
    map.SetParent(6, 5);
    // The result is not checked, since a loop has no top; what matters is that the call returns.
    // The next look-up searches for a group outside the loop, so it cannot end by finding it.
    map.GetTopGroup(5);
    EXPECT_FALSE(map.IsInGroup(5, 42));
}

TEST(GroupMap, TextsTravelFromVersion774)
{
    CGroupMap map;
    map.SetParent(5, 0);
    map.SetParent(6, 5);
    map.SetGroupText(6, u"http://x");
    const Bytes stored = StorePage([&](CArchive& ar) { map.Serialize(ar); });
    // Group 5 has no text but still writes an empty one, so the entries keep the same fields and
    // the reader needs no flag.
    EXPECT_EQ(stored, Cat({ U16(2), I32(5), I32(0), Text(""), I32(6), I32(5), Text("http://x") }));

    {
        LoadVersionScope version(774);
        CGroupMap read;
        EXPECT_TRUE(LoadAll(stored, [&](CArchive& ar) { read.Serialize(ar); }));
        EXPECT_TRUE(read == map);
    }
    {
        LoadVersionScope version(773);
        CGroupMap read;
        // The stored bytes above contain texts and cannot be read as version 773, so the older
        // layout is built separately.
        EXPECT_TRUE(LoadAll(Record773({ { 5, 0 }, { 6, 5 } }), [&](CArchive& ar) { read.Serialize(ar); }));
        EXPECT_EQ(read.GetParent(6), 5);
        EXPECT_TRUE(read.GetGroupText(6).IsEmpty());
    }
}

TEST(GroupMap, EmptyTextRemovesTheEntry)
{
    CGroupMap map;
    map.SetParent(5, 0);
    map.SetGroupText(5, u"a");
    map.SetGroupText(5, u"");
    EXPECT_TRUE(map.GetTexts().empty());
    EXPECT_TRUE(map.GetGroupText(5).IsEmpty());
    // The properties of a group without a text entry are still created, with an empty text.
    EXPECT_TRUE(map.CreateGroupProps(5)->text.IsEmpty());
}

TEST(GroupMap, TruncatedRecordRaisesEndOfFile)
{
    LoadVersionScope version(774);
    const Bytes whole = Cat({ U16(1), I32(5), I32(0), Text("ab") });
    // Cuts at each position short of the whole, from no bytes at all up to one missing. Each must
    // raise the exception rather than return a partly read map as if it were complete.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        CGroupMap map;
        EXPECT_EQ(LoadCause(part, [&](CArchive& ar) { map.Serialize(ar); }), CArchiveException::endOfFile) << cut;
    }
}
