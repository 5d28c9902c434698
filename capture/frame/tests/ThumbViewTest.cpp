// The thumbnails pane: pictures that follow their page, and pages reordered by dragging.

#include "capture/document/WBDocHost.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/frame/ThumbnailRenderer.h"
#include "capture/frame/WB2ThumbView.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/render/RichEditTextEngine.h"
#include "capture/resources/Resource.h"
#include "capture/view/tests/ViewTestSupport.h"
#include "platform/base/QtString.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MenuTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class ThumbBoardHost : public doc_test::CBoardHost {
public:
    bool capture = false; // new content goes to the board's page
    bool IsCaptureFromWhiteboard() const override { return capture; }
};

class ThumbView : public ::testing::Test {
protected:
    ThumbView()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        while (doc.GetPageCount() < 5)
            doc.AppendNewPage();
        doc.GoToPage(0, true, false, true);
        pane = std::make_unique<CWB2ThumbView>(doc);
        pane->resize(200, 600);
        pane->show();
        pane->SyncWithDocument();
    }

    // Runs the event loop until the condition holds or the deadline passed (ten seconds: a
    // loaded machine).
    static bool WaitFor(const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        return kavro::tests::WaitUntil(condition, deadlineMs);
    }
    std::vector<int> PageIds() const
    {
        std::vector<int> ids;
        for (int n = 1; n <= doc.GetPageCount(); ++n)
            ids.push_back(doc.GetPageByNumber(n)->GetPageId());
        return ids;
    }
    QPoint Centre(int index) const
    {
        QWidget* item = pane->ItemWidget(index);
        return item->mapToGlobal(item->rect().center());
    }
    // A press on one thumbnail and a drag to the screen point.
    void DragTo(int index, QPoint target)
    {
        const int id = PageIds()[size_t(index)];
        pane->OnPreviewMouseDown(id, Centre(index), Qt::NoModifier);
        pane->OnPreviewMouseMove(id, Centre(index) + QPoint(0, 10));
        pane->OnPreviewMouseMove(id, target);
        pane->OnPreviewMouseUp(id, target);
    }

    ThumbBoardHost host;
    doc_test::MeetingDoc doc;
    std::unique_ptr<CWB2ThumbView> pane;
};

