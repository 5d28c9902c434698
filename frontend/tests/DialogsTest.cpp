// The front end's popups and dialogs: fading notices, the detection
// dialogs, the hardware test, the system report and the Bluetooth settings
// against the simulated receiver library.

#include "FrontendTestSupport.h"
#include "frontend/AskToCalibrateDlg.h"
#include "frontend/BTConfigDlg.h"
#include "frontend/DetectDlg.h"
#include "frontend/DetectOEMDlg.h"
#include "frontend/DlgSysInfo.h"
#include "frontend/FrontendStrings.h"
#include "frontend/HWDiagnosticsDlg.h"
#include "frontend/MsgDlg.h"
#include "frontend/ProcessLists.h"
#include "frontend/SystemReport.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <thread>

using namespace frontend_test;

// Steps the popups, dialogs and report code through fixed inputs and checks what they show, store
// or send. Popups advance by direct tick calls instead of timers, controls are found by name or
// number, and questions to the user are answered by replaced callbacks, so nothing waits for a
// person. Widgets need Application() to have run first. CScriptedService supplies settings and
// diagnoses, temporary folders replace the system's files, and the simulated Bluetooth receiver is
// shared state that the SBluetooth fixture sets and clears around each of its tests.
TEST(Popup, FadesInByItsTicksStaysItsTimeAndFadesOutToClose)
{
    Application();
    auto* popup = new CMsgDlg("text", 5000);
    bool closed = false;
    QObject::connect(popup, &CSpecialPopupDialog::closedItself, [&] { closed = true; });
    popup->Start();
    EXPECT_EQ(popup->Opacity(), 1);
    // Integer division cuts the steps: 25 after the first tick, 229 after the ninth. The tenth
    // reaches exactly 255 and ends the fade.
    for (int i = 1; i < 10; ++i) {
        popup->FadeInTick();
        EXPECT_EQ(popup->Opacity(), i * 255 / 10);
    }
    popup->FadeInTick();
    EXPECT_EQ(popup->Opacity(), 255);
    EXPECT_FALSE(popup->IsFadingIn());
    EXPECT_TRUE(popup->IsWaitingVisible());
    popup->VisibleElapsed();
    for (int i = 0; i < 9 && !closed; ++i)
        popup->FadeOutTick();
    EXPECT_FALSE(closed) << "still above 10 after nine steps";
    popup->FadeOutTick();
    EXPECT_TRUE(closed);
    Pump();

    // Visible time 0: opaque until destroyed.
    CMsgDlg stays("text", 0);
    stays.Start();
    for (int i = 0; i < 10; ++i)
        stays.FadeInTick();
    EXPECT_EQ(stays.Opacity(), 255);
    EXPECT_FALSE(stays.IsWaitingVisible());
    EXPECT_FALSE(stays.IsFadingOut());
}

TEST(Popup, SitsFivePixelsInsideTheWorkAreaWhenTheTaskbarIsBelow)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size(200, 60);
    // x is 1024 - 200 - 5 = 819 and y is 738 - 60 - 5 = 673, from the work area's lower edge.
    EXPECT_EQ(CSpecialPopupDialog::PlaceLowerRight(screen, QRect(0, 0, 1024, 738), size), QPoint(819, 673));
    // A taskbar at the side: the screen's corner.
    EXPECT_EQ(CSpecialPopupDialog::PlaceLowerRight(screen, QRect(60, 0, 964, 768), size), QPoint(819, 703));
}

