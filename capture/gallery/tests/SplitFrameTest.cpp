/*
 * Drives the gallery window, its tree and its document through their public calls, then checks the
 * widgets, the lists and the stored settings. Each test builds its own fixture, which joins these
 * parts around settings held in memory and a temporary folder, and answers message boxes without
 * showing them. Photo searches go to one of two test doubles: one answers at once and counts its
 * calls, the other blocks until it is released or cancelled. A search ends through the event loop,
 * so a test has to turn that loop with WaitFor before it checks the outcome.
 */
#include "capture/gallery/SplitFrame.h"
#include "GalleryTestSupport.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryDialogBar.h"
#include "capture/gallery/GalleryDialogBar1.h"
#include "capture/gallery/GalleryLists.h"
#include "capture/gallery/SplitFrameTop.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <map>

using namespace gallery_test;

namespace {

class CCountingSearch : public IPhotoSearch {
public:
    // Succeeds with nothing found, which the window reports as "No images found" rather than as a
    // failure.
    bool Search(const CString&, int, int, int, std::vector<SImgFileInfo>& items, int& pages, int& total,
        const kavro::CHelperCancel*) override
    {
        ++searches;
        items.clear();
        pages = 1;
        total = 0;
        return true;
    }
    CString GetPhotoPageUrl(const CString&, const kavro::CHelperCancel*) override { return {}; }
    // A plain int is enough because the test reads it only after waiting for the search to end.
    int searches = 0;
};

// A search that answers only when released, or ends when it is cancelled.
class CHeldSearch : public IPhotoSearch {
public:
    // The counter starts at 0, so the first search blocks until Release is called.
    CHeldSearch()
        : m_release(::eventfd(0, EFD_CLOEXEC))
    {
    }
    ~CHeldSearch() override { ::close(m_release); }
    bool Search(const CString&, int, int, int, std::vector<SImgFileInfo>& items, int& pages, int& total,
        const kavro::CHelperCancel* cancel) override
    {
        ++started;
        // poll skips a negative descriptor, so a search without a cancel object waits for the
        // release alone. The 20 second limit is longer than WaitFor's ten, so a forgotten release
        // fails the test's checks first.
        pollfd ends[2] = { { m_release, POLLIN, 0 }, { cancel ? cancel->WaitHandle() : -1, POLLIN, 0 } };
        ::poll(ends, 2, 20000);
        uint64_t released = 0;
        // After a timeout or a cancel the counter may still be 0, and reading it then would block
        // for ever.
        if (ends[0].revents) {
            EXPECT_EQ(::read(m_release, &released, sizeof released), 8); // the next search waits again
        }
        // Checked after the wait whatever ended it, so a cancel wins even if a release came at the
        // same time.
        if (cancel && cancel->IsCancelled()) {
            ++cancelled;
            return false;
        }
        items = { { u"https://photos.test/1.jpg", u"Volcano", u"1", {} } };
        pages = 1;
        total = 1;
        return true;
    }
    CString GetPhotoPageUrl(const CString&, const kavro::CHelperCancel*) override { return {}; }
    // Adds one to the eventfd's counter. The count stays until it is read, so a release sent
    // before the search has reached poll is not lost.
    void Release()
    {
        const uint64_t one = 1;
        EXPECT_EQ(::write(m_release, &one, sizeof one), 8);
    }
    // Atomic because the search runs off the test's thread: on that thread its poll would stop the
    // event loop the test is turning.
    std::atomic<int> started = 0;
    std::atomic<int> cancelled = 0;

private:
    int m_release;
};

// Members are destroyed in reverse order, so window and top go before the document, lists and
// settings they were built on. Keep them declared last among these.
struct SGalleryFixture {
    SGalleryFixture()
        : lists(user)
    {
        // Makes both levels at once: clipart is the gallery's first folder, and animals is there
        // for a test to add as a second one.
        QDir(folder.path()).mkpath("clipart/animals");
        lists.AddImageDirectory(GalleryFolders, u"Clip Art", C(folder.filePath("clipart")), -1, false);
        top = std::make_unique<CSplitFrameTop>(lists, settings, CDirTreeCtrl::SOptions {});
        window = std::make_unique<CSplitFrame>(doc, lists, settings);
        doc.SetPhotoSearch(&search);
        top->Tree()->SetGalleryDoc(&doc);
        window->SetTree(top->Tree());
        top->Tree()->BuildTree();
        // Keeps each message's text and replies with answer, so no modal box can hold up a test.
        previous = CMessageBox::SetResponder([this](const CString& text, UINT) {
            asked.push_back(text);
            return answer;
        });
    }
    // The responder captures this fixture, so it must not stay set once the fixture is gone.
    ~SGalleryFixture() { CMessageBox::SetResponder(previous); }

