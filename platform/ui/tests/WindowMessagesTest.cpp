/*
 * Drives real windows through the Qt event loop to check messages, timers, closing, window
 * classes, drawing and the application loop. Most tests create a CWnd or a small subclass, act on
 * it by handle or method, and let Qt deliver what was queued with PumpMessagesUntil or a single
 * processEvents call. RecordingWnd is the shared probe whose vectors are compared afterwards. The
 * tests also share the message pump, the class registry and the registered message ids of the
 * process, so a test must leave no class or pending quit behind for the next one.
 */
#include "platform/gdi/DC.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndClassRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Runs the Qt loop until the condition holds or a generous limit passes; the
// limit only keeps a broken test from hanging, nothing is timed.
template <typename Pred> bool PumpMessagesUntil(Pred done) { return kavro::tests::WaitUntil(done, 10000); }

// A probe window that notes what reaches it. Its vectors have no lock, so they may be touched on
// the UI thread only; a worker thread gets the handle, not the object.
class RecordingWnd : public CWnd {
public:
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Taken while the message is being delivered, so it tells where the handler ran, not where
        // the message was posted.
        bool onUiThread;
    };
    std::vector<Entry> log;
    std::vector<UINT_PTR> timers;
    int destroyed = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Messages below WM_USER, which creation and showing may bring, are left out so that tests
        // can compare exact counts.
        if (message >= WM_USER)
            log.push_back({ message, wParam, lParam, CMessagePump::Instance().IsUIThread() });
        // The base sees each message, logged or not, so its own handling still takes place.
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
    void OnDestroy() override { ++destroyed; }
};

TEST(WindowMessages, PostsFromOtherThreadsArriveInOrderOnTheUiThread)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), u"w", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 80), nullptr, 0));
    // The worker captures this plain value, so it never reaches into the window object.
    HWND hwnd = wnd.m_hWnd;
    ASSERT_NE(hwnd, 0u);

    constexpr int kCount = 200;
    std::thread worker([hwnd] {
        // The two parameters run in opposite directions, so the last post carries 199 and -199.
        // That shows a swapped pair, a lost sign or a changed order.
        for (int i = 0; i < kCount; ++i)
            ::PostMessage(hwnd, WM_APP + 5, WPARAM(i), LPARAM(-i));
    });
    // The UI thread is blocked here, so all 200 posts are queued before the first is delivered. It
    // also shows that posting does not wait for the receiver.
    worker.join();
    // An ASSERT, because the loop below indexes the log up to 199.
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.log.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(wnd.log[i].message, WM_APP + 5u);
        EXPECT_EQ(wnd.log[i].wParam, WPARAM(i));
        EXPECT_EQ(wnd.log[i].lParam, LPARAM(-i));
        EXPECT_TRUE(wnd.log[i].onUiThread);
    }
}

TEST(WindowMessages, SendFromAnotherThreadRunsOnTheUiThreadAndReturnsTheResult)
{
    class Answering : public CWnd {
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // The answer carries the thread check with it: 21 gives 42 on the UI thread and -1 on
            // any other.
            if (message == WM_APP + 1)
                return CMessagePump::Instance().IsUIThread() ? LRESULT(wParam * 2) : -1;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), u"w", 0, CRect(0, 0, 10, 10), nullptr, 0));
    std::atomic<LRESULT> result = 0;
    std::atomic<bool> finished = false;
    std::thread worker([&, hwnd = wnd.m_hWnd] {
        // The send returns only once the window has answered, so finished is set after the result
        // is stored.
        result = ::SendMessage(hwnd, WM_APP + 1, 21, 0);
        finished = true;
    });
    // Pumping has to come before the join. The worker waits for an answer that only this thread
    // can give, so joining first would leave both waiting.
    PumpMessagesUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(result.load(), 42);
}

TEST(WindowMessages, MessagesToADestroyedWindowAreDropped)
{
    auto wnd = std::make_unique<RecordingWnd>();
    ASSERT_TRUE(wnd->CreateEx(0, CString(), u"w", 0, CRect(0, 0, 10, 10), nullptr, 0));
    HWND hwnd = wnd->m_hWnd;
    // Accepted while the window still exists, so the message is in the queue when the window is
    // destroyed.
    EXPECT_TRUE(::PostMessage(hwnd, WM_APP + 9));
    EXPECT_TRUE(wnd->DestroyWindow());
    EXPECT_EQ(wnd->destroyed, 1);
    EXPECT_FALSE(::IsWindow(hwnd));
    // Already queued: silently dropped. New posts fail.
    EXPECT_FALSE(::PostMessage(hwnd, WM_APP + 9));
    EXPECT_EQ(::SendMessage(hwnd, WM_APP + 9), 0);
    // Gives the message queued before the destruction its chance to arrive; only after this turn
    // does an empty log prove anything.
    QCoreApplication::processEvents();
    EXPECT_TRUE(wnd->log.empty());
    EXPECT_FALSE(wnd->DestroyWindow()); // twice is harmless
}

