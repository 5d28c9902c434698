/*
 * Drives the service's request handler and ports against a simulated HID receiver and checks which
 * events reach the clients. Requests go in through Ask as client 1. Raw reports go in through
 * Report, which drains the shared message queue by hand and passes each entry to the HID
 * connection or to the ports. What comes out is collected in the recording sink, where the tests
 * read it. A port has to be opened before reports are sent, because without a listener the
 * simulator refuses them.
 */
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"
#include "outside/pendevice/PenDeviceSimulator.h"
#include "service/PortWindow.h"
#include "service/ServiceRequestHandler.h"
#include "service/VobrixCnx.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::service;

namespace {

class CRecordingClients : public IServiceClientSink {
public:
    void SendEventToClient(std::uint32_t client, const SServiceEventRecord& record) override
    {
        toClient.push_back({ client, record });
    }
    void SendEventToOtherClient(const SServiceEventRecord& record, std::uint32_t excluded) override
    {
        // Only broadcasts that leave nobody out are kept. One that excludes a client is dropped
        // here and never shows in the counts.
        if (excluded == 0)
            toAll.push_back(record);
    }
    std::vector<std::pair<std::uint32_t, SServiceEventRecord>> toClient;
    std::vector<SServiceEventRecord> toAll;
};

// The service's ports, with a simulated HID receiver attached and pen-device
// receivers on port 0 only, so that port 5 can only be the HID receiver.
class HidReceiverTest : public ::testing::Test {
protected:
    HidReceiverTest()
        : m_dir([] {
            // mkdtemp overwrites the X characters in place, so this must be a writable array; the
            // path copies the result before the array goes out of scope.
            char pattern[] = "/tmp/kavro-hid-XXXXXX";
            return std::filesystem::path(::mkdtemp(pattern));
        }())
        , m_settings(CRegistryStore(m_dir / "machine.hive"))
        , m_window(0, m_queue)
        , m_hid(m_queue, m_clients)
        , m_ports(m_clients, { &m_window })
        , m_handler(m_ports, m_settings)
    {
        // The simulator is a single instance shared by every test in the process, so the receivers
        // are set afresh for each one.
        pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0 });
        m_ports.SetHidReceiverLink(&m_hid);
        ZHCSimulateReceiver(true);
    }
    ~HidReceiverTest() override
    {
        // The simulated receiver is global state too and would otherwise stay attached for the
        // next test.
        ZHCSimulateReceiver(false);
        std::filesystem::remove_all(m_dir);
    }

    CProtocolBuffer Ask(const CProtocolBuffer& request) { return m_handler.Handle(request.Data(), request.Size(), 1); }

    // One report from the receiver, carried through the main thread's queue
    // as the service's loop does.
    void Report(std::uint8_t status, std::uint16_t x, std::uint16_t y, std::uint8_t flags)
    {
        // Coordinates travel low byte first: x = 300 would be sent as 0x2C, 0x01.
        const std::uint8_t report[]
            = { 0, status, std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8), flags, 0 };
        // A failed ASSERT leaves only this helper, not the calling test, so callers still check
        // the recorded counts.
        ASSERT_TRUE(ZHCSimulateReport(report, sizeof report));
        // Handling a raw report can queue a pen or button message, which is not in the batch
        // already taken. The second round delivers it to the ports.
        for (int round = 0; round < 2; ++round) {
            for (const auto& m : m_queue.TakeAll()) {
                if (m.window == CVobrixCnx::kReportWindow)
                    m_hid.HandleReport(m.report.data());
                else
                    m_ports.OnPortWindowMessage(m.window, m.message, m.wParam, m.lParam, m.pen);
            }
        }
    }

    // Declaration order matters: the store needs the folder, the window and HID connection need
    // the queue, and the handler needs the ports and settings. Destruction runs in reverse.
    std::filesystem::path m_dir;
    CDeviceSettingsStore m_settings;
    CServiceMessageQueue m_queue;
    CPortWindow m_window;
    CRecordingClients m_clients;
    CVobrixCnx m_hid;
    CServicePorts m_ports;
    CServiceRequestHandler m_handler;
};

