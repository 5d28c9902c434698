// The program with its main window and document window: New, Open, Save,
// Save As and Close through the commands a person gives, with the questions
// answered by the test.
#include "capture/app/DlgSaveAs.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/SaveAsCommand.h"
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/DocumentReplay.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/ToolBarIcons.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/frame/WB2ThumbView.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/dialogs/UsersView.h"
#include "capture/model/Page.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2View.h"
#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/base/QtString.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/View.h"

#include "platform/print/PrinterTarget.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace {

using namespace tavrin_res;

// The person at the keyboard: answers message boxes in turn and picks files.
struct Person {
    // Taken from the front, one for each box. A test sets exactly as many as it expects, because a
    // box that finds the list empty is a failure.
    std::vector<int> answers;
    // Grows until the test clears it, so a count covers everything since the last clear.
    std::vector<CString> seen;
    std::vector<UINT> types; // of the boxes seen
    // Handed to each file dialog, for opening, saving or adding a picture alike, and kept until
    // the test changes it.
    CString fileToPick;
    // The Save As dialog: the file and the type (filter position) chosen; empty cancels.
    QString saveAsPath;
    // Position in the list CDlgSaveAs::Filters gives; 0 is the document file itself.
    int saveAsFilter = 0;
    int saveAsShown = 0;
    // The responders are shared by the whole program, so those found on arrival are kept and put
    // back at the end.
    CMessageBox::Responder previousBox;
    CFileDialog::Responder previousDialog;
    CSaveAsCommand::Runner previousSaveAs;
    Person()
    {
        // The responders hold a pointer to this object, so it has to stay where it is until its
        // destructor has taken them out again.
        previousBox = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            seen.push_back(text);
            types.push_back(type);
            if (answers.empty()) {
                // An unexpected box fails the test but is still answered, with Cancel, so the run
                // goes on instead of waiting for a click.
                ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
                return IDCANCEL;
            }
            int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        previousDialog = CFileDialog::SetResponder([this](bool, const CString&, const CString&) { return fileToPick; });
        previousSaveAs = CSaveAsCommand::SetDialogResponder([this](CDlgSaveAs& dialog) {
            ++saveAsShown;
            if (saveAsPath.isEmpty())
                return int(QDialog::Rejected);
            // value() gives an empty filter for a position outside the list, where an index would
            // run past its end.
            const QString filter = CDlgSaveAs::Filters(1).value(saveAsFilter);
            dialog.selectNameFilter(filter);
            // Selecting a filter from code does not send this signal, which a click in the dialog
            // would, so it is sent by hand.
            emit dialog.filterSelected(filter);
            dialog.selectFile(saveAsPath);
            dialog.accept();
            // The result is read back rather than assumed, since accept() is the dialog's own and
            // may keep it open.
            return dialog.result();
        });
    }
    ~Person()
    {
        CMessageBox::SetResponder(previousBox);
        CFileDialog::SetResponder(previousDialog);
        CSaveAsCommand::SetDialogResponder(previousSaveAs);
    }
};

// A click on the thumbnail of the page at index.
void ClickThumbnail(CWB2ThumbView& list, CWBDoc& doc, int index)
{
    // The index counts from 0 and page numbers from 1. Press and release use the same point, so it
    // is a click and not the start of a drag, and the id is taken first because the click changes
    // the current page.
    QWidget* item = list.ItemWidget(index);
    const QPoint at = item->mapToGlobal(item->rect().center());
    const int pageId = doc.GetPageByNumber(index + 1)->GetPageId();
    list.OnPreviewMouseDown(pageId, at, Qt::NoModifier);
    list.OnPreviewMouseUp(pageId, at);
}

// Runs the whole program, started through its last step, inside a temporary session. Tests act by
// sending menu commands to the main window and then look at the document, the windows and the
// boxes the person saw.
class DocumentWindow : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test's body, so the tests may use the document without
    // checking it.
    void SetUp() override { ASSERT_TRUE(app.GetDocument()); }
    CWBDoc& Doc() { return *app.GetDocument(); }
    // The form a menu choice has: the id in the low word, and neither a notification code nor a
    // control window. The call returns once the command has been handled.
    void Command(UINT id) { app.GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // The check mark a menu item of the main window would show.
    bool IsChecked(UINT id)
    {
        CCmdUI ui(id);
        ui.DoUpdate(app.GetMainFrame(), true);
        // The update goes through the same command routing as a real menu, so the mark comes from
        // whichever object handles the command.
        return ui.m_nCheck == 1;
    }
    CString PathOf(const char* name) { return CString::FromUtf8((session.Root() / name).string()); }

    // Built in this order: temporary folders first, then the person who answers, then the program,
    // whose start-up already needs both. Taken down in reverse, so questions at the program's end
    // still find someone to answer.
    CTemporarySession session;
    Person person;
    PartialApp app { 19 };
};

TEST_F(DocumentWindow, ANewProgramShowsAnUntitledDocumentWithOnePageInItsWindow)
{
    EXPECT_EQ(Doc().GetPageCount(), 1);
    EXPECT_FALSE(Doc().IsModified());
    CWB2MainFrame* frame = app.GetMainFrame();
    EXPECT_EQ(frame->GetActiveDoc(), &Doc());
    ASSERT_NE(frame->GetActivePageView(), nullptr);
    EXPECT_EQ(frame->GetActivePageView()->GetDocument(), &Doc());
    frame->UpdateFrameTitle();
    // The caption is refreshed in idle time, which a test does not reach by itself, hence the
    // explicit update before it is read.
    EXPECT_EQ(frame->GetWindowText(), u"Tavrin: " + Doc().GetTitle());
    QStringList menus;
    for (QAction* action : qobject_cast<QMainWindow*>(frame->GetWidget())->menuBar()->actions())
        if (action->isVisible())
            menus << action->text();
    // The ampersands mark the access keys, so the order, the captions and the keys are compared in
    // one go; hidden menus are left out.
    EXPECT_EQ(menus.join(' ').toStdString(), "&File &Edit &View &Page &Objects Fo&rmat &Tools &Meeting &Window &Help");
    // The document window shows the program's own picture, not the toolkit's.
    const QImage own = ProgramIcon().pixmap(32).toImage();
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // pictures.
    EXPECT_EQ(app.GetDocumentWindow()->SubWindow()->windowIcon().pixmap(32).toImage(), own);
    EXPECT_EQ(frame->GetWidget()->windowIcon().pixmap(32).toImage(), own);
}

TEST_F(DocumentWindow, TheKeysGoToThePageWhenTheWindowShowsNotToThePageNumberField)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    // The window system activates a window when it gets round to it, and until then there is no
    // focus widget to ask about.
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    CView* view = app.GetMainFrame()->GetActivePageView();
    ASSERT_NE(view, nullptr);
    QWidget* focus = QApplication::focusWidget();
    // On a failure the class of the widget that did get the focus is named.
    EXPECT_EQ(focus, view->GetWidget()) << (focus ? focus->metaObject()->className() : "none");
}

// Each step picks a command that another object in the chain handles, so a break in the routing
// shows at the step that needs that link.
TEST_F(DocumentWindow, CommandsReachViewDocumentFramesAndApplicationInTurn)
{
    // A document command through the view: a page is added.
    Command(CWBDoc::kCmdNewPage);
    EXPECT_EQ(Doc().GetPageCount(), 2);
    // The master page command reaches the document through the view: in and out again.
    Command(CWBDoc::kCmdMasterPage);
    EXPECT_TRUE(Doc().IsMasterPageMode());
    Command(CWBDoc::kCmdMasterPage);
    EXPECT_FALSE(Doc().IsMasterPageMode());
    // The main window's own command.
    bool shown = app.GetMainFrame()->StatusBar().IsVisible();
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_NE(app.GetMainFrame()->StatusBar().IsVisible(), shown);
    // Close reaches the document window first (the save question), then the
    // document, which starts over.
    person.answers = { IDNO };
    Command(ID_FILE_CLOSE);
    // One question, although both the document window and the document take part in the close.
    EXPECT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(Doc().GetPageCount(), 1);
    EXPECT_FALSE(Doc().IsModified());
    // New reaches the application.
    Command(CWBDoc::kCmdNewPage);
    person.answers = { IDCANCEL };
    // The page added just before makes the document modified, which is what brings up the question
    // being cancelled.
    Command(ID_NEW_MEETING);
    EXPECT_EQ(Doc().GetPageCount(), 2) << "cancelled: the document stays";
}

TEST_F(DocumentWindow, AddImagePlacesThePictureChosenAndKeepsItsFolderForTheNextRun)
{
    QDir(QString::fromStdString(session.Root().string())).mkdir(QStringLiteral("pictures"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const CString file = PathOf("pictures/sky.png");
    ASSERT_TRUE(picture.save(ToQString(file), "PNG"));
    // Counted beforehand, so the check does not depend on what a new page holds.
    const int objects = Doc().GetCurrentPage()->GetObjectCount();
    person.fileToPick = file;
    Command(ID_ADD_IMAGE);
    EXPECT_EQ(Doc().GetCurrentPage()->GetObjectCount(), objects + 1);
    CString folder;
    app.ReadStringSetting(u"Settings", u"BgrImageDlgDir", folder);
    // The folder is stored without the file's name; the picture lies in a folder of its own so
    // that it differs from the session's root.
    EXPECT_EQ(folder, PathOf("pictures"));
    int filter = 0;
    EXPECT_EQ(app.ReadIntSetting(u"Settings", u"BgrImageDlgIndex", filter), 1);
}

// Two pages added to the first give three; the count of three after reopening shows that all were
// written and read.
TEST_F(DocumentWindow, SavedDocumentsOpenAgainWithTheirPages)
{
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    ASSERT_TRUE(Doc().IsModified());
    person.fileToPick = PathOf("lesson"); // the extension is added
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), PathOf("lesson.qsa"));
    EXPECT_EQ(Doc().GetTitle(), CString(u"lesson.qsa"));
    ASSERT_TRUE(std::filesystem::exists(session.Root() / "lesson.qsa"));
    // The captions name the saved file, once: the main window's, and the document window's own.
    app.GetMainFrame()->UpdateFrameTitle();
    QWidget* mainWindow = app.GetMainFrame()->GetWidget();
    EXPECT_EQ(mainWindow->windowTitle().toStdString(), "Tavrin: lesson.qsa");
    QMdiSubWindow* documentWindow = app.GetDocumentWindow()->SubWindow();
    // A maximised document window has its caption merged into the main window's by the toolkit.
    // Both states are looked at, so that the file's name appears in each caption and not twice in
    // the main one.
    documentWindow->showNormal();
    EXPECT_EQ(documentWindow->windowTitle().toStdString(), "lesson.qsa");
    documentWindow->showMaximized();
    app.GetMainFrame()->UpdateFrameTitle(); // as every idle moment does
    EXPECT_EQ(mainWindow->windowTitle().toStdString(), "Tavrin: lesson.qsa");

    // The save left nothing to ask about, so New goes through without an answer being set.
    Command(ID_NEW_MEETING);
    EXPECT_EQ(Doc().GetPageCount(), 1);
    person.fileToPick = PathOf("lesson.qsa");
    Command(ID_FILE_OPEN);
    // Pages may still be coming in after the open command has returned; counting before the wait
    // could give too few.
    ASSERT_TRUE(WaitForDocumentPages(Doc()));
    EXPECT_EQ(Doc().GetPageCount(), 3);
    EXPECT_EQ(Doc().GetPathName(), PathOf("lesson.qsa"));
    ASSERT_FALSE(app.RecentFiles().empty());
    EXPECT_EQ(app.RecentFiles().front(), PathOf("lesson.qsa"));
    // Saving, starting over and opening all went through without a box.
    EXPECT_TRUE(person.seen.empty());
}