TEST(DetectDialog, IsCentredAndStoresItsCheckBoxHoweverItCloses)
{
    Application();
    // x is (1024 - 440) / 2 = 292. y lies 20 above the true centre: (768 - 160) / 2 = 304, less
    // 20.
    EXPECT_EQ(CDetectDlg::CentredPosition(QRect(0, 0, 1024, 768), QSize(440, 160)), QPoint(292, 284));

    CScriptedService service;
    CDetectDlg dialog(&service, 0);
    auto* notify = dialog.findChild<QCheckBox*>("IDC_DETECT_NOTIFY");
    EXPECT_TRUE(notify->isChecked()) << "absent setting: on";
    notify->setChecked(false);
    // Setup closes the dialog with the same result as a cancel, so a caller tells the two apart by
    // IsSetupRequested.
    dialog.findChild<QPushButton*>("IDC_DETECT_SETUP")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsSetupRequested());
    // The unchecked box is stored as 0 although the dialog was rejected; the second dialog reads
    // it back from the same service.
    EXPECT_EQ(service.dwords[u"PortSettings\\DetectFailNotification"], 0u);

    CDetectDlg oem(&service, CDetectDlg::kOEMNoSetup);
    // isHidden is asked because the dialog is not shown: isVisible would be false for its children
    // whether hidden or not.
    EXPECT_TRUE(oem.findChild<QPushButton*>("IDC_DETECT_SETUP")->isHidden());
    EXPECT_FALSE(oem.findChild<QCheckBox*>("IDC_DETECT_NOTIFY")->isChecked());
}

TEST(DeviceDialogs, NameTheReceiverByTheSuitesName)
{
    Application();
    CScriptedService service;
    CDetectDlg detect(&service, 0);
    CDetectOEMDlg oem;
    CAskToCalibrateDlg calibrate([] {});
    SDeviceHardwareInfo hardware {};
    CBTConfigDlg bluetooth(hardware);
    struct Case {
        QWidget* dialog;
        const char* control; // null: the caption
        const char* text;
    };
    const Case cases[] = {
        { &detect, nullptr, "Detect Kavro Receiver" },
        { &detect, "IDC_DETECT_TEXT", "A Kavro receiver could not be found." },
        { &oem, nullptr, "Detect Kavro Receiver" },
        { &calibrate, "IDC_ASK_TEXT", "Would you like to calibrate the Kavro system now?" },
        { &bluetooth, nullptr, "Kavro Receiver Bluetooth Wireless System Configuration Settings" },
    };
    for (const Case& c : cases) {
        QString text = c.dialog->windowTitle();
        if (c.control) {
            auto* label = c.dialog->findChild<QLabel*>(c.control);
            ASSERT_NE(label, nullptr) << c.control;
            text = label->text();
        }
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << text.toStdString();
    }
}

TEST(HardwareDiagnostics, ExtendedCaptureTestsBothReceiversAndNoServiceReadsMinusOne)
{
    Application();
    CScriptedService service;
    // The key is the port times ten plus the receiver's number from 0: 2550 and 2551 are the two
    // receivers of port 255, 2410 below the single one of 241.
    service.diagnoses[2550] = { 1, 2, 3 };
    service.diagnoses[2551] = { 4, 5, 6 };
    CHWDiagnosticsDlg extended(&service, 255);
    extended.RunTest();
    // Of the three numbers the first tells of the sensors and the second of the link, where 1
    // alone means working here: 2 and 5 read as no link, 4 as not all sensors. The third is
    // printed as the fault count.
    EXPECT_EQ(extended.Text(),
        QStringLiteral("Hardware diagnostics results for the device 1: 1, 2, 3\n"
                       "Sensors: all answer. Link to the computer: does not work. Faults found: 3.\n"
                       "Hardware diagnostics results for the device 2: 4, 5, 6\n"
                       "Sensors: not all answer. Link to the computer: does not work. Faults found: 6.\n\n"
                       "Provide this information to technical support if it has been requested."));
    EXPECT_TRUE(extended.findChild<QPushButton*>("IDC_DIAG_TEST")->isHidden());
    EXPECT_TRUE(extended.findChild<QPushButton*>("IDCANCEL")->isEnabled());

    CHWDiagnosticsDlg alone(nullptr, 4);
    alone.RunTest();
    EXPECT_TRUE(alone.Text().startsWith(QStringLiteral("Hardware diagnostics results: -1, -1, -1\n"
                                                       "The test did not run: the device service gave no results for "
                                                       "this receiver.\n")))
        << alone.Text().toStdString();

    // What the simulated receiver answers: everything works.
    service.diagnoses[2410] = { 1, 1, 0 };
    CHWDiagnosticsDlg usb(&service, 241);
    usb.RunTest();
    EXPECT_TRUE(usb.Text().startsWith(QStringLiteral("Hardware diagnostics results: 1, 1, 0\n"
                                                     "Sensors: all answer. Link to the computer: works. Faults found: "
                                                     "0.\n")))
        << usb.Text().toStdString();
    EXPECT_EQ(CHWDiagnosticsDlg::PortName(5), QStringLiteral("COM5"));
    EXPECT_EQ(CHWDiagnosticsDlg::PortName(241), QStringLiteral("USB"));
}

