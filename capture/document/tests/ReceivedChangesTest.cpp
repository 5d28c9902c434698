/*
 * Feeds byte messages, built with the network record types, to SReceivedRecords::ApplyPageChange
 * and checks what they do to a page of test objects. The fixture fills the page and clears its
 * undo history, so every undo step a test finds comes from a message. A message that names
 * something unknown must return false and leave order, undo and groups as they were, while an
 * accepted order, placement or deletion can be undone. A painting listener checks that a moved
 * object is drawn again only after it has left its old place. The last test needs no page and
 * looks at how a received crop is converted.
 */
#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBMouseStroke.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetMsgShapes.h"

#include "capture/document/tests/ReceivingTestFakes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace page_test;
namespace net = kavro::meetings;

namespace {

constexpr uint32_t kPage = 1;
// As the lower neighbour in an order message this stands for no neighbour at all: the object goes
// to the bottom of its layer.
constexpr uint32_t kNone = 0xFFFFFFFF;

class ReceivedChanges : public ::testing::Test {
protected:
    // Leaves five objects, from bottom to top: strokes at index 0 to 2, the picture at 3 and an
    // image on the private layer at 4. The tests use these indices directly, so adding or
    // reordering objects here changes what they mean.
    ReceivedChanges()
        : page(kPage, &document, true)
    {
        for (int i = 0; i < 3; ++i)
            Add(CWBObject::kTypeMouseStroke, 0);
        picture = Add(CWBObject::kTypeImage, 0);
        Add(CWBObject::kTypeImage, CLayerList::kPrivateLayer);
        // Adding the objects may have left undo steps; with those gone, CanUndo is false until a
        // message is applied.
        page.GetUndoManager().Clear();
    }

    // The left edge follows from the number of objects already there, so they stand side by side:
    // the picture, added fourth, gets 20 * 3 = 60 and the rectangle (60, 0, 70, 10).
    CTestObject* Add(int32_t type, int layer)
    {
        const int x = 20 * page.GetObjectCount();
        auto* object = new CTestObject(document.NewObjectId(), type, CRect(x, 0, x + 10, 10), layer);
        page.AddObject(object, false, 0, -1);
        return object;
    }
    // Looks the id up in the present order, so the same index can give another id after a reorder.
    // Tests that reorder more than once take Ids() first.
    uint32_t Id(int index) const { return page.GetObjects().GetAt(index)->GetObjectId(); }
    bool Apply(const std::vector<uint8_t>& message) { return SReceivedRecords::ApplyPageChange(page, message); }

    static std::vector<uint8_t> Order(uint32_t pageId, uint32_t lower, uint32_t object)
    {
        net::SNetMsg63 m;
        m.pageId = pageId;
        m.lowerObjectId = lower;
        m.count = 1;
        m.objectId = object;
        return m.Build();
    }
    static std::vector<uint8_t> Placement(uint32_t pageId, uint32_t object)
    {
        net::SNetMsg62 m;
        m.part.objectId = object;
        m.part.pageId = pageId;
        // The record holds both horizontal edges first, so these numbers arrive as CRect(100, 50,
        // 300, 250).
        m.part.rect = { 100, 300, 50, 250 }; // left, right, top, bottom
        m.part.angle = 4500;
        return m.Build();
    }
    static std::vector<uint8_t> GroupParent(uint32_t pageId, int32_t group, int32_t parent)
    {
        net::SNetMsgPair4 m;
        m.type = 152;
        // The cast turns a parent of -1 into 0xFFFFFFFF, the value that dissolves the group; 0
        // makes it a group without a parent.
        m.values = { 0, pageId, static_cast<uint32_t>(group), static_cast<uint32_t>(parent) };
        return m.Build();
    }
    static std::vector<uint8_t> Members(uint32_t pageId, int32_t group, std::vector<uint32_t> ids)
    {
        net::SNetMsg153 m;
        m.pageId = pageId;
        m.groupId = static_cast<uint32_t>(group);
        m.items = std::move(ids);
        return m.Build();
    }

    static std::vector<uint8_t> Deleted(std::vector<uint32_t> ids)
    {
        net::SNetMsgObjectsDeleted m;
        m.pageId = kPage;
        m.objectIds = std::move(ids);
        return m.Build();
    }

    // The ids from bottom to top, so comparing two lists compares the stacking order as well as
    // the contents.
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (CObject* item : page.GetObjects())
            ids.push_back(static_cast<CWBObject*>(item)->GetObjectId());
        return ids;
    }

    // Declared before the page because the page is built with its address, and members are built
    // in the order of declaration.
    CReceivingPageDocument document;
    CPage page;
    CTestObject* picture = nullptr;
};

