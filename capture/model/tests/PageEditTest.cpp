/*
 * Checks the page's editing commands by their effects: the order of the object list, the number of
 * undo steps, and what listeners are told. Tests run on a fixture with a page on a fake document,
 * whose Add, Order and Steps helpers make objects, read the list and count the recorded steps.
 * Most cases edit, compare, then undo and compare again, so one command has to be one step.
 * Listeners live on the test's stack and are unsubscribed from the document before they go out of
 * scope.
 */
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"

#include "PageFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace page_test;

namespace {

using PageEdits = PageEditsFixture<>;

// The objects whose new state the page told, with where each change came from.
struct CToldStates : IModelChangeListener {
    bool OnObjectStateChanged(const SChange& change, const CWBObject& object, int) override
    {
        told.push_back({ object.GetObjectId(), change.origin });
        return true;
    }
    std::vector<std::pair<uint32_t, EChangeOrigin>> told;
};

// The text boxes the page told as made in place, and the objects whose state it told, in order.
struct CToldTexts : IModelChangeListener {
    void OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage&) override
    {
        told.push_back({ "made " + text.GetText().ToUtf8(), change.origin });
    }
    bool OnObjectStateChanged(const SChange& change, const CWBObject& object, int) override
    {
        // Objects other than text boxes are passed over, so the list holds only text box events.
        if (const auto* text = dynamic_cast<const CWBText*>(&object))
            told.push_back({ "state " + text->GetText().ToUtf8(), change.origin });
        return true;
    }
    std::vector<std::pair<std::string, EChangeOrigin>> told;
};

} // namespace

TEST_F(PageEdits, AddObjectGoesDirectlyBelowTheNamedObjectOrOnTop)
{
    Add();
    Add();
    CTestObject* third = Add();
    // The last argument is the id of the object to go below. The new one takes index 2 and pushes
    // the third object up to 3.
    CTestObject* below = Add(0, CWBObject::kTypeMouseStroke, static_cast<int32_t>(third->GetObjectId()));
    EXPECT_EQ(page.GetObjects().GetAt(2), below);
    // No object has this id, so the new one goes on top, at index 4 of five.
    CTestObject* top = Add(0, CWBObject::kTypeMouseStroke, 0x7777);
    EXPECT_EQ(page.GetObjects().GetAt(4), top);
    EXPECT_EQ(page.GetReplayPosition(), 5);
    EXPECT_TRUE(document.modified);
    EXPECT_EQ(document.playbackEnds, 5);
    // Undo of the inserted one and redo put it back at the same place.
    page.Undo();
    // Undo works from the newest step back: the first call took away the top object, this one the
    // inserted object, which leaves three.
    page.Undo();
    EXPECT_EQ(page.GetObjectCount(), 3);
    page.Redo();
    EXPECT_EQ(page.GetObjects().GetAt(2), below);
}

