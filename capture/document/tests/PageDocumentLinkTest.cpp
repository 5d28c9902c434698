// Page edits reaching the document through its page link: the current page, the page list,
// the clock and the paste flag come from a real document.

#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBMouseStroke.h"

#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

using namespace doc_test;

namespace {

// Fixture around one freshly started document. The tests change it through doc and read it through
// link, which is the same object seen as ILayerPages.
class PageDocumentLinkTest : public ::testing::Test {
protected:
    PageDocumentLinkTest()
        : doc(&host)
    {
        doc.OnNewDocument();
    }

    // Members are built in this order and destroyed in reverse, so the host whose address doc
    // receives is there first and goes last.
    CFakeHost host;
    CRecordingDoc doc;
    ILayerPages& link = doc;
};

TEST_F(PageDocumentLinkTest, LayerEditOnPageMinusOneGoesToTheCurrentPage)
{
    CPage* first = doc.GetCurrentPage();
    doc.AppendNewPage();
    CPage* second = doc.GetCurrentPage();
    ASSERT_NE(first, second);
    // Counted before the edit, so the checks below hold however many layers a new page starts
    // with.
    const int firstLayers = first->GetLayers().GetCount();
    const int secondLayers = second->GetLayers().GetCount();

    CLayerController layers(&doc);
    // AppendNewPage has moved the current page on to the second, and -1 has to follow it there
    // rather than stay with the first page.
    EXPECT_EQ(layers.GetPage(-1), second);
    ASSERT_TRUE(layers.AddLayer(-1, CString(u"Notes")));
    EXPECT_EQ(second->GetLayers().GetCount(), secondLayers + 1);
    EXPECT_EQ(first->GetLayers().GetCount(), firstLayers);

    // In master page mode the master page is the current one.
    doc.ToggleMasterPage();
    ASSERT_TRUE(doc.IsMasterPageMode());
    ASSERT_NE(doc.GetMasterPage(), nullptr);
    EXPECT_EQ(link.GetCurrentPageId(), CWBDoc::kMasterPageId);
    EXPECT_EQ(layers.GetPage(-1), doc.GetMasterPage());
}

TEST_F(PageDocumentLinkTest, AllPagesInDocumentOrderWithoutTheMasterPage)
{
    doc.AppendNewPage();
    // The page made last now stands between the first and the second, so a list kept in order of
    // creation would fail the comparison below.
    doc.InsertPageBeforeCurrent();
    doc.ToggleMasterPage();
    const std::vector<CPage*> pages = link.GetAllPages();
    // Master page mode is on here, so a list that took in the master page would be one entry too
    // long.
    ASSERT_EQ(static_cast<int>(pages.size()), doc.GetPageCount());
    for (int n = 1; n <= doc.GetPageCount(); ++n)
        EXPECT_EQ(pages[static_cast<size_t>(n - 1)], doc.GetPageByNumber(n));
}

TEST_F(PageDocumentLinkTest, TheStrokeGroupingClockIsTheClockOfTheObjectTimeStamps)
{
    const CWBStroke* stroke = doc.CreateStroke(4, 0, 1, 2, 1, 2, CWBDoc::kStrokeMouse, 0);
    ASSERT_NE(stroke, nullptr);
    // The tick is read after the stroke got its stamp and before the elapsed time, so on one
    // shared clock it must lie between the two.
    const uint32_t tick = doc.GetCurrentPage()->RecentStrokes().Now();
    const uint32_t elapsedAfter = doc.GetElapsedMs();
    // Counted from the document's start like the stroke's stamp, not from an unrelated epoch.
    EXPECT_GE(tick, static_cast<uint32_t>(stroke->GetTimeStamp()));
    EXPECT_LE(tick, elapsedAfter);
    delete stroke;
}

TEST_F(PageDocumentLinkTest, PasteMarksTheCurrentPageTouchedOnce)
{
    CWBArray& buffer = CPage::GetCutBuffer();
    // The cut buffer is static and shared by all pages. It is emptied before and after the paste
    // so that nothing passes between tests.
    buffer.DeleteAll();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x112233, 10, 20);
    stroke->AddPoint(30, 40);
    buffer.Add(stroke);

    CPage* page = doc.GetCurrentPage();
    // Taking the mark also clears it: false before the paste, true once after it, then false
    // again.
    EXPECT_FALSE(doc.TakeCurrentPageTouched());
    page->PasteCutBuffer();
    buffer.DeleteAll();
    EXPECT_EQ(page->GetObjectCount(), 1);
    EXPECT_TRUE(doc.TakeCurrentPageTouched());
    EXPECT_FALSE(doc.TakeCurrentPageTouched());
}

TEST_F(PageDocumentLinkTest, StrokesDrawnTogetherAreGroupedOnceTheirTimeIsUpThoughNoStrokeFollows)
{
    EnsureApplication();
    host.grouping.enabled = true;
    host.grouping.timeoutMs = 300;
    CPage* page = doc.GetCurrentPage();
    page->SetPageSize(1000, 1000);
    std::vector<CWBObject*> strokes;
    // The two strokes span 100 to 140 and 150 to 190 across at the same height, so they lie 10
    // units apart, near enough to become one group.
    for (int x : { 100, 150 }) {
        SWBPoint start { x, 100, static_cast<float>(x), 100.0f };
        // Each stroke goes through the same order: prune with its start point, add to the page,
        // then record it as recent.
        page->RecentStrokes().Prune(&start);
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 5, 0, x, 100);
        stroke->AddPoint(x + 40, 140);
        page->AddObject(stroke, false, 0, -1);
        page->RecentStrokes().Record(stroke);
        strokes.push_back(stroke);
    }
    const uint32_t lastStroke = doc.GetTickCount();
    EXPECT_EQ(page->GetTopGroupOf(strokes[0]), 0) << "the group waits for a stroke that may still come";
    // Nothing touches the page during this wait, so the grouping has to come about by itself. The
    // limit of ten seconds leaves a slow machine ample room beyond the 300 ms.
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return page->GetTopGroupOf(strokes[0]) != 0; }, 10000));
    EXPECT_EQ(page->GetTopGroupOf(strokes[1]), page->GetTopGroupOf(strokes[0]));
    EXPECT_EQ(page->RecentStrokes().GetCount(), 0);
    EXPECT_GE(doc.GetTickCount() - lastStroke, 300u) << "grouped once the time was up, not before";
}

} // namespace
