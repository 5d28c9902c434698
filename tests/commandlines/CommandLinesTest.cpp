// What each program answers on its command line, run as a person runs it from a terminal.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Settings, named objects and pipes in a folder of the test's own; no display is needed, and a
// program that would open its window anyway opens it off screen, where the test sees it run on.
QProcessEnvironment Sandbox(const QTemporaryDir& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVRO_REGISTRY_DIR"), folder.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("KAVRO_OBJECT_DIR"), folder.filePath(QStringLiteral("objects")));
    environment.insert(QStringLiteral("KAVRO_PIPE_DIR"), folder.filePath(QStringLiteral("pipes")));
    environment.insert(QStringLiteral("KAVRO_RECOVERY_DIR"), folder.filePath(QStringLiteral("recovery")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
    environment.remove(QStringLiteral("INVOCATION_ID"));
    return environment;
}

struct SRun {
    bool ended = false;
    int status = -1;
    QString out, err;
};

SRun RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    SRun run;
    run.ended = process.waitForFinished(30000);
    if (!run.ended) {
        process.kill();
        process.waitForFinished(-1);
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// "--help" lists a program's switches on its standard output and ends with status 0, as Linux
// programs do, before any window opens or anything starts: Tavrin and the recorder opened their
// windows, the meeting server printed its usage as an error with status 2, the front end printed
// nothing.
TEST(CommandLines, EachProgramsHelpListsItsSwitchesAndEndsWithStatusZero)
{
    QTemporaryDir folder;
    const QProcessEnvironment environment = Sandbox(folder);
    const struct {
        const char* program;
        QStringList arguments;
        QStringList said;
    } cases[] = {
        { KAVRO_TAVRIN, { "--help" }, { "Usage: Tavrin", "-multiple", "-join", "-nosplash", "-linux" } },
        { KAVRO_TAVRIN, { "-h" }, { "Usage: Tavrin" } },
        { KAVRO_TAVRIN, { "lesson.wbd", "/?" }, { "Usage: Tavrin" } },
        { KAVRO_PELSOR, { "--help" },
            { "Usage: Pelsor", "-nosmartmousemessages", "-noembeddedcalibration", "-linux" } },
        { KAVRO_ZENTOR, { "--help" }, { "Usage: Zentor", "-install", "-debug", "-stop" } },
        { KAVRO_RECORDER, { "--help" }, { "Usage: kelvra-recorder", "-translucent" } },
        { KAVRO_QUIRELHOST, { "--help" }, { "Usage: QuirelHost", "-list" } },
        { KAVRO_RELLIUM, { "--help" }, { "usage: Rellium", "--port", "--archive" } },
    };
    for (const auto& c : cases) {
        const QString what = QString::fromUtf8(c.program).section(u'/', -1) + u' ' + c.arguments.join(u' ');
        const SRun run = RunProgram(QString::fromUtf8(c.program), c.arguments, environment);
        ASSERT_TRUE(run.ended) << what.toStdString() << ": still running (a window opened?)";
        EXPECT_EQ(run.status, 0) << what.toStdString() << "\n" << run.err.toStdString();
        for (const QString& word : c.said)
            EXPECT_TRUE(run.out.contains(word)) << what.toStdString() << " does not say " << word.toStdString() << ":\n"
                                                << run.out.toStdString();
        EXPECT_EQ(run.err, QString()) << what.toStdString();
    }
}

// The device service started without a switch, as the control panel tells a technician to, says
// in one line that it runs, how, and how to stop it; "-stop" then stops it.
TEST(CommandLines, TheDeviceServiceRunAsAProgramSaysHowToStopIt)
{
    QTemporaryDir folder;
    const QProcessEnvironment environment = Sandbox(folder);
    QProcess service;
    service.setProcessEnvironment(environment);
    service.start(QStringLiteral(KAVRO_ZENTOR), {});
    ASSERT_TRUE(service.waitForStarted());
    QString said;
    const QDeadlineTimer deadline(30000);
    while (!said.contains(u'\n') && service.state() == QProcess::Running && !deadline.hasExpired())
        if (service.waitForReadyRead(int(deadline.remainingTime())))
            said += QString::fromUtf8(service.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QStringLiteral("running as a program"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Stop it with Ctrl+C or \"Zentor -stop\""))) << said.toStdString();
    EXPECT_TRUE(said.contains(folder.filePath(QStringLiteral("pipes"))))
        << "where its pipes are: " << said.toStdString();

    const SRun stop = RunProgram(QStringLiteral(KAVRO_ZENTOR), { QStringLiteral("-stop") }, environment);
    EXPECT_TRUE(stop.ended);
    EXPECT_EQ(stop.status, 0) << stop.err.toStdString();
    EXPECT_TRUE(service.waitForFinished(30000)) << "-stop did not stop it";
    if (service.state() != QProcess::NotRunning) {
        service.kill();
        service.waitForFinished(-1);
    }
}