TEST_F(HidReceiverTest, APortTheLibraryCannotOpenIsServedByTheHidReceiver)
{
    const std::uint32_t mask[] = { kMaskFrontEnd };
    ASSERT_EQ(Ask(BuildPortRequest(kOpenPort, 5, mask)).U32(4), kStatusSuccess);
    EXPECT_TRUE(m_hid.IsOpen());
    // Every port describes the HID receiver while it is open.
    const std::uint32_t index[] = { 0 };
    auto info = Ask(BuildPortRequest(kGetHardwareInfo, 9, index));
    EXPECT_EQ(info.U32(4), kStatusSuccess);
    EXPECT_EQ(info.U32(8), 1u);
    EXPECT_EQ(info.U32(20), 51u);
    EXPECT_EQ(info.U32(24), 0u);

    // The same flags twice give a pen down and then a move; clearing them gives the pen up.
    Report(0, 100, 200, 0x10);
    Report(0, 110, 210, 0x10);
    Report(0, 120, 220, 0x00);
    ASSERT_EQ(m_clients.toClient.size(), 3u);
    const std::uint32_t expected[] = { kPenDown, kPenMove, kPenUp };
    for (size_t i = 0; i < 3; ++i) {
        const auto& [client, record] = m_clients.toClient[i];
        EXPECT_EQ(client, 1u);
        EXPECT_EQ(record.port, 5u);
        EXPECT_EQ(record.message, expected[i]) << i;
        EXPECT_EQ(record.penData.toolId, i < 2 ? 7u : 5u) << "the lifting report carries no tool bits";
        EXPECT_EQ(record.penData.x, 100.0 + 10 * i);
        EXPECT_EQ(record.penData.y, 200.0 + 10 * i);
    }
}

TEST_F(HidReceiverTest, ReportsBecomePenMessagesAndButtonReleasesByTheirFlags)
{
    const std::uint32_t mask[] = { kMaskFrontEnd };
    ASSERT_EQ(Ask(BuildPortRequest(kOpenPort, 5, mask)).U32(4), kStatusSuccess);
    // Steps build on each other, since the outcome depends on the previous report as well as the
    // current one. Flags 0x01 after 0x02 is a pen down, but 0x03 after 0x01 is a move. Likewise
    // status 0 yields 0x8009 after 0x08 and 0x8008 after 0x18, so rows cannot be reordered or
    // removed singly.
    struct Step {
        std::uint8_t status;
        std::uint8_t flags;
        std::uint32_t penMessage; // 0: none
        std::uint32_t toolId;
        std::uint32_t buttonMessage; // to every client; 0: none
        std::uint32_t buttonWParam;
        std::uint32_t buttonLParam;
    } steps[] = {
        { 0, 0x02, 0, 0, 0, 0, 0 }, // hovering side button: no message while up
        { 0, 0x01, kPenDown, 6, 0, 0, 0 }, { 0, 0x03, kPenMove, 9, 0, 0, 0 }, // bit 1 wins the tool id
        { 0, 0x00, kPenUp, 5, 0, 0, 0 }, { 0x08, 0, 0, 0, 0, 0, 0 }, // 0 -> 8 queues nothing
        { 0x00, 0, 0, 0, 0x8009, 252, 0 }, // 8 -> 0
        { 0x18, 0, 0, 0, 0, 0, 0 }, { 0x00, 0, 0, 0, 0x8008, 0, 0x18 }, // 0x18 -> 0
        { 0x1F, 0, 0, 0, 0, 0, 0 }, // the low three bits are no buttons
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "status " << int(s.status) << " flags " << int(s.flags));
        // Counts are taken before the report, so a surplus message fails the step and back() is
        // known to be this step's record.
        const size_t pens = m_clients.toClient.size(), buttons = m_clients.toAll.size();
        // The position never changes, so the expected move comes from the flags alone.
        Report(s.status, 1, 2, s.flags);
        ASSERT_EQ(m_clients.toClient.size(), pens + (s.penMessage ? 1 : 0));
        if (s.penMessage) {
            EXPECT_EQ(m_clients.toClient.back().second.message, s.penMessage);
            EXPECT_EQ(m_clients.toClient.back().second.penData.toolId, s.toolId);
        }
        ASSERT_EQ(m_clients.toAll.size(), buttons + (s.buttonMessage ? 1 : 0));
        if (s.buttonMessage) {
            const auto& record = m_clients.toAll.back();
            // Button records carry port 240, not the opened port 5.
            EXPECT_EQ(record.port, 240u);
            EXPECT_EQ(record.message, s.buttonMessage);
            EXPECT_EQ(record.wParam, s.buttonWParam);
            EXPECT_EQ(record.lParam, s.buttonLParam);
        }
    }
}

TEST_F(HidReceiverTest, WithoutAReceiverTheOpenFailsWithTheLibrarysResult)
{
    // The fixture has already attached the receiver, so it must be detached before the open
    // request, which then has nothing to fall back on.
    ZHCSimulateReceiver(false);
    const std::uint32_t mask[] = { kMaskFrontEnd };
    EXPECT_NE(Ask(BuildPortRequest(kOpenPort, 5, mask)).U32(4), kStatusSuccess);
    EXPECT_FALSE(m_hid.IsOpen());
    const std::uint8_t report[kZHCReportSize] = { 0, 0, 1, 0, 1, 0, 0x10, 0 };
    EXPECT_FALSE(ZHCSimulateReport(report, sizeof report)) << "nobody listens";
}

} // namespace
