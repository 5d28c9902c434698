/*
 * Runs a CKavroServiceConnection against a fake service and checks both directions of the link:
 * requests with the status they bring back, and event records that come back as window messages.
 * Pen messages do not hold coordinates; their wParam and lParam lead to a slot in a shared ring,
 * from which the tests read the sample. A route may take a sample in place of posting it, and two
 * tests check that this never changes the order. Checks for dropped records rest on order as well:
 * the record to be dropped is sent first, so the next message to arrive shows whether it was left
 * out.
 */
#include "common/KavroServiceConnection.h"

#include "FakeDeviceService.h"
#include "MessageInbox.h"
#include "common/protocol/ServiceReply.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace kavro;
using namespace kavro::protocol;

namespace {

// The port most tests open. Port 4 (kPort + 1) and port 250 serve as a second open port, and 99 is
// never opened.
constexpr std::int32_t kPort = 3;

// Members are built in declaration order and destroyed in reverse. The session directory therefore
// exists before anything that may use it, and the connection goes away before the service and the
// inbox it works with.
class ServiceConnectionTest : public ::testing::Test {
protected:
    // Waits for the service's side too, because the tests send records to the client as soon as
    // the body starts. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(connection.Connect());
        ASSERT_TRUE(service.WaitForClient());
        window = CMessageInbox::NewWindow();
    }

    // A stale slot is reported as a non-fatal failure and a default sample is returned, so the
    // caller's later checks still run on defined values.
    SPenSample SampleOf(const SWindowMessage& m)
    {
        auto sample = CPenSampleRing::Read(m.wParam, m.lParam);
        EXPECT_TRUE(sample) << "the sample's slot was rewritten";
        return sample.value_or(SPenSample {});
    }

    CSessionTestDirectory dir;
    CMessageInbox inbox;
    CFakeDeviceService service;
    CKavroServiceConnection connection;
    std::uint32_t window = 0;
};

SServiceEventRecord PenRecord(std::uint32_t port, std::uint32_t message, double x, double y, bool calibrated = false)
{
    SDevicePenData pen;
    pen.toolId = 2;
    pen.x = x;
    pen.y = y;
    pen.aux = 1;
    return SServiceEventRecord::Make(port, message, 0, &pen, 0x20, calibrated, x * 10, y * 10);
}

// Uses no fixture, because the fixture would start a service.
TEST(ServiceConnectionWithoutService, ConnectFailsAndRequestsAnswerTheirFailureValues)
{
    CSessionTestDirectory dir;
    CKavroServiceConnection connection;
    std::uint32_t version = 77;
    EXPECT_FALSE(connection.Connect(&version));
    // A failed Connect leaves the caller's version as it was.
    EXPECT_EQ(version, 77u);
    // Opening a port needs the transport and so reports the pipe, while operations on a port are
    // refused because the port has no entry.
    EXPECT_EQ(connection.OpenPort(kPort, 0x10000, kMaskCapture), kStatusPipeFailure);
    EXPECT_EQ(connection.SetMouseMode(kPort, 1), kStatusPortNotOpen);
    EXPECT_FALSE(connection.SetDwordSetting(u"A", 1));
    EXPECT_EQ(connection.GetDwordSettingOr(u"A", 9), 9u);
    double x = 0, y = 0;
    // Both values start at 0, so 2036.49 can only have been written by the call itself, with no
    // service to answer.
    connection.GetCountsPerMeter(kPort, &x, &y);
    EXPECT_EQ(x, 2036.49);
    EXPECT_EQ(y, 2036.49);
}

TEST_F(ServiceConnectionTest, OpenPortTwiceSendsOneRequestAndAnotherMaskIsRefused)
{
    EXPECT_TRUE(connection.IsServiceVersionSupported());
    EXPECT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
    // Taken after the first open, so an equal count later means the repeated open was answered
    // from the connection's own entry.
    int sent = service.RequestCount();
    EXPECT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
    EXPECT_EQ(service.RequestCount(), sent);
    auto other = CMessageInbox::NewWindow();
    EXPECT_EQ(connection.OpenPort(kPort, other, kMaskFrontEnd), kStatusOpenWithOtherMask);
    // SetPortWindow returns the window it replaces, which shows that the refused OpenPort did not
    // store the other one. A port with no entry answers 0.
    EXPECT_EQ(connection.SetPortWindow(kPort, other), window) << "the first entry and window were kept";
    EXPECT_EQ(connection.SetPortWindow(99, other), 0u);
}

