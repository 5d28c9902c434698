#include "common/DeviceServicePresence.h"

#include "common/DeviceServiceConnection.h"
#include "common/DeviceServiceKeeper.h"
#include "common/DeviceServicePipes.h"
#include "common/InterAppComm.h"
#include "platform/base/CodePage.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/Process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Held by the running service for its lifetime.
constexpr const char* kServiceRunningMutex = "Global\\KavroDeviceService-MainAppMutex";
constexpr int kFrontEndWaitMs = 15000;
constexpr int kPollMs = 500;

std::u16string SettingName(std::int32_t appId, const char* suffix)
{
    char name[100];
    std::snprintf(name, sizeof name, "PortSettings\\App%d_%s", appId, suffix);
    return kavro::Utf8ToUtf16(name);
}

} // namespace

std::filesystem::path DeviceServiceProgram()
{
    if (const char* program = std::getenv("KAVRO_SERVICE_PROGRAM"); program && *program)
        return program;
    return kavro::CurrentExecutablePath().parent_path() / "Zentor";
}

bool IsDeviceServiceUp() { return kavro::CNamedMutex::Exists(kServiceRunningMutex) || IsSystemDeviceServicePresent(); }

bool IsDeviceServiceRunning()
{
    // A front end alone is not enough: one left over from an earlier run,
    // whose service is gone, must not keep this start from its pen. Once a
    // service runs, that front end finds it again.
    auto& keeper = CDeviceServiceKeeper::Instance();
    if (IsDeviceServiceUp()) {
        // One an earlier run kept and left running when it ended without stopping it (a
        // crash) is this run's to keep, and to stop at its end with its front end.
        keeper.Adopt();
        return true;
    }
    if (!keeper.Start())
        return false;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (FindAppWindow(kAppPelsor, -1))
            return true;
        if (!keeper.IsRunning())
            return false;
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kFrontEndWaitMs - 1))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

bool ReadPortSettings(IKavroServiceConnection* connection, std::int32_t appId, bool* autodetect, std::int32_t* port,
    std::uint8_t systemVersion[27])
{
    if (!connection)
        return false;
    bool newAutodetect = connection->GetDwordSettingOr(SettingName(appId, "Autodetect"), 0xFFFFFFFFu) != 0;
    std::uint32_t storedPort = connection->GetDwordSettingOr(SettingName(appId, "PortNumber"), 0xFFFFFFFFu);
    std::int32_t newPort = storedPort >= 1 && storedPort <= 255 ? static_cast<std::int32_t>(storedPort) : 1;
    if (systemVersion) {
        std::memset(systemVersion, 0, 4);
        connection->GetBinarySetting(SettingName(appId, "PortSystemVersion"), systemVersion, 27);
    }
    bool changed = (autodetect && *autodetect != newAutodetect) || (port && *port != newPort);
    if (changed) {
        if (autodetect)
            *autodetect = newAutodetect;
        if (port)
            *port = newPort;
    }
    return changed;
}
