// The capture forwarder against a scripted host: an injected clock, timers
// that fire only when the test says, and a capture program that appears and
// becomes ready on cue.

#include "frontend/CaptureAutoLauncher.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Drives a CaptureAutoLauncher on simulated time. Tests feed it samples through OnPenEvent or
// TryRoute; the launcher calls back into the scripted host for the clock, the timers and the
// capture window, and what it forwards lands in posted. Time moves only through Advance or a
// direct change of now, and timers fire only inside Advance. Between steps a test flips
// windowPublished, ready and autolaunch to play a program that appears, becomes ready or goes,
// then compares the posts and counters with exact numbers.
constexpr std::uint32_t kMessage = 0xC123;
constexpr HWND kCaptureWindow = 0x10004;

// Answers from its public fields and records what the launcher asks. Clearing windowPublished
// plays a program that ended: lookups give 0 and posts fail, but the launcher is not told and has
// to find out by itself.
class CScriptedHost : public ICaptureLaunchHost {
public:
    std::int64_t TickCount() override { return now; }
    HWND FindCaptureWindow() override { return windowPublished ? kCaptureWindow : 0; }
    bool IsWindow(HWND window) override
    {
        ++windowChecks;
        return windowPublished && window == kCaptureWindow;
    }
    bool PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params) override
    {
        EXPECT_EQ(message, kMessage);
        // A window whose program went takes nothing.
        if (!windowPublished || window != kCaptureWindow)
            return false;
        posted.push_back(params);
        return true;
    }
    bool IsAutolaunchAllowed() override { return autolaunch; }
    bool StartCaptureProgram() override
    {
        ++starts;
        return true;
    }
    bool IsCaptureReady() override { return ready; }
    // One due time per id: starting a running timer again overwrites it, which postpones the
    // firing.
    void StartTimer(std::uint32_t id, std::uint32_t elapseMs) override { timers[id] = now + elapseMs; }
    void StopTimer(std::uint32_t id) override { timers.erase(id); }

    // Moves the clock forward, firing due timers in order, as the UI thread would.
    void Advance(CaptureAutoLauncher& launcher, std::int64_t ms)
    {
        const std::int64_t end = now + ms;
        // The earliest timer is looked up afresh in each round, because OnTimer may start or stop
        // timers and so change the map.
        for (;;) {
            std::uint32_t dueId = 0;
            // One past the end serves as "no timer due". With now 100000 and ms 500 it is 100501,
            // so a timer at 100500 still fires and one at 100501 waits. Equal due times go to the
            // lower id, as the comparison is strict and the map is ordered.
            std::int64_t dueAt = end + 1;
            for (auto [id, at] : timers)
                if (at < dueAt)
                    dueId = id, dueAt = at;
            if (dueAt > end)
                break;
            now = dueAt;
            // Timers repeat, so the next firing is set before the call; a StopTimer or StartTimer
            // made inside OnTimer then has the last word. The period depends on the id, not on the
            // elapse first asked for.
            timers[dueId] = now + (dueId == CaptureAutoLauncher::kLaunchTimer ? 1000 : 500);
            launcher.OnTimer(dueId);
        }
        now = end;
    }

    std::int64_t now = 100000;
    bool windowPublished = false;
    bool ready = false;
    bool autolaunch = true;
    int starts = 0;
    int windowChecks = 0;
    std::vector<SPenMessageParams> posted;
    std::map<std::uint32_t, std::int64_t> timers;
};

SPenSample Sample(double x, double y, std::uint32_t kind = 2)
{
    SPenSample s;
    s.toolId = kind;
    s.x = x;
    s.y = y;
    s.deviceFlags = 0;
    return s;
}

// A stroke of count samples 5 ms apart.
void Stroke(CScriptedHost& host, CaptureAutoLauncher& launcher, int count, double x0 = 100)
{
    // The clock also moves after the last sample: 40 samples take 200 ms and leave now 5 ms past
    // the pen up. A count of 1 gives a down without an up.
    for (int i = 0; i < count; ++i) {
        const std::uint32_t event = i == 0 ? kPenDownEvent : i == count - 1 ? kPenUpEvent : kPenMoveEvent;
        launcher.OnPenEvent(event, Sample(x0 + i, 50), true);
        host.Advance(launcher, 5);
    }
}

} // namespace