TEST_F(ServiceConnectionTest, ClosePortOfAnUnopenedPortAndAfterATransportFailure)
{
    // Closing a port that was never opened counts as success and sends nothing.
    EXPECT_EQ(connection.ClosePort(kPort), 0u);
    EXPECT_EQ(service.RequestCount(), 0);
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
    // A reply longer than the client's buffer fails the transaction.
    service.SetHandler([](const SServiceRequest& r) {
        return r.code == kClosePort ? MakeReply(kReplyStatus, 12) : CFakeDeviceService::DefaultReply(r);
    });
    // A close that fails in transport keeps the entry, so the port still counts as open and the
    // close can be tried again. The entry goes once the service has answered with 0.
    EXPECT_EQ(connection.ClosePort(kPort), kStatusPipeFailure);
    EXPECT_TRUE(connection.IsPortOpen(kPort));
    service.SetHandler({});
    EXPECT_EQ(connection.ClosePort(kPort), 0u);
    EXPECT_FALSE(connection.IsPortOpen(kPort));
}

TEST_F(ServiceConnectionTest, StatusOperationsNeedAnOpenPortAndPassTheStatusOn)
{
    EXPECT_EQ(connection.SetResolution(kPort, 1), kStatusPortNotOpen);
    // This call returns a count and not a status, so an unopened port reads as 0 points.
    EXPECT_EQ(connection.GetNumCalibrationPoints(kPort), 0u);
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
    service.SetHandler([](const SServiceRequest& r) {
        if (r.code == kGetBoardDimension) {
            auto reply = MakeReply(kReplyBoardDimension, 24);
            reply.PutU32(4, 5); // the device library failed
            reply.PutDouble(8, 1.0);
            return reply;
        }
        if (r.code == kEnumCalibTable) {
            auto reply = MakeReply(kReplyCalibTable, 20);
            reply.PutI32(8, -1), reply.PutI32(12, 2), reply.PutI32(16, 3);
            return reply;
        }
        if (r.code == kSetResolution)
            return BuildStatusReply(0x1234);
        return CFakeDeviceService::DefaultReply(r);
    });
    double width = 4.0, height = 3.0;
    // The call itself returns 0 although the reply carries the failure 5. The 1.0 in the reply
    // must not reach the caller, whose 4.0 and 3.0 stay as defaults.
    EXPECT_EQ(connection.GetBoardDimension(kPort, &width, &height), 0u);
    EXPECT_EQ(width, 4.0);
    EXPECT_EQ(height, 3.0);
    // A non-zero status from the service reaches the caller unchanged.
    EXPECT_EQ(connection.SetResolution(kPort, 1), 0x1234u);
    std::int32_t a = 0, c = 0;
    // A null output pointer is skipped: the 2 at offset 12 is dropped, while the values on either
    // side of it are still stored.
    EXPECT_EQ(connection.EnumCalibTable(kPort, 0, &a, nullptr, &c), 0u);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(c, 3);
}

