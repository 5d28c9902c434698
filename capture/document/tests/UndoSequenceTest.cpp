// Random sequences of edits, undos, redos and received changes against a replayed model: the
// model keeps the page state before every recorded step; undoing a step must give back exactly
// that state, and redoing it the state after. Deterministic seeds, bounded length.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include "capture/document/tests/ReceivingTestFakes.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace page_test;

namespace {

// What a step can change: the objects in z-order with their place and lock.
using State = std::vector<std::tuple<uint32_t, CRect, bool>>;

// Objects are listed in the page's own order and compared by value, so an add, delete, move, lock
// or reorder shows as a difference. Group membership is not part of the tuple.
State Capture(const CPage& page)
{
    State state;
    for (CObject* item : page.GetObjects()) {
        const auto* object = static_cast<const CWBObject*>(item);
        state.emplace_back(object->GetObjectId(), object->GetRect(), object->IsLocked());
    }
    return state;
}

// The parameter is the seed of the random generator, so one seed replays one sequence.
class UndoSequence : public ::testing::TestWithParam<unsigned> { };

TEST_P(UndoSequence, EveryStepUndoesToTheStateBeforeIt)
{
    CReceivingPageDocument document;
    CPage page(1, &document, true);
    std::mt19937 random(GetParam());
    // Gives 0 to n - 1. The modulo is taken unsigned so the result cannot be negative, and n must
    // be above zero.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The count check keeps pick(0) from dividing by zero. On an empty page the result is null,
    // which the edits below pass on as it is.
    const auto anyObject = [&]() -> CWBObject* {
        return page.GetObjectCount() ? page.GetObjects().GetAt(pick(page.GetObjectCount())) : nullptr;
    };

    std::vector<State> undoModel; // the state before each step, newest last
    // Example: adding A to an empty page pushes {} on undoModel. Undo must give {} and pushes {A}
    // here; redo must give {A} and pushes {} back on undoModel.
    std::vector<State> redoModel; // the state after each undone step, next last
    CUndoRedoManager& history = page.GetUndoManager();

    for (int round = 0; round < 300; ++round) {
        const State before = Capture(page);
        // Read before the edit, so the difference afterwards tells whether the edit was recorded.
        const int steps = history.GetUndoStepCount();
        // Of the 11 values, two add an object, two undo, one redoes, and the other six are one
        // edit each.
        const int op = pick(11);
        bool edit = true;
        switch (op) {
        case 0:
        case 1: {
            // The count is tested before anyObject() is dereferenced, so an empty page yields -1
            // and no null access.
            const int32_t below
                = pick(3) == 0 && page.GetObjectCount() ? static_cast<int32_t>(anyObject()->GetObjectId()) : -1;
            const int x = pick(500);
            page.AddObject(new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke,
                               CRect(x, x, x + 1 + pick(50), x + 1 + pick(50))),
                false, 0, below);
            break;
        }
        case 2: {
            page.ClearSelection(false);
            // Runs one to three times. The same object may be picked twice, which also tests
            // repeated selection.
            for (int i = pick(3); i >= 0; --i)
                page.AddToSelection(anyObject(), false);
            page.DeleteSelection();
            break;
        }
        case 3: {
            bool failed = false;
            page.FlipObject(anyObject(), pick(2), 0, 0, CPage::EEditStep::kDone, false, failed);
            break;
        }
        case 4: {
            page.ClearSelection(false);
            for (int i = pick(3); i >= 0; --i)
                page.AddToSelection(anyObject(), false);
            page.ChangeZOrder(pick(4), false);
            break;
        }
        case 5: {
            page.ClearSelection(false);
            for (int i = pick(3); i >= 0; --i)
                page.AddToSelection(anyObject(), false);
            if (pick(2))
                page.GroupSelection(0);
            else
                page.UngroupSelection();
            break;
        }
        case 6: { // a peer moves an object, maybe one that is not here
            // An unknown id is sent when the page is empty or in one of four draws. The lower
            // object is drawn separately, so it can be the moved object itself.
            CWBObject* object = anyObject();
            CWBObject* lower = pick(3) ? anyObject() : nullptr;
            kavro::meetings::SNetMsg63 message;
            message.pageId = 1;
            message.lowerObjectId = lower ? lower->GetObjectId() : 0xFFFFFFFF;
            message.count = 1;
            message.objectId = object && pick(4) ? object->GetObjectId() : 0x00990001;
            const auto bytes = message.Build();
            SReceivedRecords::ApplyPageChange(page, bytes);
            break;
        }
        // The absent id always goes along, so a message mixes known and unknown ids, or holds only
        // the unknown one when the page is empty.
        case 7: { // a peer deletes objects
            kavro::meetings::SNetMsgObjectsDeleted message;
            message.pageId = 1;
            if (CWBObject* object = anyObject())
                message.objectIds.push_back(object->GetObjectId());
            message.objectIds.push_back(0x00990002);
            const auto bytes = message.Build();
            SReceivedRecords::ApplyPageChange(page, bytes);
            break;
        }
        case 8:
        case 9: {
            edit = false;
            const bool had = history.CanUndo();
            ASSERT_EQ(page.Undo(), had);
            if (had) {
                ASSERT_FALSE(undoModel.empty());
                EXPECT_EQ(Capture(page), undoModel.back()) << "undo, round " << round;
                // The state before this undo is the state after the undone step, which is what a
                // later redo has to restore.
                redoModel.push_back(before);
                undoModel.pop_back();
            }
            break;
        }
        default: {
            edit = false;
            const bool had = history.CanRedo();
            ASSERT_EQ(page.Redo(), had);
            if (had) {
                ASSERT_FALSE(redoModel.empty());
                EXPECT_EQ(Capture(page), redoModel.back()) << "redo, round " << round;
                undoModel.push_back(before);
                redoModel.pop_back();
            }
            break;
        }
        }
        if (edit) {
            // Received changes are held to the same rule as local edits: one new step, or no
            // visible change.
            const int added = history.GetUndoStepCount() - steps;
            ASSERT_LE(added, 1) << "one edit, one step; round " << round;
            if (added == 1) {
                undoModel.push_back(before);
                redoModel.clear();
            } else {
                // Nothing recorded: then the edit changed nothing the history would restore.
                EXPECT_EQ(Capture(page), before) << "unrecorded change, round " << round;
            }
        }
        // Both depths must match after each round. A history that dropped old steps, or dropped
        // redo steps on an unrecorded edit, would fail here.
        ASSERT_EQ(history.GetUndoStepCount(), static_cast<int>(undoModel.size()));
        ASSERT_EQ(history.GetRedoStepCount(), static_cast<int>(redoModel.size()));
        // EXPECT failures do not stop the test, so it ends here before one wrong round makes the
        // later ones fail too.
        if (::testing::Test::HasFailure())
            return;
    }
    // Everything unwinds to the empty page.
    while (history.CanUndo())
        ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoSequence, ::testing::Values(1u, 7u, 42u, 1234u, 99991u));

} // namespace
