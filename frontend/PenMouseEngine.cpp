#include "frontend/PenMouseEngine.h"

#include "common/protocol/PenKinds.h"

#include <cmath>

namespace {

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

CPenMouseEngine::CPenMouseEngine(IPointerOutput& output, SHooks hooks)
    : m_output(output)
    , m_hooks(std::move(hooks))
{
}

void CPenMouseEngine::SetButtonActions(int large, int small)
{
    m_largeAction = m_savedLarge = large;
    m_smallAction = m_savedSmall = small;
}

CPenMouseEngine::Mode CPenMouseEngine::ModeOfKind(std::uint32_t kind, bool* eraser)
{
    const kavro::pen::SPenKind& row = kavro::pen::Describe(kind);
    if (eraser)
        *eraser = row.eraser;
    switch (row.mouse) {
    case kavro::pen::EMouseRole::kLeftButton:
        return kModeLeft;
    case kavro::pen::EMouseRole::kSmallButton:
        return kModeSmallButton;
    case kavro::pen::EMouseRole::kLargeButton:
        return kModeLargeButton;
    case kavro::pen::EMouseRole::kCursorOnly:
        return kModeCursor;
    case kavro::pen::EMouseRole::kNone:
        break;
    }
    return kModeNone;
}

void CPenMouseEngine::OnPenDown(const SPenSample& sample)
{
    // Capture pens draw in the capture program, never on the desktop.
    if (kavro::pen::IsCaptureKind(sample.toolId))
        return;
    m_holdX = static_cast<int>(sample.screenX);
    m_holdY = static_cast<int>(sample.screenY);
    m_pressed = true;
    bool erasing = false;
    m_mode = ModeOfKind(sample.toolId, &erasing);
    const std::uint32_t eraser = erasing ? kEraserBit : 0;
    m_holdState = 0;
    m_holdTimerRunning = true;
    if (m_hooks.startHoldTimer)
        m_hooks.startHoldTimer();
    m_savedLarge = m_largeAction;
    m_savedSmall = m_smallAction;
    if (m_mode == kModeLeft) {
        PressButton(sample, eraser);
    } else if (m_mode == kModeLargeButton || m_mode == kModeSmallButton) {
        const int action = ActionOfMode(m_mode);
        if (action >= kActionLeftClick && action <= kActionRightClick)
            PressButton(sample, eraser);
        else if (action == kActionMoveCursor)
            MoveCursor(sample, eraser);
    } else if (m_mode == kModeCursor) {
        MoveCursor(sample, eraser);
    }
}

void CPenMouseEngine::OnPenMove(const SPenSample& sample)
{
    if (kavro::pen::IsCaptureKind(sample.toolId))
        return;
    bool erasing = false;
    const int d = ModeOfKind(sample.toolId, &erasing);
    const std::uint32_t eraser = erasing ? kEraserBit : 0;
    // A hovering pen only moves the pointer: no button changes without contact.
    if (!m_pressed) {
        MoveCursor(sample, eraser);
        return;
    }
    const int f = m_mode;
    if (f == kModeCursor && d != kModeCursor) {
        m_mode = d;
        PressButton(sample, eraser);
    } else if (d == kModeCursor && f != kModeCursor) {
        m_mode = kModeCursor;
        ReleaseButton(sample, eraser);
    } else if (d == f) {
        if ((f == kModeLargeButton || f == kModeSmallButton) && ActionOfMode(f) == kActionOff)
            return;
        MoveCursor(sample, eraser);
        if (f == kModeNone)
            CancelHoldIfMoved(static_cast<int>(sample.screenX), static_cast<int>(sample.screenY));
    } else {
        ReleaseButton(sample, eraser);
        m_mode = d;
        if (!(d == kModeSmallButton && f != kModeSmallButton))
            PressButton(sample, eraser);
    }
}

void CPenMouseEngine::OnPenUp(const SPenSample& sample)
{
    if (kavro::pen::IsCaptureKind(sample.toolId))
        return;
    bool erasing = false;
    ModeOfKind(sample.toolId, &erasing);
    StopHoldTimer();
    if (m_pressed) {
        if (m_mode == kModeNone)
            CancelHoldIfMoved(static_cast<int>(sample.screenX), static_cast<int>(sample.screenY));
        ReleaseButton(sample, erasing ? kEraserBit : 0);
        m_holdState = 2;
    }
    m_largeAction = m_savedLarge;
    m_smallAction = m_savedSmall;
    m_pressed = false;
    m_stroke = false;
}

void CPenMouseEngine::OnHoldTimer()
{
    const bool armed = m_holdTimerRunning && m_pressed && m_holdState == 0;
    StopHoldTimer();
    if (!armed || m_mode != kModeNone)
        return;
    m_holdState = 1;
    Send(kLeftUp | kAbsolute, m_holdX, m_holdY, 0);
    Send(kRightDown | kAbsolute, m_holdX, m_holdY, 0);
    // The right button goes up where it went down.
    m_buttonDown = true;
    m_lastX = m_holdX;
    m_lastY = m_holdY;
}

void CPenMouseEngine::PressButton(const SPenSample& sample, std::uint32_t eraser)
{
    const double x = sample.screenX, y = sample.screenY;
    Send(kMove | kAbsolute | eraser, x, y, sample.toolId);
    std::uint32_t button = kLeftDown;
    if (m_mode == kModeLargeButton || m_mode == kModeSmallButton) {
        const int action = ActionOfMode(m_mode);
        if (action == kActionMiddleClick)
            button = kMiddleDown;
        else if (action == kActionRightClick)
            button = kRightDown;
    }
    if (button == kRightDown)
        m_holdState = 1;
    m_middle = button == kMiddleDown;
    Send(button | kAbsolute | eraser, x, y, sample.toolId);
    m_buttonDown = true;
    m_lastX = x;
    m_lastY = y;
}

void CPenMouseEngine::MoveCursor(const SPenSample& sample, std::uint32_t eraser)
{
    const double x = sample.screenX, y = sample.screenY;
    // A move to the same pixel of the absolute grid is not repeated.
    if (RoundHalfAway(x) != RoundHalfAway(m_lastX) || RoundHalfAway(y) != RoundHalfAway(m_lastY))
        Send(kMove | kAbsolute | eraser, x, y, sample.toolId);
    m_lastX = x;
    m_lastY = y;
}

void CPenMouseEngine::ReleaseButton(const SPenSample& sample, std::uint32_t eraser)
{
    if (!m_pressed)
        return;
    // A stroke that pressed nothing releases nothing: a release would also
    // drag the pointer back to wherever an earlier stroke left it.
    if (m_buttonDown) {
        const std::uint32_t up = m_holdState == 1 ? kRightUp : m_middle ? kMiddleUp : kLeftUp;
        Send(up | kMove | kAbsolute | eraser, m_lastX, m_lastY, sample.toolId);
        m_buttonDown = false;
    }
    if ((m_mode == kModeSmallButton && m_smallAction == kActionToolPalette)
        || (m_mode == kModeLargeButton && m_largeAction == kActionToolPalette))
        if (m_hooks.toggleToolPalette)
            m_hooks.toggleToolPalette();
}

void CPenMouseEngine::CancelHoldIfMoved(int x, int y)
{
    if (m_holdState == 0 && (std::abs(x - m_holdX) > kHoldSlack || std::abs(y - m_holdY) > kHoldSlack)) {
        m_holdState = 2;
        StopHoldTimer();
    }
}

void CPenMouseEngine::StopHoldTimer()
{
    if (!m_holdTimerRunning)
        return;
    m_holdTimerRunning = false;
    if (m_hooks.stopHoldTimer)
        m_hooks.stopHoldTimer();
}

void CPenMouseEngine::Send(std::uint32_t flags, double x, double y, std::uint32_t kind)
{
    if (!m_plainMouse) {
        // Without pen-aware windows, the decision is only whether this input
        // belongs on the desktop at all.
        const bool buttonOrMove = flags & (kMove | kLeftDown | kLeftUp);
        if (buttonOrMove && !(m_stroke && (flags & (kMove | kLeftUp)))) {
            if (kavro::pen::IsCaptureKind(kind)) // hover and press alike: sleeve kinds stay off the desktop
                return;
        }
    }
    // Eraser input never becomes mouse input.
    if (flags & kEraserBit)
        return;
    if (flags & kLeftDown)
        m_stroke = true;
    if (flags & kLeftUp)
        m_stroke = false;
    if (m_swapped) {
        const std::uint32_t left = flags & (kLeftDown | kLeftUp), right = flags & (kRightDown | kRightUp);
        flags = (flags & ~(kLeftDown | kLeftUp | kRightDown | kRightUp)) | (left << 2) | (right >> 2);
    }
    m_output.SendPointerInput(flags, RoundHalfAway(x), RoundHalfAway(y));
}
