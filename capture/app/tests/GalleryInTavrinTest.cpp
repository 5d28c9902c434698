// The gallery and the document camera inside the program: the gallery column of the document
// window, its tree and list on the main window's model, pictures onto the page by command and by
// drag, the stand-in camera's snapshot on the page, and the application's gallery lists.
#include "capture/app/OnlineLinks.h"
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/DocCamFrameWnd.h"
#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/gallery/DirTreeCtrl.h"
#include "capture/gallery/DocCamView.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryDialogBar1.h"
#include "capture/gallery/GalleryLists.h"
#include "capture/gallery/SplitFrame.h"
#include "capture/gallery/SplitFrameTop.h"
#include "capture/gallery/tests/LocalPhotoService.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageObject.h"
#include "capture/view/WB2View.h"
#include "platform/base/QtString.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Waits until done holds or the limit of 10000 handed to WaitUntil runs out. The outcome isn't
// returned, so a test that depends on the condition has to assert it again afterwards, as the
// focus checks below do.
void WaitFor(const std::function<bool()>& done) { kavro::tests::WaitUntil(done, 10000); }

// HOME (the documents folder) and a picture folder inside the test's folder.
struct SGalleryHome {
    // Moves HOME into the test's folder and fills the picture folder. It has to run before the
    // program object is built, so that everything the program derives from HOME lands inside the
    // test's folder.
    explicit SGalleryHome(const std::filesystem::path& root)
    {
        // The old value is copied into a string before setenv is called, because the pointer from
        // getenv may stop being valid once the environment changes.
        const char* home = std::getenv("HOME");
        m_previousHome = home ? home : "";
        ::setenv("HOME", root.c_str(), 1);
        pictures = QString::fromStdString((root / "clipart").string());
        QDir().mkpath(pictures);
        // One image is filled and saved twice, so the folder holds exactly two pictures, star.png
        // and wave.png. ShowPictureFolder asserts that count of 2, so a picture added here has to
        // be counted there too.
        QImage star(40, 30, QImage::Format_ARGB32);
        star.fill(Qt::red);
        star.save(QDir(pictures).filePath(QStringLiteral("star.png")));
        star.fill(Qt::blue);
        star.save(QDir(pictures).filePath(QStringLiteral("wave.png")));
    }
    ~SGalleryHome() { ::setenv("HOME", m_previousHome.c_str(), 1); }
    QString pictures;

private:
    std::string m_previousHome;
};

