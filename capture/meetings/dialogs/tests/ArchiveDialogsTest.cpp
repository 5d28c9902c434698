/*
 * Drives the archive dialogs through their named controls and checks what they send, store and
 * tell the person. Dialogs that work over a command sender get one that records its messages, and
 * the tests feed them replies by hand; the retrieve sheet and the server choice open real
 * connections, to local sockets or to a scripted archive server. Texts meant for the person go
 * through a message sink into the fixture's list, so a test can count and compare them. The
 * retrieve sheet starts a search of its own when it opens, so tests that count queries first wait
 * for that one to end.
 */
#include "capture/meetings/dialogs/ArchiveDialogs.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/LocalServerStarter.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/ArchiveUploadDialogs.h"
#include "capture/meetings/dialogs/RetrieveMeetingSheet.h"
#include "capture/meetings/dialogs/StartLocalServerDlg.h"
#include "capture/meetings/dialogs/tests/DialogTesting.h"
#include "capture/meetings/tests/MapSettingsStore.h"
#include "capture/meetings/tests/ScriptedServer.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "platform/system/testing/EventWait.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::dialogtesting;
namespace scripted = kavro::meetings::testing;

namespace {

// One day in seconds, for adding whole days to a time_t.
constexpr std::time_t kArchiveTestDay = 86400;

// A sender that keeps what the dialogs send.
struct SArchiveSent {
    // The callback captures this and writes to sent, which is constructed after sender, so nothing
    // may be sent before the whole struct exists, and the struct must not be copied or moved.
    CArchiveCommandsSender sender { [this](const std::vector<uint8_t>& m) {
        sent.push_back(m);
        return true;
    } };
    std::vector<std::vector<uint8_t>> sent;
};

// Builds the server's answer to the parameters request: the storage period in days that a dialog
// proposes and the longest one it accepts.
std::vector<uint8_t> ArchiveParameters(
    uint16_t defaultDays, uint16_t maximumDays, const std::u16string& conditions = {})
{
    SNetMsg170 parameters;
    parameters.defaultDays = defaultDays;
    parameters.maximumDays = maximumDays;
    parameters.conditions = conditions;
    return parameters.Build();
}

struct SArchiveDialogFixture : ::testing::Test {
    std::vector<QString> shown;
    CArchiveMeetingGeneric::MessageSink Sink()
    {
        // The sink captures the fixture, which outlives the dialogs because they are locals of the
        // test bodies.
        return [this](QWidget*, const QString& text) { shown.push_back(text); };
    }
};

} // namespace

using ArchiveDialogs = SArchiveDialogFixture;

TEST_F(ArchiveDialogs, TheArchiveDialogAsksForParametersAndChecksWhatIsTypedBeforeItCloses)
{
    SArchiveSent io;
    SMeetingRecord record;
    record.name = u"Budget";
    CArchiveMeetingDlg dialog(io.sender, record);
    dialog.SetMessageSink(Sink());
    // The request is already there right after construction, and the dialog has made itself the
    // sender's recipient so that the answer reaches it.
    ASSERT_EQ(io.sent.size(), 1u);
    EXPECT_EQ(io.sent[0][0], msg::kArchiveParametersRequest);
    EXPECT_EQ(io.sender.Recipient(), &dialog);

    // A password always brings a security code, whose check box is then locked.
    auto* password = NamedControl<QCheckBox>(dialog, "IDC_PASSWORD_REQUIRED");
    auto* code = NamedControl<QCheckBox>(dialog, "IDC_CODE_REQUIRED");
    password->click();
    EXPECT_TRUE(code->isChecked());
    EXPECT_FALSE(code->isEnabled());
    // Clearing the password only unlocks the code box; its tick stays.
    password->click();
    EXPECT_TRUE(code->isChecked());
    EXPECT_TRUE(code->isEnabled());
    // Leaves both secrets required, which the cases and the final check of the record depend on.
    password->click();

    struct SCase {
        const char* what;
        QString password, confirm, code;
        int expected; // 0: accepted
    } cases[] = {
        { "no parameters from the server yet", "secret1", "secret1", "code12", IDS_ARCHIVE_NO_PARAMETERS },
        { "passwords that differ", "secret1", "secret2", "code12", IDS_ARCHIVE_PASSWORDS_DIFFER },
        { "a password of four characters", "abcd", "abcd", "code12", IDS_ARCHIVE_PASSWORD_SHORT },
        { "a code of four characters", "abcde", "abcde", "abcd", IDS_ARCHIVE_CODE_SHORT },
        { "five characters each", "abcde", "abcde", "abcde", 0 },
    };
    // The order matters. The first case must run before any parameters arrive, and the accepted
    // one comes last because it closes the dialog with a result.
    for (const SCase& c : cases) {
        // Runs once, ahead of the second case; from then on the dialog has its parameters.
        if (c.expected != IDS_ARCHIVE_NO_PARAMETERS && !dialog.ParametersReceived())
            dialog.OnArchiveCommand(ArchiveParameters(30, 365));
        NamedControl<QLineEdit>(dialog, "IDC_PASSWORD")->setText(c.password);
        NamedControl<QLineEdit>(dialog, "IDC_PASSWORD_CONFIRM")->setText(c.confirm);
        NamedControl<QLineEdit>(dialog, "IDC_CODE")->setText(c.code);
        NamedControl<QLineEdit>(dialog, "IDC_CODE_CONFIRM")->setText(c.code);
        shown.clear();
        dialog.accept();
        if (c.expected == 0) {
            EXPECT_TRUE(shown.empty()) << c.what;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.what;
            // Only the first 30 characters are compared, so a difference further on in the text
            // does not fail the test.
            EXPECT_EQ(shown[0].left(30), QString::fromStdU16String(LoadArchiveString(c.expected)).left(30)) << c.what;
        }
    }
    // The dialog writes to the record it was given by reference, so the accepted values are read
    // from there.
    EXPECT_EQ(record.password, u"abcde");
    EXPECT_TRUE(record.passwordRequired && record.codeRequired);
    // The parameters set the default storage period.
    EXPECT_EQ(DateOf(record.expiry), DateOf(std::time(nullptr) + 30 * kArchiveTestDay));
}