TEST(CaptureAutoLauncher, StartsTheCaptureProgramAfterTheStrokeAndDeliversItOnceReady)
{
    CScriptedHost host;
    CaptureAutoLauncher launcher(host, kMessage);
    Stroke(host, launcher, 40);
    EXPECT_EQ(host.starts, 0) << "every sample of the burst postpones the launch";
    EXPECT_EQ(launcher.QueuedCount(), 40u);

    // The stroke left 5 ms behind its last sample, so 994 more make 999 and the next step reaches
    // 1000.
    host.Advance(launcher, 994);
    EXPECT_EQ(host.starts, 0);
    host.Advance(launcher, 1);
    EXPECT_EQ(host.starts, 1) << "one second after the last sample";
    EXPECT_FALSE(launcher.IsReady());

    // The program publishes its window before it is ready: samples keep waiting.
    host.windowPublished = true;
    launcher.OnPenEvent(kPenDownEvent, Sample(500, 60), true);
    host.Advance(launcher, 2000);
    EXPECT_TRUE(host.posted.empty());

    host.ready = true;
    host.Advance(launcher, 500);
    ASSERT_EQ(host.posted.size(), 41u);
    EXPECT_EQ(host.posted.front(), CPenMessageEncoder::EncodeCapture(Sample(100, 50), kPenDownEvent));
    EXPECT_EQ(host.posted[39], CPenMessageEncoder::EncodeCapture(Sample(139, 50), kPenUpEvent));
    EXPECT_EQ(launcher.DroppedCount(), 0u);
    // Scripted timers re-arm themselves, so an empty map shows that the launcher stopped them.
    EXPECT_TRUE(host.timers.empty());

    launcher.OnPenEvent(kPenMoveEvent, Sample(501, 60), true);
    EXPECT_EQ(host.posted.size(), 42u) << "a ready capture program gets samples at once";
}

TEST(CaptureAutoLauncher, ReadyWaitEndsAfterEightSecondsAndDropsWhatNoWindowTakes)
{
    CScriptedHost host;
    CaptureAutoLauncher launcher(host, kMessage);
    Stroke(host, launcher, 10);
    host.Advance(launcher, 1000);
    ASSERT_EQ(host.starts, 1);
    // The launch came 1000 ms after the last sample, 5 ms ago. This step ends 7905 ms after it and
    // the next one 8505, on both sides of the eight seconds.
    host.Advance(launcher, 7900);
    EXPECT_FALSE(launcher.IsReady());
    host.Advance(launcher, 600);
    EXPECT_TRUE(launcher.IsReady());
    EXPECT_EQ(launcher.QueuedCount(), 0u);
    EXPECT_EQ(launcher.DroppedCount(), 10u);

    // No second launch within 30 s of the first, one after.
    Stroke(host, launcher, 10);
    // This stroke's launch would fall 9550 ms after the first one and is held back; the third
    // stroke's falls 34600 ms after it.
    host.Advance(launcher, 5000);
    EXPECT_EQ(host.starts, 1);
    host.Advance(launcher, 20000);
    Stroke(host, launcher, 10);
    host.Advance(launcher, 1000);
    EXPECT_EQ(host.starts, 2);
}

