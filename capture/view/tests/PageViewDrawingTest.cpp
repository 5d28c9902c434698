// Mouse gestures on the page view draw strokes that land on the page and show in the window.
#include "ViewTestSupport.h"

#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace view_test;

namespace {

// Drives the page view with simulated mouse and pen gestures and checks the results in three
// places: the page's object list, the pixels of a grabbed window image and the packets the
// document sends in a meeting. Tests choose the tool and its settings, run the gesture, then read
// the page back through the helpers here. Mouse positions are client pixels while stroke points
// are page units, so expected values go through the fitted page's mapping. A drag may leave the
// button down, which is how a stroke still in progress is examined.
class PageViewDrawing : public ::testing::Test, public ViewFixture {
protected:
    // The index is a place in the page's object list, where the newest object comes last. An
    // object of another kind gives null.
    const CWBStroke* StrokeAt(int index) const
    {
        return dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(index));
    }
    int StrokeCount() const
    {
        int count = 0;
        for (INT_PTR i = 0; i < Page()->GetObjects().GetSize(); ++i)
            count += Page()->GetObjects().GetAt(i)->IsStroke() ? 1 : 0;
        return count;
    }
};

TEST_F(PageViewDrawing, MouseStrokeLandsOnThePageWithItsPointsColourAndWidth)
{
    // Stroke colours are 0xBBGGRR, with red in the low byte, so this matches qRgb(255, 0, 0) in
    // the window image.
    view->ToolSettings().penColour = 0x0000FF; // red
    view->ToolSettings().penWidth = 10;
    Drag(104, 104, 404, 104);

    ASSERT_EQ(1, StrokeCount());
    const CWBStroke* stroke = StrokeAt(Page()->GetObjectCount() - 1);
    EXPECT_EQ(CWBObject::kTypeMouseStroke, stroke->GetType());
    EXPECT_EQ(0x0000FFu, stroke->GetColour());
    EXPECT_EQ(10u, stroke->GetWidth());
    const CPointArray& points = stroke->GetSourcePoints();
    // Asserted rather than expected, because the checks below index the first and the last point.
    ASSERT_GE(points.GetSize(), 2);
    // Client (104, 104) is page (125, 125): the page starts at (4, 4), 0.8 pixels per unit.
    EXPECT_FLOAT_EQ(125.0f, points[0].x);
    EXPECT_FLOAT_EQ(125.0f, points[0].y);
    // The drag ends at client x 404, and (404 - 4) / 0.8 = 500.
    EXPECT_FLOAT_EQ(500.0f, points[points.GetSize() - 1].x);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(nullptr, view->GetStrokeInProgress());

    const QImage shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(250, 104), qRgb(255, 0, 0)));
    EXPECT_TRUE(IsNear(shown.pixel(250, 140), qRgb(255, 255, 255)));
    EXPECT_TRUE(IsNear(shown.pixel(1, 1), qRgb(128, 128, 128))) << "outside the page";
}

TEST_F(PageViewDrawing, StrokePiecesShowWhileTheButtonIsStillDown)
{
    // The last argument keeps the button down, so the window is grabbed while the stroke is still
    // open.
    Drag(104, 204, 304, 204, false);
    ASSERT_NE(nullptr, view->GetStrokeInProgress());
    EXPECT_TRUE(IsNear(Grab().pixel(200, 204), qRgb(0, 0, 0), 40));
    Release(304, 204);
}

TEST_F(PageViewDrawing, HighlighterIsTranslucentOverInk)
{
    Drag(104, 300, 504, 300); // black ink
    view->SelectTool(CWB2View::kHighlighter);
    // Crosses the ink at (304, 300). The three pixels sampled below are highlight on paper,
    // highlight on ink, and ink alone.
    Drag(304, 200, 304, 400);

    ASSERT_EQ(2, StrokeCount());
    const CWBStroke* highlight = StrokeAt(Page()->GetObjectCount() - 1);
    // The top byte is the alpha, 0x99 = 153. Below it come blue 0, green 255 and red 255, which is
    // yellow.
    EXPECT_EQ(0x9900FFFFu, highlight->GetColour());
    EXPECT_EQ(60u, highlight->GetWidth());
    const QImage shown = Grab();
    // Yellow at alpha 153 leaves 102 of the paper's blue, and darkens the ink it covers.
    EXPECT_TRUE(IsNear(shown.pixel(304, 250), qRgb(255, 255, 102), 4));
    // Black ink contributes nothing, so red and green come only from the highlighter: 255 * 153 /
    // 255 = 153.
    EXPECT_TRUE(IsNear(shown.pixel(304, 300), qRgb(153, 153, 0), 12)) << "ink shows through";
    EXPECT_TRUE(IsNear(shown.pixel(200, 300), qRgb(0, 0, 0), 40)) << "ink outside the highlight";
}

