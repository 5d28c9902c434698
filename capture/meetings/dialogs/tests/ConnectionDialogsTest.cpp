// The dialogs around a meeting connection and its participants, driven by
// control name: connection status and first synchronisation, invitation
// language, proxy settings page and participant information. Optionally
// each saves a picture of itself (KAVRO_DIALOG_SHOTS=<folder>).

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/dialogs/ConnectionStatusWindow.h"
#include "capture/meetings/dialogs/DlgCnxStatus.h"
#include "capture/meetings/dialogs/DlgInitialData.h"
#include "capture/meetings/dialogs/HyperlinkMsgDlg.h"
#include "capture/meetings/dialogs/OptionsSecurityPage.h"
#include "capture/meetings/dialogs/OptionsServerPage.h"
#include "capture/meetings/dialogs/SelectMeetingInvLangDlg.h"
#include "capture/meetings/dialogs/StartLocalServerDlg.h"
#include "capture/meetings/dialogs/UserInfoDlg.h"
#include "capture/meetings/dialogs/tests/DialogTesting.h"
#include "capture/meetings/tests/TestCertificates.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/testing/EventWait.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace kavro::meetings;
using namespace kavro::meetings::dialogtesting;
using namespace kavro::meetings::testing;

namespace {

// Posted deletions are delivered before each check of done, so a condition that watches a QPointer
// can see a window go although deleteLater would otherwise wait for an event loop. The result is
// false when the time runs out, which is why callers assert on it.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    return kavro::tests::WaitUntil(
        [&] {
            // Windows closed from the test's own code go when no loop runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        milliseconds);
}

// The control is dereferenced unchecked, so name has to be that of a QLabel that exists in the
// dialog.
QString Label(QWidget& dialog, const char* name) { return NamedControl<QLabel>(dialog, name)->text(); }

QString Text(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

// Leaves the widget shown after taking its picture, which matters to a caller that goes on testing
// visibility. The folder has to exist already, because QPixmap::save creates no directories, and a
// failed save is not reported.
void Shoot(QWidget& widget, const char* name)
{
    const QString folder = qEnvironmentVariable("KAVRO_DIALOG_SHOTS");
    // An unset variable and an empty one read the same here, so a normal run skips the showing and
    // painting altogether.
    if (folder.isEmpty())
        return;
    widget.show();
    // Lets the pending layout and paint events run first, so the picture shows the final
    // arrangement.
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

// Settings kept in memory, in one map for each kind of value so that a test can tell where a value
// went. The section argument is ignored: the same name in two sections would share one entry.
class CStore : public IServerSettingsStore {
public:
    // A missing name leaves value untouched, so whatever default the caller put there survives.
    // ReadString keeps the same rule.
    void ReadInt(const std::u16string&, const std::u16string& name, int& value) override
    {
        if (auto it = ints.find(name); it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string&, const std::u16string& name, std::u16string& value) override
    {
        if (auto it = strings.find(name); it != strings.end())
            value = it->second;
    }
    // Returns its result instead of filling an argument, so a missing name gives an empty string
    // and the caller cannot tell it from a stored empty one.
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string& name) override
    {
        auto it = secrets.find(name);
        return it == secrets.end() ? std::u16string() : it->second;
    }
    void WriteString(const std::u16string&, const std::u16string& name, const std::u16string& value) override
    {
        strings[name] = value;
    }
    void WriteInt(const std::u16string&, const std::u16string& name, int value) override { ints[name] = value; }
    void WriteProtectedString(const std::u16string&, const std::u16string& name, const std::u16string& value) override
    {
        secrets[name] = value;
    }
    // Does nothing, since the maps do not record which section a value came from.
    void DeleteSection(const std::u16string&) override { }
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, std::u16string> secrets; // only ever written protected
};

// A server that takes connections and never answers: a session that
// reaches it stays in the middle of connecting.
class CSilentServer {
public:
    // Port 0 lets the system pick a free port, which Port() then reports. Connections are picked
    // up in a signal handler, so they are noticed only while the test runs events, as WaitFor
    // does.
    CSilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Takes every waiting connection, as one signal may stand for several. The sockets
            // stay owned by m_server; m_last merely points at the newest.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                m_last = s;
        });
    }
    uint16_t Port() const { return m_server.serverPort(); }
    // Stays true after CloseClient, because disconnecting a socket does not delete it and the
    // pointer turns null on deletion alone.
    bool Connected() const { return !m_last.isNull(); }
    // Closes the connection in an orderly way from the server's side, which the session sees as
    // the server going away. Without a client it does nothing.
    void CloseClient()
    {
        if (m_last)
            m_last->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_last;
};

// Runs the window without a session, so each step is set by hand. Step 3 comes last because it is
// the one that closes the window.
TEST(ConnectionStatus, EachStepShowsItsTextAndTheMeetingStepClosesTheWindowWithoutAsking)
{
    // Created with new because the window deletes itself after closing. The QPointer is what tells
    // the test that this has happened.
    auto* dialog = new CDlgCnxStatus(nullptr, QStringLiteral("meet.example"));
    QPointer<CDlgCnxStatus> alive = dialog;
    EXPECT_EQ(Label(*dialog, "IDC_CNX_SERVER"), "meet.example");
    EXPECT_EQ(dialog->property("controlId").toInt(), 311);
    // a and b are the page and the page count, used by steps 5 and 6: step 5 with 2 and 7 gives
    // "Sending Page 2 of 7". The other steps pass zeros, and step 4 empties the line.
    struct Case {
        int step, a, b;
        QString text;
    } cases[] = {
        { 1, 0, 0, "Connecting to Server..." },
        { 2, 0, 0, "Connection to server established" },
        { 5, 2, 7, "Sending Page 2 of 7" },
        { 6, 1, 3, "Receiving Page 1 of 3" },
        { 4, 0, 0, "" },
    };
    for (const auto& c : cases) {
        dialog->SetStep(c.step, c.a, c.b);
        EXPECT_EQ(Label(*dialog, "IDC_CNX_STEP"), c.text) << c.step;
    }
    EXPECT_FALSE(dialog->IsConnected());
    // Whether the meeting is encrypted stays in sight under the step.
    for (bool secure : { true, false }) {
        dialog->SetSecurity(secure);
        EXPECT_EQ(Label(*dialog, "IDC_CNX_SECURITY"),
            secure ? "Secure: the meeting is encrypted" : "Not secure: the meeting travels in clear text");
        EXPECT_FALSE(NamedControl<QLabel>(*dialog, "IDC_CNX_LOCK")->pixmap().isNull());
    }
    // The loop above ended on step 4 with an empty line, so a step with text is set again for the
    // picture.
    dialog->SetStep(6, 2, 9);
    Shoot(*dialog, "status-311");
    int asked = 0;
    // Counts the question and answers no. If the window did ask on closing, the count would show
    // it.
    dialog->SetQuestion([&](QWidget*, const QString&) { return ++asked, false; });
    // Set before step 3, since reaching that step is what leads to the closing; with no delay the
    // test need not sit through one.
    dialog->SetCloseDelay(0);
    dialog->SetStep(3);
    EXPECT_EQ(Label(*dialog, "IDC_CNX_STEP"), "Connected to Meeting");
    EXPECT_EQ(NamedControl<QPushButton>(*dialog, "IDCANCEL")->text(), "Close");
    EXPECT_TRUE(dialog->IsConnected());
    // From here on dialog points to a deleted window; only alive and asked may still be read.
    ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(asked, 0);
}

// Clicks Cancel twice on one window, first answering no and then yes. The silent server keeps the
// session half connected throughout, so both clicks meet the same state.
TEST(ConnectionStatus, CancelWhileConnectingAsksAndOnlyYesEndsTheSession)
{
    CSilentServer server;
    CNetworkSession session;
    session.SetServerPort(server.Port());
    std::u16string error;
    ASSERT_TRUE(session.JoinMeetingAt(u"Talk", u"127.0.0.1", u"", error));
    // Joining returns before the connection is made. Waiting for the server to see it puts the
    // cancelling firmly in the middle of connecting.
    ASSERT_TRUE(WaitFor([&] { return server.Connected(); }));
    ASSERT_TRUE(session.IsInMeeting());

    auto* dialog = new CDlgCnxStatus(&session, QStringLiteral("127.0.0.1"));
    QPointer<CDlgCnxStatus> alive = dialog;
    std::vector<QString> questions;
    bool answer = false;
    // answer is captured by reference, so changing it between the clicks changes the reply without
    // setting a new question.
    dialog->SetQuestion([&](QWidget*, const QString& text) {
        questions.push_back(text);
        return answer;
    });
    NamedControl<QPushButton>(*dialog, "IDCANCEL")->click();
    // Gives queued events a chance to run, so that a window closing itself after a no would not go
    // unnoticed merely for lack of time.
    QCoreApplication::processEvents();
    EXPECT_EQ(questions, std::vector<QString> { "Do you want to disconnect from the server?" });
    EXPECT_FALSE(alive.isNull());
    EXPECT_TRUE(session.IsInMeeting());

    answer = true;
    NamedControl<QPushButton>(*dialog, "IDCANCEL")->click();
    // Checked straight after the click with no wait: the session has to end within the click
    // itself, while the window may go later.
    EXPECT_FALSE(session.IsInMeeting());
    EXPECT_EQ(session.GetDisconnectReason(), kReasonUserEnded);
    ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
}

// The session itself opens the window here, through the pointer it gets on construction, and the
// window needs the session in return. So the window is built first and told of the session
// afterwards. Being declared later, the session is also destroyed before the window and the
// settings it uses.
TEST(ConnectionStatus, TheSessionOpensTheWindowAndClosesItWhenTheServerGoes)
{
    CSilentServer server;
    CConnectionStatusWindow window;
    std::vector<QString> messages;
    window.SetMessageSink([&](QWidget*, const QString& text) { messages.push_back(text); });
    CStore settings;
    settings.strings[u"JoinServer"] = u"127.0.0.1";
    settings.ints[u"JoinServerPort"] = server.Port();
    CNetworkSession session(&settings, &window);
    window.SetSession(&session);
    std::u16string error;
    ASSERT_TRUE(session.ConnectToServer(error, false));
    ASSERT_NE(window.Window(), nullptr);
    // Held in a QPointer because the window is deleted once the server closes the connection, and
    // window.Window() is not asked again.
    QPointer<CDlgCnxStatus> shown = window.Window();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(Label(*shown, "IDC_CNX_SERVER"), "127.0.0.1");
    EXPECT_EQ(shown->StepText(), "Connecting to Server...");
    ASSERT_TRUE(WaitFor([&] { return server.Connected(); }));
    // Closing before anything was answered counts as an unreachable server: the window goes and
    // exactly one message is reported.
    server.CloseClient();
    ASSERT_TRUE(WaitFor([&] { return shown.isNull(); }));
    EXPECT_EQ(messages, std::vector<QString> { Text(IDS_SERVER_UNREACHABLE) });
}

// Hosting on this PC: the session starts the meeting server here and the person sees it start,
// with Cancel, until the server is ready.
struct SLocalServerHost {
    // Prepares everything a session needs to host on this machine, but starts nothing itself. The
    // handlers capture this, so the object has to stay where it was built.
    SLocalServerHost()
    {
        // Borrows a free port from the system and notes its number. The probe closes when the
        // constructor ends, which leaves the port free for the server started later.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        settings.ints[u"LocalServerPort"] = probe.serverPort();
        settings.strings[u"HostServer"] = u"127.0.0.1";
        settings.strings[u"HostServerDesc"] = LoadMeetingString(IDS_THIS_PC);
        settings.strings[u"LocalServerProgram"] = QStringLiteral(KAVRO_BIN_DIR "/Rellium").toStdU16String();
        settings.strings[u"Name"] = u"Talk";
        settings.strings[u"MyName"] = u"Hannah";
        window.SetMessageSink([](QWidget*, const QString&) {});
        // The session already has the window from its own construction; this is the link back. It
        // works in the constructor body because all members exist by then.
        window.SetSession(&session);
        // Notes each modal dialog shown, and answers it when asked to.
        watch.setInterval(10);
        // HostMeeting blocks while the starting dialog is up, so the test cannot act in its own
        // code. This timer keeps firing inside the dialog's event loop and reads or cancels it
        // from there.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<CStartLocalServerDlg*>(modal);
            // The timer fires every 10 ms, so a dialog already noted is passed over and gives one
            // entry in titles. seen turns null when its dialog is deleted, so a later dialog at
            // the same address still counts as new.
            if (!dialog || dialog == seen)
                return;
            seen = dialog;
            titles.push_back(dialog->windowTitle());
            texts.push_back(NamedControl<QLabel>(*dialog, "IDC_STATIC_STARTING")->text());
            if (cancel)
                NamedControl<QPushButton>(*dialog, "IDCANCEL")->click();
        });
        watch.start();
    }
    // Declared first, so it is destroyed after all other members, the session included.
    CSessionTestDirectory objects;
    CStore settings;
    CConnectionStatusWindow window;
    // Has to stay below settings and window, whose addresses it takes: members are built in this
    // order and destroyed in reverse, so both outlive the session.
    CNetworkSession session { &settings, &window };
    QTimer watch;
    QPointer<CStartLocalServerDlg> seen;
    std::vector<QString> titles;
    std::vector<QString> texts;
    bool cancel = false;
};

