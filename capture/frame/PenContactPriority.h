#pragma once
// While a pen touches the board, the thread that draws its ink (the interface thread) runs
// real-time, as the pen road's other hops do: under other programs' load a raised thread still
// waits for a core behind other scheduling groups, tens of milliseconds at a time. Only while a
// pen touches: what the thread does between strokes (a page drawn again, a file read) may run
// long, and must neither hold a core real-time nor trip the real-time safety net.

#include <cstdint>
#include <functional>
#include <vector>

class CPenContactPriority {
public:
    // The thread's priority steps; the defaults are the platform's burst priority for the calling
    // thread.
    CPenContactPriority();
    CPenContactPriority(std::function<void()> raise, std::function<void()> end);
    ~CPenContactPriority();
    CPenContactPriority(const CPenContactPriority&) = delete;
    CPenContactPriority& operator=(const CPenContactPriority&) = delete;

    // A pen of a port touches the board, or leaves it. Several pens may touch at once: the thread
    // stays real-time until the last one leaves.
    void Touch(std::int32_t port);
    void Lift(std::int32_t port);
    // The receiver is gone: its pens' lifts will not come.
    void LiftAll();

    bool Touching() const { return !m_touching.empty(); }

private:
    std::function<void()> m_raise;
    std::function<void()> m_end;
    std::vector<std::int32_t> m_touching;
};