TEST(ThumbViewMoves, SelectedPagesMoveInTheirOrderToTheDrop)
{
    struct Case {
        std::vector<int> selected;
        int drop;
        std::vector<std::pair<int, int>> moves;
    };
    const Case cases[] = {
        // Pages 2 and 4 of five before the first: 2, 4, 1, 3, 5.
        { { 1, 3 }, 0, { { 1, 0 }, { 3, 1 } } },
        // The same past the last: 1, 3, 5, 2, 4.
        { { 1, 3 }, 6, { { 1, 6 }, { 2, 6 } } },
        { { 0 }, 3, { { 0, 3 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWB2ThumbView::PlanMoves(c.selected, c.drop), c.moves);
}

// The page view leaves a box being typed in out of its drawing, where its editor shows it; the
// page's thumbnail still shows the box, as it was last stored.
TEST(ThumbnailPicture, ABoxBeingTypedInShowsAsItWasLastStored)
{
    InstallRichEditTextEngine();
    doc_test::CBoardHost host;
    doc_test::MeetingDoc doc(&host);
    doc.OnNewDocument();
    doc.ResetBoardRect();
    CPage* page = doc.GetCurrentPage();
    LOGFONTW font;
    font.lfHeight = -40;
    CWBText::SetFontFaceName(font, u"DejaVu Sans");
    const CString rtf = CRichEditTextEngine().ConvertPlainToRtf(CString(u"Label"), font, RGB(0, 0, 0));
    auto* text = new CWBText(doc.NewObjectId(), 100, 100, 100, 100, 900, 600, rtf, RGB(0, 0, 0), RGB(0, 0, 255),
        CWBText::kNoColour, font, 0);
    page->AddObject(text, false, 0, -1);
    auto filledBlue = [&] {
        const QImage picture = CThumbnailRenderer::Draw(page, QSize(200, 150));
        const QRgb middle = picture.pixel(100, 110);
        return qBlue(middle) > 200 && qRed(middle) < 60 && qGreen(middle) < 60;
    };
    EXPECT_TRUE(filledBlue());
    text->SetHiddenForEditing(true);
    EXPECT_TRUE(filledBlue()) << "the box is being typed in";
    SetRichTextEngine(nullptr);
}

TEST_F(ThumbView, AThumbnailShowsItsPageAndFollowsAnEdit)
{
    ASSERT_EQ(pane->ItemCount(), 5);
    CPage* page = doc.GetPageByNumber(2);
    const int id = page->GetPageId();
    ASSERT_TRUE(WaitFor([&] { return pane->Renderer().Find(id) != nullptr; }));
    const QImage blank = *pane->Renderer().Find(id);
    const QPoint middle(blank.width() / 2, blank.height() / 2);
    EXPECT_EQ(blank.pixel(middle), qRgb(255, 255, 255));

    // A thick black stroke across the middle of page 2 reaches its thumbnail only.
    const int otherId = doc.GetPageByNumber(3)->GetPageId();
    ASSERT_TRUE(WaitFor([&] { return pane->Renderer().Find(otherId) != nullptr; }));
    const QImage other = *pane->Renderer().Find(otherId);
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 100, 375);
    stroke->AddPoint(900, 375);
    page->AddObject(stroke, true, 0, -1);
    ASSERT_TRUE(WaitFor([&] { return qGray(pane->Renderer().Find(id)->pixel(middle)) < 80; }));
    EXPECT_EQ(pane->Renderer().Find(otherId)->cacheKey(), other.cacheKey());

    // Undo takes it away again.
    ASSERT_TRUE(page->Undo());
    EXPECT_TRUE(WaitFor([&] { return pane->Renderer().Find(id)->pixel(middle) == qRgb(255, 255, 255); }));
}

// A calibration that finds a larger board resizes the page when the person agrees: the ink
// keeps its place, so it covers less of the page, and the thumbnail shows that too.
TEST_F(ThumbView, AThumbnailFollowsItsPageResizedToANewBoard)
{
    CPage* page = doc.GetCurrentPage();
    const int id = page->GetPageId();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 100, 375);
    stroke->AddPoint(900, 375);
    page->AddObject(stroke, true, 0, -1);
    QPoint middle;
    ASSERT_TRUE(WaitFor([&] {
        const QImage* picture = pane->Renderer().Find(id);
        if (!picture || pane->Renderer().PendingCount() != 0)
            return false;
        middle = QPoint(picture->width() / 2, picture->height() / 2);
        return qGray(picture->pixel(middle)) < 80;
    }));

    doc.SetBoardRect(CRect(0, 0, 2000, 1500));
    ASSERT_EQ(page->GetWidth(true), 2000);
    EXPECT_TRUE(WaitFor([&] {
        const QImage* picture = pane->Renderer().Find(id);
        return picture && picture->pixel(middle) == qRgb(255, 255, 255);
    }));
}

// In the column a page made portrait by a new board gets a portrait thumbnail, drawn anew.
TEST_F(ThumbView, AThumbnailTakesTheShapeOfItsPageResizedToANewBoard)
{
    pane->SetCompact(true);
    const int id = doc.GetCurrentPage()->GetPageId();
    QWidget* item = pane->ItemWidget(0);
    ASSERT_GT(item->width(), item->height());
    doc.SetBoardRect(CRect(0, 0, 750, 1000));
    ASSERT_EQ(doc.GetCurrentPage()->GetHeight(true), 1000);
    EXPECT_LT(item->width(), item->height());
    EXPECT_TRUE(WaitFor([&] {
        const QImage* picture = pane->Renderer().Find(id);
        return picture && picture->width() < picture->height();
    }));
}

// A page without a background of its own shows the master page through it, its thumbnail too,
// drawn as the page is drawn on screen; a change of the master page reaches every thumbnail.
TEST_F(ThumbView, AThumbnailShowsTheMasterPageThroughItsPage)
{
    CPage* page = doc.GetPageByNumber(2);
    const int id = page->GetPageId();
    auto* own = new CWBMouseStroke(doc.NewObjectId(), 40, 0x0000FF, 100, 150);
    own->AddPoint(900, 150);
    page->AddObject(own, true, 0, -1);
    ASSERT_TRUE(WaitFor([&] { return pane->Renderer().Find(id) && pane->Renderer().PendingCount() == 0; }));
    const QPoint middle(pane->Renderer().Find(id)->width() / 2, pane->Renderer().Find(id)->height() / 2);
    ASSERT_EQ(pane->Renderer().Find(id)->pixel(middle), qRgb(255, 255, 255));

    doc.ToggleMasterPage();
    CPage* master = doc.GetMasterPage();
    ASSERT_NE(master, nullptr);
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 100, 375);
    stroke->AddPoint(900, 375);
    master->AddObject(stroke, true, 0, -1);
    doc.ToggleMasterPage();
    ASSERT_TRUE(WaitFor(
        [&] { return pane->Renderer().PendingCount() == 0 && qGray(pane->Renderer().Find(id)->pixel(middle)) < 80; }));
    const QImage* picture = pane->Renderer().Find(id);
    EXPECT_EQ(*picture, CThumbnailRenderer::Draw(page, picture->size()));
}

