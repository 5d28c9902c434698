#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"
#include "platform/system/testing/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kavro;

namespace {

// Holds the pool's only worker until opened, so that what is submitted meanwhile queues up.
class CGate {
public:
    void Hold(CJobSystem& jobs)
    {
        jobs.Submit(SJobOptions { EJobKind::kRedraw, 1000 }, [this](const CJobControl&) {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

// What the jobs did, in order.
class CLog {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        m_added.notify_all();
    }
    // The entries once there are count of them (at most ten seconds later).
    std::vector<std::string> Entries(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_added.wait_for(lock, std::chrono::seconds(10), [&] { return m_entries.size() >= count; });
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<std::string> m_entries;
};

// Runs the event loop until the condition holds, for at most ten seconds.
template <typename Condition> bool ProcessEventsUntil(Condition condition)
{
    return kavro::tests::WaitUntil(condition, 10000);
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "kavro_system_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

} // namespace

TEST(JobSystem, HigherPrioritiesStartFirstAndEqualsByAge)
{
    CGate gate; // outlives the pool, whose end waits for the held job
    CJobSystem jobs(1);
    gate.Hold(jobs);
    CLog log;
    struct Case {
        const char* name;
        int priority;
        bool newestFirst;
    } cases[] = {
        { "old preview", 100, false },
        { "old redraw", 300, true },
        { "export", 200, false },
        { "new preview", 100, false },
        { "new redraw", 300, true },
    };
    for (const Case& c : cases)
        jobs.Submit(SJobOptions { EJobKind::kPreview, c.priority, c.newestFirst },
            [&log, name = c.name](const CJobControl&) { log.Add(name); });
    EXPECT_EQ(jobs.QueuedCount(), 5u);
    gate.Open();
    EXPECT_EQ(log.Entries(5),
        (std::vector<std::string> { "new redraw", "old redraw", "export", "old preview", "new preview" }));
}

TEST(JobSystem, ACancelledJobNeverStartsAndARunningOneSeesTheFlag)
{
    CJobSystem jobs(1);
    std::atomic<bool> ran { false };
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool sawCancel = false;
    auto running = jobs.Submit(EJobKind::kPreview, [&](const CJobControl& control) {
        {
            std::lock_guard lock(mutex);
            started = true;
            changed.notify_all();
        }
        QDeadlineTimer deadline(10000);
        while (!control.IsCancelled() && !deadline.hasExpired())
            std::this_thread::yield();
        std::lock_guard lock(mutex);
        sawCancel = control.IsCancelled();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    auto waiting = jobs.Submit(EJobKind::kPreview, [&](const CJobControl&) { ran = true; });
    EXPECT_TRUE(waiting.Cancel());
    EXPECT_TRUE(waiting.IsFinished());
    EXPECT_FALSE(running.Cancel()); // already running: only asked to stop
    running.Wait();
    waiting.Wait();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(ran);
}

TEST(JobSystem, ParallelWorkAndWaitedJobsFinishWhileEveryWorkerIsBusy)
{
    CGate gate; // outlives the pool, whose end waits for the held job
    CJobSystem jobs(1);
    gate.Hold(jobs);
    // The caller takes every piece itself.
    std::vector<std::atomic<int>> runs(40);
    jobs.RunParallel(EJobKind::kRedraw, static_cast<int>(runs.size()), [&](int i) { ++runs[size_t(i)]; });
    for (const auto& count : runs)
        EXPECT_EQ(count.load(), 1);
    // A job waited for before a worker took it runs on the waiting thread.
    std::thread::id ranOn;
    auto job = jobs.Submit(EJobKind::kExport, [&](const CJobControl&) { ranOn = std::this_thread::get_id(); });
    job.Wait();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    gate.Open();
}

// The shared pool's workers end with the application (while the libraries their per-thread
// caches live in still stand) and come back for the next job.
TEST(JobSystem, StoppedWorkersDropWhatWaitedAndTheNextJobStartsThemAgain)
{
    CGate gate; // outlives the pool, whose end waits for the held job
    CJobSystem jobs(1);
    gate.Hold(jobs);
    std::atomic<bool> dropped { false };
    auto waiting = jobs.Submit(EJobKind::kPreview, [&](const CJobControl&) { dropped = true; });
    std::thread stopper([&] { jobs.StopWorkers(); });
    // The stop waits for the held job; opening the gate lets it end.
    QDeadlineTimer deadline(10000);
    while (!waiting.IsFinished() && !deadline.hasExpired())
        std::this_thread::yield();
    gate.Open();
    stopper.join();
    EXPECT_TRUE(waiting.IsFinished());
    EXPECT_FALSE(dropped);
    CLog log;
    jobs.Submit(EJobKind::kPreview, [&](const CJobControl&) { log.Add("after"); });
    EXPECT_EQ(log.Entries(1), std::vector<std::string> { "after" });
}

TEST(ThreadCallQueue, CallsFromOtherThreadsRunOnTheOwnerInTheOrderEachThreadPosted)
{
    App();
    CThreadCallQueue queue;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> seen[2]; // touched on the owner thread only
    bool everyCallOnTheOwner = true;
    constexpr int kCalls = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                queue.Post([&, t, i] {
                    everyCallOnTheOwner = everyCallOnTheOwner && std::this_thread::get_id() == owner;
                    seen[t].push_back(i);
                });
        });
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen[0].size() == kCalls && seen[1].size() == kCalls; }));
    EXPECT_TRUE(everyCallOnTheOwner);
    for (const auto& calls : seen)
        for (int i = 0; i < kCalls; ++i)
            EXPECT_EQ(calls[size_t(i)], i);
}

TEST(ThreadCallQueue, ACallMayDestroyItsQueueAndWhatWasQueuedAfterItNeverRuns)
{
    App();
    auto queue = std::make_unique<CThreadCallQueue>();
    bool destroyed = false;
    bool ranAfter = false;
    queue->Post([&] {
        queue.reset();
        destroyed = true;
    });
    queue->Post([&] { ranAfter = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return destroyed; }));
    // Whatever the loop still had for the queue is handled without it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ranAfter);
}
