// The screen-saver closer against a stand-in screen-saver service on a private session bus.
#include "platform/ui/ScreenSaver.h"
#include "platform/sandbox/Sanitizers.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/X11ScreenSaver.h"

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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

// Last: Xlib's macros would break the headers above; the Xvfb helper takes them back after it.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/media/testing/XvfbDisplay.h"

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

// A folder of stand-ins for the programs an earlier fallback started ("xdg-screensaver reset",
// which ran "xset"), each leaving a mark when it runs, made the whole PATH while it lives.
class CMarkingPrograms {
public:
    CMarkingPrograms()
    {
        char pattern[] = "/tmp/kavro-saver.XXXXXX";
        m_folder = ::mkdtemp(pattern);
        for (const char* name : { "xdg-screensaver", "xset" }) {
            const std::string program = m_folder + "/" + name;
            std::ofstream(program) << "#!/bin/sh\n/bin/mkdir " << m_folder << "/run.$$\necho " << name
                                   << ": not wanted >&2\n";
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        if (const char* path = std::getenv("PATH"))
            m_path = path;
        ::setenv("PATH", m_folder.c_str(), 1);
    }
    ~CMarkingPrograms()
    {
        ::setenv("PATH", m_path.c_str(), 1);
        std::filesystem::remove_all(m_folder);
    }
    int Runs() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            count += entry.path().filename().string().starts_with("run.");
        return count;
    }

private:
    std::string m_folder;
    std::string m_path;
};

// What the process writes on its standard error while this object lives.
class CCapturedStandardError {
public:
    CCapturedStandardError()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(2);
        ::dup2(::fileno(m_file), 2);
    }
    ~CCapturedStandardError() { Release(); }
    std::string Release()
    {
        if (m_saved < 0)
            return m_text;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            m_text.append(buffer, n);
        std::fclose(m_file);
        return m_text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    std::string m_text;
};

// The X server's saver as a test connection sees it.
std::optional<bool> XSaverOn(Display* x)
{
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(x, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    std::optional<bool> on;
    if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info))
        on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

// Without the desktop's service the X server itself is asked: its running saver ends, and no
// program is started for it (one per stroke printed "xset: not found" twice where its tools are
// missing, and took the interface thread with it).
TEST(ScreenSaverFallback, TheXServersRunningSaverEndsWithoutAProgramStarted)
{
    const kavro::media::testing::CPrivateDisplay xserver(320, 240);
    if (!xserver.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) did not start";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    if (!XSaverOn(x))
        GTEST_SKIP() << "this X server has no screen-saver extension";
    XForceScreenSaver(x, ScreenSaverActive);
    XSync(x, 0);
    ASSERT_TRUE(WaitUntil([&] { return XSaverOn(x) == true; }));

    const CMarkingPrograms programs;
    CCapturedStandardError output;
    kavro::CScreenSaverCloser unconnected(QDBusConnection(QStringLiteral("nowhere")));
    QStringList told;
    unconnected.SetUnavailableHandler([&](const QString& why) { told << why; });
    EXPECT_TRUE(unconnected.CloseScreenSaver());
    EXPECT_TRUE(WaitUntil([&] { return XSaverOn(x) == false; })) << "the saver still runs";
    // Round after round, as strokes come.
    for (int round = 0; round < 5; ++round)
        unconnected.CloseScreenSaver();
    // Its own connection to the X server ends before the server does.
    EXPECT_TRUE(WaitUntil([&] { return !unconnected.IsFallbackRunning(); }));
    const std::string said = output.Release();
    QCoreApplication::processEvents();
    EXPECT_EQ(programs.Runs(), 0) << "a program was started";
    EXPECT_EQ(said, "");
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    XCloseDisplay(x);
}

// Where no saver runs, or no X server answers, the ask changes nothing and says nothing.
TEST(ScreenSaverFallback, WhereNoSaverRunsNothingIsDoneOrSaid)
{
    const kavro::media::testing::CPrivateDisplay xserver(320, 240);
    if (!xserver.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) did not start";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    const struct {
        const char* display;
        kavro::EX11SaverResult expected;
    } cases[] = {
        { nullptr, kavro::EX11SaverResult::Idle }, { ":65533", kavro::EX11SaverResult::NoDisplay },
        { "", kavro::EX11SaverResult::Idle }, // an empty name is DISPLAY's, as Xlib takes it
    };
    const CMarkingPrograms programs;
    for (const auto& c : cases) {
        CCapturedStandardError output;
        EXPECT_EQ(kavro::EndX11ScreenSaver(c.display), c.expected) << (c.display ? c.display : "DISPLAY");
        EXPECT_EQ(output.Release(), "") << (c.display ? c.display : "DISPLAY");
        EXPECT_NE(XSaverOn(x), true);
    }
    EXPECT_EQ(programs.Runs(), 0);
    XCloseDisplay(x);
}

} // namespace
