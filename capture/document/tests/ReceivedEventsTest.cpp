// What another participant's records do to a page is told as the same changes a local edit
// tells, from a peer, and the page views are told the areas to draw again: where the object was
// and where it is now.

#include "DocTestSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "platform/gdi/Rgn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace received_events_test {

using namespace doc_test;
namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;
using SChange = IModelChangeListener::SChange;

// Notes the model's changes as "name from" and what the views are told to draw again.
class CHeard : public IModelChangeListener {
public:
    void OnObjectAdded(const SChange& c, const CWBObject&, const CPage&) override { Note("added", c); }
    bool OnObjectStateChanged(const SChange& c, const CWBObject&, int) override
    {
        Note("state", c);
        return false;
    }
    void OnObjectsDeleted(const SChange& c, int, std::span<const SObjectRef>) override { Note("deleted", c); }
    void OnObjectOrderChanged(const SChange& c, const CWBObject&, int, int32_t) override { Note("order", c); }
    void OnObjectLinkChanged(const SChange& c, const CWBObject&, int, const CString&) override { Note("link", c); }
    void OnGroupParentChanged(const SChange& c, int, int32_t, int32_t) override { Note("group parent", c); }
    void OnGroupMembersChanged(const SChange& c, int, int32_t, std::span<const SObjectRef>) override
    {
        Note("group members", c);
    }
    void OnGroupLinkChanged(const SChange& c, int, int32_t, const CString&) override { Note("group link", c); }
    void OnLayerAdded(const SChange& c, const CPage&, int) override { Note("layer added", c); }
    void OnStrokeStarted(const SChange& c, const CWBStroke&, int, const SWBPoint&) override
    {
        Note("stroke started", c);
    }
    // A region is noted by its bounding box, so the list holds plain rectangles only. Areas of
    // other kinds are not noted.
    void OnAreaChanged(const CPage&, const SArea& area) override
    {
        if (area.kind == SArea::kRect) {
            areas.push_back(area.rect);
        } else if (area.kind == SArea::kRegion) {
            RECT box {};
            area.region->GetRgnBox(&box);
            areas.push_back(box);
        }
    }
    // Whether the areas told cover the rectangle.
    bool Covered(const CRect& rect) const
    {
        CRgn left;
        left.CreateRectRgnIndirect(&rect);
        for (const RECT& area : areas) {
            CRgn one;
            one.CreateRectRgnIndirect(&area);
            left.CombineRgn(&left, &one, RGN_DIFF);
        }
        // What is left lies inside the rectangle, so RectInRegion is true as long as any piece
        // remains.
        return !left.RectInRegion(&rect);
    }

    std::vector<std::string> heard;
    std::vector<RECT> areas;

private:
    void Note(const char* what, const SChange& c)
    {
        // Indexed by the numeric value of the origin, so the words must stay in the order of that
        // enumeration.
        static const char* const kFrom[] = { "here", "undo", "peer", "file" };
        heard.push_back(std::string(what) + " from " + kFrom[static_cast<int>(c.origin)]);
    }
};

