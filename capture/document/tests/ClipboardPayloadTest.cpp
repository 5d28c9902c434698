// Clips of page objects: written from a selection, read back onto pages with new ids and new
// groups, placed where they belong, and refused whole when the bytes are not a sound clip.

#include "capture/document/ClipboardPayload.h"
#include "capture/document/DocumentClipboard.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace doc_test;

namespace {

// Strokes and pictures selected on one page of a two-page document are turned into clip bytes,
// which are then pasted onto the other page, or back onto the same one. The tests place objects on
// Source(), select them, take the bytes from CopySelection and hand them to Paste, whose result is
// the number of objects pasted, or -1 when the clip is refused. They then read the target page for
// ids, groups, places and selection. Objects must be selected before copying, because the writer
// is given the page and not a list of objects. Clips that no copy would make are built byte by
// byte with ClipHead.
class ClipboardPayloadTest : public ::testing::Test {
protected:
    ClipboardPayloadTest()
        : doc(&host)
    {
        doc.OnNewDocument();
        // Target() needs this second page; a new document alone has only the one that Source()
        // returns.
        doc.AppendNewPage();
        doc.GoToPage(0, true, false, false);
    }

    CPage* Source() { return doc.GetPageByNumber(1); }
    CPage* Target() { return doc.GetPageByNumber(2); }

    CWBMouseStroke* AddStroke(CPage* page, int x1, int y1, int x2, int y2)
    {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 4, 0x112233, x1, y1);
        stroke->AddPoint(x2, y2);
        page->AddObject(stroke, false, 0, -1);
        return stroke;
    }

    // Two grouped strokes and a locked one, all selected on the source page.
    void SelectGroupAndLocked()
    {
        CWBMouseStroke* a = AddStroke(Source(), 100, 100, 200, 150);
        CWBMouseStroke* b = AddStroke(Source(), 300, 100, 400, 200);
        CWBMouseStroke* locked = AddStroke(Source(), 500, 500, 600, 600);
        locked->SetLocked(true);
        Source()->GroupObjects({ a, b }, 0);
        for (CWBObject* object :
            { static_cast<CWBObject*>(a), static_cast<CWBObject*>(b), static_cast<CWBObject*>(locked) })
            Source()->AddToSelection(object, false);
    }

    // INT_MIN for both offsets means that the clip carries no offset point, which is what the
    // tests here use, so the paste has to choose the place itself.
    Bytes CopySelection(int offsetX = INT_MIN, int offsetY = INT_MIN)
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(doc.Clipboard().Write(Source(), ar, offsetX, offsetY));
        // Closed before the bytes are taken, so that whatever the archive still buffers has
        // reached the file.
        ar.Close();
        return file.Detach();
    }

    // A clip that holds no objects gives 0 and a refused one gives -1, so tests can tell the two
    // apart. By default there is no target rectangle and no offset is applied.
    int Paste(const Bytes& clip, CPage* page, bool applyOffset = false, RECT target = {})
    {
        return doc.Clipboard().Paste(clip.data(), clip.size(), page, target, true, applyOffset, 0, 0);
    }

    // Declared before the document, which takes its address when it is built and is destroyed
    // first.
    CFakeHost host;
    CRecordingDoc doc;
};

// The head of a clip: offset point (none) and a count.
LE ClipHead(uint32_t count)
{
    LE le;
    le.i32(INT_MIN).i32(INT_MIN);
    // A count below 0xFFFF fits in two bytes; from there on 0xFFFF is a marker followed by four
    // bytes. 5000 takes the short form, while 65535 itself needs the long one, since its short
    // form would be the marker.
    if (count < 0xFFFF)
        le.u16(static_cast<uint16_t>(count));
    else
        le.u16(0xFFFF).u32(count);
    return le;
}

