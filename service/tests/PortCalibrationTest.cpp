// Calibration per port inside the service: the connector the manager talks
// through, the stored calibration string loaded when a port opens or when a
// client sends one, converted pen samples and the calibration requests.
#include "calibration/CalibrationString.h"
#include "calibration/DisplayGeometry.h"
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"
#include "outside/pendevice/PenDeviceSimulator.h"
#include "service/PortCalibrationConnector.h"
#include "service/ServicePorts.h"
#include "service/ServiceRequestHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::service;

namespace {

class RecordingClients : public IServiceClientSink {
public:
    void SendEventToClient(std::uint32_t, const SServiceEventRecord& record) override { sent.push_back(record); }
    void SendEventToOtherClient(const SServiceEventRecord&, std::uint32_t) override { }
    std::vector<SServiceEventRecord> sent;
};

class NullWindow : public IWBPortWindow {
public:
    void PostDeviceMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override { }
};

// A nine-point calibration whose screen positions are an affine map of the
// pen positions, so that every pen position has one exact screen position.
// Values are chosen to survive the string's five significant digits.
double ScreenX(double penX) { return 6 * penX + 100; }
double ScreenY(double penY) { return 5 * penY + 200; }

std::u16string AffineCalibration(const CalibrationRect& rect)
{
    std::vector<CCalibrationString::Pair> pairs;
    for (double y : { 1000.0, 5000.0, 9000.0 })
        for (double x : { 1000.0, 5000.0, 9000.0 })
            pairs.push_back({ x, y, ScreenX(x), ScreenY(y) });
    return CCalibrationString::Format(rect, true, pairs);
}

const CalibrationRect kRect { 0, 0, 1920, 1080 };

SDevicePenData PenAt(double x, double y, std::uint32_t tool = 2)
{
    SDevicePenData pen;
    pen.toolId = tool;
    pen.x = x;
    pen.y = y;
    return pen;
}

// Ports and the request handler over the simulated library and a settings
// store in a temporary folder. The simulated receivers keep calibration tables
// of their own (embedded units); most cases here want a receiver that relies
// on the computer's transform, so managers are made without embedded support
// unless a case says otherwise.
class PortCalibrationTest : public ::testing::Test {
protected:
    PortCalibrationTest()
        : m_dir([] {
            char pattern[] = "/tmp/kavro-portcal-XXXXXX";
            return std::filesystem::path(::mkdtemp(pattern));
        }())
        , m_settings(CRegistryStore(m_dir / "machine.hive"))
        , m_ports(
              m_clients, { &m_window, &m_window, &m_window }, [this] { return m_now; }, &m_settings)
        , m_handler(m_ports, m_settings)
    {
        pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0, 3, 255 });
        m_ports.SetManagerFactory([](IKavroServiceConnection* connector, WB_PORTe port) {
            return std::make_unique<CCalibrationManager>(connector, port, true);
        });
    }
    ~PortCalibrationTest() override
    {
        for (int port : { 0, 3, 255 })
            WBClosePort(port);
        std::filesystem::remove_all(m_dir);
    }

    CProtocolBuffer Ask(const CProtocolBuffer& request) { return m_handler.Handle(request.Data(), request.Size(), 1); }
    std::uint32_t Open(std::uint32_t port)
    {
        const std::uint32_t mask[] = { kMaskFrontEnd };
        return Ask(BuildPortRequest(kOpenPort, port, mask)).U32(4).value_or(0xDEAD);
    }
    std::uint32_t SetString(std::uint32_t port, std::u16string_view text)
    {
        auto request = BuildSetPortCalibrationStringRequest(port, text);
        return request ? Ask(*request).U32(4).value_or(0xDEAD) : 0xDEAD;
    }
    bool Calibrated(std::uint32_t port) { return Ask(BuildPortRequest(kIsPortCalibrated, port)).U32(4) == 1u; }
    // The record the clients get for one pen sample on the given window.
    SServiceEventRecord Route(int window, std::uint32_t message, const SDevicePenData& pen)
    {
        m_clients.sent.clear();
        m_ports.OnPortWindowMessage(window, message, 0, 0, pen);
        EXPECT_EQ(m_clients.sent.size(), 1u);
        return m_clients.sent.empty() ? SServiceEventRecord {} : m_clients.sent.back();
    }

    std::filesystem::path m_dir;
    std::uint64_t m_now = 1000000;
    CDeviceSettingsStore m_settings;
    RecordingClients m_clients;
    NullWindow m_window;
    CServicePorts m_ports;
    CServiceRequestHandler m_handler;
};

