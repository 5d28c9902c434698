// What a host does on the private layer during a meeting stays at home, whichever road the
// change takes: edits, their undo and redo, deletes, links, text boxes. The same steps on a
// shared layer do reach the meeting.

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

namespace msg = kavro::meetings::msg;

using doc_test::Pt;

// Each case needs an open document with a current page, which the constructor sets up. The fixture
// keeps one document for the whole test, so objects, groups and undo steps left by one case are
// still on the page when the next one runs.
class PrivateLayerMeeting : public ::testing::Test {
protected:
    PrivateLayerMeeting()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
    }
    CPage* Page() { return doc.GetCurrentPage(); }
    // The rectangle comes from the two end points: with the default x it is (100, 100, 200, 150),
    // the figures the resize case checks. The layer is set before the shape is handed to the page,
    // so the page sees it on that layer from the start. The page gets the raw pointer, and nothing
    // here deletes it.
    CWBShape* AddShape(int layer, int x = 100)
    {
        SShapeStyle style;
        style.kind = SShapeStyle::kRectangle;
        auto* shape = new CWBShape(doc.NewObjectId(), x, 100, style);
        shape->SetStartPoint(x, 100);
        shape->SetEndPoint(x + 100, 150);
        shape->UpdateRectFromEndpoints();
        shape->SetLayerId(layer);
        Page()->AddObject(shape, false, 0, -1);
        return shape;
    }
    // A text box made through the edits takes the page's active layer, so the layer is chosen by
    // switching the active one, not by SetLayerId on the object.
    CWBText* AddText(int layer)
    {
        Page()->SetActiveLayerId(layer);
        STextEditResult made;
        made.rect = CRect(300, 300, 500, 360);
        made.text = u"first words";
        CWBText* text = doc.PageEdits().AddTextObject(made);
        // Put back before returning, whether or not a box was made, so that the private layer
        // doesn't stay active for later cases.
        Page()->SetActiveLayerId(CLayerList::kDefaultLayer);
        return text;
    }

    doc_test::CBoardHost host;
    doc_test::MeetingDoc doc;
};