TEST_F(ArchiveDialogs, TheServersMaximumReplacesAnExpiryBeyondItAndKeepsOneWithin)
{
    // The server allows 10 days and proposes 3. An expiry 20 days ahead is beyond the limit and
    // becomes today plus 3; one 5 days ahead stays as it is.
    for (const auto& [ahead, kept] : { std::pair { 20, false }, std::pair { 5, true } }) {
        SArchiveSent io;
        SMeetingRecord record;
        record.name = u"M";
        record.expiry = DateOf(std::time(nullptr) + ahead * kArchiveTestDay);
        CArchiveMeetingDlg dialog(io.sender, record);
        dialog.OnArchiveCommand(ArchiveParameters(3, 10));
        const QString expected = QString::fromStdU16String(
            ExpiryText(kept ? record.expiry : DateOf(std::time(nullptr) + 3 * kArchiveTestDay)));
        EXPECT_EQ(NamedControl<QLabel>(dialog, "IDC_EXPIRY_TEXT")->text(), expected) << ahead;
    }
}

TEST_F(ArchiveDialogs, RevokingAStandingRequestRunsTheChecksOfOk)
{
    SArchiveSent io;
    SMeetingRecord record;
    // A standing request is what brings up the revoke button.
    record.requestActive = true;
    CArchiveMeetingDlg dialog(io.sender, record);
    dialog.SetMessageSink(Sink());
    dialog.OnArchiveCommand(ArchiveParameters(30, 365));
    auto* revoke = NamedControl<QPushButton>(dialog, "IDC_REVOKE");
    // The dialog is never shown here, so isVisible() would be false for every control; isHidden()
    // tells whether the button itself was hidden.
    EXPECT_FALSE(revoke->isHidden());
    revoke->click(); // a blank name blocks the revoke
    EXPECT_FALSE(record.revoke);
    ASSERT_EQ(shown.size(), 1u);
    // With a name filled in, the same click passes the checks, marks the record and closes the
    // dialog as accepted.
    NamedControl<QLineEdit>(dialog, "IDC_ARCHIVE_NAME")->setText("Budget");
    revoke->click();
    EXPECT_TRUE(record.revoke);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ArchiveDialogs, TheChangeDialogReportsOnlyTheSecretsThatChanged)
{
    SArchiveSent io;
    SMeetingRecord record;
    record.name = u"M";
    record.passwordRequired = true;
    record.codeRequired = true;
    record.expiry = DateOf(std::time(nullptr) + 5 * kArchiveTestDay);
    {
        // Accepting without an edit must report no change, although the password field holds
        // placeholder text. The block ends this dialog before the next one takes over the same
        // sender and record.
        CChangeArchivedMeeting untouched(io.sender, record);
        untouched.OnArchiveCommand(ArchiveParameters(30, 365));
        // The placeholder stands for the stored password, which never comes back.
        EXPECT_EQ(NamedControl<QLineEdit>(untouched, "IDC_PASSWORD")->text().size(), 10);
        untouched.accept();
        EXPECT_EQ(untouched.Changes(), 0);
    }
    CChangeArchivedMeeting cleared(io.sender, record);
    cleared.OnArchiveCommand(ArchiveParameters(30, 365));
    // The box starts ticked because the record requires a password, so this click clears it.
    NamedControl<QCheckBox>(cleared, "IDC_PASSWORD_REQUIRED")->click();
    cleared.accept();
    // An exact comparison: the code is still required and was not touched, so no other change may
    // be reported with it.
    EXPECT_EQ(cleared.Changes(), archive::kPasswordChanged);
    EXPECT_FALSE(record.passwordRequired);
    EXPECT_TRUE(record.password.empty());
}

