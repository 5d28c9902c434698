// The selection manager on a page of shapes: boxes, hit tests, cursors, drags and the selection
// commands, at one page unit per client pixel.

#include "ViewTestSupport.h"

#include "capture/model/GroupMap.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBShape.h"
#include "capture/view/PageRenderer.h"
#include "capture/view/WB2SelectionManager.h"
#include "platform/gdi/DC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using M = CWB2SelectionManager;

// Puts shapes on a real page, selects them and checks what the selection manager makes of them.
// AddShape places a shape, Select fills the page's selection and rebuilds the manager's boxes from
// it, and Drag plays a press, ten moves and a release through BeginTrack, Track and EndTrack. The
// tests then read the results back from the shapes, the boxes, the undo count and the packets the
// document collected. Hit tests and drags work on the boxes of the last Rebuild, so Select comes
// before them. The static queries take the page alone, and the cursor test needs no page at all.
class SelectionManager : public ::testing::Test {
protected:
    SelectionManager()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        SPageMapping { CSize(1000, 750), CSize(1000, 750), CPoint(0, 0) }.Prepare(dc);
    }

    CPage* Page() { return doc.GetCurrentPage(); }

    // The angle is in hundredths of a degree, 9000 being a quarter turn. The rectangle is derived
    // from the two end points, so both are set before UpdateRectFromEndpoints. The page is given
    // the new shape, and the returned pointer serves the tests for their checks.
    CWBShape* AddShape(RECT r, int angle = 0, uint32_t kind = SShapeStyle::kRectangle)
    {
        SShapeStyle style;
        style.kind = kind;
        auto* shape = new CWBShape(doc.NewObjectId(), r.left, r.top, style);
        shape->SetStartPoint(r.left, r.top);
        shape->SetEndPoint(r.right, r.bottom);
        shape->UpdateRectFromEndpoints();
        shape->SetAngle(angle);
        shape->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(shape, false, 0, -1);
        return shape;
    }

    // Replaces the whole selection; an empty list leaves nothing selected. Without the Rebuild at
    // the end the manager would still work with the boxes of the selection before.
    void Select(std::initializer_list<CWBObject*> objects)
    {
        Page()->ClearSelection(false);
        for (CWBObject* object : objects)
            Page()->AddToSelection(object, false);
        manager.Rebuild(Page(), &dc);
    }

    // A whole drag from (x0, y0) through to (x1, y1) on the selection, in 10 steps.
    void Drag(int x0, int y0, int x1, int y1, bool onSelection = true)
    {
        // A failed ASSERT in a helper leaves only the helper: the drag is skipped, but the calling
        // test runs on to its own checks.
        ASSERT_TRUE(manager.BeginTrack(0, x0, y0, &dc, &doc, Page(), onSelection, false));
        // The steps are whole units and the tenth lands exactly on (x1, y1), where the release
        // follows. From 100 to 400 the first moves go to 130 and 160.
        for (int i = 1; i <= 10; ++i)
            manager.Track(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10, &dc, &doc, Page(), false);
        manager.EndTrack(x1, y1, &dc, &doc, Page(), false);
    }

    // Tests compare the count before and after a command, so steps left by the set-up do not
    // matter.
    int UndoSteps() { return Page()->GetUndoManager().GetUndoStepCount(); }

    // Declared before doc, which is given its address on construction; members are built in this
    // order and destroyed in reverse.
    view_test::BoardHost host;
    view_test::MeetingDoc doc;
    CDC dc;
    M manager;
};

TEST_F(SelectionManager, BoxesHugTheObjectAndSmallObjectsGetTheMinimumSize)
{
    // Each axis is widened to 32 on its own, half on either side: a side of 10 gets (32 - 10) / 2
    // = 11, a height of 20 gets 6, and a width of 200 stays as it is.
    struct Case {
        RECT rect;
        RECT box;
    } cases[] = {
        { { 100, 100, 300, 200 }, { 100, 100, 300, 200 } },
        { { 100, 100, 110, 110 }, { 89, 89, 121, 121 } }, // padded by 11 on every side
        { { 100, 100, 300, 120 }, { 100, 94, 300, 126 } },
    };
    for (const Case& c : cases) {
        CWBShape* shape = AddShape(c.rect);
        Select({ shape });
        ASSERT_EQ(manager.GetSelectionKind(), M::kKindSingle);
        const CWB2SelectionBox* box = manager.GetBox(0);
        EXPECT_EQ(box->HandlePoint(0).x, c.box.left);
        EXPECT_EQ(box->HandlePoint(0).y, c.box.top);
        EXPECT_EQ(box->HandlePoint(2).x, c.box.right);
        EXPECT_EQ(box->HandlePoint(2).y, c.box.bottom);
    }
}