TEST(WindowMessages, PostedCallsRunInOrderAndGoWithTheirWindowObject)
{
    // Each call appends its own number, so the vector shows both which calls ran and in what
    // order.
    std::vector<int> ran;
    auto kept = std::make_unique<RecordingWnd>();
    auto gone = std::make_unique<RecordingWnd>();
    for (CWnd* wnd : { static_cast<CWnd*>(kept.get()), static_cast<CWnd*>(gone.get()) })
        ASSERT_TRUE(wnd->CreateEx(0, CString(), u"w", 0, CRect(0, 0, 10, 10), nullptr, 0));
    kept->PostCall([&] { ran.push_back(1); });
    gone->PostCall([&] { ran.push_back(2); });
    // A call that ends the object it was posted by, then one posted after it.
    kept->PostCall([&] { kept.reset(); });
    // The same object that kept owns. This call is queued behind the one that resets kept, so the
    // object is gone when its turn comes and 3 is not added.
    RecordingWnd* later = kept.get();
    later->PostCall([&] { ran.push_back(3); });
    // The window object goes before the event loop turns; its widget lingers a turn longer.
    gone.reset();
    ASSERT_TRUE(PumpMessagesUntil([&] { return kept == nullptr; }));
    // One more turn, in which calls 2 and 3 would show up if they had outlived their objects.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int> { 1 }) << "no call runs on a window object that is gone";
    CWnd unmade;
    unmade.PostCall([&] { ran.push_back(4); });
    // ran holds one number so far, so a size of 2 means that the call posted on the window without
    // a handle has run.
    ASSERT_TRUE(PumpMessagesUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.back(), 4) << "a call needs no window, only the object";
}

TEST(WindowMessages, HandlesAreUniqueAndNeverZero)
{
    // Keeps all fifty objects to the end, so live windows and destroyed ones are mixed while new
    // handles are given out.
    std::vector<std::unique_ptr<CWnd>> windows;
    std::set<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        windows.push_back(std::make_unique<CWnd>());
        ASSERT_TRUE(windows.back()->CreateEx(0, CString(), CString(), 0, CRect(0, 0, 5, 5), nullptr, 0));
        HWND h = windows.back()->m_hWnd;
        EXPECT_NE(h, 0u);
        // insert reports false for a value already in the set, so a handle used twice fails here
        // even if its first window is gone.
        EXPECT_TRUE(seen.insert(h).second);
        EXPECT_TRUE(kavro::CSessionHandles::IsLocal(h)); // a handle of this process in the session
        if (i % 2)
            windows.back()->DestroyWindow(); // a freed handle is not handed out again
    }
}

TEST(WindowMessages, TimersFireByIdUntilKilled)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), u"t", 0, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(wnd.SetTimer(114, 1), 114u);
    EXPECT_EQ(wnd.SetTimer(120, 1), 120u);
    // Two ticks of 114 show that a timer repeats, and one of 120 that both run side by side.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return std::count(wnd.timers.begin(), wnd.timers.end(), 114u) >= 2
            && std::count(wnd.timers.begin(), wnd.timers.end(), 120u) >= 1;
    }));
    EXPECT_TRUE(wnd.KillTimer(114));
    EXPECT_FALSE(wnd.KillTimer(114));
    QCoreApplication::processEvents(); // a tick already queued may still land
    // Cleared after the extra turn, so a late tick of the killed timer is not counted below.
    wnd.timers.clear();
    // The live timer serves as the clock. Both had the same interval, so 114 would have ticked
    // during three ticks of 120 if it were still running.
    PumpMessagesUntil([&] { return std::count(wnd.timers.begin(), wnd.timers.end(), 120u) >= 3; });
    EXPECT_EQ(std::count(wnd.timers.begin(), wnd.timers.end(), 114u), 0);
    CWnd none;
    EXPECT_EQ(none.SetTimer(1, 10), 0u); // no window, no timer
}

