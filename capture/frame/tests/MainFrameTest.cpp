/*
 * Runs real main frame windows under Qt and checks how they handle messages, commands, stored
 * settings, pen samples and modal dialogs. The fixture registers the window class, loads a frame
 * and makes it the main window of a recording application, which notes opened paths and written
 * integers and serves the settings a test has put in its maps. Tests that need settings or a
 * recorder factory in place before the frame loads build a frame of their own. Message box
 * responder, recorder factory and bitmap allocator are shared by the whole process, so a test that
 * replaces one resets it before it ends.
 */
#include "capture/document/WBDoc.h"
#include "capture/frame/ColorPalette.h"
#include "capture/frame/KelvraScreenRecorder.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MainFrameToolBars.h"
#include "capture/frame/MainMenu.h"
#include "capture/frame/MainToolBar.h"
#include "capture/frame/ScreenRecorder.h"
#include "capture/frame/ToolPresets.h"
#include "capture/frame/ToolsToolBar.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/frame/WBToolBar.h"
#include "capture/model/Page.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "capture/resources/TavrinStrings.h"
#include "capture/view/WB2View.h"
#include "common/InterAppComm.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WndClassRegistry.h"
#include "platform/ui/testing/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The initialiser does the work: it runs during static initialisation, so the environment is
// registered before main starts the tests. GoogleTest takes ownership of the object returned,
// hence the plain new and no delete.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "capture_frame_tests";
    options.boxes = kavro::tests::SQtTestEnvironmentOptions::EBoxes::Fail;
    // Texts are looked up by id while the tests run, such as the lost ink message compared further
    // down, so the table is filled from the resource list at the start and not by each test.
    options.started = [] {
        for (const auto& entry : tavrin_res::TavrinStringTable())
            CStringTable::Instance().Add(entry.id, entry.text);
    };
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

// Plays the application the frame asks for settings and hands documents to. Settings are looked up
// by name alone; the first argument is ignored. Integer writes go to a map of their own, so a
// value the frame stores does not change what a later read returns, and string writes are dropped
// with a success result.
class RecordingApp : public CWinApp, public IMainFrameApp {
public:
    std::vector<CString> opened;
    std::map<std::u16string, CString> strings;
    std::map<std::u16string, int> ints;
    bool OpenDocumentFromFrame(const CString& path) override
    {
        opened.push_back(path);
        return true;
    }
    bool SaveModified(CWBDoc&) override { return true; }
    std::vector<UINT> GetRemovedMenuCommands() const override { return RemovedMenuCommands(false); }
    const std::vector<CString>& RecentFiles() const override { return m_recent; }
    // The caller puts its default in value: a name that is not in the map leaves it as it was, and
    // the same number is also returned. A test that wants the default therefore erases the name
    // and does not store a zero.
    int ReadIntSetting(const char16_t*, const char16_t* name, int& value) const override
    {
        if (auto it = ints.find(name); it != ints.end())
            value = it->second;
        return value;
    }
    bool WriteIntSetting(const char16_t*, const char16_t* name, int value) override
    {
        written[name] = value;
        return true;
    }
    std::map<std::u16string, int> written;
    void ReadStringSetting(const char16_t*, const char16_t* name, CString& value) const override
    {
        if (auto it = strings.find(name); it != strings.end())
            value = it->second;
    }
    bool WriteStringSetting(const char16_t*, const char16_t*, const char16_t*) override { return true; }

private:
    // Stays empty here. It is a member because RecentFiles returns a reference, which has to
    // outlive the call.
    std::vector<CString> m_recent;
};

// Lays out each UTF-16 unit low byte first, as it stands in memory on a little-endian machine:
// U+00E9 becomes E9 00. "/d/a.wbd" has 8 units and gives 16 bytes, or 18 with the two zero bytes
// of the terminator.
std::vector<std::uint8_t> Utf16(const std::u16string& text, bool terminated)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), { 0, 0 });
    return bytes;
}

// The command items of a menu bar and its menus by command id (an id may stand on several items).
std::multimap<UINT, QAction*> MenuItems(QWidget* menu)
{
    std::multimap<UINT, QAction*> items;
    for (QAction* action : menu->actions()) {
        // An action that opens a submenu is replaced by the items of that submenu and not listed
        // itself. Actions whose command id is 0 are left out. Merging into a multimap keeps items
        // whose id is already there, which is what lets a caller count how often an id occurs.
        if (action->menu())
            items.merge(MenuItems(action->menu()));
        else if (UINT id = CommandIdOf(action))
            items.emplace(id, action);
    }
    return items;
}

// The same, one item an id: the last one met, as a map filled in menu order keeps it.
std::map<UINT, QAction*> MenuItemsById(QWidget* menu)
{
    std::map<UINT, QAction*> items;
    for (const auto& [id, action] : MenuItems(menu))
        items[id] = action;
    return items;
}

class MainFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class is registered before the window is made, and TearDown unregisters it after the
        // window is destroyed, the order Win32 asks for between a class and its windows.
        CWndClassRegistry::Instance().Register(kMainFrameClassName);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may take a
        // loaded frame for granted. TearDown runs even then.
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
    }
    // Hands the bytes over as another program would, with WM_COPYDATA. SendMessage returns once
    // the frame has dealt with the message, so the vector need not outlive the call and the result
    // is the frame's own answer. An empty vector goes as a null pointer with size 0.
    LRESULT Send(std::uint32_t code, const std::vector<std::uint8_t>& bytes)
    {
        COPYDATASTRUCT data;
        data.dwData = code;
        data.cbData = DWORD(bytes.size());
        data.lpData = bytes.empty() ? nullptr : bytes.data();
        return frame.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    // Declared before the frame and so destroyed after it: the frame takes its settings from the
    // application and must not outlive it.
    RecordingApp app;
    CWB2MainFrame frame;
};

TEST_F(MainFrame, IsFoundByItsWindowClass)
{
    EXPECT_EQ(frame.GetClassName(), CString(u"TavrinClientClass"));
    EXPECT_EQ(CWnd::FindWindow(u"TavrinClientClass"), &frame);
    // In MFC this style lets the framework add the document's name to the title of the frame; this
    // frame goes without it.
    EXPECT_EQ(frame.GetStyle() & FWS_ADDTOTITLE, 0u);
}

