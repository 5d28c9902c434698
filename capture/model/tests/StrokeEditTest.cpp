#include "capture/model/Page.h"
#include "capture/model/PointArray.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

class StrokeEdits : public ::testing::Test {
protected:
    StrokeEdits()
        : page(1, &document, true)
    {
    }

    CWBBoardStroke* Board(uint32_t colour, uint16_t pen)
    {
        auto* stroke = new CWBBoardStroke(document.NewObjectId(), 3, colour, 10, 10, pen);
        stroke->AddPoint(40, 40);
        page.AddObject(stroke, false, 0, -1);
        return stroke;
    }

    CFakePageDocument document;
    CPage page;
};

} // namespace

TEST_F(StrokeEdits, BoardStrokesTakeTheNewSleeveSettingsByTheirSlot)
{
    const uint32_t widths[4] = { 11, 12, 13, 14 };
    const uint32_t colours[4] = { 0x101010, 0x0000EE, 0xEE0000, 0x00FF00 };
    struct Case {
        uint32_t colour;
        uint16_t pen;
        uint16_t slot;
        uint32_t width;
        uint32_t newColour;
    };
    const Case cases[] = {
        { 0x009600, CWBStroke::kPenNone, CWBStroke::kPenGreen, 14, 0x00FF00 },
        { 0x000000, CWBStroke::kPenNone, CWBStroke::kPenBlack, 11, 0x101010 },
        { 0x0000EE, CWBStroke::kPenNone, CWBStroke::kPenRed, 12, 0x0000EE },
        { 0x123456, CWBStroke::kPenNone, CWBStroke::kPenNone, 3, 0x123456 }, // unknown: left alone
        { 0x123456, CWBStroke::kPenBlue, CWBStroke::kPenBlue, 13, 0xEE0000 },
    };
    std::vector<CWBBoardStroke*> strokes;
    for (const Case& c : cases)
        strokes.push_back(Board(c.colour, c.pen));
    auto* mouse = new CWBMouseStroke(document.NewObjectId(), 3, 0x009600, 0, 0);
    page.AddObject(mouse, false, 0, -1);
    document.packets.clear();
    EXPECT_TRUE(page.RecolorBoardStrokes(true, true, widths, colours, false));
    for (size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_EQ(strokes[i]->GetPenKind(), cases[i].slot) << i;
        EXPECT_EQ(strokes[i]->GetWidth(), cases[i].width) << i;
        EXPECT_EQ(strokes[i]->GetColour(), cases[i].newColour) << i;
    }
    EXPECT_EQ(mouse->GetColour(), 0x009600u);
    EXPECT_EQ(document.PacketTypes(), (std::vector<int> { 91 }));
    document.packets.clear();
    EXPECT_TRUE(page.RecolorBoardStrokes(false, true, widths, colours, true));
    EXPECT_TRUE(document.packets.empty()); // from a peer: not sent back
    EXPECT_FALSE(page.RecolorBoardStrokes(false, false, widths, colours, false));
}

TEST_F(StrokeEdits, ReceivedPointsJoinTheStrokeWithThatIdOnly)
{
    CWBBoardStroke* stroke = Board(0, CWBStroke::kPenBlack);
    CPointArray points;
    points.Add(100.0f, 120.0f);
    points.Add(140.0f, 160.0f);
    EXPECT_FALSE(page.AppendStrokePoints(0x4444, points, true));
    ASSERT_TRUE(page.AppendStrokePoints(stroke->GetObjectId(), points, true));
    EXPECT_EQ(stroke->GetSourcePoints().GetSize(), 4);
    EXPECT_GE(stroke->GetBoundingRect().right, 140);
}

TEST_F(StrokeEdits, PublishingAnnouncesLayersGroupsObjectsAndMembersAndClearsTheHistory)
{
    page.CreateLayer(u"mine");
    CWBBoardStroke* a = Board(0, CWBStroke::kPenBlack);
    CWBBoardStroke* b = Board(0, CWBStroke::kPenBlack);
    page.GetGroupMap().SetParent(900, 0);
    page.GetGroupMap().SetGroupText(900, u"file:///c/secret.txt");
    a->SetGroupId(900);
    b->SetGroupId(900);
    document.packets.clear();
    page.PublishLayersAndGroups();
    EXPECT_EQ(document.PacketTypes(), (std::vector<int> { 138, 136, 152, 149, 153 }));
    EXPECT_EQ(document.sentObjects, (std::vector<uint32_t> { a->GetObjectId(), b->GetObjectId() }));
    EXPECT_NE(a->GetGroupId(), 900); // renumbered
    EXPECT_EQ(a->GetGroupId(), b->GetGroupId());
    const auto link = kavro::meetings::SNetMsg149::Parse(document.packets[3]);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link.empty()); // a local file link is not shared
    EXPECT_FALSE(page.GetUndoManager().CanUndo());
}

TEST_F(StrokeEdits, CopyingAPageBringsEachLayerAsANewLayerWithNewIds)
{
    CFakePageDocument sourceDocument;
    CPage source(2, &sourceDocument, true);
    const int upper = source.CreateLayer(u"notes");
    source.AddObject(new CTestObject(0x00090001, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5)), false, 0, -1);
    source.AddObject(new CTestObject(0x00090002, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5), upper), false, 0, -1);
    source.AddObject(
        new CTestObject(0x00090003, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5), CLayerList::kPrivateLayer), false,
        0, -1);
    Board(0, CWBStroke::kPenBlack);
    page.CopyObjectsFrom(&source, true, false);
    ASSERT_EQ(page.GetObjectCount(), 4);
    ASSERT_EQ(page.GetLayers().GetCount(), 5);
    EXPECT_EQ(page.GetLayers().GetAt(3).id, 3);
    for (int i = 1; i < 4; ++i) {
        const CWBObject* copy = page.GetObjects().GetAt(i);
        EXPECT_EQ(copy->GetObjectId() >> 16, 3u);
        EXPECT_EQ(copy->GetLayerId(), i);
        EXPECT_EQ(page.GetLayers().FindLayer(i)->owner, 3);
    }
    EXPECT_EQ(page.GetLayers().FindLayer(2)->name, CString(u"notes"));
    EXPECT_EQ(page.GetReplayPosition(), 4);
    EXPECT_EQ(page.GetLayers().GetAt(4).id, CLayerList::kPrivateLayer);
}