// The same bytes are pasted twice, so ids or groups taken over from the clip, or reused between
// pastes, would show up as duplicates among the four objects.
TEST_F(ClipboardPayloadTest, ACopiedGroupPastesTwiceAsTwoIndependentGroupsWithNewIds)
{
    SelectGroupAndLocked();
    const Bytes clip = CopySelection();
    std::set<uint32_t> sourceIds;
    for (int i = 0; i < Source()->GetObjectCount(); ++i)
        sourceIds.insert(Source()->GetObjects().GetAt(i)->GetObjectId());

    ASSERT_EQ(2, Paste(clip, Target())) << "the locked object stays out of the clip";
    ASSERT_EQ(2, Paste(clip, Target()));
    ASSERT_EQ(4, Target()->GetObjectCount());

    std::set<uint32_t> ids;
    std::set<int32_t> groups;
    for (int i = 0; i < 4; ++i) {
        const CWBObject* object = Target()->GetObjects().GetAt(i);
        EXPECT_EQ(0u, sourceIds.count(object->GetObjectId()));
        ids.insert(object->GetObjectId());
        EXPECT_NE(0, object->GetGroupId());
        EXPECT_TRUE(Target()->GetGroupMap().IsGroup(object->GetGroupId()));
        groups.insert(object->GetGroupId());
    }
    // Four different ids in the set mean that the second paste did not repeat those of the first.
    EXPECT_EQ(4u, ids.size());
    EXPECT_EQ(2u, groups.size()) << "each paste makes a group of its own";
    // The source group's id must mean nothing on the target page, which shows that the group was
    // renumbered and not just copied.
    EXPECT_FALSE(Target()->GetGroupMap().IsGroup(Source()->GetObjects().GetAt(0)->GetGroupId()));
    // Pasted without an offset, each object moves 15 units right and down; the second paste is
    // placed like the first, and the pasted objects are the selection.
    EXPECT_EQ(Source()->GetObjects().GetAt(0)->GetRect() + CPoint(15, 15), Target()->GetObjects().GetAt(0)->GetRect());
    // Two and not four: the second paste replaces the selection that the first one left.
    EXPECT_EQ(2u, Target()->GetSelection().size());
}

TEST_F(ClipboardPayloadTest, APasteBringsOnlyTheGroupsOfThePastedObjects)
{
    // The clip carries its page's whole group map; a group that holds none of the pasted
    // objects would be an empty group more on every paste, doubling a page's groups each time
    // its objects are pasted onto it again, until the document runs out of ids.
    CWBMouseStroke* a = AddStroke(Source(), 100, 100, 200, 150);
    CWBMouseStroke* b = AddStroke(Source(), 300, 100, 400, 200);
    CWBMouseStroke* c = AddStroke(Source(), 100, 300, 200, 350);
    CWBMouseStroke* d = AddStroke(Source(), 300, 300, 400, 350);
    CWBMouseStroke* e = AddStroke(Source(), 500, 300, 600, 350);
    CWBMouseStroke* alone = AddStroke(Source(), 700, 300, 800, 350);
    const int32_t inner = Source()->GroupObjects({ a, b }, 0);
    // Stroke a is already in the inner group, so grouping it with e puts the whole inner group
    // under the new one. The group of c and d, made next, has no selected member and must stay
    // behind.
    const int32_t outer = Source()->GroupObjects({ a, e }, 0);
    Source()->GroupObjects({ c, d }, 0);
    ASSERT_EQ(outer, Source()->GetGroupMap().GetParent(inner));
    Source()->AddToSelection(a, false);
    Source()->AddToSelection(alone, false);
    const Bytes clip = CopySelection();

    ASSERT_EQ(2, Paste(clip, Target()));
    const CGroupMap& pasted = Target()->GetGroupMap();
    // The map has one entry for each group, nested ones included: two arrive of the three on the
    // source page.
    ASSERT_EQ(2u, pasted.GetParents().size()) << "the pasted stroke's group and the group around it";
    const CWBObject* copy = Target()->GetObjects().GetAt(0);
    ASSERT_TRUE(pasted.IsGroup(copy->GetGroupId()));
    EXPECT_NE(0, pasted.GetParent(copy->GetGroupId())) << "nested as it was";
    EXPECT_EQ(0, Target()->GetObjects().GetAt(1)->GetGroupId());

    // Starts at 3. Each round copies the current selection afresh, and after the first round that
    // is the previous paste, again one nested stroke and one without a group. So the count goes 5,
    // 7, 9; bringing the whole map each time would give 6, 12, 24.
    const size_t before = Source()->GetGroupMap().GetParents().size();
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(2, Paste(CopySelection(), Source()));
        EXPECT_EQ(before + 2u * static_cast<size_t>(round), Source()->GetGroupMap().GetParents().size()) << round;
    }
}

// Both objects go with a single undo, although the paste added them one after the other.
TEST_F(ClipboardPayloadTest, OnePasteIsOneUndoStep)
{
    SelectGroupAndLocked();
    ASSERT_EQ(2, Paste(CopySelection(), Target()));
    ASSERT_TRUE(Target()->Undo());
    EXPECT_EQ(0, Target()->GetObjectCount());
}