// A new or opened document numbers its pages from the start again: the first page has the id
// the old first page had, and its thumbnail must still show the new page, not the old one's ink.
TEST_F(ThumbView, ThumbnailsFollowANewOrOpenedDocument)
{
    // One page before and after: nothing but the page itself tells the old one from the new.
    ASSERT_TRUE(doc.OnNewDocument());
    pane->SyncWithDocument();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const CString saved = FromQString(folder.filePath(QStringLiteral("blank.wbd")));
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    struct Case {
        const char* what;
        std::function<bool()> replace;
    };
    const Case cases[] = {
        { "File > New", [&] { return doc.OnNewDocument(); } },
        { "File > Open", [&] { return doc.OnOpenDocument(saved); } },
    };
    for (const Case& c : cases) {
        const int id = doc.GetPageByNumber(1)->GetPageId();
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 100, 375);
        stroke->AddPoint(900, 375);
        doc.GetPageByNumber(1)->AddObject(stroke, true, 0, -1);
        const auto middleGrey = [&] {
            const QImage* picture = pane->Renderer().Find(id);
            return picture ? qGray(picture->pixel(picture->width() / 2, picture->height() / 2)) : -1;
        };
        ASSERT_TRUE(WaitFor([&] { return middleGrey() >= 0 && middleGrey() < 80; })) << c.what;

        doc.SetModifiedFlag(false);
        ASSERT_TRUE(c.replace()) << c.what;
        ASSERT_EQ(doc.GetPageCount(), 1) << c.what;
        ASSERT_EQ(doc.GetPageByNumber(1)->GetPageId(), id) << c.what;
        pane->SyncWithDocument();
        EXPECT_TRUE(WaitFor([&] { return middleGrey() == 255; })) << c.what;
    }
}

// A crowded page is copied for its picture a few milliseconds a turn; an edit that comes between
// the turns still reaches the thumbnail.
TEST_F(ThumbView, AnEditWhileACrowdedPageIsCopiedReachesItsThumbnail)
{
    CPage* page = doc.GetPageByNumber(4);
    const int id = page->GetPageId();
    ASSERT_TRUE(WaitFor([&] { return pane->Renderer().Find(id) != nullptr && pane->Renderer().PendingCount() == 0; }));
    for (int i = 0; i < 8000; ++i) {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 2, 0xC0C0C0, 20 + i % 300, 20 + i % 200);
        stroke->AddPoint(30 + i % 300, 25 + i % 200);
        page->GetObjects().Add(stroke);
    }
    page->ShowAllObjects();
    pane->Renderer().Request(id, pane->Renderer().Find(id)->size());
    QCoreApplication::processEvents(); // the copy begins
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 100, 600);
    stroke->AddPoint(900, 600);
    page->AddObject(stroke, true, 0, -1);
    const QImage* picture = pane->Renderer().Find(id);
    const QPoint onStroke(picture->width() / 2, picture->height() * 600 / 750);
    // The page is copied and drawn twice: longer under the sanitizers.
    EXPECT_TRUE(WaitFor(
        [&] { return pane->Renderer().PendingCount() == 0 && qGray(pane->Renderer().Find(id)->pixel(onStroke)) < 80; },
        30000));
}