TEST_F(DocumentWindow, UndoAfterOpeningAFileTouchesNothingOfIt)
{
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    person.fileToPick = PathOf("three.qsa");
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(std::filesystem::exists(session.Root() / "three.qsa"));

    // A page added to another document and deleted again: the steps are that document's.
    Command(ID_NEW_MEETING);
    Command(CWBDoc::kCmdNewPage);
    Command(ID_PAGE_DELETE);
    ASSERT_EQ(Doc().GetPageCount(), 1);
    // Makes sure there is a step to undo beforehand; without it the checks after the open would
    // hold for no reason.
    ASSERT_TRUE(Doc().PageList().CanUndoStep());
    person.answers = { IDNO }; // the new document is not saved
    person.fileToPick = PathOf("three.qsa");
    Command(ID_FILE_OPEN);
    ASSERT_TRUE(WaitForDocumentPages(Doc()));
    ASSERT_EQ(Doc().GetPageCount(), 3);
    // Opening drops both directions of the history, since its steps refer to pages of the document
    // that was replaced.
    EXPECT_FALSE(Doc().PageList().CanUndoStep());
    EXPECT_FALSE(Doc().PageList().CanRedoStep());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Doc().GetPageCount(), 3) << "no page of the other document comes in";
}

TEST_F(DocumentWindow, ARetrievedMeetingSavedToAFileOpensAgainAsANewDocumentNamedAfterIt)
{
    // What the retrieve window's "save the meeting to the file" keeps: the meeting's messages.
    kavro::meetings::CMeetingArchiveFile archive;
    // Three "page added" messages with different ids, the least from which a document of three
    // pages can be rebuilt.
    for (uint32_t id : { 0x10001u, 0x10002u, 0x10003u }) {
        kavro::meetings::SNetMsgLong page;
        page.type = kavro::meetings::msg::kPageAdded;
        page.values[0] = id;
        archive.Append(page.Build());
    }
    const std::vector<uint8_t> bytes = archive.Finish();
    // Written as raw bytes; the temporary stream closes with the statement, so the archive is
    // complete before it is opened.
    std::ofstream(session.Root() / "lesson.wbd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    person.fileToPick = PathOf("lesson.wbd");
    Command(ID_FILE_OPEN);
    EXPECT_TRUE(person.seen.empty()) << "refused: " << person.seen.front().ToUtf8();
    EXPECT_EQ(Doc().GetPageCount(), 3);
    // Not a document file: Save asks where to.
    EXPECT_TRUE(Doc().GetPathName().IsEmpty());
    // The title is the file's name without its extension, as there is no document file behind it
    // yet.
    EXPECT_EQ(Doc().GetTitle(), CString(u"lesson"));
    EXPECT_TRUE(Doc().IsModified());
}

TEST_F(DocumentWindow, ARefusedOpenSaysWhichFileAndWhyAndLeavesTheOpenDocumentAsItWas)
{
    // A folder with a document's extension: the name exists but cannot be read as a file, and is
    // reported as not found.
    std::filesystem::create_directory(session.Root() / "folder.qsa");
    std::ofstream(session.Root() / "notes.wbd") << "just some text, renamed";
    std::ofstream(session.Root() / "empty.qsa");
    std::ofstream(session.Root() / "picture.png") << "not a document either";
    ASSERT_TRUE(WriteTestDocument(session.Root() / "whole.qsa", 3));
    // Damaged where an open reads at once, the first page: cut short inside it, or its record's
    // class name changed.
    std::string bytes;
    {
        // The block closes the file before other files are made from its bytes.
        std::ifstream whole(session.Root() / "whole.qsa", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(whole), {});
    }
    // The place where the first page's record names its class; the damage below is measured from
    // here, so it does not depend on how long the part before it is.
    const size_t firstPage = bytes.find("CPage");
    ASSERT_NE(firstPage, std::string::npos);
    // Twenty bytes past the start of the name lie inside the record, so the reader runs out in the
    // middle of the page.
    std::ofstream(session.Root() / "cut.qsa", std::ios::binary) << bytes.substr(0, firstPage + 20);
    std::string flipped = bytes;
    // Turns CPage into CPagX, a class the reader cannot know, while the length of the file stays
    // the same.
    flipped[firstPage + 4] = 'X';
    std::ofstream(session.Root() / "flipped.qsa", std::ios::binary) << flipped;
    // The message names the length of the cut file, firstPage + 20, so the text has to be put
    // together from the same number.
    const std::u16string cutShort = u"The file is damaged: it ends after "
        + CString::FromUtf8(std::to_string(firstPage + 20)).str()
        + u" bytes, in the middle of its content. It may have been cut short while it was copied or saved.";
    ASSERT_TRUE(WriteTestDocument(session.Root() / "mine.qsa", 1));
    // Written by a newer version (the version leads the file); a path of any name is shown as it is.
    for (const char* name : { "newer.qsa", "v%2 newer.wbd" }) {
        std::filesystem::copy_file(session.Root() / "whole.qsa", session.Root() / name);
        // Opening for reading and writing keeps the content, and the write position starts at 0,
        // so the one byte put replaces the leading version and nothing else.
        std::fstream newer(session.Root() / name, std::ios::binary | std::ios::in | std::ios::out);
        newer.put(char(0x10));
    }
    ASSERT_TRUE(app.OpenDocumentFile(PathOf("mine.qsa")));
    // An unsaved change, so that a refusal coming after the save question, or one that drops the
    // change, would be noticed.
    Command(CWBDoc::kCmdNewPage);
    const int pages = Doc().GetPageCount();

    static constexpr const char16_t* kNewer = u"This file was created by a newer version of the software. To open "
                                              u"this file, install the latest version of Tavrin.";
    struct Case {
        const char* name;
        std::u16string reason; // the whole reason, or its beginning where the place varies
        bool whole;
    };
    // A %2 in a file's name looks like a placeholder of a message text; it has to come out
    // unchanged in the message.
    const Case cases[] = {
        { "notes.wbd", u"This file type is not supported.", true },
        { "empty.qsa", u"This file type is not supported.", true },
        { "picture.png", u"This file type is not supported.", true },
        { "folder.qsa", u"File not found.", true },
        { "missing.qsa", u"File not found.", true },
        { "cut.qsa", cutShort, true },
        { "flipped.qsa", u"The file is damaged: what it holds at byte ", false },
        { "newer.qsa", kNewer, true },
        { "v%2 newer.wbd", kNewer, true },
    };
    for (const auto& c : cases) {
        person.seen.clear();
        // One message, before any question about the open document.
        person.answers = { IDOK };
        // With only one answer ready, a second box fails the test through the person's responder.
        EXPECT_FALSE(app.OpenDocumentFile(PathOf(c.name))) << c.name;
        ASSERT_EQ(person.seen.size(), 1u) << c.name << ": " << person.seen.front().ToUtf8();
        const CString said = u"\"" + PathOf(c.name) + u"\" cannot be opened.\n\n" + CString(c.reason);
        // The byte named in the damage message depends on how the file is laid out, so only the
        // beginning is compared there.
        if (c.whole)
            EXPECT_EQ(person.seen.back(), said) << c.name;
        else
            EXPECT_EQ(person.seen.back().Left(said.GetLength()), said) << person.seen.back().ToUtf8();
        // Recent list, path, title, pages and modified mark together: a refused file must leave
        // none of them changed.
        EXPECT_EQ(app.RecentFiles().front(), PathOf("mine.qsa")) << c.name;
        EXPECT_EQ(Doc().GetPathName(), PathOf("mine.qsa")) << c.name;
        EXPECT_EQ(Doc().GetTitle(), CString(u"mine.qsa")) << c.name;
        EXPECT_EQ(Doc().GetPageCount(), pages) << c.name;
        EXPECT_TRUE(Doc().IsModified()) << c.name;
    }
}

TEST_F(DocumentWindow, AFileReadOnlyInPartSaysSoKeepsItsPagesAndIsNoRecentFile)
{
    // Twelve pages are added to the one a new document starts with, which is why the message below
    // speaks of 13.
    ASSERT_TRUE(WriteTestDocument(session.Root() / "lesson.qsa", 12));
    const auto size = std::filesystem::file_size(session.Root() / "lesson.qsa");
    // Two thirds leave the first pages whole and cut off a later one, so the open succeeds and the
    // damage is met further on.
    std::filesystem::resize_file(session.Root() / "lesson.qsa", size * 2 / 3);
    person.answers = { IDOK };
    ASSERT_TRUE(app.OpenDocumentFile(PathOf("lesson.qsa")));
    // The damage message belongs to the reading of the later pages, so it is looked for after the
    // wait.
    ASSERT_TRUE(WaitForDocumentPages(Doc()));
    ASSERT_EQ(person.seen.size(), 1u);
    const std::string told = person.seen[0].ToUtf8();
    // Found at position 0, that is, the message begins with the file's full path.
    EXPECT_EQ(told.find("\"" + PathOf("lesson.qsa").ToUtf8() + "\" is damaged"), 0u) << told;
    // The number is taken from the document, not fixed here, so message and document must agree on
    // how many pages were kept.
    EXPECT_NE(told.find(std::to_string(Doc().GetPageCount()) + " of its 13 pages were kept"), std::string::npos)
        << told;
    EXPECT_TRUE(
        std::find(app.RecentFiles().begin(), app.RecentFiles().end(), PathOf("lesson.qsa")) == app.RecentFiles().end());
    // Save asks for a name of its own, never the damaged file's.
    CString proposed;
    // Replaces the person's answer for one save, to catch the proposed name; the empty path
    // returned cancels the dialog.
    const CFileDialog::Responder before = CFileDialog::SetResponder([&](bool, const CString&, const CString& name) {
        proposed = name;
        return CString();
    });
    Command(ID_FILE_SAVE);
    // Put back at once, since the responder refers to the local variable above.
    CFileDialog::SetResponder(before);
    EXPECT_EQ(proposed, CString(u"lesson (partly read).qsa"));
}

TEST(DocumentWindowStart, AFileOnTheCommandLineReadOnlyInPartSaysSoOverTheShownWindow)
{
    // No fixture here: the file has to exist before the program starts, because its command line
    // names it.
    CTemporarySession session;
    const std::filesystem::path file = session.Root() / "lesson.qsa";
    ASSERT_TRUE(WriteTestDocument(file, 12));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) * 2 / 3);
    // The box is told apart from the other messages by the file it names; the window it should
    // show over is the program's main window.
    std::vector<bool> windowShownAtBox;
    // The program starts inside the constructor of PartialApp, so the test has no pointer to it
    // when the box may come. The main window is looked for among the top-level widgets instead.
    const CMessageBox::Responder before = CMessageBox::SetResponder([&](const CString& text, UINT) {
        bool shown = false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown = shown || (qobject_cast<QMainWindow*>(widget) && widget->isVisible());
        if (text.ToUtf8().find("lesson.qsa\" is damaged") != std::string::npos)
            windowShownAtBox.push_back(shown);
        // Other messages get the same answer but are not counted.
        return IDOK;
    });
    {
        // The program ends with this block, before the responder is taken out and while the
        // variables it refers to still exist.
        PartialApp app { 19, { CString::FromUtf8(file.string()) } };
        ASSERT_NE(app.GetDocument(), nullptr);
        ASSERT_TRUE(WaitForDocumentPages(*app.GetDocument()));
        // The document's pages can be complete before the message is shown, so the box is waited
        // for separately.
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return !windowShownAtBox.empty(); }, 10000));
        // Gives a second box the chance to appear; the list compared next must hold exactly one
        // entry.
        QCoreApplication::processEvents();
        EXPECT_EQ(windowShownAtBox, std::vector<bool> { true }) << "once, over the window, not before it is up";
        EXPECT_GT(app.GetDocument()->GetPageCount(), 1);
    }
    CMessageBox::SetResponder(before);
}

