/*
 * Checks how background calls share a limited number of threads. Each test fills every thread with
 * work held in an SGate, so that a further call has to queue, then opens the gate and looks at
 * what ran. The waits have no time limit, so work that never arrives hangs the test instead of
 * failing it.
 */
#include "platform/system/BackgroundCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace kavro;

namespace {

// Work that holds its thread until the gate opens, counting how many hold one at once.
struct SGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int inside = 0;
    int most = 0;
    int finished = 0;

    int Pass()
    {
        std::unique_lock lock(mutex);
        // Counted under the lock on entry, before any waiting, so most keeps the highest number
        // ever inside together.
        most = std::max(most, ++inside);
        changed.notify_all();
        // Waiting gives up the mutex, so further pieces can enter and be counted; once open is
        // true, Pass goes straight through without blocking.
        changed.wait(lock, [&] { return open; });
        --inside;
        ++finished;
        changed.notify_all();
        return 1;
    }
    // The condition runs with the mutex held: it may read the counters but must not call Pass or
    // Open, which lock the same mutex.
    template <class Condition> void WaitFor(Condition condition)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, condition);
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(BackgroundCall, CallsBeyondTheThreadLimitWaitTheirTurnAndAllRun)
{
    SGate gate;
    const int calls = CBackgroundThreads::kMaxThreads + 8;
    {
        std::vector<std::unique_ptr<CBackgroundCall<int>>> owners;
        for (int i = 0; i < calls; ++i) {
            owners.push_back(std::make_unique<CBackgroundCall<int>>(nullptr));
            owners.back()->Start([&](const CHelperCancel&) { return gate.Pass(); }, [](int) {});
        }
        gate.WaitFor([&] { return gate.inside == CBackgroundThreads::kMaxThreads; });
        EXPECT_EQ(CBackgroundThreads::Running(), CBackgroundThreads::kMaxThreads);
        EXPECT_TRUE(owners.back()->IsWorking()) << "waiting for a thread is still working";
        gate.Open();
        gate.WaitFor([&] { return gate.finished == calls; });
    }
    EXPECT_EQ(gate.most, CBackgroundThreads::kMaxThreads);
}

TEST(BackgroundCall, AnOwnerGoneBeforeItsWorkHadAThreadNeitherWaitsNorRunsIt)
{
    SGate gate;
    std::vector<std::unique_ptr<CBackgroundCall<int>>> holders;
    for (int i = 0; i < CBackgroundThreads::kMaxThreads; ++i) {
        holders.push_back(std::make_unique<CBackgroundCall<int>>(nullptr));
        holders.back()->Start([&](const CHelperCancel&) { return gate.Pass(); }, [](int) {});
    }
    gate.WaitFor([&] { return gate.inside == CBackgroundThreads::kMaxThreads; });
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        CBackgroundCall<int> late(nullptr);
        late.Start(
            [ran](const CHelperCancel&) {
                *ran = true;
                return 0;
            },
            [](int) {});
    } // returns at once although every thread is taken
    // Queued after the late piece: once it has run, the late piece has had its turn.
    SGate after;
    // Opened beforehand, so the sentinel's piece passes without holding its thread, and finished
    // reaches 1 as soon as it has run.
    after.Open();
    CBackgroundCall<int> sentinel(nullptr);
    sentinel.Start([&](const CHelperCancel&) { return after.Pass(); }, [](int) {});
    gate.Open();
    after.WaitFor([&] { return after.finished == 1; });
    holders.clear();
    EXPECT_FALSE(*ran);
}
