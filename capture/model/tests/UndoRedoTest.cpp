#include "capture/model/Page.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"

#include "PageFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace page_test;

namespace {

using UndoHistory = UndoHistoryFixture<>;

// An action that only counts; it lets manager tests run without page edits.
class CCountingAction : public CUndoRedoAction {
public:
    CCountingAction(CPage* page, int* undos, bool ok = true)
        : CUndoRedoAction(page)
        , undos(undos)
        , ok(ok)
    {
    }
    bool Undo() override
    {
        ++*undos;
        return ok;
    }
    bool Redo() override { return ok; }
    int* undos;
    bool ok;
};

} // namespace

TEST_F(UndoHistory, StrokesDrawnWithoutGroupsAreStepsOfTheirOwn)
{
    const uint32_t a = Draw()->GetObjectId();
    const uint32_t b = Draw()->GetObjectId();
    Draw();
    EXPECT_EQ(History().GetUndoStepCount(), 3);
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { a, b }));
    EXPECT_TRUE(page.Redo());
    EXPECT_EQ(Ids().size(), 3u);
    EXPECT_FALSE(History().CanRedo());
}

TEST_F(UndoHistory, EmptyListsAnswerFalseAndChangeNothing)
{
    EXPECT_FALSE(page.Undo());
    EXPECT_FALSE(page.Redo());
    Draw();
    EXPECT_TRUE(page.Undo());
    EXPECT_FALSE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 0);
}

TEST_F(UndoHistory, AddAndDeleteOfOneObjectInOneStepLeaveNoTrace)
{
    Draw();
    page.BeginUndoGroup();
    CTestObject* temporary = Draw();
    CRect bounds;
    ASSERT_TRUE(page.DeleteObjectByIdWithUndo(temporary->GetObjectId(), bounds));
    page.EndUndoGroup();
    EXPECT_EQ(History().GetUndoCount(), 1);
    EXPECT_EQ(History().GetUndoStepCount(), 1);
}

TEST_F(UndoHistory, MergingAwayTheFirstActionOfAStepKeepsTheStepApart)
{
    const uint32_t first = Draw()->GetObjectId();
    page.BeginUndoGroup();
    CTestObject* temporary = Draw(); // the step's first action
    const uint32_t kept = Draw()->GetObjectId();
    CRect bounds;
    page.DeleteObjectByIdWithUndo(temporary->GetObjectId(), bounds);
    page.EndUndoGroup();
    ASSERT_EQ(History().GetUndoStepCount(), 2);
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { first }));
    EXPECT_TRUE(page.Redo());
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { first, kept }));
}

TEST_F(UndoHistory, NewEditAfterUndoDropsTheRedoListAndItsObjects)
{
    Draw();
    CTestObject* second = Draw();
    CRect bounds;
    page.DeleteObjectByIdWithUndo(second->GetObjectId(), bounds);
    page.Undo(); // second is back on the page
    page.Undo(); // second is off again, owned by the redo list
    EXPECT_EQ(History().GetRedoCount(), 2);
    Draw();
    EXPECT_EQ(History().GetRedoCount(), 0); // under ASan a leak or double free shows here
}

TEST_F(UndoHistory, TrimMarksJoinsTheNewestSteps)
{
    int undos = 0;
    for (int i = 0; i < 4; ++i)
        History().Push(std::make_unique<CCountingAction>(&page, &undos));
    History().TrimMarks(1);
    EXPECT_EQ(History().GetUndoStepCount(), 4);
    History().BeginGroup();
    History().TrimMarks(3);
    EXPECT_EQ(History().GetUndoStepCount(), 4);
    History().EndGroup();
    History().TrimMarks(3);
    EXPECT_EQ(History().GetUndoStepCount(), 2);
    EXPECT_TRUE(History().Undo());
    EXPECT_EQ(undos, 3);
}

TEST_F(UndoHistory, FailedActionFailsTheStepButTheStepCompletes)
{
    int undos = 0;
    History().BeginGroup();
    History().Push(std::make_unique<CCountingAction>(&page, &undos));
    History().Push(std::make_unique<CCountingAction>(&page, &undos, false));
    History().Push(std::make_unique<CCountingAction>(&page, &undos));
    History().EndGroup();
    EXPECT_FALSE(History().Undo());
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(History().GetRedoCount(), 3);
    EXPECT_FALSE(History().CanUndo());
}