// Runs a whole program on a temporary session. Message boxes are answered by a responder instead
// of a person, and tests reach the gallery either through its objects or through commands sent to
// the main window.
class GalleryInTavrin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so Doc() and the tests can
        // dereference the document without checking it again.
        ASSERT_TRUE(app.GetDocument());
        // Each box is answered with OK at once, so no test stops at a dialog, and its text is kept
        // for tests that expect silence. The lambda holds this, so TearDown has to put the earlier
        // responder back before the fixture is destroyed.
        previous = CMessageBox::SetResponder([this](const CString& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { CMessageBox::SetResponder(previous); }
    CWBDoc& Doc() { return *app.GetDocument(); }
    CWB2ChildFrame& Window() { return *app.GetDocumentWindow(); }
    CMainFrameGallery& Gallery() { return app.GetMainFrame()->Gallery(); }
    // Sends the command as a menu choice would arrive: the id in the low word of wParam and zero
    // in the high word. Tests read the result straight after the call, without waiting for the
    // message queue.
    void Command(UINT id) { app.GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // The pictures on the current page (the background is an object of its own kind).
    int Objects()
    {
        // Only objects that are CWBImageObject count, each cast that succeeds adding 1. A page
        // with a background and two pictures therefore gives 2, which lets the tests show that
        // setting a background adds no picture.
        const CWBArray& objects = Doc().GetCurrentPage()->GetObjects();
        int pictures = 0;
        for (INT_PTR i = 0; i < objects.GetSize(); ++i)
            pictures += dynamic_cast<CWBImageObject*>(objects[i]) != nullptr;
        return pictures;
    }
    // The test's picture folder in the gallery, shown in the list, its items loaded.
    void ShowPictureFolder()
    {
        // The order matters: the folder is entered in the lists first, the tree is rebuilt to pick
        // it up, and only then can its label path be selected. The list loads its items after the
        // selection, hence the wait before they are counted.
        Gallery().Lists().AddImageDirectory(GalleryFolders, u"Clip Art", FromQString(home.pictures), -1, false);
        CDirTreeCtrl* tree = Gallery().Tree();
        tree->Rebuild();
        // A fatal assertion here leaves this helper, not the test that called it, so the calling
        // test carries on after the failure is recorded.
        ASSERT_TRUE(tree->SelectLabelPath(u"Gallery\\Clip Art", tree->Root(GalleryFolders), false));
        WaitFor([this] { return !Gallery().List()->IsLoading(); });
        ASSERT_EQ(Gallery().List()->List()->count(), 2);
    }
    // Leaves the given row as the one selected and current item. The old selection is cleared
    // first, since a row left over from an earlier call would be added to the page along with the
    // new one. The row must exist, because item() gives null outside the list.
    void SelectItem(int row)
    {
        QListWidget* list = Gallery().List()->List();
        list->clearSelection();
        list->item(row)->setSelected(true);
        list->setCurrentRow(row);
    }

    // The declaration order is needed: home takes its folder from session, and app starts with
    // HOME already pointing there. Destruction runs in reverse, so the program is gone before HOME
    // is restored and the session ends.
    CTemporarySession session;
    SGalleryHome home { session.Root() };
    PartialApp app { 19 };
    std::vector<CString> messages;
    CMessageBox::Responder previous;
};

TEST_F(GalleryInTavrin, TheGalleryColumnShowsTheTreeAndTheListOfTheMainWindowsModel)
{
    EXPECT_FALSE(Window().IsGalleryPaneShown()) << "hidden at start";
    ASSERT_NE(Window().GetGalleryTop(), nullptr);
    ASSERT_NE(Window().GetGalleryWindow(), nullptr);
    // The child window's panes and the main window's gallery must hand out the very same tree and
    // list objects. With separate copies, a selection made in one would be missed by commands that
    // read the other.
    EXPECT_EQ(Gallery().Tree(), Window().GetGalleryTop()->Tree());
    EXPECT_EQ(Gallery().List(), Window().GetGalleryWindow()->ListView());
    EXPECT_EQ(app.GetMainFrame()->GetGalleryListView(), Gallery().List());

    // One command both shows and hides the column, so the second send at the end of the test has
    // to undo this one.
    Command(CWB2ChildFrame::kGalleryCommand);
    EXPECT_TRUE(Gallery().IsShown());
    EXPECT_TRUE(Window().IsGalleryPaneShown());
    ShowPictureFolder();
    EXPECT_EQ(Gallery().ShownKind(), GalleryFolders);
    Command(CWB2ChildFrame::kGalleryCommand);
    EXPECT_FALSE(Window().IsGalleryPaneShown());
}

TEST_F(GalleryInTavrin, ThePictureCommandsPutTheSelectionOnThePage)
{
    // The column isn't opened in this test: the picture commands work from the list's selection
    // even while the gallery is hidden.
    ShowPictureFolder();
    SelectItem(0);
    const int before = Objects();
    Command(2016); // Add as Object
    EXPECT_EQ(Objects(), before + 1);

    CPage* page = Doc().GetCurrentPage();
    SelectItem(1);
    Command(2036); // Add as Background
    ASSERT_NE(page->GetBackgroundImageData(), nullptr);
    EXPECT_EQ(Objects(), before + 1) << "the background is no picture object";
    EXPECT_TRUE(Doc().IsModified());

    // Nothing to place: a missing file adds nothing and says no success.
    EXPECT_FALSE(app.GetMainFrame()->AddGalleryImages({ CString(u"/no/such/picture.png") }, false));
    EXPECT_EQ(Objects(), before + 1);
}

TEST_F(GalleryInTavrin, TheDeleteKeyActsWhereTheFocusIs)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    // Keyboard focus goes to widgets of the active window, so the window has to be shown and
    // active before the focus checks in pressDelete can succeed.
    window->show();
    window->activateWindow();
    WaitFor([&] { return QApplication::activeWindow() == window; });
    ASSERT_EQ(QApplication::activeWindow(), window);
    Command(CWB2ChildFrame::kGalleryCommand);
    ShowPictureFolder();
    SelectItem(0);
    Command(2016); // a picture on the page
    ASSERT_EQ(Objects(), 1);
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    // Selects the pictures in the page's own model and then has the view rebuild its selection
    // from it. Changing the page alone would leave the view with the selection it had before.
    auto selectThePicture = [&] {
        CPage* page = Doc().GetCurrentPage();
        page->ClearSelection(false);
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
            if (auto* picture = dynamic_cast<CWBImageObject*>(page->GetObjects()[i]))
                page->AddToSelection(picture, false);
        view->RebuildSelection();
    };
    // The key is sent only once the widget is known to have the focus, since the test is about
    // where the focus lies. Events are processed afterwards so that work queued by the key is done
    // before the caller counts objects.
    auto pressDelete = [&](QWidget* focus) {
        focus->setFocus();
        WaitFor([&] { return QApplication::focusWidget() == focus; });
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Delete);
        QCoreApplication::processEvents();
    };

    // The gallery's list has the focus: the page keeps its picture (the folder's pictures are
    // no favourites or templates, so nothing goes there either).
    selectThePicture();
    // Both sides are checked after the key: the page still has its one picture, and the list still
    // has its two items.
    pressDelete(Gallery().List()->List());
    EXPECT_EQ(Objects(), 1);
    EXPECT_EQ(Gallery().List()->List()->count(), 2);
    // So with the folder tree.
    pressDelete(Gallery().Tree()->Tree());
    EXPECT_EQ(Objects(), 1);
    // The menus were brought up to date while the gallery had the focus: the key still works at
    // once when the page takes the focus back.
    app.GetMainFrame()->UpdateCommandItems();
    // The page has it: the selected picture goes.
    selectThePicture();
    pressDelete(view->GetWidget());
    EXPECT_EQ(Objects(), 0);
}