// Ink on a page whose picture is not there yet (a crowded page just shown, say) holds the copy of
// that page back while it is drawn: each turn of copying would hold up the next piece of ink. The
// picture follows once the page is still.
TEST_F(ThumbView, InkOnAPageWithoutAPictureHoldsItsCopyBackUntilThePageIsStill)
{
    CPage* page = doc.GetPageByNumber(4);
    const int id = page->GetPageId();
    for (int i = 0; i < 20000; ++i) {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 2, 0xC0C0C0, 20 + i % 300, 20 + i % 200);
        for (int k = 1; k < 20; ++k)
            stroke->AddPoint(float(20 + i % 300 + k), float(20 + i % 200 + k % 3));
        page->GetObjects().Add(stroke);
    }
    page->ShowAllObjects();
    CThumbnailRenderer renderer;
    int lookUps = 0; // each turn of copying looks the page up
    renderer.SetPageSource([&](int pageId) {
        ++lookUps;
        return doc.GetPageById(pageId);
    });
    const QSize size(200, 150);
    renderer.Request(id, size);
    QCoreApplication::processEvents(); // the copy begins
    ASSERT_GT(lookUps, 0);
    ASSERT_EQ(renderer.Find(id), nullptr) << "the page should take several turns to copy";
    // The pen draws on the page: its view asks for the picture again at every piece.
    const int before = lookUps;
    for (int turn = 0; turn < 20; ++turn) {
        renderer.Request(id, size, false, true);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lookUps, before);
    EXPECT_EQ(renderer.Find(id), nullptr);
    // Longer under the sanitizers.
    ASSERT_TRUE(WaitFor([&] { return renderer.Find(id) != nullptr && renderer.PendingCount() == 0; }, 30000));
    EXPECT_EQ(*renderer.Find(id), CThumbnailRenderer::Draw(page, size));
}

TEST_F(ThumbView, DraggingAThumbnailMovesItsPageAndAVoidDropChangesNothing)
{
    const std::vector<int> before = PageIds();
    // Just below itself: no move.
    DragTo(0, Centre(0) + QPoint(0, pane->ItemWidget(0)->height() / 2 + 2));
    EXPECT_EQ(PageIds(), before);

    // The first page dragged below the fourth thumbnail's middle goes after it.
    DragTo(0, Centre(3) + QPoint(0, 5));
    const std::vector<int> expected { before[1], before[2], before[3], before[0], before[4] };
    EXPECT_EQ(PageIds(), expected);
    pane->SyncWithDocument();
    EXPECT_TRUE(pane->IsPageSelected(before[0]));
    EXPECT_EQ(pane->IndexOfPage(before[0]), 3);
}

TEST_F(ThumbView, AThumbnailDraggedWithoutBeingSelectedMovesItsPageThoughThePaneIsRefreshedMeanwhile)
{
    // The first page is current; the third is pressed and dragged. The pane follows the document
    // every moment (the page list, the marks), also while the drag goes on.
    const std::vector<int> before = PageIds();
    pane->OnPreviewMouseDown(before[2], Centre(2), Qt::NoModifier);
    pane->OnPreviewMouseMove(before[2], Centre(2) + QPoint(0, -10));
    pane->SyncWithDocument();
    const QPoint target = Centre(0) + QPoint(0, 5);
    pane->OnPreviewMouseMove(before[2], target);
    pane->SyncWithDocument();
    pane->OnPreviewMouseUp(before[2], target);
    const std::vector<int> expected { before[0], before[2], before[1], before[3], before[4] };
    EXPECT_EQ(PageIds(), expected);
}

