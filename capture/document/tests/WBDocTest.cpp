// The document's pages, ids, navigation and page list, without files.

#include "capture/document/NewPageWatch.h"
#include "capture/document/PageViewInterface.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/LayerController.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/ui/CmdUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <set>
#include <utility>

using namespace doc_test;

namespace {

// The constructor runs OnNewDocument, so a test starts with one page of id 0 and need not create
// one.
class WBDocTest : public ::testing::Test {
protected:
    WBDocTest()
        : doc(&host)
    {
        doc.OnNewDocument();
    }

    // A stroke with a new id of the document on the page.
    CWBMouseStroke* AddStroke(CPage* page, bool locked = false)
    {
        // The stroke goes straight into the page's object list, not through the page's own add
        // call. The returned pointer is for looking at the stroke; callers do not delete it.
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x112233, 10, 20);
        stroke->AddPoint(30, 40);
        stroke->SetLocked(locked);
        page->GetObjects().Add(stroke);
        return stroke;
    }

    std::vector<int> PageIds() const
    {
        // Page numbers start at 1, while GoToPage takes an index from 0. The ids come back in page
        // order.
        std::vector<int> ids;
        for (int n = 1; n <= doc.GetPageCount(); ++n)
            ids.push_back(doc.GetPageByNumber(n)->GetPageId());
        return ids;
    }

    // The host is declared before the document because the document is built with its address;
    // members are destroyed in reverse, so the host also outlives it.
    CFakeHost host;
    CRecordingDoc doc;
};

// Answers with a fixed page and layer, which is all that choosing views needs.
class CFakeView : public IPageViewInterface {
public:
    CFakeView(int pageId, int layerId)
        : pageId(pageId)
        , layerId(layerId)
    {
    }
    int GetPageId() override { return pageId; }
    int GetLayerId() override { return layerId; }
    int pageId;
    int layerId;
};

TEST_F(WBDocTest, NewDocumentHasOnePageZeroAndTheBoardOfTheCalibration)
{
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), 0);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 1);
    EXPECT_EQ(doc.GetPageCounter(), 1);
    // Halves round away from zero.
    EXPECT_EQ(doc.GetBoardWidth(), 1600);
    EXPECT_EQ(doc.GetBoardHeight(), 1201);
    EXPECT_EQ(doc.GetCurrentPage()->GetWidth(false), 1600);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle().view().substr(0, 8), u"Untitled");

    doc.OnUserIdAssigned(5);
    // The new id holds the page counter, 1 at this point, in the high half and the user, 5, in the
    // low half: 0x00010005. Object ids are laid out the other way round, with the user on top.
    doc.AppendNewPage();
    EXPECT_EQ(PageIds(), (std::vector<int> { 0, (1 << 16) | 5 }));
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(WBDocTest, TheFirstPageOfANewDocumentCarriesTheTimeItWasMadeAsLaterPagesDo)
{
    // The clock counts whole seconds, so both bounds are inclusive. This lower bound is taken once
    // and serves both ways of starting.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const std::pair<const char*, std::function<void()>> starts[] = {
        { "new document", [&] { doc.OnNewDocument(); } },
        { "File > New", [&] { doc.StartNewDocument(); } },
    };
    for (const auto& [what, start] : starts) {
        start();
        // Both starts must leave a single page, so that pages 1 and 2 in the loop are the first
        // page and the one appended here.
        doc.AppendNewPage();
        const int64_t after = static_cast<int64_t>(std::time(nullptr));
        for (int n = 1; n <= 2; ++n) {
            const int64_t made = doc.GetPageByNumber(n)->GetPageTime();
            EXPECT_GE(made, before) << what << ", page " << n;
            EXPECT_LE(made, after) << what << ", page " << n;
        }
    }
}

TEST_F(WBDocTest, ObjectIdsCarryTheUserInTheHighHalf)
{
    doc.OnUserIdAssigned(3);
    EXPECT_EQ(doc.NewObjectId(), 0x00030001u);
    EXPECT_EQ(doc.NewObjectId(), 0x00030002u);
}

