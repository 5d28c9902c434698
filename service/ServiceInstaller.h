#pragma once
// Installing the device service under systemd and asking systemd to start and
// stop it. The unit is a system unit; its folder lies below a root that
// KAVRO_SYSTEM_ROOT can move ("/" by default), so tests install into a
// temporary tree. Where no systemd runs (containers, CI), starting and
// stopping fail and say why; nothing pretends.

#include "common/SystemdService.h"

#include <filesystem>
#include <string>

namespace kavro::service {

inline constexpr const char* kServiceUnitName = kDeviceServiceUnitName;
inline constexpr const char* kControlPanelEntryName = "kavro-system-preferences.desktop";

using SInstallResult = SSystemdResult;

class CServiceInstaller {
public:
    // root: where "/" lies for the files written (KAVRO_SYSTEM_ROOT when empty).
    explicit CServiceInstaller(std::filesystem::path root = {});

    std::filesystem::path UnitFolder() const; // <root>/etc/systemd/system
    std::filesystem::path UnitFile() const; // the unit in it
    std::filesystem::path EnabledLink() const; // multi-user.target.wants/<unit>
    std::filesystem::path ControlPanelEntry() const; // <root>/usr/local/share/applications/<entry>

    // The unit text for the service program at servicePath.
    static std::string UnitText(const std::filesystem::path& servicePath);
    // The desktop entry that opens the control-panel item through its host.
    static std::string ControlPanelEntryText(const std::filesystem::path& hostPath);

    // Writes and enables the unit for the program at servicePath (and, unless
    // noControlPanel, the control-panel entry for the host beside it). The
    // programs must lie where only root can change them, since the service
    // starts the front end from the same folder in every user's session.
    SInstallResult Install(const std::filesystem::path& servicePath, bool noControlPanel) const;
    // Removes the unit, its enabling link and the control-panel entry.
    SInstallResult Uninstall() const;
    bool IsInstalled() const;

    static bool IsSystemdRunning() { return CSystemdService::IsSystemdRunning(); }
    static SInstallResult Systemctl(const std::string& verb) { return CSystemdService::Control(verb); }

    // True when path and every folder above it belong to root and nobody else
    // may write to them (a sticky folder does not count as writable).
    static bool IsRootOwnedPath(const std::filesystem::path& path, std::string* why = nullptr);

private:
    std::filesystem::path m_root;
};

} // namespace kavro::service