TEST_F(ServiceConnectionTest, SettingWritesReportWhatTheServiceStored)
{
    std::optional<SServiceRequest> last;
    std::uint32_t stored = 0;
    // The handler refers to both locals, so changing stored between calls changes the next answer,
    // and last holds the latest request for inspection.
    service.SetHandler([&](const SServiceRequest& r) {
        last = r;
        if (r.code == kGetDwordSetting) {
            auto reply = MakeReply(kReplyStatus, 12);
            reply.PutU32(4, r.name == u"Present" ? 1 : 0);
            reply.PutU32(8, r.name == u"Present" ? 7 : 0xDEAD);
            return reply;
        }
        // For setting writes 1 means stored and 0 means refused, the reverse of the port
        // operations, where 0 is success.
        return BuildStatusReply(stored);
    });
    stored = 0;
    EXPECT_FALSE(connection.SetDwordSetting(u"Key\\Value", 5)) << "a refused write is not a success";
    stored = 1;
    EXPECT_TRUE(connection.SetDwordSetting(u"Key\\Value", 5));
    EXPECT_TRUE(connection.SetStringSetting(u"Key\\Text", std::u16string(1000, u'x')));
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->text.empty()) << "a text of 1000 characters travels as the empty text";
    EXPECT_EQ(last->args[1], 0u);

    int before = service.RequestCount();
    EXPECT_FALSE(connection.SetPortCalibrationString(kPort, std::u16string(1000, u'1')));
    EXPECT_EQ(service.RequestCount(), before) << "not sent empty over the stored calibration";

    std::uint32_t value = 0;
    EXPECT_FALSE(connection.GetDwordSetting(u"Missing", &value));
    EXPECT_EQ(value, 0xDEADu) << "the reply's value is written even when not found";
    // The fallback must win over the 0xDEAD that came with the not-found reply.
    EXPECT_EQ(connection.GetDwordSettingOr(u"Missing", 7), 7u);
    EXPECT_EQ(connection.GetDwordSettingOr(u"Present", 7), 7u);
    // The stored value is 7, the same as the fallback one line up. Only a different fallback shows
    // that the value came from the service.
    EXPECT_EQ(connection.GetDwordSettingOr(u"Present", 9), 7u);
}

TEST_F(ServiceConnectionTest, StringAndBinarySettingsAreBoundedByTheCallersBuffer)
{
    service.SetHandler([](const SServiceRequest& r) {
        if (r.code == kGetStringSetting) {
            // The reply is 24 bytes: 12 before the text, 10 for five two-byte characters and 2 for
            // the terminator.
            auto reply = MakeReply(kReplyStatus, 14 + 2 * 5);
            reply.PutU32(4, 1), reply.PutU32(8, 5), reply.PutText(12, u"hello");
            return reply;
        }
        if (r.code == kGetBinarySetting) {
            auto reply = MakeReply(kReplyStatus, 12 + 3);
            reply.PutU32(4, 1), reply.PutU32(8, 3);
            const std::uint8_t bytes[3] = { 1, 2, 3 };
            reply.PutBytes(12, bytes, 3);
            return reply;
        }
        return CFakeDeviceService::DefaultReply(r);
    });
    // Five characters and the terminator fill this buffer exactly. One element less, as in the
    // next case, makes the call fail.
    char16_t text[6] = {};
    EXPECT_TRUE(connection.GetStringSetting(u"S", text, 6));
    EXPECT_EQ(std::u16string(text), u"hello");
    char16_t small[5] = { u'z', u'z', u'z', u'z', u'z' };
    EXPECT_FALSE(connection.GetStringSetting(u"S", small, 5));
    EXPECT_EQ(small[0], u'z') << "nothing is written past a buffer that cannot hold it";
    std::uint8_t bytes[27];
    // The marker byte makes a write beyond the third byte visible.
    std::fill(bytes, bytes + 27, 0xEE);
    EXPECT_TRUE(connection.GetBinarySetting(u"B", bytes, 27));
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 0xEE) << "only the bytes the service holds are copied";
}