TEST_F(WBDocTest, ObjectIdsAfterTheCounterWrapsAreNeitherReservedNorInUse)
{
    // The two reserved ids checked below have 0xFFFF in their high half, so only this user number
    // can run into them.
    doc.OnUserIdAssigned(0xFFFF);
    const CWBMouseStroke* kept = AddStroke(doc.GetCurrentPage()); // 0xFFFF0001 stays in use
    std::set<uint32_t> cycle { kept->GetObjectId() };
    // One turn of the 16-bit counter is 0x10000 steps; ten more make sure that the loop goes past
    // the wrap.
    for (int i = 0; i < 0x10000 + 10; ++i) {
        const uint32_t id = doc.NewObjectId();
        ASSERT_NE(id, 0xFFFFFFFFu);
        ASSERT_NE(id, 0xFFFFFFE0u);
        ASSERT_NE(id & 0xFFFFu, 0u);
        ASSERT_NE(id, kept->GetObjectId());
        // Low halves 1 to 0xFFFF without the two reserved ones leave 0xFFFF - 2 = 65533 ids, the
        // kept one included. Until all have been given out none may repeat. After that repeats are
        // fine, since no object holds those ids; only the kept stroke's id stays barred.
        if (cycle.size() < 0xFFFF - 2) {
            ASSERT_TRUE(cycle.insert(id).second) << std::hex << id;
        }
    }
}

TEST_F(WBDocTest, NextPageInMasterPageModeReturnsToTheRememberedPage)
{
    doc.AppendNewPage();
    doc.AppendNewPage();
    // Index 1 is page number 2, the page to be remembered.
    doc.GoToPage(1, false, true, false);
    doc.ToggleMasterPage();
    ASSERT_TRUE(doc.IsMasterPageMode());
    EXPECT_EQ(doc.GetCurrentPageNumber(), -32);
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), CWBDoc::kMasterPageId);
    EXPECT_TRUE(CWBDoc::IsMasterPage(doc.GetCurrentPage()));
    // In master page mode this only leaves the mode: it lands on page 2 and does not go on to page
    // 3.
    doc.GoToNextPage();
    EXPECT_FALSE(doc.IsMasterPageMode());
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
}

TEST_F(WBDocTest, NextOrNewPageAppendsOnlyOnTheLastPage)
{
    doc.AppendNewPage();
    doc.GoToPage(0, false, true, false);
    // From page 1 of 2 this only moves. The second call starts on the last page, so it appends.
    doc.GoToNextOrNewPage();
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    doc.GoToNextOrNewPage();
    EXPECT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 3);
}

TEST_F(WBDocTest, EveryNewPageIsToldToTheWatcherBeforeItIsInsertedAndNoReceivedPageIs)
{
    // The page counts the watcher saw, one for each new page, and which document it was told.
    struct SWatch final : INewPageWatch {
        std::vector<int> countsSeen;
        const CWBDoc* told = nullptr;
        void BeforeNewPage(CWBDoc& document) override
        {
            countsSeen.push_back(document.GetPageCount());
            told = &document;
        }
    } watch;
    doc.SetNewPageWatch(&watch);
    doc.AppendNewPage();
    doc.InsertPageBeforeCurrent();
    // The inserted page became the current one and is not the last, so without this step the next
    // call would move instead of adding a page.
    doc.GoToPage(doc.GetPageCount() - 1, false, true, false);
    doc.GoToNextOrNewPage();
    doc.AddReceivedPage(0x00070009, -1, false, true, 0);
    // The append saw 1 page, the insert 2 and the last call 3. The received page left no count but
    // is in the total: 1 + 3 + 1 = 5.
    EXPECT_EQ(watch.countsSeen, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(watch.told, &doc);
    EXPECT_EQ(doc.GetPageCount(), 5);

    // The watch is a local while the document belongs to the fixture and lives longer, so the
    // pointer is taken back before the test ends. It also shows that null turns the watch off.
    doc.SetNewPageWatch(nullptr);
    doc.AppendNewPage();
    EXPECT_EQ(watch.countsSeen.size(), 3u);
}

TEST_F(WBDocTest, GoingOutsideThePageListChangesNothing)
{
    doc.AppendNewPage();
    // With two pages the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int target : { 2, -1, -2, 1000 }) {
        doc.GoToPage(target, false, true, false);
        EXPECT_EQ(doc.GetCurrentPageNumber(), 2) << target;
    }
    // Numbers that can't name a page throw, but the master page's number gives null as long as
    // that page does not exist, so callers must handle both.
    EXPECT_THROW(doc.GetPageByNumber(3), CInvalidArgException);
    EXPECT_THROW(doc.GetPageByNumber(0), CInvalidArgException);
    EXPECT_EQ(doc.GetPageByNumber(-32), nullptr); // no master page yet
}

