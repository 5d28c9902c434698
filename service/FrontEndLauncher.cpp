#include "service/FrontEndLauncher.h"

#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "platform/system/Process.h"
#include "service/ServiceInstaller.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kavro::service {

namespace {

    constexpr std::int32_t kFrontEndAppId = 4;

    std::string Environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    std::string StartedByServiceVariable()
    {
        return std::string(kFrontEndServicePidVariable) + "=" + std::to_string(::getpid());
    }

} // namespace

CFrontEndLauncher::CFrontEndLauncher(SOptions options, std::unique_ptr<ISessionSource> sessions)
    : m_options(std::move(options))
    , m_sessions(std::move(sessions))
{
    if (m_options.program.empty())
        m_options.program = CurrentExecutablePath().parent_path() / "Pelsor";
}

CFrontEndLauncher::~CFrontEndLauncher()
{
    // A front end ends by itself once the service that started it is gone
    // (it is told so at its start); only the ones that have ended are reaped.
    RunningChild();
}

pid_t CFrontEndLauncher::RunningChild()
{
    pid_t running = 0;
    for (auto it = m_children.begin(); it != m_children.end();) {
        int status = 0;
        pid_t r = ::waitpid(it->second, &status, WNOHANG);
        if (r == it->second || (r < 0 && errno == ECHILD)) {
            it = m_children.erase(it);
            continue;
        }
        running = it->second;
        ++it;
    }
    return running;
}

bool CFrontEndLauncher::IsProgramRunningAs(const std::string& name, uid_t uid)
{
    // The kernel keeps 15 characters of a program's name.
    const std::string wanted = name.substr(0, 15);
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm;
        std::ifstream(fs::path("/proc") / pid / "comm") >> comm;
        struct stat info { };
        if (comm == wanted && ::stat((fs::path("/proc") / pid).c_str(), &info) == 0 && info.st_uid == uid) {
            // A zombie is not running.
            std::ifstream status(fs::path("/proc") / pid / "stat");
            std::string skip, state;
            status >> skip;
            std::string rest;
            std::getline(status, rest);
            auto close = rest.rfind(')');
            if (close != std::string::npos && close + 2 < rest.size() && rest[close + 2] != 'Z') {
                found = true;
                break;
            }
        }
    }
    ::closedir(proc);
    return found;
}

bool CFrontEndLauncher::IsRunningIn(const SUserSession& session)
{
    RunningChild(); // forgets the front ends that have ended
    if (m_children.count(session.id))
        return true;
    if (!m_options.asService)
        return FindAppWindow(kFrontEndAppId) != 0; // published in our own session
    return IsProgramRunningAs(m_options.program.filename().string(), session.uid);
}

CFrontEndLauncher::EResult CFrontEndLauncher::LaunchFrontEnd()
{
    auto session = m_sessions->ActiveSession();
    if (!session)
        return EResult::NoSession;
    const bool root = ::geteuid() == 0;
    if (!root && session->uid != ::geteuid())
        return EResult::NotOwnSession;
    if (IsRunningIn(*session))
        return EResult::AlreadyRunning;
    const auto now = Now();
    if (m_lastStart) {
        if (!m_lastStartJudged) {
            m_lastStartJudged = true;
            m_quickExits = now - *m_lastStart < kQuickExit ? m_quickExits + 1 : 0;
        }
        if (m_quickExits > 0) {
            const auto pause
                = std::min<std::chrono::seconds>(kFirstPause * (1 << std::min(m_quickExits - 1, 8)), kLongestPause);
            if (now - *m_lastStart < pause)
                return EResult::BackingOff;
        }
    }
    if (root && !CServiceInstaller::IsRootOwnedPath(m_options.program))
        return EResult::UntrustedProgram;
    pid_t child = Start(*session);
    m_lastStart = now;
    m_lastStartJudged = false;
    if (child <= 0)
        return EResult::Failed;
    m_children[session->id] = child;
    return EResult::Started;
}

std::chrono::steady_clock::time_point CFrontEndLauncher::Now() const
{
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

std::vector<std::string> CFrontEndLauncher::FrontEndEnvironment(const SUserSession& session) const
{
    std::vector<std::string> environment { "HOME=" + session.home, "USER=" + session.userName,
        "LOGNAME=" + session.userName, "SHELL=" + session.shell, "PATH=/usr/local/bin:/usr/bin:/bin" };
    if (!session.runtimeDirectory.empty()) {
        environment.push_back("XDG_RUNTIME_DIR=" + session.runtimeDirectory);
        // The user's bus lives there; the service's sandbox may hide it from the service itself.
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + session.runtimeDirectory + "/bus");
    }
    if (!session.display.empty())
        environment.push_back("DISPLAY=" + session.display);
    if (!session.waylandDisplay.empty())
        environment.push_back("WAYLAND_DISPLAY=" + session.waylandDisplay);
    if (session.id != "self")
        environment.push_back("XDG_SESSION_ID=" + session.id);
    environment.push_back(StartedByServiceVariable());
    for (const char* passed : { "KAVRO_PIPE_DIR", "QT_QPA_PLATFORM" })
        if (auto value = Environment(passed); !value.empty())
            environment.push_back(std::string(passed) + "=" + value);
    return environment;
}

pid_t CFrontEndLauncher::Start(const SUserSession& session)
{
    std::vector<std::string> args { m_options.program.string() };
    if (!m_options.asService && m_options.plainTransport)
        args.push_back("-linux");

    // As a service: the user's own environment, nothing of the service's
    // except where its pipes are. Run by its user: the user's own, and in
    // either case word of the service that started it.
    std::vector<std::string> environment;
    if (m_options.asService) {
        environment = FrontEndEnvironment(session);
    } else {
        const std::string marker = std::string(kFrontEndServicePidVariable) + "=";
        for (char** variable = environ; *variable; ++variable)
            if (std::string_view(*variable).substr(0, marker.size()) != marker)
                environment.emplace_back(*variable);
        environment.push_back(StartedByServiceVariable());
    }
    // The system service asks systemd for a unit of the user's: the front end
    // then sees the user's files and /tmp, not the service's sandbox, and a
    // restart of the service leaves it running.
    const bool throughSystemd = m_options.asService && !m_options.systemdRun.empty() && ::geteuid() == 0;
    if (throughSystemd) {
        std::vector<std::string> run { m_options.systemdRun.string(), "--quiet", "--collect",
            "--uid=" + std::to_string(session.uid), "--gid=" + std::to_string(session.gid),
            "--property=WorkingDirectory=-" + session.home };
        for (const std::string& variable : environment)
            run.push_back("--setenv=" + variable);
        run.insert(run.end(), args.begin(), args.end());
        args = std::move(run);
        environment = { "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
    }
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool dropRights = m_options.asService && ::geteuid() == 0 && session.uid != 0 && !throughSystemd;
    const std::string home = session.home;
    // The user's groups are looked up before the fork: the child of a
    // threaded program may only make plain system calls.
    std::vector<gid_t> groups;
    if (dropRights && !GroupListOf(session.userName, session.gid, groups))
        return -1;

    pid_t child = ::fork();
    if (child != 0)
        return child;
    // The child: its own process session, the user's rights for good, then
    // the program. Any failure ends the child before the program runs.
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    if (dropRights) {
        // Once the user id is given up, getting root back must be impossible.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(session.gid) != 0 || ::setuid(session.uid) != 0
            || ::setuid(0) == 0)
            ::_exit(126);
    }
    if (m_options.asService && !throughSystemd && ::chdir(home.c_str()) != 0 && ::chdir("/") != 0)
        ::_exit(126);
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

} // namespace kavro::service
