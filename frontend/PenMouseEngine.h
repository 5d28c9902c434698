#pragma once
// The pen as the desktop's mouse: each pen sample of the mouse slot becomes
// synthesized absolute pointer input (0..65535 across the screen). The pen
// kind chooses what a stroke presses: kinds 6 and up the left button, the
// side buttons their configured actions, cursor kinds only move; a press held
// still for a second becomes a right click. Marker and eraser sleeves (the
// capture pens) give no desktop input: their strokes belong to the capture
// program. Pen-aware windows are not registered with this engine yet, so
// every stroke goes as mouse input.

#include "common/DeviceServiceConnection.h"

#include <cstdint>
#include <functional>

// Where synthesized input goes: the X server (XTest) or a recorder in tests.
class IPointerOutput {
public:
    virtual ~IPointerOutput() = default;
    // flags: the button and move bits of CPenMouseEngine; x and y absolute units.
    virtual void SendPointerInput(std::uint32_t flags, int x, int y) = 0;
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
    static constexpr int kHoldMs = 1000;
    static constexpr int kHoldSlack = 8;

    struct SHooks {
        std::function<void()> startHoldTimer; // kHoldMs; the owner calls OnHoldTimer when it fires
        std::function<void()> stopHoldTimer;
        std::function<void()> toggleToolPalette;
    };

    CPenMouseEngine(IPointerOutput& output, SHooks hooks);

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

private:
    void PressButton(const SPenSample& sample, std::uint32_t eraser);
    void MoveCursor(const SPenSample& sample, std::uint32_t eraser);
    void ReleaseButton(const SPenSample& sample, std::uint32_t eraser);
    void CancelHoldIfMoved(int x, int y);
    void StopHoldTimer();
    void Send(std::uint32_t flags, double x, double y, std::uint32_t kind);
    int ActionOfMode(int mode) const { return mode == kModeLargeButton ? m_largeAction : m_smallAction; }

    IPointerOutput& m_output;
    SHooks m_hooks;
    bool m_plainMouse = false;
    bool m_swapped = false;
    int m_mode = kModeNone;
    int m_holdState = 2; // 0 armed, 1 right click given, 2 cancelled
    bool m_middle = false;
    int m_holdX = 0, m_holdY = 0;
    bool m_holdTimerRunning = false;
    bool m_pressed = false;
    bool m_buttonDown = false; // this stroke pressed a button that is not yet released
    bool m_stroke = false; // a left press is in progress
    double m_lastX = -1.0, m_lastY = -1.0;
    int m_largeAction = kActionRightClick, m_smallAction = kActionToolPalette;
    int m_savedLarge = kActionRightClick, m_savedSmall = kActionToolPalette;
};
