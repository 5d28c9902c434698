#include "platform/ui/CmdUI.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include "platform/system/testing/EventWait.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <string>

namespace {

// Each target of the route records which commands reached it.
std::string g_trace;
// Whether command 31 is on, as a tool or a toggle the document keeps.
bool g_on31 = false;
// Whether command 60 (Delete) has something to act on, as a click on an object makes it.
bool g_can60 = false;

class TestDocument : public CDocument {
public:
    TestDocument()
    {
        MapCommand(20, [] { g_trace += "doc20 "; });
        MapCommand(30, [] { g_trace += "doc30 "; });
        MapUpdateCommandUI(30, [](CCmdUI* ui) { ui->SetCheck(1); });
        MapCommand(31, [] {});
        MapUpdateCommandUI(31, [](CCmdUI* ui) { ui->SetCheck(g_on31 ? 1 : 0); });
    }
};

class TestView : public CView {
public:
    TestView()
    {
        MapCommand(10, [] { g_trace += "view10 "; });
        MapUpdateCommandUI(10, [](CCmdUI* ui) { ui->Enable(FALSE); });
    }
};

class TestFrame : public CFrameWnd {
public:
    TestFrame()
    {
        MapCommand(20, [] { g_trace += "frame20 "; }); // the document comes first
        MapCommandRange(40, 45, [](UINT id) { g_trace += "frame" + std::to_string(id) + " "; });
        MapCommand(60, [] { g_trace += "frame60 "; });
        MapUpdateCommandUI(60, [](CCmdUI* ui) { ui->Enable(g_can60); });
    }
};

class TestApp : public CWinApp {
public:
    TestApp()
    {
        MapCommand(50, [] { g_trace += "app50 "; });
    }
};

class CommandRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        CStringTable::Instance().Add(128, u"Route test\nDoc");
        ASSERT_TRUE(frame.LoadFrame(128));
        ASSERT_TRUE(view.CreateEx(0, CString(), CString(), WS_CHILD, CRect(0, 0, 10, 10), &frame, 0xE900));
        view.SetDocument(&document);
        frame.SetActiveView(&view);
        app.m_pMainWnd = &frame;
    }
    TestApp app;
    TestDocument document;
    TestFrame frame;
    TestView view;
};

TEST_F(CommandRouting, CommandsGoViewDocumentFrameApplication)
{
    EXPECT_EQ(frame.GetWindowText(), CString(u"Route test"));
    struct Case {
        UINT id;
        bool handled;
        const char* trace;
    };
    const Case cases[] = {
        { 10, true, "view10 " },
        { 20, true, "doc20 " },
        { 42, true, "frame42 " },
        { 46, false, "" },
        { 50, true, "app50 " },
        { 99, false, "" },
    };
    for (const auto& c : cases) {
        g_trace.clear();
        EXPECT_EQ(frame.ExecuteCommand(c.id), c.handled) << c.id;
        EXPECT_EQ(g_trace, c.trace) << c.id;
    }
    // Through WM_COMMAND as a menu choice sends it.
    g_trace.clear();
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(20, 0), 0);
    EXPECT_EQ(g_trace, "doc20 ");
}

TEST_F(CommandRouting, WithoutAnActiveViewTheDocumentIsOffTheRoute)
{
    frame.SetActiveView(nullptr);
    EXPECT_TRUE(frame.ExecuteCommand(20));
    EXPECT_EQ(g_trace, "frame20 ");
    EXPECT_FALSE(frame.ExecuteCommand(30));
}

TEST_F(CommandRouting, IdleUpdatesEnableAndCheckTheFrameItems)
{
    QAction viewItem, docItem, frameItem, orphanItem;
    frame.AddCommandAction(10, &viewItem);
    frame.AddCommandAction(30, &docItem);
    frame.AddCommandAction(42, &frameItem);
    frame.AddCommandAction(77, &orphanItem);
    app.RunIdle();
    EXPECT_FALSE(viewItem.isEnabled()); // its update handler disables it
    EXPECT_TRUE(docItem.isEnabled()); // update handler set only the check
    EXPECT_TRUE(docItem.isChecked());
    EXPECT_TRUE(frameItem.isEnabled()); // has a command handler
    EXPECT_FALSE(orphanItem.isEnabled()); // no handler anywhere on the route

    // Choosing an item posts its command to the frame.
    frameItem.trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_trace, "frame42 ");
}

TEST_F(CommandRouting, AnItemWithACheckStateShowsItsBoxBeforeItWasEverChecked)
{
    // A menu of tools looks alike for those used before and those never used.
    QAction item;
    frame.AddCommandAction(31, &item);
    for (const bool on : { false, true, false }) {
        g_on31 = on;
        app.RunIdle();
        EXPECT_TRUE(item.isCheckable());
        EXPECT_EQ(item.isChecked(), on);
    }
    g_on31 = false;
}

TEST_F(CommandRouting, AKeyFindsItsItemAsTheRouteHasItWhenTheKeyArrives)
{
    // A click changes what a command can do, and no idle update follows it before the key.
    app.InstallFilters();
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    ASSERT_NE(window, nullptr);
    const SMenuEntry table[] = { MenuPopup(u"&Edit"), MenuItem(60, u"D&elete\tDel"), MenuEnd() };
    BuildMenuBar(frame, *window->menuBar(), table);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == window; }, 5000));
    struct Case {
        bool atIdle;
        bool atKey;
    };
    for (const Case c : { Case { false, true }, Case { true, false }, Case { true, true }, Case { false, false } }) {
        g_trace.clear();
        g_can60 = c.atIdle;
        app.RunIdle();
        g_can60 = c.atKey;
        QTest::keyClick(window, Qt::Key_Delete);
        // The item posts its command; a marker posted after it tells when the queue got there.
        bool reached = false;
        QMetaObject::invokeMethod(
            window, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return reached; }, 5000));
        EXPECT_EQ(g_trace, c.atKey ? "frame60 " : "") << "enabled at idle " << c.atIdle << ", at the key " << c.atKey;
    }
    g_can60 = false;
    window->hide();
}

} // namespace