// The path ends at the first zero unit or, without one, where the data ends. An empty path opens
// nothing, yet the message still counts as handled and is answered TRUE; FALSE is kept for a code
// the frame does not know.
TEST_F(MainFrame, OpenDocumentHandOffsPassTheirPath)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char16_t* opened; // null: nothing opened
    };
    // 16 bytes of path and one more make 17. The last byte is half a unit and has to be dropped,
    // leaving the 8 units of the path.
    auto odd = Utf16(u"/d/a.wbd", false);
    odd.push_back('x');
    // 18 bytes with the terminator, then 8 bytes of other text. Reading has to stop at the ninth
    // unit, the zero, and not run on to the end of the 26 bytes.
    auto trailing = Utf16(u"/d/b.wbd", true);
    auto more = Utf16(u"junk", false);
    trailing.insert(trailing.end(), more.begin(), more.end());
    const Case cases[] = {
        { Utf16(u"/home/u/Board 1.wbd", true), u"/home/u/Board 1.wbd" },
        { Utf16(u"/home/u/\u00e9t\u00e9.wbd", true), u"/home/u/\u00e9t\u00e9.wbd" },
        { Utf16(u"/d/no-zero.wbd", false), u"/d/no-zero.wbd" },
        { odd, u"/d/a.wbd" },
        { trailing, u"/d/b.wbd" },
        { {}, nullptr },
        { { 0, 0 }, nullptr },
    };
    for (const auto& c : cases) {
        app.opened.clear();
        EXPECT_EQ(Send(0x498EDA4D, c.bytes), TRUE);
        if (c.opened) {
            ASSERT_EQ(app.opened.size(), 1u);
            EXPECT_EQ(app.opened[0], CString(c.opened));
        } else {
            EXPECT_TRUE(app.opened.empty());
        }
    }
    // The last case above opened nothing, so the list is empty before this message and must still
    // be so after it, although the bytes hold a good path.
    EXPECT_EQ(Send(0x12345678, Utf16(u"/d/c.wbd", true)), FALSE);
    EXPECT_TRUE(app.opened.empty());
}

TEST_F(MainFrame, JoinRequestIsPostedUnlessADialogIsOpen)
{
    std::vector<UINT> commands;
    // Takes the place of the frame's handling of WM_COMMAND, so commands are noted and not carried
    // out. The low word of wParam holds the command id.
    frame.MapMessage(WM_COMMAND, [&](WPARAM w, LPARAM) {
        commands.push_back(LOWORD(w));
        return LRESULT(0);
    });
    EXPECT_EQ(Send(0x498EDA4C, {}), TRUE);
    // The join command is posted, not sent: the answer is back before the command arrives, and it
    // takes a turn of the event loop to deliver it.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<UINT> { 32801 });

    // With a modal dialog up the request is answered but not acted on.
    commands.clear();
    // Sends the join request from inside its own modal loop. The message handler stores the
    // frame's answer through the pointer and then ends the dialog, so DoModal returns IDOK only if
    // the request was really made.
    class Probe : public CDialog {
    public:
        Probe(CWB2MainFrame* frame, LRESULT* result)
            : CDialog(0, frame)
            , m_frame(frame)
            , m_result(result)
        {
        }
        BOOL OnInitDialog() override
        {
            MapMessage(WM_APP + 1, [this](WPARAM, LPARAM) {
                COPYDATASTRUCT data;
                data.dwData = 0x498EDA4C;
                *m_result = m_frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
                EndDialog(IDOK);
                return LRESULT(0);
            });
            // Posted, not sent: OnInitDialog runs while the dialog is still being set up, and the
            // request must come when DoModal's loop is already running.
            PostMessage(WM_APP + 1);
            return TRUE;
        }

    private:
        CWB2MainFrame* m_frame;
        LRESULT* m_result;
    };
    LRESULT result = 0;
    Probe probe(&frame, &result);
    EXPECT_EQ(probe.DoModal(), IDOK);
    // Gives a command posted during the dialog the chance to arrive. Without this turn of the loop
    // the list would be empty whether or not the frame had held back.
    QCoreApplication::processEvents();
    EXPECT_EQ(result, TRUE);
    EXPECT_TRUE(commands.empty());
}

TEST_F(MainFrame, TheMenuOffersTheDocumentCommandsWithoutTheRemovedOnes)
{
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    ASSERT_NE(window, nullptr);
    std::map<UINT, QAction*> items = MenuItemsById(window->menuBar());
    struct Case {
        UINT id;
        const char* shortcut; // null: not in the menu
    };
    // Null and the empty string ask for different things: null means the id must be missing from
    // the menu, "" that the item is there but has no shortcut.
    const Case cases[] = {
        { 1549, "Ctrl+N" }, // New
        { 57601, "Ctrl+O" }, // Open
        { 57603, "Ctrl+S" }, // Save
        { 57665, "Ctrl+Q" }, // Exit
        { 57643, "Ctrl+Z" }, // Undo
        { 1741, "Ctrl+1" }, // Normal view
        { 32809, "PgDown" }, // Next page
        { 1824, "Ctrl+6" }, // Master page
        { 1830, "Ctrl+7" }, // Layers
        { 1778, nullptr }, // 25 %: removed
        { 1972, "Ctrl+B" }, // Align Bottom keeps its key outside the text editor
        { 1454, "" }, // Bold: Ctrl+B only in the text editor, so no accelerator of the window
        { 1535, "" }, // Font
        { 1594, "" }, // Go To Page
        { 1800, "" }, // Add Image
        { 1843, "" }, // Add Hyperlink
        { 1999, "" }, // Edit Picture
        { 1809, "" }, // Reset Image Properties
        { 32776, "" }, // Clear the page
        { 1721, "" }, // Attach Whiteboard to Current Page
        { 1801, "" }, // Bring to Front
        { 1802, "" }, // Bring Forward
        { 1803, "" }, // Send to Back
        { 1804, "" }, // Send Backward
    };
    for (const auto& c : cases) {
        auto it = items.find(c.id);
        if (!c.shortcut) {
            EXPECT_EQ(it, items.end()) << c.id;
            continue;
        }
        ASSERT_NE(it, items.end()) << c.id;
        EXPECT_EQ(it->second->shortcut().toString(QKeySequence::PortableText).toStdString(), c.shortcut) << c.id;
    }
    // Items without a handler on the route are disabled; the frame's own are not.
    frame.UpdateCommandItems();
    // Enabled and checked states are read after UpdateCommandItems, which brings them up to date
    // for the handlers there are now.
    EXPECT_FALSE(items[57607]->isEnabled()); // Print: nothing handles it here
    EXPECT_TRUE(items[1757]->isEnabled()); // Status Bar
    EXPECT_TRUE(items[1757]->isChecked());
}