TEST_F(ServiceConnectionTest, EventsReachThePortWindowAndNoticesTheNotifyWindow)
{
    auto notify = CMessageInbox::NewWindow();
    EXPECT_EQ(connection.SetNotifyWindow(notify), 0u);
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskFrontEnd), 0u);

    // The two records to be dropped go first. If either were delivered, it would be the first
    // message taken below and the kPenDown check would fail.
    ASSERT_TRUE(service.SendRecord(PenRecord(99, kPenDown, 1, 1))); // no such open port: dropped
    ASSERT_TRUE(service.SendRaw(std::vector<std::uint8_t>(50, 0))); // not a record: dropped
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenDown, 100.5, 200.25)));
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, 3, 4, true)));
    ASSERT_TRUE(service.SendRecord(SServiceEventRecord::Make(kPort, 0x8009, 16, nullptr, 0, false, 0, 0)));
    // The notice has port 0 and goes to the notify window, not to the window of the open port.
    ASSERT_TRUE(
        service.SendRecord(SServiceEventRecord::Make(0, kNoticeService, kNoticePortOpened, nullptr, 250, false, 0, 0)));

    auto down = inbox.Next();
    ASSERT_TRUE(down);
    EXPECT_EQ(down->hwnd, window);
    EXPECT_EQ(down->message, kPenDown);
    // A pen message's lParam holds the ring ticket as well as the record's own value, so the value
    // has to be extracted before it is compared.
    EXPECT_EQ(CPenSampleRing::RecordLParam(down->lParam), 0x20u);
    auto s = SampleOf(*down);
    // The sample of port 99 was written to entry 0 before it was dropped.
    EXPECT_EQ(reinterpret_cast<const SPenSample*>(down->wParam), connection.RingEntry(1));
    EXPECT_EQ(s.toolId, 2u);
    EXPECT_EQ(s.x, 100.5);
    EXPECT_EQ(s.y, 200.25);
    EXPECT_EQ(s.deviceFlags, 1);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.screenX, 100.5) << "unconverted samples copy the receiver position";

    auto move = inbox.Next();
    ASSERT_TRUE(move);
    s = SampleOf(*move);
    // The flag is set for a calibrated record, and the screen position is then the converted one,
    // 3 * 10 and 4 * 10.
    EXPECT_EQ(s.flags, 1u);
    EXPECT_EQ(s.screenX, 30.0);
    EXPECT_EQ(s.screenY, 40.0);

    auto button = inbox.Next();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->message, 0x8009u);
    // A record without pen data takes no ring slot; its wParam is passed through as it was sent.
    EXPECT_EQ(button->wParam, 16u);

    auto notice = inbox.Next();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->hwnd, notify);
    EXPECT_EQ(notice->message, kNoticeService);
    EXPECT_EQ(notice->wParam, kNoticePortOpened);
    EXPECT_EQ(notice->lParam, 250);
}

TEST_F(ServiceConnectionTest, A5001stSampleMakesTheFirstMessageStaleForALaggingReader)
{
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskFrontEnd), 0u);
    // Samples 0 to 4999 fill entries 0 to 4999, and sample 5000 wraps round to entry 0.
    for (int i = 0; i < CKavroServiceConnection::kRingSize + 1; ++i)
        ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, i, i)));
    std::vector<SWindowMessage> messages;
    // Takes every message before reading a sample, so that the reader is a full ring behind.
    for (int i = 0; i < CKavroServiceConnection::kRingSize + 1; ++i) {
        auto m = inbox.Next();
        ASSERT_TRUE(m) << i;
        messages.push_back(*m);
    }
    EXPECT_EQ(reinterpret_cast<const SPenSample*>(messages.back().wParam), connection.RingEntry(0));
    // Both messages point at the same slot, so only the ticket in lParam can tell the old one from
    // the new one.
    EXPECT_EQ(messages.front().wParam, messages.back().wParam);
    // The first message's slot now holds sample 5000: it is dropped, not misread.
    EXPECT_EQ(CPenSampleRing::Read(messages.front().wParam, messages.front().lParam), std::nullopt);
    // Slot 1 was written once, so the second message is still readable. Exactly one sample was
    // lost.
    EXPECT_EQ(SampleOf(messages[1]).x, 1.0);
    EXPECT_EQ(SampleOf(messages.back()).x, 5000.0);
}

