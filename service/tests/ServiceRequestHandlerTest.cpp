/*
 * Passes request buffers to the service's handler as client 1 and checks the reply bytes and what
 * ended up in the settings. The handler is called directly, without pipes or client threads, over
 * a settings store in a temporary folder and ports on the simulated library. Replies start with a
 * two-byte length and a two-byte code, low byte first, and the result follows at offset 4, which
 * is why most checks read U32(4). Requests come from the protocol's own builders, and the
 * malformed ones are made by overwriting a length field in a well-formed one.
 */
#include "service/ServiceRequestHandler.h"

#include "common/protocol/ServiceReply.h"
#include "outside/pendevice/PenDeviceSimulator.h"
#include "service/ServiceClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::service;

namespace {

// The tests here look at replies and settings, so events to clients are dropped.
class NoClients : public IServiceClientSink {
public:
    void SendEventToClient(std::uint32_t, const SServiceEventRecord&) override { }
    void SendEventToOtherClient(const SServiceEventRecord&, std::uint32_t) override { }
};

class HandlerNullWindow : public IWBPortWindow {
public:
    void PostDeviceMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override { }
};

class RequestHandlerTest : public ::testing::Test {
protected:
    RequestHandlerTest()
        : m_dir([] {
            char pattern[] = "/tmp/kavro-handler-XXXXXX";
            return std::filesystem::path(::mkdtemp(pattern));
        }())
        , m_settings(CRegistryStore(m_dir / "machine.hive"))
        , m_ports(m_clients, { &m_window, &m_window })
        , m_handler(m_ports, m_settings)
    {
        // Port 0 is the one port the simulated library can open here.
        pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0 });
    }
    ~RequestHandlerTest() override
    {
        WBClosePort(0);
        std::filesystem::remove_all(m_dir);
    }
    CProtocolBuffer Ask(const CProtocolBuffer& request) { return m_handler.Handle(request.Data(), request.Size(), 1); }

    // The order matters: members are built from top to bottom, and the settings need the folder,
    // the ports the clients and window, and the handler both ports and settings.
    std::filesystem::path m_dir;
    CDeviceSettingsStore m_settings;
    NoClients m_clients;
    HandlerNullWindow m_window;
    CServicePorts m_ports;
    CServiceRequestHandler m_handler;
};

TEST_F(RequestHandlerTest, SettingNamesMapOntoKeysBelowTheRoot)
{
    // The part before the last backslash becomes a key below the root and the rest the value's
    // name. A name without a backslash is a value of the root key itself.
    ASSERT_EQ(Ask(BuildSetDwordSettingRequest(u"PortSettings\\App3_PortNumber", 3)).U32(4), 1u);
    ASSERT_EQ(Ask(BuildSetDwordSettingRequest(u"KavroSystemLog", 1)).U32(4), 1u);
    // A second store over the same file, opened after the writes, so the values must have reached
    // the disk.
    CRegistryStore hive(m_dir / "machine.hive");
    EXPECT_EQ(hive.GetDword(u"Software\\Varnok\\KavroDeviceService\\PortSettings", u"App3_PortNumber"), 3u);
    EXPECT_EQ(hive.GetDword(u"Software\\Varnok\\KavroDeviceService", u"KavroSystemLog"), 1u);

    ASSERT_EQ(Ask(BuildSettingNameRequest(kDeleteSettingValue, u"KavroSystemLog")).U32(4), 1u);
    // The value is already gone, and deleting nothing reports 0.
    EXPECT_EQ(Ask(BuildSettingNameRequest(kDeleteSettingValue, u"KavroSystemLog")).U32(4), 0u);
    EXPECT_EQ(Ask(BuildSettingNameRequest(kDeleteSettingKey, u"")).U32(4), 0u)
        << "an empty name must not wipe the root";
    EXPECT_TRUE(hive.KeyExists(u"Software\\Varnok\\KavroDeviceService\\PortSettings"));
}