TEST_F(ClipboardPayloadTest, AClipWithoutOffsetIsCentredInTheTargetRectangleWhereverItLies)
{
    AddStroke(Source(), 100, 100, 300, 200);
    Source()->AddToSelection(Source()->GetObjects().GetAt(0), false);
    const Bytes clip = CopySelection();
    // The shift is added to the middle of the target rectangle: 0 to 800 by 0 to 600 has its
    // centre at (400, 300), and a shift of (30, -20) makes that (430, 280). The third rectangle
    // does not start at the origin, so a paste that used only its width and height would land at
    // (400, 300) and not at (1400, 700).
    const struct {
        RECT target;
        int shiftX, shiftY;
        CPoint centre;
    } cases[] = {
        { { 0, 0, 800, 600 }, 0, 0, { 400, 300 } },
        { { 0, 0, 800, 600 }, 30, -20, { 430, 280 } },
        { { 1000, 400, 1800, 1000 }, 0, 0, { 1400, 700 } },
    };
    for (const auto& c : cases) {
        Target()->RemoveAllObjects(true, true);
        ASSERT_EQ(
            1, doc.Clipboard().Paste(clip.data(), clip.size(), Target(), c.target, true, true, c.shiftX, c.shiftY));
        const CPoint centre
            = Target()->GetObjects().GetAt(Target()->GetObjectCount() - 1)->GetBoundingRect().CenterPoint();
        // One unit of slack allows for rounding to whole units when a centre is worked out.
        EXPECT_NEAR(c.centre.x, centre.x, 1) << c.target.left;
        EXPECT_NEAR(c.centre.y, centre.y, 1) << c.target.top;
    }
}

TEST_F(ClipboardPayloadTest, AnObjectThatWouldLeaveThePageKeepsItsPlace)
{
    // Read from the source page but used for the target as well: neither page is given a size of
    // its own here.
    const CSize size = doc.GetPageSize(Source()->GetPageId());
    // Its centre sits on the page's right edge: 15 units more and it would be off the page.
    AddStroke(Source(), size.cx - 10, 100, size.cx + 10, 120);
    Source()->AddToSelection(Source()->GetObjects().GetAt(0), false);
    ASSERT_EQ(1, Paste(CopySelection(), Target()));
    EXPECT_EQ(Source()->GetObjects().GetAt(0)->GetRect(), Target()->GetObjects().GetAt(0)->GetRect());
}

TEST_F(ClipboardPayloadTest, OnlyLockedObjectsMakeAnEmptyClipAndPicturesArriveWhole)
{
    CWBMouseStroke* locked = AddStroke(Source(), 10, 10, 50, 50);
    locked->SetLocked(true);
    Source()->AddToSelection(locked, false);
    // Zero and not -1: a clip without objects is sound, it just has nothing to paste.
    EXPECT_EQ(0, Paste(CopySelection(), Target()));

    // A picture selected beside a stroke (a cut takes both off the page): the paste brings the
    // picture back with its pixels, its link and an id of its own.
    Source()->ClearSelection(false);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    CTempDir dir;
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("red.png"))));
    ASSERT_TRUE(doc.InsertPictureFiles({ dir.Path("red.png") }, 200, 200, Source()->GetPageId()));
    // The new picture is looked up as the last object on the page, behind the locked stroke that
    // is already there.
    auto* picture = dynamic_cast<CWBImageObject*>(Source()->GetObjects().GetAt(Source()->GetObjectCount() - 1));
    ASSERT_NE(nullptr, picture);
    picture->SetHyperlink(CString(u"http://example.org/lesson"));
    Source()->AddToSelection(picture, false);
    // Added after the picture, so the picture comes first in page order and is found at index 0 on
    // the target page.
    Source()->AddToSelection(AddStroke(Source(), 20, 20, 60, 60), false);
    EXPECT_EQ(2, Paste(CopySelection(), Target()));
    ASSERT_EQ(2, Target()->GetObjectCount());
    const auto* pasted = dynamic_cast<CWBImageObject*>(Target()->GetObjects().GetAt(0));
    ASSERT_NE(nullptr, pasted);
    EXPECT_NE(picture->GetObjectId(), pasted->GetObjectId());
    EXPECT_EQ(picture->GetPicture().GetPixelSize(), pasted->GetPicture().GetPixelSize());
    EXPECT_EQ(picture->GetRect().Width(), pasted->GetRect().Width());
    EXPECT_EQ(CString(u"http://example.org/lesson"), pasted->GetHyperlink());
}