TEST_F(ArchiveDialogs, TheAccessPeriodParsesTwelveHourTimesAndShowsWhatIsWrongInTheSummary)
{
    const std::time_t now = std::time(nullptr);
    CArchiveMtgEditDates dates(365, 30, DateOf(now + 10 * kArchiveTestDay), 0, 0, nullptr);
    EXPECT_TRUE(NamedControl<QRadioButton>(dates, "IDC_UNTIL_DATE")->isChecked());
    EXPECT_FALSE(NamedControl<QDateEdit>(dates, "IDC_END_DAY")->isEnabled());
    NamedControl<QRadioButton>(dates, "IDC_DURING")->click();
    auto* hour = NamedControl<QComboBox>(dates, "IDC_START_HOUR");
    auto* minute = NamedControl<QComboBox>(dates, "IDC_START_MINUTE");
    // Afternoon is chosen once and holds for all the cases: 7:05 becomes 19:05, while 12 stays 12
    // because noon is already the twelfth hour. Blanks around the hour are ignored; hour 13, a
    // letter and minute 60 are refused.
    NamedControl<QRadioButton>(dates, "IDC_START_PM")->click();
    struct SCase {
        const char* hour;
        const char* minute;
        int hour24; // -1: refused
    } cases[] = { { "7", "05", 19 }, { " 12 ", "00", 12 }, { "13", "00", -1 }, { "7a", "00", -1 }, { "7", "60", -1 } };
    for (const SCase& c : cases) {
        // Nothing is accepted between the cases: the summary and From() follow the edited text
        // directly.
        hour->setEditText(c.hour);
        minute->setEditText(c.minute);
        if (c.hour24 < 0) {
            EXPECT_TRUE(dates.SummaryInvalid()) << c.hour << ":" << c.minute;
            EXPECT_TRUE(dates.Summary().startsWith("Invalid format of the Start")) << c.hour;
            continue;
        }
        EXPECT_FALSE(dates.SummaryInvalid()) << c.hour << " " << dates.Summary().toStdString();
        std::tm parts {};
        const std::time_t from = dates.From();
        // From() is a point in time, so it is turned back into local clock time before hour and
        // minute are compared.
        localtime_r(&from, &parts);
        EXPECT_EQ(parts.tm_hour, c.hour24) << c.hour;
        EXPECT_EQ(parts.tm_min, QString(c.minute).toInt()) << c.hour;
    }
    // An end beyond the day after the expiry turns the summary red.
    hour->setEditText("01");
    NamedControl<QCheckBox>(dates, "IDC_UNTIL_DELETED")->click();
    // Twenty days ahead lies well past the expiry, which was set to ten days ahead.
    NamedControl<QDateEdit>(dates, "IDC_END_DAY")->setDate(QDate::currentDate().addDays(20));
    EXPECT_TRUE(dates.SummaryInvalid());
    EXPECT_TRUE(dates.Summary().startsWith("The start and end date")) << dates.Summary().toStdString();
    // "Always" clears both bounds.
    NamedControl<QRadioButton>(dates, "IDC_ALWAYS")->click();
    EXPECT_FALSE(dates.SummaryInvalid());
    // Zero stands for no lower bound.
    EXPECT_EQ(dates.From(), 0);
    EXPECT_TRUE(dates.Summary().endsWith(QString::fromStdU16String(LoadArchiveString(IDS_ARCHIVE_ANY_TIME))));
}

TEST_F(ArchiveDialogs, TheWaitCountsDownTakesTheReplyItWaitsForAndGivesTheSenderBack)
{
    struct SOther : IArchiveCommandsRecipient {
        void OnArchiveCommand(std::span<const uint8_t>) override { }
    } other;
    SArchiveSent io;
    // Another recipient is registered first, so the test can see whether the wait hands the sender
    // back to it.
    io.sender.SetRecipient(&other);
    {
        CArchiveMtgWaitServerResponce wait(io.sender, "Waiting", 2, msg::kArchiveResult);
        // A zero timer fires only once exec() runs its event loop, so the replies arrive while the
        // dialog is waiting.
        QTimer::singleShot(0, &wait, [&] {
            EXPECT_EQ(io.sender.Recipient(), &wait);
            // A message of another type must leave the wait running; if it were taken, Reply()
            // would not hold the result with id 7.
            io.sender.Dispatch(ArchiveParameters(1, 1)); // not the awaited type
            SNetMsg162 result;
            result.archiveId = 7;
            io.sender.Dispatch(result.Build());
        });
        // exec() returns 1 when the awaited reply came and 2 when the time ran out.
        EXPECT_EQ(wait.exec(), 1);
        EXPECT_EQ(SNetMsg162::Parse(wait.Reply())->archiveId, 7u);
        // Checked while the dialog object still exists: the sender is given back when the wait
        // ends, not when the dialog is destroyed.
        EXPECT_EQ(io.sender.Recipient(), &other);
    }
    CArchiveMtgWaitServerResponce timeout(io.sender, "Waiting", 2, msg::kArchiveResult);
    int ticks = 0;
    QTimer::singleShot(0, &timeout, [&] {
        // Ticks by hand instead of waiting for real seconds. The third Tick() closes the dialog,
        // the loop then counts on to 4 and stops because it is no longer visible; the limit of 5
        // ends the loop if the dialog never closes.
        for (ticks = 1; ticks <= 5 && timeout.isVisible(); ++ticks)
            timeout.Tick();
    });
    EXPECT_EQ(timeout.exec(), 2);
    EXPECT_EQ(ticks, 4); // 2 seconds end on the third tick
    EXPECT_EQ(io.sender.Recipient(), &other);
}

TEST_F(ArchiveDialogs, TheRetrieveSheetOffersItsCommandsOnlyForAChosenMeeting)
{
    // The store is empty, so the sheet knows no last server joined.
    CMapStore settings;
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink()); // no server is set: the opening search says so here
    auto* retrieve = NamedControl<QPushButton>(sheet, "ID_RETRIEVE");
    auto* search = NamedControl<QPushButton>(sheet, "ID_SEARCH");
    EXPECT_FALSE(retrieve->isEnabled()); // nothing listed, nothing chosen
    // On this page a typed name takes the place of a chosen row, so there is nothing to search for
    // and the search button is hidden.
    sheet.ShowPage(CRetrieveMeetingSheet::kByName);
    EXPECT_TRUE(search->isHidden());
    EXPECT_FALSE(retrieve->isEnabled());
    // The name alone is enough to enable the commands; no server has been asked whether such a
    // meeting exists.
    NamedControl<QLineEdit>(sheet, "IDC_EXACT_NAME")->setText("Budget");
    EXPECT_TRUE(retrieve->isEnabled());
    EXPECT_TRUE(NamedControl<QPushButton>(sheet, "ID_DELETE")->isEnabled());
}

