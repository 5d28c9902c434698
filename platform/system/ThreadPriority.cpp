#include "platform/system/ThreadPriority.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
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

} // namespace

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
    case EThreadPriority::Normal:
        break;
    }
    return "normal";
}

} // namespace kavro