// Starts the real server program. HostMeeting returns once the starting dialog is over, so the
// titles can be compared at once, while the server information and the opening of the meeting
// arrive later through the event loop and are waited for.
TEST(LocalMeetingServer, HostingOnThisPcShowsTheServerStartingAndConnectsOnceItIsReady)
{
    SLocalServerHost host;
    std::u16string error;
    ASSERT_TRUE(host.session.HostMeeting(error)) << QString::fromStdU16String(error).toStdString();
    EXPECT_EQ(host.titles, std::vector<QString> { "Local Meeting Server" });
    EXPECT_EQ(host.texts, std::vector<QString> { "Starting the local meeting server..." });
    EXPECT_TRUE(WaitFor([&] { return host.session.IsServerInfoReceived(); }))
        << "the session reaches the started server";
    EXPECT_TRUE(WaitFor([&] { return !host.session.IsMeetingClosed(); }))
        << "the server takes the meeting of the program that started it";
    // Ends the session while the timer and the window are still there, rather than leaving it to
    // the destructors.
    host.session.EndSession();
}

TEST(LocalMeetingServer, CancelWhileTheServerStartsHostsNothing)
{
    SLocalServerHost host;
    // A server that starts and never says it is ready.
    QTemporaryDir folder;
    // The script replaces its shell with sleep, so the process that was started is the sleeping
    // one and no child is left behind when it is stopped.
    const QString silent = folder.filePath("silent-server");
    QFile script(silent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    // Closing writes the buffered text out, and the system may refuse to run a file that is still
    // open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    host.settings.strings[u"LocalServerProgram"] = silent.toStdU16String();
    // Has to be set before HostMeeting, which does not return until the dialog has been answered.
    host.cancel = true;
    std::u16string error;
    EXPECT_FALSE(host.session.HostMeeting(error));
    EXPECT_EQ(host.titles.size(), 1u);
    // Cancelling gives the same error text as a server that could not be started, and leaves no
    // meeting behind.
    EXPECT_EQ(error, LoadMeetingString(IDS_CANNOT_START_SERVER));
    EXPECT_FALSE(host.session.IsInMeeting());
}

// The dialog asks the given function at each tick whether the server is ready. One dialog is made
// ready before its first tick, the other never is and runs into its limit.
TEST(LocalMeetingServer, TheDialogEndsWithOkOnceReadyAndWithCancelAfterItsTimeLimit)
{
    bool ready = false;
    CStartLocalServerDlg waiting([&] { return ready; });
    EXPECT_EQ(waiting.property("controlId").toInt(), 446);
    // Fires once exec has its event loop running, so the server is not ready when the dialog opens
    // but is by the first tick.
    QTimer::singleShot(0, [&] { ready = true; });
    EXPECT_EQ(waiting.exec(), QDialog::Accepted);
    EXPECT_EQ(waiting.Ticks(), 1) << "a server ready within 500 ms ends the dialog at the first tick";

    CStartLocalServerDlg late([] { return false; });
    // With a limit of 0 the dialog gives up without a real wait, and ends the same way as if
    // Cancel had been pressed.
    late.SetTimeLimit(0);
    EXPECT_EQ(late.exec(), QDialog::Rejected);
}

// The maximum is the page count given to the constructor, 4 here, so two steps leave the bar at 2.
// A plain QDialog rejects when its close box is used; this one accepts, and Cancel is what
// rejects.
TEST(InitialData, TheBarStepsOncePerPageAndTheCloseBoxCountsAsDone)
{
    CDlgInitialData dialog(4);
    EXPECT_EQ(dialog.property("controlId").toInt(), 207);
    QProgressBar* bar = NamedControl<QProgressBar>(dialog, "IDC_SYNC_PROGRESS");
    EXPECT_EQ(bar->maximum(), 4);
    dialog.StepIt();
    dialog.StepIt();
    EXPECT_EQ(dialog.Position(), 2);
    Shoot(dialog, "synchronize-207");
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CDlgInitialData cancelled(2);
    cancelled.show();
    NamedControl<QPushButton>(cancelled, "IDCANCEL")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// First checks the choice as a plain function over a table, then the dialog built on it, which
// opens with that choice selected.
TEST(InvitationLanguage, TheUserInterfaceLanguageIsChosenFirstThenEnglishByItsExactCode)
{
    using L = std::vector<SInvitationLanguage>;
    // English stands first on purpose: a result of 0 is the plain first entry and a result of 1
    // needs a real match.
    const L usGerman { { u"0409", u"English (United States)" }, { u"0407", u"Deutsch (Deutschland)" } };
    // Its code for English is the single digit 9, the only spelling the fallback accepts. "0409"
    // is not taken, so a French interface gets index 0 from the list above and index 1 from this
    // one.
    const L withNine { { u"0407", u"Deutsch" }, { u"9", u"English" } };
    // ui is a Windows language identifier, whose low ten bits name the language and the rest the
    // region. 0x0807 and 0x0407 both leave 0x07, so Swiss German finds the German entry. An empty
    // list gives -1, and a code that is no number is passed over without ending the search.
    struct Case {
        const char* what;
        L languages;
        int ui;
        int expected;
    } cases[] = {
        { "German interface", usGerman, 0x0407, 1 },
        { "Swiss German interface matches German", usGerman, 0x0807, 1 },
        { "French interface, 0409 is not the fallback", usGerman, 0x040C, 0 },
        { "French interface, code 9 is", withNine, 0x040C, 1 },
        { "no templates", {}, 0x0409, -1 },
        { "unreadable code", { { u"zz", u"?" }, { u"0407", u"Deutsch" } }, 0x0407, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSelectMeetingInvLangDlg::PreferredIndex(c.languages, c.ui), c.expected) << c.what;

    CSelectMeetingInvLangDlg dialog(usGerman, 0x0407);
    EXPECT_EQ(dialog.property("controlId").toInt(), 345);
    QComboBox* box = NamedControl<QComboBox>(dialog, "IDC_INVITATION_LANGUAGE");
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentIndex(), 1);
    Shoot(dialog, "invitation-language-345");
    // Moves away from the preselected entry, so the results below can come only from the choice
    // made here.
    box->setCurrentIndex(0);
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    EXPECT_EQ(dialog.SelectedCode(), u"0409");
    // The code is text in hexadecimal: "0409" comes back as the number 0x0409.
    EXPECT_EQ(dialog.ChosenLanguageId(), 0x0409);

    CSelectMeetingInvLangDlg empty({}, 0x0409);
    EXPECT_FALSE(NamedControl<QPushButton>(empty, "IDOK")->isEnabled());
    // Called directly, past the disabled button: with nothing to choose from, accepting must not
    // succeed and the index stays -1.
    empty.accept();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
    EXPECT_EQ(empty.SelectedIndex(), -1);
}

// Each case starts with the secure box on and no authority file, chooses a file, clicks the box
// off and applies. What is stored afterwards shows whether Apply took both changes or neither.
TEST(SecurityPage, ShowsTheStoredChoicesAndStoresOnlyAReadableAuthorityFile)
{
    QTemporaryDir folder;
    const QString readable = folder.filePath("authority.pem");
    {
        // The inner block closes the file, so its text is on disk before a page looks at it.
        QFile file(readable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("-----BEGIN CERTIFICATE-----\n");
    }
    struct Case {
        QString chosen; // what the file dialog returns
        bool accepted;
    } cases[] = {
        { readable, true },
        { "", true }, // cancelled: the stored file stays
        { folder.filePath("absent.pem"), false },
    };
    for (const auto& c : cases) {
        CStore store;
        store.ints[u"RequireSecureConnection"] = 1;
        store.strings[u"TlsCaFile"] = u"";
        COptionsSecurityPage page(store);
        EXPECT_TRUE(NamedControl<QCheckBox>(page, "IDC_REQUIRE_SECURE")->isChecked());
        std::vector<QString> said;
        page.SetMessageSink([&](QWidget*, const QString& text) { said.push_back(text); });
        // Stands in for the file dialog and returns the path of the case at once.
        page.SetFileChooser([&](QWidget*, const QString&, const QString&) { return c.chosen; });
        NamedControl<QPushButton>(page, "IDC_TLS_CA_BROWSE")->click();
        NamedControl<QCheckBox>(page, "IDC_REQUIRE_SECURE")->click();
        EXPECT_EQ(page.Apply(), c.accepted) << c.chosen.toStdString();
        EXPECT_EQ(said.size(), c.accepted ? 0u : 1u);
        // A refused Apply stores nothing at all: with the absent file the box was clicked off, yet
        // the stored value is still 1. The order inside Apply matters for this, as checking has to
        // come before the first write.
        EXPECT_EQ(store.ints[u"RequireSecureConnection"], c.accepted ? 0 : 1);
        EXPECT_EQ(store.strings[u"TlsCaFile"], c.accepted ? c.chosen.toStdU16String() : u"");
        if (c.chosen == readable)
            Shoot(page, "secure-connections");
    }
}

// Imports the same file twice, first with a wrong password and then with the right one. The
// results arrive through importFinished, so each attempt is started, waited for and then checked.
TEST(SecurityPage, AnImportedCertificateBecomesTheChosenOneAndAWrongPasswordImportsNothing)
{
    QTemporaryDir folder;
    // Set before the page exists, so that the certificates it works with live in the temporary
    // folder.
    qputenv("KAVRO_REGISTRY_DIR", folder.filePath("registry").toLocal8Bit());
    const SCertificate authority = MakeAuthority();
    SCertificateRequest person;
    person.commonName = "Jo Board";
    person.usage = "clientAuth";
    const auto p12 = MakePkcs12(MakeCertificate(person, &authority), "pw");
    const QString path = folder.filePath("jo.p12");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(p12.data()), static_cast<qint64>(p12.size()));
    }
    CStore store;
    COptionsSecurityPage page(store);
    std::vector<QString> said;
    page.SetMessageSink([&](QWidget*, const QString& text) { said.push_back(text); });
    page.SetFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
    // Captured by reference in the prompt below, so the second attempt gets the right password
    // without a new prompt. Returning true there means that the person confirmed, not that the
    // password is right.
    QString typed = "wrong";
    page.SetPasswordPrompt([&](QWidget*, const QString&, QString& password) {
        password = typed;
        return true;
    });
    auto* chosen = NamedControl<QComboBox>(page, "IDC_TLS_CLIENT_CERT");
    auto* import = NamedControl<QPushButton>(page, "IDC_TLS_CLIENT_IMPORT");
    std::vector<bool> finished;
    QObject::connect(
        &page, &COptionsSecurityPage::importFinished, [&](bool imported) { finished.push_back(imported); });
    EXPECT_EQ(chosen->currentText(), "(none)");
    // True means that the import has started. Whether it worked is known from the signal, which is
    // false for the wrong password.
    ASSERT_TRUE(page.ImportCertificate());
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished[0]);
    EXPECT_EQ(said.size(), 1u);
    // The one entry is "(none)": the failed import added nothing to the list.
    EXPECT_EQ(chosen->count(), 1);

    // The file is opened away from this thread: until its result comes back through the event
    // loop, the page shows the import under way and takes no second one.
    typed = "pw";
    import->click();
    // No events have run since the click, so the result cannot have come back yet and the page has
    // to report itself busy.
    EXPECT_TRUE(page.IsImporting());
    EXPECT_FALSE(import->isEnabled());
    Shoot(page, "secure-connections-importing");
    EXPECT_EQ(chosen->currentText(), "(none)");
    // The second request is refused rather than queued, so the finished list ends with two entries
    // and not three.
    EXPECT_FALSE(page.ImportCertificate());
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 2; }));
    EXPECT_TRUE(finished[1]);
    EXPECT_TRUE(import->isEnabled());
    // Still the one message from the wrong password; a successful import says nothing.
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(chosen->currentText(), "Jo Board");
    Shoot(page, "secure-connections-certificate");
    ASSERT_TRUE(page.Apply());
    // The setting holds the certificate's common name. A new page finds the certificate by it,
    // which needs the imported certificate to be still in place.
    EXPECT_EQ(store.strings[u"TlsClientCertificate"], u"Jo Board");

    // The next page shows it chosen.
    COptionsSecurityPage again(store);
    EXPECT_EQ(NamedControl<QComboBox>(again, "IDC_TLS_CLIENT_CERT")->currentText(), "Jo Board");
}

