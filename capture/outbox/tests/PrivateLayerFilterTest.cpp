// The outbox's entry: every change that concerns the private layer stops there, a change that
// names private objects among others goes on without them, and shared changes pass unchanged.

#include "capture/outbox/PrivateLayerFilter.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/outbox/MeetingOutbox.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;
using Ref = IModelChangeListener::SObjectRef;
using SChange = IModelChangeListener::SChange;

constexpr int kPrivate = CLayerList::kPrivateLayer;
constexpr int kShared = CLayerList::kDefaultLayer;

// Joins the real filter and the real outbox to a recording road, with one page that holds stroke
// 0x101 on the shared layer and 0x102 on the private one. The page is not connected to the entry:
// the tests call the entry's listener methods themselves, so every packet on the road comes from a
// call the test made.
class PrivateLayerFilter : public ::testing::Test {
protected:
    PrivateLayerFilter()
    {
        page.SetPageId(7);
        page.GetLayers().EnsureDefaultLayers();
        for (int layer : { kShared, kPrivate }) {
            auto* stroke = new CWBMouseStroke(layer == kShared ? 0x101u : 0x102u, 4, 0, 10, 10);
            stroke->AddPoint(20, 20);
            stroke->SetLayerId(layer);
            page.GetObjects().Add(stroke);
        }
    }
    // Any layer but the shared one gives the private stroke. The result is dereferenced without a
    // check, so both strokes have to stay on the page under these ids.
    CWBObject& On(int layer) { return *page.FindObjectById(layer == kShared ? 0x101u : 0x102u); }
    // A change on the layer, from where the test says.
    SChange Change(int layer) const
    {
        SChange change = SChange::OnLayer(layer);
        change.origin = origin;
        return change;
    }
    // The type bytes of what reached the road, in order.
    std::string Sent() const
    {
        // Joins the type bytes with blanks, so packets of types 16 and 63 give "16 63" and a
        // silent road gives an empty string. It reads the first byte of each packet and therefore
        // expects none to be empty.
        std::string types;
        for (const auto& packet : road.packets)
            types += (types.empty() ? "" : " ") + std::to_string(packet[0]);
        return types;
    }

    // The order of these members matters: the outbox is built on the road and the entry on the
    // outbox, and members are constructed in the order they are declared.
    outbox_test::CRecordingRoad road;
    CMeetingOutbox outbox { road };
    CPrivateLayerFilter entry { outbox };
    CPage page;
    SWBPoint point { 20, 20, 20, 20 };
    // Change reads this at each call, so a test can set it and run the same case again as an undo
    // or as a peer's change.
    EChangeOrigin origin = EChangeOrigin::kLocalEdit;
};