TEST_F(MainFrame, EveryMenuGivesEachItemALetterOfItsOwn)
{
    // A letter two items share only moves between them (Alt+O, H went to Add Hyperlink and never
    // to Flip Horizontal), so the keyboard could not pick the item at once. Every item has one,
    // in the menu bar and in every menu and submenu; the recent files are numbered as they open.
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    ASSERT_NE(window, nullptr);
    int menus = 0;
    // A std::function and not auto, because the lambda calls itself for submenus and needs a name
    // it can capture. The title grows on the way down, such as "menu bar > &Objects", so a failure
    // tells which menu it was in.
    std::function<void(const QWidget&, const QString&)> expectOwnLetters
        = [&](const QWidget& menu, const QString& title) {
              ++menus;
              // Texts are filed under the lower-case letter, as a mnemonic does not tell capitals
              // apart: "&Objects" and "&open" would meet under "o". A list with more than one text
              // is a clash, and the message names the texts in it.
              std::map<QChar, QStringList> letters;
              for (QAction* action : menu.actions()) {
                  const QString text = action->text();
                  if (action->isSeparator() || text.isEmpty())
                      continue;
                  if (const UINT id = CommandIdOf(action);
                      id >= tavrin_res::ID_FILE_MRU_FILE1 && id <= tavrin_res::ID_FILE_MRU_FILE4)
                      continue;
                  // The letter is the one right after the first "&": in "&Objects" it is found at
                  // 0 and the letter is at 1. A text without "&", or with it as the last
                  // character, fails the check and is then skipped, so that nothing past the end
                  // is read.
                  const qsizetype at = text.indexOf(u'&');
                  EXPECT_TRUE(at >= 0 && at + 1 < text.size()) << title.toStdString() << ": " << text.toStdString();
                  if (at >= 0 && at + 1 < text.size())
                      letters[text[at + 1].toLower()] << text;
                  if (action->menu())
                      expectOwnLetters(*action->menu(), title + QStringLiteral(" > ") + text);
              }
              for (const auto& [letter, items] : letters)
                  EXPECT_EQ(items.size(), 1) << title.toStdString() << ": " << items.join(u", ").toStdString();
          };
    expectOwnLetters(*window->menuBar(), QStringLiteral("menu bar"));
    // Keeps the test from passing on a menu bar that has lost its submenus: with too few menus
    // visited, the checks above would have proved little.
    EXPECT_GT(menus, 15);
    // Alt+O, H is Add Hyperlink; flipping and distributing keep their letters in their submenus.
    QMenu* objects = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == QLatin1String("&Objects"))
            objects = top->menu();
    ASSERT_NE(objects, nullptr);
    // Holds the items of the Objects menu itself, without going into its submenus. Flip Horizontal
    // missing here but found by MenuItemsById, which does go down, means that it sits in a
    // submenu.
    std::map<UINT, QAction*> direct;
    for (QAction* action : objects->actions())
        direct[CommandIdOf(action)] = action;
    EXPECT_TRUE(direct.count(tavrin_res::ID_ADD_HYPERLINK));
    EXPECT_FALSE(direct.count(tavrin_res::ID_FLIP_HORIZONTAL));
    EXPECT_FALSE(direct.count(tavrin_res::ID_DISTRIBUTE_HORIZONTALLY));
    EXPECT_EQ(MenuItemsById(objects).count(tavrin_res::ID_FLIP_HORIZONTAL), 1u);
}

TEST_F(MainFrame, MenuItemsAndButtonsWithAPromptShowItInTheStatusBarAndKeepTheTipApart)
{
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    ASSERT_NE(window, nullptr);
    // The multimap is needed here: the count of 1 below shows that the id stands on a single item,
    // which a map by id would hide by dropping the others.
    const std::multimap<UINT, QAction*> items = MenuItems(window->menuBar());
    const std::pair<UINT, const char*> prompts[] = {
        { 32776, "Clear the current page" },
        { 57602, "Close the meeting" },
        { 57612, "Send the meeting by e-mail" },
    };
    for (const auto& [id, prompt] : prompts) {
        ASSERT_EQ(items.count(id), 1u) << id;
        EXPECT_EQ(items.find(id)->second->statusTip().toStdString(), prompt) << id;
    }
    EXPECT_EQ(items.find(1535)->second->statusTip().toStdString(), "Set text font");

    auto* bar = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(bar, nullptr);
    QAction* clear = nullptr;
    for (QAction* action : bar->actions())
        if (ToolBarButtonCommand(action) == 32776)
            clear = action;
    // The button and the menu item share the command and its prompt. The tip is the shorter "Clear
    // Page", so the two texts being swapped or run together would show.
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->toolTip().toStdString(), "Clear Page");
    EXPECT_EQ(clear->statusTip().toStdString(), "Clear the current page");
}

TEST_F(MainFrame, TheDocumentsTextsNameTheProgramNotAPlaceholder)
{
    const CString text = frame.SubstituteProductNames(
        CString(u"This file was created by a newer version of the software. To open this file, install the latest "
                u"version of %2."));
    EXPECT_EQ(text.Find(u'%'), -1) << text.ToUtf8();
    // The full stop is part of the text looked for: it stood right after the placeholder, so the
    // name must have replaced "%2" exactly, with nothing left over behind it.
    EXPECT_NE(text.Find(u"version of Tavrin."), -1) << text.ToUtf8();
}

TEST_F(MainFrame, AQuestionWithACaptionOfItsOwnShowsItInPlaceOfTheProgramsTitle)
{
    // Without a responder a real box opens, and that is needed here, as a responder is handed the
    // text but not the window with its title. The earlier responder is put back after the
    // question.
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
    QString title;
    // The call below blocks until the box is gone, so the look at it is queued beforehand. The
    // zero timer fires in the box's own event loop, reads the title and closes the box, which
    // counts as not answering yes.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        box->close();
    });
    EXPECT_FALSE(frame.AskYesNoCaptioned(2066, CString(u"Change the page size?"), CString(u"Template Size Mismatch")));
    CMessageBox::SetResponder(previous);
    EXPECT_EQ(title.toStdString(), "Template Size Mismatch");
}