TEST_F(PortCalibrationTest, AStoredCalibrationIsLoadedWhenThePortOpensAndConvertsPenSamples)
{
    ASSERT_TRUE(m_settings.SetSettingString(u"PortSettings\\CalibrationPort.3", AffineCalibration(kRect)));
    EXPECT_FALSE(Calibrated(3)) << "no port object yet";
    ASSERT_EQ(Open(3), kStatusSuccess);
    EXPECT_TRUE(Calibrated(3));

    for (auto [x, y] : { std::pair { 1000.0, 1000.0 }, { 3000.0, 7000.0 }, { 8999.5, 4321.25 } }) {
        auto record = Route(0, kPenMove, PenAt(x, y));
        EXPECT_TRUE(record.IsCalibrated()) << x << ", " << y;
        EXPECT_NEAR(record.screenX, ScreenX(x), 1e-6);
        EXPECT_NEAR(record.screenY, ScreenY(y), 1e-6);
        EXPECT_EQ(record.penData, PenAt(x, y)) << "the pen data travels unchanged";
        EXPECT_EQ(record.wParam, 0u);
    }
    // Anything but a pen sample carries no screen position.
    auto button = Route(0, kButton8008, PenAt(1000, 1000));
    EXPECT_FALSE(button.IsCalibrated());
    EXPECT_EQ(button.screenX, 0.0);
}

TEST_F(PortCalibrationTest, AStringSentByAClientIsStoredAndTakesEffectAtOnceOrAtTheNextOpen)
{
    // Port 0 is open: its manager loads the string at once.
    ASSERT_EQ(Open(0), kStatusSuccess);
    auto before = Route(0, kPenDown, PenAt(5000, 5000));
    EXPECT_FALSE(before.IsCalibrated());
    EXPECT_EQ(before.screenX, 0.0);
    EXPECT_EQ(before.screenY, 0.0);
    ASSERT_EQ(SetString(0, AffineCalibration(kRect)), 1u);
    EXPECT_TRUE(Calibrated(0));
    EXPECT_NEAR(Route(0, kPenDown, PenAt(5000, 5000)).screenX, ScreenX(5000), 1e-6);

    // Port 3 has no object yet: the string is stored and loaded when it opens.
    ASSERT_EQ(SetString(3, AffineCalibration(kRect)), 1u);
    EXPECT_EQ(m_settings.GetSettingString(u"PortSettings\\CalibrationPort.3", 2001), AffineCalibration(kRect));
    ASSERT_EQ(Open(3), kStatusSuccess);
    EXPECT_TRUE(Calibrated(3));

    // A port the library cannot have is refused and nothing is stored.
    EXPECT_EQ(SetString(256, AffineCalibration(kRect)), 0u);
    EXPECT_FALSE(m_settings.GetSettingString(u"PortSettings\\CalibrationPort.256", 2001));
}

