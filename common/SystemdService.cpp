/*
 * Finds the device service's unit file and drives the unit through systemctl. Control and IsActive
 * first check that systemd runs and only then start a systemctl child, whose exit code decides
 * their result.
 */
#include "common/SystemdService.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kavro {

fs::path CSystemdService::SystemRoot()
{
    const char* env = std::getenv("KAVRO_SYSTEM_ROOT");
    return env && *env ? fs::path(env) : fs::path("/");
}

fs::path CSystemdService::UnitFile(const fs::path& root)
{
    return root / "etc/systemd/system" / kDeviceServiceUnitName;
}

bool CSystemdService::IsInstalled(const fs::path& root)
{
    // With the error code overload, a missing or unreadable path gives false instead of an
    // exception.
    std::error_code error;
    return fs::is_regular_file(UnitFile(root), error);
}

bool CSystemdService::IsSystemdRunning()
{
    // What sd_booted() checks: systemd made this folder at boot.
    struct stat info { };
    return ::lstat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

int CSystemdService::RunSystemctl(const std::vector<std::string>& args)
{
    // execvp wants writable char pointers, so argv points into these copies, which must outlive
    // the call. All of it is built before the fork, leaving the child nothing to do but exec.
    std::vector<std::string> copies = args;
    std::string program = "systemctl";
    std::vector<char*> argv { program.data() };
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    // If exec fails, the child leaves through _exit, without running the parent's exit handlers or
    // flushing its buffers a second time; the caller then gets 127.
    if (child == 0) {
        ::execvp("systemctl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; giving up would leave the child
    // unreaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit code and yields -1, which Control reports as a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SSystemdResult CSystemdService::Control(const std::string& verb)
{
    SSystemdResult result;
    const std::string unit = kDeviceServiceUnitName;
    if (!IsSystemdRunning()) {
        result.message = "systemd is not running on this machine (containers and CI machines have none), so the "
                         "service cannot be "
            + std::string(verb == "stop" ? "stopped" : "started")
            + " through it. Run Zentor directly instead; \"Zentor -stop\" ends it.";
        return result;
    }
    const int code = RunSystemctl({ verb, unit });
    result.ok = code == 0;
    result.message = "systemctl " + verb + " " + unit
        + (result.ok ? " succeeded." : " failed (exit code " + std::to_string(code) + ").");
    return result;
}

bool CSystemdService::IsActive()
{
    return IsSystemdRunning() && RunSystemctl({ "--quiet", "is-active", kDeviceServiceUnitName }) == 0;
}

} // namespace kavro