TEST(CaptureAutoLauncher, QueueIsBoundedOldestFirstAndExpiresAfterThirtySeconds)
{
    CScriptedHost host;
    host.autolaunch = false;
    CaptureAutoLauncher launcher(host, kMessage);
    const size_t extra = 25;
    // The clock stands still here, so the bound alone drops samples, not their age. x carries the
    // index, which shows later which ones survived.
    for (size_t i = 0; i < CaptureAutoLauncher::kMaxQueued + extra; ++i)
        launcher.OnPenEvent(kPenMoveEvent, Sample(static_cast<double>(i), 0), true);
    EXPECT_EQ(launcher.QueuedCount(), CaptureAutoLauncher::kMaxQueued);
    EXPECT_EQ(launcher.DroppedCount(), extra);
    EXPECT_EQ(host.starts, 0) << "automatic launch switched off";

    host.windowPublished = true;
    // The sample that finds the window sends the queue out before itself, hence one post more than
    // the bound. Samples 0 to 24 were dropped, so the first has x 25. ready is still false:
    // without a launch, a window found is enough.
    launcher.OnPenEvent(kPenMoveEvent, Sample(-1, 0), true);
    ASSERT_EQ(host.posted.size(), CaptureAutoLauncher::kMaxQueued + 1);
    EXPECT_EQ(host.posted.front(), CPenMessageEncoder::EncodeCapture(Sample(double(extra), 0), kPenMoveEvent));

    // Samples older than 30 s never reach a capture program that appears later.
    host.windowPublished = false;
    host.posted.clear();
    launcher.OnPenEvent(kPenMoveEvent, Sample(1, 1), true);
    // One millisecond past the limit, so only the sample sent after the window returns is posted.
    host.Advance(launcher, 30001);
    host.windowPublished = true;
    launcher.OnPenEvent(kPenMoveEvent, Sample(2, 2), true);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted.front(), CPenMessageEncoder::EncodeCapture(Sample(2, 2), kPenMoveEvent));
}

TEST(CaptureAutoLauncher, OnlyCapturePenKindsAreForwardedOrStartAnything)
{
    CScriptedHost host;
    CaptureAutoLauncher launcher(host, kMessage);
    for (std::uint32_t kind = 0; kind <= 17; ++kind)
        launcher.OnPenEvent(kPenDownEvent, Sample(1, 1, kind), true);
    EXPECT_EQ(launcher.QueuedCount(), 8u); // 0..4 and 14..16
    launcher.OnPenEvent(0x8004, Sample(1, 1), true);
    EXPECT_EQ(launcher.QueuedCount(), 8u);

    // A new host and launcher, because the eight samples queued above would themselves start a
    // launch.
    CScriptedHost stylusHost;
    CaptureAutoLauncher stylusOnly(stylusHost, kMessage);
    stylusOnly.OnPenEvent(kPenDownEvent, Sample(1, 1, 5), true);
    stylusHost.Advance(stylusOnly, 5000);
    EXPECT_EQ(stylusHost.starts, 0);

    CScriptedHost targetHost;
    CaptureAutoLauncher withTarget(targetHost, kMessage);
    withTarget.OnPenEvent(kPenDownEvent, Sample(1, 1), false);
    targetHost.Advance(withTarget, 5000);
    EXPECT_EQ(targetHost.starts, 0) << "a pen-target window takes the pen instead";
}

// Every capture sample passes here on the pen's way: a window found is not asked about at each
// sample. When its program goes, the next sample waits for a new one, as before.
TEST(CaptureAutoLauncher, AFoundWindowIsNotAskedAboutAtEverySampleAndOneGoneMakesSamplesWait)
{
    CScriptedHost host;
    host.windowPublished = true;
    host.ready = true;
    host.autolaunch = false;
    CaptureAutoLauncher launcher(host, kMessage);
    Stroke(host, launcher, 20);
    EXPECT_EQ(host.posted.size(), 20u);
    // Twenty posts went out without one IsWindow call; a failing post is what reveals a window
    // gone, as the next step shows.
    EXPECT_EQ(host.windowChecks, 0);

    host.windowPublished = false;
    launcher.OnPenEvent(kPenDownEvent, Sample(7, 7), true);
    EXPECT_EQ(launcher.QueuedCount(), 1u);
    EXPECT_EQ(launcher.DroppedCount(), 0u);
    host.windowPublished = true;
    launcher.OnPenEvent(kPenMoveEvent, Sample(8, 8), true);
    ASSERT_EQ(host.posted.size(), 22u);
    EXPECT_EQ(host.posted[20], CPenMessageEncoder::EncodeCapture(Sample(7, 7), kPenDownEvent));
    EXPECT_EQ(launcher.DroppedCount(), 0u);
}