// The three ways of finding a proxy are check boxes that behave like radio buttons: clicking one
// clears the others. The test goes through them in turn, starting from a stored manual proxy.
TEST(ProxyPage, OneWayAtATimeAndOnlyItsOwnFieldsEnabled)
{
    CStore store;
    store.ints = { { u"UseProxyServer", 1 }, { u"ProxyServerPort", 3128 } };
    store.strings = { { u"ProxyServerAddr", u"proxy.lan" }, { u"AutoConfigURL", u"http://wpad.lan/proxy.pac" } };
    COptionsServerPage page(store);
    EXPECT_EQ(page.property("controlId").toInt(), 171);
    EXPECT_EQ(NamedControl<QLineEdit>(page, "IDC_PROXY_PORT")->text(), "3128");
    EXPECT_TRUE(NamedControl<QLineEdit>(page, "IDC_PROXY_ADDRESS")->isEnabled());
    EXPECT_FALSE(NamedControl<QLineEdit>(page, "IDC_SCRIPT_URL")->isEnabled());
    Shoot(page, "proxy-server-171");

    NamedControl<QCheckBox>(page, "IDC_AUTO_DETECT")->click();
    for (const char* box : { "IDC_USE_SCRIPT", "IDC_USE_PROXY" })
        EXPECT_FALSE(NamedControl<QCheckBox>(page, box)->isChecked()) << box;
    for (const char* field : { "IDC_SCRIPT_URL", "IDC_PROXY_ADDRESS", "IDC_PROXY_PORT" })
        EXPECT_FALSE(NamedControl<QWidget>(page, field)->isEnabled()) << field;
    // The user name stays available under automatic detection, unlike the address and port, which
    // belong to the manual way.
    EXPECT_TRUE(NamedControl<QLineEdit>(page, "IDC_PROXY_USER")->isEnabled());

    NamedControl<QCheckBox>(page, "IDC_USE_SCRIPT")->click();
    EXPECT_FALSE(NamedControl<QCheckBox>(page, "IDC_AUTO_DETECT")->isChecked());
    EXPECT_TRUE(NamedControl<QLineEdit>(page, "IDC_SCRIPT_URL")->isEnabled());
    NamedControl<QCheckBox>(page, "IDC_USE_PROXY")->click();
    EXPECT_FALSE(NamedControl<QCheckBox>(page, "IDC_USE_SCRIPT")->isChecked());
    EXPECT_FALSE(NamedControl<QLineEdit>(page, "IDC_SCRIPT_URL")->isEnabled());
}

