// Any bytes a client sends on its request pipe go through the whole handler:
// every input must get a well-formed reply, never a crash.
#include "common/protocol/ServiceReply.h"
#include "outside/pendevice/PenDeviceSimulator.h"
#include "service/ServiceRequestHandler.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace kavro;
using namespace kavro::service;

namespace {

class NoClients : public IServiceClientSink {
public:
    void SendEventToClient(std::uint32_t, const protocol::SServiceEventRecord&) override { }
    void SendEventToOtherClient(const protocol::SServiceEventRecord&, std::uint32_t) override { }
};

class NullWindow : public IWBPortWindow {
public:
    void PostDeviceMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override { }
};

struct Harness {
    Harness()
        : dir([] {
            char pattern[] = "/tmp/kavro-fuzz-handler-XXXXXX";
            return std::filesystem::path(::mkdtemp(pattern));
        }())
        , settings(CRegistryStore(dir / "machine.hive"))
        , windows(4)
        , ports(clients, { &windows[0], &windows[1], &windows[2], &windows[3] }, {}, &settings)
        , handler(ports, settings)
    {
        pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0, 3 });
        // The simulated receivers keep their own tables and would ignore a
        // calibration string; managers without that support parse every one.
        ports.SetManagerFactory([](IKavroServiceConnection* connector, WB_PORTe port) {
            return std::make_unique<CCalibrationManager>(connector, port, true);
        });
    }
    ~Harness() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    CDeviceSettingsStore settings;
    NoClients clients;
    std::vector<NullWindow> windows;
    CServicePorts ports;
    CServiceRequestHandler handler;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static Harness harness;
    if (size > protocol::kMaxRequestSize)
        return 0; // the pipe never hands over more
    auto reply = harness.handler.Handle(data, size, 1);
    if (!protocol::IsWellFormedReply(reply.Data(), reply.Size()) || reply.Size() > 2060)
        std::abort();
    harness.ports.CloseAllPortsForClient(1);
    return 0;
}