TEST_F(ThumbView, ShiftAndCtrlClicksSelectRangesAndSingleThumbnails)
{
    auto click = [&](int index, Qt::KeyboardModifiers modifiers) {
        const int id = PageIds()[size_t(index)];
        pane->OnPreviewMouseDown(id, Centre(index), modifiers);
        pane->OnPreviewMouseUp(id, Centre(index));
    };
    click(0, Qt::NoModifier);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(pane->GetSelectedPages(), (std::vector<int> { 1, 2, 3, 4 }));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(pane->GetSelectedPages(), (std::vector<int> { 1, 2, 4 }));
    click(4, Qt::NoModifier);
    EXPECT_EQ(pane->GetSelectedPages(), (std::vector<int> { 5 }));
    EXPECT_EQ(doc.GetCurrentPageIndex(), 4);
}

// A picture file dropped on a thumbnail lands on that page where it was let go, as one dropped on
// the page itself does; the drop was taken, so nothing may be lost silently.
TEST_F(ThumbView, APictureDroppedOnAThumbnailLandsOnThatPageWhereItWasLetGo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("dropped.png"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    const int current = doc.GetCurrentPageIndex();
    CPage* target = doc.GetPageByNumber(3);
    const int before = target->GetObjectCount();

    // As a file manager's drag arrives: entering first, then the drop.
    QWidget* item = pane->ItemWidget(2);
    const QPoint upperLeft
        = pane->viewport()->mapFromGlobal(item->mapToGlobal(QPoint(item->width() / 4, item->height() / 4)));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent enter(upperLeft, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane->viewport(), &enter);
    QDropEvent drop(upperLeft, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents(); // placed once the drop is over

    ASSERT_EQ(target->GetObjectCount(), before + 1);
    const SWBRectF bounds = target->GetObjects().GetAt(before)->GetBoundsF();
    EXPECT_LT(bounds.x + bounds.width / 2, 400) << "the upper left of a 1000 x 750 page";
    EXPECT_LT(bounds.y + bounds.height / 2, 300);
    EXPECT_EQ(doc.GetCurrentPageIndex(), current);
}

TEST_F(ThumbView, TheBoardsPageCarriesTheNewContentMarkWhileTheBoardIsCaptured)
{
    pane->SetAppendModeQuery([this] { return host.capture; });
    const std::vector<int> ids = PageIds();
    doc.SetBoardPageIndex(2);
    pane->SyncWithDocument();
    for (int id : ids)
        EXPECT_FALSE(pane->HasNewContentMark(id)) << "no capture, no mark";
    host.capture = true;
    pane->SyncWithDocument();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(pane->HasNewContentMark(ids[i]), i == 2) << i;
    // The board moves on to the last page; the mark follows.
    doc.SetBoardPageIndex(-1);
    pane->SyncWithDocument();
    EXPECT_FALSE(pane->HasNewContentMark(ids[2]));
    EXPECT_TRUE(pane->HasNewContentMark(ids[4]));
}

TEST_F(ThumbView, AThumbnailLetGoOutsideThePaneIsOfferedThereAndMovesNoPage)
{
    std::vector<int> offered;
    bool take = true;
    pane->SetOutsideDrop([&](int pageId, QPoint) {
        offered.push_back(pageId);
        return take;
    });
    const std::vector<int> before = PageIds();
    const QPoint outside = pane->mapToGlobal(QPoint(pane->width() + 50, 20));
    DragTo(3, outside);
    EXPECT_EQ(offered, std::vector<int>({ before[3] }));
    EXPECT_EQ(PageIds(), before);
    EXPECT_TRUE(pane->DropMarker().isEmpty());
    // Not taken there: the release is the pane's as before (outside, nothing moves).
    take = false;
    DragTo(3, outside);
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_EQ(PageIds(), before);
    // Let go inside, nothing is offered.
    DragTo(3, Centre(0));
    EXPECT_EQ(offered.size(), 2u);
}

// Thumbnails beside a scroll bar are narrower and so shorter: at some heights they fit only
// with the bar, and the bar came and went for ever, the program doing nothing else.
TEST_F(ThumbView, TheScrollBarSettlesAtEveryHeightOfThePane)
{
    struct ResizeCounter : QObject {
        int resizes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                ++resizes;
            return false;
        }
    } counter;
    pane->SetCompact(true);
    pane->viewport()->installEventFilter(&counter);
    for (int height = 500; height <= 900; height += 4) {
        pane->resize(200, height);
        // Bounded turns of the loop: a bar that never settles keeps posting work.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        counter.resizes = 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(counter.resizes, 0) << "a pane " << height << " pixels high";
    }
}

// A command route that handles the commands it is given and refuses those it is told to.
class CPageListCommands : public CCmdTarget {
public:
    CPageListCommands(const std::vector<UINT>& handled, const std::vector<UINT>& refused)
    {
        for (UINT id : handled)
            MapCommand(id, [] {});
        for (UINT id : refused)
            MapUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(FALSE); });
    }
};

