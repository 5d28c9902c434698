// The main frame's capture set-up: whiteboard or flipchart, the calibration
// of the capture area and of the shortcut strip (their dialogs take the
// board's pen samples while they run), the question to calibrate an
// uncalibrated board, the reseller's pen hook, and the commands that find the
// device system and open its preferences.

#include "capture/calibration/CalStripDlg.h"
#include "capture/calibration/CalibrationDataBase.h"
#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/FlipChartCalibrDlg.h"
#include "capture/calibration/InitialModeSelectionDlg.h"
#include "capture/calibration/OnePodCalibrationDlg.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/ViewCommandTable.h"
#include "capture/view/WB2View.h"
#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "common/OEMInfo.h"
#include "platform/base/RoundToInt.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using namespace tavrin_res;

namespace {

// Boards whose size and mode come from the reseller's library: no capture set-up commands, no strip.
constexpr std::uint32_t kOemBoardFromLibrary = 0x800000;
constexpr std::uint32_t kOemWhiteboardNumber = 9204;
constexpr std::uint32_t kOemFlipchartNumber = 9205;
// Hardware of this kind gets no flipchart mode, no capture area calibration from the menu and no
// shortcut strip: IsFlipchartPossible and IsStripPossible both refuse it.
constexpr std::uint32_t kBoardSizeReportingKind = 2;
constexpr int kOemEventSize = 44;
constexpr std::uint32_t kCaptureAppId = 3;
constexpr UINT kPrintPageCommand = 32785;
// The views redraw what shows the device state.
constexpr int kDeviceStateHint = 108;
// The tools a document named on the command line starts with: marker colour 4,
// marker width 6, highlighter colour 1, highlighter width 60, eraser 100.
constexpr UINT kDefaultToolCommands[] = { 1618, 1558, 1621, 1583, 1629 };

constexpr const char16_t* kBoardOptions = u"Board Options";
constexpr const char16_t* kDocCamDetected = u"DocCamDetected";

CString CaptureSetupText(unsigned id) { return CStringTable::Instance().Get(id); }

} // namespace

// The state of the capture set-up, and the main window as the dialogs see it.
class CWB2MainFrame::CCaptureSetup : public ICaptureCalibrationHost {
public:
    // Keeps only a reference to the frame, which also owns this object, so the reference stays
    // valid as long as the object is reached through the frame.
    explicit CCaptureSetup(CWB2MainFrame& frame)
        : m_frame(frame)
    {
    }
    void SetCalibrationDialog(HWND dialog) override { m_frame.SetCalibrationDialog(dialog); }
    bool PassPenEventToOem(int event, SPenSample& sample, int* result) override
    {
        return m_frame.PassPenEventToOem(event, sample, result);
    }
    // Converts in place: x and y go in as pen coordinates and come out as board coordinates.
    bool TransformToBoard(double& x, double& y) const override { return m_frame.m_calibration.TransformPoint(&x, &y); }
    const COEMInfo* OemInfo() const override { return m_frame.OemInfo(); }

    CWB2MainFrame& m_frame;
    // One flag per mode, so the user is asked at most once for each. Opening a session on the
    // stitched port clears the whiteboard flag again.
    bool m_askedWhiteboard = false;
    bool m_askedFlipchart = false;
    // True while any calibration dialog is up. It stops a second one from starting, disables the
    // strip commands and makes HandleDeviceButtonWhileCalibrating swallow the device buttons.
    bool m_calibrating = false;
    // The whiteboard wizard while it runs: device buttons cancel it.
    COnePodCalibrationDlg* m_runningWizard = nullptr;
    // The strip button a stroke began on (0: the stroke draws).
    int m_stripButton = 0;
};

// Null when there is no application object or it has no reseller data, so callers must test the
// result.
const COEMInfo* CWB2MainFrame::OemInfo() const
{
    const IMainFrameApp* app = MainFrameApp();
    return app ? app->GetOEMInfo() : nullptr;
}

bool CWB2MainFrame::HasOemFeature(std::uint32_t bits) const
{
    const COEMInfo* oem = OemInfo();
    return oem && oem->HasFeature(bits);
}