// Runs every kind of change in a table four times: as a local edit on a shared layer, as a local
// edit on the private layer, and on the shared layer again as an undo and as a peer's change. A
// listener method that is added to the entry needs a row here to be covered.
TEST_F(PrivateLayerFilter, ChangesOfThePrivateLayerStopAtTheEntryAndSharedOnesPass)
{
    CWBShape privateShape(0x103, 0, 0, SShapeStyle {});
    privateShape.SetLayerId(kPrivate);
    CWBShape sharedShape(0x104, 0, 0, SShapeStyle {});
    const auto text = [](uint32_t id, int l) {
        auto box = std::make_unique<CWBText>(
            id, 0, 0, 0, 0, 100, 40, CString(u"words"), 0, CWBText::kNoColour, CWBText::kNoColour, LOGFONTW {}, 0);
        box->SetLayerId(l);
        return box;
    };
    const auto privateText = text(0x105, kPrivate), sharedText = text(0x106, kShared);
    // The rows about layers use this newly made layer as their shared one, and kPrivate as their
    // private one.
    const int layer = page.CreateLayer(u"shared");
    const struct {
        const char* what;
        std::function<void(int layer)> change;
    } cases[] = {
        { "added", [&](int l) { entry.OnObjectAdded(Change(l), On(l), page); } },
        { "restored", [&](int l) { entry.OnObjectRestored(Change(l), On(l), page); } },
        { "text box",
            [&](int l) { entry.OnTextBoxAdded(Change(l), l == kShared ? *sharedText : *privateText, page); } },
        { "state", [&](int l) { entry.OnObjectStateChanged(Change(l), On(l), 7); } },
        { "deleted",
            [&](int l) {
                // A reference carries the layer beside the id, so the layer of an object that has
                // left the page can still be told.
                const Ref gone { On(l).GetObjectId(), l };
                entry.OnObjectsDeleted(Change(l), 7, { &gone, 1 });
            } },
        { "order", [&](int l) { entry.OnObjectOrderChanged(Change(l), On(l), 7, -1); } },
        { "link", [&](int l) { entry.OnObjectLinkChanged(Change(l), On(l), 7, CString(u"http://example.org/")); } },
        { "group members",
            [&](int l) {
                const Ref member { On(l).GetObjectId(), l };
                entry.OnGroupMembersChanged(Change(l), 7, 5, { &member, 1 });
            } },
        { "group parent", [&](int l) { entry.OnGroupParentChanged(Change(l), 7, 5, 0); } },
        { "group link", [&](int l) { entry.OnGroupLinkChanged(Change(l), 7, 5, CString(u"http://example.org/")); } },
        { "layer added", [&](int l) { entry.OnLayerAdded(Change(l), page, l == kShared ? layer : kPrivate); } },
        { "layer changed",
            [&](int l) {
                entry.OnLayerChanged(
                    Change(l), page, l == kShared ? layer : kPrivate, IModelChangeListener::kLayerName);
            } },
        { "layer deleted", [&](int l) { entry.OnLayerDeleted(Change(l), 7, l == kShared ? layer : kPrivate); } },
        { "layer moved", [&](int l) { entry.OnLayerMoved(Change(l), page, l == kShared ? layer : kPrivate); } },
        { "stroke drawn",
            [&](int l) {
                // The three stages of drawing count as one case: the shared run asks for at least
                // one packet from the three together, while the private run must stay silent in
                // all of them.
                auto& stroke = static_cast<CWBStroke&>(On(l));
                entry.OnStrokeStarted(Change(l), stroke, 7, point);
                entry.OnStrokePointsAdded(Change(l), stroke, 7, {});
                entry.OnStrokeFinished(Change(l), stroke, 7, point);
            } },
        { "stroke abandoned",
            [&](int l) {
                entry.OnStrokeAbandoned(Change(l), { On(l).GetObjectId(), l }, 7, 3, point);
            } },
        { "partial erase",
            [&](int l) {
                const Ref removed { 0x200, l };
                // Each pair names the stroke that was removed and then the piece left of it.
                // Stroke 0x200 is not on the page, but the piece is one of the fixture's strokes.
                const std::pair<uint32_t, uint32_t> piece { 0x200, On(l).GetObjectId() };
                entry.OnPartialErase(Change(l), page, { &removed, 1 }, { &piece, 1 });
            } },
        { "shape", [&](int l) { entry.OnShapeAdded(Change(l), l == kShared ? sharedShape : privateShape, page); } },
        { "stroke width", [&](int l) { entry.OnStrokePenChanged(Change(l), static_cast<CWBStroke&>(On(l)), page); } },
    };
    for (const auto& c : cases) {
        road.packets.clear();
        // The shared run comes first to show that the change does produce a message. Without it,
        // silence on the private layer would prove nothing.
        c.change(kShared);
        EXPECT_FALSE(road.packets.empty()) << c.what << " on a shared layer";
        road.packets.clear();
        c.change(kPrivate);
        EXPECT_EQ(Sent(), "") << c.what << " on the private layer";
        // What another participant did is never told back, whatever layer it touches.
        for (const EChangeOrigin from : { EChangeOrigin::kUndoRedo, EChangeOrigin::kPeer }) {
            // The lambdas build their change through Change(), so setting the member is enough to
            // alter where the same case comes from. An undo must be sent like an edit, and a
            // peer's change must not.
            origin = from;
            road.packets.clear();
            c.change(kShared);
            EXPECT_EQ(road.packets.empty(), from == EChangeOrigin::kPeer) << c.what << " from " << int(from);
        }
        // The loop above ends on kPeer. Without this reset the next row would start as a peer's
        // change and fail its shared run.
        origin = EChangeOrigin::kLocalEdit;
    }
    // A change of the page as a whole names no layer and leaves unless a peer made it.
    for (const EChangeOrigin from : { EChangeOrigin::kLocalEdit, EChangeOrigin::kPeer }) {
        SChange whole = SChange::OfPage();
        whole.origin = from;
        road.packets.clear();
        entry.OnUndoBatch(whole, 7, 1);
        entry.OnMarkerSettingsChanged(whole, 7, {});
        entry.OnPageSizeChanged(whole, page);
        // Each of the three calls sends one message, so a local change gives 3 and a peer's gives
        // 0.
        EXPECT_EQ(road.packets.size(), from == EChangeOrigin::kPeer ? 0u : 3u);
    }
    // A group whose members the page does not know names no layer: it is told as before.
    road.packets.clear();
    entry.OnGroupParentChanged(SChange::OfPage(), 7, 5, 0);
    entry.OnGroupLinkChanged(SChange::OfPage(), 7, 5, CString(u"http://example.org/"));
    EXPECT_EQ(road.packets.size(), 2u);
}

