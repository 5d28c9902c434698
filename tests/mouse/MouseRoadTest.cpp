// A stroke played by the simulated receiver on a calibrated port moves the
// X server's real pointer through the service and Pelsor. Needs Xvfb; skipped
// without it.

#include "../service/ServiceTestClient.h"
#include "common/InterAppComm.h"
#include "platform/media/testing/XvfbDisplay.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

using namespace kavro;
using namespace kavro::servicetest;

namespace {

std::filesystem::path Program(const char* name) { return std::filesystem::path(KAVRO_BIN_DIR) / name; }

template <typename Condition> bool WaitFor(Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Screen positions (0..65535 across the screen) an affine map of pen positions.
double ScreenX(double penX) { return 6 * penX + 100; }
double ScreenY(double penY) { return 5 * penY + 200; }

// A nine-point calibration string for the map above.
std::u16string NinePointCalibration()
{
    std::string text = "42 103 0 0 1920 1080 9";
    for (int y : { 1000, 5000, 9000 })
        for (int x : { 1000, 5000, 9000 })
            text += " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(int(ScreenX(x))) + " "
                + std::to_string(int(ScreenY(y)));
    return std::u16string(text.begin(), text.end());
}

struct SPointer {
    int x = -1, y = -1;
};

SPointer QueryPointer(Display* display)
{
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    SPointer p;
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
        p = { rx, ry };
    return p;
}

} // namespace

TEST(MouseRoad, PlayedStylusStrokeMovesTheRealPointer)
{
    // A screen of the test's own, whatever display the person running it is on.
    const kavro::media::testing::CPrivateDisplay xserver(1024, 768);
    if (!xserver.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) did not start";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    // A receiver without calibration tables of its own, so the stored string decides.
    ::setenv("KAVRO_PENDEVICE_FEATURES", "0x2", 1);
    CServiceSandbox sandbox;
    CRegistryStore machine(RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
    for (const char16_t* app : { u"App3", u"App4" }) {
        machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
        machine.SetDword(key, std::u16string(app) + u"_PortNumber", 3);
    }
    machine.SetDword(key, u"App3_Autolaunch", 0);
    machine.SetString(key, u"CalibrationPort.3", NinePointCalibration());

    CServiceProcess service(sandbox, { "-debug" });
    ASSERT_TRUE(service.WaitReady());
    auto environment = sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    environment.emplace_back("DISPLAY", std::getenv("DISPLAY"));
    auto frontEnd = CProcess::Start(Program("Pelsor"), {}, environment);
    ASSERT_TRUE(frontEnd);
    ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppPelsor) != 0; })) << "Pelsor published no window";

    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    auto pixelOf = [&](double penX, double penY) {
        return SPointer { int(std::lround(std::lround(ScreenX(penX)) * width / 65535.0)),
            int(std::lround(std::lround(ScreenY(penY)) * height / 65535.0)) };
    };
    // Kind 6 is the stylus tip: its strokes are the desktop's.
    // The lift releases where the last move left the pointer: the eighth of nine points.
    const SPointer end = pixelOf(8000, 4500);
    SPointer seen;
    // The slots connect on their own; a stroke played before that is not seen, so play until one is.
    ASSERT_TRUE(WaitFor([&] {
        EXPECT_TRUE(service.Pen("port 3\nstroke 6 1000 1000 9000 5000 9\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seen = QueryPointer(display);
        return std::abs(seen.x - end.x) <= 1 && std::abs(seen.y - end.y) <= 1;
    })) << "pointer at "
        << seen.x << ", " << seen.y << "; expected " << end.x << ", " << end.y;

    frontEnd->Terminate();
    frontEnd->Wait(5000);
    service.StopAndWait();
    XCloseDisplay(display);
    ::unsetenv("KAVRO_PENDEVICE_FEATURES");
}
