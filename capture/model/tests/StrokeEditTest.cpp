#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/Page.h"
#include "capture/model/PointArray.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

#include <string>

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

TEST_F(StrokeEdits, ATurnedOrFlippedStrokeKeepsTheBoxTheOthersGetThroughUndoAndRedo)
{
    // The others place a stroke from its points and transform; the host's box must be that
    // one, also when undo and redo put back the state recorded right after the edit.
    struct Case {
        const char* what;
        int firstCommand; // -1: none
        int command;
        float x, y; // centre, or the axis of a flip
    };
    const Case cases[] = {
        { "turned right", -1, 5, 661.5f, 576.0f },
        { "turned left", -1, 4, 640.0f, 500.0f },
        { "flipped across", -1, 2, 630.5f, 0.0f },
        { "flipped over", -1, 3, 581.5f, 581.5f },
        { "turned, then flipped", 5, 2, 601.5f, 0.0f },
        { "flipped, then turned", 3, 4, 575.5f, 575.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakePageDocument hostDocument;
        CPage host(1, &hostDocument, true);
        CFakePageDocument theirDocument;
        CPage theirs(1, &theirDocument, true);
        auto* stroke = new CWBMouseStroke(0x00010001, 6, 0, 600, 500);
        for (const POINT p : { POINT { 641, 523 }, POINT { 703, 561 }, POINT { 722, 655 } })
            stroke->AddPoint(p.x, p.y);
        auto* copy = new CWBMouseStroke(*stroke, stroke->GetObjectId());
        host.AddObject(stroke, false, 0, -1);
        theirs.AddObject(copy, false, 0, -1);
        const auto same = [&](const char* when) {
            for (const auto& packet : hostDocument.packets)
                if (!packet.empty() && packet[0] == 59)
                    SReceivedRecords::ApplyProps(theirs, packet);
            hostDocument.packets.clear();
            SCOPED_TRACE(when);
            EXPECT_EQ(stroke->GetAngle(), copy->GetAngle());
            const auto box = [](const CRect& r) {
                return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
                    + std::to_string(r.bottom);
            };
            EXPECT_EQ(box(stroke->GetRect()), box(copy->GetRect()));
            EXPECT_EQ(box(stroke->GetRect()), box(stroke->GetPointsBounds()));
        };
        bool failed = false;
        if (c.firstCommand >= 0) {
            ASSERT_TRUE(host.FlipObject(stroke, c.firstCommand, 620.0f, 560.0f, false, false, failed));
            hostDocument.GetChangeListener().OnObjectStateChanged(*stroke, 1);
        }
        ASSERT_TRUE(host.FlipObject(stroke, c.command, c.command == 3 ? c.y : c.x, c.y, false, false, failed));
        hostDocument.GetChangeListener().OnObjectStateChanged(*stroke, 1);
        same("after the edit");
        ASSERT_TRUE(host.Undo());
        same("after undo");
        ASSERT_TRUE(host.Redo());
        same("after redo");
    }
}

TEST_F(StrokeEdits, UndoAfterAWidthChangeKeepsTheBoxOfTheStrokesWidth)
{
    // A width changes without undo; undoing an earlier change puts back a state recorded at the
    // old width, and the box must still be the one the others work out at the new width.
    CFakePageDocument document;
    CPage page(1, &document, true);
    auto* stroke = new CWBMouseStroke(0x00010001, 3, 0, 100, 100);
    for (const POINT p : { POINT { 130, 140 }, POINT { 150, 160 } })
        stroke->AddPoint(p.x, p.y);
    page.AddObject(stroke, false, 0, -1);
    ASSERT_TRUE(page.SetObjectHyperlink(stroke, CString(u"http://example.org"), false));
    page.ClearSelection(false);
    page.AddToSelection(stroke, false);
    page.SetSelectedPenWidth(14);
    const CRect wide = stroke->GetRect();
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(14u, stroke->GetWidth());
    EXPECT_EQ(wide, stroke->GetRect());
    EXPECT_EQ(stroke->GetPointsBounds(), stroke->GetRect());
}