TEST_F(DocumentWindow, EveryRoadToOpenAFileSaysTheSameWhenItIsRefused)
{
    // The right extension with the wrong content, so the refusal has to come from reading the file
    // and not from its name.
    std::ofstream(session.Root() / "notes.qsa") << "a text file with a document's name";
    // A document whose first page's record was cut short: refused before the save question too.
    ASSERT_TRUE(WriteTestDocument(session.Root() / "torn.qsa", 1));
    {
        std::ifstream whole(session.Root() / "torn.qsa", std::ios::binary);
        // The whole content is in memory before the same file is opened for writing, which empties
        // it.
        const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        std::ofstream(session.Root() / "torn.qsa", std::ios::binary) << bytes.substr(0, bytes.find("CPage") + 20);
    }
    ASSERT_TRUE(WriteTestDocument(session.Root() / "gone.qsa", 1));
    ASSERT_TRUE(app.OpenDocumentFile(PathOf("gone.qsa")));
    ASSERT_TRUE(WaitForDocumentPages(Doc()));
    // Removed after its pages were read, so the open document goes on existing with a path whose
    // file is gone.
    std::filesystem::remove(session.Root() / "gone.qsa");
    Command(CWBDoc::kCmdNewPage); // the open document has changes a question would be about
    const int pages = Doc().GetPageCount();
    const CString notes = PathOf("notes.qsa");
    const CString torn = PathOf("torn.qsa");
    CWB2MainFrame& frame = *app.GetMainFrame();

    // Each road hands over a file in its own way; everything after that is checked the same for
    // all of them.
    struct Road {
        const char* how;
        std::function<void(const CString& file)> open;
    };
    const Road roads[] = {
        { "File > Open",
            [&](const CString& file) {
                person.fileToPick = file;
                Command(ID_FILE_OPEN);
            } },
        { "the recent list",
            [&](const CString& file) {
                // Adding puts the file at the top of the list, which is the entry the first recent
                // command opens.
                app.AddToRecentFileList(file);
                Command(ID_FILE_MRU_FILE1);
            } },
        { "a drop on the window",
            [&](const CString& file) {
                QMimeData data;
                data.setUrls({ QUrl::fromLocalFile(ToQString(file)) });
                // A drop follows an accepted enter, so the window gets both events in the order a
                // real drag brings them.
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(frame.GetWidget(), &enter);
                QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(frame.GetWidget(), &drop);
                // The drop is over before its message shows: the file manager is not kept waiting.
                EXPECT_TRUE(drop.isAccepted());
                EXPECT_TRUE(person.seen.empty()) << "a message inside the drop";
                // The open was left for the event loop; this turn runs it and brings the message.
                QCoreApplication::processEvents();
            } },
        { "another copy of the program",
            [&](const CString& file) {
                std::u16string bytes = file.str();
                bytes.push_back(0);
                COPYDATASTRUCT data;
                data.dwData = kCopyDataOpenDocument;
                // Counted in bytes with the closing zero: a path of 10 characters takes 11 units
                // of two bytes, 22 in all. The text only has to live until SendMessage returns.
                data.cbData = DWORD(bytes.size() * 2);
                data.lpData = bytes.data();
                frame.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
            } },
    };
    struct Refused {
        CString file;
        const char16_t* reason; // the beginning of the reason
    };
    const Refused refused[] = {
        { notes, u"This file type is not supported." },
        { PathOf("gone.qsa"), u"File not found." },
        { torn, u"The file is damaged: it ends after " },
    };
    for (const Road& road : roads) {
        for (const Refused& file : refused) {
            // The deleted file is tried on one road only, so it makes a single case rather than
            // four.
            if (file.file == PathOf("gone.qsa") && std::string(road.how) != "the recent list")
                continue; // a file that went is found in the recent list
            person.seen.clear();
            person.answers = { IDOK };
            road.open(file.file);
            ASSERT_EQ(person.seen.size(), 1u) << road.how << ": " << person.seen.front().ToUtf8();
            const CString said = u"\"" + file.file + u"\" cannot be opened.\n\n" + file.reason;
            // Compared only over the expected length, since the damage message goes on with a byte
            // count.
            EXPECT_EQ(person.seen[0].Left(said.GetLength()), said) << road.how;
            EXPECT_EQ(Doc().GetPageCount(), pages) << road.how;
            // The open document is the one whose file was deleted, and it keeps that path through
            // each refusal.
            EXPECT_EQ(Doc().GetPathName(), PathOf("gone.qsa")) << road.how;
            EXPECT_TRUE(Doc().IsModified()) << road.how;
        }
    }
}

TEST_F(DocumentWindow, AFailedSaveSaysWhyAndKeepsTheDocumentOpenAndModified)
{
    Command(CWBDoc::kCmdNewPage);
    // The missing folder makes the write itself fail, after the dialog has accepted the name.
    person.saveAsPath = QString::fromStdString((session.Root() / "no-such-folder/lesson.wbd").string());
    person.answers = { IDOK };
    Command(ID_FILE_SAVE_AS);
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_GE(person.seen[0].Find(u"Failed to save document."), 0) << person.seen[0].ToUtf8();
    // The system's own text for the error is part of the message, so the person learns the reason
    // and not just that it failed.
    EXPECT_GE(person.seen[0].Find(u"No such file or directory"), 0) << person.seen[0].ToUtf8();
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_TRUE(Doc().GetPathName().IsEmpty());
    EXPECT_EQ(Doc().GetPageCount(), 2);

    // Closing the program asks; Yes with a save that fails keeps it running.
    person.fileToPick = PathOf("no-such-folder/lesson.qsa");
    person.seen.clear();
    // Yes to saving, then OK to the message that the save failed. The document has no path yet, so
    // the save asks for a file in between and gets the one in the missing folder.
    person.answers = { IDYES, IDOK };
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(person.seen.size(), 2u);
    // A window handle that is not 0 means the main window still exists and the close was given up.
    EXPECT_NE(app.GetMainFrame()->m_hWnd, 0u);
    EXPECT_TRUE(Doc().IsModified());

    // Cancel keeps it too; No lets it close.
    person.answers = { IDCANCEL };
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_NE(app.GetMainFrame()->m_hWnd, 0u);
    person.answers = { IDNO };
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    // With No the changes are dropped, the window is destroyed and its handle cleared.
    EXPECT_EQ(app.GetMainFrame()->m_hWnd, 0u);
}