// An empty list means that nothing is to be removed. The test is on the library feature alone, not
// on the connected device.
std::vector<UINT> CWB2MainFrame::CaptureCommandsRemovedByOem() const
{
    if (!HasOemFeature(kOemBoardFromLibrary))
        return {};
    return { ID_CAPTURE_WHITEBOARD, ID_CAPTURE_FLIPCHART, ID_CALIBRATE_CAPTURE_AREA, ID_ENABLE_SHORTCUT_STRIP,
        ID_CALIBRATE_SHORTCUT_STRIP };
}

// Creates m_captureSetup, which IsStripPossible, IsCalibrating, the calibration methods and the
// pen strip code dereference without a test, so this has to run before any of them.
bool CWB2MainFrame::MapCaptureCommands()
{
    m_captureSetup = std::make_shared<CCaptureSetup>(*this);
    MapCommand(ID_CAPTURE_WHITEBOARD, [this] { SetCaptureMode(true); });
    MapCommand(ID_CAPTURE_FLIPCHART, [this] { SetCaptureMode(false); });
    MapUpdateCommandUI(ID_CAPTURE_WHITEBOARD, [this](CCmdUI* ui) {
        // Whiteboard needs only an open session, while flipchart and the calibration command also
        // depend on the hardware kind and the port.
        ui->Enable(m_deviceSession->IsOpen());
        ui->SetCheck(m_calibration.IsWhiteboard());
    });
    MapUpdateCommandUI(ID_CAPTURE_FLIPCHART, [this](CCmdUI* ui) {
        ui->Enable(IsFlipchartPossible());
        ui->SetCheck(!m_calibration.IsWhiteboard());
    });
    MapCommand(ID_CALIBRATE_CAPTURE_AREA, [this] { CalibrateCaptureArea(); });
    MapUpdateCommandUI(ID_CALIBRATE_CAPTURE_AREA, [this](CCmdUI* ui) {
        // One command serves both modes, so its text follows the current mode, as does the dialog
        // that CalibrateCaptureArea opens.
        ui->SetText(CaptureSetupText(m_calibration.IsWhiteboard() ? IDS_CALIBRATE_CAPTURE_AREA : IDS_FLIPCHART_SETUP));
        ui->Enable(IsFlipchartPossible());
    });
    MapCommand(ID_DETECT_SYSTEM, [this] { DetectSystem(); });
    MapUpdateCommandUI(ID_DETECT_SYSTEM, [this](CCmdUI* ui) { ui->Enable(!m_deviceSession->IsOpen()); });
    MapCommand(ID_SYSTEM_PREFERENCES, [this] {
        // The message goes out only if the other application has a window, and carries this
        // window's handle as its parameter.
        if (FindAppWindow(kAppPelsor) != 0)
            CInterAppComm::Instance().PostToApp(
                kAppPelsor, MakeInterAppWParam(kCmdOpenDeviceSettings, kCaptureAppId), std::int32_t(m_hWnd));
    });
    MapUpdateCommandUI(ID_SYSTEM_PREFERENCES, [](CCmdUI* ui) { ui->Enable(TRUE); });
    MapCommand(ID_CALIBRATE_SHORTCUT_STRIP, [this] { CalibrateShortcutStrip(); });
    MapUpdateCommandUI(ID_CALIBRATE_SHORTCUT_STRIP, [this](CCmdUI* ui) { ui->Enable(IsStripPossible()); });
    MapCommand(ID_ENABLE_SHORTCUT_STRIP, [this] {
        if (CWBDoc* doc = GetActiveDoc()) {
            doc->SetShortcutStripEnabled(!doc->IsShortcutStripEnabled());
            doc->UpdateAllViews(0, 0);
        }
    });
    MapUpdateCommandUI(ID_ENABLE_SHORTCUT_STRIP, [this](CCmdUI* ui) {
        CWBDoc* doc = GetActiveDoc();
        // The strip can be switched on only once it has a place: with an empty rectangle there is
        // nothing to tap, and calibrating the strip has to come first.
        ui->Enable(doc && IsStripPossible() && !doc->GetStripRect().IsRectEmpty());
        ui->SetCheck(doc && doc->IsShortcutStripEnabled());
    });
    return true;
}

bool CWB2MainFrame::IsFlipchartPossible() const
{
    return m_deviceSession->IsOpen() && m_deviceSession->HardwareKind() != kBoardSizeReportingKind
        && m_deviceSession->SessionPort() != CDeviceSession::kStitchedPort;
}