TEST_F(ReceivedChanges, MessagesNamingWhatIsNotHereChangeNothing)
{
    const uint32_t other = kPage + 1;
    std::vector<uint8_t> turnedOver = Placement(kPage, picture->GetObjectId());
    // Each edge takes two bytes, so two swaps exchange the edges whole: left 100 and right 300
    // become left 300 and right 100. The picture and the page are known, so only the reversed
    // rectangle can be the reason for refusal.
    std::swap(turnedOver[10], turnedOver[12]); // left and right exchanged
    std::swap(turnedOver[11], turnedOver[13]);
    const std::vector<std::vector<uint8_t>> ignored = {
        Order(other, kNone, Id(2)), // another page
        Order(kPage, kNone, 0x12345), // unknown object
        Order(kPage, 0x12345, Id(2)), // unknown neighbour
        Order(kPage, Id(2), Id(2)), // its own neighbour
        Placement(kPage, Id(0)), // not a picture
        Placement(kPage, 0x12345),
        turnedOver,
        Members(kPage, 777, { Id(0) }), // unknown group
        GroupParent(other, 700, 0),
        Deleted({ 0x12345 }),
        { 63, 0, 0 }, // cut short
        { 200, 1, 2, 3 }, // not a page change
        {},
    };
    const std::vector<uint32_t> before = Ids();
    for (const auto& message : ignored) {
        // All messages run against the same page, and the state is checked after each one, so a
        // failure points at the message that caused it.
        EXPECT_FALSE(Apply(message)) << "type " << (message.empty() ? -1 : message[0]);
        EXPECT_EQ(Ids(), before);
        EXPECT_FALSE(page.GetUndoManager().CanUndo());
        // No group may come into being either: members sent for the unknown group 777 don't create
        // it, and neither does a parent message meant for another page.
        EXPECT_EQ(page.GetGroupMap().GetCount(), 0);
    }
    EXPECT_EQ(picture->GetRect(), CRect(60, 0, 70, 10));
}

TEST_F(ReceivedChanges, OrderMessagePlacesTheObjectAboveItsNeighbourAndIsUndoable)
{
    const std::vector<uint32_t> before = Ids();
    // With the ids numbered 0 to 4, putting 3 above 0 gives 0, 3, 1, 2, 4. Sending 2 to the bottom
    // then gives 2, 0, 3, 1, 4. The two undo calls take these back in reverse, one step for each
    // message.
    ASSERT_TRUE(Apply(Order(kPage, before[0], before[3])));
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { before[0], before[3], before[1], before[2], before[4] }));
    ASSERT_TRUE(Apply(Order(kPage, kNone, before[2])));
    EXPECT_EQ(Ids()[0], before[2]);
    EXPECT_TRUE(page.Undo());
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(Ids(), before);
}

TEST_F(ReceivedChanges, OrderToTheBottomStaysAboveTheBackground)
{
    auto* background = new CTestObject(1, CWBObject::kTypeBackground, CRect(0, 0, 100, 100));
    // Put straight into the list at the bottom, which moves the others up by one: index 4 is now
    // the picture and no longer the private image.
    page.GetObjects().InsertAt(0, background);
    ASSERT_TRUE(Apply(Order(kPage, kNone, Id(4))));
    EXPECT_EQ(page.GetObjects().GetAt(0), background);
    EXPECT_EQ(page.GetObjects().GetAt(1), picture);
}

TEST_F(ReceivedChanges, OrderToTheBottomIsTheBottomOfTheObjectsOwnLayer)
{
    // A page keeps each layer's objects together; the sender names the lowest of the layer.
    CTestObject* first = Add(CWBObject::kTypeMouseStroke, 1);
    CTestObject* second = Add(CWBObject::kTypeMouseStroke, 1);
    const INT_PTR firstAt = page.GetObjects().IndexOf(first);
    // Makes sure that the two are neighbours with the first below; otherwise the positions
    // expected after the move would prove nothing.
    ASSERT_EQ(page.GetObjects().IndexOf(second), firstAt + 1);
    ASSERT_TRUE(Apply(Order(kPage, kNone, second->GetObjectId())));
    // The second takes the first's position and not index 0, where the default layer's objects
    // are.
    EXPECT_EQ(page.GetObjects().IndexOf(second), firstAt);
    EXPECT_EQ(page.GetObjects().IndexOf(first), firstAt + 1);
}