TEST(WindowMessages, ATimerOrWindowMayEndItselfFromItsOwnHandler)
{
    // A one-shot timer killed in its handler, and a window destroyed by its
    // own timer: both while Qt is delivering to them.
    class OneShot : public CWnd {
    public:
        int ticks = 0;

    protected:
        void OnTimer(UINT_PTR id) override
        {
            // Counted before anything is ended, so the tick that destroys the window is in the
            // total as well.
            ++ticks;
            KillTimer(id);
            // Timer 1 ends only itself and leaves the window for the second half of the test;
            // timer 2 ends both.
            if (id == 2)
                DestroyWindow();
        }
    } wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), 0, CRect(0, 0, 5, 5), nullptr, 0));
    wnd.SetTimer(1, 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.ticks == 1; }));
    wnd.SetTimer(2, 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.m_hWnd == 0; }));
    // Lets anything still queued for the dead window arrive. The total stays 2, one tick from each
    // timer.
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.ticks, 2);
}

TEST(WindowMessages, ClosingByTheUserSendsCloseAndTheWindowDecides)
{
    class Closable : public CWnd {
    public:
        bool refuse = true;
        int closes = 0;

    protected:
        void OnClose() override
        {
            // Counted before the decision, so a refused close shows up too.
            ++closes;
            // The base handler is what destroys the window; leaving it out is how a window refuses
            // to close.
            if (!refuse)
                CWnd::OnClose();
        }
    } wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    wnd.GetWidget()->close();
    EXPECT_EQ(wnd.closes, 1);
    EXPECT_NE(wnd.m_hWnd, 0u);
    // Qt hides a widget whose close event is accepted, so a refusal has to leave the window
    // visible and not just keep its handle.
    EXPECT_TRUE(wnd.IsWindowVisible());
    wnd.refuse = false;
    wnd.GetWidget()->close();
    EXPECT_EQ(wnd.closes, 2);
    EXPECT_EQ(wnd.m_hWnd, 0u);
    QCoreApplication::processEvents(); // the widget goes once Qt is done with it
}

TEST(WindowMessages, RegisteredMessagesKeepTheirIdAcrossCallsAndCase)
{
    UINT pen = RegisterWindowMessage(u"KavroMouseMessage23c_8x");
    UINT inter = RegisterWindowMessage(u"KavroInterAppCommMsg");
    // Registered ids come from a range of their own, which keeps them apart from the fixed WM_APP
    // numbers used in the other tests.
    EXPECT_GE(pen, kFirstRegisteredMessage);
    EXPECT_LE(pen, kLastRegisteredMessage);
    EXPECT_NE(pen, inter);
    EXPECT_EQ(RegisterWindowMessage(u"KavroMouseMessage23c_8x"), pen);
    EXPECT_EQ(RegisterWindowMessage(u"kavromousemessage23C_8X"), pen);
    EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST(WindowMessages, MappedHandlersTakeMessagesBeforeTheDefault)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), 0, CRect(0, 0, 5, 5), nullptr, 0));
    UINT id = RegisterWindowMessage(u"TestMappedMessage");
    // The handler's return value becomes the result of the send: 3 and 4 give 7. The neighbouring
    // id has no handler and falls through to the default, which gives 0.
    wnd.MapMessage(id, [](WPARAM w, LPARAM l) { return LRESULT(w + WPARAM(l)); });
    EXPECT_EQ(wnd.SendMessage(id, 3, 4), 7);
    EXPECT_EQ(wnd.SendMessage(id + 1, 3, 4), 0);
}

TEST(WindowClasses, CreationNeedsARegisteredClassAndFindWindowFindsIt)
{
    auto& classes = CWndClassRegistry::Instance();
    CWnd early;
    // A class name must be registered before a window can use it, and a failed creation leaves the
    // handle at 0. The other tests pass an empty class name, which needs no registration.
    EXPECT_FALSE(early.CreateEx(0, u"TestFrameClass", u"x", 0, CRect(0, 0, 5, 5), nullptr, 0));
    EXPECT_EQ(early.m_hWnd, 0u);
    ASSERT_TRUE(classes.Register(u"TestFrameClass"));
    EXPECT_FALSE(classes.Register(u"testframeclass")); // class names ignore case

    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, u"TestFrameClass", u"Title", 0, CRect(0, 0, 5, 5), nullptr, 0));
    EXPECT_EQ(CWnd::FindWindow(u"TESTFRAMECLASS"), &frame);
    CString other(u"Other");
    // When a title is given it must match as well; this window is called "Title", so the search
    // finds nothing.
    EXPECT_EQ(CWnd::FindWindow(u"TestFrameClass", &other), nullptr);
    // Destroyed while the class is still registered, so the next search fails for want of a
    // window, not of a class.
    frame.DestroyWindow();
    EXPECT_EQ(CWnd::FindWindow(u"TestFrameClass"), nullptr);
    // The registry outlives the test, so the name is given back here; a second removal finds
    // nothing and returns false.
    EXPECT_TRUE(classes.Unregister(u"TestFrameClass"));
    EXPECT_FALSE(classes.Unregister(u"TestFrameClass"));
}

