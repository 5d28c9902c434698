// The document's edits and commands on the current page: undo, the modified mark, what reaches
// a meeting, clear, z-order and their enabling.

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBObjectProps.h"
#include "capture/model/WBShape.h"
#include "platform/ui/CmdUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Edits and commands are run on the current page of a document that records the packets it would
// send to a meeting, and the page, the undo steps, the modified mark and the packets are compared
// with what each should leave behind. The host answers yes-or-no questions with a preset answer
// and keeps the id of the last one asked. Tests first add their shapes, then clear the mark and
// the packets or take the step count, and only then make the edit, so that adding a shape is not
// counted as part of it.
class BoardHost : public doc_test::CBoardHost {
public:
    bool AskYesNo(unsigned id, const CString&) override
    {
        asked = id;
        return answer;
    }
    unsigned asked = 0;
    bool answer = true;
};

using doc_test::MeetingDoc;
using doc_test::Pt;

class CurrentPageCommands : public ::testing::Test {
protected:
    CurrentPageCommands()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
    }
    CPage* Page() { return doc.GetCurrentPage(); }
    CWBShape* AddShape(RECT r, int layer = 0)
    {
        SShapeStyle style;
        style.kind = SShapeStyle::kRectangle;
        auto* shape = new CWBShape(doc.NewObjectId(), r.left, r.top, style);
        shape->SetStartPoint(r.left, r.top);
        shape->SetEndPoint(r.right, r.bottom);
        // The rectangle is worked out from the two end points, so both must be set first; the
        // tests compare it with the numbers given here.
        shape->UpdateRectFromEndpoints();
        // Set before the page gets the shape, so that it is already on its layer when it is added.
        shape->SetLayerId(layer);
        Page()->AddObject(shape, false, 0, -1);
        return shape;
    }
    // What one object's own send puts out.
    size_t PacketsOfOneSend(CWBObject* object)
    {
        // A second document takes this send, which leaves the packets of the one under test as
        // they were. Edits are compared with this count because one send may be more than one
        // packet.
        MeetingDoc probe(&host);
        probe.GetChangeListener().OnObjectStateChanged(
            IModelChangeListener::SChange::Of(*object), *object, Page()->GetPageId());
        return probe.packets.size();
    }
    int Steps() { return Page()->GetUndoManager().GetUndoStepCount(); }
    bool Enabled(UINT command)
    {
        CCmdUI ui(command);
        // Asks the document as a menu would before it opens. With true, a command that the
        // document does not handle comes out disabled.
        ui.DoUpdate(&doc, true);
        return ui.m_bEnabled;
    }

    BoardHost host;
    MeetingDoc doc;
};

TEST_F(CurrentPageCommands, EachObjectEditIsOneUndoStepThatMarksAndSendsOnce)
{
    const SWBPoint unit = Pt(1, 1);
    struct Case {
        const char* name;
        std::function<bool(CWBDoc&, CWBObject*, bool preview)> edit;
        CRect expected;
        bool previewTests = true; // a quarter turn has no test: its intermediate step applies
    } cases[] = {
        { "move",
            [&](CWBDoc& d, CWBObject* o, bool p) {
                // Only the offset is given: 100 to 200 by 100 to 150 moves by (10, 20) to 110 to
                // 210 by 120 to 170.
                return d.PageEdits().ResizeObjectOnCurrentPage(o, Pt(10, 20), 0, 0, nullptr, unit, p, true);
            },
            CRect(110, 120, 210, 170) },
        { "stretch",
            [&](CWBDoc& d, CWBObject* o, bool p) {
                // No offset, and 50 more in width: the left edge stays at 100 and the right one
                // goes from 200 to 250.
                return d.PageEdits().ResizeObjectOnCurrentPage(o, Pt(0, 0), 50, 0, nullptr, unit, p, true);
            },
            CRect(100, 100, 250, 150) },
        { "scale",
            [&](CWBDoc& d, CWBObject* o, bool p) {
                // Doubled about its own left top corner, which therefore stays: the width of 100
                // becomes 200 and the height of 50 becomes 100.
                return d.PageEdits().ScaleObjectOnCurrentPage(o, Pt(100, 100), 2.0, false, nullptr, p, true);
            },
            CRect(100, 100, 300, 200) },
        { "turn",
            [&](CWBDoc& d, CWBObject* o, bool p) {
                // The rectangle keeps its size of 100 by 50 and follows its first corner, which is
                // mirrored through the centre (150, 125): 300 - 100 = 200 and 250 - 100 = 150.
                return d.PageEdits().RotateObjectOnCurrentPage(o, Pt(150, 125), 18000, nullptr, p, true);
            },
            CRect(200, 150, 300, 200) },
        { "quarter turn",
            [&](CWBDoc& d, CWBObject* o, bool p) {
                const SWBPoint c = Pt(150, 125);
                // Here too the size stays 100 by 50 and the first corner moves: its distance from
                // the centre, (-50, -25), becomes (25, -50), which puts it at (175, 75).
                return d.PageEdits().ApplyObjectCommand(o, 5, &c, p, true);
            },
            CRect(175, 75, 275, 125), false },
    };
    for (const Case& c : cases) {
        CWBShape* shape = AddShape({ 100, 100, 200, 150 });
        doc.inMeeting = true;
        doc.packets.clear();
        doc.SetModifiedFlag(false);
        // Taken after the shape is added, so that the difference is the edit's alone.
        const int before = Steps();
        if (c.previewTests) {
            ASSERT_TRUE(c.edit(doc, shape, true)) << c.name;
            EXPECT_EQ(shape->GetRect(), CRect(100, 100, 200, 150)) << c.name << ": a preview changes nothing";
            EXPECT_FALSE(doc.IsModified()) << c.name;
            EXPECT_TRUE(doc.packets.empty()) << c.name;
        }
        ASSERT_TRUE(c.edit(doc, shape, false)) << c.name;
        EXPECT_EQ(shape->GetRect(), c.expected) << c.name;
        EXPECT_TRUE(doc.IsModified()) << c.name;
        EXPECT_EQ(doc.packets.size(), PacketsOfOneSend(shape)) << c.name;
        EXPECT_EQ(Steps(), before + 1) << c.name;
        ASSERT_TRUE(Page()->Undo());
        // Undo puts the same object back in its old place, so the pointer from before the edit can
        // still be read.
        EXPECT_EQ(shape->GetRect(), CRect(100, 100, 200, 150)) << c.name;
    }
}

