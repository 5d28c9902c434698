// The tunnel through a real HTTP proxy (tinyproxy) started on loopback.
#include "RoadSupport.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/MeetingTransport.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

// Holds what a tunnelled meeting needs: the server, the proxy and a folder for the proxy's
// configuration. The proxy is not started in SetUp, because each test chooses its credentials or
// goes without one. Members are destroyed in reverse order, so the proxy process goes before the
// server and the folder.
class ProxyRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tinyproxy = QStandardPaths::findExecutable("tinyproxy");
        // The skip returns from SetUp before the server is started, and GoogleTest then leaves out
        // the test body as well.
        if (m_tinyproxy.isEmpty())
            GTEST_SKIP() << "tinyproxy is not installed";
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_dir.isValid());
    }

    // tinyproxy takes its port from its configuration: a free one is
    // chosen now, and the start is retried should another process take it
    // first.
    void StartProxy(const QString& basicAuth)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_proxyPort = FreePort();
            QFile conf(m_dir.filePath("tinyproxy.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QString text = QString("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                                   "LogLevel Info\n")
                               .arg(m_proxyPort);
            // "alice s3cret" becomes the line "BasicAuth alice s3cret"; an empty string leaves the
            // line out and the proxy open to all local clients.
            if (!basicAuth.isEmpty())
                text += "BasicAuth " + basicAuth + "\n";
            conf.write(text.toUtf8());
            // Closing writes out the buffered text, which must be on disk before the proxy reads
            // the file.
            conf.close();
            // Replacing the pointer also destroys the process of a failed attempt before the next
            // one starts.
            m_proxy = std::make_unique<CChildProcess>();
            // With -d tinyproxy stays in the foreground, so the child process is the proxy itself
            // and ends with this object. The merged channels let WaitForLine find the line
            // whichever stream it is written to.
            ASSERT_TRUE(m_proxy->Start(m_tinyproxy, { "-d", "-c", conf.fileName() }, QProcess::MergedChannels));
            if (!m_proxy->WaitForLine("Accepting connections").isEmpty())
                return;
        }
        FAIL() << "tinyproxy did not start";
    }

    // m_proxyPort is copied into the settings here, so it must be set before this call, by
    // StartProxy or by the test. An empty id and password stand for a participant without
    // credentials.
    std::unique_ptr<SParticipant> Participant(const std::u16string& id, const std::u16string& password)
    {
        auto p = std::make_unique<SParticipant>(m_server.port);
        p->settings.Set(u"UseProxyServer", 1);
        p->settings.Set(u"ProxyServerAddr", u"127.0.0.1");
        p->settings.Set(u"ProxyServerPort", m_proxyPort);
        p->settings.Set(u"ProxyServerAuthenticationId", id);
        p->settings.SetSecret(u"ProxyServerAuthenticationPswd", password);
        // The test's server has a port of its own, which the tunnel asks for.
        return p;
    }

    QString m_tinyproxy;
    QTemporaryDir m_dir;
    CRelliumProcess m_server;
    std::unique_ptr<CChildProcess> m_proxy;
    uint16_t m_proxyPort = 0;
};

TEST_F(ProxyRoad, MeetingThroughAnOpenProxy)
{
    StartProxy({});
    auto host = Participant({}, {});
    host->settings.Set(u"Name", u"Tunnelled");
    std::u16string error;
    ASSERT_TRUE(host->session.HostMeeting(error));
    // Waiting for "lost" as well ends the wait early when the tunnel fails; the checks below then
    // tell which of the two happened.
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready") || host->owner.Called("lost"); }));
    EXPECT_TRUE(host->session.IsProxyTunnelOpen());
    EXPECT_TRUE(host->owner.Called("ready"));

    auto guest = Participant({}, {});
    ASSERT_TRUE(guest->session.JoinMeeting(u"Tunnelled", {}, error));
    ASSERT_TRUE(WaitFor([&] { return guest->owner.Called("pagesdone") || guest->owner.Called("lost"); }));
    // A chat line to all (what a participant may send; page changes are the host's).
    const Bytes message = { 88, 0xFF, 0xFF, 0, 2, 0, 0, 0, 0, 0, 'h', 'i', 0 };
    ASSERT_TRUE(guest->session.SendMessage(message, true, error));
    ASSERT_TRUE(WaitFor([&] { return host->owner.LastOfType(88) != nullptr; }));
    EXPECT_EQ(*host->owner.LastOfType(88), message);
}

// One proxy serves right, wrong and absent credentials in turn. The query for the meeting list is
// enough to open the tunnel and needs no host.
TEST_F(ProxyRoad, BasicCredentialsOpenTheTunnelAndWrongOnesShowTheProxyStatus)
{
    StartProxy("alice s3cret");
    struct Case {
        std::u16string id;
        std::u16string password;
        bool opens;
    };
    for (const Case& c :
        { Case { u"alice", u"s3cret", true }, Case { u"alice", u"wrong", false }, Case { u"", u"", false } }) {
        auto p = Participant(c.id, c.password);
        std::u16string error;
        ASSERT_TRUE(p->session.QueryMeetingList(u"127.0.0.1", m_server.port, error));
        ASSERT_TRUE(WaitFor([&] { return p->owner.Called("list") || p->owner.Called("lost"); }));
        if (c.opens) {
            EXPECT_TRUE(p->owner.Called("list"));
            EXPECT_TRUE(p->display.messages.empty());
        } else {
            // The proxy's own status line is shown (tinyproxy refuses with
            // 401 where other proxies say 407).
            auto withStatus = [&](const std::u16string& status) {
                return CMeetingTransport::ProxyRefusalText(u"127.0.0.1", m_server.port, status);
            };
            ASSERT_EQ(p->display.messages.size(), 1u);
            // The expected text is built by the transport's own function from the target address
            // and the status line, so the test depends on the status and not on the wording around
            // it.
            EXPECT_TRUE(p->display.messages[0] == withStatus(u"401 Unauthorized")
                || p->display.messages[0] == withStatus(u"407 Proxy Authentication Required"));
            EXPECT_FALSE(p->session.IsProxyTunnelOpen());
        }
    }
}

// The meeting server is running and only the proxy is missing, so the message must name the proxy
// and not the server. StartProxy is left out on purpose; the port is set by hand before
// Participant reads it.
TEST_F(ProxyRoad, UnreachableProxyIsReportedAsSuch)
{
    m_proxyPort = FreePort(); // nothing listens there
    auto p = Participant({}, {});
    p->session.SetConnectRetryDelay(10);
    std::u16string error;
    p->settings.Set(u"Name", u"x");
    ASSERT_TRUE(p->session.HostMeeting(error));
    ASSERT_TRUE(WaitFor([&] { return p->owner.Called("lost"); }));
    EXPECT_EQ(p->display.messages, (std::vector<std::u16string> { LoadMeetingString(IDS_PROXY_UNREACHABLE) }));
}

} // namespace