    QTemporaryDir folder;
    CForgetfulUserSettings user;
    CGalleryLists lists;
    CMemoryTreeSettings settings;
    CGalleryDoc doc { &lists };
    CCountingSearch search;
    std::unique_ptr<CSplitFrameTop> top;
    std::unique_ptr<CSplitFrame> window;
    std::vector<CString> asked;
    int answer = IDYES;
    CMessageBox::Responder previous;
};

} // namespace

TEST(SplitFrame, ThePhotoSourceAsksForTheLicenceOnceAndSearchesAfterwards)
{
    SGalleryFixture f;
    // Only the tree's selection changes here; the window follows it through the tree it was given
    // in the fixture.
    f.top->Tree()->Tree()->setCurrentItem(f.top->Tree()->Root(PhotoSearch));
    EXPECT_TRUE(f.window->IsAcceptBarShown());
    EXPECT_TRUE(f.window->IsNoticeShown());
    // isHidden tells whether the bar itself was hidden. The window is never shown in this test, so
    // isVisible would be false for every bar.
    EXPECT_TRUE(f.window->SearchBar()->isHidden());

    f.window->AcceptLicence();
    EXPECT_FALSE(f.window->IsAcceptBarShown());
    EXPECT_FALSE(f.window->SearchBar()->isHidden());
    EXPECT_EQ(f.settings.ints[u"FlickrAccepted"], 1);

    f.window->SearchBar()->Combo()->setEditText("volcano");
    f.window->RunSearch(false);
    WaitFor([&] { return !f.doc.IsSearching(); });
    f.window->SearchBar()->Combo()->setEditText("VOLCANO");
    f.window->RunSearch(false); // already in the history: no second entry, but searched again
    WaitFor([&] { return !f.doc.IsSearching(); });
    // The history compares without regard to case: "VOLCANO" matches the stored "volcano".
    EXPECT_EQ(f.lists.SearchHistory().size(), 1u);
    EXPECT_EQ(f.search.searches, 2);
    EXPECT_EQ(f.window->SearchBar()->ResultText(), "No images found");
    // A large total is shortened, 1234 to "1000+". In the next call the range's end is cut to the
    // total, so 51 to 100 of 60 reads "51-60".
    f.window->ShowResultRange(51, 100, 1234);
    EXPECT_EQ(f.window->SearchBar()->ResultText(), "51-100 of 1000+");
    f.window->ShowResultRange(51, 100, 60);
    EXPECT_EQ(f.window->SearchBar()->ResultText(), "51-60 of 60");

    // The next start remembers the acceptance.
    CSplitFrame again(f.doc, f.lists, f.settings);
    // Called directly because this second window has no tree to follow. It shares only the
    // settings, where the acceptance is already stored as 1.
    again.ShowBarsForKind(PhotoSearch);
    EXPECT_FALSE(again.IsAcceptBarShown());
}

TEST(SplitFrame, APhotoSearchRunsWhileTheWindowGoesOnAndCancelStopsIt)
{
    SGalleryFixture f;
    CHeldSearch held;
    f.doc.SetPhotoSearch(&held);
    f.top->Tree()->Tree()->setCurrentItem(f.top->Tree()->Root(PhotoSearch));
    f.window->AcceptLicence();
    CGalleryDialogBar1* bar = f.window->SearchBar();

    bar->Combo()->setEditText("volcano");
    f.window->RunSearch(false);
    // Back at once, the service's answer still to come: the bar says so and offers to stop.
    EXPECT_TRUE(f.doc.IsSearching());
    EXPECT_EQ(bar->ResultText(), "Searching...");
    EXPECT_FALSE(bar->CancelButton()->isHidden());
    held.Release();
    WaitFor([&] { return !f.doc.IsSearching(); });
    EXPECT_EQ(f.window->ListView()->List()->count(), 1);
    EXPECT_EQ(bar->ResultText(), "1-1 of 1");
    EXPECT_TRUE(bar->CancelButton()->isHidden());

    bar->Combo()->setEditText("river");
    f.window->RunSearch(false);
    ASSERT_TRUE(f.doc.IsSearching());
    // Work cancelled before it starts never starts; this cancel is to reach a running fetch.
    WaitFor([&] { return held.started == 2; });
    // The first search counted 1, so 2 means that the second has entered Search and can be reached
    // by the cancel.
    ASSERT_EQ(held.started, 2);
    bar->CancelButton()->click();
    // The document stops searching at the click itself, while the fetch may still be on its way
    // out; that is why its own count is waited for below.
    EXPECT_FALSE(f.doc.IsSearching());
    EXPECT_TRUE(bar->CancelButton()->isHidden());
    EXPECT_NE(bar->ResultText(), "Searching...");
    WaitFor([&] { return held.cancelled == 1; });
    EXPECT_EQ(held.cancelled, 1) << "the fetch itself was told to stop";
    // The thumbnail found for "volcano" is gone too: a cancelled search does not leave the earlier
    // result standing.
    EXPECT_EQ(f.window->ListView()->List()->count(), 0);
    // held is declared after the fixture and so destroyed before it; the document must not keep a
    // pointer to it.
    f.doc.SetPhotoSearch(&f.search);
}