// A label's marked letter takes the keys to its field; a label without a field to lead to shows
// the marker itself instead of underlining the letter.
TEST_F(ArchiveDialogs, EveryMarkedLetterOfTheArchiveWindowsLeadsToAField)
{
    CMapStore settings;
    SArchiveSent sent;
    SMeetingRecord record;
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    CArchiveMeetingDlg archive(sent.sender, record);
    CChangeArchivedMeeting change(sent.sender, record);
    const std::vector<std::pair<const char*, QWidget*>> windows
        = { { "retrieve", &sheet }, { "archive", &archive }, { "change", &change } };
    for (const auto& [name, window] : windows) {
        // findChildren() goes down through all levels, so the labels on every page of the sheet
        // are covered, not just those on the current one.
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            QString text = label->text();
            // A doubled marker is a literal ampersand and not a key, so it is taken out before
            // looking for a single one.
            text.remove(QStringLiteral("&&"));
            // In rich text an ampersand can begin an entity, so such labels are left out.
            if (text.contains(u'&') && !Qt::mightBeRichText(text)) {
                EXPECT_NE(label->buddy(), nullptr) << name << ": " << label->text().toStdString();
            }
        }
    }
}

// A server that takes the connection and never gives its version reply: the person is told, and
// no connection is left open.
TEST_F(ArchiveDialogs, TheServerChoiceEndsUnconnectedWhenTheServerDoesNotAnswerInTime)
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // The sockets are kept alive on purpose. Deleting one would close its connection, and the
        // dialog would see a disconnection instead of silence.
        while (QTcpSocket* s = silent.nextPendingConnection())
            accepted.emplace_back(s);
    });
    CMapStore settings;
    CArchiveUpload upload(&settings);
    CArchiveMtgSelectServer dialog(upload, settings, u"Built-in", true);
    dialog.SetMessageSink(Sink());
    // The server never answers, so this limit is what ends the wait; a low one keeps the test
    // short.
    dialog.SetConnectLimit(200);
    NamedControl<QComboBox>(dialog, "IDC_SERVER_COMBO")
        ->setEditText(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    // The dialog is accepted although no connection came about, so a caller has to ask Connected()
    // as well.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Connected());
    EXPECT_EQ(upload.Session(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QString::fromStdU16String(LoadArchiveString(IDS_ARCHIVE_NO_PROPER_ANSWER)));
    // The chosen server became the last hosting server.
    EXPECT_EQ(settings.strings[u"Board Options/HostServer"], u"127.0.0.1");
    // Exactly one connection was made, so the silence did not lead to a second attempt.
    EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(ArchiveDialogs, TheUploadWindowRefusesAFileItCannotSendAndNamesIt)
{
    QTemporaryDir folder;
    const QString empty = folder.filePath("empty.kvr");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves a file of length zero.
    QFile(empty).open(QIODevice::WriteOnly);
    struct SCase {
        QString path;
        int message;
    } cases[] = {
        { folder.filePath("missing.kvr"), IDS_ARCHIVE_FILE_OPEN_FAILED },
        { empty, IDS_ARCHIVE_FILE_EMPTY },
    };
    for (const SCase& c : cases) {
        shown.clear();
        // Each case gets its own upload. It is declared before the dialog that refers to it, so it
        // is destroyed after it.
        CArchiveUpload upload(nullptr);
        upload.SetFilePath(c.path.toStdU16String());
        CArchiveMtgOfflineProgress dialog(upload);
        dialog.SetMessageSink(Sink());
        // No button is pressed: the window ends by itself as rejected once the file turns out to
        // be unusable.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(shown.size(), 1u);
        // The expected text is the message with the file's path filled in, so a message that
        // leaves out the path fails.
        EXPECT_EQ(shown[0],
            QString::fromStdU16String(FillArchiveText(LoadArchiveString(c.message), { c.path.toStdU16String() })));
    }
}

// The sheet's server box starts with the last server joined; a command goes to the server it
// shows, which becomes the last one joined.
TEST_F(ArchiveDialogs, TheRetrieveSheetAsksTheServerItsBoxNames)
{
    QTcpServer chosen;
    ASSERT_TRUE(chosen.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    QObject::connect(&chosen, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so the loop takes them all.
        while (QTcpSocket* s = chosen.nextPendingConnection()) {
            ++connections;
            accepted.emplace_back(s);
        }
    });
    CMapStore settings;
    // Describes the last server joined. The box must start with this text, and the edit below must
    // win over it.
    settings.strings[u"Board Options/JoinServerDesc"] = u"127.0.0.1:1";
    settings.strings[u"Board Options/JoinServer"] = u"127.0.0.1";
    settings.ints[u"Board Options/JoinServerPort"] = 1;
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    auto* box = NamedControl<QComboBox>(sheet, "IDC_SERVER_COMBO");
    EXPECT_EQ(box->currentText(), QStringLiteral("127.0.0.1:1"));
    sheet.ShowPage(CRetrieveMeetingSheet::kByName);
    box->setEditText(QStringLiteral("127.0.0.1:%1").arg(chosen.serverPort()));
    NamedControl<QLineEdit>(sheet, "IDC_EXACT_NAME")->setText("Budget");
    sheet.OnRetrieveCommand();
    // Checked before any events are processed: the command stores the server from the box as it
    // starts, not after the connection has succeeded.
    EXPECT_EQ(settings.ints[u"Board Options/JoinServerPort"], int(chosen.serverPort()));
    // The outcome of the wait is not used; the check after it fails if no connection arrived in
    // time.
    kavro::tests::WaitUntil([&] { return connections != 0; }, 15000);
    EXPECT_GT(connections, 0);
}

// The server a meeting hosted on this PC starts keeps no archive (it is the local edition), so
// the retrieve window does not offer "This PC": a join server stored as "This PC" gives way to the
// built-in server, and no command of the window starts a server on this computer.
TEST_F(ArchiveDialogs, TheRetrieveWindowOffersNoThisPcAndStartsNoServerHere)
{
    CSessionTestDirectory objects;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Listening on port 0 and closing again yields the number of a port that was free a moment
    // ago.
    const int port = probe.serverPort();
    probe.close();
    const std::u16string thisPc = LoadMeetingString(IDS_THIS_PC);
    CMapStore settings;
    settings.strings[u"Board Options/JoinServerDesc"] = thisPc;
    settings.strings[u"Board Options/JoinServer"] = u"127.0.0.1";
    // The local server's port and program are both set, so a missing setting would not be the
    // reason that no server starts.
    settings.ints[u"Board Options/LocalServerPort"] = port;
    settings.strings[u"Board Options/LocalServerProgram"] = QStringLiteral(KAVRO_BIN_DIR "/Rellium").toStdU16String();
    // The built-in server is one where nobody listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // With "This PC" ruled out, the sheet falls back to this server, whose port was just closed,
    // so its opening search fails instead of finding an archive.
    settings.strings[u"Servers/NoxServer"] = u"127.0.0.1";
    settings.ints[u"Servers/NoxServerPort"] = closed.serverPort();
    closed.close();
    bool starting = false; // a start window was shown
    // The timer fires whenever an event loop runs, also inside a modal dialog, so a start window
    // that is open only for a short time is noticed too.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (qobject_cast<CStartLocalServerDlg*>(QApplication::activeModalWidget()))
            starting = true;
    });
    watch.start(10);
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    sheet.SetConnectRetryDelay(10);
    auto* box = NamedControl<QComboBox>(sheet, "IDC_SERVER_COMBO");
    EXPECT_NE(box->currentText(), QString::fromStdU16String(thisPc));
    // A result of -1 means that the list has no such entry, so it cannot be picked by hand either.
    EXPECT_EQ(box->findText(QString::fromStdU16String(thisPc)), -1);
    // The opening search goes elsewhere and ends, one way or another, without a server here.
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return !shown.empty() && !sheet.IsBusy(); }, 60000));
    EXPECT_FALSE(starting);
    // Looks at the port itself, so a server started without any window is noticed as well.
    EXPECT_FALSE(CLocalServerStarter::IsServing(port));
}