bool Holds(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(ThumbView, TheMenuCarriesEachCommandAndTheCommandRouteEnablesIt)
{
    const std::vector<UINT> commands { CWB2ThumbView::kCmdCutPages, CWB2ThumbView::kCmdCopyPages,
        CWB2ThumbView::kCmdPastePages, tavrin_res::ID_PAGE_DUPLICATE, CWB2ThumbView::kCmdDeletePages,
        tavrin_res::ID_PAGE_INSERT_BEFORE, tavrin_res::ID_PAGE_NEW };
    const std::vector<UINT> allButNew(commands.begin(), commands.end() - 1);
    struct Case {
        const char* what;
        bool routed;
        std::vector<UINT> handled, refused;
    } cases[] = {
        { "no command route: every item as made", false, {}, {} },
        { "a route that handles every command", true, commands, {} },
        { "a route that refuses cut and paste", true, commands,
            { CWB2ThumbView::kCmdCutPages, CWB2ThumbView::kCmdPastePages } },
        { "a route with no handler for a new page", true, allButNew, {} },
    };
    for (const Case& c : cases) {
        CPageListCommands route(c.handled, c.refused);
        pane->SetCommandTarget(c.routed ? &route : nullptr);
        const std::unique_ptr<QMenu> menu = pane->CreateContextMenu();
        std::vector<UINT> shown;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const UINT id = CommandIdOf(action);
            shown.push_back(id);
            const bool enabled = !c.routed || (Holds(c.handled, id) && !Holds(c.refused, id));
            EXPECT_EQ(action->isEnabled(), enabled) << c.what << ": command " << id;
            EXPECT_FALSE(action->isCheckable()) << c.what << ": command " << id;
        }
        EXPECT_EQ(shown, commands) << c.what;
        pane->SetCommandTarget(nullptr);
    }
}

TEST(ThumbViewDateLine, APageWithoutATimeHasNoDateLineAndOneWithATimeNamesItsDay)
{
    EXPECT_TRUE(CWB2ThumbView::DateLine(0).isEmpty());
    const QDateTime when(QDate(2026, 3, 9), QTime(14, 5, 30));
    const QString line = CWB2ThumbView::DateLine(when.toSecsSinceEpoch());
    EXPECT_TRUE(line.contains(QLocale::system().toString(when.date(), QLocale::ShortFormat))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("30"))) << "no seconds: " << line.toStdString();
}

