#pragma once
// The device service as systemd knows it: where its unit lies and asking
// systemctl to start, stop or describe it. The root the unit folder lies
// below is "/" unless KAVRO_SYSTEM_ROOT moves it (tests install there).
// Where no systemd runs (containers, CI), nothing pretends: starting and
// stopping fail and say why.

#include <filesystem>
#include <string>
#include <vector>

namespace kavro {

inline constexpr const char* kDeviceServiceUnitName = "kavro-device-service.service";

struct SSystemdResult {
    bool ok = false;
    std::string message; // what was done, or why not
};

class CSystemdService {
public:
    // KAVRO_SYSTEM_ROOT, else "/".
    static std::filesystem::path SystemRoot();
    // <root>/etc/systemd/system/<unit>.
    static std::filesystem::path UnitFile(const std::filesystem::path& root);
    static bool IsInstalled(const std::filesystem::path& root);

    // True when this machine was booted with systemd and it runs now.
    static bool IsSystemdRunning();
    // systemctl with the arguments, without a shell; its exit code (-1 when it
    // could not run).
    static int RunSystemctl(const std::vector<std::string>& args);
    // "systemctl <verb> <unit>"; fails with a clear message without systemd.
    static SSystemdResult Control(const std::string& verb);
    // Whether systemd reports the unit active (false without systemd).
    static bool IsActive();
};

} // namespace kavro