// Mixed changes are the case between the two extremes: the message must go out, but with the
// private ids taken from its list. This is checked for deletions, group members and partial
// erases.
TEST_F(PrivateLayerFilter, AChangeThatNamesPrivateObjectsAmongOthersGoesOnWithoutThem)
{
    const Ref both[] = { { 0x101, kShared }, { 0x102, kPrivate } };
    // The change is built from both references, so it spans a shared and a private layer and
    // cannot be judged by a single one. Of 0x101 and 0x102 only 0x101 may be left in the message.
    entry.OnObjectsDeleted(SChange::Of(both), 7, both);
    ASSERT_EQ(Sent(), std::to_string(msg::kObjectsDeleted));
    const auto deleted = net::SNetMsgObjectsDeleted::Parse(road.packets[0]);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->objectIds, (std::vector<uint32_t> { 0x101 }));

    road.packets.clear();
    entry.OnGroupMembersChanged(SChange::Of(both), 7, 5, both);
    const auto members = net::SNetMsg153::Parse(road.packets.at(0));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->items, (std::vector<uint32_t> { 0x101 }));
    // A release that names nobody is a message of its own, and goes on.
    road.packets.clear();
    // Group 0 with an empty list has to be kept apart from a list that became empty because its
    // private members were taken out: the former is sent, the latter stops at the entry.
    entry.OnGroupMembersChanged(SChange::OfPage(), 7, 0, {});
    EXPECT_EQ(road.packets.size(), 1u);

    // An erase across both layers tells the shared stroke's removal and piece only.
    road.packets.clear();
    // Stroke 0x300 leaves piece 0x101 and stroke 0x301 leaves piece 0x102. The second pair belongs
    // to the private layer as a whole, so neither of its ids may appear.
    const std::pair<uint32_t, uint32_t> pieces[] = { { 0x300, 0x101 }, { 0x301, 0x102 } };
    const Ref removed[] = { { 0x300, kShared }, { 0x301, kPrivate } };
    entry.OnPartialErase(SChange::Of(removed), page, removed, pieces);
    std::vector<uint32_t> named;
    // An erase is told through two kinds of message, deletions for the old strokes and type 63 for
    // the pieces. Gathering the ids of both in the order sent also shows that the removal 0x300
    // goes out before its piece 0x101.
    for (const auto& packet : road.packets) {
        if (packet[0] == msg::kObjectsDeleted) {
            const auto record = net::SNetMsgObjectsDeleted::Parse(packet);
            named.insert(named.end(), record->objectIds.begin(), record->objectIds.end());
        }
        if (packet[0] == msg::kObjectEdit63)
            named.push_back(net::SNetMsg63::Parse(packet)->objectId);
    }
    EXPECT_EQ(named, (std::vector<uint32_t> { 0x300, 0x101 }));
}

} // namespace