// Nobody listens on the port the box names. A second command that replaces the first while it
// still connects (and the sheet's own opening search after it) ends once: the person is told the
// server cannot be reached, no status is left and the commands come back.
TEST_F(ArchiveDialogs, ACommandThatCannotReachTheServerSaysSoOnceEvenWhenAnotherReplacesIt)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 unused = probe.serverPort();
    probe.close();
    CMapStore settings;
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    // A short delay between attempts, so that reaching the final message does not take long.
    sheet.SetConnectRetryDelay(10);
    NamedControl<QComboBox>(sheet, "IDC_SERVER_COMBO")->setEditText(QStringLiteral("127.0.0.1:%1").arg(unused));
    sheet.ShowPage(CRetrieveMeetingSheet::kByName);
    NamedControl<QLineEdit>(sheet, "IDC_EXACT_NAME")->setText("Budget");
    sheet.OnRetrieveCommand();
    // The command only begins connecting before it returns; the failure comes later, through the
    // event loop.
    ASSERT_TRUE(sheet.IsBusy());
    sheet.ShowPage(CRetrieveMeetingSheet::kRecent);
    // No events are processed between the two commands, so this one meets the first while it is
    // still under way.
    sheet.OnSearchCommand();
    kavro::tests::WaitUntil([&] { return !sheet.IsBusy() && !shown.empty(); }, 15000);
    QCoreApplication::processEvents(); // what the replaced sessions might still say
    EXPECT_FALSE(sheet.IsBusy());
    // Compares the whole list, so a second message from the replaced command fails just as a
    // missing one does.
    EXPECT_EQ(shown, std::vector<QString>(1, QString::fromStdU16String(LoadMeetingString(IDS_SERVER_UNREACHABLE))));
    EXPECT_TRUE(NamedControl<QLabel>(sheet, "IDC_STATUS")->text().isEmpty());
    EXPECT_TRUE(NamedControl<QPushButton>(sheet, "ID_SEARCH")->isEnabled());
}