// A participant's page with a shape, a text box and a linked group the host made.
struct SParticipantPage {
    // The page is built up first and the listener is subscribed last, so that it hears the
    // received message and nothing of the setup.
    SParticipantPage()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.OnUserIdAssigned(2);
        doc.inMeeting = true;
        // Ids are given by hand from kHostObject on instead of being drawn from the document, so
        // the messages can name these objects by fixed numbers.
        shape = new CWBShape(kHostObject, 0, 0, model_test::Style(SShapeStyle::kRectangle, 0));
        shape->SetStartPoint(100, 100);
        shape->SetEndPoint(200, 160);
        shape->UpdateRectFromEndpoints();
        Page()->AddObject(shape, false, 0, -1);
        box = new CWBText(kHostObject + 1, 300, 100, 300, 100, 500, 160, CString(u"the host's words"), 0x0000FF,
            CWBText::kNoColour, CWBText::kNoColour, model_test::Font(-16), 0);
        Page()->AddObject(box, false, 0, -1);
        // Added last, so it is the top object; the order message names it as the neighbour to be
        // placed above.
        auto* other = new CWBShape(kHostObject + 2, 0, 0, model_test::Style(SShapeStyle::kRectangle, 0));
        other->SetStartPoint(600, 100);
        other->SetEndPoint(650, 150);
        other->UpdateRectFromEndpoints();
        Page()->AddObject(other, false, 0, -1);
        // The group's id is passed in here, while a caller that passes 0 works with the id
        // returned. Either way the returned value is the one to use afterwards.
        group = Page()->GroupObjects({ box, other }, static_cast<int32_t>(kHostObject + 3));
        Page()->GetUndoManager().Clear();
        // Areas still waiting from the setup are told now, while nobody listens; otherwise they
        // could make Covered true without the message having done anything.
        Page()->FlushRedraw(false, false);
        doc.SubscribeToChanges(heard);
    }
    // The body of a destructor runs before the members go, so the listener is taken off while both
    // it and the document still exist.
    ~SParticipantPage() { doc.UnsubscribeFromChanges(heard); }
    CPage* Page() { return doc.GetCurrentPage(); }
    uint32_t PageId() { return static_cast<uint32_t>(Page()->GetPageId()); }
    // Goes through the meeting's own queue instead of applying the record directly: the packet is
    // queued, the queue is processed, and the flush then has the page tell the areas it was
    // holding back, so the checks can follow at once.
    void Receive(const Bytes& message)
    {
        doc.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
        doc.Meeting().ProcessQueuedPackets(-1, false);
        Page()->FlushRedraw(false, false);
    }

    static constexpr uint32_t kHostObject = 0x00010001;
    // The document takes the host's address, so the host comes first. The listener comes after the
    // document and would be destroyed before it, which is why it has to be unsubscribed.
    CFakeHost host;
    MeetingDoc doc;
    CHeard heard;
    CWBShape* shape = nullptr;
    CWBText* box = nullptr;
    int32_t group = 0;
};