TEST_F(PortCalibrationTest, AReopenedPortGetsAFreshManagerFromTheStoredString)
{
    ASSERT_EQ(Open(0), kStatusSuccess);
    ASSERT_EQ(SetString(0, AffineCalibration(kRect)), 1u);
    // The device is lost and the port reopened: the new manager reads the
    // stored string again, so samples stay converted.
    m_ports.OnPortWindowMessage(0, kDeviceLost, 0, 0, PenAt(0, 0));
    ASSERT_EQ(Open(0), kStatusSuccess);
    EXPECT_TRUE(Calibrated(0));
    EXPECT_NEAR(Route(0, kPenUp, PenAt(2000, 3000)).screenY, ScreenY(3000), 1e-6);

    // After an idle close the port object goes with its manager; the next
    // open starts from the stored string once more. (The client opened twice.)
    Ask(BuildPortRequest(kClosePort, 0));
    Ask(BuildPortRequest(kClosePort, 0));
    m_now += CServicePorts::kIdleCloseMs;
    m_ports.ServiceHousekeeping();
    EXPECT_FALSE(Calibrated(0));
    ASSERT_EQ(Open(0), kStatusSuccess);
    EXPECT_TRUE(Calibrated(0));
}

TEST_F(PortCalibrationTest, CalibratedRectangleRepliesFollowTheManager)
{
    struct Case {
        const char* what;
        std::u16string stored; // empty: nothing stored
        std::vector<std::int32_t> reply; // found, left, top, right, bottom
    } cases[] = {
        { "uncalibrated", u"", { 0, 0, 0, 0, 0 } },
        { "calibrated on a second monitor", AffineCalibration({ 1920, -200, 3200, 824 }),
            { 1, 1920, -200, 3200, 824 } },
        // An empty rectangle in the string stands for the whole display.
        { "empty rectangle", AffineCalibration({ 0, 0, 0, 0 }), { 1, 0, 0, 1024, 768 } },
        { "not a calibration", u"3 103 0 0", { 0, 0, 0, 0, 0 } },
    };
    for (auto& c : cases) {
        m_settings.DeleteSettingValue(u"PortSettings\\CalibrationPort.3");
        if (!c.stored.empty()) {
            ASSERT_TRUE(m_settings.SetSettingString(u"PortSettings\\CalibrationPort.3", c.stored));
        }
        ASSERT_EQ(Open(3), kStatusSuccess) << c.what;
        auto reply = Ask(BuildPortRequest(kGetCalibratedRect, 3));
        ASSERT_EQ(reply.Size(), 24u);
        std::vector<std::int32_t> got;
        for (size_t offset = 4; offset < 24; offset += 4)
            got.push_back(static_cast<std::int32_t>(reply.U32(offset).value_or(0)));
        EXPECT_EQ(got, c.reply) << c.what;
        EXPECT_EQ(Calibrated(3), c.reply[0] == 1) << c.what;
        // Closed and gone, so that the next case opens a new port object.
        Ask(BuildPortRequest(kClosePort, 3));
        m_now += CServicePorts::kIdleCloseMs;
        m_ports.ServiceHousekeeping();
    }
    EXPECT_EQ(Ask(BuildPortRequest(kGetCalibratedRect, 9)).U32(4), 0u) << "unknown port";
}

