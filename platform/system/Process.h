#pragma once
// Child processes and the process list: start a program with arguments and
// extra environment, wait for it with a time limit, end it; find running
// programs of the current user by name.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kavro {

class CProcess {
public:
    // The child is not ended when the object goes: a started program lives on,
    // as a program started by the shell would. Call Terminate to end it.
    ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // Starts program (a path; no search of PATH) with args (argv[1..]) and the
    // current environment plus extraEnvironment (NAME, value), which wins over
    // the inherited values. Null when the program cannot be started.
    static std::unique_ptr<CProcess> Start(const std::filesystem::path& program, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {});
    // As Start, with `input` (at most 4 KiB) as the child's standard input, which ends after it:
    // a private channel for what must not show in the process list, as arguments do.
    static std::unique_ptr<CProcess> StartWithInput(
        const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view input);
    // As Start, but a name without a slash is looked for in the folders of this process's PATH
    // (not of extraEnvironment's), as a shell does; a name with a slash is taken as a path.
    static std::unique_ptr<CProcess> StartSearched(const std::string& name, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {});

    // A running process of this user that is not this process's child (one an earlier run of
    // a program started and left behind), when it still is the process that started at
    // startTime (ProcessStartTime): it is watched through a process file descriptor, so a
    // reused process id is never taken for it. Null when it does not run or is another's.
    static std::unique_ptr<CProcess> Adopt(pid_t pid, std::uint64_t startTime);

    pid_t Id() const { return m_pid; }
    bool IsRunning();
    // The exit code (128 + signal for a killed child; -1 for an adopted process, whose code
    // goes to its own parent), or nullopt when the process has not ended within timeoutMs
    // (negative: without limit).
    std::optional<int> Wait(int timeoutMs);
    // Sends the signal (SIGTERM by default); false when the child has ended.
    bool Terminate(int signal = 15);

private:
    static std::unique_ptr<CProcess> Spawn(const std::string& program, bool searchPath,
        const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
        const std::string_view* input = nullptr);
    explicit CProcess(pid_t pid, int pidfd = -1)
        : m_pid(pid)
        , m_pidfd(pidfd)
    {
    }
    bool Reap(bool block);
    // An adopted process: whether it ended within timeoutMs (negative: without limit).
    bool WaitAdopted(int timeoutMs);

    pid_t m_pid;
    int m_pidfd = -1; // adopted processes only
    std::optional<int> m_exitCode;
};

// The running program's own file.
std::filesystem::path CurrentExecutablePath();

// When the process started, in clock ticks after the system's start (the 22nd field of its
// /proc stat line): with its id, what tells it from a later process given the same id.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid);

// Whether the process runs: it exists (another user's included) and has not ended. A process
// that ended but is not yet reaped by its parent (a zombie) does not run, though signals to it
// still succeed.
bool ProcessRuns(pid_t pid);

// Processes of the current user whose program file name is name (compared
// without regard to ASCII case, as the suite's process lists do).
std::vector<pid_t> FindProcessesByName(std::string_view name);

} // namespace kavro
