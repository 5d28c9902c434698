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
#include <string>

namespace {

namespace msg = kavro::meetings::msg;

using doc_test::Pt;

class PrivateLayerMeeting : public ::testing::Test {
protected:
    PrivateLayerMeeting()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
    }
    CPage* Page() { return doc.GetCurrentPage(); }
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
    CWBText* AddText(int layer)
    {
        Page()->SetActiveLayerId(layer);
        STextEditResult made;
        made.rect = CRect(300, 300, 500, 360);
        made.text = u"first words";
        CWBText* text = doc.PageEdits().AddTextObject(made);
        Page()->SetActiveLayerId(CLayerList::kDefaultLayer);
        return text;
    }

    doc_test::CBoardHost host;
    doc_test::MeetingDoc doc;
};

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
                doc.packets.clear();
                ASSERT_TRUE(
                    doc.PageEdits().ResizeObjectOnCurrentPage(shape, Pt(10, 0), 0, 0, nullptr, Pt(1, 1), false, true));
                ASSERT_TRUE(Page()->Undo());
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
                ASSERT_TRUE(Page()->Undo());
                ASSERT_TRUE(Page()->Redo());
            } },
        { "a deleted selection, its undo and its redo",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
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
        { "a move to the front",
            [&](int layer) {
                CWBShape* shape = AddShape(layer);
                AddShape(layer, 150);
                Page()->ClearSelection(false);
                Page()->AddToSelection(shape, false);
                doc.packets.clear();
                ASSERT_TRUE(doc.PageEdits().ChangeZOrderOnCurrentPage(CPage::kZOrderToFront));
            } },
    };
    for (const Case& c : cases) {
        doc.inMeeting = true;
        doc.packets.clear();
        c.change(CLayerList::kDefaultLayer);
        EXPECT_FALSE(doc.packets.empty()) << c.what << ": on a shared layer the meeting hears it";

        doc.packets.clear();
        c.change(CLayerList::kPrivateLayer);
        std::string types;
        for (const auto& packet : doc.packets)
            types += std::to_string(packet.empty() ? -1 : packet[0]) + " ";
        // The undo steps' brackets carry no object: they may go.
        std::erase_if(
            doc.packets, [](const auto& packet) { return !packet.empty() && packet[0] == msg::kUndoBatchMark; });
        EXPECT_TRUE(doc.packets.empty()) << c.what << ": sent " << types;
    }
}

} // namespace