TEST_F(ReceivedChanges, PlacementOfAPictureIsAppliedAndRecorded)
{
    ASSERT_TRUE(Apply(Placement(kPage, picture->GetObjectId())));
    EXPECT_EQ(picture->GetRect(), CRect(100, 50, 300, 250));
    EXPECT_EQ(picture->GetAngle(), 4500);
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(picture->GetRect(), CRect(60, 0, 70, 10));
}

TEST_F(ReceivedChanges, TaggedPropsTimeStampsAndLinksReachTheObject)
{
    const net::SNetMsg59Item items[]
        = { { kavro::meetings::SNetObjectProps::kTagLocked, net::SNetMsg59::kBytes, { 1 } } };
    auto props = net::SNetMsg59::Build(Id(1), kPage, items);
    // Build leaves the numbers in host order, and ToNet turns them in place into the form that
    // Apply expects.
    net::SNetMsg59::ToNet(props.data(), props.size());
    EXPECT_TRUE(Apply(props));
    EXPECT_TRUE(page.GetObjects().GetAt(1)->IsLocked());

    net::SNetMsgTriple time;
    time.type = 148;
    time.values = { Id(2), kPage, 4321 };
    EXPECT_TRUE(Apply(time.Build()));
    EXPECT_EQ(page.GetObjects().GetAt(2)->GetTimeStamp(), 4321);

    // Drops anything sent before, so the check below concerns the link alone.
    document.packets.clear();
    net::SNetMsg149 link;
    link.objectId = Id(0);
    link.pageId = kPage;
    link.link = u"http://a.example";
    EXPECT_TRUE(Apply(link.Build()));
    EXPECT_EQ(page.GetObjects().GetAt(0)->GetHyperlink(), CString(u"http://a.example"));
    EXPECT_TRUE(document.packets.empty()); // a peer's change is not sent back
}

TEST_F(ReceivedChanges, DeletionByAPeerCanBeUndoneAsOneStep)
{
    const std::vector<uint32_t> before = Ids();
    // An unknown id among known ones is passed over and the rest are deleted, whereas a message
    // with nothing but unknown ids is refused. One undo brings both objects back to their old
    // places.
    EXPECT_TRUE(Apply(Deleted({ before[1], before[2], 0x999 })));
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { before[0], before[3], before[4] }));
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(Ids(), before);
}

TEST_F(ReceivedChanges, GroupParentsNeverFormALoop)
{
    ASSERT_TRUE(Apply(GroupParent(kPage, 10, 0)));
    ASSERT_TRUE(Apply(GroupParent(kPage, 11, 10)));
    ASSERT_TRUE(Apply(GroupParent(kPage, 12, 11)));
    // The chain is 12 under 11 under 10, so 12 as the parent of 10 would close a ring and a walk
    // to the top group would not end.
    EXPECT_FALSE(Apply(GroupParent(kPage, 10, 12))); // 10 would be below itself
    EXPECT_FALSE(Apply(GroupParent(kPage, 11, 11)));
    EXPECT_EQ(page.GetGroupMap().GetParent(10), 0);
    EXPECT_EQ(page.GetGroupMap().GetTopGroup(12), 10);
    ASSERT_TRUE(Apply(Members(kPage, 12, { Id(0), Id(1), 0x999 })));
    // The object is a member of 12, and the walk up goes 12, 11, 10. The unknown member 0x999 did
    // not stop the others from joining.
    EXPECT_EQ(page.GetTopGroupOf(page.GetObjects().GetAt(1)), 10);
    ASSERT_TRUE(Apply(GroupParent(kPage, 11, -1)));
    EXPECT_FALSE(page.GetGroupMap().IsGroup(11));
}

// The page views as the screen shows them: an area waits until a repaint is asked for now (or
// the event loop comes back) and is then drawn with the object where it lies at that moment.
class CPaintingViews : public IModelChangeListener {
public:
    explicit CPaintingViews(const CWBObject& object)
        : m_object(object)
    {
    }
    // Kinds other than a rectangle or nothing count as the whole page, written as a rectangle
    // large enough to contain any area used here. A request to update now paints everything
    // waiting, including areas told earlier.
    void OnAreaChanged(const CPage&, const SArea& area) override
    {
        if (area.kind == SArea::kRect)
            m_waiting.push_back(area.rect);
        else if (area.kind != SArea::kNothing)
            m_waiting.push_back(CRect(-100000, -100000, 100000, 100000));
        if (area.updateNow)
            Paint();
    }
    void Paint()
    {
        // The object's extent is read at painting time and not when the area was told; that
        // difference is what the test measures.
        for (const CRect& area : m_waiting)
            m_painted.push_back({ area, m_object.GetDrawnExtent() });
        m_waiting.clear();
    }
    // Where the object lay when the whole of the area was last drawn; none when it never was.
    std::optional<CRect> ObjectWhenLastDrawn(const CRect& area) const
    {
        // Searched from the newest painting back. A painting counts only if its one rectangle
        // contains the whole area; several partial ones are not added together.
        for (auto it = m_painted.rbegin(); it != m_painted.rend(); ++it) {
            const CRect& drawn = it->first;
            if (drawn.left <= area.left && drawn.top <= area.top && drawn.right >= area.right
                && drawn.bottom >= area.bottom)
                return it->second;
        }
        return std::nullopt;
    }

private:
    const CWBObject& m_object;
    std::vector<CRect> m_waiting;
    std::vector<std::pair<CRect, CRect>> m_painted;
};