// A click changes what Delete acts on, and the key pressed at once finds the command as the click
// left it: no idle update of the menus comes between them.
TEST_F(GalleryInTavrin, DeletePressedRightAfterAClickActsOnWhatTheClickChose)
{
    app.InstallFilters(); // as the program's start does
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    WaitFor([&] { return QApplication::activeWindow() == window; });
    ASSERT_EQ(QApplication::activeWindow(), window);
    Command(CWB2ChildFrame::kGalleryCommand);
    // The idle update runs before the click on purpose, leaving the commands in the state of the
    // earlier selection. Run between click and key, it would refresh them and the test would no
    // longer show that the key finds the new state by itself.
    auto clickThenDelete = [&](QWidget* widget, QPoint at) {
        app.RunIdle(); // the menus as they were before the click
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::keyClick(widget, Qt::Key_Delete);
        QCoreApplication::processEvents();
    };

    // On the page: a picture clicked with the selector.
    ShowPictureFolder();
    SelectItem(0);
    Command(2016);
    ASSERT_EQ(Objects(), 1);
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    view->SelectTool(CWB2View::kSelector);
    CPage* page = Doc().GetCurrentPage();
    // Nothing is selected when the click comes, so if the picture disappears it must have been the
    // click that chose it.
    page->ClearSelection(false);
    view->RebuildSelection();
    view->GetWidget()->setFocus();
    // The picture just added is taken from the end of the object array. Its centre is in page
    // coordinates and has to be mapped to the view's client coordinates, which is what the
    // simulated click expects.
    const CRect picture = page->GetObjects()[page->GetObjectCount() - 1]->GetRect();
    const POINT centre = view->MapPageToClient(picture.CenterPoint());
    clickThenDelete(view->GetWidget(), QPoint(centre.x, centre.y));
    EXPECT_EQ(Objects(), 0);

    // In the gallery: a template of the person's clicked in the list goes; one of the program's
    // own (installed beside it) stays, whatever asks to delete it.
    QTemporaryDir own(QCoreApplication::applicationDirPath() + QStringLiteral("/TemplatesXXXXXX"));
    QTemporaryDir mine;
    // Both folders get an empty file of the same name, so the name and contents can't explain why
    // one is deleted and the other kept.
    for (const QTemporaryDir* folder : { &own, &mine }) {
        QFile file(folder->filePath(QStringLiteral("lesson.tsb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Gallery().Lists().AddImageDirectory(Templates, u"Standard Templates", FromQString(own.path()), -1, false);
    Gallery().Lists().AddImageDirectory(Templates, u"Mine", FromQString(mine.path()), -1, false);
    CDirTreeCtrl* tree = Gallery().Tree();
    tree->Rebuild();
    QListWidget* list = Gallery().List()->List();
    struct Case {
        const char16_t* folder;
        const QTemporaryDir* dir;
        bool deleted;
    };
    // The installed folder has to come last: its template survives and stays selected in the list,
    // and the checks after the loop need it there.
    for (const Case& c :
        { Case { u"Templates\\Mine", &mine, true }, Case { u"Templates\\Standard Templates", &own, false } }) {
        SCOPED_TRACE(CString(c.folder).ToUtf8());
        ASSERT_TRUE(tree->SelectLabelPath(c.folder, tree->Root(Templates), false));
        WaitFor([this] { return !Gallery().List()->IsLoading(); });
        ASSERT_EQ(list->count(), 1);
        list->clearSelection();
        list->setFocus();
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list widget around it.
        clickThenDelete(list->viewport(), list->visualItemRect(list->item(0)).center());
        EXPECT_EQ(!QFile::exists(c.dir->filePath(QStringLiteral("lesson.tsb"))), c.deleted);
    }
    // Makes sure the command that follows has a template to act on. With an empty selection the
    // file would survive for the wrong reason.
    ASSERT_EQ(list->selectedItems().size(), 1);
    Command(2050); // Delete Template, as from a menu
    EXPECT_TRUE(QFile::exists(own.filePath(QStringLiteral("lesson.tsb"))));
}

TEST_F(GalleryInTavrin, TheBundledTemplatesGoOntoThePageOrBecomeNewPages)
{
    const QString bundled = QStringLiteral(KAVRO_BIN_DIR "/Templates");
    Gallery().Lists().AddImageDirectory(Templates, u"Bundled", FromQString(bundled), -1, false);
    CDirTreeCtrl* tree = Gallery().Tree();
    tree->Rebuild();
    ASSERT_TRUE(tree->SelectLabelPath(u"Templates\\Bundled", tree->Root(Templates), false));
    WaitFor([this] { return !Gallery().List()->IsLoading(); });
    QListWidget* list = Gallery().List()->List();
    // Each thumbnail shows the template's first page, never the cell that says "error".
    ASSERT_GT(list->count(), 0);
    for (int row = 0; row < list->count(); ++row) {
        const QImage cell = list->item(row)->icon().pixmap(CGListView::LargeCell()).toImage();
        int inked = 0, ruled = 0;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) {
                const QColor c = cell.pixelColor(x, y);
                // Counts pixels of exactly this colour, which belongs to the error cell. A single
                // one fails the template.
                inked += c == QColor(0xB4, 0x19, 0x58);
                // White and neutral greys have equal red and blue and so give 0. A blue-grey such
                // as red 150 and blue 200 gives 50, which is over 30, and is counted.
                ruled += c.blue() - c.red() > 30; // the page's blue-grey ruling
            }
        EXPECT_EQ(inked, 0) << list->item(row)->text().toStdString();
        // The whole page, ruled, and not a corner of it: a page stored without a size is shown
        // at the board's.
        EXPECT_GT(ruled, cell.width() * cell.height() / 20) << list->item(row)->text().toStdString();
    }
    // Stays at -1 when no title contains the word, which the assertion after the loop catches
    // before the value is used as a row.
    int weather = -1;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().contains(QStringLiteral("Weather"), Qt::CaseInsensitive))
            weather = row;
    ASSERT_GE(weather, 0);
    SelectItem(weather);

    const int before = Objects();
    // This command and the next both use the template selected above. The first adds its pictures
    // to the page in view, so the picture count grows; the second is judged by the page count.
    Command(2015); // Add to Current Page: the template's four pictures
    EXPECT_EQ(Objects(), before + 4);
    const int pages = Doc().GetPageCount();
    Command(2017); // Add to New Page
    EXPECT_EQ(Doc().GetPageCount(), pages + 1);
}

TEST_F(GalleryInTavrin, AThumbnailDraggedOntoThePageViewBecomesAPicture)
{
    ShowPictureFolder();
    SelectItem(0);
    // The test keeps ownership of the drag data, because Qt's drag and drop events merely point to
    // it. It has to outlive both events and the processing that follows the drop.
    std::unique_ptr<QMimeData> data(CGListView::MakeDragData(Gallery().Doc().GetSelectedPaths()));
    ASSERT_TRUE(data->hasUrls());
    QWidget* view = app.GetMainFrame()->GetActivePageView()->GetWidget();
    ASSERT_TRUE(view->acceptDrops());
    const int before = Objects();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    // A drop is preceded by an enter event that the target accepts, so the same order is kept
    // here. Both events are sent directly to the view, with no real mouse involved.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QApplication::processEvents(); // the picture is placed once the drop is over
    EXPECT_EQ(Objects(), before + 1);
}

TEST_F(GalleryInTavrin, TheStandInCamerasSnapshotBecomesAPagePicture)
{
    CWB2BgrView* host = Window().GetPanelHost();
    auto* panel = dynamic_cast<CDocCamFrameWnd*>(host->GetFrame(CWB2BgrView::kDocCamPanel));
    ASSERT_NE(panel, nullptr);
    ::setenv("KAVRO_TEST_CAMERA", "1", 1);
    Command(CWB2ChildFrame::kDocCamCommand);
    ::unsetenv("KAVRO_TEST_CAMERA");
    ASSERT_TRUE(host->IsPanelShown(CWB2BgrView::kDocCamPanel));
    ASSERT_TRUE(panel->View()->IsRunning());
    // The view is ticked by hand before the snapshot, so the test doesn't depend on how much time
    // passes after the panel opens.
    panel->View()->Tick();
    const int before = Objects();
    panel->View()->RunCommand(CDocCamView::kAddAsObject);
    EXPECT_EQ(Objects(), before + 1);
    panel->View()->RunCommand(CDocCamView::kAddAsBackground);
    EXPECT_NE(Doc().GetCurrentPage()->GetBackgroundImageData(), nullptr);
    EXPECT_EQ(Objects(), before + 1);
    // The command that opened the panel also closes it, and hiding has to stop the camera as well.
    Command(CWB2ChildFrame::kDocCamCommand);
    EXPECT_FALSE(host->IsPanelShown(CWB2BgrView::kDocCamPanel));
    EXPECT_FALSE(panel->View()->IsRunning());
}

TEST_F(GalleryInTavrin, TheDocumentCameraIsACaptionedWindowOverThePageThatItsCloseBoxAndEscapeClose)
{
    CWB2BgrView* host = Window().GetPanelHost();
    auto* panel = dynamic_cast<CDocCamFrameWnd*>(host->GetFrame(CWB2BgrView::kDocCamPanel));
    ASSERT_NE(panel, nullptr);
    QWidget* window = panel->Widget();
    // The host's area is turned into screen coordinates, because the geometry of a top-level
    // window is given in those. The check below looks at the panel's top left corner, so the panel
    // may still reach beyond the page.
    const QRect area(host->GetWidget()->mapToGlobal(QPoint(0, 0)), host->GetWidget()->size());
    ::setenv("KAVRO_TEST_CAMERA", "1", 1);
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        { "its close box", [&] { window->close(); } },
        { "Escape",
            [&] {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(window, &escape);
            } },
    };
    // Each round opens the panel with the same toggling command. If the first way of closing left
    // the panel marked as shown, the command in the second round would hide it and the visibility
    // check would fail.
    for (const Case& c : cases) {
        Command(CWB2ChildFrame::kDocCamCommand);
        ASSERT_TRUE(window->isVisible()) << c.how;
        // A tool window of the main window: the window manager gives it a caption and a close
        // box and keeps it above the main window, over the page.
        const Qt::WindowFlags flags = window->windowFlags();
        // Qt's window types share bits, so the type is masked out and compared as a whole. Testing
        // the Tool bits alone would not tell it apart from types that contain them.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << c.how;
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint)) << c.how;
        EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint)) << c.how;
        EXPECT_TRUE(area.contains(window->geometry().topLeft())) << c.how;
        c.close();
        EXPECT_FALSE(host->IsPanelShown(CWB2BgrView::kDocCamPanel)) << c.how;
        EXPECT_FALSE(window->isVisible()) << c.how;
        EXPECT_FALSE(panel->View()->IsRunning()) << c.how;
    }
    ::unsetenv("KAVRO_TEST_CAMERA");
}