TEST_F(WBDocTest, InsertingBeforeTheCurrentPageKeepsTheCurrentPage)
{
    doc.AppendNewPage();
    const int secondId = doc.GetCurrentPage()->GetPageId();
    doc.AddReceivedPage(0x00070009, 0, false, true, 0); // received before page 1
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), secondId);
    EXPECT_EQ(PageIds(), (std::vector<int> { 0x00070009, 0, secondId }));
    // A page that exists is not added again.
    EXPECT_EQ(doc.AddReceivedPage(0, -1, false, true, 0), 1);
    // The call above asked for another position but returned 1, the index where page 0 already
    // stands.
    EXPECT_EQ(doc.GetPageCount(), 3);

    // Unlike a received page, a page inserted here becomes the current one: it takes number 3 and
    // pushes the old current page to 4.
    doc.InsertPageBeforeCurrent();
    EXPECT_EQ(doc.GetCurrentPageNumber(), 3);
    EXPECT_EQ(doc.GetPageByNumber(4)->GetPageId(), secondId);
}

TEST_F(WBDocTest, DeletingTheOnlyPageClearsItLockedObjectsIncluded)
{
    CPage* page = doc.GetCurrentPage();
    AddStroke(page);
    AddStroke(page, true);
    // The last page is emptied rather than removed, so the page pointer stays valid for the rest
    // of the test.
    doc.DeleteCurrentPage(false);
    EXPECT_EQ(host.questions, std::vector<unsigned> { 32864 });
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(page->GetObjectCount(), 0);

    // A received delete of the only page keeps the locked objects.
    AddStroke(page);
    AddStroke(page, true);
    doc.DeletePageById(page->GetPageId(), true);
    ASSERT_EQ(page->GetObjectCount(), 1);
    EXPECT_TRUE(page->GetObjects().GetAt(0)->IsLocked());
}

TEST_F(WBDocTest, DeletingAPageKeepsAValidCurrentPage)
{
    doc.AppendNewPage();
    doc.AppendNewPage();
    const std::vector<int> ids = PageIds();
    // Deleting the last page makes the one before it current. Deleting the first page further down
    // makes the one after it current.
    doc.DeleteCurrentPage(true);
    EXPECT_EQ(PageIds(), (std::vector<int> { ids[0], ids[1] }));
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), ids[1]);
    doc.GoToPage(0, false, true, false);
    doc.DeletePageById(ids[0], false);
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), ids[1]);
    // Unknown ids change nothing.
    doc.DeletePageById(0x12345, true);
    EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST_F(WBDocTest, DeleteAllPagesKeepsTheFirstPageEmpty)
{
    AddStroke(doc.GetCurrentPage());
    doc.AppendNewPage();
    doc.AppendNewPage();
    // A refused question must leave all three pages in place before the same call is made with
    // consent.
    host.answer = false;
    doc.DeleteAllPages();
    EXPECT_EQ(doc.GetPageCount(), 3);
    host.answer = true;
    doc.DeleteAllPages();
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetCurrentPage()->GetPageId(), 0);
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), 0);
}

TEST_F(WBDocTest, DuplicateCopiesThePageWithNewIdsAfterTheCurrentOne)
{
    doc.OnUserIdAssigned(2);
    CPage* source = doc.GetCurrentPage();
    const CWBMouseStroke* stroke = AddStroke(source);
    doc.AppendNewPage();
    // The copy goes after the current page, so the source has to be current: the copy becomes page
    // 2 and the appended page moves to 3.
    doc.GoToPage(0, false, true, false);
    // Drops the hints from the setup, so that front() below is the first one sent by the
    // duplication.
    doc.hints.clear();

    ASSERT_TRUE(doc.DuplicateCurrentPage());
    ASSERT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    CPage* copy = doc.GetCurrentPage();
    EXPECT_NE(copy->GetPageId(), source->GetPageId());
    ASSERT_EQ(copy->GetObjectCount(), 1);
    const auto* copied = static_cast<const CWBMouseStroke*>(copy->GetObjects().GetAt(0));
    EXPECT_NE(copied->GetObjectId(), stroke->GetObjectId());
    // The copy's object gets a fresh id from this document, so its high half is the assigned user,
    // 2.
    EXPECT_EQ(copied->GetObjectId() >> 16, 2u);
    EXPECT_EQ(copied->GetSourcePoints().GetSize(), stroke->GetSourcePoints().GetSize());
    EXPECT_EQ(doc.hints.front(), std::make_pair(101, 1));

    // An empty page is not duplicated.
    doc.GoToPage(2, false, true, false);
    EXPECT_FALSE(doc.DuplicateCurrentPage());
    EXPECT_EQ(doc.GetPageCount(), 3);
}

