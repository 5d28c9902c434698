// The screen-saver closer against a stand-in screen-saver service on a private session bus.
#include "platform/ui/ScreenSaver.h"
#include "platform/sandbox/Sanitizers.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace {

using kavro::tests::WaitUntil;

// Answers GetActive with its flag and writes down every method called; refuses to end itself
// with the error named in refusal, if any.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    bool active = false;
    QString refusal;
    QStringList calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != u"org.freedesktop.ScreenSaver")
            return false;
        calls << message.member();
        if (message.member() == u"GetActive")
            connection.send(message.createReply(active));
        else if (!refusal.isEmpty())
            connection.send(message.createErrorReply(refusal, QStringLiteral("The saver is held by policy.")));
        else
            connection.send(message.createReply());
        return true;
    }
};

using kavro::kThreadSanitizer;

class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        if (kThreadSanitizer)
            GTEST_SKIP() << "QProcess's clone-based start aborts in the thread checker's runtime";
        bus.start(daemon, { "--session", "--nofork", "--print-address=1" });
        ASSERT_TRUE(bus.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return bus.canReadLine(); }));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        service.emplace(QDBusConnection::connectToBus(address, QStringLiteral("saver-service")));
        client.emplace(QDBusConnection::connectToBus(address, QStringLiteral("saver-client")));
        ASSERT_TRUE(service->isConnected() && client->isConnected());
    }
    void TearDown() override
    {
        for (const char* name : { "saver-service", "saver-client" })
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        bus.terminate();
        bus.waitForFinished();
    }
    void Offer()
    {
        ASSERT_TRUE(service->registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    QProcess bus;
    std::optional<QDBusConnection> service, client;
    FakeScreenSaver saver;
};

TEST_F(ScreenSaverTest, ARunningSaverIsEndedAndAnIdleOneLeftToStart)
{
    Offer();
    kavro::CScreenSaverCloser closer(*client);
    int fallbacks = 0;
    closer.fallback = [&] { return ++fallbacks, true; };
    QStringList told;
    closer.SetUnavailableHandler([&](const QString& why) { told << why; });
    EXPECT_TRUE(closer.CloseScreenSaver());
    ASSERT_TRUE(WaitUntil([&] { return saver.calls.size() == 1; }));
    saver.active = true;
    EXPECT_TRUE(closer.CloseScreenSaver());
    ASSERT_TRUE(WaitUntil([&] { return saver.calls.size() == 3; }));
    EXPECT_EQ(saver.calls, (QStringList { "GetActive", "GetActive", "SimulateUserActivity" }));
    EXPECT_EQ(fallbacks, 0);
    EXPECT_TRUE(told.isEmpty());
}

// The one case where a saver is known to stay up: the owner hears it once, not at every round.
TEST_F(ScreenSaverTest, ARunningSaverThatRefusesToEndIsToldOnce)
{
    Offer();
    saver.active = true;
    saver.refusal = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    kavro::CScreenSaverCloser closer(*client);
    QStringList told;
    closer.SetUnavailableHandler([&](const QString& why) { told << why; });
    EXPECT_TRUE(closer.CloseScreenSaver());
    ASSERT_TRUE(WaitUntil([&] { return told.size() == 1; }));
    for (int round = 2; round <= 3; ++round) {
        EXPECT_TRUE(closer.CloseScreenSaver());
        ASSERT_TRUE(WaitUntil([&] { return saver.calls.size() == 2 * round; }));
    }
    // The service answers in order: once this answer is here, the last refusal has been heard.
    QDBusPendingCallWatcher fence(client->asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"))));
    bool fenced = false;
    QObject::connect(&fence, &QDBusPendingCallWatcher::finished, [&] { fenced = true; });
    ASSERT_TRUE(WaitUntil([&] { return fenced; }));
    EXPECT_EQ(told, QStringList { "The saver is held by policy." });
}

TEST_F(ScreenSaverTest, WithoutTheServiceTheFallbackRuns)
{
    kavro::CScreenSaverCloser closer(*client);
    int fallbacks = 0;
    closer.fallback = [&] { return ++fallbacks, false; };
    // The bus's answer comes later; the fallback runs then.
    EXPECT_TRUE(closer.CloseScreenSaver());
    ASSERT_TRUE(WaitUntil([&] { return fallbacks == 1; }));
    kavro::CScreenSaverCloser unconnected(QDBusConnection(QStringLiteral("nowhere")));
    unconnected.fallback = [&] { return ++fallbacks, true; };
    EXPECT_TRUE(unconnected.CloseScreenSaver());
    EXPECT_EQ(fallbacks, 2);
    EXPECT_TRUE(saver.calls.isEmpty());
}

TEST(ScreenSaverFallback, StartsTheResetProgramFoundInThePath)
{
    char pattern[] = "/tmp/kavro-saver.XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string program = folder + "/xdg-screensaver";
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > " << folder << "/called.part && /bin/mv " << folder
                           << "/called.part " << folder << "/called\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", folder.c_str(), 1);
    kavro::CScreenSaverCloser unconnected(QDBusConnection(QStringLiteral("nowhere")));
    EXPECT_TRUE(unconnected.CloseScreenSaver());
    // The program is looked for on the fallback's own thread: PATH stays changed until it has run.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder + "/called"); }));
    ::setenv("PATH", path.c_str(), 1);
    std::string said;
    std::getline(std::ifstream(folder + "/called"), said);
    EXPECT_EQ(said, "reset");
    std::filesystem::remove_all(folder);
}

TEST_F(ScreenSaverTest, ABusThatDoesNotAnswerHoldsUpNoCaller)
{
    Offer();
    kavro::CScreenSaverCloser closer(*client);
    int fallbacks = 0;
    closer.fallback = [&] { return ++fallbacks, true; };
    // A bus broker that has stopped answering: the caller (the interface thread) goes on at once
    // and does not take the missing answer for a missing saver.
    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGSTOP), 0);
    const bool asked = closer.CloseScreenSaver();
    const int fallbacksBeforeAnswer = fallbacks;
    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGCONT), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(fallbacksBeforeAnswer, 0);
    ASSERT_TRUE(WaitUntil([&] { return saver.calls.size() == 1; }));
    EXPECT_EQ(saver.calls, (QStringList { "GetActive" }));
    EXPECT_EQ(fallbacks, 0);
}

// Without the service nothing shows that a saver runs, and a desktop that runs none fails the
// reset (xdg-screensaver finds no tool to ask): the owner hears nothing, round after round.
TEST(ScreenSaverFallback, AFailingResetTellsNobody)
{
    char pattern[] = "/tmp/kavro-saver.XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string program = folder + "/xdg-screensaver";
    std::ofstream(program) << "#!/bin/sh\n/bin/mkdir " << folder << "/run.$$\nexit 4\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto runs = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().starts_with("run.");
        return count;
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", folder.c_str(), 1);
    kavro::CScreenSaverCloser unconnected(QDBusConnection(QStringLiteral("nowhere")));
    QStringList told;
    unconnected.SetUnavailableHandler([&](const QString& why) { told << why; });
    // One reset runs at a time, so a second run shows that the first one has ended; no third one
    // starts to look for the program once PATH is back.
    EXPECT_TRUE(WaitUntil([&] {
        if (runs() >= 2)
            return true;
        unconnected.CloseScreenSaver();
        return false;
    }));
    ::setenv("PATH", path.c_str(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    std::filesystem::remove_all(folder);
}

} // namespace