TEST_F(MainFrame, MenuItemsAndButtonsShowTheirPromptInTheStatusBarAndTheirToolTip)
{
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    ASSERT_NE(window, nullptr);
    std::map<UINT, QAction*> items = MenuItemsById(window->menuBar());
    ASSERT_TRUE(items.count(57664) && items.count(1529));
    // The About item names the program, not a placeholder.
    EXPECT_EQ(items[57664]->text(), QStringLiteral("&About Tavrin..."));
    EXPECT_EQ(items[57664]->statusTip(), QStringLiteral("Display version information"));
    EXPECT_EQ(items[1529]->statusTip(), QStringLiteral("Show/Hide the Annotation toolbar"));

    struct Case {
        QAction* button;
        const char* status;
        const char* tip;
    };
    CMainFrameToolBars& bars = frame.ToolBars();
    const Case cases[] = {
        { bars.Main().FindButton(1752), "Go to first page", "First Page" },
        { bars.Tools().FindButton(32784), "Text Drawing", "Text" },
        { bars.Tools().FindButton(32780), "Selector", "Selector" },
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.status;
        EXPECT_EQ(c.button->statusTip().toStdString(), c.status);
        EXPECT_EQ(c.button->toolTip().toStdString(), c.tip);
    }
    // Resting on the item puts its text in the status bar; leaving it brings back the panes.
    window->show();
    QCoreApplication::processEvents();
    items[57664]->showStatusText(window->menuBar());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Display version information"));
    // The prompt has the room of the device pane too, not only the message pane's.
    auto* devicePane = window->statusBar()->findChild<QLabel*>(QStringLiteral("pane1"));
    auto* iconPane = window->statusBar()->findChild<QLabel*>(QStringLiteral("pane2"));
    ASSERT_TRUE(devicePane && iconPane);
    // isHidden looks at the pane's own state, while isVisible is true only if the window around it
    // is shown too. That is why the window is shown before the panes are checked.
    EXPECT_TRUE(devicePane->isHidden());
    EXPECT_TRUE(iconPane->isVisible()) << "the panes after it stay";
    // Qt announces a status text with this event, and an empty one says that the pointer has left.
    // It goes to the menu bar, the same widget the text was shown through.
    QStatusTipEvent leave { QString() };
    QCoreApplication::sendEvent(window->menuBar(), &leave);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(devicePane->isHidden());
}

TEST_F(MainFrame, StatusPanesShowZoomWithOneDecimalOnlyBelowAThird)
{
    struct Case {
        double factor;
        const char16_t* text;
    };
    // The pair 0.329 and 0.33 fixes where the decimal goes: the first gives 32.9%, the second
    // already the whole 33%. Each text starts with a space, which is part of what the pane shows.
    const Case cases[]
        = { { 0.25, u" 25.0%" }, { 0.329, u" 32.9%" }, { 0.33, u" 33%" }, { 1.0, u" 100%" }, { 20.0, u" 2000%" } };
    for (const auto& c : cases)
        EXPECT_EQ(CWB2MainFrame::ZoomText(c.factor), CString(c.text)) << c.factor;
    frame.SetStatusZoom(0.5);
    EXPECT_EQ(frame.StatusBar().GetPaneText(CWB2StatusBar::kPaneZoom), CString(u" 50%"));
    EXPECT_EQ(frame.StatusBar().GetCount(), 6);
    frame.OnCurrentPageChanged(2, 5);
    EXPECT_EQ(frame.StatusBar().GetPaneText(CWB2StatusBar::kPanePage), CString(u"Page: 2 of 5"));
}

TEST_F(MainFrame, TheLowResourcesWarningShowsAtMostOnceInFiveMinutes)
{
    std::vector<CString> shown;
    const auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    std::uint64_t now = 1000;
    // The lambda captures now by reference, so assigning to now moves the frame's clock and five
    // minutes pass without waiting.
    frame.SetClock([&] { return now; });
    // The pause counts from the last warning shown, at 1000. At 301000 exactly 300000 ms have
    // passed and it stays quiet; at 301001 it is 300001 and it shows. The step with wParam 0 at
    // that same time must neither show the warning nor start the pause again, or the step after it
    // would fail.
    const struct {
        std::uint64_t at;
        WPARAM wParam;
        bool shows;
    } steps[] = {
        { 1000, 1, true },
        { 2000, 1, false },
        { 301000, 1, false }, // five minutes, not more
        { 301001, 0, false }, // not the background's failure
        { 301001, 1, true },
        { 301002, 1, false },
    };
    for (const auto& step : steps) {
        now = step.at;
        const size_t before = shown.size();
        // The answer is 1 whether or not the warning is shown, so the sender cannot tell from it
        // that the warning was held back.
        EXPECT_EQ(frame.SendMessage(CWB2MainFrame::kLowResourcesMessage, step.wParam, 0), 1);
        EXPECT_EQ(shown.size() - before, step.shows ? 1u : 0u) << step.at << " " << step.wParam;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0],
        CString(u"Warning: Your computer does not have enough resources to display the background image with the "
                u"currently selected zoom factor."));

    // A background whose off-screen bitmap cannot be made, painted on a worker, reaches the window.
    now += CWB2MainFrame::kLowResourcesPauseMs + 1;
    // Returns no bitmap for any size, which brings about the failure the warning is for. The clock
    // was moved past the pause first, as otherwise the warning would be held back like those
    // above.
    CWBBgrBitmap::SetOffscreenAllocator([](int, int) { return std::unique_ptr<Gdiplus::Bitmap>(); });
    // join blocks the window's thread until the painter is done, so the worker must leave its
    // notice in the queue and go on. If it waited for the window to answer, both threads would
    // wait for each other.
    std::thread painter([] { CWBBgrBitmap::RenderPageBackground(nullptr, SWBBackgroundProps(), 100, 100, 1); });
    painter.join();
    CWBBgrBitmap::SetOffscreenAllocator(nullptr);
    bool late = false;
    // WaitForMoreEvents sleeps while nothing happens, so a warning that never comes would hang the
    // loop. The timer's own event wakes it after 20 seconds, and the count below then fails. Two
    // warnings came from the steps, so the third is the painter's.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(20000);
    while (shown.size() < 3 && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(shown.size(), 3u);
    CMessageBox::SetResponder(previous);
}

TEST_F(MainFrame, ThePageViewKeepsTheStoredShareOfEraserMoves)
{
    // 5 is taken as stored. 31 is refused and gives 3, the same as when nothing is stored.
    const struct {
        int stored; // 0: not stored
        int kept;
    } cases[] = { { 0, 3 }, { 5, 5 }, { 31, 3 } };
    for (const auto& c : cases) {
        // The map outlives the round, so the value of the case before has to go, and each case
        // then makes a new view that reads the setting afresh.
        app.ints.clear();
        if (c.stored)
            app.ints[u"KeepEraserPointsRatio"] = c.stored;
        CWBDoc doc(&frame);
        ASSERT_TRUE(doc.OnNewDocument());
        // The child frame is built on the document, so the document is declared first and is
        // destroyed last. The window itself is taken down at the end of each round, before either
        // goes.
        auto child = std::make_unique<CWB2ChildFrame>(doc, std::vector<UINT> {});
        ASSERT_TRUE(child->Create(&frame, doc.GetTitle()));
        const auto* view = dynamic_cast<const CWB2View*>(child->GetPageView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetEraserPointsRatio(), c.kept) << c.stored;
        child->DestroyWindow();
    }
}