TEST_F(ReceivedChanges, APeersMoveDrawsTheOldPlaceAgainOnceTheObjectHasLeftIt)
{
    // Drawn at once before the change, the old place showed the object still lying there, and
    // only the new place was drawn after it: the participant saw the object twice.
    auto* stroke = new CWBMouseStroke(document.NewObjectId(), 4, 0x0000FF, 10, 100);
    stroke->AddPoint(60.f, 120.f);
    page.AddObject(stroke, false, 0, -1);
    // The lowest byte comes first: D0 07 is 0x07D0, or 2000 tenths, and 2C 01 is 0x012C, or 300
    // tenths.
    const net::SNetMsg59Item offset[] = { { net::SNetObjectProps::kTagOffset, net::SNetMsg59::kTwoU32,
        { 0xD0, 0x07, 0, 0, 0x2C, 0x01, 0, 0 } } }; // 200 and 30, in tenths, host order
    auto moveStroke = net::SNetMsg59::Build(stroke->GetObjectId(), kPage, offset);
    net::SNetMsg59::ToNet(moveStroke.data(), moveStroke.size());
    const struct {
        const char* what;
        CWBObject* object;
        std::vector<uint8_t> message;
    } cases[] = {
        { "a picture's placement", picture, Placement(kPage, picture->GetObjectId()) },
        { "a stroke's offset", stroke, moveStroke },
    };
    for (const auto& c : cases) {
        CPaintingViews views(*c.object);
        document.changes.Subscribe(views);
        const CRect before = c.object->GetDrawnExtent();
        EXPECT_TRUE(Apply(c.message)) << c.what;
        views.Paint(); // the event loop's turn
        // Done before the first ASSERT of this turn, so that a failure there can't leave the
        // document with a listener that has gone out of scope.
        document.changes.Unsubscribe(views);
        // If the object had not moved, the last check would compare equal extents and pass without
        // showing anything.
        ASSERT_NE(c.object->GetDrawnExtent(), before) << c.what;
        const std::optional<CRect> shown = views.ObjectWhenLastDrawn(before);
        ASSERT_TRUE(shown.has_value()) << c.what << ": the old place is never drawn again";
        EXPECT_EQ(*shown, c.object->GetDrawnExtent()) << c.what << ": the old place still shows the object";
    }
}

// The four numbers are x, y, width and height. In the first case y and height give 313 + 9688 =
// 10001, in the third x and width give 9999 + 2 = 10001, both one step past the edge. The
// conversion must bring the sum back to at most 1 so that the crop can still be stored.
TEST(ReceivedCrop, ACropToThePicturesEdgeStaysWithinItAfterTravelling)
{
    // 0.03125 + 0.96875 is the edge; rounded to ten-thousandths each they pass it.
    const struct {
        std::array<int32_t, 4> sent;
        bool storable;
    } cases[] = {
        { { 500, 313, 9000, 9688 }, true }, { { 0, 0, 10000, 10000 }, true }, { { 9999, 0, 2, 10000 }, true },
        { { 5000, 5000, 0, 100 }, false }, // nothing left of the picture: still refused
    };
    for (const auto& c : cases) {
        net::SNetObjectProps record;
        record.crop = c.sent;
        const SWBReceivedProps props = SReceivedRecords::Props(record);
        // The conversion returns a crop even for the case with no width; it is IsStorableCrop that
        // turns that one down.
        ASSERT_TRUE(props.crop.has_value());
        EXPECT_LE(props.crop->x + props.crop->width, 1.0f) << c.sent[0];
        EXPECT_LE(props.crop->y + props.crop->height, 1.0f) << c.sent[1];
        EXPECT_EQ(c.storable, CWBBitmapBase::IsStorableCrop(*props.crop)) << c.sent[0] << "," << c.sent[1];
    }
}

} // namespace