// Runs through the types of the dialog, writes one copy of each and checks it by its content, not
// its extension. The document type comes last, because saving that one changes the open document.
TEST_F(DocumentWindow, SaveAsWritesEveryTypeOfItsDialogAsAFileItsReaderOpens)
{
    Command(CWBDoc::kCmdNewPage);
    const QString folder = QString::fromStdString(session.Root().string());
    // The marks the formats begin with: %PDF- for PDF, and PK for the ZIP archive an ODP file is.
    auto startsWith = [](const QString& path, const QByteArray& magic) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
    };
    auto picture = [](const QString& path) { return !QImage(path).isNull(); };
    // An EMF header carries its signature, a blank followed by EMF, in the four bytes from offset
    // 40, so 44 bytes are enough to tell.
    auto metafile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(44).mid(40) == " EMF";
    };
    struct Case {
        // Must match the dialog's list of types by position; a type put in between shifts the rows
        // after it.
        int filter;
        const char* name; // as chosen; the pages are written under it, numbered when several
        const char* extension;
        std::function<bool(const QString&)> opens;
    };
    const Case cases[] = {
        { 1, "paper", ".pdf", [&](const QString& path) { return startsWith(path, "%PDF-"); } },
        { 2, "vector", ".pdf", [&](const QString& path) { return startsWith(path, "%PDF-"); } },
        { 3, "bmp", ".bmp", picture },
        { 4, "gif", ".gif", picture },
        { 5, "jpeg", ".jpg", picture },
        { 6, "tiff", ".tif", picture },
        { 7, "drawing", ".emf", metafile },
        { 8, "talk", ".odp", [&](const QString& path) { return startsWith(path, "PK"); } },
        { 9, "show", ".odp", [&](const QString& path) { return startsWith(path, "PK"); } },
    };
    for (const Case& c : cases) {
        person.saveAsFilter = c.filter;
        // Given without an extension, so the dialog has to add the one belonging to the chosen
        // type.
        person.saveAsPath = folder + u'/' + QString::fromUtf8(c.name);
        Command(ID_FILE_SAVE_AS);
        const QString name = QString::fromUtf8(c.name);
        // The star takes in numbered names, as a document of two pages may become several picture
        // files.
        const QStringList written = QDir(folder).entryList({ name + u'*' + QString::fromUtf8(c.extension) });
        ASSERT_FALSE(written.isEmpty()) << c.name;
        for (const QString& file : written)
            EXPECT_TRUE(c.opens(folder + u'/' + file)) << file.toStdString();
        EXPECT_TRUE(person.seen.empty()) << c.name << ": " << (person.seen.empty() ? "" : person.seen[0].ToUtf8());
        // Cleared so that a box in one row does not fail the rows after it as well.
        person.seen.clear();
    }
    // Copies leave the document as it was.
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_TRUE(Doc().GetPathName().IsEmpty());

    // The document file becomes the document, and opens again with its pages.
    person.seen.clear();
    person.saveAsFilter = 0;
    person.saveAsPath = folder + QStringLiteral("/lesson");
    // Type 0 writes the document itself: this time path, modified mark and recent list follow the
    // new file, unlike after the copies above.
    Command(ID_FILE_SAVE_AS);
    const CString saved = PathOf("lesson.wbd");
    EXPECT_EQ(Doc().GetPathName(), saved);
    EXPECT_FALSE(Doc().IsModified());
    ASSERT_FALSE(app.RecentFiles().empty());
    EXPECT_EQ(app.RecentFiles().front(), saved);
    Command(ID_NEW_MEETING);
    ASSERT_TRUE(app.OpenDocumentFile(saved));
    ASSERT_TRUE(WaitForDocumentPages(Doc()));
    // The page added at the start and the first one, both back from the file.
    EXPECT_EQ(Doc().GetPageCount(), 2);

    // Cancelled, nothing happens.
    person.saveAsPath.clear();
    Command(ID_FILE_SAVE_AS);
    // Neither a question nor an error: an empty path makes the responder reject the dialog.
    EXPECT_TRUE(person.seen.empty());
    // Once a Save As was accepted, the dialog no longer starts in the documents folder.
    int folderChosen = 0;
    app.ReadIntSetting(u"Settings", u"QuostaDirSaved", folderChosen);
    EXPECT_EQ(folderChosen, 1);

    // Add Page To Templates is removed in this edition: the document window consumes it.
    const int shown = person.saveAsShown;
    Command(1760);
    // The count of dialogs did not move, so the command ended before reaching the Save As dialog.
    EXPECT_EQ(person.saveAsShown, shown);
}

TEST_F(DocumentWindow, TheMainWindowShowsInkDrawnWithTheMouseAndKeepsItThroughSaveAndOpen)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    // A fixed size makes the view big enough for a stroke over half its width and for probes 40
    // pixels above and below it.
    window->resize(800, 600);
    QCoreApplication::processEvents();
    QWidget* view = app.GetMainFrame()->GetActivePageView()->GetWidget();
    ASSERT_GT(view->width(), 300);
    ASSERT_GT(view->height(), 200);

    // A marker stroke across the middle of the view, as a person draws it.
    const QPoint from(view->width() / 4, view->height() / 2);
    const QPoint to(view->width() * 3 / 4, view->height() / 2);
    // Sends the event straight to the page view, with matching local and screen positions, so the
    // pointer's real place plays no part.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Ten steps rather than one jump, so the stroke has points along its way as a hand movement
    // would.
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Doc().IsModified());

    // Pixel probes of the whole window: ink on the stroke, paper beside it.
    auto inkAt = [&](QPoint inView) {
        // The whole window is drawn into a picture and the point carried over from the view, so
        // anything lying over the page would be seen too.
        QImage shot = window->grab().toImage();
        QColor colour = shot.pixelColor(view->mapTo(window, inView));
        // Lightness runs from 0 to 255; below 100 is dark enough for the ink and far from white
        // paper.
        return colour.lightness() < 100;
    };
    const QPoint middle = (from + to) / 2;
    EXPECT_TRUE(inkAt(middle));
    // A second point, a quarter along, shows that it is a line and not only a dot in the middle.
    EXPECT_TRUE(inkAt(from + (to - from) / 4));
    EXPECT_FALSE(inkAt(middle + QPoint(0, 40)));
    EXPECT_FALSE(inkAt(middle - QPoint(0, 40)));

    // Saved, started over, opened again: the ink is back where it was.
    person.fileToPick = PathOf("ink.qsa");
    Command(ID_FILE_SAVE);
    Command(ID_NEW_MEETING);
    QCoreApplication::processEvents();
    // Proves the new document is empty, so ink found after the open must have come out of the
    // file.
    EXPECT_FALSE(inkAt(middle));
    ASSERT_TRUE(app.OpenDocumentFile(PathOf("ink.qsa")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(inkAt(middle));
    EXPECT_TRUE(person.seen.empty());
}

TEST_F(DocumentWindow, ViewModesShowThePageThePageListOrBoth)
{
    CWB2ChildFrame* window = app.GetDocumentWindow();
    CWBSplitterWnd* splitter = window->GetDocumentSplitter();
    ASSERT_NE(splitter, nullptr);
    struct Case {
        UINT command;
        int mode;
        bool pageShown;
        bool listShown;
    };
    // Normal comes last, so the page list is visible for the part after the loop.
    const Case cases[] = {
        { ID_VIEW_PAGE, CWB2ChildFrame::kPage, true, false },
        { ID_VIEW_THUMBNAILS, CWB2ChildFrame::kThumbnails, false, true },
        { ID_VIEW_NORMAL, CWB2ChildFrame::kNormal, true, true },
    };
    for (const auto& c : cases) {
        Command(c.command);
        EXPECT_EQ(window->GetViewMode(), c.mode) << c.command;
        // Pane 0 holds the page, pane 1 the page list.
        EXPECT_EQ(!splitter->IsPaneHidden(0), c.pageShown) << c.command;
        EXPECT_EQ(!splitter->IsPaneHidden(1), c.listShown) << c.command;
    }
    // The page list follows the document's pages.
    Command(CWBDoc::kCmdNewPage);
    window->RefreshPageList();
    CWB2ThumbView* list = window->GetThumbView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ItemCount(), 2);
    // The new page became the current one, and the list has to mark it without being clicked.
    EXPECT_TRUE(list->IsPageSelected(Doc().GetCurrentPage()->GetPageId()));
    ClickThumbnail(*list, Doc(), 0);
    EXPECT_EQ(Doc().GetCurrentPageIndex(), 0);
}

// Leaving full screen brings the page list back before the window manager has given the window
// its old size again: the list keeps its width through that resize.
TEST_F(DocumentWindow, TheNormalViewKeepsThePageListsWidthWhenTheWindowRegainsItsSizeLater)
{
    CWB2MainFrame* frame = app.GetMainFrame();
    QWidget* window = frame->GetWidget();
    CWB2ChildFrame* document = app.GetDocumentWindow();
    QCoreApplication::processEvents();
    // Size and list width are taken before anything changes and are what the window must come back
    // to.
    const QSize size = window->size();
    const int listWidth = document->GetThumbView()->width();
    ASSERT_GT(listWidth, 0);

    Command(ID_VIEW_PAGE);
    // Grown while the list is hidden, as when full screen takes over the window, so the list is
    // brought back into a wider window than it left.
    window->resize(size + QSize(600, 200));
    QCoreApplication::processEvents();
    Command(ID_VIEW_NORMAL);
    QCoreApplication::processEvents();
    window->resize(size);
    QCoreApplication::processEvents();
    // A list keeping its share of the width instead would have shrunk with the window: 200 of 1400
    // would come back as 114 of 800.
    EXPECT_EQ(document->GetThumbView()->width(), listWidth);
}

