#include "capture/meetings/LocalServerStarter.h"
#include "capture/meetings/MeetingStrings.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetFrame.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/system/testing/EventWait.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <sys/wait.h>

using namespace kavro::meetings;

namespace {

class CLocalSettings : public IMeetingSettings {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override
    {
        if (auto it = ints.find(name); it != ints.end() && section == u"Board Options")
            value = it->second;
    }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        if (auto it = strings.find(name); it != strings.end() && section == u"Board Options")
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> strings;
};

class LocalServerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        settings.ints[u"LocalServerPort"] = port;
        settings.strings[u"LocalServerProgram"] = QStringLiteral(KAVRO_BIN_DIR "/Rellium").toStdU16String();
        starter.SetBindAddress("127.0.0.1");
    }
    void TearDown() override
    {
        if (int pid = starter.ServerProcessId(); pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    CSessionTestDirectory session;
    CLocalSettings settings;
    CLocalServerStarter starter { &settings };
    quint16 port = 0;
};

TEST_F(LocalServerStart, TheServerTakesMeetingsOnThePortFromTheSettings)
{
    std::u16string error;
    ASSERT_TRUE(starter.Start(error)) << QString::fromStdU16String(error).toStdString();
    EXPECT_TRUE(error.empty());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(client.waitForConnected(5000));
}

TEST_F(LocalServerStart, AServerThatCannotListenSaysWhyAfterTheCommonText)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, port));
    std::u16string error;
    EXPECT_FALSE(starter.Start(error));
    const std::u16string expected = LoadMeetingString(IDS_CANNOT_START_SERVER)
        + LoadMeetingString(IDS_SERVER_MESSAGE_FOLLOWS) + u"Cannot listen on port "
        + QString::number(port).toStdU16String();
    EXPECT_EQ(error.substr(0, expected.size()), expected) << QString::fromStdU16String(error).toStdString();
}

// A connection to the started server that keeps what comes back.
struct SLocalClient {
    explicit SLocalClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            reader.Feed(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                [this](std::span<const uint8_t> m) {
                    received.emplace_back(m.begin(), m.end());
                    return true;
                });
        });
    }
    void Send(const std::vector<uint8_t>& message)
    {
        const auto frame = BuildNetFrame(message);
        socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        socket.flush();
    }
    // The first number of the answer (99) to hosting `name`; -1 when none came.
    long Host(const std::u16string& name)
    {
        const size_t before = received.size();
        SNetMsgHost meeting;
        meeting.meetingName = name;
        Send(meeting.Build());
        const auto answer = [&] {
            return std::find_if(received.begin() + static_cast<std::ptrdiff_t>(before), received.end(),
                [](const auto& m) { return m[0] == msg::kHostJoinReply; });
        };
        if (!kavro::tests::WaitUntil([&] { return answer() != received.end(); }))
            return -1;
        return ParseNumberText(*answer(), 2).at(0);
    }
    QTcpSocket socket;
    bool connected = false;
    CNetFrameReader reader;
    std::vector<std::vector<uint8_t>> received;
};

SNetMsgLocalOwner OwnerOf(const CLocalServerStarter& starter)
{
    SNetMsgLocalOwner owner;
    std::copy(starter.OwnerSecret().begin(), starter.OwnerSecret().end(), owner.secret);
    return owner;
}

