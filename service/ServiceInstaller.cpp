#include "service/ServiceInstaller.h"

#include "platform/system/Process.h"
#include "service/PeerAdmission.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kavro::service {

namespace {

    constexpr const char* kHostProgramName = "QuirelHost";

    bool IsSystemRoot(const fs::path& root) { return root.empty() || fs::path(root).lexically_normal() == "/"; }

    // Files and folders made here are root's when root runs the install, and
    // readable but not writable by anybody else.
    bool MakeFolder(const fs::path& folder, std::string& why)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error || ::chmod(folder.c_str(), 0755) != 0) {
            why = "cannot create " + folder.string() + ": " + (error ? error.message() : std::strerror(errno));
            return false;
        }
        return true;
    }

    bool WriteFile(const fs::path& file, const std::string& text, std::string& why)
    {
        const fs::path temporary = file.string() + ".new";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        bool ok = fd >= 0;
        if (ok) {
            ok = ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
                && ::fsync(fd) == 0;
            ok = ::close(fd) == 0 && ok;
        }
        if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
            why = "cannot write " + file.string() + ": " + std::strerror(errno);
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }

    bool RemoveIfThere(const fs::path& file, std::string& why)
    {
        std::error_code error;
        fs::remove(file, error);
        if (error) {
            why = "cannot remove " + file.string() + ": " + error.message();
            return false;
        }
        return true;
    }

    int RunSystemctl(const std::vector<std::string>& args) { return CSystemdService::RunSystemctl(args); }

    // The suite's group, made with groupadd (an argument vector, no shell)
    // when it does not exist yet.
    bool EnsureSuiteGroup(std::string& why)
    {
        if (::getgrnam(kSuiteGroupName))
            return true;
        for (const char* program : { "/usr/sbin/groupadd", "/sbin/groupadd" }) {
            if (::access(program, X_OK) != 0)
                continue;
            auto groupadd = CProcess::Start(program, { "--system", kSuiteGroupName });
            auto code = groupadd ? groupadd->Wait(30000) : std::nullopt;
            if (code && *code == 0)
                return true;
            why = std::string("cannot create the group \"") + kSuiteGroupName + "\": groupadd "
                + (code ? "ended with " + std::to_string(*code) : std::string("did not run"));
            return false;
        }
        why = std::string("cannot create the group \"") + kSuiteGroupName + "\": groupadd is not installed";
        return false;
    }

} // namespace

CServiceInstaller::CServiceInstaller(fs::path root)
    : m_root(std::move(root))
{
    if (m_root.empty())
        m_root = CSystemdService::SystemRoot();
}

fs::path CServiceInstaller::UnitFolder() const { return m_root / "etc/systemd/system"; }
fs::path CServiceInstaller::UnitFile() const { return CSystemdService::UnitFile(m_root); }
fs::path CServiceInstaller::EnabledLink() const { return UnitFolder() / "multi-user.target.wants" / kServiceUnitName; }
fs::path CServiceInstaller::ControlPanelEntry() const
{
    return m_root / "usr/local/share/applications" / kControlPanelEntryName;
}

std::string CServiceInstaller::UnitText(const fs::path& servicePath)
{
    // The home folders stay hidden unless the program itself lives in one.
    std::string protectHome = "yes";
    const std::string where = fs::absolute(servicePath).lexically_normal().string();
    for (const char* home : { "/home/", "/root/", "/run/user/" })
        if (where.rfind(home, 0) == 0)
            protectHome = "read-only";
    // Restart after 10 s on failure, for ever; the pipes live in the
    // service's runtime folder (where its users' programs look for them) and
    // the settings in its state folder. The service sees the system read-only
    // and keeps only the rights it needs: changing to a user for the front
    // ends it starts (through systemd-run, outside this sandbox, so they see
    // their users' files) and signalling them. A restart of the service stops
    // the service alone, never the front ends.
    return "# Communicates with Kavro devices and applications that use Kavro devices.\n"
           "[Unit]\n"
           "Description=Kavro Device Service\n"
           "After=systemd-logind.service\n"
           "StartLimitIntervalSec=0\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart="
        + servicePath.string()
        + "\n"
          "Restart=on-failure\n"
          "RestartSec=10\n"
          "RuntimeDirectory=kavro\n"
          "RuntimeDirectoryMode=0755\n"
          "StateDirectory=kavro\n"
          "StateDirectoryMode=0755\n"
          "Environment=KAVRO_OBJECT_DIR=/run/kavro/objects KAVRO_REGISTRY_DIR=/var/lib/kavro\n"
          "KillMode=process\n"
          "NoNewPrivileges=yes\n"
          "ProtectSystem=strict\n"
          "ReadWritePaths=/var/lib/kavro /run/kavro\n"
          "PrivateTmp=yes\n"
          "ProtectHome="
        + protectHome
        + "\n"
          "CapabilityBoundingSet=CAP_SETUID CAP_SETGID CAP_KILL\n"
          "ProtectKernelTunables=yes\n"
          "ProtectKernelModules=yes\n"
          "ProtectControlGroups=yes\n"
          "RestrictSUIDSGID=yes\n"
          "\n"
          "[Install]\n"
          "WantedBy=multi-user.target\n";
}