// Records the layout, enters full screen, checks what is left, leaves by a key and compares with
// the record. The wait for the old size has to come before the last comparison, as the list's
// width depends on it.
TEST_F(DocumentWindow, FullScreenShowsThePageAloneAndAnyOtherKeyThanNavigationBringsTheLayoutBack)
{
    CWB2MainFrame* frame = app.GetMainFrame();
    auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
    CWB2ChildFrame* document = app.GetDocumentWindow();
    ASSERT_EQ(document->GetViewMode(), CWB2ChildFrame::kNormal);
    const bool statusShown = frame->StatusBar().IsVisible();
    // Bars docked in the window; the main toolbar floats in full screen.
    auto shownBars = [&] {
        int shown = 0;
        // Only bars directly under the window count; the floating one and the bar full screen
        // brings along are left out, so 0 means that no docked bar takes room from the page.
        for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            shown += bar->isVisible() && !bar->isFloating() && bar->objectName() != QStringLiteral("fullScreenBar");
        return shown;
    };
    auto* main = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(window->toolBarArea(main), Qt::TopToolBarArea);
    const int bars = shownBars();
    ASSERT_GT(bars, 0);
    QCoreApplication::processEvents();
    const int listWidth = document->GetThumbView()->width();
    const QSize size = window->size();
    // The maximised document window's buttons (minimise, restore, close) in the menu bar.
    auto documentButtons = [&] {
        // The buttons sit in the menu bar's corner while the document window is maximised.
        // isVisibleTo asks about the part below the window, whether or not the window itself is on
        // the screen.
        QWidget* corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
        return corner && corner->isVisibleTo(window);
    };
    ASSERT_TRUE(document->SubWindow()->isMaximized());
    ASSERT_TRUE(documentButtons());

    Command(CWB2MainFrame::kFullScreenOnCommand);
    ASSERT_TRUE(frame->IsFullScreen());
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_FALSE(frame->StatusBar().IsVisible());
    EXPECT_EQ(shownBars(), 0);
    EXPECT_EQ(document->GetViewMode(), CWB2ChildFrame::kPage);
    auto* close = window->findChild<QToolBar*>(QStringLiteral("fullScreenBar"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    // The main toolbar floats over the page, low in the middle of the screen (as far as it fits).
    const QRect screen = window->screen()->geometry();
    ASSERT_TRUE(main->isFloating());
    EXPECT_TRUE(main->isVisible());
    // Three quarters down the screen: on a screen 1080 high that starts at 0, this is 810.
    EXPECT_EQ(main->y(), screen.top() + screen.height() * 3 / 4);
    // A bar wider than the screen cannot lie inside it and then begins at the left edge.
    EXPECT_TRUE(screen.contains(main->geometry()) || main->x() == screen.left()) << main->x() << " " << main->width();
    // With no dock area allowed, dragging the bar cannot dock it into the full screen window.
    EXPECT_EQ(main->allowedAreas(), Qt::NoToolBarArea);
    // The person moves it; leaving full screen keeps that place for the next time.
    main->move(screen.topLeft() + QPoint(20, 30));

    // Navigation keys and typing into a field stay in full screen.
    QLineEdit field;
    // False lets the key go on to its receiver, true means it was used up. Without a focus widget,
    // only keys that do not turn pages or modify others end full screen.
    EXPECT_FALSE(frame->FilterKeyMessage(Qt::Key_PageDown, nullptr));
    EXPECT_FALSE(frame->FilterKeyMessage(Qt::Key_Shift, nullptr));
    // The same letter that would end full screen is left to a text field when it has the focus.
    EXPECT_FALSE(frame->FilterKeyMessage(Qt::Key_A, &field));
    EXPECT_TRUE(frame->IsFullScreen());
    // Escape is consumed, so the key that ended full screen does nothing further in the window.
    EXPECT_TRUE(frame->FilterKeyMessage(Qt::Key_Escape, nullptr));
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_EQ(frame->StatusBar().IsVisible(), statusShown);
    EXPECT_EQ(shownBars(), bars);
    EXPECT_FALSE(main->isFloating());
    EXPECT_EQ(window->toolBarArea(main), Qt::TopToolBarArea);
    CString place;
    app.ReadStringSetting(u"Settings", u"MainToolbarFloatCoord", place);
    // Left and top separated by a blank, the place the bar was moved to above.
    EXPECT_EQ(place, CString(u"20 30"));
    EXPECT_EQ(document->GetViewMode(), CWB2ChildFrame::kNormal);
    // The bar is gone and not just hidden, so the next full screen makes a new one.
    EXPECT_EQ(window->findChild<QToolBar*>(QStringLiteral("fullScreenBar")), nullptr);
    EXPECT_TRUE(document->SubWindow()->isMaximized());
    EXPECT_TRUE(documentButtons());
    // The window comes back to its size after the layout is restored (the window manager's
    // turn): the page list keeps the width it had.
    kavro::tests::WaitUntil([&] { return window->size() == size; }, 10000);
    ASSERT_EQ(window->size(), size);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->GetThumbView()->width(), listWidth);
}

// The view buttons of the main toolbar float over a full screen: Thumbnails and Normal show the
// page list, so they leave full screen first; the page alone stays in it.
TEST_F(DocumentWindow, ThumbnailsOrNormalChosenInFullScreenLeaveItAndShowThePageList)
{
    CWB2MainFrame* frame = app.GetMainFrame();
    CWB2ChildFrame* document = app.GetDocumentWindow();
    CWBSplitterWnd* splitter = document->GetDocumentSplitter();
    ASSERT_NE(splitter, nullptr);
    struct Case {
        UINT command;
        bool fullScreen;
        int mode;
    };
    // Both outcomes are in the table: a view with the page list needs the normal window, the page
    // alone does not.
    const Case cases[] = {
        { ID_VIEW_THUMBNAILS, false, CWB2ChildFrame::kThumbnails },
        { ID_VIEW_NORMAL, false, CWB2ChildFrame::kNormal },
        { ID_VIEW_PAGE, true, CWB2ChildFrame::kPage },
    };
    for (const auto& c : cases) {
        Command(CWB2MainFrame::kFullScreenOnCommand);
        ASSERT_TRUE(frame->IsFullScreen());
        Command(c.command);
        EXPECT_EQ(frame->IsFullScreen(), c.fullScreen) << c.command;
        EXPECT_EQ(document->GetViewMode(), c.mode) << c.command;
        EXPECT_EQ(!splitter->IsPaneHidden(1), c.mode != CWB2ChildFrame::kPage) << c.command;
        // The page view stays in full screen, so this row has to leave it itself; the next one
        // starts from the normal layout.
        if (frame->IsFullScreen())
            Command(CWB2MainFrame::kFullScreenOffCommand);
        Command(ID_VIEW_NORMAL);
    }
}

TEST_F(DocumentWindow, InFullScreenThePageKeysTurnPagesAndAnotherMenuKeyOnlyLeavesFullScreen)
{
    CWB2MainFrame* frame = app.GetMainFrame();
    QWidget* window = frame->GetWidget();
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    // Adding pages moves to the newest, so the test goes back to the first to have room for
    // turning forward.
    Command(ID_PAGE_FIRST);
    ASSERT_EQ(Doc().GetCurrentPageIndex(), 0);
    // Kept to compare at the end: whatever full screen adds to the window's actions must be taken
    // out again.
    const QList<QAction*> actions = window->actions();
    Command(CWB2MainFrame::kFullScreenOnCommand);
    ASSERT_TRUE(frame->IsFullScreen());
    window->activateWindow();
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    // Keys as the keyboard gives them: menu keys first, then the key press.
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The focus widget is asked for at each key, since leaving full screen can move the focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    };

    press(Qt::Key_PageDown);
    EXPECT_EQ(Doc().GetCurrentPageIndex(), 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(Doc().GetCurrentPageIndex(), 2);
    press(Qt::Key_PageUp);
    EXPECT_EQ(Doc().GetCurrentPageIndex(), 1);
    EXPECT_TRUE(frame->IsFullScreen());

    // Ctrl+2 (Thumbnails) leaves full screen and does nothing else: the layout comes back.
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_FALSE(frame->IsFullScreen());
    // Normal and not Thumbnails: the key was used up for leaving, and its own command did not run.
    EXPECT_EQ(app.GetDocumentWindow()->GetViewMode(), CWB2ChildFrame::kNormal);
    // Out of full screen the menu keys are the menus' alone again.
    press(Qt::Key_PageDown);
    EXPECT_EQ(Doc().GetCurrentPageIndex(), 2);
    const QList<QAction*> after = window->actions();
    // Same actions in the same order, compared by address. An action left over could make its key
    // ambiguous with the menu's.
    EXPECT_EQ(std::vector<QAction*>(after.begin(), after.end()), std::vector<QAction*>(actions.begin(), actions.end()));
}

TEST_F(DocumentWindow, TheViewMenusReplaySpeedsAndLoopSetTheDocumentsReplay)
{
    struct Case {
        UINT command;
        double speed;
    };
    // The last command sets the speed back to 1, so each row also changes what the row before left
    // behind.
    for (const Case& c : { Case { 1746, 2.0 }, Case { 1750, 0.5 }, Case { 1748, 8.0 }, Case { 1745, 1.0 } }) {
        Command(c.command);
        EXPECT_DOUBLE_EQ(Doc().Replay().GetSpeed(), c.speed) << c.command;
    }
    // Taken as found and toggled twice, so the check holds whichever way the loop starts.
    const bool loop = Doc().Replay().IsLoop();
    Command(1744);
    EXPECT_NE(Doc().Replay().IsLoop(), loop);
    Command(1744);
    EXPECT_EQ(Doc().Replay().IsLoop(), loop);
}

// A view that notes the document's hints.
class HintSpy : public CView {
public:
    std::vector<LPARAM> hints;
    // Records the hint and draws nothing, so the list holds exactly what the document sent.
    void OnUpdate(CView*, LPARAM hint) override { hints.push_back(hint); }
};

TEST_F(DocumentWindow, GoingToAnotherPageFitsItAndTellsTheViewsToDrawIt)
{
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    ASSERT_EQ(Doc().GetPageCount(), 3);
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    HintSpy spy;
    // The document keeps a pointer to a local object, so the spy has to be removed before the test
    // returns.
    Doc().AddView(&spy);
    CWB2ThumbView* list = app.GetDocumentWindow()->GetThumbView();
    ASSERT_NE(list, nullptr);

    struct Step {
        const char* how;
        std::function<void()> go;
        int page;
    };
    // The steps build on each other: each expected page follows from where the step before ended,
    // beginning on the third.
    const Step steps[] = {
        { "first page", [&] { Command(ID_PAGE_FIRST); }, 0 },
        { "next page", [&] { Command(ID_PAGE_NEXT); }, 1 },
        { "last page", [&] { Command(ID_PAGE_LAST); }, 2 },
        { "previous page", [&] { Command(ID_PAGE_PREV); }, 1 },
        { "page list", [&] { ClickThumbnail(*list, Doc(), 0); }, 0 },
    };
    for (const Step& step : steps) {
        // Zooming in first makes the view not fitted; the fit seen after the step is then the
        // step's own doing.
        Command(ID_ZOOM_200);
        ASSERT_FALSE(view->IsFitted()) << step.how;
        spy.hints.clear();
        step.go();
        EXPECT_EQ(Doc().GetCurrentPageIndex(), step.page) << step.how;
        // Exactly one hint: none would leave the views with the old page, two would draw the page
        // twice.
        EXPECT_EQ(std::count(spy.hints.begin(), spy.hints.end(), CWBDoc::kHintPageListChanged), 1) << step.how;
        EXPECT_TRUE(view->IsFitted()) << step.how;
        EXPECT_TRUE(list->IsPageSelected(Doc().GetCurrentPage()->GetPageId())) << step.how;
    }
    // Staying on the page tells nobody anything.
    spy.hints.clear();
    // The page list left the document on the first page, so there is no previous page to go to.
    Command(ID_PAGE_PREV);
    EXPECT_EQ(std::count(spy.hints.begin(), spy.hints.end(), CWBDoc::kHintPageListChanged), 0);
    Doc().RemoveView(&spy);
}

TEST_F(DocumentWindow, DeletePageTakesEveryPageChosenInThePageList)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    for (int i = 0; i < 3; ++i)
        Command(CWBDoc::kCmdNewPage);
    ASSERT_EQ(Doc().GetPageCount(), 4);
    // Ids stay with their pages while numbers move up after a deletion, so only ids can tell which
    // pages are left.
    std::vector<int> ids;
    for (int number = 1; number <= 4; ++number)
        ids.push_back(Doc().GetPageByNumber(number)->GetPageId());
    CWB2ThumbView* list = app.GetDocumentWindow()->GetThumbView();
    ASSERT_NE(list, nullptr);
    // A click on the second page's thumbnail and a Ctrl-click on the fourth's: each makes its
    // page current, which fits the page in the view.
    ClickThumbnail(*list, Doc(), 1);
    QWidget* item = list->ItemWidget(3);
    const QPoint at = item->mapToGlobal(item->rect().center());
    // Ctrl adds the fourth page to the choice; without it the click would replace the second.
    list->OnPreviewMouseDown(ids[3], at, Qt::ControlModifier);
    list->OnPreviewMouseUp(ids[3], at);
    ASSERT_EQ(list->SelectedCount(), 2);

    Command(ID_PAGE_DELETE);
    ASSERT_EQ(Doc().GetPageCount(), 2);
    // Second and fourth gone, so the first and the third are now numbers 1 and 2.
    EXPECT_EQ(Doc().GetPageByNumber(1)->GetPageId(), ids[0]);
    EXPECT_EQ(Doc().GetPageByNumber(2)->GetPageId(), ids[2]);
}

