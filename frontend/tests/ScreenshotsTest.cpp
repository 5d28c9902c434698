// Pictures of the front end's main dialogs as a person sees them, written
// when KAVRO_SCREENSHOT_DIR names a folder (run under an X server or Xvfb);
// skipped otherwise.

#include "FrontendTestSupport.h"
#include "frontend/AskToCalibrateDlg.h"
#include "frontend/BTConfigDlg.h"
#include "frontend/DetectDlg.h"
#include "frontend/DlgSysInfo.h"
#include "frontend/HWDiagnosticsDlg.h"
#include "frontend/MsgDlg.h"
#include "frontend/OptionsSheet.h"
#include "frontend/SystemCnxStatusDlg.h"

#include <QTabWidget>

using namespace frontend_test;

namespace {

// Shows the widget and pumps events before grabbing it, so that pending layout and painting are
// done first. The folder is read from the environment again here, so the caller must already have
// checked that the variable is set. The name becomes the file name: detect is written as
// detect.png.
void Save(QWidget& widget, const char* name)
{
    widget.show();
    Pump();
    widget.grab().save(QString::fromLocal8Bit(std::getenv("KAVRO_SCREENSHOT_DIR")) + "/" + name + ".png");
}

} // namespace

TEST(Screenshots, MainDialogsOfTheFrontEnd)
{
    if (!std::getenv("KAVRO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "KAVRO_SCREENSHOT_DIR not set";
    Application();
    CTestProjectionApp app;
    CScriptedService* service = app.service;
    app.serialPorts = { { 1, u"COM1" }, { 3, u"COM3" } };
    service->ConfigureSlot(kAppPelsor, false, 241);
    service->openStatus = { { 241, 0 }, { 242, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    app.ConnectSlot(kSlotMouse, false, true);

    COptionsSheet sheet(app, "System Preferences", kAppPelsor);
    Save(sheet, "settings-system");
    sheet.Pages()->setCurrentIndex(1);
    Save(sheet, "settings-projection");

    CDetectDlg detect(service, 0);
    Save(detect, "detect");
    service->diagnoses[2410] = { 0, 12, 3 };
    CHWDiagnosticsDlg diagnostics(service, 241);
    diagnostics.RunTest();
    Save(diagnostics, "diagnostics");
    CDlgSysInfo info;
    Save(info, "system-information");

    SSimulatedBtReceiver receiver;
    receiver.friendlyName = "Room 12 board";
    receiver.securityMode = 3;
    // The receiver has to be in place before the dialog below looks for one. Security mode 3 is
    // SECURITY_BOTH.
    SetSimulatedBtReceiver(receiver);
    CBTConfigDlg bluetooth(SDeviceHardwareInfo {});
    bluetooth.RunConnectSequence();
    Save(bluetooth, "bluetooth");
    // The simulated receiver is shared by the whole process, so it is taken away again before a
    // later test can find it.
    SetSimulatedBtReceiver(std::nullopt);

    CAskToCalibrateDlg ask({});
    ask.Start();
    // The fade is stepped by hand, so the picture does not depend on how much time a timer was
    // given.
    for (int i = 0; i < 10; ++i)
        ask.FadeInTick();
    Save(ask, "popup-ask-to-calibrate");
    CSystemCnxStatusDlg progress(0, {});
    progress.SetText("Looking for System on USB Port.");
    progress.Start();
    for (int i = 0; i < 4; ++i)
        progress.FadeInTick();
    Save(progress, "popup-connecting");
}
