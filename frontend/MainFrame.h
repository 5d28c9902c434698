#pragma once
// CMainFrame: the front end's hidden main window. It is the window the
// service connection posts every device event of both slots to, the notify
// window of the service's notices and the published window of application 4
// that other suite programs send their commands to. Every device event is
// handled as it comes; what must wait runs from a timer.

#include "frontend/CaptureAutoLauncher.h"
#include "frontend/PenMouseEngine.h"
#include "platform/system/Process.h"
#include "platform/ui/Wnd.h"

#include <memory>

class CProjectionApp;

inline constexpr const char16_t* kProjectionFrameClassName = u"KavroProjectionFrameClass";

class CMainFrame : public CWnd, private ICaptureLaunchHost {
public:
    static constexpr UINT_PTR kHoldTimer = 11023;
    static constexpr UINT_PTR kConnectionCheckTimer = 11024;
    static constexpr UINT kConnectionCheckMs = 1000;
    static constexpr std::uint32_t kDeviceLost = 0x8007;
    static constexpr std::uint32_t kServiceNotice = 0x800C;
    static constexpr std::uint32_t kNoticePortOpened = 0xA5C00001;

    explicit CMainFrame(CProjectionApp& app);
    ~CMainFrame() override;

    BOOL CreateHidden();
    CaptureAutoLauncher& Forwarder() { return m_forwarder; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;

private:
    LRESULT OnPenEvent(UINT event, WPARAM wParam, LPARAM lParam);
    LRESULT OnConnectionLost(LPARAM port);
    LRESULT OnServiceNotice(WPARAM wParam);
    LRESULT OnInterAppMessage(WPARAM wParam, LPARAM lParam);
    void OnSlotCommand(std::uint32_t sub, LPARAM lParam);
    // The pen of the mouse slot as the desktop's mouse, when an X display takes synthesized input.
    void StartMouseEngine();
    void OnMouseSlotSample(UINT event, const SPenSample& sample, std::int32_t port);

    // ICaptureLaunchHost
    std::int64_t TickCount() override;
    HWND FindCaptureWindow() override;
    bool IsWindow(HWND window) override;
    bool PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params) override;
    bool IsAutolaunchAllowed() override;
    bool StartCaptureProgram() override;
    bool IsCaptureReady() override;
    void StartTimer(std::uint32_t id, std::uint32_t elapseMs) override;
    void StopTimer(std::uint32_t id) override;

    CProjectionApp& m_app;
    CaptureAutoLauncher m_forwarder;
    std::unique_ptr<kavro::CProcess> m_captureChild;
    std::unique_ptr<IPointerOutput> m_pointerOutput;
    std::unique_ptr<CPenMouseEngine> m_mouseEngine;
};