// Others on the computer see every program's command line, and others on the network reach the
// server when the person lets them in: the secret travels on the server's standard input, and a
// stranger who reaches the server first hosts nothing there.
TEST_F(LocalServerStart, TheServerTakesOnlyItsOwnersMeetingWhoseSecretNoProcessListShows)
{
    std::u16string error;
    ASSERT_TRUE(starter.Start(error)) << QString::fromStdU16String(error).toStdString();
    ASSERT_EQ(starter.OwnerSecret().size(), SNetMsgLocalOwner::kSecretSize);
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(starter.ServerProcessId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QByteArray shown = commandLine.readAll();
    const QByteArray secret(reinterpret_cast<const char*>(starter.OwnerSecret().data()),
        static_cast<qsizetype>(starter.OwnerSecret().size()));
    EXPECT_FALSE(shown.contains(secret.toHex()) || shown.contains(secret.toHex().toUpper()) || shown.contains(secret));

    SLocalClient stranger(port);
    ASSERT_TRUE(stranger.connected);
    stranger.Send(BuildClientVersion());
    EXPECT_EQ(stranger.Host(u"First"), 0);
    SLocalClient owner(port);
    owner.Send(BuildClientVersion());
    owner.Send(OwnerOf(starter).Build());
    EXPECT_EQ(owner.Host(u"Here"), 1);
}

TEST_F(LocalServerStart, TheServerEndsWithItsMeetingAndNoneOutlivesItsStarter)
{
    std::u16string error;
    ASSERT_TRUE(starter.Start(error));
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(host.waitForConnected(5000));
    SNetMsgHost meeting;
    meeting.meetingName = u"Here";
    for (const auto& message :
        { BuildClientVersion(), OwnerOf(starter).Build(), meeting.Build(), BuildTypeOnly(msg::kEndMeeting) }) {
        const auto frame = BuildNetFrame(message);
        host.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
    host.flush();
    kavro::tests::WaitUntil([&] { return !starter.ServerRunning(); }, 10000);
    EXPECT_FALSE(starter.ServerRunning()) << "the server outlived its meeting";

    // A server whose meeting never began goes when its starter stops it.
    ASSERT_TRUE(starter.Start(error));
    const int pid = starter.ServerProcessId();
    starter.Stop(0);
    EXPECT_FALSE(starter.ServerRunning());
    EXPECT_NE(::kill(pid, 0), 0) << "the server is still there, or a zombie";
}

// The server started for a meeting hosted here is the local edition: it keeps no archive (so
// nothing of the person's files is served while the meeting runs) and says so to the programs
// that ask it to archive.
TEST_F(LocalServerStart, TheServerStartedHereKeepsNoArchiveAndSaysItIsTheLocalEdition)
{
    QTemporaryDir data;
    const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    std::u16string error;
    const bool started = starter.Start(error);
    if (dataBefore.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataBefore);
    ASSERT_TRUE(started) << QString::fromStdU16String(error).toStdString();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    std::vector<std::vector<uint8_t>> received;
    CNetFrameReader reader;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = client.readAll();
        reader.Feed(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
            [&](std::span<const uint8_t> m) {
                received.emplace_back(m.begin(), m.end());
                return true;
            });
    });
    const std::vector<uint8_t> query = SNetMsg165::ByName(u"Here", std::time(nullptr)).Build();
    for (const auto& message : { BuildClientVersion(), query }) {
        const auto frame = BuildNetFrame(message);
        client.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return received.size() >= 2; }));
    const std::vector<long> version = ParseNumberText(received[0], 4);
    ASSERT_EQ(version.size(), 4u);
    EXPECT_EQ(version[3] & 1, 1) << "the local edition says it keeps no archive";
    ASSERT_EQ(received[1].size(), 9u);
    EXPECT_EQ(received[1][0], 166);
    EXPECT_EQ(std::vector<uint8_t>(received[1].begin() + 1, received[1].end()), std::vector<uint8_t>(8, 0))
        << "nothing found";
    EXPECT_TRUE(QDir(data.path()).isEmpty()) << "an archive folder was made";
}

TEST(LocalServerAddress, TheServerKeepsToThisComputerUntilThePersonLetsTheNetworkIn)
{
    const std::pair<std::optional<int>, std::string> cases[] = {
        { std::nullopt, "127.0.0.1" },
        { 0, "127.0.0.1" },
        { 1, "0.0.0.0" },
    };
    for (const auto& [open, address] : cases) {
        CLocalSettings settings;
        if (open)
            settings.ints[u"LocalServerOpen"] = *open;
        EXPECT_EQ(CLocalServerStarter(&settings).BindAddress(), address);
    }
}

TEST(LocalServerBlock, TheServerMessageLosesLeadingLineBreaksAndStaysWithinTheBlock)
{
    std::vector<std::uint8_t> block(SLocalServerBlock::kSize, 'x');
    std::memcpy(block.data() + SLocalServerBlock::kMessageAt, "\r\n\r\nNo port\0", 12);
    EXPECT_EQ(CLocalServerStarter::ServerMessage(block.data()), u"No port");
    std::memset(block.data() + SLocalServerBlock::kMessageAt, 'y', SLocalServerBlock::kMessageSize);
    EXPECT_EQ(CLocalServerStarter::ServerMessage(block.data()).size(), SLocalServerBlock::kMessageSize)
        << "a message without its end stops at the block's end";
}

} // namespace