TEST_F(GalleryInTavrin, APageDroppedOnTheTemplatesIsSavedWhereThePersonMayKeepIt)
{
    const QString home = QString::fromStdString(session.Root().string());
    const QString own = QDir(home).filePath(QStringLiteral("lesson templates"));
    QDir().mkpath(own);
    // Templates installed with the program, beside it.
    QTemporaryDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/TemplatesXXXXXX"));
    ASSERT_TRUE(installed.isValid());
    Gallery().Lists().AddImageDirectory(Templates, u"Mine", FromQString(own), -1, false);
    Gallery().Lists().AddImageDirectory(Templates, u"Standard", FromQString(installed.path()), -1, true);
    CDirTreeCtrl* tree = Gallery().Tree();
    tree->Rebuild();
    const CString personal = CMainFrameGallery::DefaultFolder(Templates);
    ASSERT_FALSE(personal.IsEmpty());
    struct Case {
        const char16_t* shown;
        CString expected;
    };
    // A folder of the person's own is used as it is. The installed folder and the Templates root,
    // which stands for no single folder, both fall back to the personal default.
    for (const Case& c : { Case { u"Templates\\Mine", FromQString(own) }, Case { u"Templates\\Standard", personal },
             Case { u"Templates", personal } }) {
        ASSERT_TRUE(tree->SelectLabelPath(c.shown, tree->Root(Templates), false));
        EXPECT_EQ(Gallery().TemplateFolderForSaving(), c.expected) << CString(c.shown).ToUtf8();
    }
    EXPECT_TRUE(QFileInfo(ToQString(personal)).isDir()) << "made for the page";
}