TEST_F(UndoHistory, EndGroupNeverGoesBelowZeroAndAnEmptyGroupTouchesNothing)
{
    int undos = 0;
    History().Push(std::make_unique<CCountingAction>(&page, &undos));
    History().EndGroup();
    EXPECT_EQ(History().GetGroupDepth(), 0);
    History().BeginGroup();
    History().EndGroup();
    History().Push(std::make_unique<CCountingAction>(&page, &undos));
    EXPECT_EQ(History().GetUndoStepCount(), 2);
}

TEST_F(UndoHistory, UndoingTheDeletionOfAPeerObjectGivesItAnOwnId)
{
    auto* peer = new CTestObject(0x00070001, CWBObject::kTypeMouseStroke, CRect(0, 0, 10, 10));
    page.GetObjects().Add(peer);
    CRect bounds;
    ASSERT_TRUE(page.DeleteObjectByIdWithUndo(0x00070001, bounds));
    ASSERT_TRUE(page.Undo());
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(page.GetObjects().GetAt(0)->GetObjectId() >> 16, 3u);
    EXPECT_EQ(peer->events.back(), SWBObjectEvent::kPutBackByUndo);
}

TEST_F(UndoHistory, PeerObjectsDeletedTogetherComeBackInTheirOrder)
{
    // A peer's objects (another user half) and own ones, deleted in one step in an order that is
    // not the page's: undo gives the peer's new ids and must still put every object back where
    // it was, redo must take them all off again, and a second undo put them back once more.
    const uint32_t ids[] = { 0x00070001, 0x0003F001, 0x00070002, 0x00070003 };
    std::vector<CWBObject*> objects;
    for (uint32_t id : ids) {
        objects.push_back(new CTestObject(id, CWBObject::kTypeMouseStroke, CRect(0, 0, 10, 10)));
        page.GetObjects().Add(objects.back());
    }
    const std::vector<uint32_t> deleted { 0x00070002, 0x00070001, 0x00070003, 0x0003F001 };
    page.DeleteObjects(static_cast<int>(deleted.size()), deleted.data(), false);
    ASSERT_EQ(page.GetObjectCount(), 0);

    auto order = [&] {
        std::vector<CWBObject*> shown;
        for (int i = 0; i < page.GetObjectCount(); ++i)
            shown.push_back(page.GetObjects().GetAt(i));
        return shown;
    };
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(order(), objects);
    for (CWBObject* object : objects)
        EXPECT_EQ(object->GetObjectId() >> 16, 3u) << "a peer's id is not kept for an object brought back";
    ASSERT_TRUE(page.Redo());
    EXPECT_EQ(page.GetObjectCount(), 0);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(order(), objects);
}

TEST_F(UndoHistory, OlderStepsFollowAPeerObjectThatUndoGaveANewId)
{
    // Grouped, then deleted, then the delete undone: the objects come back under ids of their
    // own, and undoing the grouping still finds them.
    std::vector<CWBObject*> objects;
    for (uint32_t id : { 0x00070001u, 0x00070002u }) {
        objects.push_back(new CTestObject(id, CWBObject::kTypeMouseStroke, CRect(0, 0, 10, 10)));
        page.GetObjects().Add(objects.back());
        page.AddToSelection(objects.back(), true);
    }
    page.GroupSelection(0);
    const int32_t group = objects[0]->GetGroupId();
    ASSERT_NE(group, 0);
    page.ClearSelection(true);
    const std::vector<uint32_t> deleted { 0x00070001, 0x00070002 };
    page.DeleteObjects(static_cast<int>(deleted.size()), deleted.data(), false);
    ASSERT_TRUE(page.Undo());
    ASSERT_EQ(objects[0]->GetObjectId() >> 16, 3u);
    ASSERT_TRUE(page.Undo());
    for (const CWBObject* object : objects)
        EXPECT_EQ(object->GetGroupId(), 0);
    ASSERT_TRUE(page.Redo());
    for (const CWBObject* object : objects)
        EXPECT_EQ(object->GetGroupId(), group);
}

