/*
 * Drives a client CAsyncSocket against a QTcpServer on the loopback address, and checks the thread
 * timers. Both ends live on one thread, so notifications, accepts and timer ticks arrive only
 * while the event loop is run between two steps of a test. CRecordingSocket logs its notifications
 * in order, and the assertions read that log. A connect on loopback may finish at once or later,
 * so the tests accept both ways.
 */
#include "platform/net/AsyncSocket.h"
#include "platform/net/ThreadTimer.h"
#include "platform/system/testing/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kavro::net;

namespace {

// Notifiers and timers need an application object. It is made once and left in place for later
// tests; argc and argv are static because QCoreApplication refers to them as long as it lives.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "kavro_net_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

bool WaitFor(const std::function<bool()>& done) { return kavro::tests::WaitUntil(done, 15000); }

class CRecordingSocket : public CAsyncSocket {
public:
    std::vector<std::string> events;
    std::string received;
    // Stays -1 until OnConnect runs and is 0 or an errno value afterwards, so ">= 0" means that
    // the outcome has arrived.
    int connectError = -1;
    bool closeInReceive = false;

protected:
    void OnConnect(int error) override
    {
        connectError = error;
        events.push_back("connect");
    }
    void OnReceive(int) override
    {
        events.push_back("receive");
        char buffer[4096];
        int n = Receive(buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, static_cast<size_t>(n));
        // Closes the socket while its own notification is still on the stack.
        if (closeInReceive)
            Close();
    }
    void OnSend(int) override { events.push_back("send"); }
    void OnClose(int) override { events.push_back("close"); }
};

class AsyncSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // Port 0 lets the system pick a free port, which the tests read back with serverPort.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    // Returns nullptr when no connection came in time. The server owns the returned socket, so
    // tests do not delete it.
    QTcpSocket* Accept()
    {
        if (!WaitFor([&] { return m_server.hasPendingConnections(); }))
            return nullptr;
        return m_server.nextPendingConnection();
    }
    size_t Count(const CRecordingSocket& s, const std::string& e)
    {
        return std::count(s.events.begin(), s.events.end(), e);
    }
    QTcpServer m_server;
};

TEST_F(AsyncSocketTest, ConnectsCarriesBytesBothWaysAndReportsTheCloseAfterTheData)
{
    CRecordingSocket s;
    ASSERT_TRUE(s.Create());
    const bool now = s.Connect("127.0.0.1", m_server.serverPort());
    EXPECT_TRUE(now || s.GetLastError() == EWOULDBLOCK);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitFor([&] { return s.IsConnected(); }));
    // OnConnect is checked only for a connect that went on in the background.
    if (!now) {
        EXPECT_EQ(s.connectError, 0);
    }

    ASSERT_EQ(s.Send("hello", 5), 5);
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 5; }));
    EXPECT_EQ(peer->readAll(), QByteArray("hello"));

    // Data and close leave back to back, so both may already be waiting when the client looks; the
    // data must still be reported first.
    peer->write("world");
    peer->flush();
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return Count(s, "close") == 1; }));
    EXPECT_EQ(s.received, "world");
    // The data came first, the close after it, once.
    EXPECT_EQ(s.events.back(), "close");
    EXPECT_EQ(s.Send("x", 1), kSocketError);
}

TEST_F(AsyncSocketTest, RefusedConnectIsReported)
{
    // Read before close, because a server that no longer listens reports port 0.
    const uint16_t port = m_server.serverPort();
    m_server.close();
    CRecordingSocket s;
    ASSERT_TRUE(s.Create());
    if (s.Connect("127.0.0.1", port))
        FAIL() << "connected to a closed port";
    // The refusal may come from the call itself or later through OnConnect; either way the error
    // must be ECONNREFUSED.
    if (s.GetLastError() == EWOULDBLOCK) {
        ASSERT_TRUE(WaitFor([&] { return s.connectError >= 0; }));
        EXPECT_EQ(s.connectError, ECONNREFUSED);
    } else {
        EXPECT_EQ(s.GetLastError(), ECONNREFUSED);
    }
    EXPECT_FALSE(s.IsConnected());

    CRecordingSocket bad;
    ASSERT_TRUE(bad.Create());
    EXPECT_FALSE(bad.Connect("", 80));
    EXPECT_EQ(bad.GetLastError(), EINVAL);
    // The .invalid domain is reserved and never resolves, so this tests the failed name lookup.
    EXPECT_FALSE(bad.Connect("no-such-host.invalid", 80));
    EXPECT_EQ(bad.GetLastError(), EINVAL);
}

TEST_F(AsyncSocketTest, WouldBlockIsFollowedByAWriteNotification)
{
    CRecordingSocket s;
    ASSERT_TRUE(s.Create());
    s.Connect("127.0.0.1", m_server.serverPort());
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    // A small read buffer makes the peer stop taking bytes from the system, so the buffers in
    // between fill up and Send has to block.
    peer->setReadBufferSize(4096);
    ASSERT_TRUE(WaitFor([&] { return s.IsConnected(); }));
    // Drops what the connect logged, so that only later "send" entries count.
    s.events.clear();

    std::string chunk(65536, 'k');
    bool blocked = false;
    // The bound ends the test after about 6.5 GB (100000 chunks of 65536 bytes) should Send never
    // block.
    for (int i = 0; i < 100000 && !blocked; ++i) {
        if (s.Send(chunk.data(), static_cast<int>(chunk.size())) == kSocketError) {
            ASSERT_EQ(s.GetLastError(), EWOULDBLOCK);
            blocked = true;
        }
        if (i % 16 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(blocked);
    EXPECT_EQ(Count(s, "send"), 0u);
    // A size of 0 lifts the limit. Draining the peer makes room, and that must bring the write
    // notification.
    peer->setReadBufferSize(0);
    size_t drained = 0;
    ASSERT_TRUE(WaitFor([&] {
        drained += static_cast<size_t>(peer->readAll().size());
        return Count(s, "send") >= 1;
    }));
}

TEST_F(AsyncSocketTest, ClosingInsideANotificationIsSafe)
{
    CRecordingSocket s;
    s.closeInReceive = true;
    ASSERT_TRUE(s.Create());
    s.Connect("127.0.0.1", m_server.serverPort());
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitFor([&] { return s.IsConnected(); }));
    peer->write("abc");
    ASSERT_TRUE(WaitFor([&] { return Count(s, "receive") == 1; }));
    // Extra turns of the loop give a stray second notification the chance to show itself before
    // the counts are checked.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(Count(s, "receive"), 1u);
    EXPECT_EQ(Count(s, "close"), 0u);
}

TEST(ThreadTimer, FiresUntilKilledAndMayKillItself)
{
    EnsureApplication();
    int ticks = 0;
    unsigned seen = 0;
    const unsigned id = SetThreadTimer(1, [&](unsigned timerId) {
        seen = timerId;
        // The third tick kills the timer from inside its own procedure, while the timer is still
        // delivering its timeout.
        if (++ticks == 3) {
            EXPECT_TRUE(KillThreadTimer(timerId));
        }
    });
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return ticks == 3; }));
    // A timer that survived its kill would tick again here.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(seen, id);
    // The id is gone from the table after the first kill, so a second kill reports false.
    EXPECT_FALSE(KillThreadTimer(id));

    // The long interval keeps this timer from firing during the test; only its id matters, which
    // must be a new one.
    const unsigned other = SetThreadTimer(100000, [](unsigned) {});
    EXPECT_NE(other, id);
    EXPECT_TRUE(KillThreadTimer(other));
}

} // namespace