TEST(ProxyPage, OkChecksTheManualPortAndStoresThePasswordOnlyProtected)
{
    // A manual port has to lie between 1 and 65535, with blanks around it allowed: " 3128 " gives
    // 3128, while 0 and 65536 fall just outside. Without the manual proxy a bad port does not
    // block OK: "99999" is stored as 0, but a usable "81" is kept.
    struct Case {
        bool manual;
        const char* port;
        bool accepted;
        int stored;
    } cases[] = {
        { true, "8080", true, 8080 },
        { true, " 3128 ", true, 3128 },
        { true, "", false, 0 },
        { true, "0", false, 0 },
        { true, "65536", false, 0 },
        { false, "", true, 0 },
        { false, "99999", true, 0 },
        { false, "81", true, 81 },
    };
    for (const auto& c : cases) {
        CStore store;
        COptionsServerPage page(store);
        std::vector<int> shown;
        page.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
        // The fields below are filled even when this box is off and they are disabled; setText
        // works all the same, which is how the last three cases get their port text.
        NamedControl<QCheckBox>(page, "IDC_USE_PROXY")->setChecked(c.manual);
        NamedControl<QLineEdit>(page, "IDC_PROXY_ADDRESS")->setText("proxy.lan");
        NamedControl<QLineEdit>(page, "IDC_PROXY_PORT")->setText(c.port);
        NamedControl<QLineEdit>(page, "IDC_PROXY_USER")->setText("jo");
        NamedControl<QLineEdit>(page, "IDC_PROXY_PASSWORD")->setText("s3cret");
        EXPECT_EQ(page.Apply(), c.accepted) << c.port;
        if (!c.accepted) {
            EXPECT_EQ(shown, std::vector<int> { IDS_PROXY_PORT_RANGE }) << c.port;
            // Nothing may be written on refusal, not even the valid fields. The maps are tested
            // with empty() because looking up a name with [] would itself add an entry.
            EXPECT_TRUE(store.ints.empty() && store.strings.empty() && store.secrets.empty()) << c.port;
            continue;
        }
        EXPECT_EQ(store.ints[u"ProxyServerPort"], c.stored) << c.port;
        EXPECT_EQ(store.ints[u"UseProxyServer"], c.manual ? 1 : 0);
        EXPECT_EQ(store.secrets[u"ProxyServerAuthenticationPswd"], u"s3cret");
        // Searches inside every plain value, so the password would also be found as part of a
        // longer string. On failure the length of the setting's name is printed.
        for (const auto& [name, value] : store.strings)
            EXPECT_EQ(value.find(u"s3cret"), std::u16string::npos) << "in clear under " << name.size();
    }
}