// Each change runs twice, first on the default layer and then on the private one. The first run
// proves that the change does send packets; without it, silence on the private layer would also
// pass for a change that sends nothing at all.
TEST_F(PrivateLayerMeeting, NothingOfThePrivateLayerReachesTheMeetingWhateverRoadTheChangeTakes)
{
    struct Case {
        const char* what;
        // Makes the change on objects of the layer; the packets counted start after setup.
        std::function<void(int layer)> change;
    } cases[] = {
        { "a resize, its undo and its redo",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
                // Drops what adding the shape sent, so that only the resize and its undo and redo
                // are counted.
                doc.packets.clear();
                ASSERT_TRUE(
                    doc.PageEdits().ResizeObjectOnCurrentPage(shape, Pt(10, 0), 0, 0, nullptr, Pt(1, 1), false, true));
                ASSERT_TRUE(Page()->Undo());
                // The change shifts both edges by 10 and keeps the size: left 100 and right 200
                // become 110 and 210. Undo must bring back the first pair and redo the second,
                // which shows that both steps really ran before their packets are judged.
                EXPECT_EQ(shape->GetRect(), CRect(100, 100, 200, 150));
                ASSERT_TRUE(Page()->Redo());
                EXPECT_EQ(shape->GetRect(), CRect(110, 100, 210, 150));
            } },
        { "a text box's new text, its undo and its redo",
            [&](int layer) {
                CWBText* text = AddText(layer);
                ASSERT_NE(text, nullptr);
                doc.packets.clear();
                STextEditResult edited;
                edited.text = u"other words";
                ASSERT_TRUE(doc.PageEdits().InsertTextFromEditor(Page(), text, edited));
                ASSERT_TRUE(Page()->Undo());
                ASSERT_TRUE(Page()->Redo());
            } },
        { "a stroke taken back by undo and brought back by redo",
            [&](int layer) {
                auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 4, 0x0000FF, 10, 10);
                stroke->AddPoint(50, 60);
                stroke->SetLayerId(layer);
                Page()->AddObject(stroke, false, 0, -1);
                doc.packets.clear();
                // Nothing has changed since the stroke was added, so the step undone is the adding
                // itself: undo takes the stroke off the page and redo puts it back.
                ASSERT_TRUE(Page()->Undo());
                ASSERT_TRUE(Page()->Redo());
            } },
        { "a deleted selection, its undo and its redo",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
                // Earlier cases may have left a selection on the shared page; clearing it keeps
                // the deletion to this one shape.
                Page()->ClearSelection(false);
                Page()->AddToSelection(shape, false);
                doc.packets.clear();
                ASSERT_TRUE(doc.PageEdits().DeleteSelectionOnCurrentPage());
                ASSERT_TRUE(Page()->Undo());
                ASSERT_TRUE(Page()->Redo());
            } },
        { "a new text box", [&](int layer) { ASSERT_NE(AddText(layer), nullptr); } },
        { "a cut and its paste",
            [&](int layer) {
                auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 4, 0x0000FF, 10, 10);
                stroke->AddPoint(50, 60);
                stroke->SetLayerId(layer);
                Page()->AddObject(stroke, false, 0, -1);
                Page()->ClearSelection(false);
                Page()->AddToSelection(stroke, false);
                doc.packets.clear();
                // Counted with the stroke still on the page, so an equal count after the paste
                // shows that the cut object came back, and not that both commands did nothing
                // visible to the meeting.
                const int before = Page()->GetObjectCount();
                Page()->DeleteSelectionCommand();
                Page()->PasteCutBuffer();
                ASSERT_EQ(Page()->GetObjectCount(), before);
            } },
        { "a link",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
                doc.packets.clear();
                ASSERT_TRUE(Page()->SetObjectHyperlink(shape, CString(u"http://example.org/"), false));
            } },
        { "two shapes grouped, the group linked",
            [&](int layer) {
                CWBShape* a = AddShape(layer);
                // At x 300 the second shape spans 300 to 400, clear of the first at 100 to 200.
                CWBShape* b = AddShape(layer, 300);
                doc.packets.clear();
                const int32_t group = Page()->GroupObjects({ a, b }, 0);
                // The link hangs on the group's id and not on a member, so whether it is private
                // has to be worked out from the group.
                Page()->SetGroupHyperlink(group, CString(u"http://example.org/group"), false);
            } },
        { "a move to the front",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
                // The second shape is added later and so lies above the first. Without it the
                // first would already be in front of its own layer and the move would have nothing
                // to change.
                AddShape(layer, 150);
                Page()->ClearSelection(false);
                Page()->AddToSelection(shape, false);
                doc.packets.clear();
                ASSERT_TRUE(doc.PageEdits().ChangeZOrderOnCurrentPage(CPage::kZOrderToFront));
            } },
    };
    // An ASSERT that fails inside a case leaves only that lambda; the loop still goes on to the
    // packet checks and the remaining cases.
    for (const Case& c : cases) {
        doc.inMeeting = true;
        // The new text box case clears nothing itself and relies on this clear, and on the one
        // before the private run.
        doc.packets.clear();
        c.change(CLayerList::kDefaultLayer);
        EXPECT_FALSE(doc.packets.empty()) << c.what << ": on a shared layer the meeting hears it";

        doc.packets.clear();
        c.change(CLayerList::kPrivateLayer);
        // The types are gathered before the undo marks are taken out, so a failure lists
        // everything that was sent, in order. An empty packet shows as -1.
        std::string types;
        for (const auto& packet : doc.packets)
            types += std::to_string(packet.empty() ? -1 : packet[0]) + " ";
        // The undo steps' brackets carry no object: they may go.
        std::erase_if(
            doc.packets, [](const auto& packet) { return !packet.empty() && packet[0] == msg::kUndoBatchMark; });
        // An empty packet is not taken out with the undo marks, so it fails the check as well.
        EXPECT_TRUE(doc.packets.empty()) << c.what << ": sent " << types;
    }
}

