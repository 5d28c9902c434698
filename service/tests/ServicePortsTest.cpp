/*
 * Drives the service's ports against a simulated pen device library, with a clock the tests move
 * by hand and a client sink that records what it is sent. A port is acquired, opened for a client
 * and released; device messages are then fed in by window index, and the recorded list shows who
 * got what. The simulator is one instance shared by the whole process, so its receivers are set
 * anew and its ports closed around each test. Idle ports go away through ServiceHousekeeping, not
 * through time passing alone.
 */
#include "service/ServicePorts.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "outside/pendevice/PenDeviceSimulator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::service;

namespace {

// Holds both kinds of sending in one list, so their order can be checked as well.
struct Sent {
    std::uint32_t clientId; // 0 for a notice to every client but excluded
    std::uint32_t excluded;
    SServiceEventRecord record;
};

class PortsRecordingClients : public IServiceClientSink {
public:
    void SendEventToClient(std::uint32_t clientId, const SServiceEventRecord& record) override
    {
        sent.push_back({ clientId, 0, record });
    }
    void SendEventToOtherClient(const SServiceEventRecord& record, std::uint32_t excludedId) override
    {
        sent.push_back({ 0, excludedId, record });
    }
    std::vector<Sent> sent;
};

// Drops whatever the library posts, so the messages that reach the ports are those the tests pass
// in themselves.
class PortsNullWindow : public IWBPortWindow {
public:
    void PostDeviceMessage(std::uint32_t, std::uintptr_t, std::intptr_t) override { }
};

// Ports with a hand-driven clock, over the simulated library.
class ServicePortsTest : public ::testing::Test {
protected:
    ServicePortsTest()
    {
        // Port 9 is left out on purpose; opening it is how the tests provoke a library error.
        pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0, 3, 250 });
        // The same window stands in all three places. Its index tells the ports apart, and the
        // number of places limits how many port objects there can be.
        std::vector<IWBPortWindow*> windows(3, &m_window);
        // The clock reads m_now at each call, so adding to m_now is enough to let time pass.
        m_ports = std::make_unique<CServicePorts>(m_clients, windows, [this] { return m_now; });
    }
    ~ServicePortsTest() override
    {
        // The simulator outlives the fixture, and a port left open would still be open in the next
        // test.
        for (int port : { 0, 3, 9, 250 })
            WBClosePort(port);
    }

    std::uint32_t Open(std::uint32_t port, std::uint32_t client, std::uint32_t mask = kMaskFrontEnd)
    {
        // With true a missing port object is created, and a null result means it could not be. An
        // acquired object is handed back with ReleasePort.
        auto object = m_ports->AcquirePort(port, true);
        if (!object)
            return kStatusNoSuchPort;
        auto status = m_ports->OpenPortForClient(*object, client, mask);
        m_ports->ReleasePort(object);
        return status;
    }
    void Close(std::uint32_t port, std::uint32_t client)
    {
        // With false the port object must exist already. The function returns void because
        // ASSERT_TRUE needs that.
        auto object = m_ports->AcquirePort(port, false);
        ASSERT_TRUE(object);
        m_ports->ClosePortForClient(*object, client);
        m_ports->ReleasePort(object);
    }
    bool LibraryOpen(int port) { return pendevice::CPenDeviceSimulator::Instance().IsOpen(port); }

    // In milliseconds: the limits of two and five seconds are tested as 2000 and 5000.
    std::uint64_t m_now = 1000000;
    PortsNullWindow m_window;
    PortsRecordingClients m_clients;
    // Declared last, so it is built after the clients and the window it refers to and destroyed
    // before them.
    std::unique_ptr<CServicePorts> m_ports;
};

SDevicePenData Tool(std::uint32_t tool)
{
    SDevicePenData pen;
    pen.toolId = tool;
    pen.x = 1.0;
    return pen;
}