namespace {

// An archive server played by the test: it accepts the connection, keeps each query and answers
// it with `total` matches, listing at most 200 of them (the lowest ids first for an ascending
// order, the highest for a descending one), and describes each meeting asked for: the higher
// the id, the later archived and the larger.
struct SScriptedArchive {
    explicit SScriptedArchive(uint32_t total)
        : total(total)
    {
    }
    uint32_t total;
    std::vector<SNetMsg165> queries;
    // A test may replace this before the sheet asks for rows; by default meeting 7 has 7000 bytes.
    std::function<uint32_t(uint32_t id)> sizeOf = [](uint32_t id) { return id * 1000; };
    // Declared last, so that the count, the queries and the size function exist before the server
    // can call back, and the server is gone before they are destroyed.
    scripted::CScriptedServer server { [this](const scripted::Bytes& m, scripted::CScriptedServer& s) {
        if (m[0] == msg::kClientVersion)
            s.Reply(scripted::Text(msg::kClientVersionReply, "1 0 30000 0"));
        if (m[0] == msg::kArchiveQuery) {
            // Stored before the reply is built, since the order of the ids below is read from this
            // last query.
            queries.push_back(*SNetMsg165::Parse(m));
            SNetMsg166 reply;
            reply.total = total;
            // With 250 matches a descending query lists 250 down to 51 and an ascending one 1 up
            // to 200, while the total in the reply stays 250.
            for (uint32_t i = 0; i < std::min<uint32_t>(total, 200); ++i)
                reply.ids.push_back(queries.back().descending ? total - i : i + 1);
            s.Reply(reply.Build());
        }
        if (m[0] == msg::kArchiveAttributesRequest) {
            const auto asked = SNetMsg167::Parse(m);
            for (uint32_t id : asked->ids) {
                SNetMsg168 row;
                row.meetingId = id;
                row.name = u"Meeting " + QString::number(id).toStdU16String();
                row.owner = u"Ann";
                row.publish = 1;
                row.fileSize = sizeOf(id);
                // Dates each meeting 300 minus its id minutes back: 250 was archived 50 minutes
                // ago and 1 was archived 299 minutes ago. Ids above 300 would lie in the future.
                row.archived = SNetPackedDate::FromTime(std::time(nullptr) - (300 - id) * 60);
                s.Reply(row.Build());
            }
        }
    } };
    // Has to be called before the sheet is made, because the server box takes its first text from
    // these settings.
    void PointAt(CMapStore& settings) const
    {
        settings.strings[u"Board Options/JoinServerDesc"]
            = u"127.0.0.1:" + QString::number(server.Port()).toStdU16String();
        settings.strings[u"Board Options/JoinServer"] = u"127.0.0.1";
        settings.ints[u"Board Options/JoinServerPort"] = server.Port();
    }
};

// The sheet's command ended, and every row it listed has its data.
bool WaitForRows(CRetrieveMeetingSheet& sheet, int queries, const SScriptedArchive& archive)
{
    // The owner in column 2 arrives only with a meeting's description, so it marks a row as
    // filled. An empty list never counts as complete, so an archive without matches needs another
    // wait. The number of queries must match exactly, so an extra query makes the wait fail.
    return scripted::WaitFor([&] {
        const auto* list = sheet.findChild<QTabWidget*>()->currentWidget()->findChild<QTreeWidget*>();
        bool complete = list->topLevelItemCount() > 0;
        for (int i = 0; complete && i < list->topLevelItemCount(); ++i)
            complete = list->topLevelItem(i)->text(2) == "Ann";
        return int(archive.queries.size()) == queries && complete && !sheet.IsBusy();
    });
}

// The row keeps its meeting id as user data of the first column, independent of the texts shown.
uint32_t RowId(QTreeWidget* list, int row) { return list->topLevelItem(row)->data(0, Qt::UserRole).toUInt(); }

} // namespace

// The recent page lists the latest first as the server sorted them; with more found than listed
// a click on a heading asks the server again in the new order (the same heading turns it round).
TEST_F(ArchiveDialogs, TheRecentPageAsksTheServerForANewOrderWhenItFoundMoreThanItListed)
{
    // More than the 200 that the server lists at once, so sorting only the rows at hand could
    // leave the true first meeting out.
    SScriptedArchive archive(250);
    CMapStore settings;
    archive.PointAt(settings);
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    ASSERT_TRUE(WaitForRows(sheet, 1, archive));
    // The search begins at page 0, so a list of the same name on another page cannot be taken by
    // mistake.
    auto* list = NamedControl<QTreeWidget>(*sheet.findChild<QTabWidget*>()->widget(0), "IDC_MEETING_LIST");
    EXPECT_EQ(NamedControl<QLabel>(*list->parentWidget(), "IDC_FOUND_COUNT")->text(),
        QStringLiteral("250 meeting(s) found, 200 displayed"));
    struct SCase {
        int column;
        uint8_t sortKey, descending;
        uint32_t first;
    } cases[] = { { 3, 3, 1, 250 }, { 3, 3, 0, 1 }, { 1, 4, 0, 1 }, { 1, 4, 1, 250 }, { 0, 1, 0, 1 } };
    // Case 0 is the sheet's own opening search, newest first, so it has no click. Clicking column
    // 3 again turns the order round, and changing to column 1 or 0 starts ascending. Every step
    // adds one query, so after case i there are i + 1.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        if (i > 0)
            list->header()->sectionClicked(c.column);
        ASSERT_TRUE(WaitForRows(sheet, int(i) + 1, archive)) << i;
        EXPECT_EQ(archive.queries[i].flags, archive::kByDate) << i;
        EXPECT_EQ(archive.queries[i].sortKey, c.sortKey) << i;
        EXPECT_EQ(archive.queries[i].descending, c.descending) << i;
        EXPECT_EQ(list->topLevelItemCount(), 200) << i;
        EXPECT_EQ(RowId(list, 0), c.first) << i;
    }
}