// The source returns the local variable system by reference, so adding a script to it and calling
// UseSystemSettings again plays a change of the system's settings.
TEST(ProxyPage, SystemSettingsFillTheProxyAndAScriptWinsOverIt)
{
    CStore store;
    COptionsServerPage page(store);
    COptionsServerPage::SSystemProxy system;
    system.proxy = std::make_pair(QStringLiteral("proxy1"), QStringLiteral("3128"));
    page.SetSystemProxySource([&] { return system; });
    page.UseSystemSettings();
    EXPECT_TRUE(NamedControl<QCheckBox>(page, "IDC_USE_PROXY")->isChecked());
    EXPECT_EQ(NamedControl<QLineEdit>(page, "IDC_PROXY_ADDRESS")->text(), "proxy1");
    EXPECT_EQ(NamedControl<QLineEdit>(page, "IDC_PROXY_PORT")->text(), "3128");

    system.scriptUrl = QStringLiteral("http://config.lan/proxy.pac");
    page.UseSystemSettings();
    EXPECT_TRUE(NamedControl<QCheckBox>(page, "IDC_USE_SCRIPT")->isChecked());
    EXPECT_FALSE(NamedControl<QCheckBox>(page, "IDC_USE_PROXY")->isChecked());
    EXPECT_EQ(NamedControl<QLineEdit>(page, "IDC_SCRIPT_URL")->text(), "http://config.lan/proxy.pac");
    // The proxy found on the first call stays in its field although the script is now the way in
    // use.
    EXPECT_EQ(NamedControl<QLineEdit>(page, "IDC_PROXY_ADDRESS")->text(), "proxy1");
}