TEST_F(SelectionManager, TurnedObjectsGetTurnedBoxes)
{
    CWBShape* shape = AddShape({ 100, 100, 300, 200 }, 9000);
    Select({ shape });
    const CWB2SelectionBox* box = manager.GetBox(0);
    // A quarter turn about the top-left corner: the top side runs downwards.
    EXPECT_EQ(box->HandlePoint(1).x, 100);
    // Corners are numbered round the box from the top left and keep their numbers when it turns:
    // 1, the top right, goes from (300, 100) to (100, 300), and 3, the bottom left, from (100,
    // 200) to (0, 100).
    EXPECT_EQ(box->HandlePoint(1).y, 300);
    EXPECT_EQ(box->HandlePoint(3).x, 0);
    EXPECT_EQ(box->HandlePoint(3).y, 100);
}

TEST_F(SelectionManager, GroupsShareOneBoxAndDecideTheKind)
{
    CWBShape* a = AddShape({ 100, 100, 200, 200 });
    CWBShape* b = AddShape({ 300, 100, 400, 200 });
    CWBShape* c = AddShape({ 500, 100, 600, 200 });
    CWBShape* loose = AddShape({ 100, 400, 200, 500 });
    Page()->GroupObjects({ a, b, c }, 0);

    // Two of the three members are enough for the one-group kind, and the box covers just those
    // two: its right side is at 400, not at the 600 of c.
    Select({ a, b });
    EXPECT_EQ(manager.GetSelectionKind(), M::kKindOneGroup);
    ASSERT_EQ(manager.GetBoxCount(), 1);
    EXPECT_EQ(manager.GetBox(0)->m_capabilities, 5); // corners and rotation: both can turn
    EXPECT_EQ(manager.GetBox(0)->HandlePoint(2).x, 400);

    Select({ a, b, c, loose });
    EXPECT_EQ(manager.GetSelectionKind(), M::kKindSeveral);
    ASSERT_EQ(manager.GetBoxCount(), 2);
    // The loose object is selected last and still gets box 0; the group's members share the box
    // after it.
    EXPECT_EQ(loose->GetSelectionIndex(), 0);
    EXPECT_EQ(a->GetSelectionIndex(), 1);
    EXPECT_EQ(b->GetSelectionIndex(), 1);
    EXPECT_EQ(c->GetSelectionIndex(), 1);
}

TEST_F(SelectionManager, HitTestFindsHandlesByPlaceAndSelectionKind)
{
    CWBShape* shape = AddShape({ 100, 100, 300, 200 });
    CWBShape* other = AddShape({ 500, 100, 600, 200 });
    // With one object the corners and sides can be grabbed, even from a little outside: (307, 93)
    // is 7 units off the corner both ways. With two loose objects the same places only move or do
    // nothing, while the rotation handle, 30 units above the top side, works for both.
    struct Case {
        int x, y;
        int single; // one object selected
        int several; // two loose objects selected
    } cases[] = {
        // The inside holds the left and top edges, not the right and bottom ones.
        { 100, 100, M::kHandleTopLeft, M::kHandleMove },
        { 307, 93, M::kHandleTopRight, M::kHandleNone },
        { 300, 200, M::kHandleBottomRight, M::kHandleNone },
        { 100, 200, M::kHandleBottomLeft, M::kHandleNone },
        { 200, 100, M::kHandleTop, M::kHandleMove },
        { 300, 150, M::kHandleRight, M::kHandleNone },
        { 299, 199, M::kHandleBottomRight, M::kHandleMove },
        { 100, 150, M::kHandleLeft, M::kHandleMove },
        { 200, 70, M::kHandleRotate, M::kHandleRotate },
        { 150, 170, M::kHandleMove, M::kHandleMove },
        { 350, 150, M::kHandleNone, M::kHandleNone },
        { 200, 50, M::kHandleNone, M::kHandleNone },
    };
    for (const Case& c : cases) {
        Select({ shape });
        EXPECT_EQ(manager.HitTest(c.x, c.y, &dc, Page()->GetSelection()), c.single) << c.x << "," << c.y;
        Select({ shape, other });
        EXPECT_EQ(manager.HitTest(c.x, c.y, &dc, Page()->GetSelection()), c.several) << c.x << "," << c.y;
    }
    shape->SetLocked(true);
    Select({ shape });
    EXPECT_EQ(manager.HitTest(150, 150, &dc, Page()->GetSelection()), M::kHandleLocked);
    EXPECT_EQ(manager.GetHandleCursor(M::kHandleLocked), 0);
}