std::string CServiceInstaller::ControlPanelEntryText(const fs::path& hostPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kavro System Preferences\n"
           "Comment=Configure Kavro system settings\n"
           "Exec="
        + hostPath.string()
        + "\n"
          "Icon=preferences-system\n"
          "Categories=Settings;HardwareSettings;\n"
          "Terminal=false\n";
}

bool CServiceInstaller::IsRootOwnedPath(const fs::path& path, std::string* why)
{
    fs::path at = fs::absolute(path).lexically_normal();
    for (;;) {
        struct stat info { };
        if (::lstat(at.c_str(), &info) != 0) {
            if (why)
                *why = at.string() + " cannot be read";
            return false;
        }
        const bool stickyFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
        if (info.st_uid != 0 || ((info.st_mode & (S_IWGRP | S_IWOTH)) && !stickyFolder)) {
            if (why)
                *why = at.string() + " may be changed by another user than root";
            return false;
        }
        if (S_ISLNK(info.st_mode)) {
            // A link is as safe as where it leads.
            std::error_code error;
            fs::path target = fs::canonical(at, error);
            return !error && IsRootOwnedPath(target, why);
        }
        if (at == at.root_path())
            return true;
        at = at.parent_path();
    }
}

SInstallResult CServiceInstaller::Install(const fs::path& servicePath, bool noControlPanel) const
{
    SInstallResult result;
    const bool systemRoot = IsSystemRoot(m_root);
    if (systemRoot && ::geteuid() != 0) {
        result.message = "Installing the service needs root: run \"Zentor -install\" with sudo.";
        return result;
    }
    const fs::path frontEnd = servicePath.parent_path() / "Pelsor";
    std::string why;
    // The service starts the front end from its own folder in every user's
    // session: a program there that a user could replace would run as others.
    if (systemRoot && (!IsRootOwnedPath(servicePath, &why) || !IsRootOwnedPath(frontEnd, &why))) {
        result.message = "The programs must be installed where only root can change them before the service is "
                         "installed: "
            + why;
        return result;
    }
    // Members of the group may use the service from any local program; only
    // the real system gets it (a test root has no group database of its own).
    if (systemRoot && !EnsureSuiteGroup(why)) {
        result.message = why;
        return result;
    }
    const fs::path wants = EnabledLink().parent_path();
    if (!MakeFolder(UnitFolder(), why) || !MakeFolder(wants, why)
        || !WriteFile(UnitFile(), UnitText(servicePath), why)) {
        result.message = why;
        return result;
    }
    // Enabling is the link systemctl enable would make; it works offline too.
    std::error_code error;
    fs::remove(EnabledLink(), error);
    fs::create_symlink(fs::path("..") / kServiceUnitName, EnabledLink(), error);
    if (error) {
        result.message = "cannot enable the unit: " + error.message();
        return result;
    }
    if (!noControlPanel) {
        const fs::path applications = ControlPanelEntry().parent_path();
        if (!MakeFolder(applications, why)
            || !WriteFile(
                ControlPanelEntry(), ControlPanelEntryText(servicePath.parent_path() / kHostProgramName), why)) {
            result.message = why;
            return result;
        }
    }
    result.ok = true;
    result.message = "Installed and enabled " + UnitFile().string() + ".";
    if (systemRoot && IsSystemdRunning())
        RunSystemctl({ "daemon-reload" });
    else if (systemRoot)
        result.message += " systemd is not running on this machine, so the service starts only where it boots "
                          "with systemd.";
    return result;
}

SInstallResult CServiceInstaller::Uninstall() const
{
    SInstallResult result;
    const bool systemRoot = IsSystemRoot(m_root);
    if (systemRoot && ::geteuid() != 0) {
        result.message = "Removing the service needs root: run \"Zentor -uninstall\" with sudo.";
        return result;
    }
    if (systemRoot && CSystemdService::IsActive())
        RunSystemctl({ "stop", kServiceUnitName });
    std::string why;
    if (!RemoveIfThere(EnabledLink(), why) || !RemoveIfThere(UnitFile(), why)
        || !RemoveIfThere(ControlPanelEntry(), why)) {
        result.message = why;
        return result;
    }
    if (systemRoot && IsSystemdRunning())
        RunSystemctl({ "daemon-reload" });
    // The suite's group stays: its members are users' own choice, and other
    // programs of the suite may rely on it.
    result.ok = true;
    result.message = "Removed " + UnitFile().string() + ".";
    return result;
}

bool CServiceInstaller::IsInstalled() const { return CSystemdService::IsInstalled(m_root); }

} // namespace kavro::service
