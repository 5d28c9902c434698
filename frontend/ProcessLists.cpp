/*
 * Looks up a running program by name, leaving out the calling process itself, and can ask it to
 * end and poll until it has gone.
 */
#include "frontend/ProcessLists.h"

#include "platform/system/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t kMaxNameLength = 100;

// Signal 0 only tests for the process; EPERM means it exists but may not be signalled, so it
// counts as alive.
bool IsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

bool FindProcessByName(const std::string& name, pid_t& pid)
{
    pid = 0;
    const std::string wanted = name.substr(0, kMaxNameLength);
    if (wanted.empty())
        return false;
    for (pid_t found : kavro::FindProcessesByName(wanted)) {
        if (found != ::getpid()) {
            pid = found;
            return true;
        }
    }
    return false;
}

bool CloseProcessByName(const std::string& name, int waitMs)
{
    pid_t pid = 0;
    if (!FindProcessByName(name, pid) || ::kill(pid, SIGTERM) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (IsAlive(pid)) {
        // With waitMs 0 a program still alive at the first check gives false.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