TEST(WindowClasses, ChildWindowsGoWithTheirParentAndAreFoundById)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, CString(), CString(), 0, CRect(0, 0, 50, 50), nullptr, 0));
    RecordingWnd child;
    ASSERT_TRUE(child.CreateEx(0, CString(), CString(), WS_CHILD, CRect(0, 0, 5, 5), &parent, 1001));
    EXPECT_EQ(parent.GetDlgItem(1001), &child);
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_EQ(parent.GetDlgItem(1002), nullptr);
    CWnd orphan;
    // WS_CHILD demands a parent, so creation without one is refused.
    EXPECT_FALSE(orphan.CreateEx(0, CString(), CString(), WS_CHILD, CRect(0, 0, 5, 5), nullptr, 1));
    // Destroying the parent runs the child's OnDestroy once and clears its handle, although the
    // child object itself lives on until the test ends.
    parent.DestroyWindow();
    EXPECT_EQ(child.destroyed, 1);
    EXPECT_EQ(child.m_hWnd, 0u);
}

TEST(WindowDrawing, PaintDrawsIntoTheBackingImageWhichTheWidgetShows)
{
    class Painted : public CWnd {
    protected:
        void OnPaint() override
        {
            QPainter painter(&BackingImage());
            // White first, then a red square over pixels 10 to 29 both ways. So (15, 15) must come
            // out red and (40, 40) white.
            painter.fillRect(PaintArea(), Qt::white);
            painter.fillRect(QRect(10, 10, 20, 20), QColor(200, 0, 0));
        }
    } wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), WS_VISIBLE, CRect(0, 0, 64, 48), nullptr, 0));
    wnd.Invalidate();
    wnd.UpdateWindow();
    // grab renders the widget, so this checks what is shown and not merely what the image holds.
    QImage shown = wnd.GetWidget()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(40, 40)), QColor(Qt::white));

    // Drawing "now" outside a paint: the image changes and MarkDrawn shows it.
    {
        // The inner block ends the painter before the image is marked and shown. The rectangle
        // covers x 40 to 49 and y 5 to 14, so (45, 8) lies inside it.
        QPainter painter(&wnd.BackingImage());
        painter.fillRect(QRect(40, 5, 10, 10), QColor(0, 0, 180));
    }
    wnd.MarkDrawn(QRect(40, 5, 10, 10));
    shown = wnd.GetWidget()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(45, 8)), QColor(0, 0, 180));
    EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(200, 0, 0)); // not repainted over
}

TEST(WindowDrawing, GetDCDrawsIntoTheWindowAtOnce)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), WS_VISIBLE, CRect(0, 0, 64, 48), nullptr, 0));
    wnd.UpdateWindow();
    CDC* dc = wnd.GetDC();
    ASSERT_NE(dc, nullptr);
    // Covers x 4 to 13 and y 6 to 13. Pixel (13, 13) is the last one inside, and (14, 7) lies in
    // the first column outside.
    dc->FillSolidRect(4, 6, 10, 8, RGB(0, 128, 0));
    EXPECT_EQ(wnd.ReleaseDC(dc), 1);
    EXPECT_EQ(wnd.ReleaseDC(dc), 0); // given back once
    // Drawn without any paint cycle; the widget shows it.
    EXPECT_EQ(QColor(wnd.BackingImage().pixel(5, 7)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(wnd.BackingImage().pixel(14, 7)), QColor(Qt::white));
    QImage shown = wnd.GetWidget()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(13, 13)), QColor(0, 128, 0));

    CDC* kept = wnd.GetDC(); // still lent when the window goes: taken back
    ASSERT_NE(kept, nullptr);
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.GetDC(), nullptr);
}

