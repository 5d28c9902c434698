// A pen sample played by the simulated receiver, through Zentor and Pelsor,
// until the capture program's main window receives it as a pen message:
// per-sample latency (p50, p99) at 200 samples a second. This program is the
// capture program (it publishes a window as application 3). Samples are
// played one line at a time on the receiver's control socket, each carrying
// its number in x, so every sample is timed from the moment it is played;
// a lost or reordered sample fails the run.
//
// "--short" plays 400 samples (the test run keeps it working); the default is
// one minute (12,000 samples).
#include "../../../common/tests/MessageInbox.h"
#include "../../service/ServiceTestClient.h"
#include "capture/calibration/PenMessageDecoder.h"
#include "common/InterAppComm.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SessionAtoms.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavro;
using namespace kavro::servicetest;
using Clock = std::chrono::steady_clock;

namespace {

int ConnectControl(const std::filesystem::path& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// One script line and its answer ("ok" or "error"); the answers are read so
// that the receiver never waits on a full socket.
bool SendLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return false;
    std::string answer;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    return answer == "ok";
}

} // namespace

int main(int argc, char** argv)
{
    int samples = 12000;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--short") == 0)
            samples = 400;
    const auto interval = std::chrono::microseconds(5000);

    CServiceSandbox sandbox;
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(key, std::u16string(app) + u"_PortNumber", 3);
        }
    }
    CMessageInbox inbox;
    if (CInterAppComm::Instance().Register(kAppTavrin)) {
        std::fprintf(stderr, "cannot publish as the capture program\n");
        return 1;
    }
    CInterAppComm::Instance().SetWindow(CMessageInbox::NewWindow());
    const std::uint32_t penMessage = CSessionAtoms::Add(u"KavroMouseMessage23c_8x");

    CServiceProcess service(sandbox, { "-debug" });
    if (!service.WaitReady()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    auto environment = sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    auto frontEnd = CProcess::Start(std::filesystem::path(KAVRO_BIN_DIR) / "Pelsor", {}, environment);
    bool connected = false;
    while (auto m = inbox.Next(10000)) {
        if (m->message == GetInterAppMessage() && m->wParam == MakeInterAppWParam(kCmdDeviceHandOver, 1)
            && m->lParam == kAppTavrin) {
            connected = true;
            break;
        }
    }
    int control = connected ? ConnectControl(sandbox.PenControlSocket()) : -1;
    if (control < 0 || !SendLine(control, "port 3")) {
        std::fprintf(stderr, "the front end did not connect its capture slot\n");
        if (frontEnd)
            frontEnd->Terminate();
        service.StopAndWait();
        return 1;
    }

    std::vector<Clock::time_point> played(static_cast<size_t>(samples));
    std::thread feeder([&] {
        auto next = Clock::now();
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_until(next);
            played[static_cast<size_t>(i)] = Clock::now();
            const char* verb = i == 0 ? "down" : i == samples - 1 ? "up" : "move";
            SendLine(control, std::string(verb) + " 2 " + std::to_string(i) + " 100");
            next += interval;
        }
    });

    std::vector<double> latenciesUs;
    int expected = 0;
    bool ordered = true;
    const auto start = Clock::now();
    while (expected < samples) {
        auto m = inbox.Next(5000);
        if (!m)
            break;
        if (m->message != penMessage)
            continue;
        const auto now = Clock::now();
        auto decoded = CPenMessageDecoder::DecodeCapture(m->wParam, static_cast<std::uint64_t>(m->lParam), false);
        const int index = decoded ? static_cast<int>(decoded->sample.x) : -1;
        if (index != expected)
            ordered = false;
        if (index >= 0 && index < samples)
            latenciesUs.push_back(
                std::chrono::duration<double, std::micro>(now - played[static_cast<size_t>(index)]).count());
        ++expected;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    feeder.join();
    ::close(control);
    if (frontEnd) {
        frontEnd->Terminate();
        frontEnd->Wait(5000);
    }
    service.StopAndWait();
    CInterAppComm::Instance().Unregister();

    if (expected != samples || !ordered) {
        std::fprintf(stderr, "%s: %d of %d samples arrived\n", ordered ? "samples were lost" : "samples were reordered",
            expected, samples);
        return 1;
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    auto at = [&](double q) { return latenciesUs[static_cast<size_t>(q * (latenciesUs.size() - 1))]; };
    std::printf("pen road, receiver to capture program window, %d samples at 200/s over %.1f s: "
                "p50 %.0f us, p99 %.0f us, max %.0f us, none lost or reordered\n",
        samples, seconds, at(0.50), at(0.99), latenciesUs.back());
    return 0;
}