// With every match listed, a heading sorts the rows here: sizes and dates by value, not by text.
TEST_F(ArchiveDialogs, AListWithEveryMatchSortsItsRowsByValue)
{
    // Three matches are all listed at once, so the sheet has everything it needs to sort by
    // itself.
    SScriptedArchive archive(3);
    // Sorted as text these would come out as meetings 1, 3, 2, since "19.5K" comes before "195K"
    // and both before "2.9K". By value the order is 2, 1, 3.
    const uint32_t sizes[] = { 20000, 3000, 200000 }; // "19.5K", "2.9K", "195K"
    archive.sizeOf = [&](uint32_t id) { return sizes[id - 1]; };
    CMapStore settings;
    archive.PointAt(settings);
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    ASSERT_TRUE(WaitForRows(sheet, 1, archive));
    auto* list = NamedControl<QTreeWidget>(*sheet.findChild<QTabWidget*>()->widget(0), "IDC_MEETING_LIST");
    EXPECT_EQ(RowId(list, 0), 3u); // archived last
    list->header()->sectionClicked(1);
    // Going to another column and back makes the last click a first one again, so the sizes end up
    // ascending.
    list->header()->sectionClicked(3);
    list->header()->sectionClicked(1);
    // Leaves time for an unwanted query to arrive before the count is checked.
    scripted::Settle();
    EXPECT_EQ(archive.queries.size(), 1u);
    std::vector<uint32_t> order;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        order.push_back(RowId(list, i));
    EXPECT_EQ(order, (std::vector<uint32_t> { 2, 1, 3 }));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("2.9K"));
}

// The full search by archive date sends the chosen bounds to the minute (none below when the
// from day is unchecked) and refuses a from after the to.
TEST_F(ArchiveDialogs, TheFullSearchAsksForTheChosenArchiveDatesAndRefusesAFromAfterTheTo)
{
    // Nothing matches, so no rows have to be waited for and only the queries count.
    SScriptedArchive archive(0);
    CMapStore settings;
    archive.PointAt(settings);
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    ASSERT_TRUE(scripted::WaitFor([&] { return archive.queries.size() == 1 && !sheet.IsBusy(); }));
    sheet.ShowPage(CRetrieveMeetingSheet::kSearch);
    // With the name criterion off nothing is left to search by, so the button is disabled until
    // the date criterion is switched on.
    NamedControl<QCheckBox>(sheet, "IDC_BY_NAME")->setChecked(false);
    EXPECT_FALSE(NamedControl<QPushButton>(sheet, "ID_SEARCH")->isEnabled());
    NamedControl<QCheckBox>(sheet, "IDC_BY_DATE")->setChecked(true);
    EXPECT_TRUE(NamedControl<QPushButton>(sheet, "ID_SEARCH")->isEnabled());
    // Both bounds use the same day, so the times alone decide which comes first.
    const QDate day(2026, 3, 14);
    struct SCase {
        const char* what;
        bool hasFrom;
        QTime from, to;
        bool sent;
    } cases[] = {
        { "a day's working hours", true, QTime(8, 30), QTime(17, 45), true },
        { "everything up to the evening", false, QTime(8, 30), QTime(18, 5), true },
        { "a from after the to", true, QTime(17, 46), QTime(17, 45), false },
    };
    for (const SCase& c : cases) {
        shown.clear();
        // Every accepted case adds one query, so each is measured against the count just before
        // it.
        const size_t before = archive.queries.size();
        NamedControl<QCheckBox>(sheet, "IDC_FROM_DATE_SET")->setChecked(c.hasFrom);
        EXPECT_EQ(NamedControl<QTimeEdit>(sheet, "IDC_FROM_TIME")->isEnabled(), c.hasFrom) << c.what;
        NamedControl<QDateEdit>(sheet, "IDC_FROM_DATE")->setDate(day);
        NamedControl<QTimeEdit>(sheet, "IDC_FROM_TIME")->setTime(c.from);
        NamedControl<QDateEdit>(sheet, "IDC_TO_DATE")->setDate(day);
        NamedControl<QTimeEdit>(sheet, "IDC_TO_TIME")->setTime(c.to);
        sheet.OnSearchCommand();
        if (!c.sent) {
            EXPECT_EQ(shown,
                std::vector<QString>(1, QString::fromStdU16String(LoadArchiveString(IDS_ARCHIVE_FROM_AFTER_TO))));
            // Gives a query that was sent in spite of the refusal time to reach the server.
            scripted::Settle();
            EXPECT_EQ(archive.queries.size(), before) << c.what;
            continue;
        }
        ASSERT_TRUE(scripted::WaitFor([&] { return archive.queries.size() == before + 1 && !sheet.IsBusy(); }))
            << c.what;
        const SNetMsg165& q = archive.queries.back();
        // The mask keeps the low byte, which names the criteria; the high byte is left out of this
        // comparison.
        EXPECT_EQ(q.flags & 0x00FF, archive::kByDate) << c.what;
        // Without a from day the packed date must be all zeros. Otherwise the local day and time
        // are converted the same way as a real date, and only the parts down to the minute are
        // compared.
        const SNetPackedDate expectedFrom
            = c.hasFrom ? SNetPackedDate::FromTime(QDateTime(day, c.from).toSecsSinceEpoch()) : SNetPackedDate {};
        EXPECT_EQ(std::tie(q.from.year, q.from.month, q.from.day, q.from.hour, q.from.minute),
            std::tie(expectedFrom.year, expectedFrom.month, expectedFrom.day, expectedFrom.hour, expectedFrom.minute))
            << c.what;
        // Compared with the numbers that were set, such as hour 17 and minute 45, which shows that
        // the bound travels as local clock time.
        EXPECT_EQ(std::tie(q.to.year, q.to.month, q.to.day, q.to.hour, q.to.minute),
            std::make_tuple(uint16_t(2026), uint8_t(3), uint8_t(14), uint8_t(c.to.hour()), uint8_t(c.to.minute())))
            << c.what;
    }
}