// The m_calibrating test also keeps the strip commands disabled while a calibration dialog runs.
bool CWB2MainFrame::IsStripPossible() const
{
    // The strip is printed on a whiteboard the receiver captures; boards of
    // their own size or a reseller's have none.
    return m_deviceSession->IsOpen() && m_calibration.IsWhiteboard() && !m_captureSetup->m_calibrating
        && m_deviceSession->HardwareKind() != kBoardSizeReportingKind && !m_deviceSession->IsOEMBoard();
}

bool CWB2MainFrame::IsCalibrating() const { return m_captureSetup->m_calibrating; }

// Tolerates a missing session or document. The pens are lifted before the views redraw, so that no
// contact of a closed session is still counted as down.
void CWB2MainFrame::RefreshDeviceState()
{
    // A closed session's pens send no lifts.
    if (m_deviceSession && !m_deviceSession->IsOpen())
        m_penContact.LiftAll();
    if (CWBDoc* doc = GetActiveDoc())
        doc->UpdateAllViews(kDeviceStateHint, 0);
}

// For a page 1024 wide and 768 high the value is 768 * 65536 + 1024 = 50332672 (0x03000400). Each
// side has 16 bits, so one above 65535 would lose its upper part.
void CWB2MainFrame::AnnouncePageSize(int width, int height)
{
    // The tool palette follows the page the board shows: height in the high half, width in the low.
    const std::uint32_t size = (std::uint32_t(height) << 16) | (std::uint32_t(width) & 0xFFFF);
    CInterAppComm::Instance().PostToApp(
        kAppToolPalette, MakeInterAppWParam(kCmdPageNotice, 0), static_cast<std::int32_t>(size));
}

// Pushes the current geometry's size outwards: to the settings and to the active document. The
// size is rounded to whole units and the rectangle starts at 0, 0. Without a size nothing changes.
void CWB2MainFrame::AnnounceBoardRect()
{
    double width = 0, height = 0;
    if (!GetCaptureBoardSize(width, height))
        return;
    // The size is saved only for a calibrated board, but the document is told in either case.
    const CRect board(0, 0, RoundToInt(width), RoundToInt(height));
    // The next start shows this board from its first page on, before its device session opens.
    if (m_calibration.IsEnabled())
        SaveBoardRectSettings(board.Width(), board.Height());
    if (CWBDoc* doc = GetActiveDoc())
        doc->SetBoardRect(board);
}

// Returns false and leaves width and height untouched unless all four edges are stored and the
// size they give is plausible.
bool CWB2MainFrame::ReadStoredBoardSize(double& width, double& height) const
{
    const IMainFrameApp* app = MainFrameApp();
    if (!app)
        return false;
    // The edges start at the lowest int, and one that still has this value after the reads counts
    // as missing. Zero could not serve, since it is a normal upper left corner.
    constexpr int kAbsent = std::numeric_limits<int>::min();
    int rect[4] = { kAbsent, kAbsent, kAbsent, kAbsent };
    const char16_t* const names[4]
        = { u"CurrentUpperLeftX", u"CurrentUpperLeftY", u"CurrentLowerRightX", u"CurrentLowerRightY" };
    for (int i = 0; i < 4; ++i)
        app->ReadIntSetting(kBoardOptions, names[i], rect[i]);
    if (std::find(std::begin(rect), std::end(rect), kAbsent) != std::end(rect))
        return false;
    // Only a size a capture geometry could have: anything else is not a board this program stored.
    const double storedWidth = double(rect[2]) - rect[0], storedHeight = double(rect[3]) - rect[1];
    // The stored sides were rounded to whole units, so the limits are widened to whole units too.
    // With a minimum of 10.4, a board of that size would be stored as 10, and floor lets it pass.
    if (storedWidth < std::floor(kMinBoardSide) || storedWidth > std::ceil(kMaxBoardWidth)
        || storedHeight < std::floor(kMinBoardSide) || storedHeight > std::ceil(kMaxBoardHeight))
        return false;
    width = storedWidth;
    height = storedHeight;
    return true;
}

// Choosing the mode already set does nothing, so it neither saves nor asks again. The question
// comes last because its message box blocks until answered, and by then the new mode is saved and
// shown.
void CWB2MainFrame::SetCaptureMode(bool whiteboard)
{
    if (m_calibration.IsWhiteboard() == whiteboard)
        return;
    // The callback ignores the rectangle it is given, because AnnounceBoardRect reads the size
    // from the geometry itself.
    m_calibration.SetModeAndBoardSize(whiteboard, [this](const CRect&) { AnnounceBoardRect(); });
    m_calibration.Save();
    RefreshDeviceState();
    AskToCalibrate();
}