TEST_F(ServicePortsTest, RoutesByMaskOncePerClientAndButtonsToEveryone)
{
    ASSERT_EQ(Open(0, 1, kMaskFrontEnd), kStatusSuccess);
    ASSERT_EQ(Open(0, 2, kMaskCapture), kStatusSuccess);
    ASSERT_EQ(Open(0, 1, kMaskFrontEnd), kStatusSuccess) << "a second open by the same client";
    m_clients.sent.clear();

    // Pen samples go by tool and mask: tools 2 and 5 reach the front end's mask and tool 20
    // neither mask. Buttons and battery reports ignore the mask. Client 1 opened twice and still
    // appears once in each list.
    struct Case {
        std::uint32_t message;
        std::uint32_t tool;
        std::vector<std::uint32_t> clients;
    } cases[] = {
        { kPenDown, 2, { 1 } },
        { kPenMove, 5, { 1 } },
        { kPenUp, 20, {} },
        { kButton8008, 0, { 1, 2 } },
        { kBattery, 0, { 1, 2 } },
        { kDeviceMessage8005, 0, {} },
        { kDeviceMessage8016, 0, {} },
    };
    for (auto& c : cases) {
        m_clients.sent.clear();
        m_ports->OnPortWindowMessage(0, c.message, 11, 22, Tool(c.tool));
        std::vector<std::uint32_t> got;
        for (auto& s : m_clients.sent)
            got.push_back(s.clientId);
        EXPECT_EQ(got, c.clients) << std::hex << c.message << " tool " << std::dec << c.tool;
    }
    m_clients.sent.clear();
    // Window 2 exists, but the single open port took window 0.
    m_ports->OnPortWindowMessage(2, kButton8008, 0, 0, Tool(0));
    EXPECT_TRUE(m_clients.sent.empty()) << "a window no port uses";
}

TEST_F(ServicePortsTest, AnOpenPortIsSharedNotReopenedAndOthersHearOfEachOpen)
{
    ASSERT_EQ(Open(3, 1), kStatusSuccess);
    ASSERT_TRUE(LibraryOpen(3));
    m_clients.sent.clear();
    ASSERT_EQ(Open(3, 2), kStatusSuccess);
    ASSERT_EQ(m_clients.sent.size(), 1u);
    // The client that opened the port is left out, as it has its answer in the reply to its open.
    EXPECT_EQ(m_clients.sent[0].excluded, 2u);
    EXPECT_EQ(m_clients.sent[0].record,
        SServiceEventRecord::Make(3, kNoticeService, kNoticePortOpened, nullptr, 3, false, 0, 0));
    // Client 1 still gets samples: the port was not closed under it.
    m_clients.sent.clear();
    // The index is the window's and not the port's: port 3 was the first to open, so it has window
    // 0. Both clients have it open, which makes two copies.
    m_ports->OnPortWindowMessage(0, kPenDown, 0, 3, Tool(0));
    EXPECT_EQ(m_clients.sent.size(), 2u);
}

TEST_F(ServicePortsTest, FailedOpensAreRememberedForTwoSeconds)
{
    // The library's own error comes back as the status, unlike kStatusNoSuchPort, which means
    // there is no port object.
    EXPECT_EQ(Open(9, 1), static_cast<std::uint32_t>(WB_ERROR_NO_RECEIVER));
    // From here the library would accept port 9, so an error at 1999 ms can only be the remembered
    // one. At 2000 ms the library is asked again.
    pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 0, 3, 9, 250 });
    m_now += 1999;
    EXPECT_EQ(Open(9, 1), static_cast<std::uint32_t>(WB_ERROR_NO_RECEIVER)) << "asked the library again too soon";
    m_now += 1;
    EXPECT_EQ(Open(9, 1), kStatusSuccess);
}

TEST_F(ServicePortsTest, IdlePortsCloseAfterFiveSecondsAndUsbPortsAtOnce)
{
    ASSERT_EQ(Open(0, 1), kStatusSuccess);
    ASSERT_EQ(Open(250, 1), kStatusSuccess);
    Close(250, 1);
    EXPECT_FALSE(LibraryOpen(250)) << "ports 240..255 close with their last client";
    Close(0, 1);
    EXPECT_TRUE(LibraryOpen(0));
    m_now += 4999;
    // At 4999 ms the round closes nothing, and even port 250, already closed in the library, still
    // has its port object. One millisecond later both objects go.
    m_ports->ServiceHousekeeping();
    EXPECT_TRUE(LibraryOpen(0));
    EXPECT_EQ(m_ports->PortCount(), 2u);
    m_now += 1;
    m_clients.sent.clear();
    m_ports->ServiceHousekeeping();
    EXPECT_FALSE(LibraryOpen(0));
    EXPECT_EQ(m_ports->PortCount(), 0u);
    ASSERT_EQ(m_clients.sent.size(), 2u);
    EXPECT_EQ(m_clients.sent[0].record.wParam, kNoticePortClosed);
    // 0 excludes nobody, so the closing notice is meant for all clients.
    EXPECT_EQ(m_clients.sent[0].excluded, 0u);
}