// Until the device session brings the calibrated board into use, documents take the board the
// program last used ("Board Options"), so that the first page has the board's shape; the board
// in use is stored for the next start.
TEST_F(MainFrame, DocumentsTakeTheBoardLastUsedUntilTheSessionBringsOneIntoUse)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const struct {
        const char* what;
        std::vector<int> stored; // upper-left x, y, lower-right x, y
        CRect board;
    } cases[] = {
        { "stored", { 0, 0, 8097, 5702 }, CRect(0, 0, 8097, 5702) },
        { "none stored: the screen", {}, CRect(0, 0, screen.width(), screen.height()) },
        { "smaller than any board: the screen", { 0, 0, 300, 200 }, CRect(0, 0, screen.width(), screen.height()) },
    };
    // The stored rectangle counts only as long as no board is in use, so the cases below would
    // prove nothing with the calibration enabled.
    ASSERT_FALSE(frame.Calibration().IsEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char16_t* const names[]
            = { u"CurrentUpperLeftX", u"CurrentUpperLeftY", u"CurrentLowerRightX", u"CurrentLowerRightY" };
        // Each name is erased before it is set, because the second case needs all four to be
        // missing after the first one stored them.
        for (size_t i = 0; i < 4; ++i) {
            app.ints.erase(names[i]);
            if (!c.stored.empty())
                app.ints[names[i]] = c.stored[i];
        }
        CWBDoc doc(&frame);
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetBoardRect(), c.board);
        EXPECT_EQ(doc.GetCurrentPage()->GetWidth(true), c.board.Width());
    }
    // A board comes into use (here the flipchart's): it is the one stored.
    frame.Calibration().Flipchart().SetWidth(1400);
    frame.Calibration().Flipchart().SetHeight(1700);
    frame.Calibration().Flipchart().SetEnabled(true);
    // Choosing the flipchart brings its board into use, and that is the moment the rectangle is
    // stored. Its size and enabled state are set before, since the command works with what is
    // there.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(tavrin_res::ID_CAPTURE_FLIPCHART, 0), 0);
    // The corner stored lies 100 beyond the size set in both directions: 1400 gives 1500 and 1700
    // gives 1800, with the upper left at 0.
    EXPECT_EQ(app.written[u"CurrentLowerRightX"], 1500);
    EXPECT_EQ(app.written[u"CurrentLowerRightY"], 1800);
    EXPECT_EQ(app.written[u"CurrentUpperLeftX"], 0);
    // The whiteboard was not enabled, as asserted at the top, so the switch writes nothing and the
    // map still holds the flipchart's corner.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(tavrin_res::ID_CAPTURE_WHITEBOARD, 0), 0);
    EXPECT_EQ(app.written[u"CurrentLowerRightX"], 1500) << "a board not in use is not stored";
}

// The marker writes on the board whatever the screen shows: ink that comes while a question is
// open is drawn on its page once the question is answered. The device buttons stay held.
TEST_F(MainFrame, BoardInkWrittenWhileAQuestionIsOpenIsDrawnOnceItIsAnswered)
{
    // Whatever asks, as the question to calibrate asks when the session opens: a dialog of the
    // frame, one of no window, a message box.
    enum Kind { kDialogOfTheFrame, kDialogOfNoWindow, kMessageBox };
    for (Kind kind : { kDialogOfTheFrame, kDialogOfNoWindow, kMessageBox }) {
        SCOPED_TRACE(kind);
        CWBDoc doc(&frame);
        ASSERT_TRUE(doc.OnNewDocument());
        auto child = std::make_unique<CWB2ChildFrame>(doc, std::vector<UINT> {});
        ASSERT_TRUE(child->Create(&frame, doc.GetTitle()));
        // Makes this child the active one, so that GetActivePageView below gives its view and the
        // pen samples sent to the frame end up on this document.
        child->MDIActivate();
        auto* view = dynamic_cast<CWB2View*>(frame.GetActivePageView());
        ASSERT_NE(view, nullptr);
        using Phase = void (CWB2MainFrame::*)(SPenSample*, std::int32_t);
        // Pointers to the three pen handlers, which take the same arguments, so that one helper
        // can send any phase of a stroke through the frame as the device would.
        const Phase down = &CWB2MainFrame::OnPenDown, move = &CWB2MainFrame::OnPenMove, up = &CWB2MainFrame::OnPenUp;
        auto pen = [&](Phase phase, double x, double y) {
            SPenSample sample;
            sample.toolId = 1; // a marker sleeve
            sample.x = x;
            sample.y = y;
            (frame.*phase)(&sample, 0);
        };
        // Collected anew on each call, because strokes are added while the test waits. Objects of
        // other kinds on the page are passed over, and without a current page the list is empty.
        auto strokes = [&] {
            std::vector<const CWBStroke*> found;
            const CPage* page = doc.GetCurrentPage();
            for (int i = 0; page && i < page->GetObjectCount(); ++i)
                if (const auto* stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)))
                    found.push_back(stroke);
            return found;
        };
        // A negative index counts from the end: with 2 points, -1 becomes 2 - 1 = 1, the last one.
        auto point = [](const CWBStroke* stroke, int index) {
            const CPointArray& points = stroke->GetSourcePoints();
            const POINTF p = points[index < 0 ? points.GetSize() + index : index];
            return std::pair { p.x, p.y };
        };
        const int pages = doc.GetPageCount();

        // A stroke begun before the question opens.
        pen(down, 100, 100);
        pen(move, 200, 150);
        ASSERT_NE(view->GetStrokeInProgress(), nullptr);
        bool asked = false;
        // Runs while the question is open. The first move and up finish the stroke begun before,
        // the next down and move begin another and leave the pen on the board. New Page from the
        // device and the append command from another program must both do nothing, which the page
        // count shows later.
        auto whileAsked = [&] {
            asked = true;
            pen(move, 300, 200);
            pen(up, 300, 200);
            pen(down, 500, 500);
            pen(move, 600, 600);
            frame.OnDeviceButton(2); // New Page
            frame.SendMessage(GetInterAppMessage(), MakeInterAppWParam(kCmdAppendPage, 0), 1);
        };
        if (kind == kMessageBox) {
            auto previous = CMessageBox::SetResponder(nullptr);
            ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
            // Queued before the box opens and run by the box's own loop, since AfxMessageBox does
            // not return until the box is closed.
            QTimer::singleShot(0, [&] {
                whileAsked();
                QApplication::activeModalWidget()->close();
            });
            AfxMessageBox(u"Would you like to calibrate the capture area?", MB_YESNO | MB_ICONQUESTION);
            CMessageBox::SetResponder(previous);
        } else {
            // The dialog without a parent must hold the pen ink just as the frame's own does, so
            // the frame cannot go by its own child dialogs alone.
            CDialog question(0, kind == kDialogOfTheFrame ? &frame : nullptr);
            QTimer::singleShot(0, [&] {
                whileAsked();
                question.EndDialog(IDNO);
            });
            EXPECT_EQ(question.DoModal(), IDNO);
        }
        // Shows that the callback ran inside the modal loop. Otherwise the checks below would be
        // about ink that was never written.
        ASSERT_TRUE(asked);
        // The stroke of before ended with its own points; the rest waits for the question's
        // caller to be done.
        ASSERT_EQ(strokes().size(), 1u);
        // Nothing has turned the event loop since the question closed, so the page has just the
        // stroke of before, with (100,100) and (200,150).
        EXPECT_EQ(strokes()[0]->GetSourcePoints().GetSize(), 2);
        // The held samples are drawn from the event loop, which WaitUntil keeps running. The three
        // strokes are then (100,100) to (200,150), its continuation from (200,150) to (300,200),
        // and the new one from (500,500), whose pen is still down.
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return strokes().size() == 3; }));
        // Its rest goes on from its last point; the stroke begun meanwhile is still under way.
        EXPECT_EQ(point(strokes()[1], 0), point(strokes()[0], -1));
        EXPECT_EQ(point(strokes()[1], -1), (std::pair { 300.0f, 200.0f }));
        EXPECT_EQ(point(strokes()[2], 0), (std::pair { 500.0f, 500.0f }));
        EXPECT_EQ(view->GetStrokeInProgress(), strokes()[2]);
        EXPECT_EQ(doc.GetPageCount(), pages) << "the buttons pressed meanwhile did nothing";

        // Answered: the pen still down goes on drawing the same stroke; the buttons act again.
        pen(move, 700, 700);
        pen(up, 700, 700);
        ASSERT_EQ(strokes().size(), 3u);
        EXPECT_EQ(point(strokes()[2], -1), (std::pair { 700.0f, 700.0f }));
        EXPECT_EQ(view->GetStrokeInProgress(), nullptr);
        // The same button as during the question, now with its effect: one page more than at the
        // start.
        frame.OnDeviceButton(2);
        EXPECT_EQ(doc.GetPageCount(), pages + 1) << "the buttons act again";
        child->DestroyWindow();
    }
}

