#include "frontend/MainFrame.h"

#include "common/InterAppComm.h"
#include "common/PenSampleRing.h"
#include "frontend/ProjectionApp.h"
#include "frontend/SuiteAppLauncher.h"
#include "frontend/XTestPointerOutput.h"
#include "platform/system/NamedEvent.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

constexpr const char* kCaptureReadyEvent = "Global\\Tavrin-ReadyEvent";
constexpr const char16_t* kAutolaunchSetting = u"PortSettings\\App3_Autolaunch";
// Shows or hides the tool palette (a side button with that action, on its lift).
constexpr std::uint32_t kShowHideToolPaletteCommand = 0x12160000;

} // namespace

CMainFrame::CMainFrame(CProjectionApp& app)
    : m_app(app)
    , m_forwarder(*this, RegisterWindowMessage(kCapturePenMessage))
{
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::CreateHidden()
{
    // A popup of no size that is never shown: it only receives messages.
    return CreateEx(
        0, kProjectionFrameClassName, u"Pelsor", WS_POPUP, CRect(-10000, -10000, -10000, -10000), nullptr, 0);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    for (UINT event : { kPenDownEvent, kPenMoveEvent, kPenUpEvent })
        MapMessage(event, [this, event](WPARAM w, LPARAM l) { return OnPenEvent(event, w, l); });
    MapMessage(kDeviceLost, [this](WPARAM, LPARAM l) { return OnConnectionLost(l); });
    MapMessage(kServiceNotice, [this](WPARAM w, LPARAM) { return OnServiceNotice(w); });
    if (UINT interApp = GetInterAppMessage())
        MapMessage(interApp, [this](WPARAM w, LPARAM l) { return OnInterAppMessage(w, l); });
    SetTimer(kConnectionCheckTimer, kConnectionCheckMs);
    StartMouseEngine();
    return 0;
}

void CMainFrame::StartMouseEngine()
{
    m_pointerOutput = CXTestPointerOutput::Open();
    if (!m_pointerOutput)
        return;
    CPenMouseEngine::SHooks hooks;
    hooks.startHoldTimer = [this] { SetTimer(kHoldTimer, CPenMouseEngine::kHoldMs); };
    hooks.stopHoldTimer = [this] { KillTimer(kHoldTimer); };
    hooks.toggleToolPalette = [] {
        CInterAppComm::Instance().PostToApp(kAppHollin, kShowHideToolPaletteCommand, 0);
        CInterAppComm::Instance().PostToApp(kAppToolPalette, kShowHideToolPaletteCommand, 0);
    };
    m_mouseEngine = std::make_unique<CPenMouseEngine>(*m_pointerOutput, std::move(hooks));
    if (CKavroServiceConnection* connection = m_app.Connection())
        m_mouseEngine->SetButtonActions(
            static_cast<int>(connection->GetDwordSettingOr(u"PortSettings\\ActionButtonBig", 3)),
            static_cast<int>(connection->GetDwordSettingOr(u"PortSettings\\ActionButtonSmall", 5)));
}

void CMainFrame::OnMouseSlotSample(UINT event, const SPenSample& sample, std::int32_t port)
{
    const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
    if (!m_mouseEngine || !mouse.IsOpen() || !mouse.enabled || port != mouse.openPort)
        return;
    if (event == kPenDownEvent)
        m_mouseEngine->OnPenDown(sample);
    else if (event == kPenMoveEvent)
        m_mouseEngine->OnPenMove(sample);
    else
        m_mouseEngine->OnPenUp(sample);
}

void CMainFrame::OnDestroy()
{
    KillTimer(kConnectionCheckTimer);
    CWnd::OnDestroy();
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (m_forwarder.OnTimer(static_cast<std::uint32_t>(id)))
        return;
    if (id == kHoldTimer) {
        KillTimer(kHoldTimer);
        if (m_mouseEngine)
            m_mouseEngine->OnHoldTimer();
        return;
    }
    if (id == kConnectionCheckTimer) {
        // A started capture program that ended is reaped here, so none is left as a zombie.
        if (m_captureChild && !m_captureChild->IsRunning())
            m_captureChild.reset();
        // The service starts the front end again after a broken connection.
        CKavroServiceConnection* connection = m_app.Connection();
        if (!connection || !connection->IsConnected())
            m_app.Quit(1);
        return;
    }
    CWnd::OnTimer(id);
}

LRESULT CMainFrame::OnPenEvent(UINT event, WPARAM wParam, LPARAM lParam)
{
    // A message a whole ring behind finds its slot rewritten and is dropped.
    const std::optional<SPenSample> sample
        = CPenSampleRing::Read(static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam));
    if (!sample)
        return 0;
    const auto port = static_cast<std::int32_t>(CPenSampleRing::RecordLParam(static_cast<std::int64_t>(lParam)));
    // Slot 1's port feeds the capture forwarder. No pen-target window can
    // register with this build, so the automatic launch is never held back.
    // A press goes to the capture forwarder before the mouse; moves and lifts
    // reach the mouse first. A port shared by both slots feeds both.
    const SAppPortSlot& capture = m_app.Slot(kSlotCapture);
    if (event != kPenDownEvent)
        OnMouseSlotSample(event, *sample, port);
    if (capture.IsOpen() && port == capture.openPort)
        m_forwarder.OnPenEvent(event, *sample, true);
    if (event == kPenDownEvent)
        OnMouseSlotSample(event, *sample, port);
    return 0;
}

