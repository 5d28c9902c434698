// The page list's steps under Edit > Undo and Redo: moved, deleted, cut, pasted, new and
// duplicated pages come back as they were, with their ids and objects, in line with the pages'
// own steps.

#include "capture/document/DocumentPageList.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/WBDoc.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class PageListUndo : public ::testing::Test {
protected:
    PageListUndo()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        while (doc.GetPageCount() < 5)
            doc.AppendNewPage();
        doc.GoToPage(0, true, false, true);
        start = Ids();
        // Page 2 holds a stroke, so that a page that comes back shows it is the same page.
        stroke = new CWBMouseStroke(doc.NewObjectId(), 8, 0x0000FF, 100, 100);
        stroke->AddPoint(300, 200);
        doc.GetPageByNumber(2)->AddObject(stroke, true, 0, -1);
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int n = 1; n <= doc.GetPageCount(); ++n)
            ids.push_back(doc.GetPageByNumber(n)->GetPageId());
        return ids;
    }
    std::vector<int> Pick(std::initializer_list<int> numbers) const
    {
        std::vector<int> ids;
        for (int n : numbers)
            ids.push_back(start[size_t(n - 1)]);
        return ids;
    }

    doc_test::CFakeHost host;
    doc_test::MeetingDoc doc;
    std::vector<int> start;
    CWBMouseStroke* stroke = nullptr;
};

TEST_F(PageListUndo, EachPageListCommandIsOneStepThatUndoAndRedoTakeBackAndDoAgain)
{
    struct Case {
        const char* what;
        std::function<bool()> command;
        std::vector<int> after; // page ids afterwards, -1 for a new page
    };
    const Case cases[] = {
        // Pages 2 and 4 dragged before the first.
        { "move",
            [&] {
                return doc.PageList().MovePages({ { 1, 0 }, { 3, 1 } });
            },
            Pick({ 2, 4, 1, 3, 5 }) },
        { "delete",
            [&] {
                return doc.PageList().DeletePages({ 2, 4 }, true);
            },
            Pick({ 1, 3, 5 }) },
        { "cut",
            [&] {
                return doc.PageList().CutPages({ 2, 3 });
            },
            Pick({ 1, 4, 5 }) },
        { "paste", [&] { return doc.PageList().CopyPages({ 2 }) && doc.PageList().PastePages(5); },
            { start[0], start[1], start[2], start[3], start[4], -1 } },
        { "new",
            [&] {
                doc.AppendNewPage();
                return true;
            },
            { start[0], start[1], start[2], start[3], start[4], -1 } },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.command()) << c.what;
        std::vector<int> done = Ids();
        ASSERT_EQ(done.size(), c.after.size()) << c.what;
        for (size_t i = 0; i < done.size(); ++i)
            if (c.after[i] != -1)
                EXPECT_EQ(done[i], c.after[i]) << c.what << " " << i;
            else
                EXPECT_EQ(std::count(start.begin(), start.end(), done[i]), 0) << c.what << ": a new id";
        ASSERT_TRUE(doc.PageList().CanUndoStep()) << c.what;
        ASSERT_TRUE(doc.PageList().UndoStep()) << c.what;
        EXPECT_EQ(Ids(), start) << c.what;
        // The page that came back is the page that went, stroke and all.
        EXPECT_EQ(doc.GetPageByNumber(2)->FindObjectById(stroke->GetObjectId()), stroke) << c.what;
        ASSERT_TRUE(doc.PageList().RedoStep()) << c.what;
        EXPECT_EQ(Ids(), done) << c.what << ": redo brings back the same pages";
        ASSERT_TRUE(doc.PageList().UndoStep()) << c.what;
        EXPECT_EQ(Ids(), start) << c.what;
    }
}