void CWB2MainFrame::AskToCalibrate()
{
    if (HasOemFeature(kOemBoardFromLibrary) || !m_deviceSession->IsOpen())
        return;
    const bool whiteboard = m_calibration.IsWhiteboard();
    // A reference, so that setting it below marks the flag of the mode in question.
    bool& asked = whiteboard ? m_captureSetup->m_askedWhiteboard : m_captureSetup->m_askedFlipchart;
    if (m_calibration.IsEnabled() || asked)
        return;
    // Set before the message box opens: the box dispatches messages while it waits, and a second
    // call arriving then must find the question already asked. A No is remembered in the same way.
    asked = true;
    // Yes posts the command instead of calibrating here, so the caller finishes before the modal
    // dialog starts.
    if (AfxMessageBox(CaptureSetupText(whiteboard ? IDS_ASK_CALIBRATE_WHITEBOARD : IDS_ASK_CALIBRATE_FLIPCHART),
            MB_YESNO | MB_ICONQUESTION)
        == IDYES)
        PostMessage(WM_COMMAND, MAKEWPARAM(ID_CALIBRATE_CAPTURE_AREA, 0), 0);
}

// Runs after successful and failed attempts alike, so it tests IsOpen itself and ignores the
// argument.
void CWB2MainFrame::OnDeviceSessionOpenEnded(std::uint32_t)
{
    if (m_deviceSession->IsOpen()) {
        if (m_deviceSession->SessionPort() == CDeviceSession::kStitchedPort)
            m_captureSetup->m_askedWhiteboard = false;
        // A board of its own size, or a reseller's, has no shortcut strip.
        if (CWBDoc* doc = GetActiveDoc();
            doc && (m_deviceSession->IsOEMBoard() || m_deviceSession->HardwareKind() == kBoardSizeReportingKind))
            doc->SetShortcutStripEnabled(false);
    }
    if (HasOemFeature(kOemBoardFromLibrary)) {
        int width = 0, height = 0;
        if (const COEMInfo* oem = OemInfo(); oem && oem->GetBoardDimension(&width, &height)) {
            // Enabled before AnnounceBoardRect, which stores the size only for an enabled
            // calibration.
            m_calibration.SetEnabled(true);
            m_calibration.SetWidth(width);
            m_calibration.SetHeight(height);
            AnnounceBoardRect();
        }
        // Leaves even if the library gave no dimensions: these boards are not calibrated by the
        // user, so there is nothing to ask.
        return;
    }
    // The question waits for the open request's own message to end.
    PostCall([this] { AskToCalibrate(); });
}

// Runs the dialog for the current mode on a copy of the calibration data, so cancelling leaves the
// live data as it was. Every path after the flag is set must reach the end, or later calibrations
// would be refused.
void CWB2MainFrame::CalibrateCaptureArea()
{
    CCaptureSetup& setup = *m_captureSetup;
    if (setup.m_calibrating)
        return;
    setup.m_calibrating = true;
    const COEMInfo* oem = OemInfo();
    const bool whiteboard = m_calibration.IsWhiteboard();
    // At most one of the two can be true, since they need opposite modes. skipB sends a flipchart
    // through the whiteboard wizard instead of its own dialog.
    const bool skipA = oem && oem->GetNumber(kOemWhiteboardNumber) != 0 && whiteboard;
    const bool skipB = oem && oem->GetNumber(kOemFlipchartNumber) != 0 && !whiteboard;
    bool accepted = false;
    if (whiteboard || skipB) {
        CCalibrationDataWB copy = m_calibration.Whiteboard();
        if (skipB) {
            // The wizard then starts from the flipchart's size, not the whiteboard's.
            copy.SetWidth(m_calibration.Flipchart().GetWidth());
            copy.SetHeight(m_calibration.Flipchart().GetHeight());
        }
        copy.SetDistanceMode(m_deviceSession->IsNewerReceiver());
        copy.ClearPointPositions();
        COnePodCalibrationDlg wizard(&copy, skipA, skipB, nullptr, m_deviceSession->IsNewerReceiver(), &setup);
        // Points at a local object, so it is valid only while DoModal runs and is cleared straight
        // afterwards. HandleDeviceButtonWhileCalibrating uses it from messages that arrive in
        // between.
        setup.m_runningWizard = &wizard;
        accepted = wizard.DoModal() == IDOK;
        setup.m_runningWizard = nullptr;
        // The frame must stop passing pen samples to a dialog that has closed.
        SetCalibrationDialog(0);
        if (accepted) {
            // Accepting is what makes the board count as calibrated: AskToCalibrate then stays
            // silent, and AnnounceBoardRect stores the size.
            copy.SetEnabled(true);
            m_calibration.Whiteboard() = copy;
            if (skipB)
                static_cast<CCalibrationDataBase&>(m_calibration.Flipchart()) = copy;
            (skipB ? static_cast<CCalibrationDataBase&>(m_calibration.Flipchart())
                   : static_cast<CCalibrationDataBase&>(m_calibration.Whiteboard()))
                .Save();
        }
    } else {
        CCalibrationDataFC copy = m_calibration.Flipchart();
        CFlipChartCalibrDlg setupDialog(&copy);
        accepted = setupDialog.DoModal() == IDOK;
        if (accepted) {
            copy.SetEnabled(true);
            m_calibration.Flipchart() = copy;
            m_calibration.Flipchart().Save();
        }
    }
    // The document reads the board's new size from the geometry.
    if (accepted)
        AnnounceBoardRect();
    setup.m_calibrating = false;
}

