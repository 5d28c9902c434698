#pragma once
// What the latency benchmarks measure under: the machine's load, and a load of their own.
// "--busy N" starts N threads that keep a core busy each beside the benchmark, as other
// programs would, so that a figure can be taken on a machine whose every core is taken.

#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace kavro::bench {

// The load averages of 1, 5 and 15 minutes, as "1.2 3.4 5.6".
inline std::string MachineLoad()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

class CBusyThreads {
public:
    explicit CBusyThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "bench-busy");
                // Other programs' level, whatever the thread that starts them was granted.
                KeepNormalPriority();
                unsigned spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin * 1664525u + 1013904223u;
                m_sink.fetch_add(spin, std::memory_order_relaxed);
            });
    }
    ~CBusyThreads()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    CBusyThreads(const CBusyThreads&) = delete;
    CBusyThreads& operator=(const CBusyThreads&) = delete;
    int Count() const { return static_cast<int>(m_threads.size()); }
    // Processor time the busy threads took, so that a benchmark can leave it out of its own.
    double ProcessorSeconds()
    {
        double total = 0;
        for (std::thread& thread : m_threads) {
            clockid_t clock {};
            timespec used {};
            if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0 && ::clock_gettime(clock, &used) == 0)
                total += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
        }
        return total;
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<unsigned> m_sink { 0 };
    std::vector<std::thread> m_threads;
};

// The machine's own floor for a latency figure: a bare thread at the priority of the threads
// measured (burst: the pen road's short-burst threads', else a raised thread's), woken every few
// milliseconds beside the benchmark. How late its wake-ups come is what no code can go below on
// this machine at this load, so a latency is printed against it, measured in the same run.
class CWakeupFloor {
public:
    explicit CWakeupFloor(int periodMs = 5, bool burst = true)
        : m_thread([this, periodMs, burst] { Run(periodMs, burst); })
    {
    }
    ~CWakeupFloor() { Stop(); }
    CWakeupFloor(const CWakeupFloor&) = delete;
    CWakeupFloor& operator=(const CWakeupFloor&) = delete;
    // Ends the wake-ups; how late they came at quantile q (0 .. 1), in microseconds.
    double LateUs(double q)
    {
        Stop();
        if (m_lateUs.empty())
            return 0;
        std::vector<double> sorted = m_lateUs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
    }
    size_t WakeUps() const { return m_lateUs.size(); }

private:
    void Run(int periodMs, bool burst)
    {
        ::pthread_setname_np(::pthread_self(), "wakeup-floor");
        if (burst)
            RaiseBurstThreadPriority();
        else
            RaiseThreadPriority();
        // Kept without allocating while it runs: some minutes of wake-ups, the rest not recorded.
        m_lateUs.reserve(size_t(1) << 16);
        timespec next {};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        while (!m_stop.load(std::memory_order_relaxed)) {
            next.tv_nsec += static_cast<long>(periodMs) * 1000000L;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) { }
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const double lateUs = static_cast<double>(now.tv_sec - next.tv_sec) * 1e6
                + static_cast<double>(now.tv_nsec - next.tv_nsec) / 1e3;
            if (m_lateUs.size() < m_lateUs.capacity())
                m_lateUs.push_back(lateUs);
        }
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> m_stop { false };
    std::vector<double> m_lateUs;
    std::thread m_thread; // last: it starts once the rest is made
};

// Takes "--busy N" or "--busy=N" out of the arguments (the rest stay, in order); 0 without it.
inline int TakeBusyOption(int& argc, char** argv)
{
    int busy = 0;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--busy=", 7) == 0) {
            busy = std::atoi(argv[i] + 7);
        } else if (i > 0 && std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            busy = std::atoi(argv[++i]);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return busy < 0 ? 0 : busy;
}

// The priority a pen or capture thread of this process is granted, asked for on a thread of
// its own; burst: as a thread that wakes for a moment and sleeps again asks for it.
inline const char* GrantedThreadPriority(bool burst = false)
{
    EThreadPriority granted = EThreadPriority::Normal;
    std::thread([&] { granted = burst ? RaiseBurstThreadPriority() : RaiseThreadPriority(); }).join();
    return ThreadPriorityName(granted);
}

// One line that tells what a figure was measured under.
inline void PrintLoad(const char* when, int busyThreads)
{
    std::printf("machine load (1, 5, 15 min) %s: %s; %d busy threads beside the benchmark; pen and capture threads' "
                "priority: %s, the pen road's short-burst threads': %s\n",
        when, MachineLoad().c_str(), busyThreads, GrantedThreadPriority(), GrantedThreadPriority(true));
    std::fflush(stdout);
}

} // namespace kavro::bench