TEST_F(ServicePortsTest, ADeviceLostClosesThePortAndStillReachesClients)
{
    ASSERT_EQ(Open(0, 1), kStatusSuccess);
    m_clients.sent.clear();
    // The port is closed in the library, yet the message itself must still be passed on, or client
    // 1 would never learn that its device is gone.
    m_ports->OnPortWindowMessage(0, kDeviceLost, 0, 0, Tool(0));
    EXPECT_FALSE(LibraryOpen(0));
    ASSERT_EQ(m_clients.sent.size(), 1u);
    EXPECT_EQ(m_clients.sent[0].record.message, kDeviceLost);
    // The next open reopens it.
    EXPECT_EQ(Open(0, 2), kStatusSuccess);
    EXPECT_TRUE(LibraryOpen(0));
}

// On the library's own thread a sample is routed only where every lock is free at once: that
// thread holds the library's lock, which others take under the ports' locks.
TEST_F(ServicePortsTest, ASampleRoutedOnTheLibrarysThreadDeclinesWithNothingSentWhileALockIsTaken)
{
    ASSERT_EQ(Open(0, 1, kMaskFrontEnd), kStatusSuccess);
    ASSERT_EQ(Open(0, 1, kMaskFrontEnd), kStatusSuccess) << "registered twice: still one copy";
    m_clients.sent.clear();
    // False tells the caller that the message is still to be dealt with, so it can take the
    // ordinary way.
    EXPECT_FALSE(m_ports->TryRoutePenSample(0, kButton8008, 0, 0, Tool(0))) << "only pen samples";

    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        // Held by a second thread for as long as it waits below; that wait gives up guard alone
        // and not the device lock.
        std::lock_guard device(m_ports->DeviceLock());
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return held; }));
    }
    // Declining must come before the first send. A sample sent to some clients and then queued
    // would reach them twice.
    EXPECT_FALSE(m_ports->TryRoutePenSample(0, kPenMove, 0, 0, Tool(2)));
    EXPECT_TRUE(m_clients.sent.empty());
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    // After the join the device lock is free for certain, so the next attempt cannot fail by
    // timing.
    holder.join();

    EXPECT_TRUE(m_ports->TryRoutePenSample(0, kPenMove, 0, 0, Tool(2)));
    ASSERT_EQ(m_clients.sent.size(), 1u);
    EXPECT_EQ(m_clients.sent[0].clientId, 1u);
    EXPECT_EQ(m_clients.sent[0].record.message, kPenMove);
    // True here means dealt with: no port could use the sample, so queueing it would gain nothing.
    EXPECT_TRUE(m_ports->TryRoutePenSample(2, kPenMove, 0, 0, Tool(2))) << "a window no port uses: dropped";
    EXPECT_EQ(m_clients.sent.size(), 1u);
}

TEST_F(ServicePortsTest, PortObjectsAreLimitedByTheirWindows)
{
    EXPECT_EQ(Open(0, 1), kStatusSuccess);
    EXPECT_EQ(Open(3, 1), kStatusSuccess);
    EXPECT_EQ(Open(250, 1), kStatusSuccess);
    // Port 9 has no receiver either, but the answer is kStatusNoSuchPort, so the lack of a window
    // is found before the library is asked.
    EXPECT_EQ(Open(9, 1), kStatusNoSuchPort) << "no window left";
    EXPECT_FALSE(m_ports->AcquirePort(256, true));
}

// A plain TEST, because it needs ports built with a settings store, which the fixture does not
// pass.
TEST(ServicePortsStitched, PortTwoFiftyFiveGetsItsStoredBlockAtOpen)
{
    char pattern[] = "/tmp/kavro-stitch-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    CDeviceSettingsStore settings(CRegistryStore(dir / "machine.hive"));
    const std::uint8_t block[] = { 1, 2, 3, 4, 5 };
    // Stored before the port opens, since opening is the moment when the block is handed to the
    // library.
    ASSERT_TRUE(settings.SetSettingBinary(u"PortSettings\\StitchCalInfo", block));
    pendevice::CPenDeviceSimulator::Instance().SetReceivers({ 255 });
    PortsRecordingClients clients;
    PortsNullWindow window;
    CServicePorts ports(clients, { &window }, {}, &settings);
    auto port = ports.AcquirePort(255, true);
    ASSERT_TRUE(port);
    ASSERT_EQ(ports.OpenPortForClient(*port, 1, kMaskFrontEnd), kStatusSuccess);
    std::uint8_t out[2048] = {};
    // Goes in as the room in out, 2048, and comes back as the length of the block, 5.
    std::uint32_t length = sizeof out;
    ASSERT_EQ(WBGetCalibration(255, &length, out), WB_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + length), std::vector<std::uint8_t>(block, block + 5));
    ports.ReleasePort(port);
    WBClosePort(255);
    std::filesystem::remove_all(dir);
}

} // namespace