// A route with the forwarder's contract: it takes a sample only when the
// window's thread has handled the last message posted to it, and writes what
// it takes into the log the window's thread writes what it handles into.
class COrderedRoute : public IPenSampleRoute {
public:
    // Refusing is always allowed, since a sample that is not taken is posted as a message. Taking
    // one while an earlier message is still unhandled would put it ahead in the log.
    bool TryRoute(std::uint32_t, const SPenSample& sample, std::uint32_t lastPostedTicket) override
    {
        // Does not wait for the window's thread: if that thread is inside Handled at this moment,
        // the sample is refused.
        std::unique_lock lock(m_lock, std::try_to_lock);
        if (!lock.owns_lock() || m_handled == 0 || m_handled != lastPostedTicket)
            return false;
        ++routed;
        // Logged while m_lock is still held, so Handled cannot write its entry between the ticket
        // check and this one.
        Log(static_cast<int>(sample.x));
        return true;
    }
    // The window's thread handled a message: a sample carries its ticket.
    void Handled(int index, std::uint32_t ticket)
    {
        std::lock_guard lock(m_lock);
        Log(index);
        // A button or a notice may come with ticket 0. It is logged, but the last handled ticket
        // stays as it was.
        if (ticket != 0)
            m_handled = ticket;
    }
    // Returns a copy of the log once it has at least size entries; with size 0 it returns at once.
    // After 20 seconds it records a failure and returns what is there.
    std::vector<int> WaitForLog(size_t size)
    {
        std::unique_lock lock(m_logLock);
        EXPECT_TRUE(m_grown.wait_for(lock, std::chrono::seconds(20), [&] { return m_log.size() >= size; }));
        return m_log;
    }
    // The tests read it after they have taken the route away from the connection.
    int routed = 0; // written under m_lock

private:
    // Takes m_logLock while the caller holds m_lock, and nothing takes them the other way round.
    // WaitForLog needs only m_logLock, so a waiting test does not make TryRoute refuse samples.
    void Log(int index)
    {
        std::lock_guard lock(m_logLock);
        m_log.push_back(index);
        m_grown.notify_all();
    }
    std::mutex m_lock;
    // Zero means that nothing has been handled yet, and TryRoute refuses every sample until then.
    std::uint32_t m_handled = 0;
    std::mutex m_logLock;
    std::condition_variable m_grown;
    std::vector<int> m_log;
};

TEST_F(ServiceConnectionTest, ARouteTakesSamplesOnlyOnceTheWindowHandledWhatWasPostedBefore)
{
    auto other = CMessageInbox::NewWindow();
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskFrontEnd), 0u);
    COrderedRoute route;
    connection.SetPenSampleRoute(kPort, &route);
    // Plays the window's thread: takes one message, then logs it with its ticket. The assertion
    // leaves only this lambda, not the test.
    auto handleNext = [&](int index) {
        auto m = inbox.Next();
        ASSERT_TRUE(m);
        route.Handled(index, CPenSampleRing::Ticket(m->lParam));
    };

    // Nothing handled yet: the first sample is posted.
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenDown, 0, 0)));
    handleNext(0);
    // Handled: the next goes by the route, with no message.
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, 1, 1)));
    EXPECT_EQ(route.WaitForLog(2), (std::vector<int> { 0, 1 }));
    // A button is posted; the samples after it wait behind it until the window has handled them.
    // The window handles nothing before all three are posted: a window that had handled sample 3
    // before the service read sample 4 would rightly have 4 go by the route.
    ASSERT_TRUE(service.SendRecord(SServiceEventRecord::Make(kPort, 0x8009, 16, nullptr, 0, false, 0, 0)));
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, 3, 3)));
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, 4, 4)));
    ASSERT_TRUE(inbox.WaitForPending(3));
    handleNext(2);
    handleNext(3);
    handleNext(4);
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenMove, 5, 5)));
    // Entry 5 appears without a handleNext call, and the empty inbox below confirms that no
    // message was posted for it.
    EXPECT_EQ(route.WaitForLog(6), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(inbox.Pending(), 0u);

    // Opening another port disarms the route: the sample is posted again.
    ASSERT_EQ(connection.OpenPort(kPort + 1, other, kMaskFrontEnd), 0u);
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenUp, 6, 6)));
    handleNext(6);
    EXPECT_EQ(route.WaitForLog(7), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    // The route is a local object, so the connection has to let go of it before the test returns.
    connection.SetPenSampleRoute(0, nullptr);
    // Samples 1 and 5 went by the route; 0, 3, 4 and 6 were posted.
    EXPECT_EQ(route.routed, 2);
}

