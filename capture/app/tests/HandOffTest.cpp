// Two real copies of the program: the second hands its document to the first
// and exits; the first shuts down in order when told to stop.
#include "capture/app/tests/AppTestSupport.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SessionWindowClasses.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fstream>

namespace {

const char16_t* const kRecentKey = u"Software\\Varnok\\Tavrin\\Recent File List";

class HandOff : public ::testing::Test {
protected:
    void Start(QProcess& process, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No device service here: its start fails at once, and the test
        // acknowledges the message that says so.
        env.insert("KAVRO_SERVICE_PROGRAM", "/nonexistent/Zentor");
        env.insert("KAVRO_MESSAGEBOX_ANSWER", "ok");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString(KAVRO_BIN_DIR) + "/Tavrin", arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // The first copy is ready for others once its main window can be found
    // from another process.
    bool WaitForMainWindow()
    {
        QDeadlineTimer limit(30000);
        while (!limit.hasExpired()) {
            if (CWnd::FindWindowInSession(u"TavrinClientClass") != 0)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void Stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate(); // SIGTERM: the program closes its window and exits in order
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    CTemporarySession session;
};

TEST_F(HandOff, SecondCopyPassesItsDocumentToTheFirstAndExits)
{
    auto document = session.Root() / "lesson.wbd";
    ASSERT_TRUE(WriteTestDocument(document, 2));

    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForMainWindow()) << first.readAll().toStdString();

    QProcess second;
    // A relative name: the first copy must get the full path.
    second.setWorkingDirectory(QString::fromStdString(session.Root().string()));
    Start(second, { "lesson.wbd" });
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.state(), QProcess::Running);

    Stop(first);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    std::string output = first.readAll().toStdString();
    EXPECT_NE(output.find("opened " + document.string()), std::string::npos) << output;

    // The first copy recorded the document and stored the list at its exit.
    kavro::CRegistryStore hive(session.UserHive());
    auto recent = hive.GetString(kRecentKey, u"File1");
    ASSERT_TRUE(recent.has_value());
    EXPECT_EQ(*recent, CString::FromUtf8(document.string()).str());
    // Shut down in order: its window is off the session's list, a new copy
    // starts as the first.
    EXPECT_TRUE(kavro::CSessionWindowClasses::Recorded(u"TavrinClientClass").empty());
    EXPECT_EQ(CWnd::FindWindowInSession(u"TavrinClientClass"), 0u);
}

TEST_F(HandOff, TwoCopiesStartedAtOnceEndAsOneWithTheDocument)
{
    auto document = session.Root() / "both.wbd";
    ASSERT_TRUE(WriteTestDocument(document, 1));
    QProcess a, b;
    Start(a, {});
    Start(b, { QString::fromStdString(document.string()) });
    // Whichever comes second waits for the first window, then hands over.
    QDeadlineTimer limit(60000);
    // Waiting on each in turn also lets QProcess notice an exit.
    while (a.state() == QProcess::Running && b.state() == QProcess::Running && !limit.hasExpired()) {
        a.waitForFinished(20);
        b.waitForFinished(20);
    }
    ASSERT_NE(a.state() == QProcess::Running, b.state() == QProcess::Running) << "exactly one copy stays";
    QProcess& running = a.state() == QProcess::Running ? a : b;
    QProcess& ended = a.state() == QProcess::Running ? b : a;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    Stop(running);
    std::string output = running.readAll().toStdString();
    EXPECT_NE(output.find("opened " + document.string()), std::string::npos) << output;
}

TEST_F(HandOff, MultipleStopsAtThePublicationWhileACopyRuns)
{
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForMainWindow());
    QProcess second;
    Start(second, { "-multiple" });
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.readAll().indexOf("opened"), -1);
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