// Each message has to produce the one expected change, and whatever else is heard must also come
// from the peer. A change marked as made here would look like a local edit to the other listeners.
TEST(ReceivedEvents, APeersChangeIsToldAsTheSameChangeFromAPeerAndDrawnAgainWhereItWasAndIs)
{
    using Make = std::function<Bytes(SParticipantPage&)>;
    // The first two entries must remain the moved shape and the changed text box, because the loop
    // at the end picks them by index.
    const struct {
        const char* what;
        Make message;
        std::string heard;
    } cases[] = {
        { "17: the host's shape moved",
            [](SParticipantPage& p) {
                net::SNetMsg16 m;
                // The same record serves for a new shape and for a changed one. The type set here
                // makes it a change; the case of the new shape leaves the type at its default.
                m.type = msg::kShapeChanged;
                m.objectId = p.shape->GetObjectId();
                m.pageId = p.PageId();
                m.shapeKind = SShapeStyle::kRectangle;
                // Far from the old end points (100, 100) and (200, 160), so the old and new places
                // don't overlap and each must be told to the views.
                m.endPoints = { 400, 300, 480, 380 };
                return m.Build();
            },
            "state from peer" },
        { "57: the host's text box changed",
            [](SParticipantPage& p) {
                net::SNetMsg46 m;
                m.type = msg::kText2;
                // After the two ids the coordinates come in the order the constructor took them:
                // the top goes from 100 to 400 and the right edge from 500 to 520.
                m.values = { p.box->GetObjectId(), p.PageId(), 300, 400, 300, 400, 520, 470 };
                m.text = u"other words";
                return m.Build();
            },
            "state from peer" },
        { "59: the shape locked",
            [](SParticipantPage& p) {
                const net::SNetMsg59Item item { net::SNetObjectProps::kTagLocked, net::SNetMsg59::kBytes, { 1 } };
                Bytes m = net::SNetMsg59::Build(p.shape->GetObjectId(), p.PageId(), { &item, 1 });
                net::SNetMsg59::ToNet(m.data(), m.size());
                return m;
            },
            "state from peer" },
        { "63: the shape put on top",
            [](SParticipantPage& p) {
                net::SNetMsg63 m;
                m.pageId = p.PageId();
                // The shape starts at the bottom of shape, text box, second shape. Placing it
                // above the last of these makes it the top object.
                m.lowerObjectId = SParticipantPage::kHostObject + 2;
                m.count = 1;
                m.objectId = p.shape->GetObjectId();
                return m.Build();
            },
            "order from peer" },
        { "56: the shape deleted",
            [](SParticipantPage& p) {
                net::SNetMsgObjectsDeleted m;
                m.pageId = p.PageId();
                m.objectIds = { p.shape->GetObjectId() };
                return m.Build();
            },
            "deleted from peer" },
        { "149: a link on the shape",
            [](SParticipantPage& p) {
                net::SNetMsg149 m;
                m.objectId = p.shape->GetObjectId();
                m.pageId = p.PageId();
                m.link = u"http://example.org/";
                return m.Build();
            },
            "link from peer" },
        { "149: a link on the group",
            [](SParticipantPage& p) {
                net::SNetMsg149 m;
                // The message is the same as for an object's link; only the id tells them apart.
                // With the group's id in that field, the change must be heard as one of the group
                // and not of an object.
                m.objectId = static_cast<uint32_t>(p.group);
                m.pageId = p.PageId();
                m.link = u"http://example.org/";
                return m.Build();
            },
            "group link from peer" },
        { "152: the group released",
            [](SParticipantPage& p) {
                net::SNetMsgPair4 m;
                m.type = msg::kPageValuePair;
                // 0xFFFFFFFF is -1 as a group's parent and releases the group. Listeners hear this
                // as a change of parent, not as a deletion.
                m.values = { 0, p.PageId(), static_cast<uint32_t>(p.group), 0xFFFFFFFF };
                return m.Build();
            },
            "group parent from peer" },
        { "153: the shape taken into the group",
            [](SParticipantPage& p) {
                net::SNetMsg153 m;
                m.pageId = p.PageId();
                m.groupId = static_cast<uint32_t>(p.group);
                m.items = { p.shape->GetObjectId() };
                return m.Build();
            },
            "group members from peer" },
        { "16: a new shape",
            [](SParticipantPage& p) {
                net::SNetMsg16 m;
                // An id that the page doesn't hold yet, so the record adds an object instead of
                // meeting an existing one.
                m.objectId = 0x00030001;
                m.pageId = p.PageId();
                m.shapeKind = SShapeStyle::kRectangle;
                m.endPoints = { 10, 500, 90, 580 };
                return m.Build();
            },
            "added from peer" },
        { "47: a new stroke",
            [](SParticipantPage& p) {
                net::SNetMsgPair6Ex m;
                m.type = msg::kStrokeStart;
                // Only the start of the stroke is sent, with no points after it, so the change
                // expected is a stroke started and not an object added.
                m.values = { 0x00030002, p.PageId(), 10, 10, 0xFF, 3 };
                return m.Build();
            },
            "stroke started from peer" },
        { "136: a new layer",
            [](SParticipantPage& p) {
                net::SNetMsgLayerInfo m;
                m.pageId = p.PageId();
                m.layerId = 7;
                // An owner other than user 2, the participant of this page, so the layer is
                // somebody else's.
                m.owner = 3;
                m.name = u"theirs";
                return m.Build();
            },
            "layer added from peer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each message, since several of them act on the same shape or group: once
        // deleted, for example, the shape could not take a link.
        SParticipantPage page;
        page.Receive(c.message(page));
        // The expected change has to be among those heard, at any position, because one message
        // may be told as more than one change.
        EXPECT_NE(std::find(page.heard.heard.begin(), page.heard.heard.end(), c.heard), page.heard.heard.end());
        for (const std::string& heard : page.heard.heard)
            EXPECT_NE(heard.find("from peer"), std::string::npos) << heard;
    }
    // The views draw again where a moved shape or text box lay and where it lies now.
    for (int which = 0; which < 2; ++which) {
        SParticipantPage page;
        // The cast gives both branches of the choice a common type.
        CWBObject* object = which == 0 ? static_cast<CWBObject*>(page.shape) : page.box;
        // Read before the message arrives, because afterwards the object knows only its new place.
        const CRect before = object->GetDrawnExtent();
        page.Receive(cases[which].message(page));
        const CRect after = object->GetDrawnExtent();
        // If the message had moved nothing, old and new place would be the same and the two checks
        // below would test one area twice.
        ASSERT_NE(before, after) << cases[which].what;
        EXPECT_TRUE(page.heard.Covered(before)) << cases[which].what;
        EXPECT_TRUE(page.heard.Covered(after)) << cases[which].what;
    }
}

} // namespace received_events_test
