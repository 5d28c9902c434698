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