TEST_F(DocumentWindow, DeletePageTakesThePagesChosenInTheShownPageListWhereverTheFocusIs)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    CWB2ChildFrame* frame = app.GetDocumentWindow();
    CWB2ThumbView* list = frame->GetThumbView();
    ASSERT_NE(list, nullptr);
    // Each row chooses pages, moves the focus away in its own manner and sets how much of the
    // window shows before deleting.
    struct Case {
        const char* how;
        std::function<void()> away;
        int viewMode;
        std::vector<int> left; // indexes of the four pages that stay
    };
    const Case cases[] = {
        { "focus in the page view", [&] { frame->GetPageView()->SetFocus(); }, CWB2ChildFrame::kNormal, { 0, 2 } },
        { "no focus (a dialog just closed)",
            [&] {
                if (QWidget* w = QApplication::focusWidget())
                    w->clearFocus();
            },
            CWB2ChildFrame::kNormal, { 0, 2 } },
        // A choice out of sight is not acted on: the current page goes.
        { "page list hidden", [&] { frame->GetPageView()->SetFocus(); }, CWB2ChildFrame::kPage, { 0, 1, 2 } },
    };
    for (const Case& c : cases) {
        frame->SetViewMode(CWB2ChildFrame::kNormal);
        // The row before deleted pages; filling up to four gives each row the same start.
        while (Doc().GetPageCount() < 4)
            Command(CWBDoc::kCmdNewPage);
        ASSERT_EQ(Doc().GetPageCount(), 4) << c.how;
        std::vector<int> ids;
        for (int number = 1; number <= 4; ++number)
            ids.push_back(Doc().GetPageByNumber(number)->GetPageId());
        // The second page clicked, the fourth Ctrl-clicked (and made current).
        ClickThumbnail(*list, Doc(), 1);
        QWidget* item = list->ItemWidget(3);
        const QPoint at = item->mapToGlobal(item->rect().center());
        list->OnPreviewMouseDown(ids[3], at, Qt::ControlModifier);
        list->OnPreviewMouseUp(ids[3], at);
        ASSERT_EQ(list->SelectedCount(), 2) << c.how;
        // Changed only after the choice is made: the hidden list still holds two chosen pages,
        // which is what the last row is about.
        frame->SetViewMode(c.viewMode);
        c.away();
        ASSERT_FALSE(list->hasFocus()) << c.how;

        Command(ID_PAGE_DELETE);
        std::vector<int> left;
        for (int number = 1; number <= Doc().GetPageCount(); ++number)
            left.push_back(Doc().GetPageByNumber(number)->GetPageId());
        std::vector<int> expected;
        // The row's indexes stand for pages by position, and the ids noted before the deletion
        // turn them into pages: { 0, 2 } means the first and the third.
        for (int index : c.left)
            expected.push_back(ids[size_t(index)]);
        // With the list hidden only the fourth page goes, the one the Ctrl-click made current.
        EXPECT_EQ(left, expected) << c.how;
    }
    frame->SetViewMode(CWB2ChildFrame::kNormal);
}

// Follows one participants panel through its life: shown, hidden by either command, closed by its
// box, shown again, and minimised with the main window. Later steps rely on the frame and view
// found at the start still being the same.
TEST_F(DocumentWindow, PanelsFloatInTheirFramesHideWithTheMainWindowAndKeepTheirPlace)
{
    CWB2ChildFrame* window = app.GetDocumentWindow();
    CWB2BgrView* host = window->GetPanelHost();
    ASSERT_NE(host, nullptr);
    QWidget* pageView = app.GetMainFrame()->GetActivePageView()->GetWidget();
    // The page view starts as the docked window of the host, and the panels float beside it
    // without replacing it.
    EXPECT_EQ(host->GetDockedWindow(), pageView);
    EXPECT_EQ(pageView->parentWidget(), host->GetWidget());

    // View > Participants floats the participants in their frame, the own entry listed.
    Command(CWB2ChildFrame::kParticipantsCommand);
    CFloatingPanelFrameWnd* frame = host->GetFrame(CWB2BgrView::kParticipantsPanel);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    EXPECT_TRUE(frame->Widget()->isVisible());
    auto* view = qobject_cast<CWB2UsersView*>(host->GetPanelWindow(CWB2BgrView::kParticipantsPanel));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), frame->Widget());
    // One row for each participant of the meeting; with no meeting joined, the own entry is there.
    EXPECT_EQ(view->ListView().ShownOrder().size(), Doc().Meeting().GetParticipants().All().size());
    // Meeting > Participants and Chat is the same panel: both items are checked while it shows,
    // and the second hides it.
    EXPECT_TRUE(IsChecked(CWB2ChildFrame::kParticipantsCommand));
    EXPECT_TRUE(IsChecked(CWB2ChildFrame::kParticipantsAndChatCommand));
    Command(CWB2ChildFrame::kParticipantsAndChatCommand);
    EXPECT_FALSE(host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    EXPECT_FALSE(IsChecked(CWB2ChildFrame::kParticipantsCommand));
    Command(CWB2ChildFrame::kParticipantsAndChatCommand);
    EXPECT_TRUE(host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    // Back in the same frame with the same view, so hiding keeps the panel and does not take it
    // apart.
    EXPECT_EQ(view->parentWidget(), frame->Widget());
    EXPECT_EQ(frame->Widget()->windowTitle().toStdString(),
        "Tavrin - " + QString::fromStdU16String(Doc().GetTitle().str()).toStdString() + " - Participants");

    // Shown at the screen's right edge, it is pulled back onto the screen.
    host->ShowPanel(CWB2BgrView::kParticipantsPanel, false, -1, -1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Asked for with only 10 pixels left before the edge, as a stored place from a wider screen
    // might be.
    host->ShowPanel(CWB2BgrView::kParticipantsPanel, true, screen.right() + 1 - 10, 0);
    // The outer frame with its border has to fit, so its right edge, not the content's, is
    // compared.
    EXPECT_EQ(frame->Widget()->frameGeometry().right(), screen.right());

    // The close box hides it and stores its place; the next show uses the same frame.
    frame->Widget()->close();
    EXPECT_FALSE(host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    EXPECT_FALSE(frame->Widget()->isVisible());
    CString stored;
    app.ReadStringSetting(u"Settings", u"UsersWindowPos", stored);
    // The stored text is read back by the frame's own parser, so the check does not depend on how
    // it is written.
    EXPECT_EQ(CFloatingPanelFrameWnd::ParseRect(stored, QSize()), frame->Widget()->geometry());
    host->SendMessage(CWB2BgrView::kShowPanelMessage, CWB2BgrView::kParticipantsPanel, 0);
    // The same pointer as before, so closing only hid the frame.
    EXPECT_EQ(host->GetFrame(CWB2BgrView::kParticipantsPanel), frame);
    EXPECT_TRUE(frame->Widget()->isVisible());

    // Minimised, the main window takes the floating panel along; restored, it comes back.
    app.GetMainFrame()->SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(frame->Widget()->isVisible());
    // The size is passed as a real restore would bring it; the panel returns because it was
    // showing when the window was minimised.
    app.GetMainFrame()->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    EXPECT_TRUE(frame->Widget()->isVisible());

    // Kinds without a panel in this build change nothing.
    for (int kind : { int(CWB2BgrView::kWebPanel), 7 }) {
        host->ShowPanel(kind, true, -1, -1);
        EXPECT_FALSE(host->IsPanelShown(kind)) << kind;
    }
    // View > Layers floats the current page's layers in their frame.
    Command(CWB2ChildFrame::kLayersCommand);
    ASSERT_TRUE(host->IsPanelShown(CWB2BgrView::kLayersPanel));
    EXPECT_EQ(host->GetFrame(CWB2BgrView::kLayersPanel)->Widget()->windowTitle().toStdString(), "Layers: Page 1");

    // The page list can take the host's area; Page brings the page view back.
    Command(CWB2ChildFrame::kThumbnailViewCommand);
    QWidget* pages = host->GetPanelWindow(CWB2BgrView::kThumbnailsPanel);
    ASSERT_NE(pages, nullptr);
    // The docked window changes: the page view is hidden under the host and not destroyed, as the
    // next command needs it again.
    EXPECT_EQ(host->GetDockedWindow(), pages);
    EXPECT_FALSE(pageView->isVisibleTo(host->GetWidget()));
    Command(ID_VIEW_PAGE);
    EXPECT_EQ(host->GetDockedWindow(), pageView);
    EXPECT_TRUE(pageView->isVisibleTo(host->GetWidget()));
}

TEST_F(DocumentWindow, TheParticipantsAndLayersKeysPutTheirPanelAwayWhileTheFocusIsInIt)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    CWB2BgrView* host = app.GetDocumentWindow()->GetPanelHost();
    ASSERT_NE(host, nullptr);
    QWidget* pageView = app.GetMainFrame()->GetActivePageView()->GetWidget();
    // The assertion leaves only this lambda, not the test, so a missing focus is reported here
    // while the test goes on.
    auto press = [](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    // A floating panel is a window of its own, so that window has to be active before a widget in
    // it can hold the focus.
    auto focusOn = [](QWidget* target) {
        target->window()->activateWindow();
        target->setFocus();
        kavro::tests::WaitUntil([&] { return QApplication::focusWidget() == target; }, 10000);
        ASSERT_EQ(QApplication::focusWidget(), target);
    };
    const struct {
        int kind;
        Qt::Key key;
    } cases[] = { { CWB2BgrView::kParticipantsPanel, Qt::Key_5 }, { CWB2BgrView::kLayersPanel, Qt::Key_7 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        focusOn(pageView);
        press(c.key);
        ASSERT_TRUE(host->IsPanelShown(c.kind));
        // From the page the key only brings the panel up again.
        focusOn(pageView);
        press(c.key);
        // Still shown after a second press: the key hides the panel only from inside it, so a
        // panel covered by others can be fetched without closing it first.
        ASSERT_TRUE(host->IsPanelShown(c.kind));
        // With the focus in the panel, the same key puts it away.
        QWidget* panel = host->GetPanelWindow(c.kind);
        ASSERT_NE(panel, nullptr);
        QWidget* inside = panel;
        // Takes the first visible child that accepts the focus, as a click into the panel might;
        // if there is none, the panel itself is used.
        for (QWidget* child : panel->findChildren<QWidget*>())
            if (inside == panel && child->isVisible() && child->focusPolicy() != Qt::NoFocus)
                inside = child;
        inside->setFocusPolicy(inside->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : inside->focusPolicy());
        focusOn(inside);
        press(c.key);
        EXPECT_FALSE(host->IsPanelShown(c.kind));
    }
}

TEST_F(DocumentWindow, RedoKeysBringBackWhatUndoTookFromTheTextBeingTyped)
{
    QWidget* window = app.GetMainFrame()->GetWidget();
    window->show();
    window->activateWindow();
    kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 10000);
    ASSERT_EQ(QApplication::activeWindow(), window);
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    view->SelectTool(CWB2View::kText);
    // With the text tool, a click on the page opens a text box there, and typing then goes into
    // its editor.
    QTest::mouseClick(view->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    kavro::tests::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }, 10000);
    auto keys = [](const char* text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text), modifiers);
        QCoreApplication::processEvents();
    };
    // The range from 0 to -1 is the whole text of the box.
    auto typed = [view] { return view->GetActiveTextEditor()->GetTextRange(0, -1); };
    keys("note");
    ASSERT_EQ(typed(), u"note");
    const struct {
        const char* key;
        Qt::KeyboardModifiers modifiers;
    } redoKeys[] = { { "y", Qt::ControlModifier }, { "z", Qt::ControlModifier | Qt::ShiftModifier } };
    // Each round undoes to an empty box and ends with the word again, so the second key starts
    // from the same state as the first.
    for (const auto& redo : redoKeys) {
        SCOPED_TRACE(redo.key);
        keys("z", Qt::ControlModifier);
        EXPECT_EQ(typed(), u"");
        keys(redo.key, redo.modifiers);
        EXPECT_EQ(typed(), u"note");
        ASSERT_NE(view->GetActiveTextEditor(), nullptr) << "the box is still being typed in";
    }
}