LRESULT CMainFrame::OnConnectionLost(LPARAM lParam)
{
    CKavroServiceConnection* connection = m_app.Connection();
    if (!connection || !connection->IsConnected()) {
        m_app.Quit(1);
        return 0;
    }
    m_app.ForgetPort(static_cast<std::int32_t>(lParam));
    m_app.ConnectSlot(kSlotMouse, true, false);
    const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
    const SAppPortSlot& capture = m_app.Slot(kSlotCapture);
    if (mouse.IsOpen() || (mouse.autodetect != capture.autodetect && mouse.port != capture.port))
        m_app.ConnectSlot(kSlotCapture, true, false);
    return 0;
}

LRESULT CMainFrame::OnServiceNotice(WPARAM wParam)
{
    if (static_cast<std::uint32_t>(wParam) != kNoticePortOpened)
        return 0;
    for (std::int32_t slot : { kSlotMouse, kSlotCapture })
        if (!m_app.Slot(slot).IsOpen())
            m_app.ConnectSlot(slot, true, false);
    return 0;
}

LRESULT CMainFrame::OnInterAppMessage(WPARAM wParam, LPARAM lParam)
{
    const auto command = static_cast<std::uint32_t>(wParam) >> 16;
    const auto argument = static_cast<std::uint32_t>(wParam) & 0xFFFF;
    if (command == kCmdDeviceHandOver)
        OnSlotCommand(argument, lParam);
    return 1;
}

void CMainFrame::OnSlotCommand(std::uint32_t sub, LPARAM lParam)
{
    const std::int32_t slot = (lParam & 0xFFFF) == kAppTavrin ? kSlotCapture : kSlotMouse;
    switch (sub) {
    case 0:
        if (m_app.IsSlotAutodetectAllowed(slot)) {
            m_app.CloseSlot(slot);
            m_app.ConnectSlot(slot, true, false);
        }
        break;
    case 1:
        m_app.CloseSlot(kSlotCapture);
        m_app.CloseSlot(kSlotMouse);
        m_app.ConnectSlot(slot, ((lParam >> 16) & 0xFFFF) == 0, false);
        break;
    case 2:
        m_app.CloseSlot(slot);
        m_app.ConnectSlot(slot, true, false);
        break;
    case 3:
        m_app.CloseSlot(slot);
        break;
    case 4:
        m_app.CloseSlot(kSlotCapture);
        m_app.CloseSlot(kSlotMouse);
        break;
    default:
        break;
    }
}

std::int64_t CMainFrame::TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HWND CMainFrame::FindCaptureWindow() { return FindAppWindow(kAppTavrin); }

bool CMainFrame::IsWindow(HWND window) { return ::IsWindow(window); }

bool CMainFrame::PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params)
{
    // lParam travels as the 32-bit value it is, so its top bit reads as negative.
    return ::PostMessage(window, message, params.wParam, static_cast<LPARAM>(static_cast<std::int32_t>(params.lParam)));
}

bool CMainFrame::IsAutolaunchAllowed()
{
    CKavroServiceConnection* connection = m_app.Connection();
    return connection && connection->GetDwordSettingOr(kAutolaunchSetting, 0xFFFFFFFF) != 0 && m_app.IsSessionActive();
}

bool CMainFrame::StartCaptureProgram()
{
    SSuiteAppStartResult started = StartSuiteApp(kAppTavrin, m_app.CommandLine().m_linux, {});
    if (started.status == ESuiteAppStart::Started)
        m_captureChild = std::move(started.process);
    else if (started.status != ESuiteAppStart::AlreadyRunning)
        std::fprintf(stderr, "Pelsor: the capture program could not be started\n");
    return started.status == ESuiteAppStart::Started || started.status == ESuiteAppStart::AlreadyRunning;
}

bool CMainFrame::IsCaptureReady() { return kavro::CNamedEvent::Open(kCaptureReadyEvent) != nullptr; }

void CMainFrame::StartTimer(std::uint32_t id, std::uint32_t elapseMs) { SetTimer(id, elapseMs); }

void CMainFrame::StopTimer(std::uint32_t id) { KillTimer(id); }
