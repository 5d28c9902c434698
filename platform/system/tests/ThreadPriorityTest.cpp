#include "platform/system/ThreadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace kavro;

namespace {

int OwnNiceLevel()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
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
    }
    EXPECT_EQ(OwnNiceLevel(), processLevel);
    EXPECT_EQ(worker, before);
    EXPECT_STRNE(ThreadPriorityName(granted), "");
}