TEST_F(PageEdits, EditsThatChangeNothingRecordNothing)
{
    CTestObject* object = Add();
    const int before = Steps();
    // Starts as true to prove that the call itself sets it to false.
    bool failed = true;
    // A factor of 1.00005 is too close to 1 to count as a change. The call returns false, yet this
    // is not a failure.
    EXPECT_FALSE(page.ScaleObject(
        object, SWBPoint { 5, 5, 5, 5 }, 1.00005, false, false, nullptr, CPage::EEditStep::kDone, false, failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(page.SetObjectEndpoints(
        object, SWBPoint {}, SWBPoint {}, false, nullptr, CPage::EEditStep::kDone, false, failed));
    // Here false does mean failure: 9 is not a command FlipObject accepts, and it says so through
    // the last argument. Callers need both results to tell "nothing to do" from "could not do it".
    EXPECT_FALSE(page.FlipObject(object, 9, 0, 0, CPage::EEditStep::kDone, false, failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(Steps(), before);
}

TEST_F(PageEdits, LockingIsAnUndoableEditButTrackingRecordsNothing)
{
    CTestObject* object = Add();
    const int before = Steps();
    bool failed = false;
    EXPECT_TRUE(page.FlipObject(object, 0, 0, 0, CPage::EEditStep::kTrack, false, failed));
    EXPECT_EQ(Steps(), before);
    // Starts again from unlocked, so that the next call has a real change to make and to record.
    object->SetLocked(false);
    EXPECT_TRUE(page.FlipObject(object, 0, 0, 0, CPage::EEditStep::kDone, false, failed));
    EXPECT_TRUE(object->IsLocked());
    EXPECT_EQ(Steps(), before + 1);
    page.Undo();
    EXPECT_FALSE(object->IsLocked());
}

TEST_F(PageEdits, AnEditKeptWholeTellsTheObjectsNewStateItselfAndAStepOrATrackedOneDoesNot)
{
    using E = CPage::EEditStep;
    using Edit = std::function<bool(CPage&, CWBObject*, E, bool&)>;
    // The lambdas give edits with different parameter lists one signature, so each of the three
    // runs with each of the three steps, nine combinations in all.
    const struct {
        const char* what;
        Edit edit;
    } edits[] = {
        { "lock", [](CPage& p, CWBObject* o, E s, bool& f) { return p.FlipObject(o, 0, 0, 0, s, false, f); } },
        { "quarter turn", [](CPage& p, CWBObject* o, E s, bool& f) { return p.FlipObject(o, 4, 5, 5, s, false, f); } },
        { "move",
            [](CPage& p, CWBObject* o, E s, bool& f) {
                // ResizeObject takes tracking as a flag besides the step; both come from s here so
                // that they agree.
                return p.ResizeObject(o, SWBPoint { 7, 3, 7, 3 }, 0, 0, 0, 0, s == E::kTrack, nullptr,
                    SWBPoint { 1, 1, 1, 1 }, s, false, f);
            } },
    };
    // What the page tells: the edit as it is kept, then its undo (none for an edit only tracked).
    const struct {
        // A tracked edit tells nothing and leaves nothing to undo. A kStep edit is recorded
        // without being told, so only its undo is heard. A kDone edit is told once when made and
        // once more when undone.
        E step;
        std::vector<EChangeOrigin> told;
    } steps[] = { { E::kTrack, {} }, { E::kStep, { EChangeOrigin::kUndoRedo } },
        { E::kDone, { EChangeOrigin::kLocalEdit, EChangeOrigin::kUndoRedo } } };
    for (const auto& edit : edits)
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(edit.what) + " step " + std::to_string(static_cast<int>(step.step)));
            CTestObject* object = Add();
            CToldStates states;
            document.changes.Subscribe(states);
            bool failed = false;
            EXPECT_TRUE(edit.edit(page, object, step.step, failed));
            // A tracked edit has recorded no step, so an undo here would take back the adding of
            // the object instead.
            if (step.step != E::kTrack) {
                EXPECT_TRUE(page.Undo());
            }
            // Must come before the end of this pass, where the listener is destroyed.
            document.changes.Unsubscribe(states);
            std::vector<std::pair<uint32_t, EChangeOrigin>> expected;
            for (EChangeOrigin origin : step.told)
                expected.emplace_back(object->GetObjectId(), origin);
            EXPECT_EQ(states.told, expected);
        }
}

TEST_F(PageEdits, ATextBoxMadeOrEditedInPlaceIsToldByThePage)
{
    CToldTexts texts;
    document.changes.Subscribe(texts);
    // The unique_ptr gives up the box here because the page takes it as a raw pointer; the test
    // goes on using that pointer to edit the box in place.
    CWBText* box = model_test::Box(u"first").release();
    page.AddTextBox(box);
    STextEditResult edited;
    // Anchor and font are taken over from the box, so the text is the only difference in this
    // edit.
    edited.anchor = box->GetAnchor();
    edited.font = box->GetFont();
    edited.text = u"second";
    page.StoreTextEdit(box, edited);
    // One step for adding the box and one for the edit. The single undo below therefore returns
    // the text to "first" and leaves the box on the page.
    EXPECT_EQ(Steps(), 2);
    ASSERT_TRUE(page.Undo());
    document.changes.Unsubscribe(texts);
    const std::vector<std::pair<std::string, EChangeOrigin>> expected { { "made first", EChangeOrigin::kLocalEdit },
        { "state second", EChangeOrigin::kLocalEdit }, { "state first", EChangeOrigin::kUndoRedo } };
    EXPECT_EQ(texts.told, expected);
}

TEST_F(PageEdits, CutAndPasteLeaveLockedObjectsAloneAndNeverDuplicateThem)
{
    CTestObject* locked = Add();
    CTestObject* loose = Add();
    locked->SetLocked(true);
    page.AddToSelection(locked, false);
    page.AddToSelection(loose, false);
    // Both objects are selected, but only the loose one is removed and put into the cut buffer.
    // The locked one stays on the page, so pasting cannot bring in a second copy of it.
    page.DeleteSelectionCommand();
    EXPECT_EQ(Order(), (std::vector<const CWBObject*> { locked }));
    EXPECT_EQ(CPage::GetCutBuffer().GetSize(), 1);
    page.PasteCutBuffer();
    ASSERT_EQ(page.GetObjectCount(), 2);
    const CWBObject* pasted = page.GetObjects().GetAt(1);
    EXPECT_NE(pasted->GetObjectId(), loose->GetObjectId()); // a fresh id from the document
    EXPECT_EQ(pasted->GetRect(), CRect(20, 0, 30, 10));
    // The document is sent the pasted object under its new id.
    EXPECT_EQ(document.sentObjects.back(), pasted->GetObjectId());
}

TEST_F(PageEdits, EmptyingKeepsTheBackgroundAndLockedObjectsAndClearsTheHistory)
{
    auto* background = new CTestObject(1, CWBObject::kTypeBackground, CRect(0, 0, 100, 100));
    // Goes straight into the list at index 0, so the background lies below everything else.
    page.GetObjects().InsertAt(0, background);
    Add();
    CTestObject* locked = Add();
    locked->SetLocked(true);
    Add();
    page.AddToSelection(locked, false);
    // With both arguments false the background and the locked object survive, and the locked one
    // stays selected. The replay position drops to 2 to match the shorter list. With both true,
    // further down, nothing is kept.
    page.RemoveAllObjects(false, false);
    EXPECT_EQ(Order(), (std::vector<const CWBObject*> { background, locked }));
    EXPECT_EQ(page.GetReplayPosition(), 2);
    EXPECT_FALSE(page.GetUndoManager().CanUndo());
    EXPECT_TRUE(page.IsSelected(locked));
    page.RemoveAllObjects(true, true);
    EXPECT_EQ(page.GetObjectCount(), 0);
    EXPECT_TRUE(page.GetSelection().empty());
}

TEST_F(PageEdits, ZOrderCommandsMoveTheSelectionWithinItsLayer)
{
    struct Case {
        int command;
        std::vector<int> selected; // indexes of a, b, c, d
        std::vector<int> expected; // the resulting order
    };
    // Numbers are the objects' starting indexes. In the last case 1 is selected before 0, yet the
    // result ends in 0, 1: the moved objects keep their order on the page, not the order of
    // selection.
    const Case cases[] = {
        { CPage::kZOrderToFront, { 0 }, { 1, 2, 3, 0 } },
        { CPage::kZOrderToBack, { 3 }, { 3, 0, 1, 2 } },
        { CPage::kZOrderForward, { 1 }, { 0, 2, 1, 3 } },
        { CPage::kZOrderBackward, { 2 }, { 0, 2, 1, 3 } },
        { CPage::kZOrderForward, { 2, 3 }, { 0, 1, 2, 3 } }, // already at the top
        { CPage::kZOrderToFront, { 1, 0 }, { 2, 3, 0, 1 } },
    };
    for (const Case& c : cases) {
        // Each case gets its own document and page, so it starts from the order 0, 1, 2, 3 with an
        // empty selection.
        CFakePageDocument doc;
        CPage p(1, &doc, true);
        std::vector<CWBObject*> objects;
        for (int i = 0; i < 4; ++i) {
            objects.push_back(new CTestObject(doc.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5)));
            p.AddObject(objects.back(), false, 0, -1);
        }
        for (int i : c.selected)
            p.AddToSelection(objects[static_cast<size_t>(i)], false);
        const bool moved = p.ChangeZOrder(c.command, false);
        std::vector<int> order;
        // Turns each pointer back into its starting index, so that orders can be compared as plain
        // numbers.
        for (CObject* item : p.GetObjects())
            order.push_back(static_cast<int>(std::find(objects.begin(), objects.end(), item) - objects.begin()));
        EXPECT_EQ(order, c.expected) << "command " << c.command;
        // The return value must be true exactly when the order changed; moving 2 and 3 forward
        // from the top gives false.
        EXPECT_EQ(moved, order != std::vector<int>({ 0, 1, 2, 3 }));
        // One step undoes the whole command.
        if (moved) {
            p.Undo();
            std::vector<int> back;
            for (CObject* item : p.GetObjects())
                back.push_back(static_cast<int>(std::find(objects.begin(), objects.end(), item) - objects.begin()));
            EXPECT_EQ(back, std::vector<int>({ 0, 1, 2, 3 })) << "command " << c.command;
        }
    }
}

TEST_F(PageEdits, ZOrderStopsAtALayerWhoseObjectsAreAllSelected)
{
    const int layer = page.CreateLayer(u"upper");
    CTestObject* a = Add();
    CTestObject* b = Add(layer);
    CTestObject* c = Add(layer);
    // Object a is alone on its layer, so that layer is fully selected. This stops the whole
    // command: b does not move above c, although it has room to.
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);
    EXPECT_FALSE(page.ChangeZOrder(CPage::kZOrderToFront, false));
    EXPECT_EQ(Order(), (std::vector<const CWBObject*> { a, b, c }));
}