// The look-up is replaced by one that records the address and keeps the callback. The test thus
// decides when an answer comes, and whether the dialog is still there by then.
TEST(ParticipantInformation, AddressesDecideWhatTheDomainNameShows)
{
    SParticipantInfo who;
    who.name = u"<b>Ann</b>";
    who.mayAnnotate = true;
    who.notes = u"room 4";
    who.connectedAt = 1700000000;
    std::vector<QString> looked;
    std::function<void(QString)> answer;
    auto resolver = [&](const QString& address, QObject*, std::function<void(QString)> done) {
        looked.push_back(address);
        // Holds the callback of the latest dialog; each new look-up replaces it.
        answer = std::move(done);
    };
    const QString na = Text(IDS_NOT_IN_MEETING);
    struct Case {
        const char16_t* address;
        QString shownAddress;
        QString domain;
    } cases[] = {
        { u"0.0.0.0", na, na },
        { u"", "", "Unknown" },
        { u"-1", "-1", "Unknown" },
        { u"300.1.1.1", "300.1.1.1", "Unknown" },
        { u"192.0.2.7", "192.0.2.7", "Searching..." },
    };
    for (const auto& c : cases) {
        who.address = c.address;
        CUserInfoDlg dialog(who, true, nullptr, resolver);
        EXPECT_EQ(Label(dialog, "IDC_USER_ADDRESS"), c.shownAddress);
        EXPECT_EQ(dialog.DomainName(), c.domain) << Label(dialog, "IDC_USER_ADDRESS").toStdString();
    }
    EXPECT_EQ(looked, std::vector<QString> { "192.0.2.7" });

    // The answer arrives: a name, or nothing at all.
    auto dialog = std::make_unique<CUserInfoDlg>(who, true, nullptr, resolver);
    EXPECT_EQ(dialog->property("controlId").toInt(), 308);
    EXPECT_EQ(Label(*dialog, "IDC_USER_NAME"), "<b>Ann</b>");
    // Plain text format is what keeps a name with tags in it from being shown as formatted text.
    EXPECT_EQ(NamedControl<QLabel>(*dialog, "IDC_USER_NAME")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Label(*dialog, "IDC_USER_ANNOTATE"), "Yes");
    EXPECT_EQ(Label(*dialog, "IDC_USER_ROLE"), "Meeting Participant");
    EXPECT_EQ(Label(*dialog, "IDC_USER_CONNECTED").count(u':'), 1); // no seconds
    answer(QStringLiteral("desk7.lan"));
    EXPECT_EQ(dialog->DomainName(), "desk7.lan");
    Shoot(*dialog, "participant-308");
    // The new dialog is built before the old one is deleted, and its look-up has replaced the
    // callback by the time the empty answer is given.
    dialog = std::make_unique<CUserInfoDlg>(who, true, nullptr, resolver);
    answer(QString());
    EXPECT_EQ(dialog->DomainName(), "Unknown");
    // A dialog closed before the answer never hears of it.
    dialog = std::make_unique<CUserInfoDlg>(who, true, nullptr, resolver);
    dialog.reset();
    // The stub ignores the object passed along with the callback, so the callback itself has to
    // notice that the dialog is gone. The check is that this call does no harm.
    answer(QStringLiteral("late.lan"));
}