TEST_F(PageListUndo, APastedPageIsACopyUnderNewIdsAndAnotherDocumentPastesItToo)
{
    ASSERT_TRUE(doc.PageList().CopyPages({ 2 }));
    ASSERT_TRUE(doc.PageList().PastePages(0));
    ASSERT_EQ(doc.GetPageCount(), 6);
    const CPage* copy = doc.GetPageByNumber(1);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 1);
    EXPECT_EQ(std::count(start.begin(), start.end(), copy->GetPageId()), 0);
    ASSERT_EQ(copy->GetObjectCount(), 1);
    EXPECT_NE(copy->GetObjects().GetAt(0)->GetObjectId(), stroke->GetObjectId());
    EXPECT_EQ(copy->GetObjects().GetAt(0)->GetRect(), stroke->GetRect());
    // Another document of the program pastes the same clip.
    doc_test::MeetingDoc other(&host);
    other.OnNewDocument();
    other.ResetBoardRect();
    ASSERT_TRUE(CDocumentPageList::CanPastePages());
    ASSERT_TRUE(other.PageList().PastePages(0));
    ASSERT_EQ(other.GetPageCount(), 2);
    const CPage* pasted = other.GetPageByNumber(1);
    EXPECT_EQ(other.GetCurrentPageNumber(), 1);
    ASSERT_EQ(pasted->GetObjectCount(), 1);
    EXPECT_EQ(pasted->GetObjects().GetAt(0)->GetRect(), stroke->GetRect());
}

TEST_F(PageListUndo, UndoTakesTheNewerOfTheCurrentPagesStepAndThePageListsStep)
{
    doc.GoToPage(1, true, false, true); // page 2, which holds the stroke
    ASSERT_TRUE(doc.PageList().MovePages({ { 4, 0 } })); // page 5 to the front: page 2 is now third
    ASSERT_EQ(doc.GetCurrentPage()->GetPageId(), start[1]);
    auto* later = new CWBMouseStroke(doc.NewObjectId(), 8, 0x00FF00, 500, 500);
    later->AddPoint(600, 600);
    doc.GetCurrentPage()->AddObject(later, true, 0, -1);
    // The stroke drawn last goes first, then the move, then the older stroke.
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), 1);
    EXPECT_EQ(Ids(), Pick({ 5, 1, 2, 3, 4 }));
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(Ids(), start);
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), 1);
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), 0);
    // Redo in the same order back.
    ASSERT_TRUE(doc.PageList().RedoStep());
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), 1);
    ASSERT_TRUE(doc.PageList().RedoStep());
    EXPECT_EQ(Ids(), Pick({ 5, 1, 2, 3, 4 }));
}

TEST_F(PageListUndo, DeletingEveryPageKeepsTheFirstEmptiedAndAskedPagesAreKeptOnNo)
{
    doc.GoToPage(1, true, false, true); // a page with something on it: the question comes
    host.answer = false;
    EXPECT_FALSE(doc.PageList().DeletePages({ 1, 2 }, false));
    EXPECT_EQ(Ids(), start);
    host.answer = true;
    ASSERT_TRUE(doc.PageList().DeletePages({ 1, 2, 3, 4, 5 }, false));
    ASSERT_EQ(Ids(), Pick({ 1 }));
    // The host was asked the page list's question each time.
    EXPECT_EQ(host.questions, (std::vector<unsigned> { kIdsDeleteSelectedPages, kIdsDeleteSelectedPages }));
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(Ids(), start);
}

TEST(PageListWithoutHost, StepsGoAheadWithoutAQuestionWhenNobodyCanBeAsked)
{
    CWBDoc doc(nullptr);
    doc.OnNewDocument();
    doc.AppendNewPage();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 8, 0x0000FF, 100, 100);
    stroke->AddPoint(300, 200);
    doc.GetPageByNumber(1)->AddObject(stroke, true, 0, -1);
    doc.GoToPage(0, true, false, true);
    const int kept = doc.GetPageByNumber(2)->GetPageId();
    ASSERT_TRUE(doc.PageList().DeletePages({ 1 }, false));
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetPageId(), kept);
}

} // namespace