// A page view and the thumbnails of its document side by side on the screen, a rectangle on the
// first page.
class ThumbnailDrop : public ::testing::Test, public view_test::ViewFixture {
protected:
    ThumbnailDrop()
    {
        doc.AppendNewPage();
        doc.GoToPage(0, true, false, true);
        view->GetWidget()->move(0, 0);
        view->GetWidget()->show();
        pane = std::make_unique<CWB2ThumbView>(doc);
        // Over the view's right part, within the test screen's 800 x 600 pixels.
        pane->setGeometry(560, 0, 200, 560);
        pane->show();
        pane->raise();
        pane->SyncWithDocument();
        QCoreApplication::processEvents();
        // Page units (250, 250)-(500, 375) lie at client pixels (204, 204)-(404, 304).
        SShapeStyle style;
        style.kind = SShapeStyle::kRectangle;
        shape = new CWBShape(doc.NewObjectId(), 250, 250, style);
        shape->SetStartPoint(250, 250);
        shape->SetEndPoint(500, 375);
        shape->UpdateRectFromEndpoints();
        shape->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(shape, false, 0, -1);
        view->SelectTool(CWB2View::kSelector);
        view->RedrawAll();
    }
    // The thumbnail's point, in the page view's client pixels.
    QPoint OnThumbnail(int index, QPointF share) const
    {
        QWidget* item = pane->ItemWidget(index);
        const QPoint local(int(item->width() * share.x()), int(item->height() * share.y()));
        return view->GetWidget()->mapFromGlobal(item->mapToGlobal(local));
    }
    int ObjectsOn(int number) const
    {
        const CWBArray& objects = doc.GetPageByNumber(number)->GetObjects();
        int count = 0;
        for (INT_PTR i = 0; i < objects.GetSize(); ++i)
            count += dynamic_cast<CWBShape*>(objects[i]) != nullptr;
        return count;
    }

    std::unique_ptr<CWB2ThumbView> pane;
    CWBShape* shape = nullptr;
};

TEST_F(ThumbnailDrop, ASelectionLetGoOnAnotherPagesThumbnailIsCopiedThereAndStaysWhereItWas)
{
    Press(250, 204); // on the shape's outline
    Release(250, 204);
    ASSERT_EQ(Page()->GetSelection().size(), 1u);
    const CRect before = shape->GetRect();

    // Its own page's thumbnail takes nothing: the drag is an ordinary move there.
    const QPoint own = OnThumbnail(0, QPointF(0.5, 0.5));
    ASSERT_GT(own.x(), 560);
    // Dropped on the second page's thumbnail, a little right of its middle.
    const QPoint target = OnThumbnail(1, QPointF(0.6, 0.5));
    Press(250, 204);
    Move(300, 230);
    Move(own.x(), own.y());
    Move(target.x(), target.y());
    Release(target.x(), target.y());

    EXPECT_EQ(shape->GetRect(), before) << "the dragged objects go back where they were";
    EXPECT_EQ(ObjectsOn(1), 1);
    ASSERT_EQ(ObjectsOn(2), 1);
    const CWBArray& copies = doc.GetPageByNumber(2)->GetObjects();
    const CWBObject* copy = nullptr;
    for (INT_PTR i = 0; i < copies.GetSize(); ++i)
        if (dynamic_cast<CWBShape*>(copies[i]))
            copy = copies[i];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetObjectId(), shape->GetObjectId());
    // Where the drop put it on the page, as far as it fits: its press point went to 60 % across.
    const SWBPoint pressed = view->MapClientToPage(250, 204);
    EXPECT_NEAR(copy->GetRect().left - before.left + pressed.x, 600, 30);
    const CRect page(0, 0, doc.GetBoardWidth(), doc.GetBoardHeight());
    EXPECT_TRUE(page.PtInRect(copy->GetRect().TopLeft()) && copy->GetRect().right <= page.right)
        << copy->GetRect().left << ".." << copy->GetRect().right;

    // One undo on that page takes the copy away.
    EXPECT_TRUE(doc.GetPageByNumber(2)->Undo());
    EXPECT_EQ(ObjectsOn(2), 0);
    EXPECT_EQ(ObjectsOn(1), 1);
}

} // namespace