TEST_F(UndoHistory, UndoEditsOfEveryKind)
{
    CTestObject* a = Draw(CRect(0, 0, 10, 10));
    CTestObject* b = Draw(CRect(20, 0, 30, 10));
    bool failed = false;
    // A lock is a recorded change.
    EXPECT_TRUE(page.FlipObject(a, 0, 0, 0, CPage::EEditStep::kDone, false, failed));
    EXPECT_TRUE(a->IsLocked());
    // A hyperlink.
    page.SetObjectHyperlink(b, u"http://example.org", false);
    // A z-order move (of the unlocked one: locked objects keep their place).
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);
    EXPECT_TRUE(page.ChangeZOrder(CPage::kZOrderToBack, false));
    EXPECT_EQ(page.GetObjects().GetAt(0), b);
    EXPECT_EQ(History().GetUndoStepCount(), 5);

    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjects().GetAt(1), b);
    EXPECT_TRUE(page.Undo());
    EXPECT_TRUE(b->GetHyperlink().IsEmpty());
    EXPECT_TRUE(page.Undo());
    EXPECT_FALSE(a->IsLocked());
    EXPECT_TRUE(page.Redo());
    EXPECT_TRUE(page.Redo());
    EXPECT_TRUE(page.Redo());
    EXPECT_TRUE(a->IsLocked());
    EXPECT_EQ(b->GetHyperlink(), CString(u"http://example.org"));
    EXPECT_EQ(page.GetObjects().GetAt(0), b);
}