// Held ink goes on the page it was written on, whatever the dialog's answer did to the pages;
// where that page is gone, the person is told that ink was not captured.
TEST_F(MainFrame, HeldBoardInkGoesOnThePageItWasWrittenOnOrIsSaidToBeLost)
{
    // The change in meanwhile is made after DoModal has returned and before the event loop turns
    // again, so it hits the document while the ink is still held.
    const struct {
        const char* what;
        std::function<void(CWBDoc&)> meanwhile; // what the dialog's caller does once it is answered
        bool drawn;
    } cases[] = {
        { "another page shown", [](CWBDoc& doc) { doc.AppendNewPage(); }, true },
        { "its page deleted", [](CWBDoc& doc) { doc.DeletePageById(doc.GetCurrentPage()->GetPageId(), true); }, false },
        { "the document given up for a new one", [](CWBDoc& doc) { doc.StartNewDocument(); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWBDoc doc(&frame);
        ASSERT_TRUE(doc.OnNewDocument());
        doc.AppendNewPage(); // two pages, so that one may be deleted
        // Back to the first page, so that the ink is written there and the page added last is the
        // other one.
        doc.GoToPage(0, true, false, true);
        auto child = std::make_unique<CWB2ChildFrame>(doc, std::vector<UINT> {});
        ASSERT_TRUE(child->Create(&frame, doc.GetTitle()));
        child->MDIActivate();
        const CPage* written = doc.GetCurrentPage();
        // The serial number is copied because the page itself may be gone by the time the strokes
        // are counted. After meanwhile the page pointer must not be followed any more; the number
        // can still be compared.
        const std::uint64_t writtenSerial = written->GetSerial();
        std::vector<CString> told;
        // Installed before the dialog opens and removed at the end of the round, so each message
        // about lost ink is gathered and answered at once, without a box that would stop the test.
        auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
            told.push_back(text);
            return IDOK;
        });
        CDialog question(0, &frame);
        QTimer::singleShot(0, [&] {
            // One whole stroke at height 300: down at 100, then move and up at 400. It begins and
            // ends while the dialog is open, so every sample of it is held.
            for (auto [phase, x] : { std::pair { &CWB2MainFrame::OnPenDown, 100.0 },
                     std::pair { &CWB2MainFrame::OnPenMove, 400.0 }, std::pair { &CWB2MainFrame::OnPenUp, 400.0 } }) {
                SPenSample sample;
                sample.toolId = 1;
                sample.x = x;
                sample.y = 300;
                (frame.*phase)(&sample, 0);
            }
            question.EndDialog(IDOK);
        });
        question.DoModal();
        c.meanwhile(doc);
        // DoModal returning is not yet the end of the hold: the frame lets go a little later, and
        // releasing the ink has to wait for that.
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return !frame.IsHeldByModalDialog(); }));
        frame.ReleaseHeldBoardInk(); // as before a save; the posted one finds nothing left
        QCoreApplication::processEvents();
        int strokesOnIt = 0;
        // Goes through the pages the document has now. A stroke on a page with another serial
        // fails at once; those on the right page are counted, so ink drawn twice would show as 2.
        for (const CPage* page : doc.GetAllPages()) {
            for (int i = 0; i < page->GetObjectCount(); ++i) {
                const bool stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)) != nullptr;
                EXPECT_FALSE(stroke && page->GetSerial() != writtenSerial) << "ink on another page";
                strokesOnIt += stroke ? 1 : 0;
            }
        }
        EXPECT_EQ(strokesOnIt, c.drawn ? 1 : 0);
        // Where the ink is drawn there is nothing to wait for and the condition holds at once.
        // Where it is lost, the message may come after the release, so the loop is kept running
        // until it does.
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return c.drawn || !told.empty(); }));
        // One message for the whole of the lost ink, not one for each of the three samples.
        EXPECT_EQ(told.size(), c.drawn ? 0u : 1u);
        if (!told.empty()) {
            EXPECT_EQ(told[0], CStringTable::Instance().Get(tavrin_res::IDS_BOARD_INK_NOT_CAPTURED));
        }
        CMessageBox::SetResponder(previous);
        child->DestroyWindow();
    }
}