TEST_F(WBDocTest, PageViewsAreChosenByPageAndLayer)
{
    doc.AppendNewPage();
    const int second = doc.GetCurrentPage()->GetPageId();
    // A layer of -1 stands for no particular layer, so secondAny also matches a request for layer
    // 1.
    CFakeView first(0, -1), secondAny(second, -1), secondLayer1(second, 1), secondLayer2(second, 2);
    for (IPageViewInterface* view :
        std::initializer_list<IPageViewInterface*> { &first, &secondAny, &secondLayer1, &secondLayer2 })
        doc.AddPageView(view);

    std::vector<IPageViewInterface*> views;
    // Page -32 with layer -1 selects all the views. The vector is refilled by each call, not added
    // to, as the sizes below show.
    doc.GetPageViews(views, -32, -1, false);
    EXPECT_EQ(views.size(), 4u);
    doc.GetPageViews(views, second, 1, false);
    EXPECT_EQ(views, (std::vector<IPageViewInterface*> { &secondAny, &secondLayer1 }));
    // The flag overrides the page given: page 0 has one view, but the current page has three.
    doc.GetPageViews(views, 0, -1, true); // the page for new content is the current one
    EXPECT_EQ(views.size(), 3u);

    doc.RemovePageView(&secondAny);
    doc.GetPageViews(views, second, -1, false);
    EXPECT_EQ(views.size(), 2u);
}

TEST_F(WBDocTest, CaptureFromTheWhiteboardKeepsTheBoardPage)
{
    doc.AppendNewPage();
    doc.AppendNewPage();
    // While the host captures, the board page stays where it was set and navigation moves only the
    // current page. New content therefore still goes to page 2 after going to page 1.
    host.capture = true;
    doc.SetBoardPageIndex(1);
    doc.GoToPage(0, false, true, false);
    EXPECT_EQ(doc.GetBoardPageIndex(), 1);
    EXPECT_EQ(doc.GetLastPageForNewContent(), doc.GetPageByNumber(2));
    // This is the number of the page that takes new content, not of the last page in the list,
    // which would be 3.
    EXPECT_EQ(doc.GetLastPageNumber(), 2);
    // Without capture the board page follows navigation again, here to index 2.
    host.capture = false;
    doc.GoToPage(2, false, true, false);
    EXPECT_EQ(doc.GetBoardPageIndex(), 2);
}

TEST_F(WBDocTest, ACalibratedBoardSizesThePageOfTheBoardsInkUnlessItsDrawingWouldMove)
{
    // The board before: 1600 x 1201. A calibration finds 2000 x 1500.
    const CRect calibrated(0, 0, 2000, 1500);
    // The page follows unless it is drawn on and the change is large. 1700 against 1600 and 1300
    // against 1201 are about 6 and 8 percent, so nobody is asked; 2000 against 1600 is 25 percent
    // and raises the question.
    struct Case {
        const char* name;
        bool drawn;
        CRect board;
        bool answer;
        bool asked;
        CSize page;
    } cases[] = {
        { "empty page follows", false, calibrated, false, false, { 2000, 1500 } },
        { "drawn page within a tenth follows", true, { 0, 0, 1700, 1300 }, false, false, { 1700, 1300 } },
        { "drawn page, the person agrees", true, calibrated, true, true, { 2000, 1500 } },
        { "drawn page, the person keeps it", true, calibrated, false, true, { 1600, 1201 } },
    };
    for (const Case& c : cases) {
        host.questions.clear();
        host.answer = c.answer;
        // Puts the board back to 1600 x 1201, so one case does not build on the size left by the
        // case before.
        doc.OnNewDocument();
        if (c.drawn)
            AddStroke(doc.GetCurrentPage());
        doc.hints.clear();
        doc.SetBoardRect(c.board);
        EXPECT_EQ(host.questions, c.asked ? std::vector<unsigned> { 32881 } : std::vector<unsigned> {}) << c.name;
        EXPECT_EQ(doc.GetPageSize(doc.GetCurrentPage()->GetPageId()), c.page) << c.name;
        // The board takes the new size even when the drawn page keeps its old one, and the hint is
        // sent in that case too.
        EXPECT_EQ(doc.GetBoardRect(), c.board) << c.name;
        EXPECT_NE(std::find(doc.hints.begin(), doc.hints.end(), std::pair { int(CWBDoc::kHintPageSizeChanged), 0 }),
            doc.hints.end())
            << c.name;
        // A page made afterwards takes the board's size whatever was answered for the old page.
        doc.AppendNewPage();
        EXPECT_EQ(doc.GetPageSize(doc.GetCurrentPage()->GetPageId()), c.board.Size()) << c.name << ": a new page";
    }
}