TEST_F(SelectionManager, CropModeIgnoresSideHandles)
{
    CWBShape* shape = AddShape({ 100, 100, 300, 200 });
    Select({ shape });
    manager.SetMode(M::kModeCrop);
    // The same point on the right side gives kHandleRight outside crop mode; the corner below
    // still answers.
    EXPECT_EQ(manager.HitTest(300, 150, &dc, Page()->GetSelection()), M::kHandleNone);
    EXPECT_EQ(manager.HitTest(300, 200, &dc, Page()->GetSelection()), M::kHandleBottomRight);
}

TEST(SelectionCursors, CursorsTurnWithTheBox)
{
    // Positive angles turn clockwise. The top-right handle points up and right, so 45 degrees more
    // make it point right, hence the horizontal cursor; the top-left one turned back by 90 degrees
    // points down and left, along the rising diagonal.
    struct Case {
        int kind, angle, cursor;
    } cases[] = {
        { M::kHandleTopRight, 4500, M::kCursorHorizontal },
        { M::kHandleTopLeft, 4500, M::kCursorVertical },
        { M::kHandleTop, 9000, M::kCursorHorizontal },
        { M::kHandleTopLeft, -9000, M::kCursorDiagonalRising },
        { M::kHandleTopLeft, 0, M::kCursorDiagonalFalling },
        { M::kHandleTopRight, 0, M::kCursorDiagonalRising },
        { M::kHandleRight, 0, M::kCursorHorizontal },
        { M::kHandleBottom, 0, M::kCursorVertical },
        { M::kHandleRotate, 1234, M::kCursorRotate },
        { M::kHandleMove, 0, M::kCursorMove },
        { M::kHandleLocked, 0, 0 },
        { M::kHandleNone, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::HandleCursorForAngle(c.kind, c.angle), c.cursor) << c.kind << " at " << c.angle;
}

TEST_F(SelectionManager, MovingThreeObjectsIsOneUndoStepAndSendsEachOnceAtTheRelease)
{
    CWBShape* a = AddShape({ 100, 100, 200, 200 });
    CWBShape* b = AddShape({ 300, 100, 400, 200 });
    CWBShape* c = AddShape({ 500, 100, 600, 200 });
    Select({ a, b, c });
    doc.inMeeting = true;
    // One state change is sent by hand to learn how many packets an object takes. The whole list
    // is counted, so nothing may have been sent before it, and it is cleared before the drag.
    doc.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(*a), *a, Page()->GetPageId());
    const size_t perObject = doc.packets.size();
    doc.packets.clear();
    const int before = UndoSteps();
    Drag(150, 150, 190, 210);
    EXPECT_EQ(a->GetRect(), CRect(140, 160, 240, 260));
    EXPECT_EQ(c->GetRect(), CRect(540, 160, 640, 260));
    EXPECT_EQ(UndoSteps(), before + 1);
    // Sending at each of the ten moves as well would give a multiple of this.
    EXPECT_EQ(doc.packets.size(), 3 * perObject);
    ASSERT_TRUE(Page()->Undo());
    EXPECT_EQ(a->GetRect(), CRect(100, 100, 200, 200));
    EXPECT_EQ(b->GetRect(), CRect(300, 100, 400, 200));
}

TEST_F(SelectionManager, CornerDragScalesAboutTheOppositeCorner)
{
    CWBShape* shape = AddShape({ 100, 100, 200, 150 });
    Select({ shape });
    Drag(100, 100, 90, 95);
    // The width grows from 100 to 110 and the height from 50 to 55, both by 1.1, while the corner
    // at (200, 150) stays.
    EXPECT_EQ(shape->GetRect(), CRect(90, 95, 200, 150)); // 110 x 55
    EXPECT_EQ(manager.GetHandleKind(), M::kHandleNone);
}

