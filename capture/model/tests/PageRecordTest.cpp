/*
 * Checks the stored form of a page against records built field by field. The builders append
 * fields by version threshold, so each field's place depends on all that come before it. A record
 * does not carry its version, so each test sets a LoadVersionScope before it loads. Some tests
 * then check which values survive reading, one compares written bytes with a hand-built record,
 * and the last two feed input that ends too early.
 */
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

#include "PageTestFakes.h"
#include "PageTestSupport.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

// The archive's tag for a class met for the first time: 0xFFFF, schema number 0, the length of the
// name, then the name without a terminator. "CPage" takes 6 + 5 = 11 bytes.
Bytes ClassName(const std::string& name)
{
    Bytes b = Cat({ U16(0xFFFF), U16(0), U16(static_cast<uint16_t>(name.size())) });
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// A base object record as the given file version holds it.
Bytes ObjectRecord(int version, uint32_t id, int32_t layer, int32_t group)
{
    Bytes b = Cat({ ClassName("CWBObject"), I32(static_cast<int32_t>(id)), I32(10), I32(20), I32(10), I32(20), I32(60),
        I32(80) });
    // Blocks are added from the oldest threshold up, which is the order they are read in. The 50
    // and 60 agree with the rectangle above: 60 - 10 and 80 - 20.
    if (version >= 770)
        b = Cat({ b, I32(0), I32(50), I32(60) });
    if (version >= 771)
        b = Cat({ b, I32(layer) });
    if (version >= 773)
        b = Cat({ b, I32(group) });
    // Ten more bytes: two single ones and four 16-bit numbers.
    if (version >= 780)
        b = Cat({ b, { 0, 0 }, U16(0), U16(0), U16(10000), U16(10000) });
    return b;
}

// A parent of 0 marks an outermost group.
struct SGroupEntry {
    int32_t id, parent;
};

// A page record with every field its version holds.
Bytes PageRecord(int version, const Bytes& objects, int objectCount, const std::vector<SGroupEntry>& groups = {},
    int32_t activeLayer = 5, int32_t extraBytes = 0)
{
    // The object count is 16 bits wide and stands before the objects; the page id, 7, follows
    // them.
    Bytes b = Cat({ U16(static_cast<uint16_t>(objectCount)), objects, I32(7) });
    if (version >= 512)
        b = Cat({ b, I32(0x12345678) }); // page time, ignored
    if (version >= 515) {
        // The fourth number counts the bytes that follow directly. With extraBytes 3 these are A0,
        // A1 and A2.
        b = Cat({ b, I32(99), I32(1600), I32(1200), I32(extraBytes) });
        for (int32_t i = 0; i < extraBytes; ++i)
            b.push_back(static_cast<BYTE>(0xA0 + i));
    }
    if (version >= 771) {
        // The active layer comes before the list, so it can only be checked once the list is read.
        // The list holds ids 0, 5 and 4080; the default active layer 5 is among them.
        b = Cat({ b, I32(activeLayer), U16(3), I32(0), Text(""), { 0, 0, 1 }, I32(5), Text("Top"), { 0, 0, 1 },
            I32(4080), Text(""), { 0, 0, 1 } });
    }
    if (version >= 773) {
        b = Cat({ b, U16(static_cast<uint16_t>(groups.size())) });
        for (const SGroupEntry& g : groups) {
            // Version 773 has only id and parent; from 774 each entry also ends with its text, so
            // the entry length depends on the version.
            b = Cat({ b, I32(g.id), I32(g.parent) });
            if (version >= 774)
                b = Cat({ b, Text("") });
        }
    }
    return b;
}

std::vector<int32_t> LayerIds(const CPage& page)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < page.GetLayers().GetCount(); ++i)
        ids.push_back(page.GetLayers().GetAt(i).id);
    return ids;
}

} // namespace