TEST_F(PageEdits, ForwardSkipsAWholeGroupSoThatItStaysTogether)
{
    CTestObject* a = Add();
    CTestObject* g1 = Add();
    CTestObject* g2 = Add();
    CTestObject* d = Add();
    // Group 500 is entered in the page's group map before the two objects are given its id.
    page.GetGroupMap().SetParent(500, 0);
    g1->SetGroupId(500);
    g2->SetGroupId(500);
    page.AddToSelection(a, false);
    EXPECT_TRUE(page.ChangeZOrder(CPage::kZOrderForward, true)); // test only: nothing moves
    EXPECT_EQ(Order(), (std::vector<const CWBObject*> { a, g1, g2, d }));
    // Object a passes g1 and g2 in a single move. One place forward would give g1, a, g2, d and
    // split the group.
    EXPECT_TRUE(page.ChangeZOrder(CPage::kZOrderForward, false));
    EXPECT_EQ(Order(), (std::vector<const CWBObject*> { g1, g2, a, d }));
}

TEST_F(PageEdits, ReplacingAStrokeIsOneStep)
{
    Add();
    CTestObject* stroke = Add();
    CTestObject* top = Add();
    CWBObject* pieces[] = { new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5)),
        new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(5, 0, 9, 5)) };
    // The pieces take the stroke's place at indexes 1 and 2, so the object above moves from 2 to 3
    // and the count goes from 3 to 4.
    page.ReplaceStroke(stroke->GetObjectId(), pieces, 2);
    EXPECT_EQ(page.GetObjectCount(), 4);
    EXPECT_EQ(page.GetObjects().GetAt(1), pieces[0]);
    EXPECT_EQ(page.GetObjects().GetAt(2), pieces[1]);
    EXPECT_EQ(page.GetObjects().GetAt(3), top);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 3);
    // Undo brings back the very same object, not a copy, so a replaced stroke has to stay alive
    // while the history can still restore it.
    EXPECT_EQ(page.GetObjects().GetAt(1), stroke);
    ASSERT_TRUE(page.Redo());
    EXPECT_EQ(page.GetObjects().GetAt(2), pieces[1]);
}

TEST_F(PageEdits, UndoIsOffWithoutTheRightToAnnotateOrInAnotherParticipantsMeeting)
{
    Add();
    document.meeting.canAnnotate = false;
    EXPECT_FALSE(page.OnUpdateUndo());
    EXPECT_FALSE(page.OnUpdateRedo(false));
    document.meeting.canAnnotate = true;
    EXPECT_TRUE(page.OnUpdateUndo());
    // The right to annotate is back, but nothing has been undone yet, so there is nothing to redo.
    EXPECT_FALSE(page.OnUpdateRedo(false));
    page.Undo();
    EXPECT_TRUE(page.OnUpdateRedo(false));
    // With true as its argument, redo stays off even though a step is waiting.
    EXPECT_FALSE(page.OnUpdateRedo(true));
    // Being in someone else's meeting turns redo off despite the right to annotate and the waiting
    // step.
    document.meeting.joined = true;
    EXPECT_FALSE(page.OnUpdateRedo(false));
}