TEST_F(CurrentPageCommands, ObjectsOnThePrivateLayerAreMarkedButNeverSent)
{
    CWBShape* shape = AddShape({ 100, 100, 200, 150 }, CLayerList::kPrivateLayer);
    doc.inMeeting = true;
    doc.SetModifiedFlag(false);
    // The same kind of move that sends packets for an ordinary shape; only the layer differs.
    EXPECT_TRUE(doc.PageEdits().ResizeObjectOnCurrentPage(shape, Pt(5, 5), 0, 0, nullptr, Pt(1, 1), false, true));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.packets.empty());
}

TEST_F(CurrentPageCommands, GroupedEditsUndoTogether)
{
    CWBShape* a = AddShape({ 100, 100, 200, 150 });
    CWBShape* b = AddShape({ 300, 100, 400, 150 });
    const int before = Steps();
    doc.PageEdits().BeginUndoGroup();
    // The last argument is false here and true in the single edits above; both moves share the one
    // step of the group around them.
    doc.PageEdits().ResizeObjectOnCurrentPage(a, Pt(10, 0), 0, 0, nullptr, Pt(1, 1), false, false);
    doc.PageEdits().ResizeObjectOnCurrentPage(b, Pt(10, 0), 0, 0, nullptr, Pt(1, 1), false, false);
    doc.PageEdits().EndUndoGroup();
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_TRUE(Page()->Undo());
    EXPECT_EQ(a->GetRect().left, 100);
    EXPECT_EQ(b->GetRect().left, 300);
}

TEST_F(CurrentPageCommands, ZOrderIsOffWhenEverySelectedObjectIsLocked)
{
    CWBShape* low = AddShape({ 100, 100, 200, 150 });
    AddShape({ 120, 120, 220, 170 });
    Page()->AddToSelection(low, false);
    // Another shape lies above this one, so there is something to bring it in front of.
    EXPECT_TRUE(Enabled(CWBDoc::kCmdBringToFront));
    EXPECT_FALSE(Enabled(CWBDoc::kCmdSendToBack)); // already at the back
    low->SetLocked(true);
    EXPECT_FALSE(Enabled(CWBDoc::kCmdBringToFront));
    // Unlocked again, as the change of order below needs a selected object that may move.
    low->SetLocked(false);
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.PageEdits().ChangeZOrderOnCurrentPage(CPage::kZOrderToFront));
    // The end of the object list is the front of the page.
    EXPECT_EQ(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1), low);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(CurrentPageCommands, DeleteSelectionAndCutNeedASelection)
{
    CWBShape* shape = AddShape({ 100, 100, 200, 150 });
    // Without a selection the call returns false and leaves the page alone.
    EXPECT_FALSE(doc.PageEdits().DeleteSelectionOnCurrentPage());
    EXPECT_FALSE(Enabled(CWBDoc::kCmdCut));
    Page()->AddToSelection(shape, false);
    EXPECT_TRUE(Enabled(CWBDoc::kCmdCut));
    const int count = Page()->GetObjectCount();
    EXPECT_TRUE(doc.PageEdits().DeleteSelectionOnCurrentPage());
    EXPECT_EQ(Page()->GetObjectCount(), count - 1);
    ASSERT_TRUE(Page()->Undo());
    EXPECT_EQ(Page()->GetObjectCount(), count);
}

TEST_F(CurrentPageCommands, ClearAsksAndKeepsLockedObjectsAndTellsPeersOnce)
{
    AddShape({ 100, 100, 200, 150 });
    CWBShape* locked = AddShape({ 300, 100, 400, 150 });
    locked->SetLocked(true);
    EXPECT_TRUE(Enabled(CWBDoc::kCmdClearPage));
    host.answer = false;
    doc.PageEdits().ClearCurrentPage();
    // The question was put even though the answer was no.
    EXPECT_EQ(host.asked, 32909u);
    EXPECT_EQ(Page()->FindObjectById(locked->GetObjectId()), locked);
    const int before = Page()->GetObjectCount();
    host.answer = true;
    // Switched on only now, so that the packets hold the clear and nothing from adding the shapes
    // or from the refused attempt.
    doc.inMeeting = true;
    doc.PageEdits().ClearCurrentPage();
    EXPECT_EQ(Page()->GetObjectCount(), before - 1);
    EXPECT_EQ(Page()->FindObjectById(locked->GetObjectId()), locked);
    ASSERT_EQ(doc.packets.size(), 1u);
    EXPECT_EQ(doc.packets[0][0], 42); // page cleared: peers keep their locked objects too
}

TEST_F(CurrentPageCommands, ResetOfATransformIsOfferedForATransformedPictureOnly)
{
    CWBShape* shape = AddShape({ 100, 100, 200, 150 });
    Page()->AddToSelection(shape, false);
    EXPECT_FALSE(doc.PageEdits().CanResetPictureTransform(true)); // not a picture
    // Returns true for the same selection, so its result does not tell whether a picture was there
    // to reset.
    EXPECT_TRUE(doc.PageEdits().ResetSelectedTransforms());
}

} // namespace