TEST(ParticipantInformation, OutsideAMeetingOnlyNameRightsAndNotesCarryData)
{
    // The second value gives "No" for annotating and the third makes the person the organizer, as
    // the dialog at the end shows. The address could be looked up, so the count of 0 comes from
    // being outside the meeting.
    SParticipantInfo who { u"Bo", false, true, 1700000000, u"10.0.0.2", u"notes" };
    int lookups = 0;
    CUserInfoDlg outside(
        who, false, nullptr, [&](const QString&, QObject*, std::function<void(QString)>) { ++lookups; });
    const QString na = Text(IDS_NOT_IN_MEETING);
    for (const char* name : { "IDC_USER_ROLE", "IDC_USER_CONNECTED", "IDC_USER_ADDRESS", "IDC_USER_DOMAIN" })
        EXPECT_EQ(Label(outside, name), na) << name;
    EXPECT_EQ(Label(outside, "IDC_USER_ANNOTATE"), "No");
    EXPECT_EQ(Label(outside, "IDC_USER_NOTES"), "notes");
    EXPECT_EQ(lookups, 0);
    CUserInfoDlg organizer(who, true, nullptr, [](const QString&, QObject*, std::function<void(QString)>) {});
    EXPECT_EQ(Label(organizer, "IDC_USER_ROLE"), "Meeting Organizer");
}