TEST(CaptureAutoLauncher, TheRoutePostsOnlyWhenNothingWaitsBeforeTheSample)
{
    // Each case sets the forwarder up on the UI thread's side (a handled
    // message of ticket 7), then offers the route a move with lastPosted.
    struct SCase {
        const char* name;
        // Ticket 7 is the one handled, so only 7 says that nothing is outstanding among the port's
        // messages.
        std::uint32_t lastPosted;
        bool windowPublished;
        bool captureKind;
        std::int64_t sinceLookupMs;
        bool queued; // a sample waits in the queue
        bool shared; // the mouse reads the port too
        bool taken;
        bool posted;
    };
    const SCase cases[] = {
        { "all clear", 7, true, true, 0, false, false, true, true },
        { "all clear on a port the mouse reads too", 7, true, true, 0, false, true, true, true },
        { "the window's thread has a later message to handle", 9, true, true, 0, false, false, false, false },
        { "another message was posted after the last sample", 0, true, true, 0, false, false, false, false },
        { "the window is due to be looked up again", 7, true, true, 1001, false, false, false, false },
        { "the window went: its post fails", 7, false, true, 0, false, false, false, false },
        { "no window is known and a sample waits in the queue", 7, true, true, 0, true, false, false, false },
        { "a kind the forwarder ignores, on a port of its own, is taken", 7, true, false, 0, false, false, true,
            false },
        { "a kind the forwarder ignores, on a port the mouse reads too, is left", 7, true, false, 0, false, true, false,
            false },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedHost host;
        host.windowPublished = true;
        host.ready = true;
        host.autolaunch = false;
        CaptureAutoLauncher launcher(host, kMessage);
        launcher.OnPenEvent(kPenDownEvent, Sample(1, 1), true);
        if (c.queued) {
            host.windowPublished = false; // the window's program went: samples wait
            launcher.OnPenEvent(kPenMoveEvent, Sample(2, 2), true);
            ASSERT_EQ(launcher.QueuedCount(), 1u);
            // The failed post made the launcher forget the window. The case publishes it again
            // below, so a refusal then comes from the waiting sample and the unknown window, not
            // from a failing post.
            ASSERT_EQ(launcher.CaptureWindow(), 0u);
        }
        launcher.OnPenMessageHandled(7);
        launcher.SetRoutePortShared(c.shared);
        // Set after the setup: the launcher still holds the old handle, so only the post itself
        // can show that the window went.
        host.windowPublished = c.windowPublished;
        host.now += c.sinceLookupMs;
        const size_t before = host.posted.size();
        const std::uint64_t dropped = launcher.DroppedCount();

        EXPECT_EQ(launcher.TryRoute(kPenMoveEvent, Sample(5, 5, c.captureKind ? 2 : 5), c.lastPosted), c.taken);
        EXPECT_EQ(host.posted.size(), before + (c.posted ? 1 : 0));
        if (c.posted) {
            EXPECT_EQ(host.posted.back(), CPenMessageEncoder::EncodeCapture(Sample(5, 5), kPenMoveEvent));
        }
        EXPECT_EQ(launcher.RoutedCount(), c.posted ? 1u : 0u);
        // What the route leaves is the UI thread's to count and to find out about.
        EXPECT_EQ(launcher.DroppedCount(), dropped);
    }

    // Before the UI thread has handled any message of the port, nothing goes round it.
    CScriptedHost host;
    host.windowPublished = true;
    host.ready = true;
    CaptureAutoLauncher launcher(host, kMessage);
    launcher.OnPenEvent(kPenDownEvent, Sample(1, 1), true);
    // 0 as the last ticket must not match the state before the first handled message.
    EXPECT_FALSE(launcher.TryRoute(kPenMoveEvent, Sample(2, 2), 0));
}