TEST_F(PrivateLayerMeeting, APrivateGroupAndItsLinkStayHomeWhenHostingStartsAndAfter)
{
    // What the host grouped and linked on each layer before the meeting, then what it tells
    // when hosting starts and when it groups again during the meeting.
    std::vector<std::vector<uint8_t>> told[2];
    // Side 0 is the shared layer and serves as the control, side 1 is the private one. Each side
    // gets a document of its own, so no group or packet of one can turn up in the other.
    for (int side = 0; side < 2; ++side) {
        const int layer = side == 0 ? CLayerList::kDefaultLayer : CLayerList::kPrivateLayer;
        doc_test::CBoardHost otherHost;
        doc_test::MeetingDoc other(&otherHost);
        other.OnNewDocument();
        other.ResetBoardRect();
        CPage* page = other.GetCurrentPage();
        std::vector<CWBObject*> shapes;
        // Five shapes for three roles: 0 and 1 form the linked group, 2 stays free until the
        // meeting, and 3 and 4 form the group that is emptied.
        for (int x : { 100, 300, 500, 700, 900 }) {
            SShapeStyle style;
            style.kind = SShapeStyle::kRectangle;
            auto* shape = new CWBShape(other.NewObjectId(), x, 100, style);
            shape->SetStartPoint(x, 100);
            shape->SetEndPoint(x + 100, 150);
            shape->UpdateRectFromEndpoints();
            shape->SetLayerId(layer);
            page->AddObject(shape, false, 0, -1);
            shapes.push_back(shape);
        }
        const int32_t group = page->GroupObjects({ shapes[0], shapes[1] }, 0);
        page->SetGroupHyperlink(group, CString(u"http://example.org/notes"), false);
        // A linked group whose members are gone keeps the layer they lay on.
        const int32_t emptied = page->GroupObjects({ shapes[3], shapes[4] }, 0);
        page->SetGroupHyperlink(emptied, CString(u"http://example.org/gone"), false);
        // The ids are read while the shapes are still on the page, because the deletion works by
        // id.
        const uint32_t gone[] = { shapes[3]->GetObjectId(), shapes[4]->GetObjectId() };
        page->DeleteObjects(2, gone, false);
        // Set only now, so the grouping, linking and deleting above happen outside a meeting; the
        // clear then leaves just what publishing and regrouping send.
        other.inMeeting = true;
        other.packets.clear();
        page->PublishLayersAndGroups();
        // Ungrouped and grouped anew with the third shape, in the meeting.
        page->Ungroup({ shapes[0] });
        page->GroupObjects({ shapes[0], shapes[2] }, 0);
        // Copied out, since the document goes away at the end of this turn of the loop.
        told[side] = other.packets;
    }
    const auto typesOf = [](const std::vector<std::vector<uint8_t>>& packets) {
        std::multiset<int> types;
        for (const auto& packet : packets)
            if (packet[0] == msg::kObjectLink || packet[0] == msg::kPageValuePair || packet[0] == msg::kObjectList)
                types.insert(packet[0]);
        return types;
    };
    // One link for each linked group, the emptied one included; the group made anew during the
    // meeting was given none. The other two counts are lower bounds, so further group messages
    // don't break the test.
    EXPECT_EQ(typesOf(told[0]).count(msg::kObjectLink), 2u);
    EXPECT_GE(typesOf(told[0]).count(msg::kPageValuePair), 3u);
    EXPECT_GE(typesOf(told[0]).count(msg::kObjectList), 2u);
    EXPECT_TRUE(typesOf(told[1]).empty()) << "the private group's messages left";
    for (const auto& packet : told[1]) {
        const std::string bytes(packet.begin(), packet.end());
        EXPECT_EQ(bytes.find("example.org"), std::string::npos);
    }
}

} // namespace