TEST_F(DocumentWindow, MarkerColoursComeFromThePaletteAndAnotherColourIsStored)
{
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    Command(ID_PEN_COLOR_FIRST + 2); // the palette's third pen colour: blue
    // A COLORREF holds red in the lowest byte and blue in the third, so 0xFF0000 is pure blue.
    EXPECT_EQ(view->ToolSettings().penColour, 0xFF0000u);
    // Choosing a pen colour also takes up the marker.
    EXPECT_EQ(view->GetTool(), CWB2View::kMarker);

    // Checks what the dialog starts with, the current colour without transparency, and answers
    // with another one; the flag in the answer stands for transparent.
    auto previous = CWBColorDialog::SetResponder([](COLORREF initial, bool transparent) {
        EXPECT_EQ(initial, 0xFF0000u);
        EXPECT_FALSE(transparent);
        return std::optional<CWBColorDialog::SChoice>({ RGB(10, 20, 30), false });
    });
    Command(ID_PEN_COLOR_OTHER);
    CWBColorDialog::SetResponder(previous);
    EXPECT_EQ(view->ToolSettings().penColour, RGB(10, 20, 30));
    // The new colour takes the place of the one last chosen, number 2 counted from 0, so it can be
    // picked again from the palette.
    EXPECT_EQ(app.GetMainFrame()->Palette().Colour(CColorPalette::kPen, 2), RGB(10, 20, 30));
    CString stored;
    app.ReadStringSetting(u"Settings", u"Pen line color.2", stored);
    // Red, green and blue in decimal, each followed by a blank, the last one too.
    EXPECT_EQ(stored, CString(u"10 20 30 "));
}

TEST(ColorDialog, ATransparentColourStartsCheckedAndTwoClicksLeaveTheFlag)
{
    // The byte above the three colour bytes carries the transparent flag: 0x01FF0000 is blue with
    // the flag set. GetColor leaves the flag out and GetCombinedColor puts it back.
    CWBColorDialog transparent(0x01FF0000);
    EXPECT_TRUE(transparent.IsTransparent());
    EXPECT_EQ(transparent.GetColor(), 0xFF0000u);
    transparent.ToggleTransparent();
    transparent.ToggleTransparent();
    EXPECT_TRUE(transparent.IsTransparent());
    EXPECT_EQ(transparent.GetCombinedColor(), 0x01FF0000u);
    CWBColorDialog plain(0x00FF00);
    EXPECT_FALSE(plain.IsTransparent());
    EXPECT_EQ(plain.GetCombinedColor(), 0x00FF00u);
}

// The printer dialog is replaced by a responder that sends the output to a file and picks the
// pages, so the sheets can be counted without a printer.
TEST_F(DocumentWindow, PrintSendsTheChosenPagesToThePrinterHereAPdfFile)
{
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    ASSERT_EQ(Doc().GetPageCount(), 3);
    const QString file = QString::fromStdString((session.Root() / "lesson.pdf").string());
    int offered = 0;
    const auto previous
        = CPrinterTarget::SetResponder([&](CPrinterTarget& target, int pageCount, int& first, int& last) {
              offered = pageCount;
              target.PrintToPdfFile(file);
              // First and last are references the responder fills in. They count from 1 and
              // include both ends, so 2 to 3 makes two sheets of three pages.
              first = 2;
              last = 3;
              return true;
          });
    Command(ID_FILE_PRINT);
    CPrinterTarget::SetResponder(previous);
    EXPECT_EQ(offered, 3);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after Page matters: the file's page tree says /Type /Pages, which must not be
    // counted as a sheet.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2)
        << "one sheet per chosen page";
    EXPECT_TRUE(person.seen.empty());

    // Cancelled, nothing is printed.
    const auto cancel = CPrinterTarget::SetResponder([](CPrinterTarget&, int, int&, int&) { return false; });
    // The first print's file is removed, so finding none afterwards means the cancelled print
    // wrote nothing.
    QFile::remove(file);
    Command(ID_FILE_PRINT);
    // This variable holds the responder that stood before the cancelling one, since SetResponder
    // returns what it replaces.
    CPrinterTarget::SetResponder(cancel);
    EXPECT_FALSE(QFile::exists(file));
}

// A highlighter on a layer of its own: the page prints in picture bands.
void AddCostlyInk(CWBDoc& doc, int pageNumber)
{
    // The page number counts from 1 and the page must exist. The ink also makes the page
    // non-empty, which other tests use to bring up the question before a deletion.
    CPage* page = doc.GetPageByNumber(pageNumber);
    const int layer = page->CreateLayer(u"ink");
    CWBStroke ink(doc.NewObjectId(), 20, 0x990000FF, 10, 10, CWBStroke::kPenNone);
    ink.AddPoint(40, 40);
    auto* highlight = new CWBHighlightStroke(ink, ink.GetObjectId());
    highlight->SetLayerId(layer);
    // The page's collection is given the raw pointer; nothing here deletes the stroke.
    page->GetObjects().Add(highlight);
    page->ShowAllObjects();
}