TEST(PageRecord, EachVersionReadsExactlyItsFields)
{
    struct Case {
        int version;
        int width, height, activeLayer;
        std::vector<int32_t> layers; // before attaching
    };
    const Case cases[] = {
        { 512, 0, 0, 0, {} },
        { 515, 1600, 1200, 0, {} },
        { 770, 1600, 1200, 0, {} },
        { 771, 1600, 1200, 5, { 0, 5, 4080 } },
        { 773, 1600, 1200, 5, { 0, 5, 4080 } },
    };
    for (const Case& c : cases) {
        LoadVersionScope version(c.version);
        CPage page;
        EXPECT_TRUE(LoadAll(PageRecord(c.version, {}, 0), [&](CArchive& ar) { page.Serialize(ar); })) << c.version;
        EXPECT_EQ(page.GetPageId(), 7) << c.version;
        // The record held 0x12345678 as page time and, from 515 on, 99 as time stamp. Both must be
        // read to reach the next field, yet neither is kept.
        EXPECT_EQ(page.GetPageTime(), 0) << c.version;
        EXPECT_EQ(page.GetPageTimeStamp(), 0) << c.version;
        EXPECT_EQ(page.GetWidth(false), c.width) << c.version;
        EXPECT_EQ(page.GetHeight(false), c.height) << c.version;
        EXPECT_EQ(page.GetActiveLayerId(), c.activeLayer) << c.version;
        EXPECT_EQ(LayerIds(page), c.layers) << c.version;
    }
}

TEST(PageRecord, OlderRecordWithoutLayersGetsTheFixedLayersWhenAttached)
{
    LoadVersionScope version(770);
    CPage page;
    LoadAll(PageRecord(770, ObjectRecord(770, 0x30001, 0, 0), 1), [&](CArchive& ar) { page.Serialize(ar); });
    CFakePageDocument document;
    // Loading leaves the layer list empty for version 770; attaching is the step that adds 0 and
    // 4080 and makes the document's user their owner.
    page.AttachToDocument(&document);
    EXPECT_EQ(LayerIds(page), (std::vector<int32_t> { 0, 4080 }));
    EXPECT_EQ(page.GetLayers().GetAt(0).owner, document.userId);
    EXPECT_EQ(page.GetReplayPosition(), 1);
}

TEST(PageRecord, ExtraBytesAreSkipped)
{
    LoadVersionScope version(773);
    CPage page;
    EXPECT_TRUE(LoadAll(PageRecord(773, {}, 0, {}, 5, 3), [&](CArchive& ar) { page.Serialize(ar); }));
    // The active layer follows the extra bytes, so it reads as 5 only if exactly three bytes were
    // passed over.
    EXPECT_EQ(page.GetActiveLayerId(), 5);
}

TEST(PageRecord, ActiveLayerMissingFromTheListBecomesZero)
{
    LoadVersionScope version(771);
    CPage page;
    LoadAll(PageRecord(771, {}, 0, {}, 42), [&](CArchive& ar) { page.Serialize(ar); });
    EXPECT_EQ(page.GetActiveLayerId(), 0);
}

TEST(PageRecord, GroupMembershipFollowsTheGroupMapCheck)
{
    struct Case {
        const char* name;
        std::vector<SGroupEntry> groups;
        int32_t firstGroup, secondGroup;
    };
    // A missing group costs only the object that names it. A loop or a repeated id spoils the
    // whole map, so both objects end in group 0, even the one in group 6 that the last case lists
    // just once.
    const Case cases[] = {
        { "consistent", { { 5, 0 }, { 6, 5 } }, 5, 6 },
        { "object names a group the map lacks", { { 5, 0 } }, 5, 0 },
        { "loop", { { 5, 6 }, { 6, 5 } }, 0, 0 },
        { "repeated id", { { 5, 0 }, { 5, 0 }, { 6, 0 } }, 0, 0 },
    };
    for (const Case& c : cases) {
        LoadVersionScope version(774);
        const Bytes objects = Cat({ ObjectRecord(774, 0x30001, 0, 5), ObjectRecord(774, 0x30002, 0, 6) });
        CPage page;
        EXPECT_TRUE(LoadAll(PageRecord(774, objects, 2, c.groups), [&](CArchive& ar) { page.Serialize(ar); }))
            << c.name;
        ASSERT_EQ(page.GetObjectCount(), 2) << c.name;
        EXPECT_EQ(page.GetObjects().GetAt(0)->GetGroupId(), c.firstGroup) << c.name;
        EXPECT_EQ(page.GetObjects().GetAt(1)->GetGroupId(), c.secondGroup) << c.name;
    }
}