// The sheet reads as the person knows it: its pages in their order, its groups and commands.
TEST_F(ArchiveDialogs, TheRetrieveSheetShowsItsPagesGroupsAndCommandsByTheirNames)
{
    CMapStore settings;
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_EQ(tabs->count(), 3);
    // The page constants serve as tab indexes, so these checks also fix the order of the pages.
    EXPECT_EQ(tabs->tabText(CRetrieveMeetingSheet::kRecent), "Recent Meetings");
    EXPECT_EQ(tabs->tabText(CRetrieveMeetingSheet::kByName), "By Meeting Name");
    EXPECT_EQ(tabs->tabText(CRetrieveMeetingSheet::kSearch), "Full Search");
    EXPECT_EQ(sheet.windowTitle(), "Retrieve Archived Meeting");
    // The captions include their markers, so a changed access key fails the test as well as a
    // changed word.
    const std::pair<const char*, const char*> captions[] = {
        { "ID_RETRIEVE", "&Retrieve..." },
        { "ID_EDIT", "&Edit..." },
        { "ID_DELETE", "&Delete..." },
        { "IDCANCEL", "Close" },
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(NamedControl<QPushButton>(sheet, name)->text(), caption) << name;
    const std::pair<const char*, const char*> groups[] = {
        { "IDC_ARCHIVED_GROUP", "&Archived Meetings" },
        { "IDC_CRITERIA_GROUP", "Search Criteria" },
        { "IDC_RESULTS_GROUP", "Search Res&ults" },
    };
    for (const auto& [name, title] : groups)
        EXPECT_EQ(NamedControl<QGroupBox>(sheet, name)->title(), title) << name;
    const std::pair<const char*, const char*> boxes[] = {
        { "IDC_BY_NAME", "Search by meeting &name:" },
        { "IDC_BY_OWNER", "Search by &owner name:" },
        { "IDC_CASE", "C&ase-sensitive search" },
    };
    for (const auto& [name, text] : boxes)
        EXPECT_EQ(NamedControl<QCheckBox>(sheet, name)->text(), text) << name;
    EXPECT_EQ(sheet.findChild<QTreeWidget*>("IDC_MEETING_LIST")->headerItem()->text(0), "Meeting Name");
}

// A meeting that needs a secret asks for it in its own dialog, labelled for what it needs.
TEST_F(ArchiveDialogs, TheAccessDialogAsksForTheMeetingsSecretUnderItsLabel)
{
    QString title, label;
    // Has to be queued before the call below, which blocks in the dialog's own event loop; the
    // timer fires there and fills in the dialog from inside.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        label = NamedControl<QLabel>(*dialog, "IDC_ACCESS_LABEL")->text();
        NamedControl<QLineEdit>(*dialog, "IDC_ACCESS_SECRET")->setText("secret-5");
        // Accepting ends the dialog's event loop, which lets AskForSecret return.
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto typed = CRetrieveMeetingSheet::AskForSecret(nullptr, "A code", "Security code:");
    EXPECT_EQ(title, "Archive Meeting Access");
    EXPECT_EQ(label, "Security code:");
    EXPECT_EQ(typed, std::optional<QString>("secret-5"));
}

// The full search by name sends the chosen way of matching and the case-sensitive choice.
TEST_F(ArchiveDialogs, TheFullSearchByNameSendsTheChosenWayOfMatching)
{
    SScriptedArchive archive(0);
    CMapStore settings;
    archive.PointAt(settings);
    CRetrieveMeetingSheet sheet(settings, nullptr);
    sheet.SetMessageSink(Sink());
    // The opening search has to be over first, or its query could be mistaken for one of the
    // cases.
    ASSERT_TRUE(scripted::WaitFor([&] { return archive.queries.size() == 1 && !sheet.IsBusy(); }));
    sheet.ShowPage(CRetrieveMeetingSheet::kSearch);
    NamedControl<QLineEdit>(sheet, "IDC_SEARCH_NAME")->setText("Budget");
    struct SCase {
        const char* way;
        bool caseSensitive;
        // The low byte is 0x01 in all three cases, since each searches by name alone; the high
        // byte changes with the way of matching.
        uint16_t flags;
    } cases[] = {
        { "IDC_CONTAINS", false, 0x4401 },
        { "IDC_STARTS_WITH", false, 0x2201 },
        { "IDC_EXACT_MATCH", true, 0x1101 },
    };
    for (const SCase& c : cases) {
        NamedControl<QRadioButton>(sheet, c.way)->setChecked(true);
        // Set in every case, so that no choice carries over from the case before.
        NamedControl<QCheckBox>(sheet, "IDC_CASE")->setChecked(c.caseSensitive);
        const size_t before = archive.queries.size();
        sheet.OnSearchCommand();
        ASSERT_TRUE(scripted::WaitFor([&] { return archive.queries.size() == before + 1 && !sheet.IsBusy(); }))
            << c.way;
        EXPECT_EQ(archive.queries.back().flags, c.flags) << c.way;
        EXPECT_EQ(archive.queries.back().name, u"Budget") << c.way;
    }
}