TEST(SplitFrame, SliderPositionsStepByFiftyAndTheViewModeIsKept)
{
    SGalleryFixture f;
    // Positions round down to a multiple of 50 but not below 50: 120 gives 100, 499 gives 450, and
    // 49 would give 0 and is raised to 50.
    const struct {
        int position, cellWidth;
    } cases[] = { { 0, 50 }, { 49, 50 }, { 120, 100 }, { 499, 450 }, { 500, 500 } };
    for (const auto& c : cases) {
        f.window->OnThumbnailSize(c.position);
        EXPECT_EQ(CGListView::LargeCell().width(), c.cellWidth) << c.position;
    }
    f.window->SetDetailsView(true);
    EXPECT_EQ(f.settings.ints[u"GalleriesListView"], 1);
    EXPECT_FALSE(f.window->SizeBar()->SliderGroupVisible());
    // The cell size is read through a static function and is not this window's own, so the last
    // case's 500 could otherwise carry over into later tests.
    f.window->OnThumbnailSize(100);
}

TEST(SplitFrame, FoldersAreAddedAndRemovedThroughTheTree)
{
    SGalleryFixture f;
    QTreeWidget* tree = f.top->Tree()->Tree();
    tree->setCurrentItem(f.top->Tree()->Root(GalleryFolders));
    const QString animals = f.folder.filePath("clipart/animals");
    // Takes the place of the folder dialog: it fills in the answers, and true means the person
    // accepted them.
    f.window->SetFolderAsker([&](int mode, CString& name, CString& location, bool& share) {
        EXPECT_EQ(mode, 1);
        name = u"Animals";
        location = C(animals);
        share = false;
        return true;
    });
    f.window->AddFolder();
    ASSERT_EQ(f.lists.GetImageDirCount(GalleryFolders), 2);
    // An assertion that stops the test, since the next line dereferences the item.
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "Animals"); // selected after the rebuild

    // The built-in first folder cannot be removed; another can.
    f.window->UpdateCommands();
    EXPECT_TRUE(f.window->CommandAction(CSplitFrame::kRemoveFolder)->isEnabled());
    f.window->RemoveFolder();
    // One question was asked, and the fixture's default IDYES let the removal go ahead.
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.lists.GetImageDirCount(GalleryFolders), 1);
    EXPECT_EQ(tree->currentItem(), f.top->Tree()->Root(GalleryFolders));

    // A favourites folder takes its favourites with it.
    tree->setCurrentItem(f.top->Tree()->Root(Favorites));
    f.window->SetFolderAsker([](int mode, CString& name, CString& location, bool&) {
        EXPECT_EQ(mode, 0);
        name = u"Birds";
        location = u"Favorites";
        return true;
    });
    f.window->AddFolder();
    // Gives the folder a favourite, so that the removal has something to take along.
    f.lists.MoveFavorite(u"/pics/owl.png", u"Birds");
    // RemoveFolder acts on the current item, so the test stops here if that is not the new folder.
    ASSERT_EQ(tree->currentItem()->text(0), "Birds");
    f.window->RemoveFolder();
    EXPECT_TRUE(f.lists.GetFavorites().empty());
    EXPECT_EQ(f.lists.GetImageDirCount(Favorites), 0);
}

TEST(SplitFrame, TheGalleryPanesShowTheTreeAndThumbnails)
{
    SGalleryFixture f;
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    // Saved before the folder is selected, because the selection starts the loading of its
    // thumbnails.
    picture.save(f.folder.filePath("clipart/sky.png"));
    QSplitter panes;
    // A splitter becomes the parent of the widgets added to it and would delete them with itself.
    panes.addWidget(f.top.get());
    panes.addWidget(f.window.get());
    panes.resize(720, 320);
    panes.show();
    QTreeWidget* tree = f.top->Tree()->Tree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    WaitFor([&] { return !f.window->ListView()->IsLoading(); });
    ASSERT_EQ(f.window->ListView()->List()->count(), 1);
    f.window->ListView()->List()->clearSelection(); // a selected thumbnail is tinted
    QApplication::processEvents();
    const QImage shot = panes.grab().toImage();
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_GALLERY_SHOT"))
        shot.save(qEnvironmentVariable("KAVRO_KEEP_GALLERY_SHOT"));
    // Counts the pixels close to the picture's colour: the differences in red, green and blue must
    // add up to less than 24. A pixel of (35, 125, 205) differs by 15 and counts.
    int sky = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            sky += std::abs(qRed(shot.pixel(x, y)) - 30) + std::abs(qGreen(shot.pixel(x, y)) - 120)
                    + std::abs(qBlue(shot.pixel(x, y)) - 200)
                < 24;
    EXPECT_GT(sky, 1000); // the thumbnail is on the screen
    panes.hide();
    // The fixture's unique_ptrs own both panes, and the splitter is destroyed first. Taking them
    // out of it prevents a second deletion.
    f.top->setParent(nullptr);
    f.window->setParent(nullptr);
}