TEST_F(SelectionManager, DragsThatWouldMakeTheBoxTooSmallStopAtTheLastAcceptedStep)
{
    // The first drag moves 30 and 25 units a step, the second 10 units to the left. In the second,
    // a right side at 140 leaves a width of 40 and is accepted; 130 would leave 30, below the
    // minimum of 32, so the shape keeps 140.
    struct Case {
        int x0, y0, x1, y1;
        CRect expected;
    } cases[] = {
        // Past the opposite corner: the first step shrinks to 66 x 33, the next would go below 32.
        { 100, 100, 400, 350, CRect(134, 117, 200, 150) },
        // The right side pulled onto the left one stops 32 units short.
        { 200, 125, 100, 125, CRect(100, 100, 140, 150) },
    };
    for (const Case& c : cases) {
        CWBShape* shape = AddShape({ 100, 100, 200, 150 });
        Select({ shape });
        Drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(shape->GetRect(), c.expected);
        // One undo brings back the full size, however many steps were accepted or refused.
        Page()->Undo();
        EXPECT_EQ(shape->GetRect(), CRect(100, 100, 200, 150));
    }
}

TEST_F(SelectionManager, RotationSnapsToQuarterTurnsForOneObjectOnly)
{
    struct Case {
        double degrees;
        bool several;
        int expected;
    } cases[] = { { 88.5, false, 9000 }, { 86, false, 8600 }, { 88.5, true, 8850 } };
    for (const Case& c : cases) {
        CWBShape* shape = AddShape({ 300, 300, 500, 400 });
        CWBShape* other = AddShape({ 700, 300, 800, 400 });
        if (c.several)
            Select({ shape, other });
        else
            Select({ shape });
        // From the rotation handle (400, 270) about the box centre (400, 350).
        const double a = c.degrees * std::numbers::pi / 180;
        // The pointer goes to a circle of radius 300, much wider than the handle's 80, because
        // whole units then cost little precision. For 88.5 degrees it lands on (700, 342), which
        // reads as about 88.47.
        const int x = 400 + static_cast<int>(std::lround(300 * std::sin(a)));
        const int y = 350 - static_cast<int>(std::lround(300 * std::cos(a)));
        ASSERT_TRUE(manager.BeginTrack(0, 400, 270, &dc, &doc, Page(), true, false));
        manager.Track(x, y, &dc, &doc, Page(), false);
        manager.EndTrack(x, y, &dc, &doc, Page(), false);
        // Rounding by half a unit at radius 300 is about 0.1 degrees, or 10 in these units, so 12
        // allows for it and still tells 8850 from a snapped 9000.
        EXPECT_NEAR(shape->GetAngle(), c.expected, 12) << c.degrees;
        Page()->ClearSelection(false);
    }
}

TEST_F(SelectionManager, APressThatSelectedMovesOnlyPastTheThreshold)
{
    CWBShape* shape = AddShape({ 100, 100, 200, 200 });
    Select({ shape });
    // The first false says that the press did not land on an existing selection, which makes the
    // drag wait as pending.
    ASSERT_TRUE(manager.BeginTrack(0, 150, 150, &dc, &doc, Page(), false, false));
    EXPECT_EQ(manager.GetMode(), M::kModePending);
    // 7 units both ways are almost 10 in a straight line and still do not move the shape: the
    // threshold is measured on each axis by itself.
    manager.Track(157, 143, &dc, &doc, Page(), false);
    manager.EndTrack(157, 143, &dc, &doc, Page(), false);
    EXPECT_EQ(shape->GetRect(), CRect(100, 100, 200, 200));

    ASSERT_TRUE(manager.BeginTrack(0, 150, 150, &dc, &doc, Page(), false, false));
    manager.Track(158, 150, &dc, &doc, Page(), false);
    manager.EndTrack(158, 150, &dc, &doc, Page(), false);
    // Once 8 units are reached the shape moves by all 8; the threshold is not taken off.
    EXPECT_EQ(shape->GetRect(), CRect(108, 100, 208, 200));
}

