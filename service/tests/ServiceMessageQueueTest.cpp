/*
 * Checks the queue that hands port messages to the main loop, and its shortcut that routes pen
 * samples at once on the posting thread. What matters is order: a sample may take the shortcut
 * just when nothing posted earlier is still waiting or being routed. A table of single-threaded
 * cases covers the choice between routing and queueing, and a test with several threads covers a
 * take that overlaps a running route. Messages carry a number in wParam, by which the tests
 * recognise them afterwards.
 */
#include "service/ServiceMessageQueue.h"

#include "common/protocol/DeviceServiceProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using namespace kavro::protocol;
using namespace kavro::service;

namespace {

SPortMessage Message(std::uint32_t message, std::uint32_t wParam, int window = 0)
{
    SPortMessage m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    return m;
}

// A poll with timeout 0 returns at once and reads nothing from the descriptor, so asking does not
// change the queue's state.
bool Woken(const CServiceMessageQueue& queue)
{
    pollfd p { queue.WakeFd(), POLLIN, 0 };
    return ::poll(&p, 1, 0) == 1;
}

std::vector<std::uint32_t> Tags(const std::vector<SPortMessage>& messages)
{
    std::vector<std::uint32_t> tags;
    for (const auto& m : messages)
        tags.push_back(m.wParam);
    return tags;
}

TEST(ServiceMessageQueue, APenSampleIsRoutedOnThePostingThreadOnlyWhenNothingWaitsBeforeIt)
{
    // In the second case the button 1 is queued, so the move 2 has to queue behind it. Routed
    // directly, it would overtake the button.
    struct Case {
        const char* what;
        std::vector<SPortMessage> posts;
        bool routeAccepts;
        bool mainLoopRouting; // between TakeAll and RoutingDone
        std::vector<std::uint32_t> routed;
        std::vector<std::uint32_t> queued;
    } cases[] = {
        { "pen samples with nothing queued", { Message(kPenDown, 1), Message(kPenMove, 2), Message(kPenUp, 3) }, true,
            false, { 1, 2, 3 }, {} },
        { "a button waits for the main loop, and the sample after it too",
            { Message(kButton8008, 1), Message(kPenMove, 2) }, true, false, {}, { 1, 2 } },
        { "a HID receiver's report (no port window) is queued", { Message(kPenMove, 1, -1) }, true, false, {}, { 1 } },
        { "a route that declines leaves the samples queued in order", { Message(kPenDown, 1), Message(kPenMove, 2) },
            false, false, {}, { 1, 2 } },
        { "while the main loop routes what it took, samples queue behind it", { Message(kPenMove, 1) }, true, true, {},
            { 1 } },
    };
    for (const auto& c : cases) {
        CServiceMessageQueue queue;
        std::vector<std::uint32_t> routed;
        const auto poster = std::this_thread::get_id();
        bool onPostingThread = true;
        // Returning true means the route has dealt with the message; on false the queue must keep
        // it for the main loop.
        queue.SetDirectRoute([&](const SPortMessage& m) {
            onPostingThread = onPostingThread && std::this_thread::get_id() == poster;
            if (c.routeAccepts)
                routed.push_back(m.wParam);
            return c.routeAccepts;
        });
        // This form of TakeAll opens a routing span that lasts until RoutingDone, even when
        // nothing was waiting, as here.
        std::vector<SPortMessage> taken;
        if (c.mainLoopRouting)
            queue.TakeAll(taken);
        for (const auto& m : c.posts)
            queue.Post(m);
        EXPECT_EQ(routed, c.routed) << c.what;
        EXPECT_TRUE(onPostingThread) << c.what;
        // Asked while the queued messages are still in place, before the take below.
        EXPECT_EQ(Woken(queue), !c.queued.empty()) << c.what << ": the main loop wakes only for what is queued";
        if (c.mainLoopRouting)
            queue.RoutingDone();
        EXPECT_EQ(Tags(queue.TakeAll()), c.queued) << c.what;
    }
}

TEST(ServiceMessageQueue, TheMainLoopTakesNothingWhileASampleBeforeItIsStillBeingRouted)
{
    CServiceMessageQueue queue;
    std::mutex lock;
    std::condition_variable changed;
    bool inRoute = false, release = false;
    std::vector<std::uint32_t> order;
    // Runs on the thread that posts. The wait lets go of the lock, so the test can see inRoute and
    // the taking thread can add to order meanwhile.
    queue.SetDirectRoute([&](const SPortMessage& m) {
        std::unique_lock guard(lock);
        inRoute = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        // Noted only after the release, so a TakeAll that came back too early would put 2 ahead of
        // 1.
        order.push_back(m.wParam);
        return true;
    });
    std::thread first([&] { queue.Post(Message(kPenMove, 1)); });
    {
        // Waits until the first sample is inside the route, so that the next post is sure to find
        // it there.
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return inRoute; }));
    }
    // Posted while the first is inside the route: it waits in the queue.
    queue.Post(Message(kPenMove, 2));
    // TakeAll is expected to block until the first route ends, so it gets a thread of its own
    // while this one goes on to release the route.
    auto taken = std::async(std::launch::async, [&] {
        std::vector<SPortMessage> messages;
        queue.TakeAll(messages);
        std::lock_guard guard(lock);
        for (const auto& m : messages)
            order.push_back(m.wParam);
        return messages.size();
    });
    {
        // Set under the lock, or the route could test the flag, miss the change and sleep through
        // the notification.
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    first.join();
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // One message, because the first went through the route and never entered the queue.
    EXPECT_EQ(taken.get(), 1u);
    queue.RoutingDone();
    EXPECT_EQ(order, (std::vector<std::uint32_t> { 1, 2 }));
}

} // namespace