TEST(WBDocBoardSize, PagesThatFollowedTheBoardKeepItsOldSizeAndPeersHearEveryResize)
{
    CFakeHost host;
    host.capture = true;
    MeetingDoc doc(&host);
    doc.OnNewDocument();
    doc.AppendNewPage();
    CPage* following = doc.GetPageByNumber(1);
    // A size of 0 x 0 makes the page follow the board, so it has no size of its own that would
    // survive the resize.
    following->SetPageSize(0, 0);
    // With capture on, the appended page stays the board page although the first becomes current.
    // The ASSERT_NE below relies on this.
    doc.GoToPage(0, false, true, false);
    // Set only after the pages are ready, and the packets are cleared next, so only what the
    // resize sends is counted.
    doc.inMeeting = true;
    doc.packets.clear();
    doc.SetBoardRect(CRect(0, 0, 2000, 1500));
    // The following page is fixed at 1600 x 1201 before the board changes; otherwise it would now
    // report 2000 x 1500.
    EXPECT_EQ(following->GetWidth(false), 1600);
    EXPECT_EQ(following->GetHeight(false), 1201);
    const CPage* board = doc.GetLastPageForNewContent();
    ASSERT_NE(board, following);
    EXPECT_EQ(board->GetWidth(true), 2000);
    std::vector<std::array<uint32_t, 4>> sizes;
    // Other packets may be sent as well, so only those that parse as a page size are kept, in
    // sending order. Their values are 0, page id, width and height.
    for (const auto& packet : doc.packets)
        if (auto size = kavro::meetings::SNetMsgPair4::Parse(packet);
            size && size->type == kavro::meetings::msg::kPageSize)
            sizes.push_back(size->values);
    const auto id = [](const CPage* page) { return static_cast<uint32_t>(page->GetPageId()); };
    // The appended page followed the board as well: it is told the old size before the new one.
    EXPECT_EQ(sizes,
        (std::vector<std::array<uint32_t, 4>> {
            { 0, id(following), 1600, 1201 }, { 0, id(board), 1600, 1201 }, { 0, id(board), 2000, 1500 } }));
}

TEST(WBDocPictureProgress, APictureInPartsCountsInTheStatusBarAndClearsItWhenComplete)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    doc.ShowPictureProgress(37);
    doc.ShowPictureProgress(100);
    // -1 ends the progress with an empty text. 100 does not clear the bar by itself.
    doc.ShowPictureProgress(-1);
    EXPECT_EQ(host.statusTexts,
        (std::vector<CString> {
            CString(u"Loading image: 37% done"), CString(u"Loading image: 100% done"), CString() }));
}

