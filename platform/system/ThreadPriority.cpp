#include "platform/system/ThreadPriority.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavro {

namespace {

    // The broker's answer does not change while the process runs: one refusal (no bus, no
    // broker, a policy that says no) spares every later thread the round trip.
    std::atomic<bool> g_brokerRefused { false };
    // The process's nice level before a thread of it was raised; none raised yet: unknown.
    constexpr int kUnknownLevel = 100;
    std::atomic<int> g_normalLevel { kUnknownLevel };

    pid_t OwnThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

    int OwnNiceLevel()
    {
        errno = 0;
        const int level = ::getpriority(PRIO_PROCESS, static_cast<id_t>(OwnThreadId()));
        return errno == 0 ? level : 0;
    }

    // The bus library is bound at run time, so a system without it still runs.
    struct SBusError {
        const char* name = nullptr;
        const char* message = nullptr;
        int needFree = 0;
    };
    using OpenSystemFn = int (*)(void**);
    using SetTimeoutFn = int (*)(void*, std::uint64_t);
    using CallMethodFn
        = int (*)(void*, const char*, const char*, const char*, const char*, SBusError*, void**, const char*, ...);
    using MessageUnrefFn = void* (*)(void*);
    using ErrorFreeFn = void (*)(SBusError*);
    using BusUnrefFn = void* (*)(void*);

    bool AskBroker(pid_t thread, int niceLevel)
    {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        auto openSystem = reinterpret_cast<OpenSystemFn>(::dlsym(library, "sd_bus_open_system"));
        auto setTimeout = reinterpret_cast<SetTimeoutFn>(::dlsym(library, "sd_bus_set_method_call_timeout"));
        auto callMethod = reinterpret_cast<CallMethodFn>(::dlsym(library, "sd_bus_call_method"));
        auto messageUnref = reinterpret_cast<MessageUnrefFn>(::dlsym(library, "sd_bus_message_unref"));
        auto errorFree = reinterpret_cast<ErrorFreeFn>(::dlsym(library, "sd_bus_error_free"));
        auto busUnref = reinterpret_cast<BusUnrefFn>(::dlsym(library, "sd_bus_flush_close_unref"));
        bool granted = false;
        void* bus = nullptr;
        if (openSystem && callMethod && messageUnref && errorFree && busUnref && openSystem(&bus) >= 0 && bus) {
            // A broker that does not answer must not hold up the thread that asked.
            if (setTimeout)
                setTimeout(bus, 500 * 1000);
            SBusError error;
            void* reply = nullptr;
            granted = callMethod(bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                          "org.freedesktop.RealtimeKit1", "MakeThreadHighPriority", &error, &reply, "ti",
                          static_cast<std::uint64_t>(thread), static_cast<std::int32_t>(niceLevel))
                >= 0;
            messageUnref(reply);
            errorFree(&error);
            busUnref(bus);
        }
        ::dlclose(library);
        return granted;
    }

    // The threads made real-time, for the safety net to find; a slot whose thread has ended is
    // taken again. Plain atomics: the net reads them in a signal handler.
    constexpr int kMaxRealTimeThreads = 64;
    std::atomic<pid_t> g_realTimeThreads[kMaxRealTimeThreads] {};
    std::atomic<bool> g_realTimeRevoked { false };

    // Whether a thread id names a thread of this process; async-signal-safe.
    bool IsOwnThread(pid_t thread)
    {
        char path[40] = "/proc/self/task/";
        char digits[12];
        int count = 0;
        for (auto left = static_cast<unsigned>(thread); left > 0 && count < 11; left /= 10)
            digits[count++] = static_cast<char>('0' + left % 10);
        size_t at = 16;
        while (count > 0)
            path[at++] = digits[--count];
        path[at] = '\0';
        return ::access(path, F_OK) == 0;
    }