TEST_F(GalleryInTavrin, TheEncyclopaediaAndWebResourcesRootsOpenTheirAddressesAndGiveTheSelectionBack)
{
    // A stand-in desktop opener that writes down the address it was given.
    QTemporaryDir bin;
    const QString log = bin.filePath("opened");
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes to a side file and then renames it. The log therefore appears under its
    // final name with the address complete, and a wait for the file to exist can't catch it half
    // written.
    opener.write(
        ("#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + log + ".part'; mv '" + log + ".part' '" + log + "'\n").toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    // No links file: the reseller's addresses stand.
    COnlineLinks::Instance().Initialize(
        [](unsigned id) {
            return id == 5058 ? CString(u"https://resources.example/")
                : id == 5059  ? CString(u"https://books.example/")
                              : CString();
        },
        0);

    CDirTreeCtrl* tree = Gallery().Tree();
    tree->Rebuild();
    struct Case {
        int kind;
        const char* address;
    };
    for (const Case& c : { Case { EncyclopediaLink, "https://books.example/" },
             Case { WebResourcesLink, "https://resources.example/" } }) {
        // Without this, the second round would find the first round's log and read the wrong
        // address.
        QFile::remove(log);
        ASSERT_NE(tree->Root(c.kind), nullptr) << c.kind;
        tree->Tree()->setCurrentItem(tree->Root(c.kind));
        WaitFor([&] { return QFile::exists(log); });
        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.kind;
        EXPECT_EQ(written.readAll().trimmed().toStdString(), c.address);
        // Choosing a link root opens its address but isn't kept as the selection: the tree goes
        // back to the folders root.
        EXPECT_EQ(tree->Tree()->currentItem(), tree->Root(GalleryFolders)) << "the gallery is shown again";
    }
    EXPECT_TRUE(messages.empty());
    // The links object is shared by the whole process, so it is set up again without the example
    // addresses, and PATH is restored, before other tests run.
    COnlineLinks::Instance().Initialize({}, 0);
    qputenv("PATH", path);
}

TEST_F(GalleryInTavrin, TheApplicationsListsAnswerOnlyForTheirKinds)
{
    CGalleryLists& lists = *app.GetGalleryLists();
    lists.AddImageDirectory(GalleryFolders, u"Clip Art", u"/tmp/clip", -1, false);
    lists.AddImageDirectory(Favorites, u"Mine", u"Favorites", -1, false);
    // For kinds without folder lists, names and paths come back null, and the shared flag comes
    // back with no value, which is different from false.
    for (int kind : { int(PhotoSearch), int(EncyclopediaLink), 0, 9, -1 }) {
        EXPECT_EQ(app.GetImageDirCount(kind), 0) << kind;
        EXPECT_EQ(app.GetImageDirName(kind, 0), nullptr) << kind;
        EXPECT_EQ(app.GetImageDirPath(kind, 0), nullptr) << kind;
        EXPECT_FALSE(app.IsImageDirShared(kind, 0).has_value()) << kind;
    }
    // The folder just added is the last of its kind, whatever entries stood before it. With three
    // entries last is 2, so index 3 lies just past the end and, like -1, must give null.
    const int last = app.GetImageDirCount(GalleryFolders) - 1;
    ASSERT_GE(last, 0);
    EXPECT_EQ(*app.GetImageDirPath(GalleryFolders, last), u"/tmp/clip");
    EXPECT_EQ(app.GetImageDirName(GalleryFolders, last + 1), nullptr);
    EXPECT_EQ(app.GetImageDirName(GalleryFolders, -1), nullptr);
    EXPECT_TRUE(app.IsImageDirShared(GalleryFolders, last).has_value());
    EXPECT_FALSE(app.IsImageDirShared(Favorites, 0).has_value()) << "favourites folders are never shared";
    EXPECT_EQ(app.GetFavoriteName(0), nullptr);

    lists.AddSearchHistory(u"Sunflowers");
    // The comparison ignores case, so a term that differs from the history only in capitals isn't
    // new.
    EXPECT_FALSE(app.IsNewSearchTerm(u"sunFLOWERS"));
    EXPECT_TRUE(app.IsNewSearchTerm(u"tulips"));
}

TEST_F(GalleryInTavrin, TheGalleryKeepsItsValuesUnderItsOwnProfileName)
{
    const char16_t* const galleryKey = u"Software\\Varnok\\Ostrel\\SearchHistory";
    app.GetGalleryLists()->AddSearchHistory(u"rivers");
    // Opens the same user hive the program writes to, so the test sees where a value was really
    // stored and not just what the program reads back.
    kavro::CRegistryStore hive(session.UserHive());
    EXPECT_EQ(hive.GetString(galleryKey, u"sh1"), u"rivers");
    // The program's own settings are read from its own profile again afterwards.
    EXPECT_EQ(app.Settings().ProfileName(), u"Tavrin");
    // Starts at a value other than the one written, so a read that finds nothing and leaves the
    // variable alone is noticed.
    int autoSave = -1;
    app.WriteIntSetting(u"Settings", u"GalleryTestValue", 7);
    app.ReadIntSetting(u"Settings", u"GalleryTestValue", autoSave);
    EXPECT_EQ(autoSave, 7);
    EXPECT_EQ(hive.GetDword(u"Software\\Varnok\\Tavrin\\Settings", u"GalleryTestValue"), 7u);

    // The reset has to clear the term both in the program's memory and in the stored key, and
    // still leave the program's own profile name in place.
    app.ResetGalleryName();
    EXPECT_TRUE(app.IsNewSearchTerm(u"rivers"));
    EXPECT_FALSE(hive.GetString(galleryKey, u"sh1").has_value());
    EXPECT_EQ(app.Settings().ProfileName(), u"Tavrin");
}

// The photo service's settings point at a local test service before the program starts.
class PhotoSearchInTavrin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No message is expected in these tests, so any box is recorded as a failure. It is still
        // answered with OK, which lets the test run to its end.
        previous = CMessageBox::SetResponder([](const CString& text, UINT) {
            ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
            return IDOK;
        });
    }
    void TearDown() override { CMessageBox::SetResponder(previous); }
    CMessageBox::Responder previous;
    static QByteArray Png(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    std::unique_ptr<PartialApp> Start()
    {
        // These values have to be written before the program is built in the last line. With
        // FlickrAccepted at 1 the search window opens without its accept bar, as the test checks.
        kavro::CRegistryStore hive(session.UserHive());
        const char16_t* key = u"Software\\Varnok\\Tavrin\\Settings";
        hive.SetString(key, u"PhotoServiceRestUrl", (service.Base() + "/services/rest/?").toStdU16String());
        hive.SetString(key, u"PhotoServiceApiKey", u"0123456789abcdef0123456789abcdef");
        hive.SetString(key, u"PhotoServiceImageHost", (service.Host() + "/img").toStdU16String());
        hive.SetDword(key, u"FlickrAccepted", 1);
        return std::make_unique<PartialApp>(19);
    }

    CTemporarySession session;
    SGalleryHome home { session.Root() };
    // Plays the photo service: a search gets one photo, image paths get a generated PNG, and
    // everything else gets 404.
    CLocalPhotoService service { [](const QString& target) -> std::pair<int, QByteArray> {
        if (target.contains("method=flickr.photos.search"))
            return { 200,
                "<rsp stat=\"ok\"><photos page=\"1\" pages=\"1\" perpage=\"50\" total=\"1\">"
                "<photo id=\"1000\" secret=\"ab12\" server=\"65\" farm=\"1\" title=\"Volcano\" />"
                "</photos></rsp>" };
        // The path is made of the photo's server, id and secret: server 65, id 1000 and secret
        // ab12 give /img/65/1000_ab12. Names ending in _s.jpg or _t.jpg get an image 75 wide,
        // others one 320 wide.
        if (target.startsWith("/img/65/1000_ab12"))
            return { 200, Png(target.contains("_s.jpg") || target.contains("_t.jpg") ? 75 : 320, 240) };
        return { 404, "no" };
    } };
};

TEST_F(PhotoSearchInTavrin, APhotoFoundOnTheServiceIsDownloadedAndPlacedOnThePage)
{
    std::unique_ptr<PartialApp> app = Start();
    ASSERT_TRUE(app->GetDocument());
    CMainFrameGallery& gallery = app->GetMainFrame()->Gallery();
    CDirTreeCtrl* tree = gallery.Tree();
    tree->Tree()->setCurrentItem(tree->Root(PhotoSearch));
    CSplitFrame* window = gallery.Window();
    ASSERT_FALSE(window->IsAcceptBarShown());
    window->SearchBar()->Combo()->setEditText(QStringLiteral("volcano"));
    window->RunSearch(false);
    // Both conditions are needed: the list may not be loading simply because the search hasn't
    // begun, and the count shows that the result has arrived.
    WaitFor([&] { return !gallery.List()->IsLoading() && gallery.List()->List()->count() == 1; });
    ASSERT_EQ(gallery.List()->List()->count(), 1);
    EXPECT_TRUE(std::any_of(service.Requests().begin(), service.Requests().end(),
        [](const QString& request) { return request.contains("text=volcano"); }));

    gallery.List()->List()->item(0)->setSelected(true);
    CWBDoc& doc = *app->GetDocument();
    // This counts every object on the page, not just pictures as in the other fixture. The test
    // adds no background, so the one photo accounts for the whole difference.
    const int before = doc.GetCurrentPage()->GetObjectCount();
    app->GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(2016, 0), 0);
    // The photo is downloaded in the background and placed when it is there.
    WaitFor([&] { return doc.GetCurrentPage()->GetObjectCount() == before + 1; });
    EXPECT_EQ(doc.GetCurrentPage()->GetObjectCount(), before + 1);
    // The photo is kept in the photo folder under its own name.
    EXPECT_TRUE(QFileInfo::exists(QDir(home.pictures + "/../Documents/Flickr Downloads").filePath("1000_ab12.jpg")));
}

} // namespace