TEST_F(UndoHistory, BackgroundsAndGroupsMakeNoAddDeleteAction)
{
    CTestObject background(1, CWBObject::kTypeBackground, CRect(0, 0, 1, 1));
    CTestObject group(2, CWBObject::kTypeGroup, CRect(0, 0, 1, 1));
    CTestObject text(3, CWBObject::kTypeText, CRect(0, 0, 1, 1));
    CTestObject picture(4, CWBObject::kTypeImage, CRect(0, 0, 1, 1));
    EXPECT_EQ(CURAddDeleteObjectAction::Create(&page, &background, -1, true), nullptr);
    EXPECT_EQ(CURAddDeleteObjectAction::Create(&page, &group, -1, true), nullptr);
    EXPECT_NE(
        dynamic_cast<CURAddDeleteStrokeObjectAction*>(CURAddDeleteObjectAction::Create(&page, &text, -1, true).get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<CURAddDeleteImageObjectAction*>(CURAddDeleteObjectAction::Create(&page, &picture, -1, true).get()),
        nullptr);
}

TEST_F(UndoHistory, APeersDeletionOfOneStrokeAloneGivesThatStrokeBackInItsPlaceForNewInk)
{
    // A peer tells a stroke whole again by deleting it and sending it anew: the page gives the
    // very stroke back, in its place and with no trace of the deletion, so the steps before still
    // act on it. Any other deletion, or a stroke of another kind, gives nothing back.
    struct SCase {
        const char* what;
        std::function<void(CPage&, uint32_t target, uint32_t other)> remove;
        std::vector<int32_t> kinds;
        bool returned;
    };
    const SCase cases[] = {
        { "a peer's deletion of it alone",
            [](CPage& page, uint32_t target, uint32_t) { ASSERT_TRUE(page.ApplyReceivedDeletion({ target })); },
            { CWBObject::kTypeMouseStroke }, true },
        { "a peer's deletion, a highlighter or pen header",
            [](CPage& page, uint32_t target, uint32_t) { ASSERT_TRUE(page.ApplyReceivedDeletion({ target })); },
            { CWBObject::kTypeMouseStroke, CWBObject::kTypeHighlightStroke }, true },
        { "a peer's deletion, a header of another kind",
            [](CPage& page, uint32_t target, uint32_t) { ASSERT_TRUE(page.ApplyReceivedDeletion({ target })); },
            { CWBObject::kTypeBoardStroke }, false },
        { "this side's own deletion",
            [](CPage& page, uint32_t target, uint32_t) { page.DeleteObjects(1, &target, false); },
            { CWBObject::kTypeMouseStroke }, false },
        { "a peer's deletion of it with another stroke",
            [](CPage& page, uint32_t target, uint32_t other) {
                ASSERT_TRUE(page.ApplyReceivedDeletion({ other, target }));
            },
            { CWBObject::kTypeMouseStroke }, false },
        { "a peer's deletion long before",
            [](CPage& page, uint32_t target, uint32_t) {
                ASSERT_TRUE(page.ApplyReceivedDeletion({ target }));
                for (int i = 0; i < 8; ++i) {
                    auto* later = new CWBMouseStroke(0x00030100u + static_cast<uint32_t>(i), 3, 0xFF, 500 + i, 500);
                    page.AddObject(later, false, 0, -1);
                }
            },
            { CWBObject::kTypeMouseStroke }, false },
    };
    for (const SCase& c : cases) {
        CFakePageDocument document;
        CPage page(1, &document, true);
        std::vector<CWBStroke*> strokes;
        for (uint32_t id : { 0x00070001u, 0x00070002u, 0x00070003u }) {
            strokes.push_back(new CWBMouseStroke(id, 3, 0xFF0000, 10 * static_cast<int>(id & 0xF), 20));
            strokes.back()->AddPoint(100.0f, 120.0f);
            page.AddObject(strokes.back(), false, 0, -1);
        }
        CWBStroke* target = strokes[1];
        c.remove(page, target->GetObjectId(), strokes[2]->GetObjectId());
        if (::testing::Test::HasFatalFailure())
            return;
        const int steps = page.GetUndoManager().GetUndoStepCount();
        CWBStroke* back = c.kinds.size() == 1
            ? page.ReturnRetoldStroke(target->GetObjectId(), { c.kinds[0] })
            : page.ReturnRetoldStroke(target->GetObjectId(), { c.kinds[0], c.kinds[1] });
        if (!c.returned) {
            EXPECT_EQ(nullptr, back) << c.what;
            EXPECT_EQ(steps, page.GetUndoManager().GetUndoStepCount()) << c.what;
            continue;
        }
        ASSERT_EQ(target, back) << c.what;
        EXPECT_EQ(1, page.GetObjects().IndexOf(target)) << c.what;
        EXPECT_EQ(3, page.GetUndoManager().GetUndoStepCount()) << c.what << ": the deletion leaves no step";
        // The older steps act on it: the third stroke's drawing undone, then its own.
        ASSERT_TRUE(page.Undo());
        ASSERT_TRUE(page.Undo());
        EXPECT_EQ(-1, page.GetObjects().IndexOf(target)) << c.what;
        ASSERT_TRUE(page.Redo());
        EXPECT_EQ(1, page.GetObjects().IndexOf(target)) << c.what;
    }
}

TEST_F(UndoHistory, APeersDeletionWhileThisSidesStepIsOpenStandsApartFromIt)
{
    // A text box being typed keeps this side's step open. A peer that meanwhile tells a stroke
    // whole again (deleting it first) gets that very stroke back for its new ink, and the step,
    // once closed, takes back only what this side did; a deletion no stroke follows stays a step
    // of its own below it.
    struct SCase {
        const char* what;
        bool boxFirst; // the open step held this side's new box before the peer's deletion
        bool retold; // the peer sends the stroke anew
    };
    const SCase cases[] = {
        { "a new box, the stroke told again", true, true },
        { "a box typed into again, the stroke told again", false, true },
        { "a new box, the stroke deleted for good", true, false },
    };
    for (const SCase& c : cases) {
        CFakePageDocument document;
        document.userId = 7; // the stroke and the box are this side's
        CPage page(1, &document, true);
        auto* stroke = new CWBMouseStroke(0x00070001u, 3, 0xFF0000, 10, 20);
        stroke->AddPoint(100.0f, 120.0f);
        page.AddObject(stroke, false, 0, -1);
        auto* box = new CWBMouseStroke(0x00070002u, 3, 0x00FF00, 300, 200); // stands for the box
        page.BeginUndoGroup();
        if (c.boxFirst)
            page.AddObject(box, false, 0, -1);
        ASSERT_TRUE(page.ApplyReceivedDeletion({ stroke->GetObjectId() })) << c.what;
        if (c.retold) {
            EXPECT_EQ(stroke, page.ReturnRetoldStroke(stroke->GetObjectId(), { CWBObject::kTypeMouseStroke }))
                << c.what;
        }
        if (!c.boxFirst)
            page.AddObject(box, false, 0, -1);
        page.EndUndoGroup();
        EXPECT_EQ(c.retold ? 2 : 3, page.GetUndoManager().GetUndoStepCount()) << c.what;
        ASSERT_TRUE(page.Undo()) << c.what;
        EXPECT_EQ(-1, page.GetObjects().IndexOf(box)) << c.what << ": this side's step";
        EXPECT_EQ(c.retold ? 0 : -1, page.GetObjects().IndexOf(stroke)) << c.what;
        // Then the peer's deletion, or the stroke's own drawing.
        ASSERT_TRUE(page.Undo()) << c.what;
        EXPECT_EQ(c.retold ? -1 : 0, page.GetObjects().IndexOf(stroke)) << c.what;
    }
}