TEST_F(PageViewDrawing, PartialEraserCutsAStrokeInOneUndoStep)
{
    Drag(104, 300, 604, 300);
    ASSERT_EQ(1, StrokeCount());
    view->SelectTool(CWB2View::kEraser);
    // Crosses the stroke at x 354, the middle of 104 to 604, so a piece remains on either side.
    Drag(354, 200, 354, 400);

    EXPECT_EQ(2, StrokeCount()) << "the stroke's two ends stay";
    const QImage shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(354, 300), qRgb(255, 255, 255)));
    EXPECT_TRUE(IsNear(shown.pixel(150, 300), qRgb(0, 0, 0), 40));

    // A single undo has to remove both pieces and bring the whole stroke back; if the cut were
    // several steps, the count after one undo would not be 1.
    ASSERT_TRUE(Page()->Undo());
    EXPECT_EQ(1, StrokeCount());
    EXPECT_TRUE(IsNear(Grab().pixel(354, 300), qRgb(0, 0, 0), 40));
}

TEST_F(PageViewDrawing, PiecesOfGroupedStrokesStayInTheirGroupHereAndAtTheOthers)
{
    Drag(104, 300, 604, 300);
    Drag(104, 340, 604, 340);
    Drag(104, 500, 604, 500); // outside the group
    ASSERT_EQ(3, StrokeCount());
    Page()->ClearSelection(true);
    Page()->AddToSelection(Page()->GetObjects().GetAt(0), true);
    Page()->AddToSelection(Page()->GetObjects().GetAt(1), true);
    Page()->GroupSelection(0);
    // Id 0 means no group, so the id is read back and checked before it serves as the expected
    // value.
    const int32_t group = Page()->GetObjects().GetAt(0)->GetGroupId();
    ASSERT_NE(0, group);
    Page()->ClearSelection(true);
    // The meeting starts only now and the packet list is emptied, so the packets examined below
    // come from the erasing and not from drawing or grouping.
    doc.inMeeting = true;
    doc.packets.clear();

    view->SelectTool(CWB2View::kEraser);
    // Runs down across all three strokes, at y 300, 340 and 500, in one gesture.
    Drag(354, 250, 354, 560);

    ASSERT_EQ(6, StrokeCount()) << "each stroke leaves its two ends";
    std::vector<uint32_t> grouped;
    for (INT_PTR i = 0; i < Page()->GetObjects().GetSize(); ++i) {
        const CWBObject* piece = Page()->GetObjects().GetAt(i);
        // Tells the grouped pieces by height: client y 300 and 340 are page y 370 and 420, while
        // the stroke outside the group, at 500, is page y 620. The limit of 450 lies between them.
        const bool upper = piece->GetBoundingRect().top < 450;
        EXPECT_EQ(upper ? group : 0, piece->GetGroupId()) << "piece " << i;
        if (upper)
            grouped.push_back(piece->GetObjectId());
    }
    ASSERT_EQ(4u, grouped.size());

    // The others took the pieces as new strokes: they hear which group those belong to.
    bool told = false;
    for (const std::vector<uint8_t>& packet : doc.packets) {
        // The first byte of a packet is its message type; other types are passed over.
        if (packet.empty() || packet[0] != kavro::meetings::msg::kObjectList)
            continue;
        const auto members = kavro::meetings::SNetMsg153::Parse(packet);
        if (!members || static_cast<int32_t>(members->groupId) != group)
            continue;
        // Both id lists are sorted before the comparison, so the order in which the message names
        // the pieces does not matter.
        std::vector<uint32_t> named = members->items;
        std::sort(named.begin(), named.end());
        std::sort(grouped.begin(), grouped.end());
        EXPECT_EQ(grouped, named);
        told = true;
    }
    // Without this flag the test would pass when no packet names the group, since the loop would
    // simply compare nothing.
    EXPECT_TRUE(told);

    // Undo and redo keep the group whole too.
    ASSERT_TRUE(Page()->Undo());
    ASSERT_EQ(3, StrokeCount());
    // Redo has to bring back the six pieces with their group ids, which the loop checks by the
    // same height rule.
    ASSERT_TRUE(Page()->Redo());
    for (INT_PTR i = 0; i < Page()->GetObjects().GetSize(); ++i) {
        const CWBObject* piece = Page()->GetObjects().GetAt(i);
        EXPECT_EQ(piece->GetBoundingRect().top < 450 ? group : 0, piece->GetGroupId()) << "piece " << i;
    }
}

