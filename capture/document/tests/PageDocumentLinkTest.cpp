// Page edits reaching the document through its page link: the current page, the page list,
// the clock and the paste flag come from a real document.

#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

using namespace doc_test;

namespace {

class PageDocumentLinkTest : public ::testing::Test {
protected:
    PageDocumentLinkTest()
        : doc(&host)
    {
        doc.OnNewDocument();
    }

    CFakeHost host;
    CRecordingDoc doc;
    IPageDocumentLink& link = doc;
};

} // namespace

TEST_F(PageDocumentLinkTest, LayerEditOnPageMinusOneGoesToTheCurrentPage)
{
    CPage* first = doc.GetCurrentPage();
    doc.AppendNewPage();
    CPage* second = doc.GetCurrentPage();
    ASSERT_NE(first, second);
    const int firstLayers = first->GetLayers().GetCount();
    const int secondLayers = second->GetLayers().GetCount();

    CLayerController layers(&doc);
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
    doc.InsertPageBeforeCurrent();
    doc.ToggleMasterPage();
    const std::vector<CPage*> pages = link.GetAllPages();
    ASSERT_EQ(static_cast<int>(pages.size()), doc.GetPageCount());
    for (int n = 1; n <= doc.GetPageCount(); ++n)
        EXPECT_EQ(pages[static_cast<size_t>(n - 1)], doc.GetPageByNumber(n));
}

TEST_F(PageDocumentLinkTest, TickCountIsTheClockOfTheObjectTimeStamps)
{
    const CWBStroke* stroke = doc.CreateStroke(4, 0, 1, 2, 1, 2, CWBDoc::kStrokeMouse, 0);
    ASSERT_NE(stroke, nullptr);
    const uint32_t tick = link.GetTickCount();
    const uint32_t elapsedAfter = doc.GetElapsedMs();
    // Counted from the document's start like the stroke's stamp, not from an unrelated epoch.
    EXPECT_GE(tick, static_cast<uint32_t>(stroke->GetTimeStamp()));
    EXPECT_LE(tick, elapsedAfter);
    delete stroke;
}

TEST_F(PageDocumentLinkTest, PasteMarksTheCurrentPageTouchedOnce)
{
    CWBArray& buffer = CPage::GetCutBuffer();
    buffer.DeleteAll();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x112233, 10, 20);
    stroke->AddPoint(30, 40);
    buffer.Add(stroke);

    CPage* page = doc.GetCurrentPage();
    EXPECT_FALSE(doc.TakeCurrentPageTouched());
    page->PasteCutBuffer();
    buffer.DeleteAll();
    EXPECT_EQ(page->GetObjectCount(), 1);
    EXPECT_TRUE(doc.TakeCurrentPageTouched());
    EXPECT_FALSE(doc.TakeCurrentPageTouched());
}