// The window's thread handles slowly (a button or a notice most slowly) while
// the samples come as fast as the pipe carries them, with buttons between
// them and a notice now and then:
// whatever went by the route and whatever was posted, the log holds every
// record once, in the order the service sent them.
TEST_F(ServiceConnectionTest, RoutedAndPostedSamplesNeverOvertakeEachOther)
{
    // Notices go to the same window as the port's events, so a single queue holds everything that
    // is posted.
    connection.SetNotifyWindow(window);
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskFrontEnd), 0u);
    COrderedRoute route;
    constexpr int kRecords = 3000;
    // Buttons fall on 40, 137, 234 and so on, notices on 100, 351 and so on. The first number that
    // would be both is 12650, beyond the 3000 records sent.
    auto isButton = [](int i) { return i % 97 == 40; };
    auto isNotice = [](int i) { return i % 251 == 100; };
    // Sends from its own thread, so that records keep arriving while the main thread is busy with
    // a message. Each record carries its number, in wParam or as the sample's x.
    std::thread feeder([&] {
        for (int i = 0; i < kRecords; ++i) {
            const auto record = isButton(i)
                ? SServiceEventRecord::Make(kPort, 0x8009, static_cast<std::uint32_t>(i), nullptr, 0, false, 0, 0)
                : isNotice(i)
                ? SServiceEventRecord::Make(0, kNoticeService, static_cast<std::uint32_t>(i), nullptr, 0, false, 0, 0)
                : PenRecord(kPort, kPenMove, i, i);
            ASSERT_TRUE(service.SendRecord(record));
        }
    });
    for (;;) {
        // Asks for the log without waiting. The loop ends on the number of entries and not on
        // messages, because routed samples never show up in the inbox.
        const size_t logged = route.WaitForLog(0).size();
        if (logged == kRecords)
            break;
        auto m = inbox.Next(200);
        if (!m)
            continue; // the rest went by the route
        // Some work for each message, so that the window falls behind, and
        // more for a button or a notice, while the samples after it come.
        const bool pen = IsPenMessage(m->message);
        // The fence keeps the compiler from removing the otherwise empty loop.
        for (int spin = 0; spin < (pen ? 5000 : 300000); ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        const int index = pen ? static_cast<int>(SampleOf(*m).x) : static_cast<int>(m->wParam);
        // Buttons and notices pass ticket 0, so handling one never counts as having handled a pen
        // sample.
        route.Handled(index, pen ? CPenSampleRing::Ticket(m->lParam) : 0);
        // No route is set before the loop, so the first samples are posted. It is set again after
        // each pen message, but not after a button or a notice.
        if (pen)
            connection.SetPenSampleRoute(kPort, &route);
    }
    feeder.join();
    const std::vector<int> log = route.WaitForLog(kRecords);
    connection.SetPenSampleRoute(0, nullptr);
    ASSERT_EQ(log.size(), static_cast<size_t>(kRecords));
    // With the size already checked, a match at every index rules out a lost, a doubled and a
    // swapped record at once.
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(log[static_cast<size_t>(i)], i) << "out of order at " << i;
    // Printed and not checked, because the share that goes by the route depends on thread timing.
    std::printf("routed %d of %d records\n", route.routed, kRecords);
}