// Shares the m_calibrating flag with CalibrateCaptureArea, so the two cannot overlap. No wizard is
// registered here, so device buttons are swallowed without closing this dialog.
void CWB2MainFrame::CalibrateShortcutStrip()
{
    CWBDoc* doc = GetActiveDoc();
    if (!doc || m_captureSetup->m_calibrating)
        return;
    m_captureSetup->m_calibrating = true;
    const CRect board = doc->GetBoardRect();
    const CRect strip = doc->GetStripRect();
    CCalStripDlg dialog(board.left, board.top, board.right, board.bottom, strip.left, strip.top, strip.right,
        strip.bottom, doc->IsShortcutStripEnabled(), m_captureSetup.get());
    if (dialog.DoModal() == IDOK) {
        // OK also switches the strip on, even if it was off before. Cancelling changes neither the
        // rectangle nor the switch.
        doc->SetStripRect(dialog.GetStripRect());
        doc->SetShortcutStripEnabled(true);
        doc->UpdateAllViews(0, 0);
    }
    SetCalibrationDialog(0);
    m_captureSetup->m_calibrating = false;
}

// Only posts the request to hand the device over and returns at once; the session is not open yet
// when this ends.
void CWB2MainFrame::DetectSystem()
{
    if (m_deviceSession->IsOpen())
        return;
    if (IsDeviceServiceRunning())
        CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdDeviceHandOver, 1), kAppTavrin);
    else
        AfxMessageBox(IDS_DEVICE_SERVICE_NOT_STARTED);
}

// True means the button is used up and must not run its command. Code 0 is used up too, but
// cancels nothing.
bool CWB2MainFrame::HandleDeviceButtonWhileCalibrating(std::uint8_t code)
{
    if (!m_captureSetup->m_calibrating)
        return false;
    // Any button cancels the whiteboard wizard; the flipchart set-up has no taps to cancel.
    if (code != 0 && m_captureSetup->m_runningWizard)
        m_captureSetup->m_runningWizard->OnCancel();
    return true;
}

// Serves the board's strip as well as device buttons. Each command has a single bit, and the code
// is compared whole: 2 and 4 together give 6, which matches no case and does nothing.
void CWB2MainFrame::RunDeviceButtonCommand(std::uint8_t code)
{
    switch (code) {
    case 2:
        SendMessage(WM_COMMAND, MAKEWPARAM(CWBDoc::kCmdNewPage, 0), 0);
        break;
    case 4:
        SendMessage(WM_COMMAND, MAKEWPARAM(CWBDoc::kCmdDuplicatePage, 0), 0);
        break;
    case 8:
        SendMessage(WM_COMMAND, MAKEWPARAM(kPrintPageCommand, 0), 0);
        break;
    case 16:
        if (CWBDoc* doc = GetActiveDoc(); doc && MainFrameApp())
            MainFrameApp()->SendFromBoard(*doc);
        break;
    case 32:
        ToggleRecording();
        break;
    case 64:
        // Sent, not posted, so this returns only after the calibration dialog has closed.
        SendMessage(WM_COMMAND, MAKEWPARAM(ID_CALIBRATE_CAPTURE_AREA, 0), 0);
        break;
    default:
        break;
    }
}

