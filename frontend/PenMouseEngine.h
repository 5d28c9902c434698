#pragma once
// The pen as the desktop's mouse: each pen sample of the mouse slot becomes
// synthesized absolute pointer input (0..65535 across the screen), or, over
// the windows of pen-aware programs, a pen message with the position in
// eighths of a pixel. The pen kind chooses what a stroke presses: kinds 6 and
// up the left button, the side buttons their configured actions, cursor kinds
// only move; a press held still for a second becomes a right click. Marker
// and eraser sleeves (the capture pens) give no desktop input: their strokes
// belong to the capture program, unless they land on a pen-aware program.
//
// Where an input goes is decided at the press and kept for the stroke: a
// window registered as a pen target or tagged (through the inter-application
// commands 0x1302..0x1305) gets pen messages, eraser strokes included, with
// tool-change notices when asked for; other windows get mouse input, erasers
// none at all. A reseller's library may take any event first.

#include "common/DeviceServiceConnection.h"
#include "common/protocol/PenKinds.h"
#include "platform/base/String.h"

#include <QSize>

#include <cstdint>
#include <functional>

class CPenTargetList;

// Where synthesized input goes: the X server (XTest) or a recorder in tests.
class IPointerOutput {
public:
    virtual ~IPointerOutput() = default;
    // flags: the button and move bits of CPenMouseEngine; x and y absolute units.
    virtual void SendPointerInput(std::uint32_t flags, int x, int y) = 0;
};

// The desktop as the route decision sees it: the suite's windows by position
// (0 stands for any other program's window), their programs and classes, and
// the pen messages posted to them.
class IPenDesktop {
public:
    virtual ~IPenDesktop() = default;
    virtual HWND WindowAt(int x, int y) = 0;
    // The top-level window a window belongs to.
    virtual HWND TopLevelOf(HWND window) = 0;
    virtual HWND Foreground() = 0;
    virtual CString ClassNameOf(HWND window) = 0;
    // The window answers WM_NCHITTEST with HTCLIENT for the pixel within the time.
    virtual bool IsClientAreaAt(HWND window, int x, int y, int timeoutMs) = 0;
    // "KavroMouseMessage234_8x", or "KavroToolchangeMessage234_8x" when toolChange.
    virtual void PostPenMessage(HWND window, bool toolChange, std::uint32_t wParam, std::uint32_t lParam) = 0;
    // The front end's own window gives up any mouse capture (WM_CANCELMODE).
    virtual void CancelMode() = 0;
    // The primary screen in pixels.
    virtual QSize ScreenSize() = 0;
};

class CPenMouseEngine {
public:
    // Flags of synthesized input.
    static constexpr std::uint32_t kMove = 0x1, kLeftDown = 0x2, kLeftUp = 0x4, kRightDown = 0x8, kRightUp = 0x10,
                                   kMiddleDown = 0x20, kMiddleUp = 0x40, kAbsolute = 0x8000;
    static constexpr std::uint32_t kEraserBit = 0x80000000u;
    // Side-button actions.
    enum Action {
        kActionOff,
        kActionLeftClick,
        kActionMiddleClick,
        kActionRightClick,
        kActionMoveCursor,
        kActionToolPalette
    };
    enum Mode { kModeNone, kModeLeft, kModeLargeButton, kModeSmallButton, kModeCursor };
    // Events offered to a reseller's library.
    enum OemEvent { kOemButton = 1, kOemCursorMove = 2, kOemPenDown = 4, kOemPenMove = 5, kOemPenUp = 6 };
    static constexpr int kHoldMs = 1000;
    static constexpr int kHoldSlack = 8;
    static constexpr int kHitTestTimeoutMs = 300;
    // Windows that take pen messages by their class alone; the capture program's page view is one.
    static constexpr const char16_t* kPenViewClass = u"KavroWBViewClass";
    static constexpr const char16_t* kCaptureViewClass = u"KavroCapViewClass";
    static constexpr const char16_t* kAnnotationClass = u"PindrelAnnWndClass-4A9751E9-0985-48de-817A-A041CD23092D";