TEST_F(ServiceConnectionTest, ServiceGoneLosesEveryPortThenConnectRegistersAnew)
{
    auto second = CMessageInbox::NewWindow();
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
    ASSERT_EQ(connection.OpenPort(250, second, kMaskCapture), 0u);
    std::uint32_t firstId = service.LastClientId();
    service.DropClient();

    // A set, because the order in which the two windows hear of the loss is not part of the check.
    std::set<std::uint32_t> lostWindows;
    for (int i = 0; i < 2; ++i) {
        auto lost = inbox.Next();
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->message, kDeviceLost);
        EXPECT_EQ(lost->wParam, 0u);
        EXPECT_EQ(lost->lParam, 0);
        lostWindows.insert(lost->hwnd);
    }
    EXPECT_EQ(lostWindows, (std::set<std::uint32_t> { window, second }));
    EXPECT_EQ(inbox.Next(200), std::nullopt) << "one 0x8007 per window";
    EXPECT_FALSE(connection.IsConnected());
    // OpenPort does not reconnect on its own; the caller has to call Connect first.
    EXPECT_EQ(connection.OpenPort(kPort, window, kMaskCapture), kStatusPipeFailure);

    ASSERT_TRUE(connection.Connect());
    ASSERT_TRUE(service.WaitForClient());
    // The new connection is registered under another client id, and no port is carried over from
    // the old one.
    EXPECT_NE(service.LastClientId(), firstId);
    EXPECT_FALSE(connection.IsPortOpen(kPort)) << "every port must be opened again";
    EXPECT_EQ(connection.OpenPort(kPort, window, kMaskCapture), 0u);
}

TEST_F(ServiceConnectionTest, EventsOfASwitchedAwaySessionAreDroppedButNoticesPass)
{
    // A connection bound to the stand-in login manager, whose session is switched away.
    ::setenv("KAVRO_TEST_SESSION_STATE", "online", 1);
    // A second connection beside the fixture's, since the session library is given to the
    // constructor. The session state is set before it is built.
    CKavroServiceConnection bound(KAVRO_TEST_WTSAPI);
    ASSERT_TRUE(bound.Connect());
    ASSERT_TRUE(service.WaitForClient());
    auto notify = CMessageInbox::NewWindow();
    bound.SetNotifyWindow(notify);
    ASSERT_EQ(bound.OpenPort(kPort, window, kMaskFrontEnd), 0u);
    // The sample goes out before the notice. When the notice is the first message to arrive, the
    // sample was dropped and is not merely late.
    ASSERT_TRUE(service.SendRecord(PenRecord(kPort, kPenDown, 1, 1)));
    ASSERT_TRUE(
        service.SendRecord(SServiceEventRecord::Make(0, kNoticeService, kNoticePortClosed, nullptr, 3, false, 0, 0)));
    auto m = inbox.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, kNoticeService);
    EXPECT_EQ(inbox.Next(200), std::nullopt);
    ::unsetenv("KAVRO_TEST_SESSION_STATE");
}

// Sets up its own objects, because both the service and the connection have to be told to use the
// byte transport.
TEST(ServiceConnectionPlain, ByteTransportCarriesRequestsAndRecords)
{
    CSessionTestDirectory dir;
    CMessageInbox inbox;
    CFakeDeviceService service(true);
    CKavroServiceConnection connection;
    ASSERT_TRUE(connection.Connect(nullptr, true));
    EXPECT_TRUE(CKavroServiceConnection::PlainTransport());
    ASSERT_TRUE(service.WaitForClient());
    auto window = CMessageInbox::NewWindow();
    ASSERT_EQ(connection.OpenPort(kPort, window, kMaskFrontEnd), 0u);
    // Two records in one write arrive as two messages.
    auto a = PenRecord(kPort, kPenDown, 1, 2).Encode();
    auto b = PenRecord(kPort, kPenUp, 3, 4).Encode();
    // A byte stream keeps no boundaries between writes, so the receiver has to split the two
    // records by itself.
    std::vector<std::uint8_t> both(a.size() + b.size());
    std::copy(a.begin(), a.end(), both.begin());
    std::copy(b.begin(), b.end(), both.begin() + static_cast<std::ptrdiff_t>(a.size()));
    ASSERT_TRUE(service.SendRaw(both));
    auto first = inbox.Next();
    auto second = inbox.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->message, kPenDown);
    EXPECT_EQ(second->message, kPenUp);
    EXPECT_EQ(CPenSampleRing::Read(second->wParam, second->lParam)->x, 3.0);
    EXPECT_TRUE(connection.IsServiceVersionSupported());
}

} // namespace