TEST_F(WBDocTest, StrokesOfEachKind)
{
    // CreateStroke hands the stroke to the caller, so the test deletes each one it gets.
    const CWBStroke* mouse = doc.CreateStroke(4, 0xFF0000, 1, 2, 1.5f, 2.5f, CWBDoc::kStrokeMouse, 0);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetColour(), 0xFF0000u);
    delete mouse;
    const CWBStroke* highlighter = doc.CreateStroke(4, 0x12FF0000, 1, 2, 1, 2, CWBDoc::kStrokeHighlighter, 0);
    // The top byte of the given colour, 0x12, is replaced by 0x99; the lower 24 bits stay as
    // given.
    EXPECT_EQ(highlighter->GetColour(), 0x99FF0000u);
    delete highlighter;
    const CWBStroke* eraser = doc.CreateStroke(4, 0x123456, 1, 2, 1, 2, CWBDoc::kStrokeEraser, 0);
    // The eraser ignores the colour it is given and draws white. The mask leaves the top byte out
    // of the check.
    EXPECT_EQ(eraser->GetColour() & 0xFFFFFFu, 0xFFFFFFu);
    delete eraser;
    // A kind that is not known gives null, so callers must check the result.
    EXPECT_EQ(doc.CreateStroke(4, 0, 1, 2, 1, 2, 7, 0), nullptr);
}

TEST_F(WBDocTest, RoutedCommandsAndTheirMenuState)
{
    // Asks for the state by routing an update through the document, the way a menu would, so
    // handlers and conditions are tested together.
    auto enabled = [this](UINT id) {
        CCmdUI ui(id);
        ui.DoUpdate(&doc, true);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(enabled(CWBDoc::kCmdDuplicatePage)); // an empty page
    EXPECT_FALSE(enabled(CWBDoc::kCmdGoToPage)); // a single page
    EXPECT_FALSE(enabled(CWBDoc::kCmdAttachWhiteboard));
    EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdNewPage));
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_TRUE(enabled(CWBDoc::kCmdGoToPage));
    AddStroke(doc.GetCurrentPage());
    EXPECT_TRUE(enabled(CWBDoc::kCmdDuplicatePage));
    EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdDuplicatePage));
    EXPECT_EQ(doc.GetPageCount(), 3);
    // Adding and deleting pages is disabled on the master page, so the mode is switched off again
    // before the delete command is run.
    doc.ToggleMasterPage();
    EXPECT_FALSE(enabled(CWBDoc::kCmdNewPage));
    EXPECT_FALSE(enabled(CWBDoc::kCmdDeletePage));
    doc.ToggleMasterPage();
    EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdDeletePage));
    EXPECT_EQ(doc.GetPageCount(), 2);

    host.capture = true;
    // Puts the board page on index 0, so that the command has to move it to the current page's
    // index.
    doc.SetBoardPageIndex(0);
    EXPECT_TRUE(enabled(CWBDoc::kCmdAttachWhiteboard));
    EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdAttachWhiteboard));
    EXPECT_EQ(doc.GetBoardPageIndex(), doc.GetCurrentPageIndex());
}

// The page tells what its windows show beside its objects as changes; the document turns each
// into the hint its windows take, for the page it names.
TEST_F(WBDocTest, WhatAPageTellsReachesTheWindowsAsTheirHints)
{
    CPage* page = doc.GetCurrentPage();
    const int pageId = page->GetPageId();
    const CWBMouseStroke* stroke = AddStroke(page);
    CLayerController layers(&doc);
    // The order matters: the rename reads the active layer when it runs, and that is the layer
    // added by the first case. An ASSERT inside a lambda leaves only the lambda, so the hint check
    // still follows.
    const struct {
        const char* what;
        std::function<void()> change;
        std::pair<int, int> hint;
    } cases[] = {
        { "a layer added, which becomes the active one",
            [&] { ASSERT_TRUE(layers.AddLayer(pageId, CString(u"notes"))); },
            { CLayerController::kHintActiveLayer, pageId } },
        { "a layer renamed",
            [&] { ASSERT_TRUE(layers.RenameLayer(page->GetActiveLayerId(), pageId, CString(u"sums"), false)); },
            { CLayerController::kHintLayers, pageId } },
        { "the replay clock started", [&] { page->Replay().StartTimer(); }, { CPage::kHintReplayTimer, pageId } },
        { "a received object complete", [&] { page->DrawObjectByIdNow(stroke->GetObjectId(), false); },
            { CPage::kHintObjectReceived, pageId } },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a hint found below was sent by that change. Other hints beside
        // it are allowed.
        doc.hints.clear();
        c.change();
        EXPECT_NE(std::find(doc.hints.begin(), doc.hints.end(), c.hint), doc.hints.end()) << c.what;
    }
}

} // namespace