TEST(WindowApp, RunPumpsIdlesAndEndsOnQuitWithItsCode)
{
    class App : public CWinApp {
    public:
        int idles = 0;
        std::vector<UINT> filtered;
        BOOL OnIdle(LONG count) override
        {
            if (count == 0)
                ++idles;
            // FALSE asks for no further idle calls until messages have been handled again, as in
            // MFC.
            return FALSE;
        }
        BOOL PreTranslateMessage(MSG* msg) override
        {
            filtered.push_back(msg->message);
            return msg->message == WM_APP + 3; // swallowed
        }
        // Run returns this value, so the test gets 7 although the quit was posted with 3.
        int ExitInstance() override { return 7; }
    } app;
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CString(), CString(), 0, CRect(0, 0, 5, 5), nullptr, 0));
    wnd.PostMessage(WM_APP + 2);
    wnd.PostMessage(WM_APP + 3);
    ::PostMessage(0, WM_APP + 4); // a thread message: only the filter sees it
    // Joined before Run starts, so the quit is queued behind the three messages, and Run has to
    // handle those before it ends.
    std::thread([] { PostQuitMessage(3); }).join();
    EXPECT_EQ(app.Run(), 7);
    // Only WM_APP + 2 gets to the window: WM_APP + 3 is swallowed by the filter and WM_APP + 4 was
    // posted to no window.
    ASSERT_EQ(wnd.log.size(), 1u);
    EXPECT_EQ(wnd.log[0].message, WM_APP + 2u);
    EXPECT_EQ(app.filtered, (std::vector<UINT> { WM_APP + 2, WM_APP + 3, WM_APP + 4 }));
    EXPECT_GE(app.idles, 1);
}

TEST(WindowApp, AQuitDeliveredWhileNoLoopRunsLeavesLaterLoopsRunning)
{
    // A window closed under events processed by hand, as tests and start-up do.
    PostQuitMessage(3);
    QCoreApplication::processEvents();
    QEventLoop loop;
    // The loop must last until this timer ends it with 5. A quit left over from above would end it
    // earlier with another code.
    QTimer::singleShot(0, &loop, [&] { loop.exit(5); });
    EXPECT_EQ(loop.exec(), 5);
}

TEST(WindowApp, ArgumentsSplitIntoSwitchesAndPaths)
{
    struct Case {
        const char16_t* argument;
        const char16_t* text;
        bool isSwitch;
    };
    // A leading slash can open a switch or a path, so both kinds are listed. Only a switch loses
    // its mark; a path, or a mark standing alone, comes back unchanged.
    const Case cases[] = {
        { u"-join", u"join", true },
        { u"/join", u"join", true },
        { u"/blocksize4", u"blocksize4", true },
        { u"/home/user/a.wbd", u"/home/user/a.wbd", false }, // a path, not a switch
        { u"/tmp", u"/tmp", false }, // an existing file
        { u"doc.wbd", u"doc.wbd", false },
        { u"-", u"-", false },
        { u"/", u"/", false },
        { u"", u"", false },
    };
    for (const auto& c : cases) {
        CString text;
        // Starts as true, so the rows that are no switch pass only if SplitArgument really writes
        // false.
        bool isSwitch = true;
        CWinApp::SplitArgument(c.argument, text, isSwitch);
        EXPECT_EQ(text, CString(c.text)) << CString(c.argument).ToUtf8();
        EXPECT_EQ(isSwitch, c.isSwitch) << CString(c.argument).ToUtf8();
    }
}

} // namespace

#include "platform/ui/Edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

TEST(WindowApp, KeysPassTheApplicationFilterOnceEach)
{
    class App : public CWinApp {
    public:
        std::vector<MSG> seen;
        BOOL PreTranslateMessage(MSG* msg) override
        {
            // Noted before the decision, so the swallowed key is in the list too.
            seen.push_back(*msg);
            return msg->wParam == 'A'; // swallowed: the edit never sees it
        }
    } app;
    // Run is not called in this test, so the filter has to be installed by hand.
    app.InstallFilters();
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, CString(), CString(), WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create(0, CRect(5, 5, 150, 30), &top, 1025));
    top.GetWidget()->activateWindow();
    edit.SetFocus();
    QCoreApplication::processEvents();
    // The platform may not have given focus to the window; the keys then go straight to the edit's
    // widget.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : edit.GetWidget();

    for (auto [key, text] :
        { std::pair { Qt::Key_B, "b" }, std::pair { Qt::Key_A, "a" }, std::pair { Qt::Key_C, "c" } }) {
        // Each on the stack, as the platform delivers them: often at one address.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(target, &press);
    }
    // Exactly one entry per key: none filtered twice, and none skipped because its event sits at
    // the address of an earlier one.
    ASSERT_EQ(app.seen.size(), 3u);
    EXPECT_EQ(app.seen[0].wParam, WPARAM('B'));
    EXPECT_EQ(app.seen[1].wParam, WPARAM('A'));
    EXPECT_EQ(app.seen[2].wParam, WPARAM('C'));
    EXPECT_EQ(app.seen[0].hwnd, edit.m_hWnd);
    EXPECT_EQ(app.seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(edit.GetWindowText(), CString(u"bc"));
}

} // namespace