TEST_F(SelectionManager, AlignMovesUnlockedObjectsAndGroupsTogether)
{
    CWBShape* locked = AddShape({ 50, 100, 100, 150 });
    CWBShape* loose = AddShape({ 200, 200, 260, 260 });
    CWBShape* g1 = AddShape({ 300, 300, 340, 340 });
    CWBShape* g2 = AddShape({ 400, 400, 480, 440 });
    Page()->GroupObjects({ g1, g2 }, 0);
    locked->SetLocked(true);
    Select({ locked, loose, g1, g2 });
    ASSERT_TRUE(manager.Align(&doc, Page(), M::kAlignLeft, true));
    // Counted after the call with true, so that the one step expected below belongs to the call
    // with false.
    const int before = UndoSteps();
    ASSERT_TRUE(manager.Align(&doc, Page(), M::kAlignLeft, false));
    // The locked shape does not move but still sets the target, as its left side is the leftmost.
    EXPECT_EQ(locked->GetRect().left, 50);
    EXPECT_EQ(loose->GetRect().left, 50);
    EXPECT_EQ(g1->GetRect().left, 50); // the group's left side moves to 50 ...
    EXPECT_EQ(g2->GetRect().left, 150); // ... and its members keep their places in it
    EXPECT_EQ(UndoSteps(), before + 1);

    // Six past the left alignment lies outside the six types, and a single object has nothing to
    // align with; both are refused.
    EXPECT_FALSE(manager.Align(&doc, Page(), M::kAlignLeft + 6, true));
    Select({ loose });
    EXPECT_FALSE(manager.Align(&doc, Page(), M::kAlignLeft, true));
}

TEST_F(SelectionManager, AlignTargetsOfEveryType)
{
    CWBShape* a = AddShape({ 100, 100, 200, 150 });
    CWBShape* b = AddShape({ 300, 400, 351, 501 });
    Select({ a, b });
    const int left = a->GetAlignCoordinate(0), right = b->GetAlignCoordinate(2);
    const int top = a->GetAlignCoordinate(3), bottom = b->GetAlignCoordinate(5);
    // Types 0 to 2 are left, centre and right, 3 to 5 top, middle and bottom. The centres are
    // halved as integers: sides at 100 and 351 give 225.
    const int expected[6] = { left, (left + right) / 2, right, top, (top + bottom) / 2, bottom };
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(M::GetAlignTarget(Page(), type, 0), expected[type]) << type;
    EXPECT_EQ(M::GetAlignTarget(Page(), 6, 0), 0);
}

TEST_F(SelectionManager, DistributeSpacesCentresEvenly)
{
    CWBShape* a = AddShape({ -40, 300, 40, 340 }); // centre 0
    CWBShape* c = AddShape({ 60, 300, 140, 340 }); // centre 100
    CWBShape* b = AddShape({ -30, 300, 50, 340 }); // centre 10
    // b is selected last but lies between the other two. Its centre is what moves, to halfway
    // between the outer ones at 0 and 100, which stay.
    Select({ a, c, b });
    EXPECT_TRUE(manager.Distribute(&doc, Page(), false, false));
    EXPECT_EQ(b->GetAlignCoordinate(M::kAlignCenter), 50);
    EXPECT_EQ(a->GetAlignCoordinate(M::kAlignCenter), 0);
    EXPECT_EQ(c->GetAlignCoordinate(M::kAlignCenter), 100);

    // Grouped, a and c count as one unit. With b that makes two, which leaves nothing in between
    // to space out, and the command is refused.
    Page()->GroupObjects({ a, c }, 0);
    Select({ a, c, b });
    EXPECT_FALSE(manager.Distribute(&doc, Page(), false, false));
}