TEST_F(PortCalibrationTest, TheStitchedSystemLoadsItsStringAndItsBlock)
{
    ASSERT_TRUE(m_settings.SetSettingString(u"PortSettings\\CalibrationPort.255", AffineCalibration(kRect)));
    const std::uint8_t block[] = { 7, 7, 7 };
    ASSERT_TRUE(m_settings.SetSettingBinary(u"PortSettings\\StitchCalInfo", block));
    ASSERT_EQ(Open(255), kStatusSuccess);
    EXPECT_TRUE(Calibrated(255));
    std::uint8_t out[2048] = {};
    std::uint32_t length = sizeof out;
    ASSERT_EQ(WBGetCalibration(255, &length, out), WB_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_NEAR(Route(0, kPenMove, PenAt(9000, 1000)).screenX, ScreenX(9000), 1e-6);
}

TEST_F(PortCalibrationTest, ASampleTheTransformCannotPlaceGoesOutUncalibrated)
{
    ASSERT_EQ(Open(0), kStatusSuccess);
    ASSERT_EQ(SetString(0, AffineCalibration(kRect)), 1u);
    auto record = Route(0, kPenMove, PenAt(std::numeric_limits<double>::quiet_NaN(), 100));
    EXPECT_FALSE(record.IsCalibrated());
    EXPECT_EQ(record.screenX, 0.0);
    EXPECT_EQ(record.screenY, 0.0);
}

TEST_F(PortCalibrationTest, ScreenSizesReachTheManagerAndBecomeTheServicesDisplaySize)
{
    ASSERT_EQ(Open(0), kStatusSuccess);
    const std::uint32_t size[] = { 1600, 900 };
    EXPECT_EQ(Ask(BuildPortRequest(kSetScreenSize, 0, size)).U32(4), 1u);
    // A string without a rectangle now covers the screen the service was told of.
    ASSERT_EQ(SetString(0, AffineCalibration({})), 1u);
    auto reply = Ask(BuildPortRequest(kGetCalibratedRect, 0));
    EXPECT_EQ(reply.U32(16), 1600u);
    EXPECT_EQ(reply.U32(20), 900u);
    SetStoredDisplayGeometry({});
}

// The manager the service makes by default, over the simulated receivers.
TEST(PortCalibrationConnector, ReachesOnlyItsOwnPortAndOnlyWhileItIsOpen)
{
    pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0 });
    RecordingClients clients;
    NullWindow window;
    CServicePorts ports(clients, { &window });
    auto port = ports.AcquirePort(0, true);
    ASSERT_TRUE(port);
    CPortCalibrationConnector connector(*port, ports.DeviceLock());

    std::uint32_t features = 0;
    std::int32_t key = -1, second = -1, count = -1;
    SDeviceHardwareInfo info;
    EXPECT_EQ(connector.GetHardwareFeatures(0, 0, &features), kStatusPortNotOpen);
    EXPECT_EQ(connector.EnumCalibTable(0, 0, &key, &second, &count), kStatusPortNotOpen);
    EXPECT_EQ(connector.SetResolution(0, 0), kStatusPortNotOpen);
    EXPECT_EQ(connector.GetHardwareInfo(0, 0, &info), kStatusPortNotOpen);

    ASSERT_EQ(ports.OpenPortForClient(*port, 1, kMaskFrontEnd), kStatusSuccess);
    // The port the manager names is ignored: the connector serves its own.
    EXPECT_EQ(connector.GetHardwareFeatures(42, 0, &features), kStatusSuccess);
    EXPECT_EQ(features & 1u, 1u) << "the simulated receivers keep their own tables";
    // A receiver that has not been calibrated holds no table yet.
    EXPECT_EQ(
        connector.EnumCalibTable(42, 0, &key, &second, &count), static_cast<std::uint32_t>(WB_ERROR_BAD_ARGUMENT));
    EXPECT_EQ(connector.GetHardwareInfo(42, 0, &info), kStatusSuccess);
    EXPECT_EQ(info.bytes[12], 33) << "device type";
    EXPECT_EQ(connector.GetHardwareFeatures(0, 0, nullptr), kStatusBadRequest);
    // What the service does not offer a manager.
    EXPECT_EQ(connector.SetCalibrationMode(0, 1), IKavroServiceConnection::kNotSupported);
    EXPECT_EQ(connector.GetNumCalibrationPoints(0), 0u);
    EXPECT_FALSE(connector.SetDwordSetting(u"x", 1));

    // So the service's own manager for it is an embedded unit: a string
    // carries no transform for it, and no table matches until the receiver
    // has one for the screen size.
    auto request = BuildSetPortCalibrationStringRequest(0, AffineCalibration(kRect));
    char pattern[] = "/tmp/kavro-portcal-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    CDeviceSettingsStore settings(CRegistryStore(dir / "machine.hive"));
    CServiceRequestHandler handler(ports, settings);
    EXPECT_EQ(handler.Handle(request->Data(), request->Size(), 1).U32(4), 1u);
    auto calibrated = BuildPortRequest(kIsPortCalibrated, 0);
    EXPECT_EQ(handler.Handle(calibrated.Data(), calibrated.Size(), 1).U32(4), 0u);

    ports.ReleasePort(port);
    WBClosePort(0);
    std::filesystem::remove_all(dir);
}

} // namespace