// Leaves out the resolver, so the dialog does its own look-up. The name found differs between
// machines, so the test asks only that there is one.
TEST(ParticipantInformation, TheRealLookUpNamesTheLoopbackAddress)
{
    SParticipantInfo who { u"Me", true, false, 1700000000, u"127.0.0.1", u"" };
    CUserInfoDlg dialog(who, true);
    ASSERT_TRUE(WaitFor([&] { return dialog.DomainName() != "Searching..."; }));
    EXPECT_NE(dialog.DomainName(), "Unknown");
    EXPECT_FALSE(dialog.DomainName().isEmpty());
}

// The address is handled in two forms: escaped in the label, so its tags appear as characters, and
// unchanged when handed to the opener.
TEST(HyperlinkMessage, TheLinkOpensOnlyFromAClickAndAMarkUpInTheAddressStaysText)
{
    // An address with mark-up in it, as a server name could carry: shown as text, opened whole.
    const QString link = QStringLiteral("http://srv<b>x</b>/Kavro");
    CHyperlinkMsgDlg dialog(QStringLiteral("The meeting has been archived on the server as:\nDemo"), link,
        QStringLiteral("Archive Meeting"));
    std::vector<QString> opened;
    dialog.SetLinkOpener([&](const QString& url) { opened.push_back(url); });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Archive Meeting"));
    auto* message = NamedControl<QLabel>(dialog, "IDC_MESSAGE");
    auto* shown = NamedControl<QLabel>(dialog, "IDC_LINK");
    ASSERT_TRUE(message && shown);
    EXPECT_TRUE(message->text().endsWith(QStringLiteral("Demo")));
    // No details were given, so their label is hidden. isVisibleTo is used because the dialog
    // itself is not shown, and isVisible would be false for any control.
    EXPECT_FALSE(NamedControl<QLabel>(dialog, "IDC_DETAILS")->isVisibleTo(&dialog));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(dialog.IsVisited());
    // Sends the label's own signal, as a click on the link would. Before it nothing may have been
    // opened or marked as visited.
    emit shown->linkActivated(link);
    EXPECT_EQ(opened, std::vector<QString> { link });
    EXPECT_TRUE(dialog.IsVisited());
    EXPECT_TRUE(shown->text().contains(QStringLiteral("&lt;b&gt;"))) << "the address is not read as mark-up";

    CHyperlinkMsgDlg untitled(QStringLiteral("m"), QStringLiteral("http://a/Kavro"), QString());
    EXPECT_FALSE(untitled.windowTitle().isEmpty()) << "without a caption the program's name";
}

TEST(HyperlinkMessage, LinkColoursComeFromTheUsersWebSettingsWhenAllThreeNumbersAreThere)
{
    // Three numbers separated by commas make a colour, and blanks around them are ignored. A
    // number out of range wraps instead of failing: 256 becomes 0, 257 becomes 1 and -1 becomes
    // 255. A missing number or one that is no number gives no colour at all.
    struct Case {
        const char* text;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        { "0,0,128", QColor(0, 0, 128) },
        { " 255 , 16,0", QColor(255, 16, 0) },
        { "256,257,-1", QColor(0, 1, 255) }, // each number modulo 256
        { "0,128", std::nullopt }, // a number missing
        { "a,b,c", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHyperlinkMsgDlg::ParseAnchorColour(QString::fromLatin1(c.text)), c.colour) << c.text;

    QTemporaryDir folder;
    const std::filesystem::path hive = folder.filePath(QStringLiteral("user.hive")).toStdString();
    // Nothing has been written to the hive yet, so this gives the built-in colours: blue for a
    // link and purple for a visited one.
    const CHyperlinkMsgDlg::SLinkColours defaults = CHyperlinkMsgDlg::ReadLinkColours(hive);
    EXPECT_EQ(defaults.link, QColor(0, 0, 255));
    EXPECT_EQ(defaults.visited, QColor(128, 0, 128));
    kavro::CRegistryStore store(hive);
    const std::u16string_view key = u"Software\\Microsoft\\Internet Explorer\\Settings";
    ASSERT_TRUE(store.SetString(key, u"Anchor Color", u"0,0,128"));
    ASSERT_TRUE(store.SetString(key, u"Anchor Color Visited", u"12,34"));
    // Reads by path while store is still open, so SetString has to make its values visible to
    // other readers at once. Each colour falls back by itself: the link takes its stored value
    // while the visited one keeps the default.
    const CHyperlinkMsgDlg::SLinkColours read = CHyperlinkMsgDlg::ReadLinkColours(hive);
    EXPECT_EQ(read.link, QColor(0, 0, 128));
    EXPECT_EQ(read.visited, QColor(128, 0, 128)) << "a value with two numbers is ignored";
}

} // namespace