// A missing file and one that is no PDF both count as 0 sheets, so a caller can check "nothing
// printed" without looking for the file first.
int SheetsIn(const QString& pdfPath)
{
    QFile pdf(pdfPath);
    if (!pdf.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = pdf.readAll();
    return bytes.startsWith("%PDF")
        ? int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "))
        : 0;
}

TEST_F(DocumentWindow, PrintPagePrintsTheShownPageOnTheProgramsPrinterWithoutTheDialog)
{
    Command(CWBDoc::kCmdNewPage);
    Command(CWBDoc::kCmdNewPage);
    ASSERT_EQ(Doc().GetPageCount(), 3);
    // The index counts from 0, the page number from 1, so index 1 is page 2.
    Doc().GoToPage(1, false, true, false);
    ASSERT_EQ(Doc().GetCurrentPageNumber(), 2);
    const QString file = QString::fromStdString((session.Root() / "page.pdf").string());
    // The program's own printer is pointed at a file beforehand, as no dialog will come where it
    // could be chosen.
    app.DefaultPrinter().PrintToPdfFile(file);
    // Fails the test if it is asked at all and cancels, so nothing is printed by way of the
    // dialog.
    const auto previous = CPrinterTarget::SetResponder([](CPrinterTarget&, int, int&, int&) {
        ADD_FAILURE() << "the print dialog was shown";
        return false;
    });
    // Costly content elsewhere asks nothing; on the shown page the person is warned first.
    const struct {
        int costlyPage;
        std::vector<int> answers;
        bool printed;
    } cases[] = {
        { 1, {}, true },
        { 2, { IDNO }, false },
        { 2, { IDYES }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.size());
        // The third row uses page 2 again; its ink is already there and is not added twice.
        if (Doc().GetPageByNumber(c.costlyPage)->GetObjectCount() == 0)
            AddCostlyInk(Doc(), c.costlyPage);
        QFile::remove(file);
        person.seen.clear();
        person.answers = c.answers;
        Command(ID_FILE_PRINT_PAGE);
        EXPECT_EQ(person.seen.size(), c.answers.size());
        // One sheet for the shown page and not three, or no file at all after No.
        EXPECT_EQ(SheetsIn(file), c.printed ? 1 : 0);
    }
    CPrinterTarget::SetResponder(previous);
    EXPECT_EQ(Doc().GetCurrentPageNumber(), 2);
    // Printing only the current page is a passing state; left set, it would limit the next
    // ordinary print.
    EXPECT_FALSE(Doc().IsPrintingCurrentPageOnly());
}

// The keys of a set of actions, each with the commands (menu ids, 0 for an action of no menu)
// and the captions that carry it.
struct SKeyUse {
    std::set<UINT> commands;
    QStringList captions;
};
// Keys are compared in their portable text, which does not change with the language or the
// platform.
std::map<QString, SKeyUse> KeysOf(const QList<QAction*>& actions)
{
    std::map<QString, SKeyUse> keys;
    for (QAction* action : actions)
        for (const QKeySequence& key : action->shortcuts()) {
            SKeyUse& use = keys[key.toString(QKeySequence::PortableText)];
            // A menu item and a toolbar button of the same command fall together in the set; two
            // different commands on one key make it larger than one.
            use.commands.insert(CommandIdOf(action));
            use.captions << action->text();
        }
    return keys;
}

TEST_F(DocumentWindow, EveryShortcutIsAMenuCommandsAndReachesOneCommand)
{
    // The main window with its document window, bars and panels: a key belongs to one menu
    // command, never to an action of no menu that would make it ambiguous.
    for (const auto& [key, use] : KeysOf(app.GetMainFrame()->GetWidget()->findChildren<QAction*>())) {
        EXPECT_EQ(use.commands.size(), 1u) << key.toStdString() << ": " << use.captions.join(", ").toStdString();
        // An id of 0 marks an action that belongs to no menu command.
        EXPECT_FALSE(use.commands.contains(0u)) << key.toStdString() << ": " << use.captions.join(", ").toStdString();
    }
    // The page view's context menus, shown on their own, take each key once.
    auto* view = dynamic_cast<CWB2View*>(app.GetMainFrame()->GetActivePageView());
    ASSERT_NE(view, nullptr);
    std::unique_ptr<QMenu> menu = view->CreateContextMenu();
    QList<QAction*> items;
    // Named through std::function so that it can call itself for submenus; a submenu's own entry
    // is not listed, only the items in it.
    std::function<void(QMenu&)> collect = [&](QMenu& m) {
        for (QAction* action : m.actions()) {
            if (action->menu())
                collect(*action->menu());
            else
                items << action;
        }
    };
    collect(*menu);
    for (const auto& [key, use] : KeysOf(items))
        EXPECT_EQ(use.captions.size(), 1) << key.toStdString() << ": " << use.captions.join(", ").toStdString();
}

TEST(DocumentWindowRestart, WhatAPersonChangedInTheWindowComesBackAfterARestart)
{
    CTemporarySession session;
    Person person;
    const QColor chosen(0x12, 0x34, 0x56);
    {
        // The first run ends with this block, so the second one starts from what was stored and
        // shares no object with it.
        PartialApp app { 19 };
        auto* window = qobject_cast<QMainWindow*>(app.GetMainFrame()->GetWidget());
        ASSERT_NE(window, nullptr);
        window->showMaximized();
        auto* tools = window->findChild<QToolBar*>(QStringLiteral("toolsToolBar"));
        ASSERT_NE(tools, nullptr);
        // Hidden through the bar's own menu action, as a person would, and not by hiding the
        // widget.
        tools->toggleViewAction()->trigger(); // the bars' menu hides it
        ASSERT_FALSE(tools->isVisible());
        // The replay bar floats; the person moves it.
        app.GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(1653, 0), 0);
        auto* play = window->findChild<QToolBar*>(QStringLiteral("playBar"));
        ASSERT_NE(play, nullptr);
        ASSERT_TRUE(play->isVisible());
        ASSERT_TRUE(play->isFloating());
        play->move(window->screen()->geometry().topLeft() + QPoint(70, 90));
        QColorDialog::setCustomColor(3, chosen);
        // Closed as a person closes it. The document was not changed, so no question comes and no
        // answer is needed.
        app.GetMainFrame()->SendMessage(WM_CLOSE);
    }
    // The custom colours belong to the toolkit and outlast the first program in this process, so
    // the old value is wiped; otherwise the later check would pass by itself.
    QColorDialog::setCustomColor(3, QColor(Qt::white)); // a new program knows nothing of it
    // Uses the same session, so it finds the settings the first run wrote.
    PartialApp app { 19 };
    auto* window = qobject_cast<QMainWindow*>(app.GetMainFrame()->GetWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_FALSE(window->findChild<QToolBar*>(QStringLiteral("toolsToolBar"))->isVisible());
    EXPECT_EQ(QColorDialog::customColor(3), chosen);
    // The replay bar starts hidden, and floats where it was left when it is shown.
    EXPECT_EQ(window->findChild<QToolBar*>(QStringLiteral("playBar")), nullptr);
    // The same command as in the first run brings the bar up again, now at the stored place.
    app.GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(1653, 0), 0);
    auto* play = window->findChild<QToolBar*>(QStringLiteral("playBar"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->isFloating());
    EXPECT_EQ(play->pos(), window->screen()->geometry().topLeft() + QPoint(70, 90));
    // The main toolbar has no place in the settings: the bars' menu does not offer to hide it.
    EXPECT_FALSE(window->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->toggleViewAction()->isVisible());
}

TEST(DocumentWindowRestart, TheWindowsPlaceIsStoredAsItChangesSoAKilledProgramComesBackThere)
{
    CTemporarySession session;
    PartialApp app { 19 };
    QWidget* window = app.GetMainFrame()->GetWidget();
    // Read as the next run reads it, while this run still goes on: as if it were killed now.
    const auto stored = [&](const CString& placement, bool maximized) {
        // A store of its own reads the file on disk, not what the running program holds in memory.
        CProfileStore store;
        store.Configure(app.m_pszRegistryKey, app.m_pszProfileName, session.UserHive());
        CString rect;
        // A value that matches neither state, so a setting that was never written does not pass as
        // "not maximised".
        int max = -1;
        store.ReadString(u"Settings", u"WindowPlacement", rect);
        store.ReadInt(u"Settings", u"WindowMaximized", max);
        return rect == placement && max == (maximized ? 1 : 0);
    };
    struct Case {
        const char* what;
        QRect normal;
        bool maximized;
        const char16_t* placement;
    };
    // Stored as left, top, right, bottom: at 40,30 with 900 by 650 the right edge is 940 and the
    // bottom 680. Maximising keeps that rectangle and changes only the flag, so the old size is
    // there to restore.
    const Case cases[] = {
        { "moved and resized", QRect(40, 30, 900, 650), false, u"40,30,940,680" },
        { "maximised", QRect(40, 30, 900, 650), true, u"40,30,940,680" },
        { "restored and moved", QRect(60, 50, 800, 600), false, u"60,50,860,650" },
    };
    for (const Case& c : cases) {
        if (c.maximized) {
            window->showMaximized();
        } else {
            window->showNormal();
            window->setGeometry(c.normal);
        }
        // Writing may follow the change after a while, so the file is read again until it matches
        // or the time is up.
        EXPECT_TRUE(kavro::tests::WaitUntil([&] { return stored(CString(c.placement), c.maximized); }, 10000))
            << c.what;
    }
}

TEST_F(DocumentWindow, QuestionsBeforePagesAreDeletedAnswerNoToEnter)
{
    // Two pages with ink: each question comes, Enter would keep the pages.
    Command(CWBDoc::kCmdNewPage);
    // Ink on both pages, because an empty page could be deleted without a question.
    for (int number = 1; number <= 2; ++number)
        AddCostlyInk(Doc(), number);
    for (const UINT command : { UINT(ID_PAGE_DELETE), UINT(ID_PAGE_DELETE_ALL) }) {
        person.types.clear();
        person.answers = { IDNO };
        Command(command);
        ASSERT_EQ(person.types.size(), 1u) << command;
        // The second button of a Yes/No box is No; making it the default is what lets Enter keep
        // the pages.
        EXPECT_EQ(person.types[0] & MB_DEFMASK, MB_DEFBUTTON2) << command;
        // After No both pages are still there, so the second command finds the same document.
        EXPECT_EQ(Doc().GetPageCount(), 2) << command;
    }
}

// The question the document asks before an archive's password and security code go to a server
// without encryption: Enter keeps them at home, as every question whose yes cannot be taken back.
TEST_F(DocumentWindow, TheQuestionBeforeSecretsGoInClearTextAnswersNoToEnter)
{
    // Both answers are tried, so the result is shown to follow the button pressed while the
    // default stays on No each time.
    for (const int answer : { IDNO, IDYES }) {
        person.types.clear();
        person.answers = { answer };
        const bool yes = app.GetMainFrame()->AskYesNo(kavro::meetings::IDS_ARCHIVE_SECRET_IN_CLEAR,
            CString(kavro::meetings::LoadArchiveString(kavro::meetings::IDS_ARCHIVE_SECRET_IN_CLEAR)));
        EXPECT_EQ(yes, answer == IDYES);
        ASSERT_EQ(person.types.size(), 1u);
        EXPECT_EQ(person.types[0] & MB_DEFMASK, MB_DEFBUTTON2);
    }
}

} // namespace