TEST_F(ClipboardPayloadTest, HostileClipsPasteNothing)
{
    SelectGroupAndLocked();
    const Bytes good = CopySelection();
    CWBObject* stroke = Source()->GetObjects().GetAt(0);
    CWBObject plain(doc.NewObjectId(), 0, 0, 0, 0, 10, 10, 0);
    const CGroupMap noGroups;
    // Writes the given objects straight into a clip, past the page and its selection, so that it
    // can hold what a copy would not put there: the plain base class, or the same object twice.
    const auto clipOf = [&](std::initializer_list<CWBObject*> objects) {
        return CClipboardPayload::ToBytes(INT_MIN, INT_MIN, std::vector<CWBObject*>(objects), noGroups);
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        { "empty", {} },
        { "head only", ClipHead(1).bytes },
        { "count beyond the cap", ClipHead(CClipboardPayload::kMaxObjects + 1).bytes },
        { "count beyond the bytes", ClipHead(5000).u16(0).bytes },
        { "unknown class", ClipHead(1).cls("CWBUnknownThing").u32(0).bytes },
        { "a page is no page object", ClipHead(1).cls("CPage").u32(0).bytes },
        { "the plain base class", clipOf({ &plain }) },
        { "a null reference", ClipHead(1).u16(0).u16(0).bytes },
        { "one object named twice", clipOf({ stroke, stroke }) },
    };
    for (const auto& c : cases) {
        // Read is tried on its own as well as through Paste, so that the refusal is seen to come
        // from reading the bytes and not from a later step of the paste.
        EXPECT_FALSE(CClipboardPayload::Read(c.bytes)) << c.name;
        EXPECT_EQ(-1, Paste(c.bytes, Target())) << c.name;
        EXPECT_EQ(0, Target()->GetObjectCount()) << c.name;
    }
    // Every cut of a sound clip is refused whole.
    for (size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(-1, Paste(cut, Target())) << length;
    }
    EXPECT_EQ(0, Target()->GetObjectCount());
    // Groups are checked besides objects, since a refused clip could otherwise leave empty groups
    // on the page.
    EXPECT_TRUE(Target()->GetGroupMap().GetParents().empty());
}

TEST_F(ClipboardPayloadTest, ADropWithoutAMappedPointCopiesInPlaceAndFarDropsDoNotOverflow)
{
    AddStroke(Source(), 100, 100, 200, 200);
    Source()->AddToSelection(Source()->GetObjects().GetAt(0), false);
    const CRect source = Source()->GetObjects().GetAt(0)->GetRect();
    // A drop at INT_MIN has no mapped point and copies in place; from (100, 100) to (140, 160)
    // moves by (40, 60). In the last two cases the distance is about 2 to the power 32, more than
    // an int can hold, and the copy stays where it was. The last one drops at INT_MIN + 1 because
    // INT_MIN would be taken for the missing point.
    const struct {
        int startX, startY, dropX, dropY;
        CPoint moved;
    } cases[] = {
        { 100, 100, INT_MIN, INT_MIN, { 0, 0 } }, { 100, 100, 140, 160, { 40, 60 } },
        { INT_MIN, INT_MIN, INT_MAX, INT_MAX, { 0, 0 } },
        { INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1, { 0, 0 } }, // no fraction of it stays on the page
    };
    for (const auto& c : cases) {
        Target()->RemoveAllObjects(true, true);
        // Copies the source page's selection, which outlives each round, so only the target page
        // has to be emptied between cases.
        ASSERT_TRUE(doc.Clipboard().CopyScaled(
            Source()->GetPageId(), Target()->GetPageId(), c.startX, c.startY, c.dropX, c.dropY));
        ASSERT_EQ(1, Target()->GetObjectCount());
        EXPECT_EQ(source + c.moved, Target()->GetObjects().GetAt(0)->GetRect()) << c.dropX;
    }
    Source()->ClearSelection(false);
    // With nothing selected there is nothing to copy, and the call says so by returning false.
    EXPECT_FALSE(doc.Clipboard().CopyScaled(Source()->GetPageId(), Target()->GetPageId(), 0, 0, 10, 10));
}

} // namespace