// Offers the pen event to the reseller's library. The return value says whether the library
// answered; only then is the sample's position replaced. The result is 0 unless the library sets
// it.
bool CWB2MainFrame::PassPenEventToOem(int event, SPenSample& sample, int* result)
{
    *result = 0;
    bool answered = false;
    if (const COEMInfo* oem = OemInfo(); oem && oem->HasLibrary()) {
        const SDeviceHardwareInfo& hardware = m_deviceSession->HardwareInfo();
        // Reads four bytes, lowest first, whatever the machine's byte order: 34 12 00 00 in
        // hexadecimal gives 0x1234.
        auto u32At = [&](size_t at) {
            return std::uint32_t(hardware.bytes[at]) | std::uint32_t(hardware.bytes[at + 1]) << 8
                | std::uint32_t(hardware.bytes[at + 2]) << 16 | std::uint32_t(hardware.bytes[at + 3]) << 24;
        };
        SOEMEventInfo info {};
        info.size = kOemEventSize;
        info.event = std::uint32_t(event);
        // The library works in whole units, so an answered sample loses its fraction even if the
        // library leaves the position alone: 10.6 goes in as 11 and comes back as 11.
        info.x = RoundToInt(sample.x);
        info.y = RoundToInt(sample.y);
        info.toolId = sample.toolId;
        info.mainWindow = std::uint32_t(m_hWnd);
        info.deviceType = std::uint16_t(u32At(12));
        info.deviceVersion = u32At(16);
        info.appId = kCaptureAppId;
        info.flipchart = m_calibration.IsWhiteboard() ? 0 : 1;
        answered = oem->OnEventEx(&info, result);
        if (answered) {
            sample.x = info.x;
            sample.y = info.y;
        }
    }
    // Done for every event, with or without a library, so both modes follow the receiver now in
    // use.
    m_calibration.Whiteboard().SetDistanceMode(m_deviceSession->IsNewerReceiver());
    m_calibration.Flipchart().SetDistanceMode(m_deviceSession->IsNewerReceiver());
    return answered;
}

// With the board from the library the mode is set to flipchart without a question and is not
// saved. Otherwise cancelling the question keeps the mode as it is.
void CWB2MainFrame::ChooseInitialCaptureMode()
{
    if (HasOemFeature(kOemBoardFromLibrary)) {
        m_calibration.SetModeAndBoardSize(false, [this](const CRect&) { AnnounceBoardRect(); });
        RefreshDeviceState();
        return;
    }
    CInitialModeSelectionDlg question(this);
    question.SetOemInfo(OemInfo());
    question.SetProfile(
        [] {
            // Stays 0 when there is no application to read from or no value is stored.
            int asked = 0;
            if (IMainFrameApp* app = MainFrameApp())
                app->ReadIntSetting(CInitialModeSelectionDlg::kSection, CInitialModeSelectionDlg::kAskedValue, asked);
            return asked;
        },
        [](int value) {
            if (IMainFrameApp* app = MainFrameApp())
                app->WriteIntSetting(CInitialModeSelectionDlg::kSection, CInitialModeSelectionDlg::kAskedValue, value);
        });
    if (question.DoModal() != IDOK)
        return;
    m_calibration.SetModeAndBoardSize(
        question.GetChoice() == CInitialModeSelectionDlg::kWhiteboard, [this](const CRect&) { AnnounceBoardRect(); });
    m_calibration.Save();
    RefreshDeviceState();
}

void CWB2MainFrame::SelectDefaultTools()
{
    // A colour picked on the tools toolbar also picks its tool: the page view is given back the
    // tool it had, so these defaults change colours and widths only.
    auto* view = dynamic_cast<CWB2View*>(GetActivePageView());
    // Taken before the commands are sent, since they may change it. SendMessage returns only after
    // each one is handled, so the comparison afterwards sees the final tool.
    const int tool = view ? view->GetTool() : -1;
    for (UINT command : kDefaultToolCommands)
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    if (!view || view->GetTool() == tool)
        return;
    // The table maps a tool back to the command that selects it, and the first match is enough.
    // The command goes straight to the view whose tool is being restored.
    for (const CViewCommandTable::SToolCommand& entry : CViewCommandTable::ToolCommands())
        if (entry.tool == tool) {
            view->SendMessage(WM_COMMAND, MAKEWPARAM(entry.command, 0), 0);
            break;
        }
}

