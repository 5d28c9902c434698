/*
 * Runs a meeting server and a test client in one process and checks how the server treats a
 * connection after it has switched to TLS. The fixture brings each test to an encrypted session:
 * log in in clear, wait for the version reply, ask for TLS, then handshake. The tests then write
 * straight to the client's socket, one through TLS and one beneath it.
 */
#include "ServerTestClient.h"

#include "outside/meetingserver/MeetingServer.h"

#include <QFile>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavro::meetingserver;
using namespace kavro::meetingserver::test;
namespace msg = kavro::meetings::msg;

namespace {

class ServerTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        SServerOptions options;
        options.tlsCertificates = QSslCertificate::fromPath(KAVRO_TEST_DATA_DIR "/server.pem");
        QFile key(KAVRO_TEST_DATA_DIR "/server.key");
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        options.tlsKey = QSslKey(key.readAll(), QSsl::Ec);
        m_server = std::make_unique<CMeetingServer>(options);
        ASSERT_TRUE(m_server->OffersTls());
        ASSERT_TRUE(m_server->Listen());
        m_client = std::make_unique<CTestClient>(m_server->Port());
        QObject::connect(&m_client->socket, &QAbstractSocket::errorOccurred, [this] { m_failed = true; });
        // Nothing may still come in clear once the handshake starts.
        ASSERT_TRUE(WaitUntil([&] { return m_client->Got(msg::kClientVersionReply); }));
        m_client->Send({ msg::kStartTls });
        QSslConfiguration config = m_client->socket.sslConfiguration();
        // The handshake succeeds whoever issued the test certificate, since the client does not
        // check it.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_client->socket.setSslConfiguration(config);
        m_client->socket.startClientEncryption();
        // Waiting for either outcome lets a failed handshake end the wait early; the next
        // assertion tells them apart.
        ASSERT_TRUE(WaitUntil([&] { return m_client->socket.isEncrypted() || m_failed; }));
        ASSERT_TRUE(m_client->socket.isEncrypted()) << m_client->socket.errorString().toStdString();
    }

    std::unique_ptr<CMeetingServer> m_server;
    std::unique_ptr<CTestClient> m_client;
    bool m_failed = false;
};

TEST_F(ServerTls, ASecondStartRequestInsideTlsIsIgnoredAndWhatFollowsItIsRead)
{
    Bytes both = kavro::meetings::BuildNetFrame(Bytes { msg::kStartTls });
    kavro::meetings::AppendNetFrame(both, kavro::meetings::BuildClientVersion());
    m_client->socket.write(reinterpret_cast<const char*>(both.data()), static_cast<qint64>(both.size()));
    // The login in SetUp already earned one reply, so a count of 2 shows the frame behind the
    // repeated request was answered.
    ASSERT_TRUE(WaitUntil([&] { return m_client->Count(msg::kClientVersionReply) == 2 || m_failed; }));
    EXPECT_EQ(m_client->Count(msg::kClientVersionReply), 2u);
}

TEST_F(ServerTls, AForgedRecordEndsTheConnection)
{
    // An application-data record the client never encrypted, written beside its TLS.
    uint8_t forged[5 + 48] = { 0x17, 0x03, 0x03, 0x00, 48 };
    // Filler after the 5-byte header, cut to a byte: i = 7 gives 259, stored as 3.
    for (size_t i = 5; i < sizeof forged; ++i)
        forged[i] = static_cast<uint8_t>(i * 37);
    // Writing to the descriptor bypasses QSslSocket, which would otherwise encrypt these bytes as
    // ordinary data.
    ASSERT_EQ(::write(static_cast<int>(m_client->socket.socketDescriptor()), forged, sizeof forged),
        static_cast<ssize_t>(sizeof forged));
    EXPECT_TRUE(
        WaitUntil([&] { return m_failed || m_client->socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
}

} // namespace
