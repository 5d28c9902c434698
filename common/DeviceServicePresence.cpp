#include "common/DeviceServicePresence.h"

#include "common/DeviceServiceConnection.h"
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

// The service this program started for itself, if any: reaped when it ends,
// and stopped when this program exits (a service that was already running,
// the system's or another program's, is left alone).
std::unique_ptr<kavro::CProcess>& OwnService()
{
    static std::unique_ptr<kavro::CProcess> service;
    return service;
}

void StopOwnServiceAtExit()
{
    auto& service = OwnService();
    if (!service || !service->IsRunning())
        return;
    service->Terminate();
    if (!service->Wait(5000)) {
        service->Terminate(9);
        service->Wait(-1);
    }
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
    if (FindAppWindow(kAppPelsor, -1))
        return true;
    if (IsDeviceServiceUp())
        return true;
    auto& service = OwnService();
    if (service && !service->IsRunning())
        service.reset(); // ended: reaped, so it is no zombie
    if (!service) {
        service = kavro::CProcess::Start(DeviceServiceProgram(), {});
        if (!service)
            return false;
        static const bool registered = std::atexit(StopOwnServiceAtExit) == 0;
        (void)registered;
    }
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (FindAppWindow(kAppPelsor, -1))
            return true;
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
