// What the stand-in server opens, as its command line asks: the archive and its download port
// only with --archive, and never for the server a capture program starts for its own meeting.

#include "RoadSupport.h"

#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetFrame.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

TEST(RelliumCommandLine, AskingForWhatNeedsAnArchiveWithoutOneEndsTheServerWithStatus2)
{
    QTemporaryDir folder;
    const QString archive = folder.path() + "/archive";
    const std::vector<std::pair<QStringList, QString>> cases = {
        { { "--download-port", "0" }, "need --archive" },
        { { "--uploads-from", "127.0.0.1" }, "need --archive" },
        { { "--archive", archive, "--uploads-from", "somewhere" }, "not a network" },
        { { "--archive", "--no-discovery" }, "usage" }, // no folder
        { { "--exchange-block", "KavroTestBlock", "--archive", archive }, "keeps no archive" },
    };
    for (const auto& [args, why] : cases) {
        QProcess server;
        server.start(QStringLiteral(KAVRO_RELLIUM), QStringList { "--port", "0", "--no-discovery" } + args);
        ASSERT_TRUE(server.waitForFinished(10000)) << args.join(' ').toStdString();
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        EXPECT_EQ(server.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(server.readAllStandardError()).contains(why)) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QDir(archive).exists());
}

// The secret of the one meeting's owner comes whole on standard input, and only for a server that
// takes one meeting; anything else ends the server before it listens.
TEST(RelliumCommandLine, AnOwnersSecretIsTakenOnlyWholeFromStandardInputOfAOneMeetingServer)
{
    const QByteArray secret = QByteArray(32, '\x5a').toHex() + "\n";
    const struct {
        QStringList args;
        QByteArray input;
        QString why;
    } cases[] = {
        { { "--owner-from-stdin" }, secret, "needs --end-with-meeting" },
        { { "--end-with-meeting", "--owner-from-stdin" }, "", "no owner's secret" },
        { { "--end-with-meeting", "--owner-from-stdin" }, secret.left(40) + "\n", "no owner's secret" },
        { { "--end-with-meeting", "--owner-from-stdin" }, "zz" + secret.mid(2), "no owner's secret" },
    };
    for (const auto& c : cases) {
        QProcess server;
        server.start(QStringLiteral(KAVRO_RELLIUM), QStringList { "--port", "0", "--no-discovery" } + c.args);
        server.write(c.input);
        server.closeWriteChannel();
        ASSERT_TRUE(server.waitForFinished(10000)) << c.why.toStdString();
        EXPECT_EQ(server.exitCode(), 2) << c.why.toStdString();
        EXPECT_TRUE(QString::fromUtf8(server.readAllStandardError()).contains(c.why)) << c.why.toStdString();
    }
}

// Without --archive nothing of the archive is open: no download port, no folder in the user's
// data folder, and its requests are refused.
TEST(RelliumCommandLine, WithoutArchiveTheServerOpensNoArchive)
{
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data.path());
    for (const bool archive : { false, true }) {
        QProcess server;
        server.setProcessEnvironment(environment);
        QStringList args { "--port", "0", "--no-discovery" };
        if (archive)
            args << "--archive" << data.path() + "/asked";
        server.start(QStringLiteral(KAVRO_RELLIUM), args);
        ASSERT_TRUE(server.waitForStarted(10000));
        QString output;
        ASSERT_TRUE(WaitFor([&] {
            output += QString::fromUtf8(server.readAllStandardOutput());
            return output.contains("listening on") || server.state() != QProcess::Running;
        }));
        const uint16_t port = output.section("listening on", 1).section('\n', 0, 0).section(':', -1).toUShort();
        ASSERT_NE(port, 0);
        // Once it answers a client it has said all it says at its start.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(10000));
        CNetFrameReader reader;
        std::vector<std::vector<uint8_t>> received;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] {
            const QByteArray bytes = client.readAll();
            reader.Feed(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                [&](std::span<const uint8_t> m) {
                    received.emplace_back(m.begin(), m.end());
                    return true;
                });
        });
        for (const auto& message :
            { BuildClientVersion(), SNetMsg165::ByName(u"anything", std::time(nullptr)).Build() }) {
            const auto frame = BuildNetFrame(message);
            client.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        }
        ASSERT_TRUE(WaitFor([&] { return received.size() >= 2; }));
        output += QString::fromUtf8(server.readAllStandardOutput());
        EXPECT_EQ(output.contains("serving archived meetings on"), archive) << output.toStdString();
        EXPECT_EQ(received[1][0], msg::kArchiveQueryReply);
        const QStringList made = QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(made, archive ? QStringList { "asked" } : QStringList {});
        server.terminate();
        server.waitForFinished(10000);
    }
}

namespace {

// A thread's scheduling policy as the kernel shows it; -1 when it cannot be read.
int PolicyOf(const std::filesystem::path& taskStat)
{
    std::ifstream in(taskStat);
    std::string line;
    std::getline(in, line);
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    // The fields after the name start with the state (field 3); the policy is field 41.
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 41 && fields >> field; ++i)
        if (i == 41)
            return std::stoi(field);
    return -1;
}

// Whether this machine lets a process of this user make a thread real-time.
bool RealTimeGranted()
{
    bool granted = false;
    std::thread([&] {
        sched_param param {};
        param.sched_priority = 1;
        granted = ::sched_setscheduler(0, SCHED_RR, &param) == 0;
    }).join();
    return granted;
}

} // namespace

// The thread that relays every stroke runs real-time where the machine grants it, as the pen
// road's hops do, unless told not to; the other threads of the server never do.
TEST(RelliumCommandLine, TheRelayingThreadRunsRealTimeWhereGrantedAndNoOtherThread)
{
    const bool granted = RealTimeGranted();
    for (const bool allowed : { true, false }) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (allowed)
            environment.remove("KAVRO_REALTIME");
        else
            environment.insert("KAVRO_REALTIME", "0");
        QProcess server;
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral(KAVRO_RELLIUM), QStringList { "--port", "0", "--no-discovery" });
        ASSERT_TRUE(server.waitForStarted(10000));
        QString output;
        ASSERT_TRUE(WaitFor([&] {
            output += QString::fromUtf8(server.readAllStandardOutput());
            return output.contains("listening on") || server.state() != QProcess::Running;
        }));
        ASSERT_EQ(server.state(), QProcess::Running) << output.toStdString();
        const std::filesystem::path tasks = "/proc/" + std::to_string(server.processId()) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            const int policy = PolicyOf(task.path() / "stat");
            if (task.path().filename() == std::to_string(server.processId())) {
                EXPECT_EQ(policy, allowed && granted ? SCHED_RR : SCHED_OTHER) << "allowed " << allowed;
            } else {
                EXPECT_EQ(policy, SCHED_OTHER) << task.path();
            }
        }
        server.terminate();
        EXPECT_TRUE(server.waitForFinished(10000));
    }
    if (!granted)
        GTEST_SKIP() << "real-time scheduling is not granted here: only the server's fallback was seen";
}