    // SIGXCPU: a real-time thread ran kBurstLimitMs without sleeping. Which one is not told, so
    // every one goes back to normal scheduling at the raised nice level.
    void TakeRealTimeBack(int)
    {
        const int savedErrno = errno;
        g_realTimeRevoked.store(true);
        for (std::atomic<pid_t>& slot : g_realTimeThreads) {
            const pid_t thread = slot.exchange(0);
            if (thread <= 0 || !IsOwnThread(thread))
                continue;
            const sched_param normal {};
            if (::sched_setscheduler(thread, SCHED_OTHER, &normal) == 0)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kRaisedNiceLevel);
        }
        errno = savedErrno;
    }

    // The handler, and the limit that calls it: false when the process keeps SIGXCPU for itself
    // or the limit cannot be set.
    bool InstallSafetyNet()
    {
        struct sigaction current { };
        if (::sigaction(SIGXCPU, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0
            || current.sa_handler != SIG_DFL)
            return false;
        struct sigaction net { };
        net.sa_handler = TakeRealTimeBack;
        sigemptyset(&net.sa_mask);
        net.sa_flags = SA_RESTART;
        if (::sigaction(SIGXCPU, &net, nullptr) != 0)
            return false;
        rlimit limit {};
        if (::getrlimit(RLIMIT_RTTIME, &limit) != 0)
            return false;
        const rlim_t wanted = static_cast<rlim_t>(kBurstLimitMs) * 1000;
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) {
            // A hard limit below it kills the process first: then no real-time at all.
            if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= wanted)
                return false;
            limit.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_RTTIME, &limit) != 0)
                return false;
        }
        return true;
    }

    std::atomic<pid_t>* ClaimSlot(pid_t thread)
    {
        for (std::atomic<pid_t>& slot : g_realTimeThreads) {
            pid_t held = slot.load();
            if ((held == 0 || !IsOwnThread(held)) && slot.compare_exchange_strong(held, thread))
                return &slot;
        }
        return nullptr;
    }

} // namespace

EThreadPriority RaiseBurstThreadPriority()
{
    // KAVRO_REALTIME=0 keeps every thread at normal scheduling (for comparison, or a system that
    // should not see real-time threads).
    static const bool netReady = [] {
        const char* wanted = std::getenv("KAVRO_REALTIME");
        return !(wanted && std::strcmp(wanted, "0") == 0) && InstallSafetyNet();
    }();
    if (netReady && !g_realTimeRevoked.load()) {
        const pid_t thread = OwnThreadId();
        int unknown = kUnknownLevel;
        g_normalLevel.compare_exchange_strong(unknown, OwnNiceLevel());
        // In the table before it is real-time, so the net never misses it.
        if (std::atomic<pid_t>* slot = ClaimSlot(thread)) {
            sched_param param {};
            param.sched_priority = kRealTimePriority;
            if (::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
                if (!g_realTimeRevoked.load())
                    return EThreadPriority::RealTime;
                // The net acted in between and may have passed this thread by.
                const sched_param normal {};
                ::sched_setscheduler(0, SCHED_OTHER, &normal);
            }
            pid_t own = thread;
            slot->compare_exchange_strong(own, 0);
        }
    }
    return RaiseThreadPriority();
}

void EndBurstThreadPriority()
{
    const pid_t thread = OwnThreadId();
    for (std::atomic<pid_t>& slot : g_realTimeThreads) {
        if (slot.load() != thread)
            continue;
        // Off real-time before the slot is freed, so the net never misses a real-time thread.
        const sched_param normal {};
        ::sched_setscheduler(0, SCHED_OTHER, &normal);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kRaisedNiceLevel);
        pid_t own = thread;
        slot.compare_exchange_strong(own, 0);
        return;
    }
}

bool RealTimeWasRevoked() { return g_realTimeRevoked.load(); }

EThreadPriority RaiseThreadPriority()
{
    const pid_t thread = OwnThreadId();
    int unknown = kUnknownLevel;
    g_normalLevel.compare_exchange_strong(unknown, OwnNiceLevel());
    // On Linux a thread id names one thread: its nice level alone changes.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kRaisedNiceLevel) == 0)
        return EThreadPriority::Raised;
    if (g_brokerRefused.load(std::memory_order_relaxed))
        return EThreadPriority::Normal;
    if (AskBroker(thread, kRaisedNiceLevel))
        return EThreadPriority::RaisedByBroker;
    g_brokerRefused.store(true, std::memory_order_relaxed);
    return EThreadPriority::Normal;
}

void KeepNormalPriority()
{
    const int normal = g_normalLevel.load();
    // Lowering one's own priority needs no permission.
    if (normal != kUnknownLevel && OwnNiceLevel() < normal)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(OwnThreadId()), normal);
}

const char* ThreadPriorityName(EThreadPriority priority)
{
    switch (priority) {
    case EThreadPriority::Raised:
        return "raised";
    case EThreadPriority::RaisedByBroker:
        return "raised by rtkit";
    case EThreadPriority::RealTime:
        return "real-time";
    case EThreadPriority::Normal:
        break;
    }
    return "normal";
}

} // namespace kavro