    struct SHooks {
        std::function<void()> startHoldTimer; // kHoldMs; the owner calls OnHoldTimer when it fires
        std::function<void()> stopHoldTimer;
        std::function<void()> toggleToolPalette;
        // A reseller's library sees the event first; true when it consumed it.
        std::function<bool(int event, std::uint32_t kind, const SPenSample& sample)> oemEvent;
        // A press went to the desktop, not to a pen-aware program as a pen message.
        std::function<void()> desktopPress;
    };

    // desktop and targets may be null: then every window counts as another program's.
    CPenMouseEngine(
        IPointerOutput& output, SHooks hooks, IPenDesktop* desktop = nullptr, const CPenTargetList* targets = nullptr);

    // "nosmartmousemessages": every input goes to the desktop as it is.
    void SetPlainMouse(bool plain) { m_plainMouse = plain; }
    void SetButtonActions(int large, int small);
    // Mouse buttons swapped by the user: left and right exchange.
    void SetSwappedButtons(bool swapped) { m_swapped = swapped; }

    void OnPenDown(const SPenSample& sample);
    void OnPenMove(const SPenSample& sample);
    void OnPenUp(const SPenSample& sample);
    void OnHoldTimer();

    // The stroke mode of a pen kind; eraser receives whether it erases.
    static Mode ModeOfKind(std::uint32_t kind, bool* eraser = nullptr);
    static bool IsSmallButtonKind(std::uint32_t kind)
    {
        return kavro::pen::Describe(kind).mouse == kavro::pen::EMouseRole::kSmallButton;
    }
    static bool IsLargeButtonKind(std::uint32_t kind)
    {
        return kavro::pen::Describe(kind).mouse == kavro::pen::EMouseRole::kLargeButton;
    }

    // The last registered pen-target window; 0 without one.
    HWND GetPenTarget() const;
    // The window (or, for 0, the window at the absolute position) belongs to
    // the program of a registered pen-target or tagged window.
    bool IsInPenTargetApp(HWND window, double x, double y) const;
    bool IsForegroundPenTarget() const;
    // A stroke goes to a pen-aware program as pen messages.
    bool IsPenAwareStroke() const { return m_penAwareStroke; }

private:
    enum Route { kRouteMouse = 0, kRoutePen = 1, kRouteDecide = 3, kRouteNothing = 4 };

    void PressButton(const SPenSample& sample, std::uint32_t eraser);
    void MoveCursor(const SPenSample& sample, std::uint32_t eraser);
    void ReleaseButton(const SPenSample& sample, std::uint32_t eraser);
    void CancelHoldIfMoved(int x, int y);
    void StopHoldTimer();
    bool OfferToOem(int event, std::uint32_t kind, const SPenSample& sample) const;
    // One input at an absolute position; true when it became a pen message.
    bool SendPointerInput(std::uint32_t flags, double x, double y, std::uint32_t kind);
    bool IsInPenTargetAppTopLevel(HWND topLevel) const;
    bool IsTagged(HWND window, std::int32_t* tag = nullptr) const;
    int ActionOfMode(int mode) const { return mode == kModeLargeButton ? m_largeAction : m_smallAction; }

    IPointerOutput& m_output;
    SHooks m_hooks;
    IPenDesktop* m_desktop;
    const CPenTargetList* m_targets;
    bool m_plainMouse = false;
    bool m_swapped = false;
    int m_mode = kModeNone;
    int m_holdState = 2; // 0 armed, 1 right click given, 2 cancelled
    bool m_middle = false;
    int m_holdX = 0, m_holdY = 0;
    bool m_holdTimerRunning = false;
    bool m_pressed = false;
    bool m_buttonDown = false; // this stroke pressed a button that is not yet released
    bool m_stroke = false; // a left press or a pen-aware press is in progress
    bool m_penAwareStroke = false; // the stroke goes to m_target as pen messages
    bool m_annotation = false; // the target also gets its presses and releases as mouse input
    HWND m_target = 0;
    std::int32_t m_tag = 0;
    double m_lastX = -1.0, m_lastY = -1.0;
    int m_largeAction = kActionRightClick, m_smallAction = kActionToolPalette;
    int m_savedLarge = kActionRightClick, m_savedSmall = kActionToolPalette;
};