TEST(PageRecord, WritingIsByteExactAndReadsBackToTheSameBytes)
{
    CFakePageDocument document;
    CPage page(7, &document, true);
    page.GetObjects().Add(new CWBObject(0x30001, 10, 20, 10, 20, 60, 80, 5));
    page.GetObjects().GetAt(0)->SetGroupId(6);
    page.SetPageSize(1600, 1200);
    // Wider than 32 bits on purpose: the record holds only the lower half, expected below as 2.
    page.SetPageTime(0x1'0000'0002LL);
    page.SetPageTimeStamp(99);
    page.GetLayers().AddLayer(SLayerInfo { 5, u"Top" });
    page.SetActiveLayerId(5);
    page.GetGroupMap().SetParent(6, 0);
    page.GetGroupMap().SetGroupText(6, u"http://a");

    // WriteObject puts the class name ahead of the page's fields, which the tests calling
    // Serialize directly do not have.
    const Bytes stored = StorePage([&](CArchive& ar) { ar.WriteObject(&page); });
    Bytes object = ObjectRecord(783, 0x30001, 5, 6);
    const Bytes expected = Cat({ ClassName("CPage"), U16(1), object, I32(7), I32(2), I32(99), I32(1600), I32(1200),
        I32(0), I32(5), U16(3), I32(0), Text(""), { 0, 0, 1 }, I32(5), Text("Top"), { 0, 0, 1 }, I32(4080), Text(""),
        { 0, 0, 1 }, U16(1), I32(6), I32(0), Text("http://a") });
    EXPECT_EQ(stored, expected);

    LoadVersionScope version(kCurrentDocumentVersion);
    std::unique_ptr<CPage> read;
    EXPECT_TRUE(
        LoadAll(stored, [&](CArchive& ar) { read.reset(static_cast<CPage*>(ar.ReadObject(RUNTIME_CLASS(CPage)))); }));
    ASSERT_TRUE(read);
    read->SetPageTimeStamp(99); // a read page starts with time stamp 0
    // The page time is not kept by reading either, so both are set again before the bytes can
    // match.
    read->SetPageTime(2);
    EXPECT_EQ(StorePage([&](CArchive& ar) { ar.WriteObject(read.get()); }), expected);
}

TEST(PageRecord, TruncatedRecordRaisesEndOfFile)
{
    LoadVersionScope version(774);
    const Bytes whole = PageRecord(774, ObjectRecord(774, 0x30001, 0, 5), 1, { { 5, 0 } }, 5, 2);
    // Tries each shorter length, from no bytes to one byte short, so the end falls between fields
    // and within them. Each cut gets a new page, free of what a failed load left behind.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        CPage page;
        EXPECT_EQ(LoadCause(part, [&](CArchive& ar) { page.Serialize(ar); }), CArchiveException::endOfFile) << cut;
    }
}

TEST(PageRecord, HugeExtraByteCountFailsWithoutReadingOn)
{
    LoadVersionScope version(773);
    const Bytes record = PageRecord(773, {}, 0, {}, 5, 0);
    Bytes forged = record;
    // The extra-byte count sits after page id, time, stamp, width and height.
    const size_t countAt = 2 + 4 * 5;
    // The largest positive 32-bit number overwrites bytes 22 to 25: 2 for the object count, then
    // five numbers of 4 bytes. The record does not grow, so the bytes it promises are not there.
    const Bytes huge = I32(0x7FFFFFFF);
    std::copy(huge.begin(), huge.end(), forged.begin() + static_cast<long>(countAt));
    CPage page;
    EXPECT_EQ(LoadCause(forged, [&](CArchive& ar) { page.Serialize(ar); }), CArchiveException::endOfFile);
}