TEST(SystemReport, MemoryAboveFourGigabytesIsReportedWhole)
{
    char pattern[] = "/tmp/kpelsor-proc.XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    // The temporary stream is closed at the end of its statement, so the text is in the file
    // before the report reads it. The available amount is 2 to the 33rd, which a 32-bit integer
    // would cut to 0.
    std::ofstream(root + "/meminfo") << "MemTotal:       67108864 kB\nMemFree:         1000 kB\n"
                                        "MemAvailable:   8589934592 kB\n";
    std::ofstream(root + "/mounts") << "proc /proc proc rw 0 0\n/dev/root / ext4 rw 0 0\n/dev/root /mnt ext4 rw 0 0\n";
    CSystemReport report(root);
    std::uint64_t total = 0, available = 0;
    ASSERT_TRUE(report.ReadMemory(total, available));
    EXPECT_EQ(total, 67108864u);
    EXPECT_EQ(available, 8589934592ull);
    EXPECT_EQ(report.LocalDisks().size(), 1u) << "one row per disk, none for /proc";
    EXPECT_EQ(CSystemReport::FormatKilobytes(8589934592ull, false), u"8589934592 KB");
    EXPECT_EQ(CSystemReport::FormatKilobytes(12, true), u"12 Ko");
    const auto rows = report.SystemRows(false);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[2].item, u"Total Physical Memory");
    EXPECT_EQ(rows[2].value, u"67108864 KB");
    EXPECT_EQ(rows[4].item, u"Available Space on /");
    std::filesystem::remove_all(root);
}

// The mounts file is read as any other: a test root or a changed kernel may give anything, and
// only a whole octal escape is undone.
TEST(SystemReport, MountPathsUndoOnlyWholeOctalEscapes)
{
    // Octal 040 is 32, a space, and 134 is 92, the backslash. The others stay as written: 9 and 8
    // are no octal digits, 04 ends one digit short, and a lone backslash has nothing after it to
    // read.
    const struct {
        const char* written;
        const char* path;
    } cases[] = {
        { "/mnt/a\\040b", "/mnt/a b" },
        { "/mnt/x\\134y", "/mnt/x\\y" },
        { "/mnt/\\9xy", "/mnt/\\9xy" },
        { "/mnt/\\08x", "/mnt/\\08x" },
        { "/mnt/\\04", "/mnt/\\04" },
        { "\\", "\\" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSystemReport::UnescapeMountPath(c.written), c.path) << c.written;
}

TEST(SystemInformation, ListsTheComputerAndTheProgramFiles)
{
    Application();
    char pattern[] = "/tmp/kpelsor-bin.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    std::ofstream(folder / "libMordax.so") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    // Programs of the build beside the suite's: a test program, a stand-in, a layer library.
    for (const char* other : { "Pelsor", "pen_capture_standin", "KavroWebSite", "libkavro_base.so" }) {
        std::ofstream(folder / other) << "x";
        // These get the execute bit and libMordax.so does not, yet the list takes Pelsor and
        // libMordax.so: the choice rests on the names, not on the permission.
        std::filesystem::permissions(folder / other, std::filesystem::perms::owner_all);
    }
    CDlgSysInfo dialog(nullptr, QString::fromStdString(folder.string()));
    EXPECT_GE(dialog.SystemList()->topLevelItemCount(), 4);
    EXPECT_EQ(dialog.SystemList()->topLevelItem(0)->text(0), QStringLiteral("Operating System"));
    ASSERT_EQ(dialog.ApplicationList()->topLevelItemCount(), 2) << "the suite's own files only";
    EXPECT_EQ(dialog.ApplicationList()->topLevelItem(0)->text(0), QStringLiteral("Pelsor"));
    EXPECT_EQ(dialog.ApplicationList()->topLevelItem(1)->text(0), QStringLiteral("libMordax.so"));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(dialog.ApplicationList()->topLevelItem(row)->text(1), QStringLiteral("1.0.0.0"));
        EXPECT_FALSE(dialog.ApplicationList()->topLevelItem(row)->text(2).isEmpty());
    }
    std::filesystem::remove_all(folder);
}