// A document opened from the command line gets the default colours and widths; the page view
// keeps the tool it had, so the first stroke on the board is the marker's, not the highlighter's.
TEST_F(MainFrame, DefaultToolSettingsLeaveThePageViewItsTool)
{
    CWBDoc doc(&frame);
    ASSERT_TRUE(doc.OnNewDocument());
    auto child = std::make_unique<CWB2ChildFrame>(doc, std::vector<UINT> {});
    ASSERT_TRUE(child->Create(&frame, doc.GetTitle()));
    auto* view = dynamic_cast<CWB2View*>(child->GetPageView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(frame.GetActivePageView(), view);
    // Two tools are tried because one alone could match by chance: if the defaults chose a fixed
    // tool, at least one of the two rounds would see the tool change.
    for (UINT tool : { CWB2View::kCmdMarker, CWB2View::kCmdEraser }) {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(tool, 0), 0);
        const int before = view->GetTool();
        frame.SelectDefaultTools();
        EXPECT_EQ(view->GetTool(), before) << tool;
    }
    child->DestroyWindow();
}

TEST_F(MainFrame, AnOtherColourPickedForAPenIsItsColourAgainAfterARestart)
{
    // As the colour dialog left them: the fourth pen's entry and the pen in use.
    app.strings[u"Pen line color.3"] = u"10 20 30";
    app.ints[u"Pen line color index"] = 3;
    // The fixture's frame was loaded before these settings were there, so a second one stands for
    // the restart. It uses the class SetUp registered and is destroyed before TearDown takes that
    // away.
    CWB2MainFrame restarted;
    ASSERT_TRUE(restarted.LoadFrame(128));
    // Entries count from 0, so index 3 is the fourth pen. The palette must hold the stored colour
    // and the tool settings must pick it up through the stored index.
    EXPECT_EQ(restarted.Palette().Colour(CColorPalette::kPen, 3), RGB(10, 20, 30));
    EXPECT_EQ(restarted.ToolBars().Settings().GetPenColor(), RGB(10, 20, 30)) << "the marker draws with it";
    restarted.DestroyWindow();
}

TEST(ColorPalette, StoredColoursReplaceDefaultsOnlyWhenTheyAreThreeBytes)
{
    std::map<std::u16string, CString> stored = {
        { u"Pen line color.0", u"10 20 30" }, { u"Pen line color.1", u"10 20" }, // too few
        { u"Highlighter line color.3", u"0 0 256" }, // out of range
        { u"Shape line color.7", u"1 2 3 4" }, // too many
        { u"Shape line color.2", u" 255 0  0 " }, { u"Pen line color.4", u"1 1 1" }, // no such entry
    };
    CColorPalette palette;
    // The palette asks for each entry by its name, and an empty answer means that nothing is
    // stored, so the default stays.
    palette.Load([&](const CString& name) {
        auto it = stored.find(name.str());
        return it == stored.end() ? CString() : it->second;
    });
    EXPECT_EQ(palette.Colour(CColorPalette::kPen, 0), RGB(10, 20, 30));
    // A refused text leaves the default of that entry alone and does not touch its neighbours. The
    // values are COLORREFs, with red in the lowest byte: 0xFFFF00 is full blue and green without
    // red.
    EXPECT_EQ(palette.Colour(CColorPalette::kPen, 1), 0x008000u);
    EXPECT_EQ(palette.Colour(CColorPalette::kHighlighter, 3), 0xFFFF00u);
    EXPECT_EQ(palette.Colour(CColorPalette::kShape, 7), 0xFFFFFFu);
    EXPECT_EQ(palette.Colour(CColorPalette::kShape, 2), RGB(255, 0, 0));
    // Eight entries make 7 the last index, so the refused text with four numbers belonged to an
    // entry that does exist.
    EXPECT_EQ(palette.Colours(CColorPalette::kShape).size(), 8u);
}

// A recorder whose state hangs on one flag: while mayClose is false it reports that it is
// recording and refuses to close, and setting it turns both round. It counts how often it was
// asked to close and keeps the host it was given, for the test to compare.
class FakeRecorder : public IScreenRecorder {
public:
    bool mayClose = false;
    int closeAsked = 0;
    IRecorderHost* callback = nullptr;
    bool Close() override
    {
        ++closeAsked;
        return mayClose;
    }
    QWidget* GetToolBar(CWnd&) override { return new QWidget; }
    bool IsRecording() const override { return !mayClose; }
    void Start(CWnd&, int) override { }
    void Stop(CWnd&) override { }
    void SetCallbackInterface(IRecorderHost* c) override { callback = c; }
    void SetParentWnd(CWnd*) override { }
    void SetRegLocation(const CString&) override { }
};

TEST(ScreenRecorder, ABuildWithoutRecorderHasNoneAndARecorderThatIsRecordingKeepsTheProgramOpen)
{
    RecordingApp app;
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    {
        // Loaded before a factory is installed, to show that a frame without a recorder also has
        // no band for one. It is gone before the next frame is made.
        CWB2MainFrame plain;
        ASSERT_TRUE(plain.LoadFrame(128));
        EXPECT_EQ(plain.GetRecorder(), nullptr);
        EXPECT_EQ(plain.GetWidget()->findChild<QToolBar*>(QStringLiteral("recorderBand")), nullptr);
        plain.DestroyWindow();
    }

    FakeRecorder* recorder = nullptr;
    // The frame owns the recorder, and the test keeps a plain pointer to steer it. That pointer is
    // good only as long as the frame keeps the recorder, so it is not used after the close that
    // succeeds.
    auto previous = SetScreenRecorderFactory([&](int captureType) -> std::unique_ptr<IScreenRecorder> {
        EXPECT_EQ(captureType, 0);
        auto made = std::make_unique<FakeRecorder>();
        recorder = made.get();
        return made;
    });
    CWB2MainFrame frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    app.m_pMainWnd = &frame;
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->callback, static_cast<IRecorderHost*>(&frame));
    EXPECT_NE(frame.GetWidget()->findChild<QToolBar*>(QStringLiteral("recorderBand")), nullptr);

    // The frame asks the recorder before it closes. A refusal leaves the window standing, and the
    // same message goes through once the recorder agrees.
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(recorder->closeAsked, 1);
    EXPECT_NE(frame.m_hWnd, 0u) << "the recording keeps the program open";
    recorder->mayClose = true;
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(frame.m_hWnd, 0u);
    // The frame's window is gone by now, so the application must not go on pointing to it.
    app.m_pMainWnd = nullptr;
    SetScreenRecorderFactory(previous);
    CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
}

