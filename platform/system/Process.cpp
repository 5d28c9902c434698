/*
 * Starts programs with posix_spawn, follows them to their end and reads facts about processes from
 * /proc. The three Start functions all go through Spawn, while Adopt wraps a process that is not
 * our child in a pidfd. IsRunning, Wait and Terminate all rest on Reap, which picks waitpid or the
 * pidfd and stores the result in m_exitCode. Once that is set the process counts as ended for
 * good, and its id is not used for waiting or signalling again.
 */
#include "platform/system/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kavro {

std::unique_ptr<CProcess> CProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& extraEnvironment)
{
    return Spawn(program.string(), false, args, extraEnvironment);
}

std::unique_ptr<CProcess> CProcess::StartWithInput(
    const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view input)
{
    return Spawn(program.string(), false, args, {}, &input);
}

std::unique_ptr<CProcess> CProcess::StartSearched(const std::string& name, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& extraEnvironment)
{
    return Spawn(name, true, args, extraEnvironment);
}

std::unique_ptr<CProcess> CProcess::Spawn(const std::string& program, bool searchPath,
    const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
    const std::string_view* input)
{
    // argv holds bare pointers into argStore, so the strings are all in place before any pointer
    // is taken; a later push_back could move them. The same order is kept for envStore and envp.
    // The program as given becomes argv[0].
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> overrides(extraEnvironment.begin(), extraEnvironment.end());
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        // An inherited entry is dropped when an override has its name, so the child never sees
        // both. With LANG overridden, "LANG=C" is skipped and the new value is added below.
        // Entries without '=' are passed on as they are.
        if (eq != std::string_view::npos && overrides.count(std::string(entry.substr(0, eq))))
            continue;
        envStore.emplace_back(entry);
    }
    for (auto& [name, value] : overrides)
        envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The input waits whole in a pipe (it fits the pipe's buffer) whose writing end is closed
    // before the child starts, so the child reads it and then its end.
    int feed[2] = { -1, -1 };
    posix_spawn_file_actions_t actions;
    const bool fed = input != nullptr;
    if (fed) {
        // Nobody reads the pipe until the child runs, so a write beyond its buffer would block
        // forever; hence the size limit. O_CLOEXEC keeps both ends out of the child, apart from
        // the copy that dup2 places on standard input.
        if (input->size() > 4096 || ::pipe2(feed, O_CLOEXEC) != 0)
            return nullptr;
        ssize_t written = 0;
        while (static_cast<size_t>(written) < input->size()) {
            const ssize_t n = ::write(feed[1], input->data() + written, input->size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(feed[1]);
        if (static_cast<size_t>(written) != input->size() || ::posix_spawn_file_actions_init(&actions) != 0) {
            ::close(feed[0]);
            return nullptr;
        }
        ::posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
    }
    pid_t pid = 0;
    const auto spawn = searchPath ? ::posix_spawnp : ::posix_spawn;
    const int failed = spawn(&pid, argStore[0].c_str(), fed ? &actions : nullptr, nullptr, argv.data(), envp.data());
    if (fed) {
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(feed[0]);
    }
    // posix_spawn returns its error number directly, so errno is not consulted.
    if (failed != 0)
        return nullptr;
    return std::unique_ptr<CProcess>(new CProcess(pid));
}

CProcess::~CProcess()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

std::unique_ptr<CProcess> CProcess::Adopt(pid_t pid, std::uint64_t startTime)
{
    if (pid <= 0 || pid == ::getpid())
        return nullptr;
    // From here the pidfd stands for one particular process, whatever later happens to the number.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return nullptr;
    // Checked once the descriptor holds the process: the id cannot change hands after this.
    struct stat st { };
    const bool ours = ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == ::getuid();
    std::unique_ptr<CProcess> process(new CProcess(pid, pidfd));
    // IsRunning comes last for a reason: if the process behind the pidfd has still not ended, its
    // id was not reused, so the owner and start time just read from /proc are its own. On refusal
    // the CProcess destructor closes the pidfd.
    if (!ours || ProcessStartTime(pid) != startTime || !process->IsRunning())
        return nullptr;
    return process;
}

bool CProcess::WaitAdopted(int timeoutMs)
{
    // A pidfd becomes readable when its process ends, which allows waiting for a process that
    // waitpid would reject as not our child.
    pollfd ended { m_pidfd, POLLIN, 0 };
    int ready;
    while ((ready = ::poll(&ended, 1, timeoutMs)) < 0 && errno == EINTR) { }
    if (ready == 0)
        return false;
    m_exitCode = -1; // its code goes to its parent
    return true;
}

bool CProcess::Reap(bool block)
{
    // waitpid yields a child's status only once, and the id may be reused afterwards, so a stored
    // result must end the matter here.
    if (m_exitCode)
        return true;
    if (m_pidfd >= 0)
        return WaitAdopted(block ? -1 : 0);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) { }
    if (r == m_pid) {
        // Follows the shell's convention: exit(3) gives 3, and a child killed by SIGKILL (9) gives
        // 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    if (r < 0) {
        m_exitCode = -1; // not our child any more; nothing to wait for
        return true;
    }
    return false;
}

bool CProcess::IsRunning() { return !Reap(false); }

std::optional<int> CProcess::Wait(int timeoutMs)
{
    if (timeoutMs < 0) {
        Reap(true);
        return m_exitCode;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reap runs before the clock is checked, so a timeout of 0 is a plain test, and an exit just
    // before the deadline still counts.
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_exitCode;
}

bool CProcess::Terminate(int signal)
{
    // Reaping first protects the id: a child that is not yet reaped keeps its number, so kill()
    // cannot reach an unrelated process. An adopted process has no such hold, so it is signalled
    // through its pidfd.
    if (Reap(false))
        return false;
    if (m_pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0) == 0;
    return ::kill(m_pid, signal) == 0;
}

std::filesystem::path CurrentExecutablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::vector<pid_t> FindProcessesByName(std::string_view name)
{
    auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::string wanted = lower(std::string(name));
    std::vector<pid_t> found;
    std::error_code ec;
    // If /proc cannot be opened, the error code leaves the loop with nothing to visit and the
    // result is empty.
    for (auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        auto leaf = entry.path().filename().string();
        if (leaf.empty() || leaf.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st { };
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        std::error_code linkError;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        // The process may have ended since the listing, or its link may be unreadable; either way
        // it is passed over.
        if (linkError)
            continue;
        if (lower(exe.filename().string()) == wanted)
            found.push_back(static_cast<pid_t>(std::stol(leaf)));
    }
    return found;
}

std::optional<std::uint64_t> ProcessStartTime(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The fields after the program name, which is in parentheses and may itself hold ") ".
    const auto close = line.rfind(") ");
    if (close == std::string::npos)
        return std::nullopt;
    // For "7 (a) b) S 1", the last ") " is the one before S, so reading starts at the state. The
    // loop skips the 19 fields from 3 to 21, and the next one read is field 22.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // The state is field 3; the start time is field 22.
    for (int index = 3; index < 22; ++index)
        if (!(fields >> field))
            return std::nullopt;
    std::uint64_t ticks = 0;
    if (!(fields >> ticks))
        return std::nullopt;
    return ticks;
}

bool ProcessRuns(pid_t pid)
{
    // Signal 0 sends nothing and only tests that the process exists; EPERM means it does, but
    // belongs to someone we may not signal.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    // The state follows the program name in parentheses, which may itself hold ") ".
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true; // no process file system: trust the signal
    const auto close = line.rfind(") ");
    // A line that cannot be parsed leaves the signal test's answer standing.
    if (close == std::string::npos || close + 2 >= line.size())
        return true;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace kavro