// A connected service is the only source: if it lacks the value, the answer is false without a
// look at the local settings, and value keeps what the caller put there.
bool CWB2MainFrame::ReadBoardSetting(const char16_t* name, int& value) const
{
    if (CKavroServiceConnection* connection = m_deviceSession->Connection(); connection && connection->IsConnected()) {
        std::uint32_t stored = 0;
        if (!connection->GetDwordSetting(name, &stored))
            return false;
        value = int(stored);
        return true;
    }
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return false;
    // Tells a missing value from a stored 0.
    constexpr int kAbsent = std::numeric_limits<int>::min();
    int stored = kAbsent;
    app->ReadIntSetting(kBoardOptions, name, stored);
    if (stored == kAbsent)
        return false;
    value = stored;
    return true;
}

// Picks the store by the same test as ReadBoardSetting, so a value is read back from where it was
// written while the connection state stays the same. A negative value survives the service's
// unsigned form: -1 is sent as 4294967295 and read back as -1.
void CWB2MainFrame::WriteBoardSetting(const char16_t* name, int value)
{
    if (CKavroServiceConnection* connection = m_deviceSession->Connection(); connection && connection->IsConnected())
        connection->SetDwordSetting(name, std::uint32_t(value));
    else if (IMainFrameApp* app = MainFrameApp())
        app->WriteIntSetting(kBoardOptions, name, value);
}

// Negative means the sample does not concern the strip, which includes a page whose strip area is
// not set apart. Zero or more comes from the strip, and TakeStripStroke lets a stroke that starts
// on 0 draw.
int CWB2MainFrame::StripButtonUnder(const SPenSample& sample) const
{
    const CWBDoc* doc = GetActiveDoc();
    const CPage* page = doc ? doc->GetLastPageForNewContent() : nullptr;
    if (!page || !doc->IsStripAreaExcluded(page->GetPageId()))
        return -1;
    // Works on copies, because the sample itself must stay in pen coordinates for the drawing
    // code.
    double x = sample.x, y = sample.y;
    m_calibration.TransformPoint(&x, &y);
    return CShortcutStrip::ButtonAt(doc->GetStripRect(), RoundToInt(x), RoundToInt(y));
}

// True means the strip has used the sample and it must not draw. A stroke down on button 4 that
// lifts on 4 duplicates the page; one that lifts on 8 is still used up but runs nothing.
bool CWB2MainFrame::TakeStripStroke(UINT phase, const SPenSample& sample)
{
    CCaptureSetup& setup = *m_captureSetup;
    const int button = StripButtonUnder(sample);
    if (button < 0) {
        // Leaving the strip forgets the button, so sliding back onto it before lifting does not
        // press it.
        setup.m_stripButton = 0;
        return false;
    }
    if (phase == kCalibrationPenDown) {
        setup.m_stripButton = button;
        return button != 0;
    }
    // The stroke began off a button, so it goes on drawing even where it crosses one.
    if (setup.m_stripButton == 0)
        return false;
    if (phase == kCalibrationPenUp) {
        // A tap that ends on the button it began on presses it.
        const int pressed = setup.m_stripButton;
        // Cleared before the command runs, because a command such as calibration opens a modal
        // dialog and further pen samples may arrive before it returns.
        setup.m_stripButton = 0;
        if (button == pressed)
            RunDeviceButtonCommand(std::uint8_t(pressed));
    }
    return true;
}

// Writes 1 only when the service is connected and the value cannot be read, so a value already
// stored, even 0, is left alone.
void CWB2MainFrame::NoteDocCamDetected()
{
    CKavroServiceConnection* connection = m_deviceSession->Connection();
    std::uint32_t stored = 0;
    if (connection && connection->IsConnected() && !connection->GetDwordSetting(kDocCamDetected, &stored))
        connection->SetDwordSetting(kDocCamDetected, 1);
}

// Without a connected service the answer is false, as it is for a stored 0.
bool CWB2MainFrame::IsDocCamDetected() const
{
    CKavroServiceConnection* connection = m_deviceSession->Connection();
    std::uint32_t stored = 0;
    return connection && connection->IsConnected() && connection->GetDwordSetting(kDocCamDetected, &stored)
        && stored != 0;
}