TEST_F(PageViewDrawing, ShiftWithTheEraserDrawsAWhiteEraserStroke)
{
    Drag(104, 300, 604, 300);
    view->SelectTool(CWB2View::kEraser);
    // Flag 0x0001 is the left button and 0x0004 is Shift. The gesture is spelled out so that Shift
    // is held through the press and each move.
    Press(354, 200, 0x0001 | 0x0004);
    for (int y = 210; y <= 400; y += 10)
        Move(354, y, 0x0001 | 0x0004);
    // The button bit is gone at the release, but Shift is still down.
    Release(354, 400, 0x0004);

    // The last object is the topmost, so the white stroke covers the black one where they cross.
    const CWBObject* top = Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1);
    EXPECT_EQ(CWBObject::kTypeEraserStroke, top->GetType());
    EXPECT_TRUE(IsNear(Grab().pixel(354, 300), qRgb(255, 255, 255)));
}

TEST_F(PageViewDrawing, PenSamplesDrawBoardStrokesAndEraseByToolId)
{
    SPenSample sample;
    sample.toolId = 1; // red sleeve
    sample.x = 100;
    sample.y = 400;
    view->OnPenDown(&sample);
    for (int x = 120; x <= 600; x += 20) {
        sample.x = x;
        view->OnPenMove(&sample);
    }
    view->OnPenUp(&sample);
    const CWBStroke* board = StrokeAt(Page()->GetObjectCount() - 1);
    EXPECT_EQ(CWBObject::kTypeBoardStroke, board->GetType());
    EXPECT_EQ(view->ToolSettings().markerColours[1], board->GetColour());
    // Taken as client pixels, x 100 would have become (100 - 4) / 0.8 = 120.
    EXPECT_FLOAT_EQ(100.0f, board->GetSourcePoints()[0].x) << "pen points are page units";

    // Tool id 15 erases with width 220 whatever the view's tool is.
    sample.toolId = 15;
    // Passes down through the board stroke, which lies at y 400 from x 100 to 600, and leaves two
    // pieces.
    sample.x = 350;
    sample.y = 300;
    view->OnPenDown(&sample);
    sample.y = 500;
    view->OnPenMove(&sample);
    view->OnPenUp(&sample);
    EXPECT_EQ(2, StrokeCount());
    EXPECT_EQ(CWB2View::kMarker, view->GetTool());
}

TEST_F(PageViewDrawing, NewPressFinishesTheStrokeInProgressAndTellsTheMeeting)
{
    doc.inMeeting = true;
    Drag(104, 104, 304, 104, false); // 21 points: two batches of 8 went out
    const CWBStroke* first = view->GetStrokeInProgress();
    ASSERT_NE(nullptr, first);
    // The id and the point count are noted before the pen press, so that the packets can be
    // compared with the stroke as the mouse left it.
    const uint32_t firstId = first->GetObjectId();
    const int firstPoints = first->GetSourcePoints().GetSize();

    SPenSample sample;
    sample.x = 500;
    sample.y = 500;
    view->OnPenDown(&sample); // the pen starts a stroke while the mouse one is open

    const std::vector<uint8_t> types = doc.Types();
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ(47, types[0]);
    EXPECT_EQ(148, types[1]);
    // The header carries the stroke's first point on the page, as the peers draw from it.
    const std::vector<uint8_t>& opening = doc.packets[0];
    // Reads a 32-bit number with its high byte first. The header holds x at offset 9 and y at 13,
    // in whole page units, hence the rounding.
    const auto field = [&opening](size_t at) {
        return static_cast<int32_t>(opening[at] << 24 | opening[at + 1] << 16 | opening[at + 2] << 8 | opening[at + 3]);
    };
    EXPECT_EQ(std::lround(first->GetSourcePoints()[0].x), field(9));
    EXPECT_EQ(std::lround(first->GetSourcePoints()[0].y), field(13));
    // The first stroke's last batch carries the last flag and comes before the new header.
    const auto header = std::find(types.begin() + 2, types.end(), 52);
    ASSERT_NE(types.end(), header);
    // Types and packets share their index, so this is the packet sent right before the pen
    // stroke's header.
    const std::vector<uint8_t>& last = doc.packets[static_cast<size_t>(header - types.begin() - 1)];
    EXPECT_EQ(58, last[0]);
    EXPECT_EQ(1, last[11]) << "last-chunk flag";
    int sent = 0;
    // Adds up the points sent for the first stroke. Its id starts at byte 1 and is matched by its
    // high and low bytes; bytes 9 and 10 hold the number of points in a batch. For 21 points the
    // sum is 20, since the header already carries the first.
    for (const auto& packet : doc.packets)
        if (packet[0] == 58 && packet[1] == uint8_t(firstId >> 24) && packet[4] == uint8_t(firstId))
            sent += packet[9] << 8 | packet[10];
    EXPECT_EQ(firstPoints - 1, sent) << "every point after the header's";
    view->OnPenUp(&sample);
}