TEST_F(RequestHandlerTest, StringSettingRepliesSizeThemselvesByTheText)
{
    // A missing value gives 12 bytes: the header, a found flag of 0 and a length of 0. The empty
    // text below gives flag 1 and two more bytes for its terminator, so a client can tell the two
    // apart.
    EXPECT_EQ(Ask(BuildSettingNameRequest(kGetStringSetting, u"Missing")).Bytes(),
        (std::vector<std::uint8_t> { 12, 0, 201, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    ASSERT_EQ(Ask(BuildSetStringSettingRequest(u"Empty", u"")).U32(4), 1u);
    EXPECT_EQ(Ask(BuildSettingNameRequest(kGetStringSetting, u"Empty")).Bytes(),
        (std::vector<std::uint8_t> { 14, 0, 201, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // A text too long for the wire is sent as the empty text and stored so.
    ASSERT_EQ(Ask(BuildSetStringSettingRequest(u"Long", std::u16string(1200, u'x'))).U32(4), 1u);
    EXPECT_EQ(Ask(BuildSettingNameRequest(kGetStringSetting, u"Long")).Size(), 14u);
    // A stored text longer than the reply can carry reads as not found, never cut.
    ASSERT_TRUE(m_settings.SetSettingString(u"Huge", std::u16string(1000, u'y')));
    EXPECT_EQ(Ask(BuildSettingNameRequest(kGetStringSetting, u"Huge")).U32(4), 0u);
    ASSERT_TRUE(m_settings.SetSettingString(u"Fits", std::u16string(999, u'y')));
    // 999 characters of two bytes and the 14 bytes of an empty reply make 2012. One character more
    // is refused above.
    EXPECT_EQ(Ask(BuildSettingNameRequest(kGetStringSetting, u"Fits")).Size(), 2u * 999 + 14);
}

TEST_F(RequestHandlerTest, PortRequestsAnswerUnknownNotOpenAndOpenPorts)
{
    // What a port that was never opened answers depends on the request: some give 0, others a
    // status code of their own.
    struct Case {
        const char* what;
        CProtocolBuffer request;
        std::uint32_t unknown;
    } cases[] = {
        { "GetNumCalibrationPoints", BuildPortRequest(kGetNumCalibrationPoints, 0), 0 },
        { "GetBoardDimension", BuildPortRequest(kGetBoardDimension, 0), kStatusNoSuchPort },
        { "GetCountsPerMeter", BuildPortRequest(kGetCountsPerMeter, 0), 0 },
        { "SetScreenSize", BuildPortRequest(kSetScreenSize, 0), 0 },
        { "ClosePort", BuildPortRequest(kClosePort, 0), kStatusPortNotOpen },
    };
    // Has to run before the open below, which would change these answers.
    for (auto& c : cases)
        EXPECT_EQ(Ask(c.request).U32(4), c.unknown) << c.what;

    const std::uint32_t mask[] = { kMaskFrontEnd };
    ASSERT_EQ(Ask(BuildPortRequest(kOpenPort, 0, mask)).U32(4), kStatusSuccess);
    EXPECT_EQ(Ask(BuildPortRequest(kGetNumCalibrationPoints, 0)).U32(4), 9u);
    // The double follows the four-byte result, so it starts at offset 8.
    EXPECT_EQ(Ask(BuildPortRequest(kGetCountsPerMeter, 0)).Double(8), 2036.49);
    EXPECT_EQ(Ask(BuildPortRequest(kSetScreenSize, 0)).U32(4), 1u);
    EXPECT_EQ(Ask(BuildPortRequest(kIsFlashUpgradePossible, 0)).Bytes(),
        (std::vector<std::uint8_t> { 8, 0, 201, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(Ask(BuildSetLEDColorModeRequest(0, { 1, 0, 0, 0 }, 0)).U32(4), 1u);
    // This reply carries the code 216 instead of 201, and its result is 0 although the port is
    // open.
    auto led = Ask(BuildPortRequest(kSetLEDFlag, 0, mask));
    EXPECT_EQ(led.Bytes(), (std::vector<std::uint8_t> { 8, 0, 216, 0, 0, 0, 0, 0 }));
}

// Losing a move leaves a gap in a stroke, but losing a pen down or up would break the stroke, so
// moves are given up first.
TEST_F(RequestHandlerTest, ClientQueuesDropTheOldestMovesFirstWhenFull)
{
    CServiceClient client(1, false, m_handler, nullptr, nullptr); // never started: only its queue is used
    SDevicePenData pen;
    client.QueueEvent(SServiceEventRecord::Make(0, kPenDown, 0, &pen, 0, false, 0, 0));
    // Starts at 1 because the pen down has the first place; the loop then fills the queue exactly.
    // Each x numbers its move, so the pen up that follows pushes out the move with x 1 and leaves
    // x 2 at the front of the moves.
    for (size_t i = 1; i < CServiceClient::kMaxQueuedEvents; ++i) {
        pen.x = static_cast<double>(i);
        client.QueueEvent(SServiceEventRecord::Make(0, kPenMove, 0, &pen, 0, false, 0, 0));
    }
    client.QueueEvent(SServiceEventRecord::Make(0, kPenUp, 0, &pen, 0, false, 0, 0));
    auto queued = client.QueuedEvents();
    ASSERT_EQ(queued.size(), CServiceClient::kMaxQueuedEvents);
    EXPECT_EQ(queued.front().message, kPenDown) << "the pen down must survive";
    EXPECT_EQ(queued[1].penData.x, 2.0) << "the oldest move goes first";
    EXPECT_EQ(queued.back().message, kPenUp);
}

TEST_F(RequestHandlerTest, RequestsWhoseLengthOutrunsTheMessageFailAndKeepTheStoredValue)
{
    const std::vector<std::uint8_t> failure { 8, 0, 201, 0, 0, 0, 0, 0 };
    ASSERT_EQ(Ask(BuildSetStringSettingRequest(u"Text", u"kept")).U32(4), 1u);
    auto text = BuildSetStringSettingRequest(u"Text", u"");
    // Claims a text of 500 although the message holds an empty one. Reading by that length would
    // run past the end of the buffer.
    text.PutU32(208, 500);
    EXPECT_EQ(Ask(text).Bytes(), failure);
    EXPECT_EQ(m_settings.GetSettingString(u"Text", 1000), u"kept");

    const std::vector<std::uint8_t> kept { 1, 2, 3 };
    ASSERT_EQ(Ask(BuildSetBinarySettingRequest(u"Block", kept)).U32(4), 1u);
    // 1001 is one more than the longest block accepted. 0xFFFFFFFF is there for the arithmetic:
    // added to an offset of 208 in 32 bits it wraps to 207, which would look like a fitting
    // length.
    for (std::uint32_t n : { 1001u, 0xFFFFFFFFu }) {
        // Seven bytes of 9 differ from the stored block, so even a partial write would show.
        auto binary = BuildSetBinarySettingRequest(u"Block", std::vector<std::uint8_t>(7, 9));
        binary.PutU32(204, n);
        EXPECT_EQ(Ask(binary).Bytes(), failure) << n;
    }
    EXPECT_EQ(m_settings.GetSettingBinary(u"Block", 1000), kept);

    // Port 1 has no receiver and is not open; its calibration text is stored as a setting all the
    // same.
    ASSERT_EQ(Ask(*BuildSetPortCalibrationStringRequest(1, u"1 2 3")).U32(4), 1u);
    auto calibration = *BuildSetPortCalibrationStringRequest(1, u"");
    calibration.PutU32(12, 100000);
    // Pins the layout the patch relies on: the length field at offset 12 takes four bytes, leaving
    // two of the 18 for an empty text.
    ASSERT_EQ(calibration.Size(), 18u);
    EXPECT_EQ(Ask(calibration).Bytes(), failure);
    EXPECT_EQ(m_settings.GetSettingString(CServicePorts::CalibrationSettingName(1), 2000), u"1 2 3");
}

TEST_F(RequestHandlerTest, ClientsCannotGrowTheSettingsPastTheStoreLimit)
{
    const std::vector<std::uint8_t> block(1000, 0xAB);
    // The names are plain ASCII, so widening each char gives correct UTF-16.
    auto nameOf = [](int i) {
        const std::string name = "Flood\\Value" + std::to_string(i);
        return std::u16string(name.begin(), name.end());
    };
    int stored = 0;
    // Stops at the first refusal. The bound of 1000 ends the loop even if the store never refuses,
    // and the check below then fails.
    while (stored < 1000 && Ask(BuildSetBinarySettingRequest(nameOf(stored), block)).U32(4) == 1u)
        ++stored;
    EXPECT_GT(stored, 100);
    EXPECT_LT(stored, 1000) << "the store has no limit";
    EXPECT_LE(m_settings.StoredBytes(), CDeviceSettingsStore::kMaxStoreBytes);
    // Full: a value may still be replaced, a new one waits until room is made.
    EXPECT_EQ(Ask(BuildSetBinarySettingRequest(nameOf(0), std::vector<std::uint8_t>(999, 1))).U32(4), 1u);
    // Frees the room that the new number in the next request needs.
    EXPECT_EQ(Ask(BuildSettingNameRequest(kDeleteSettingValue, nameOf(1))).U32(4), 1u);
    EXPECT_EQ(Ask(BuildSetDwordSettingRequest(u"PortSettings\\App3_PortNumber", 3)).U32(4), 1u);
    // Each character takes two bytes, so this text is about twice the limit for a single value.
    EXPECT_FALSE(m_settings.SetSettingString(u"Long", std::u16string(CDeviceSettingsStore::kMaxValueBytes, u'x')));
}

} // namespace
