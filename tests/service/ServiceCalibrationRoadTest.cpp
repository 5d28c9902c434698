// Zentor as a real process: a calibration string a client sends through the
// pipe decides how the simulated pen samples leave the service, and it is
// still there after the service restarts.
#include "ServiceTestClient.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::servicetest;

namespace {

constexpr std::uint32_t kPort = 3;

std::uint32_t ReplyU32(const std::optional<CProtocolBuffer>& reply, size_t offset)
{
    return reply ? reply->U32(offset).value_or(0xDEADBEEF) : 0xDEADBEEF;
}

// Screen positions (normalised units) an affine map of the pen positions, so
// every pen position has one exact screen position.
double ScreenX(double penX) { return 6 * penX + 100; }
double ScreenY(double penY) { return 5 * penY + 200; }

// A nine-point calibration string of the monitor (0, 0, 1920, 1080), as the
// front end sends it: the count of the tokens that follow, the format, the
// rectangle, the pair count and the pairs.
std::u16string NinePointCalibration()
{
    std::string text = "42 103 0 0 1920 1080 9";
    for (int y : { 1000, 5000, 9000 })
        for (int x : { 1000, 5000, 9000 })
            text += " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(int(ScreenX(x))) + " "
                + std::to_string(int(ScreenY(y)));
    return std::u16string(text.begin(), text.end());
}

struct SPortView {
    bool embedded = false; // the receiver keeps calibration tables of its own
    bool calibrated = false;
    std::vector<SServiceEventRecord> samples;
};

// Opens the port, asks what the service thinks of its calibration, and plays
// one stroke through the simulated receiver.
SPortView OpenAndDraw(CServiceProcess& service, CServiceTestClient& client)
{
    SPortView view;
    const std::uint32_t mask[] = { kMaskFrontEnd };
    EXPECT_EQ(ReplyU32(client.Transact(BuildPortRequest(kOpenPort, kPort, mask)), 4), kStatusSuccess);
    auto features = client.Transact(BuildPortRequest(kGetHardwareFeatures, kPort));
    EXPECT_EQ(ReplyU32(features, 4), kStatusSuccess);
    view.embedded = (ReplyU32(features, 8) & 1u) != 0;
    view.calibrated = ReplyU32(client.Transact(BuildPortRequest(kIsPortCalibrated, kPort)), 4) == 1u;

    EXPECT_TRUE(service.Pen("port 3\nstroke 2 1000 1000 9000 5000 5\nmessage 0x8015 0 0\n"));
    for (;;) {
        auto record = client.ReadEvent();
        if (!record || record->message == kDeviceMessage8015)
            break;
        if (IsPenMessage(record->message))
            view.samples.push_back(*record);
    }
    EXPECT_EQ(view.samples.size(), 5u);
    return view;
}

// Calibrated samples carry the screen position of their pen position;
// others carry none.
void ExpectSamples(const SPortView& view, bool converted, const char* when)
{
    for (auto& s : view.samples) {
        EXPECT_EQ(s.IsCalibrated(), converted) << when << " at pen " << s.penData.x << ", " << s.penData.y;
        EXPECT_NEAR(s.screenX, converted ? ScreenX(s.penData.x) : 0.0, 1e-6) << when;
        EXPECT_NEAR(s.screenY, converted ? ScreenY(s.penData.y) : 0.0, 1e-6) << when;
    }
}

} // namespace

TEST(ServiceCalibrationRoad, AStringSentThroughThePipeDecidesTheSamplesAndSurvivesARestart)
{
    // A receiver that does not keep its own calibration tables, so the string decides.
    struct ScopedFeatures {
        ScopedFeatures() { setenv("KAVRO_PENDEVICE_FEATURES", "0x2", 1); }
        ~ScopedFeatures() { unsetenv("KAVRO_PENDEVICE_FEATURES"); }
    } features;
    CServiceSandbox sandbox;
    const std::u16string calibration = NinePointCalibration();
    bool embedded = false;
    {
        CServiceProcess service(sandbox, { "-debug" });
        ASSERT_TRUE(service.WaitReady());
        auto client = CServiceTestClient::Connect(false);
        ASSERT_TRUE(client);

        auto before = OpenAndDraw(service, *client);
        EXPECT_FALSE(before.calibrated);
        ExpectSamples(before, false, "before calibration");
        embedded = before.embedded;

        auto request = BuildSetPortCalibrationStringRequest(kPort, calibration);
        ASSERT_TRUE(request);
        EXPECT_EQ(ReplyU32(client->Transact(*request), 4), 1u);
        // The next samples of the open port follow the string at once.
        auto after = OpenAndDraw(service, *client);
        EXPECT_EQ(after.calibrated, !embedded);
        ExpectSamples(after, !embedded, "after calibration");
        EXPECT_EQ(service.StopAndWait(), 0);
    }

    CServiceProcess service(sandbox, { "-debug" });
    ASSERT_TRUE(service.WaitReady());
    auto client = CServiceTestClient::Connect(false);
    ASSERT_TRUE(client);
    auto stored = client->Transact(BuildSettingNameRequest(kGetStringSetting, u"PortSettings\\CalibrationPort.3"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(ReplyU32(stored, 4), 1u);
    EXPECT_EQ(stored->Text(12, calibration.size()), calibration);
    // The new service loads the stored string when the port opens.
    auto restarted = OpenAndDraw(service, *client);
    EXPECT_EQ(restarted.calibrated, !embedded);
    ExpectSamples(restarted, !embedded, "after the restart");
    auto rect = client->Transact(BuildPortRequest(kGetCalibratedRect, kPort));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->Bytes().size(), 24u);
    if (!embedded) {
        EXPECT_EQ(ReplyU32(rect, 4), 1u);
        EXPECT_EQ(ReplyU32(rect, 16), 1920u);
        EXPECT_EQ(ReplyU32(rect, 20), 1080u);
    }
    // Calibrating in the service brings no display library into it.
    ASSERT_TRUE(service.Process());
    std::ifstream maps("/proc/" + std::to_string(service.Process()->Id()) + "/maps");
    ASSERT_TRUE(maps);
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : { "libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL" })
            EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
    EXPECT_EQ(service.StopAndWait(), 0);

    if (embedded)
        GTEST_SKIP() << "the simulated receiver reports itself as keeping its own calibration tables, so a "
                        "calibration string cannot convert its samples: only storage and restart were checked";
}