TEST_F(PageViewDrawing, PageListHintEndsTheStrokeSoLaterMovesAddNothing)
{
    doc.inMeeting = true;
    Drag(104, 104, 204, 104, false);
    ASSERT_NE(nullptr, view->GetStrokeInProgress());
    // Taken from the page, because the view gives up its own pointer at the hint while the stroke
    // stays on the page.
    const CWBStroke* stroke = StrokeAt(Page()->GetObjectCount() - 1);
    const int points = stroke->GetSourcePoints().GetSize();

    doc.UpdateAllViews(CWBDoc::kHintPageListChanged, 0);
    EXPECT_EQ(nullptr, view->GetStrokeInProgress());
    // Either of these two message types may be the last one sent when the hint ends the stroke.
    EXPECT_TRUE(doc.Types().back() == 58 || doc.Types().back() == 51);
    Move(300, 300);
    Release(300, 300);
    EXPECT_EQ(points, stroke->GetSourcePoints().GetSize());
}

TEST_F(PageViewDrawing, ClearedPageForgetsItsStrokeWithoutTouchingIt)
{
    doc.inMeeting = true;
    Drag(104, 104, 204, 104, false);
    // Clears the page in mid-gesture. No stroke pointer is kept here, since the stroke leaves the
    // page with the rest.
    doc.ClearPageById(Page()->GetPageId(), false, false);
    EXPECT_EQ(nullptr, view->GetStrokeInProgress());
    EXPECT_EQ(51, doc.Types().back());
    Move(300, 300);
    Release(300, 300);
    EXPECT_EQ(0, StrokeCount());
    EXPECT_TRUE(IsNear(Grab().pixel(150, 104), qRgb(255, 255, 255)));
}

TEST_F(PageViewDrawing, OnACrowdedPageAFinishedStrokeStaysAndItsUndoTakesItAway)
{
    // More strokes cross the new stroke's area than are drawn again at its release.
    for (int i = 0; i <= CWB2ToolController::kRedrawStrokeLimit; ++i) {
        // The line runs from (0, 200) to (1000, 200) and on to (1000, 700). Its bounds cover the
        // whole drag, but its ink is at client y 164 and x 804, away from the pixel sampled below.
        // The loop makes one line more than the limit.
        auto* line = new CWBMouseStroke(doc.NewObjectId(), 1, 0x808080, 0, 200);
        line->AddPoint(1000, 200);
        line->AddPoint(1000, 700);
        Page()->GetObjects().Add(line);
    }
    // The lines went straight into the object list, so the view is redrawn before the gesture
    // starts.
    Page()->ShowAllObjects();
    view->RedrawAll();
    Grab();
    view->ToolSettings().penColour = 0x0000FF;
    Drag(104, 204, 604, 304);
    // The middle of the drag from (104, 204) to (604, 304), so it lies on the new stroke.
    EXPECT_TRUE(IsNear(Grab().pixel(354, 254), qRgb(255, 0, 0), 40));
    ASSERT_TRUE(Page()->Undo());
    EXPECT_TRUE(IsNear(Grab().pixel(354, 254), qRgb(255, 255, 255)));
}

TEST_F(PageViewDrawing, WithoutTheRightToAnnotateNothingIsDrawn)
{
    doc.canAnnotate = false;
    Drag(104, 104, 304, 104);
    SPenSample sample;
    // The pen takes another way into the view than the mouse, so the right is tested for both.
    view->OnPenDown(&sample);
    view->OnPenUp(&sample);
    EXPECT_EQ(0, StrokeCount());
}

} // namespace
