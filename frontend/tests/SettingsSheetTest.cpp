// The device settings sheet against a scripted service: what the System and
// Projection pages read, what OK writes, and the commands they send.

#include "FrontendTestSupport.h"
#include "frontend/BTConfigDlg.h"
#include "frontend/DetectDlg.h"
#include "frontend/GeneralSettingsDlg.h"
#include "frontend/OptionsSheet.h"
#include "frontend/PortSettingsDlg.h"
#include "platform/ui/HelpBook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>

using namespace frontend_test;

namespace {

// Gives every test its own application object and scripted service, so stored settings, open slots
// and counters start afresh. The tests script the service first and construct a page or sheet
// afterwards, because the dialogs take their entries and texts from the state they find when they
// are built.
class SettingsSheet : public ::testing::Test {
protected:
    SettingsSheet()
    {
        Application();
        service = app.service;
    }
    // Looks a control up by its numeric id. The cast gives null when the widget with that id is of
    // another class, so T has to match the real control.
    template <typename T> T* Control(CPortSettingsDlg& page, int id) { return qobject_cast<T*>(page.Control(id)); }
    // Collects the texts of the port list in display order, so a comparison checks the sorting and
    // the "(connected)" mark as well as which ports are there.
    QStringList Entries(CPortSettingsDlg& page)
    {
        QStringList texts;
        auto* list = Control<QComboBox>(page, 1079);
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
    // Stores the port for the mouse slot, scripts status 0 for opening it and connects. Call it
    // before building the page that should show the connection. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void OpenMouseSlot(std::int32_t port)
    {
        service->ConfigureSlot(kAppPelsor, false, port);
        service->openStatus[port] = 0;
        app.IsSlotAutodetectAllowed(kSlotMouse);
        ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    }

    CTestProjectionApp app;
    CScriptedService* service = nullptr;
};

TEST_F(SettingsSheet, PortListHasComPortsInOrderAndOneUsbEntryWhenNoReceiverAnswers)
{
    // The ports are given as 5, 1, 3 on purpose: the list must come out as 1, 3, 5 with the USB
    // entry last.
    app.serialPorts = { { 5, u"COM5" }, { 1, u"COM1" }, { 3, u"COM3" } };
    OpenMouseSlot(3);
    CPortSettingsDlg page(app, kAppPelsor);
    EXPECT_EQ(Entries(page), (QStringList { "COM1", "COM3 (connected)", "COM5", "USB" }));
    EXPECT_EQ(page.SelectedPort(), 3);
    EXPECT_EQ(page.CurrentMode(), CPortSettingsDlg::kModeConnectTo);
    EXPECT_EQ(Control<QLabel>(page, 1004)->text(),
        QStringLiteral("Hardware version 6.2 connected to COM3 (ID=0x01,PID=0x00,HID=0x12,CID=0x34)"));

    // Without a configured COM port the lone USB entry is chosen.
    CTestProjectionApp bare;
    // A second application with nothing scripted: no serial ports, no stored port and no receiver
    // that answers. The page then falls back to port 240 and to autodetection.
    CPortSettingsDlg usb(bare, kAppTavrin);
    EXPECT_EQ(Entries(usb), (QStringList { "USB" }));
    EXPECT_EQ(usb.SelectedPort(), 240);
    EXPECT_EQ(usb.CurrentMode(), CPortSettingsDlg::kModeAutodetect);
}

TEST_F(SettingsSheet, OkWithoutChangeWritesNothingAndExtendedCaptureStores255)
{
    service->openStatus = { { 241, 0 }, { 243, 0 } };
    service->ConfigureSlot(kAppTavrin, true, 241);
    COptionsSheet sheet(app, "System Preferences", kAppTavrin);
    ASSERT_EQ(sheet.Pages()->count(), 1) << "no Projection page for capture";
    // The counter is cleared after the sheet is built, so that only writes made by accept() are
    // counted.
    service->writes = 0;
    sheet.accept();
    EXPECT_EQ(service->writes, 0);
    EXPECT_FALSE(sheet.SystemChanged());

    COptionsSheet extended(app, "System Preferences", kAppTavrin);
    CPortSettingsDlg& page = *extended.SystemPage();
    EXPECT_EQ(Entries(page), (QStringList { "USB1", "USB2" })) << "the receivers that answered, none held";
    // Choosing extended capture moves the selection to the last entry, port 243, but OK does not
    // store that number: PortNumber becomes 255 and Autodetect 0.
    Control<QRadioButton>(page, 1032)->setChecked(true);
    EXPECT_EQ(page.SelectedPort(), 243) << "extended capture selects the last entry";
    Control<QCheckBox>(page, 1086)->setChecked(false);
    extended.accept();
    EXPECT_TRUE(extended.SystemChanged());
    EXPECT_EQ(service->dwords[AppSetting(3, "PortNumber")], 255u);
    EXPECT_EQ(service->dwords[AppSetting(3, "Autodetect")], 0u);
    // The low battery choice is stored under application 4, although the sheet was opened for the
    // capture application, whose port settings go under 3.
    EXPECT_EQ(service->dwords[AppSetting(4, "ShowLowBatMsg")], 0u);
    EXPECT_EQ(service->dwords[AppSetting(3, "Autolaunch")], 1u);
    EXPECT_EQ(app.usbSlotsClosed, 1);
}

TEST_F(SettingsSheet, BoardOfTheHidLinkReadsVobrixAndHidesWhatItLacks)
{
    // Device type 51 on port 7 is what makes the page treat the connection as this board. With a
    // plain COM port, the same helper leads to kModeConnectTo in the first test, whereas here the
    // page must come up in autodetect mode.
    service->deviceTypes[7] = 51;
    OpenMouseSlot(7);
    CPortSettingsDlg page(app, kAppPelsor);
    EXPECT_EQ(Control<QLabel>(page, 1004)->text(), QStringLiteral("Vobrix"));
    // The page is never shown, so isVisible() would be false for every control. isHidden() is true
    // only for those the page hid itself.
    for (int id : { 1056, 1032, 1058 })
        EXPECT_TRUE(Control<QWidget>(page, id)->isHidden()) << id;
    EXPECT_EQ(page.CurrentMode(), CPortSettingsDlg::kModeAutodetect);
}

TEST_F(SettingsSheet, DetectDeviceStoresTheChoiceAndReconnectsBothSlots)
{
    app.serialPorts = { { 2, u"COM2" } };
    service->openStatus = { { 2, 0 } };
    CPortSettingsDlg page(app, kAppPelsor);
    // Selects the manual port choice and then entry 0, which is COM2, the only serial port. The
    // click must store port 2 with Autodetect 0 and leave the mouse slot open on 2.
    Control<QRadioButton>(page, 1078)->setChecked(true);
    Control<QComboBox>(page, 1079)->setCurrentIndex(0);
    // Answers a dialog in place of a person. It has to be set before the click, because click()
    // runs the button's handler before it returns.
    app.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    Control<QPushButton>(page, 1081)->click();
    EXPECT_EQ(service->dwords[AppSetting(4, "PortNumber")], 2u);
    EXPECT_EQ(service->dwords[AppSetting(4, "Autodetect")], 0u);
    EXPECT_EQ(app.Slot(kSlotMouse).openPort, 2);
    EXPECT_TRUE(Control<QPushButton>(page, 1085)->isEnabled());
}

TEST_F(SettingsSheet, DetectDeviceConnectsTheReceiverChosenAndThePageAndOkKeepIt)
{
    // Two receivers of different systems; the first is connected and its system stored.
    service->openStatus = { { 241, 0 }, { 243, 0 } };
    // The two receivers report different system versions, 1 and 2, so moving from 241 to 243 is
    // also a change of system.
    service->systemVersions = { { 241, 1 }, { 243, 2 } };
    OpenMouseSlot(241);
    CPortSettingsDlg page(app, kAppPelsor);
    // Checked with ASSERT because index 1 below means port 243 only if the list has exactly these
    // two entries.
    ASSERT_EQ(Entries(page), (QStringList { "USB1 (connected)", "USB2" }));
    Control<QComboBox>(page, 1079)->setCurrentIndex(1);
    app.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    Control<QPushButton>(page, 1081)->click();
    ASSERT_EQ(service->dwords[AppSetting(4, "PortNumber")], 243u);
    ASSERT_EQ(app.Slot(kSlotMouse).openPort, 243);

    // The page shows what was stored and connected, not the receiver it opened with.
    EXPECT_EQ(Entries(page), (QStringList { "USB1", "USB2 (connected)" }));
    EXPECT_EQ(page.SelectedPort(), 243);
    EXPECT_TRUE(Control<QLabel>(page, 1004)->text().contains(QStringLiteral("connected to USB")));

    // OK with another option changed writes the receiver shown, and reports the change.
    Control<QCheckBox>(page, 1086)->setChecked(false);
    ASSERT_TRUE(page.ApplyOptions(false));
    EXPECT_EQ(service->dwords[AppSetting(4, "PortNumber")], 243u);
    EXPECT_TRUE(page.IsModified());
}

TEST_F(SettingsSheet, ProjectionPageKeepsStylusActionsUntilOk)
{
    app.serialPorts = { { 5, u"COM5" } };
    // The mouse slot must be open before the sheet is built, since the Projection page is offered
    // only while it is.
    OpenMouseSlot(5);
    COptionsSheet sheet(app, "System Preferences", kAppPelsor);
    ASSERT_EQ(sheet.Pages()->count(), 2) << "neither pen program nor capture installed: Projection is offered";
    auto* big = sheet.ProjectionPage()->findChild<QComboBox*>("IDC_ACTION_BIG");
    auto* small = sheet.ProjectionPage()->findChild<QComboBox*>("IDC_ACTION_SMALL");
    EXPECT_EQ(big->currentText(), QStringLiteral("Right Click"));
    EXPECT_EQ(small->currentText(), QStringLiteral("Show/Hide Tool Palette"));

    // Restore Default on stored defaults: nothing stored, nothing sent.
    big->setCurrentIndex(1);
    sheet.ProjectionPage()->findChild<QPushButton*>("IDC_RESTORE_DEFAULT")->click();
    service->writes = 0;
    sheet.accept();
    EXPECT_EQ(service->writes, 0);
    // The list of broadcasts is not cleared in this test, so being empty covers the Restore
    // Default click as well as OK.
    EXPECT_TRUE(app.broadcasts.empty());

    COptionsSheet changed(app, "System Preferences", kAppPelsor);
    // Only the small button is changed, yet OK stores both actions: 2 for the small one and the
    // untouched 3 for the big one. The two writes are followed by a single broadcast.
    changed.ProjectionPage()->findChild<QComboBox*>("IDC_ACTION_SMALL")->setCurrentIndex(2);
    changed.accept();
    EXPECT_TRUE(changed.ProjectionChanged());
    EXPECT_EQ(service->dwords[u"PortSettings\\ActionButtonSmall"], 2u);
    EXPECT_EQ(service->dwords[u"PortSettings\\ActionButtonBig"], 3u);
    ASSERT_EQ(app.broadcasts.size(), 1u);
    EXPECT_EQ(app.broadcasts[0], std::make_pair(0x12130005u, 4));

    // Calibrate closes the sheet at once, discarding the pages' choices.
    COptionsSheet calibrate(app, "System Preferences", kAppPelsor);
    calibrate.ProjectionPage()->findChild<QComboBox*>("IDC_ACTION_SMALL")->setCurrentIndex(0);
    service->writes = 0;
    calibrate.ProjectionPage()->findChild<QPushButton*>("IDC_CALIBRATE")->click();
    // Calibrate ends the sheet with Accepted although nothing was saved. A caller therefore has to
    // ask ProjectionChanged() and cannot conclude a change from the result alone.
    EXPECT_EQ(calibrate.result(), QDialog::Accepted);
    EXPECT_FALSE(calibrate.ProjectionChanged());
    EXPECT_EQ(service->writes, 0);
    EXPECT_EQ(app.calibrationRequests, 1);

    // The pen programs installed without the projection choice: no second page.
    app.installed = { kAppTavrin };
    COptionsSheet captureOnly(app, "System Preferences", kAppPelsor);
    EXPECT_EQ(captureOnly.Pages()->count(), 1);
}

TEST_F(SettingsSheet, CaptureProgramsSheetOffersTheProjectionWhileThePenIsAMouse)
{
    // Tools > System Preferences of the capture program asks for application 3.
    app.serialPorts = { { 5, u"COM5" } };
    OpenMouseSlot(5);
    COptionsSheet sheet(app, "System Preferences", kAppTavrin);
    ASSERT_EQ(sheet.Pages()->count(), 2);
    // The page pointer is used below, so the test has to stop here if there is no Projection page.
    ASSERT_NE(sheet.ProjectionPage(), nullptr);
    EXPECT_EQ(sheet.Pages()->tabText(1), QStringLiteral("Projection"));
    EXPECT_EQ(sheet.AppId(), kAppTavrin) << "the System page still edits the capture slot";
    sheet.ProjectionPage()->findChild<QPushButton*>("IDC_CALIBRATE")->click();
    EXPECT_EQ(app.calibrationRequests, 1);

    // Without the mouse slot's receiver there is nothing to calibrate.
    app.CloseSlot(kSlotMouse);
    // Again a new sheet: with the mouse slot closed, only the System page is left.
    COptionsSheet closed(app, "System Preferences", kAppTavrin);
    EXPECT_EQ(closed.Pages()->count(), 1);
}

TEST(StylusPicture, MagentaBecomesTheFaceColourInsideThePictureToo)
{
    QImage picture(4, 1, QImage::Format_RGB32);
    // Pixels 0 and 2 are magenta with a black pixel between them, so replacing only the magenta
    // connected to the left edge would miss pixel 2. Pixel 3 differs from magenta by one step of
    // blue and must stay, which shows that the comparison is exact.
    picture.setPixel(0, 0, 0xFFFF00FF);
    picture.setPixel(1, 0, 0xFF000000);
    picture.setPixel(2, 0, 0xFFFF00FF);
    picture.setPixel(3, 0, 0xFFFF00FE);
    const QImage masked = CGeneralSettingsDlg::MaskedOnFace(picture, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(masked.pixel(0, 0), 0xFFC0C0C0u);
    EXPECT_EQ(masked.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(masked.pixel(2, 0), 0xFFC0C0C0u);
    EXPECT_EQ(masked.pixel(3, 0), 0xFFFF00FEu);
    const QImage builtIn = CGeneralSettingsDlg::StylusPicture(QStringLiteral("/nonexistent"), Qt::gray);
    EXPECT_FALSE(builtIn.isNull()) << "a missing picture file falls back to the built-in one";
}

// Every Help button of the front end's dialogs opens the front end's own help book at the page
// about that dialog, in a window the dialog owns (the dialog is modal: nothing else could be used).
TEST_F(SettingsSheet, HelpButtonsOpenTheFrontEndsBookAtTheirDialogsPage)
{
    ::setenv("KAVRO_HELP_DIR", KAVRO_BIN_DIR "/help", 1);
    app.serialPorts = { { 5, u"COM5" } };
    OpenMouseSlot(5);
    // Clicks the dialog's Help button and returns the title of the page shown, with # and the
    // anchor if there is one. Problems come back as marker texts, so a failed comparison says what
    // was wrong. Title and address are read before the book is closed, and events are pumped so
    // that the next call starts without this window.
    const auto helpOf = [](QWidget& dialog) -> QString {
        auto* help = dialog.findChild<QPushButton*>("ID_HELP");
        if (!help || help->isHidden() || help->property("controlId").toInt() != 57670)
            return QStringLiteral("<no Help button>");
        help->click();
        CHelpBook* book = CHelpBook::Current();
        if (!book || !book->isVisible() || book->parentWidget() != &dialog)
            return QStringLiteral("<no help window over the dialog>");
        const QUrl source = book->Browser().source();
        const QString title = book->Browser().documentTitle()
            + (source.hasFragment() ? QStringLiteral("#") + source.fragment() : QString());
        book->close();
        Pump();
        return title;
    };

    COptionsSheet sheet(app, "System Preferences", kAppPelsor);
    EXPECT_EQ(helpOf(sheet), QStringLiteral("System Preferences#system"));
    // Both pages of the sheet lead to the same help document, and only the anchor follows the
    // current page.
    sheet.Pages()->setCurrentIndex(1);
    EXPECT_EQ(helpOf(sheet), QStringLiteral("System Preferences#projection"));

    CDetectDlg detect(app.Connection(), 0);
    EXPECT_EQ(helpOf(detect), QStringLiteral("When the receiver cannot be found"));
    CBTConfigDlg bluetooth(SDeviceHardwareInfo {});
    EXPECT_EQ(helpOf(bluetooth), QStringLiteral("Bluetooth settings of the receiver"));
    ::unsetenv("KAVRO_HELP_DIR");
}

} // namespace
