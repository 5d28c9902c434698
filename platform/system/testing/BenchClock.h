#pragma once
// Clock helpers of the benchmarks: milliseconds of a steady-clock span and the processor time
// of the calling thread.

#include <chrono>

#include <time.h>

namespace kavro::bench {

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double ThreadProcessorMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

} // namespace kavro::bench