TEST_F(SelectionManager, ObjectCommandsLockFlipAndTurnAboutTheBoxCentre)
{
    CWBShape* a = AddShape({ 100, 100, 300, 200 });
    CWBShape* b = AddShape({ 400, 100, 500, 200 });
    Select({ a, b });
    const int before = UndoSteps();
    EXPECT_TRUE(manager.ApplyObjectCommand(&doc, Page(), M::kObjectRotateRight, false));
    EXPECT_EQ(a->GetAngle(), 9000);
    // Both objects turn, each about its own centre, in a single undo step.
    EXPECT_EQ(UndoSteps(), before + 1);
    // Turned about its own centre (200, 150): the top-left corner goes to (250, 50).
    EXPECT_EQ(a->GetRect().TopLeft(), CPoint(250, 50));

    EXPECT_TRUE(manager.ApplyObjectCommand(&doc, Page(), M::kObjectLock, false));
    EXPECT_TRUE(a->IsLocked() && b->IsLocked());
    EXPECT_TRUE(M::AnyLocked(Page()));
    EXPECT_FALSE(M::AnyUnlocked(Page()));
    // The result is not checked here, only that the locked shape is unchanged.
    manager.ApplyObjectCommand(&doc, Page(), M::kObjectFlipHorizontal, false);
    EXPECT_FALSE(b->IsMirrored()); // locked objects stay as they are
    manager.ApplyObjectCommand(&doc, Page(), M::kObjectUnlock, false);
    manager.ApplyObjectCommand(&doc, Page(), M::kObjectFlipHorizontal, false);
    EXPECT_TRUE(b->IsMirrored());
    // Takes back the flip, the last command, and not the unlocking before it.
    ASSERT_TRUE(Page()->Undo());
    EXPECT_FALSE(b->IsMirrored());
}

TEST_F(SelectionManager, QueriesReadTheSelection)
{
    CWBShape* line = AddShape({ 100, 100, 300, 200 }, 0, SShapeStyle::kLine);
    CWBShape* box = AddShape({ 400, 100, 500, 200 });
    Select({});
    // With nothing selected the query about all objects holds, as no object speaks against it.
    EXPECT_TRUE(M::AllFlash(Page()));
    EXPECT_FALSE(M::HasMultipleSelection(Page()));
    Select({ line, box });
    EXPECT_TRUE(M::HasMultipleSelection(Page()));
    EXPECT_TRUE(M::HasSeveralUnlocked(Page()));
    EXPECT_TRUE(M::AnyLine(Page()));
    EXPECT_TRUE(M::AnyUnlockedNonText(Page()));
    EXPECT_FALSE(M::AllFlash(Page()));
    EXPECT_GT(M::MaxArrowSize(Page()), -1);
    // No new Select is needed: the query reads the page's selection directly and finds just one
    // unlocked object left.
    line->SetLocked(true);
    EXPECT_FALSE(M::HasSeveralUnlocked(Page()));
}

TEST_F(SelectionManager, LineEndsMoveOneEndOfASingleLine)
{
    CWBShape* line = AddShape({ 100, 100, 300, 200 }, 0, SShapeStyle::kLine);
    Select({ line });
    EXPECT_EQ(manager.HitTest(300, 200, &dc, Page()->GetSelection()), M::kHandleLineEnd);
    EXPECT_EQ(manager.HitTest(200, 150, &dc, Page()->GetSelection()), M::kHandleMove); // on the line
    // At x = 200 the line runs through y = 150, so this point is 40 units off it. A rectangle
    // would be moved from there; a line has to be hit itself.
    EXPECT_EQ(manager.HitTest(200, 110, &dc, Page()->GetSelection()), M::kHandleNone); // in its box only
    Drag(300, 200, 350, 260);
    // The end follows the pointer freely, 50 across and 60 down, without keeping the line's
    // proportions.
    EXPECT_EQ(line->GetEndPoint(), CPoint(350, 260));
    EXPECT_EQ(line->GetStartPoint(), CPoint(100, 100));
}

TEST_F(SelectionManager, TheDashesOfASingleBoxCycle)
{
    CWBShape* shape = AddShape({ 100, 100, 300, 200 });
    Select({ shape });
    // Each step takes 2 off, and after -8 the cycle starts again at -2, so 0 is seen only before
    // the first step.
    const int expected[] = { -2, -4, -6, -8, -2 };
    for (const int offset : expected) {
        manager.StepDashOffset();
        EXPECT_EQ(manager.GetBox(0)->m_dashOffset, offset);
    }
    Select({ shape, AddShape({ 400, 100, 500, 200 }) });
    manager.StepDashOffset();
    // With two boxes stepping does nothing: the box rebuilt by Select keeps its initial 0.
    EXPECT_EQ(manager.GetBox(0)->m_dashOffset, 0);
}

} // namespace