TEST(ProcessLists, NamesMatchWholeWithoutRegardToCaseAndCloseAsksTheProgramToEnd)
{
    char pattern[] = "/tmp/kpelsor-proc.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    const auto program = folder / "KavroPenProbe";
    std::filesystem::copy_file("/bin/sleep", program);
    auto child = kavro::CProcess::Start(program, { "30" });
    ASSERT_TRUE(child);
    pid_t pid = 0;
    // The name appears only once the child runs the new program, so the search is repeated up to
    // 100 times at 10 ms, about a second.
    for (int i = 0; i < 100 && !FindProcessByName("kavropenprobe", pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pid, child->Id());
    EXPECT_FALSE(FindProcessByName("KavroPen", pid)) << "a part of the name is no match";
    // A failed search also clears pid, so an old id is not left behind.
    EXPECT_EQ(pid, 0);
    // Cut at 100, the wanted name is the letter x alone and matches nothing; the real name at its
    // end is lost.
    EXPECT_FALSE(FindProcessByName(std::string(150, 'x') + "KavroPenProbe", pid)) << "cut at 100 characters";
    // The child is reaped by the test's own wait, so the name is gone once it ends.
    std::thread reaper([&] { child->Wait(5000); });
    EXPECT_TRUE(CloseProcessByName("KAVROPENPROBE", 5000));
    reaper.join();
    std::filesystem::remove_all(folder);
}

namespace {

// Starts each test with a receiver whose name holds a line break and whose security mode is 1. The
// destructor takes it away again, as the simulated receiver outlives the fixture.
struct SBluetooth : ::testing::Test {
    SBluetooth()
    {
        Application();
        SSimulatedBtReceiver receiver;
        receiver.friendlyName = "Room\r\n12";
        receiver.securityMode = 1;
        SetSimulatedBtReceiver(receiver);
    }
    ~SBluetooth() override { SetSimulatedBtReceiver(std::nullopt); }
    std::unique_ptr<CBTConfigDlg> Open(std::uint32_t deviceType = 1)
    {
        SDeviceHardwareInfo hardware;
        // Byte 12 of the hardware record is where the dialog finds the device type; 16 makes it
        // the small receiver with the short name limit.
        hardware.bytes[12] = static_cast<std::uint8_t>(deviceType);
        auto dialog = std::make_unique<CBTConfigDlg>(hardware);
        // Both callbacks replace modal boxes that would block the test. They hold this, so the
        // dialog must not outlive the fixture.
        dialog->message = [this](unsigned text, unsigned) { messages.push_back(text); };
        dialog->askRetry = [this] {
            ++retries;
            // Refusing the retry lets the connect sequence end with no receiver present.
            return false;
        };
        return dialog;
    }
    std::vector<unsigned> messages;
    int retries = 0;
};

TEST_F(SBluetooth, ConnectReadsTheReceiverAndApplyWritesItsSettings)
{
    auto dialog = Open();
    dialog->RunConnectSequence();
    ASSERT_TRUE(dialog->IsConnected());
    EXPECT_EQ(dialog->NameText(), QStringLiteral("Room12")) << "line breaks removed";
    auto* encryption = qobject_cast<QCheckBox*>(dialog->Control(365));
    EXPECT_TRUE(encryption->isChecked());
    EXPECT_FALSE(encryption->isEnabled()) << "security mode 1: encryption shown but not changeable";
    // Control 371 starts a connection: it is off here, once connected, and stays on in the test
    // without a receiver.
    EXPECT_FALSE(dialog->Control(371)->isEnabled());
    EXPECT_TRUE(dialog->Control(367)->isEnabled());

    // A passkey is sent only with authentication required.
    dialog->askPin = [](const QString&) { return std::optional<QString>("123456"); };
    dialog->ChangePin();
    // The entered passkey has six digits; four are kept, which is why four stars show here and
    // 1234 arrives below.
    EXPECT_EQ(dialog->PinText(), QStringLiteral("****"));
    dialog->askName = [](const QString&, int) { return std::optional<QString>("Lab"); };
    dialog->ChangeName();
    dialog->SetDiscoverable(false);
    // The passkey is held back but kept in the dialog, so the second apply, with authentication
    // on, still sends it. The security mode then goes from 1 to 3.
    dialog->ApplyNewSettings();
    auto written = SimulatedBtReceiver();
    EXPECT_EQ(written->friendlyName, "Lab");
    EXPECT_FALSE(written->discoverable);
    EXPECT_EQ(written->securityMode, 1);
    EXPECT_TRUE(written->pin.empty());
    EXPECT_EQ(messages.back(), frontend_strings::kBtApplied);

    dialog->SetAuthentication(true);
    dialog->ApplyNewSettings();
    written = SimulatedBtReceiver();
    EXPECT_EQ(written->securityMode, 3);
    EXPECT_EQ(written->pin, "1234");
}

TEST_F(SBluetooth, TheAppliedNoticeInformsAndFailuresWarn)
{
    struct Case {
        unsigned text;
        unsigned caption;
        QMessageBox::Icon icon;
    } cases[] = {
        { frontend_strings::kBtApplied, frontend_strings::kBtSetupComplete, QMessageBox::Information },
        { frontend_strings::kBtSetNameFailed, frontend_strings::kBtError, QMessageBox::Warning },
        { frontend_strings::kBtInitFailed, frontend_strings::kBtConnectionFailure, QMessageBox::Warning },
    };
    for (const auto& c : cases) {
        // Made directly and not through Open, which would replace the very callback under test.
        CBTConfigDlg dialog { SDeviceHardwareInfo {} };
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QString caption;
        // message blocks in the box's own event loop, so the reader has to be queued beforehand.
        // It runs inside that loop, notes icon and caption, and accepts the box to let message
        // return. If no box came up, shown stays NoIcon and the checks fail.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->icon();
                caption = box->windowTitle();
                box->accept();
            }
        });
        dialog.message(c.text, c.caption);
        EXPECT_EQ(caption, FrontendString(c.caption)) << c.text;
        EXPECT_EQ(shown, c.icon) << c.text;
    }
}

