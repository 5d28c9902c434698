#include "platform/system/ThreadPriority.h"
#include "platform/sandbox/Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace kavro;

namespace {

using kavro::kThreadSanitizer;

int OwnNiceLevel()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

int OwnPolicy() { return ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

double ThreadProcessorMs()
{
    timespec used {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1.0e6;
}

} // namespace

// Whatever the machine grants, the answer matches the thread's nice level, only the thread that
// asked is raised, and a thread it makes for other work goes back to the process's level.
TEST(ThreadPriority, TheAnswerSaysWhatTheThreadWasGrantedAndOtherThreadsKeepTheirs)
{
    const int processLevel = OwnNiceLevel();
    EThreadPriority granted = EThreadPriority::Normal;
    int before = 0, after = 0, worker = 0;
    std::thread asking([&] {
        before = OwnNiceLevel();
        granted = RaiseThreadPriority();
        after = OwnNiceLevel();
        std::thread([&] {
            KeepNormalPriority();
            worker = OwnNiceLevel();
        }).join();
    });
    asking.join();
    switch (granted) {
    case EThreadPriority::Normal:
        EXPECT_EQ(after, before);
        break;
    case EThreadPriority::Raised:
    case EThreadPriority::RaisedByBroker:
        EXPECT_EQ(after, kRaisedNiceLevel);
        break;
    case EThreadPriority::RealTime:
        ADD_FAILURE() << "only a burst thread is made real-time";
        break;
    }
    EXPECT_EQ(OwnNiceLevel(), processLevel);
    EXPECT_EQ(worker, before);
    EXPECT_STRNE(ThreadPriorityName(granted), "");
}

// A thread that wakes for a moment runs real-time where the process may grant it, else it is
// answered as any raised thread; either way the answer says which, and the threads it makes, the
// one that asked excepted, run as normal ones.
TEST(ThreadPriority, ABurstThreadRunsRealTimeWhereGrantedAndTheThreadsItMakesDoNot)
{
    if (RealTimeWasRevoked())
        GTEST_SKIP() << "the safety net already acted in this process";
    const int processLevel = OwnNiceLevel();
    EThreadPriority granted = EThreadPriority::Normal;
    int policy = -1, resetOnFork = 0, childPolicy = -1, childLevel = 0, level = 0;
    std::thread([&] {
        granted = RaiseBurstThreadPriority();
        policy = OwnPolicy();
        resetOnFork = ::sched_getscheduler(0) & SCHED_RESET_ON_FORK;
        level = OwnNiceLevel();
        std::thread([&] {
            childPolicy = OwnPolicy();
            childLevel = OwnNiceLevel();
        }).join();
    }).join();
    if (granted == EThreadPriority::RealTime) {
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_NE(resetOnFork, 0);
        EXPECT_EQ(childPolicy, SCHED_OTHER);
        EXPECT_GE(childLevel, 0);
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(level, granted == EThreadPriority::Normal ? processLevel : kRaisedNiceLevel);
    }
    EXPECT_EQ(OwnPolicy(), SCHED_OTHER);
    EXPECT_EQ(OwnNiceLevel(), processLevel);
    EXPECT_STREQ(ThreadPriorityName(EThreadPriority::RealTime), "real-time");
}

// A thread real-time for a stretch (the interface thread while a pen touches the board) goes back
// to the raised level when the stretch ends and may start another as often as it likes; ending
// on a thread that is not real-time changes nothing.
TEST(ThreadPriority, AStretchOfBurstsEndsAtTheRaisedLevelAndMayStartAgain)
{
    if (RealTimeWasRevoked())
        GTEST_SKIP() << "the safety net already acted in this process";
    EThreadPriority granted = EThreadPriority::Normal;
    int levelBefore = 0, untouchedPolicy = -1, untouchedLevel = 0, policyAfter = -1, levelAfter = 0;
    int stretchesRealTime = 0;
    // More stretches than the net keeps slots for real-time threads: each end gives its slot back.
    constexpr int kStretches = 100;
    std::thread([&] {
        levelBefore = OwnNiceLevel();
        EndBurstThreadPriority();
        untouchedPolicy = OwnPolicy();
        untouchedLevel = OwnNiceLevel();
        granted = RaiseBurstThreadPriority();
        if (granted != EThreadPriority::RealTime)
            return;
        EndBurstThreadPriority();
        policyAfter = OwnPolicy();
        levelAfter = OwnNiceLevel();
        for (int i = 0; i < kStretches; ++i) {
            if (RaiseBurstThreadPriority() == EThreadPriority::RealTime && OwnPolicy() == SCHED_RR)
                ++stretchesRealTime;
            EndBurstThreadPriority();
        }
    }).join();
    EXPECT_EQ(untouchedPolicy, SCHED_OTHER);
    EXPECT_EQ(untouchedLevel, levelBefore);
    if (granted != EThreadPriority::RealTime)
        GTEST_SKIP() << "real-time scheduling is not granted here";
    EXPECT_EQ(policyAfter, SCHED_OTHER);
    EXPECT_EQ(levelAfter, kRaisedNiceLevel);
    EXPECT_EQ(stretchesRealTime, kStretches);
}

// The safety net: a real-time thread that never sleeps goes back to normal scheduling at the
// raised level, and no later thread of the process is made real-time.
TEST(ThreadPriority, ARealTimeThreadThatNeverSleepsIsTakenBack)
{
    if (RealTimeWasRevoked())
        GTEST_SKIP() << "the safety net already acted in this process";
    if (kThreadSanitizer)
        GTEST_SKIP() << "the thread checker holds a signal back until the thread calls into it, which a spinning "
                        "thread never does";
    EThreadPriority granted = EThreadPriority::Normal;
    int policyAfter = -1, levelAfter = 0;
    std::thread([&] {
        granted = RaiseBurstThreadPriority();
        if (granted != EThreadPriority::RealTime)
            return;
        // The limit is processor time without sleeping, so the thread spins until the net acts;
        // the guard only ends a net that never comes.
        const double guardMs = ThreadProcessorMs() + 20.0 * kBurstLimitMs;
        while (OwnPolicy() == SCHED_RR && ThreadProcessorMs() < guardMs) { }
        policyAfter = OwnPolicy();
        levelAfter = OwnNiceLevel();
    }).join();
    if (granted != EThreadPriority::RealTime)
        GTEST_SKIP() << "real-time scheduling is not granted here";
    EXPECT_EQ(policyAfter, SCHED_OTHER);
    EXPECT_EQ(levelAfter, kRaisedNiceLevel);
    EXPECT_TRUE(RealTimeWasRevoked());
    EThreadPriority later = EThreadPriority::RealTime;
    std::thread([&] { later = RaiseBurstThreadPriority(); }).join();
    EXPECT_NE(later, EThreadPriority::RealTime);
}