TEST(ToolPresets, ColourListsWrittenAreReadBackAndTheTablesHoldTheirPresets)
{
    std::map<std::u16string, CString> stored;
    const COLORREF written[] = { RGB(255, 0, 0), RGB(0, 128, 255), RGB(1, 2, 3), RGB(0, 0, 0) };
    // The list is written as one text per colour, named after the list with a dot and the index,
    // "Pen line color.0" to ".3". The same map then answers the reading, so both sides have to
    // build the same names.
    WriteProfileColorList(
        u"Pen line color", written, [&](const CString& name, const CString& value) { stored[name.str()] = value; });
    // The text written ends with a space, so the parser has to put up with one at the end; the
    // texts below test that on its own.
    EXPECT_EQ(stored[u"Pen line color.0"], CString(u"255 0 0 "));
    COLORREF read[4] = {};
    ReadProfileColorList(u"Pen line color", read, [&](const CString& name) { return stored[name.str()]; });
    EXPECT_TRUE(std::equal(std::begin(read), std::end(read), std::begin(written)));
    // RGB puts red in the lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(read[0], 0x0000FFu);
    // A stored colour damaged or edited by hand is kept out, never wrapped into the range.
    const struct {
        // 4294967296 is 2 to the 32nd and would become 0 if cut to 32 bits; 4294967551 would
        // become 255. Both would then look like good bytes, so the range has to be checked before
        // any narrowing. Spaces and tabs both separate numbers, and anything after the third
        // number other than blanks is refused.
        const char16_t* stored;
        std::optional<COLORREF> colour;
    } texts[] = { { u" 1 2 3 ", RGB(1, 2, 3) }, { u"1\t2 3", RGB(1, 2, 3) }, { u"1 2", std::nullopt },
        { u"1 2 3 4", std::nullopt }, { u"1 2 256", std::nullopt }, { u"-1 2 3", std::nullopt },
        { u"4294967296 0 0", std::nullopt }, { u"0 0 4294967551", std::nullopt }, { u"1 2 3x", std::nullopt } };
    for (const auto& t : texts) {
        // A value none of the good texts gives, so that the comparison below also shows that a
        // refused text leaves the output as it was.
        COLORREF colour = 0x123456;
        const bool ok = ParseProfileColour(CString(t.stored), colour);
        EXPECT_EQ(ok, t.colour.has_value()) << CString(t.stored).ToUtf8();
        EXPECT_EQ(colour, t.colour.value_or(0x123456)) << CString(t.stored).ToUtf8();
    }

    ASSERT_EQ(ShapePresetTable().size(), 8u);
    EXPECT_EQ(ShapePresetTable()[5].type, 1);
    EXPECT_EQ(ShapePresetTable()[5].subtype, 5);
    EXPECT_TRUE(ShapePresetTable()[5].transparent);
    EXPECT_EQ(ShapePresetTable()[7].alpha, 255);
    EXPECT_EQ(std::vector<int>(ShapeLineWidthTable().begin(), ShapeLineWidthTable().end()),
        (std::vector<int> { 3, 6, 10, 20 }));
}

TEST(MainFramePlacement, OnlyFourNumbersRestoreTheWindowsRectangleElseTheWindowFitsTheScreen)
{
    struct Case {
        const char16_t* stored;
        bool restored;
    };
    // 4294967396 is 2 to the 32nd plus 100 and would pass for 100 if it wrapped. In the last case
    // each number fits an int, but the width from -2147483648 to 2147483647 is 4294967295 and does
    // not.
    const Case cases[] = {
        { u"100,50,900,650", true },
        { u"100,50,900", false },
        { u"100,50,900,650,7", false },
        { u"a,b,c,d", false },
        // A settings file damaged or edited by hand: numbers that overflow an int, or whose
        // width would, are no rectangle.
        { u"100,50,4294967396,650", false },
        { u"-2147483648,50,2147483647,650", false },
    };
    // The maximised state checked below depends on a screen too low for the first start's window.
    // On one with 816 or more available lines the refused cases would fail for another reason, so
    // the test stops here.
    ASSERT_LT(QGuiApplication::primaryScreen()->availableSize().height(), 768 + 48);
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    for (const auto& c : cases) {
        // A new application for each case, with the setting in place before LoadFrame, which is
        // when the frame reads it.
        RecordingApp app;
        app.strings[u"WindowPlacement"] = c.stored;
        CWB2MainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        QRect geometry = frame.GetWidget()->geometry();
        // The text holds left, top, right and bottom, while QRect takes a width and a height: 900
        // - 100 = 800 and 650 - 50 = 600.
        EXPECT_EQ(geometry == QRect(100, 50, 800, 600), c.restored) << CString(c.stored).ToUtf8();
        // Without a stored rectangle the first start's window, 1024 x 768 with its frame, does
        // not fit the test screen: it fills the screen instead (a stored one is the person's).
        EXPECT_EQ(frame.GetWidget()->isMaximized(), !c.restored) << CString(c.stored).ToUtf8();
        frame.DestroyWindow();
    }
    CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
}

} // namespace

TEST(ScreenRecorder, TheLibraryRecorderPutsItsBarInTheMainWindowAndGetsNoFrameWithoutAPage)
{
    RecordingApp app;
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    // The recorder from the library takes the place of the fake one. The braces after this make
    // sure that the frame is gone before the factory is put back and the window class is
    // unregistered.
    auto previous = SetScreenRecorderFactory(CreateKelvraScreenRecorder);
    {
        CWB2MainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
        ASSERT_NE(frame.GetRecorder(), nullptr);
        auto* band = frame.GetWidget()->findChild<QToolBar*>(QStringLiteral("recorderBand"));
        ASSERT_NE(band, nullptr);
        EXPECT_FALSE(band->findChildren<QWidget*>().isEmpty());
        EXPECT_FALSE(frame.GetRecorder()->IsRecording());
        EXPECT_FALSE(band->isHidden());
        // The same command shows and hides the band, so it is sent twice and the second time must
        // bring the band back.
        frame.SendMessage(WM_COMMAND, kShowRecorderCommand);
        EXPECT_TRUE(band->isHidden()) << "View > Recorder hides the band";
        frame.SendMessage(WM_COMMAND, kShowRecorderCommand);
        EXPECT_FALSE(band->isHidden());
        // The frame's one-second tick, delivered while nothing is being recorded; the recorder and
        // the frame have to take it without a page to work on.
        frame.SendMessage(WM_TIMER, CWB2MainFrame::kSecondTimer);
        // Room for 16 x 8 pixels of 32 bits each. No document is open, so there is no page to draw
        // and the call has to say so by returning false.
        std::vector<std::uint32_t> bits(16 * 8, 0x12345678);
        EXPECT_FALSE(frame.GetFrameImage(bits.data(), 16, 8));
        // Unlike the fake recorder above, this one is not recording, so the first request to close
        // goes through.
        frame.SendMessage(WM_CLOSE);
        EXPECT_EQ(frame.m_hWnd, 0u);
        app.m_pMainWnd = nullptr;
    }
    SetScreenRecorderFactory(previous);
    CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
}