TEST_F(SBluetooth, NoReceiverAsksToRetryAndLeavesOnlyConnect)
{
    SetSimulatedBtReceiver(std::nullopt);
    auto dialog = Open();
    dialog->RunConnectSequence();
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(dialog->IsConnected());
    EXPECT_TRUE(dialog->Control(371)->isEnabled());
    for (int id : { 362, 363, 364, 366, 367 })
        EXPECT_FALSE(dialog->Control(id)->isEnabled()) << id;
}

TEST_F(SBluetooth, FailuresStopTheApplyAtTheirStepAndShortNamesForTheSmallReceiver)
{
    auto dialog = Open(16);
    dialog->RunConnectSequence();
    int maxLength = 0;
    // The callback is told the limit of 8 but returns 11 characters, so the dialog has to cut the
    // name itself: ABCDEFGH.
    dialog->askName = [&](const QString&, int max) {
        maxLength = max;
        return std::optional<QString>("ABCDEFGHIJK");
    };
    dialog->ChangeName();
    EXPECT_EQ(maxLength, 8);
    EXPECT_EQ(dialog->NameText(), QStringLiteral("ABCDEFGH"));

    auto receiver = *SimulatedBtReceiver();
    // Changed after the connection, so that connecting works and only the writing fails.
    receiver.writesSucceed = false;
    SetSimulatedBtReceiver(receiver);
    dialog->ApplyNewSettings();
    // The whole list is compared: the name's failure gives the single message, and neither a later
    // step nor the applied notice adds another.
    EXPECT_EQ(messages, (std::vector<unsigned> { frontend_strings::kBtSetNameFailed }));
}

} // namespace
