/*
 * Turns pen samples into synthesized mouse input or into pen messages for pen-aware programs. Pen
 * down picks a mode from the pen kind, later samples are compared with that mode, and pen up ends
 * the stroke; the handlers work through PressButton, MoveCursor and ReleaseButton, which pass
 * flags and a position to SendPointerInput. That method picks a route from the window under the
 * pen at the press and keeps it until the release. The hold timer is a second way in and turns a
 * still contact into a right press. Members such as m_stroke, m_buttonDown and m_holdState carry a
 * stroke from call to call.
 */
#include "frontend/PenMouseEngine.h"

#include "common/protocol/PenKinds.h"
#include "frontend/PenMessageEncoder.h"
#include "frontend/PenTargetList.h"

#include <algorithm>
#include <cmath>

namespace {

// std::lround takes halves away from zero whatever the current rounding mode, so 2.5 becomes 3 and
// -2.5 becomes -3.
int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// Dividing by this range scales a position to pixels: x = 32768 on a screen 1920 pixels wide gives
// 960.
constexpr double kAbsoluteRange = 65535.0;
constexpr const char16_t* kOnScreenKeyboardClass = u"OSKMainClass";

} // namespace

CPenMouseEngine::CPenMouseEngine(
    IPointerOutput& output, SHooks hooks, IPenDesktop* desktop, const CPenTargetList* targets)
    : m_output(output)
    , m_hooks(std::move(hooks))
    , m_desktop(desktop)
    , m_targets(targets)
{
}

void CPenMouseEngine::SetButtonActions(int large, int small)
{
    // The saved pair is set too, because OnPenUp copies it back; a change made during a stroke
    // would otherwise be lost when the pen lifts.
    m_largeAction = m_savedLarge = large;
    m_smallAction = m_savedSmall = small;
}

CPenMouseEngine::Mode CPenMouseEngine::ModeOfKind(std::uint32_t kind, bool* eraser)
{
    const kavro::pen::SPenKind& row = kavro::pen::Describe(kind);
    // The eraser flag is independent of the mode and is written even when the result is kModeNone.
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

HWND CPenMouseEngine::GetPenTarget() const { return m_targets ? m_targets->PenTarget() : 0; }

bool CPenMouseEngine::IsInPenTargetAppTopLevel(HWND topLevel) const
{
    if (!m_desktop || !m_targets || topLevel == 0)
        return false;
    // Windows match by their top-level window, so a child or sibling of a registered window counts
    // as the same program. Only the pen-target list is walked here, not the tagged one.
    for (HWND listed : m_targets->Targets())
        if (m_desktop->TopLevelOf(listed) == topLevel)
            return true;
    return false;
}

bool CPenMouseEngine::IsInPenTargetApp(HWND window, double x, double y) const
{
    if (!m_desktop || !m_targets || !m_targets->HasTargets())
        return false;
    // The position matters only when no window is given; it is scaled to pixels to look one up.
    if (window == 0) {
        const QSize screen = m_desktop->ScreenSize();
        window = m_desktop->WindowAt(
            RoundHalfAway(screen.width() * x / kAbsoluteRange), RoundHalfAway(screen.height() * y / kAbsoluteRange));
        if (window == 0)
            return false;
    }
    return IsInPenTargetAppTopLevel(m_desktop->TopLevelOf(window));
}

bool CPenMouseEngine::IsForegroundPenTarget() const
{
    if (!m_desktop || !m_targets || !m_targets->HasTargets())
        return false;
    const HWND foreground = m_desktop->Foreground();
    return foreground != 0 && IsInPenTargetAppTopLevel(m_desktop->TopLevelOf(foreground));
}

bool CPenMouseEngine::IsTagged(HWND window, std::int32_t* tag) const
{
    if (!m_targets || window == 0)
        return false;
    // The handle itself must match here; sharing a top-level window is not enough.
    for (const auto& [listed, listedTag] : m_targets->Tagged())
        if (listed == window) {
            if (tag)
                *tag = listedTag;
            return true;
        }
    return false;
}

bool CPenMouseEngine::OfferToOem(int event, std::uint32_t kind, const SPenSample& sample) const
{
    // Without a hook nothing is consumed and the event takes its normal course.
    return m_hooks.oemEvent && m_hooks.oemEvent(event, kind, sample);
}

void CPenMouseEngine::OnPenDown(const SPenSample& sample)
{
    // Capture pens draw in the capture program, unless they are over a pen-aware program.
    if (kavro::pen::IsCaptureKind(sample.toolId) && !IsInPenTargetApp(0, sample.screenX, sample.screenY))
        return;
    // The hold origin stays in absolute units, the same units CancelHoldIfMoved and OnHoldTimer
    // use.
    m_holdX = static_cast<int>(sample.screenX);
    m_holdY = static_cast<int>(sample.screenY);
    m_pressed = true;
    if (OfferToOem(kOemPenDown, sample.toolId, sample)) {
        // The library took the press, so no button is pressed and no hold is armed. With
        // m_buttonDown false, a later ReleaseButton sends no release either.
        m_mode = kModeLeft;
        return;
    }
    bool erasing = false;
    m_mode = ModeOfKind(sample.toolId, &erasing);
    const std::uint32_t eraser = erasing ? kEraserBit : 0;
    // The hold is armed for every mode, but OnHoldTimer acts only in kModeNone, where the pen down
    // itself presses nothing.
    m_holdState = 0;
    m_holdTimerRunning = true;
    if (m_hooks.startHoldTimer)
        m_hooks.startHoldTimer();
    // Saved before the pen-aware case below replaces both actions, so that OnPenUp can put the
    // configured ones back.
    m_savedLarge = m_largeAction;
    m_savedSmall = m_smallAction;
    if (m_mode == kModeLeft) {
        PressButton(sample, eraser);
    } else if (m_mode == kModeLargeButton || m_mode == kModeSmallButton) {
        // A side button over a pen-aware program clicks as the tip does.
        if (IsInPenTargetApp(0, sample.screenX, sample.screenY))
            m_largeAction = m_smallAction = kActionLeftClick;
        // Off and the tool palette do nothing at the press; ReleaseButton opens the palette when
        // the pen lifts.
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
    // A stroke that went to a pen-aware program stays with it without asking the desktop again.
    const bool inPenTargetApp = m_penAwareStroke || IsInPenTargetApp(0, sample.screenX, sample.screenY);
    if (kavro::pen::IsCaptureKind(sample.toolId) && !inPenTargetApp)
        return;
    if (OfferToOem(kOemPenMove, sample.toolId, sample))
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
    if (inPenTargetApp) {
        // Inside a pen-aware program a change of pen kind presses and releases nothing; the mode
        // just follows the sample.
        m_mode = d;
        MoveCursor(sample, eraser);
    } else if (f == kModeCursor && d != kModeCursor) {
        m_mode = d;
        PressButton(sample, eraser);
    } else if (d == kModeCursor && f != kModeCursor) {
        // The mode changes before the release, so ReleaseButton no longer sees a side-button mode
        // and does not toggle the tool palette.
        m_mode = kModeCursor;
        ReleaseButton(sample, eraser);
    } else if (d == f) {
        // A side button that is switched off does not even move the pointer.
        if ((f == kModeLargeButton || f == kModeSmallButton) && ActionOfMode(f) == kActionOff)
            return;
        MoveCursor(sample, eraser);
        if (f == kModeNone)
            CancelHoldIfMoved(static_cast<int>(sample.screenX), static_cast<int>(sample.screenY));
    } else {
        // Here the release comes before the mode change, so the old side button's palette action
        // can still run. A change to the small button then gets no press, while a change to
        // another mode does.
        ReleaseButton(sample, eraser);
        m_mode = d;
        if (!(d == kModeSmallButton && f != kModeSmallButton))
            PressButton(sample, eraser);
    }
}

void CPenMouseEngine::OnPenUp(const SPenSample& sample)
{
    if (kavro::pen::IsCaptureKind(sample.toolId) && !m_penAwareStroke
        && !IsInPenTargetApp(0, sample.screenX, sample.screenY))
        return;
    if (OfferToOem(kOemPenUp, sample.toolId, sample))
        return;
    bool erasing = false;
    ModeOfKind(sample.toolId, &erasing);
    StopHoldTimer();
    if (m_pressed) {
        if (m_mode == kModeNone)
            CancelHoldIfMoved(static_cast<int>(sample.screenX), static_cast<int>(sample.screenY));
        ReleaseButton(sample, erasing ? kEraserBit : 0);
        // Set only after ReleaseButton, which needs state 1 to know that a right button is to go
        // up.
        m_holdState = 2;
    }
    // Undoes the left-click override a side-button stroke over a pen-aware program put in place.
    m_largeAction = m_savedLarge;
    m_smallAction = m_savedSmall;
    m_pressed = false;
    // A left release already clears this; it is cleared again for strokes whose release was never
    // sent, such as one a reseller's library consumed.
    m_stroke = false;
}

void CPenMouseEngine::OnHoldTimer()
{
    // Read before StopHoldTimer, which clears m_holdTimerRunning.
    const bool armed = m_holdTimerRunning && m_pressed && m_holdState == 0;
    StopHoldTimer();
    if (!armed || m_mode != kModeNone)
        return;
    // State 1 makes ReleaseButton send the right button up and keeps the hold from firing twice in
    // one stroke.
    m_holdState = 1;
    SendPointerInput(kLeftUp | kAbsolute, m_holdX, m_holdY, 0);
    SendPointerInput(kRightDown | kAbsolute, m_holdX, m_holdY, 0);
    // The right button goes up where it went down.
    m_buttonDown = true;
    m_lastX = m_holdX;
    m_lastY = m_holdY;
}

void CPenMouseEngine::PressButton(const SPenSample& sample, std::uint32_t eraser)
{
    if (OfferToOem(kOemButton, 0, sample))
        return;
    const double x = sample.screenX, y = sample.screenY;
    std::uint32_t button = kLeftDown;
    const bool sideButton = m_mode == kModeLargeButton || m_mode == kModeSmallButton;
    if (sideButton && IsInPenTargetApp(0, x, y)) {
        button = kLeftDown;
    } else {
        // The pointer moves first so that the press lands on the pen's position. A side button
        // over a pen-aware program skips this and presses left at once.
        SendPointerInput(kMove | kAbsolute | eraser, x, y, sample.toolId);
        if (sideButton) {
            const int action = ActionOfMode(m_mode);
            if (action == kActionMiddleClick)
                button = kMiddleDown;
            else if (action == kActionRightClick)
                button = kRightDown;
        }
    }
    // A right press from a side button uses the same state as a completed hold: it ends in
    // kRightUp, and a timer still running finds the hold no longer armed.
    if (button == kRightDown)
        m_holdState = 1;
    m_middle = button == kMiddleDown;
    // False means no pen message was posted, which is what the desktopPress hook reports.
    if (!SendPointerInput(button | kAbsolute | eraser, x, y, sample.toolId) && m_hooks.desktopPress)
        m_hooks.desktopPress();
    m_buttonDown = true;
    m_lastX = x;
    m_lastY = y;
}

void CPenMouseEngine::MoveCursor(const SPenSample& sample, std::uint32_t eraser)
{
    if (OfferToOem(kOemCursorMove, 0, sample))
        return;
    const double x = sample.screenX, y = sample.screenY;
    // A move to the same pixel of the absolute grid is not repeated.
    if (RoundHalfAway(x) != RoundHalfAway(m_lastX) || RoundHalfAway(y) != RoundHalfAway(m_lastY))
        SendPointerInput(kMove | kAbsolute | eraser, x, y, sample.toolId);
    // Stored even when nothing was sent. Going from 100.2 to 100.4 sends nothing, as both round to
    // 100; the next sample at 100.6 rounds to 101 and is sent.
    m_lastX = x;
    m_lastY = y;
}

void CPenMouseEngine::ReleaseButton(const SPenSample& sample, std::uint32_t eraser)
{
    if (!m_pressed || OfferToOem(kOemButton, 0, sample))
        return;
    bool penMessage = false;
    // A stroke that pressed nothing releases nothing: a release would also
    // drag the pointer back to wherever an earlier stroke left it.
    if (m_buttonDown) {
        // State 1 outranks m_middle, and left is what remains, so the release matches the button
        // that went down.
        const std::uint32_t up = m_holdState == 1 ? kRightUp : m_middle ? kMiddleUp : kLeftUp;
        // Released at the last stored position, not at the sample's own.
        penMessage = SendPointerInput(up | kMove | kAbsolute | eraser, m_lastX, m_lastY, sample.toolId);
        m_buttonDown = false;
    }
    if (!penMessage
        && ((m_mode == kModeSmallButton && m_smallAction == kActionToolPalette)
            || (m_mode == kModeLargeButton && m_largeAction == kActionToolPalette)))
        if (m_hooks.toggleToolPalette)
            m_hooks.toggleToolPalette();
}

void CPenMouseEngine::CancelHoldIfMoved(int x, int y)
{
    // Each axis is tested alone, in absolute units: from 1000, a sample at 1008 keeps the hold and
    // one at 1009 cancels it.
    if (m_holdState == 0 && (std::abs(x - m_holdX) > kHoldSlack || std::abs(y - m_holdY) > kHoldSlack)) {
        m_holdState = 2;
        StopHoldTimer();
    }
}

void CPenMouseEngine::StopHoldTimer()
{
    // Keeps the stop hook from being called for a timer that is not running.
    if (!m_holdTimerRunning)
        return;
    m_holdTimerRunning = false;
    if (m_hooks.stopHoldTimer)
        m_hooks.stopHoldTimer();
}

bool CPenMouseEngine::SendPointerInput(std::uint32_t flags, double x, double y, std::uint32_t kind)
{
    // Right and middle buttons without a move skip the route decision and go out as mouse input.
    const bool moveOrLeft = (flags & (kMove | kLeftDown | kLeftUp)) != 0;
    int route = m_plainMouse || !moveOrLeft ? kRouteMouse : kRouteDecide;
    // A stroke keeps the road its press took.
    if (route == kRouteDecide && m_stroke && (flags & (kMove | kLeftUp)))
        route = m_penAwareStroke ? kRoutePen : kRouteMouse;

    const QSize screen = m_desktop ? m_desktop->ScreenSize() : QSize();
    const int pixelX = RoundHalfAway(screen.width() * x / kAbsoluteRange);
    const int pixelY = RoundHalfAway(screen.height() * y / kAbsoluteRange);
    HWND under = 0;
    HWND chosenTarget = 0;
    // The window is looked up only while the route is open; within a stroke that keeps its route
    // it stays 0.
    if (route == kRouteDecide && m_desktop)
        under = m_desktop->WindowAt(pixelX, pixelY);
    // Pens that route as sleeves give input only inside a pen-target program, apart from the
    // on-screen keyboard at a press.
    const bool routesAsSleeve = kavro::pen::RoutesAsSleeve(kind);

    if (route == kRouteDecide && !m_stroke && (flags & kMove)) {
        // Hovering: over a tagged window the program draws its own cursor.
        if (IsTagged(under) && GetPenTarget() != 0)
            route = kRouteNothing;
        else if (!routesAsSleeve || IsInPenTargetApp(under, x, y))
            route = kRouteMouse;
        else
            route = kRouteNothing;
    } else if (route == kRouteDecide) {
        // Cleared at each new decision so that an earlier annotation window does not affect this
        // stroke.
        m_annotation = false;
        // The order of the tests below matters: the keyboard comes first, so every pen can type on
        // it. Then come sleeves outside a pen-aware program, and then places without a client area
        // to draw on, such as title bars; only after those can a window receive pen messages.
        const CString className = under != 0 && m_desktop ? m_desktop->ClassNameOf(under) : CString();
        std::int32_t tag = 0;
        if (className == kOnScreenKeyboardClass)
            route = kRouteMouse;
        else if (routesAsSleeve && !IsInPenTargetApp(under, x, y))
            route = kRouteNothing;
        else if (under == 0 || !m_desktop->IsClientAreaAt(under, pixelX, pixelY, kHitTestTimeoutMs))
            route = kRouteMouse;
        else if (className == kPenViewClass || className == kCaptureViewClass)
            route = kRoutePen;
        else if (className == kAnnotationClass) {
            route = kRoutePen;
            m_annotation = true;
        } else if (IsTagged(under, &tag) && GetPenTarget() != 0) {
            route = kRoutePen;
            m_tag = tag;
            // The messages go to the pen-target window, not to the tagged window under the pen;
            // the tag tells the program which one was hit.
            chosenTarget = GetPenTarget();
        } else if ((IsSmallButtonKind(kind) || IsLargeButtonKind(kind)) && IsInPenTargetApp(under, x, y)) {
            route = kRoutePen;
            // A side button takes the tag of the last tagged window, or -1 when none is listed.
            m_tag = m_targets && !m_targets->Tagged().empty() ? m_targets->Tagged().back().second : -1;
            chosenTarget = GetPenTarget();
        } else
            route = kRouteMouse;
    }

    const bool leftDown = flags & kLeftDown, leftUp = flags & kLeftUp;
    if (route == kRouteMouse || (route == kRoutePen && m_annotation && (leftDown || leftUp))) {
        // Eraser input never becomes mouse input, nor anything else.
        if (flags & kEraserBit)
            return false;
        if (leftDown) {
            // An annotation press passes here as well, and the pen-message part below then sets
            // m_penAwareStroke back to true.
            m_stroke = true;
            m_penAwareStroke = false;
        }
        if (leftUp)
            m_stroke = false;
        std::uint32_t out = flags;
        if (m_swapped) {
            // Each right flag is its left flag shifted by two bits: kLeftDown 0x2 becomes
            // kRightDown 0x8, and kRightUp 0x10 becomes kLeftUp 0x4. The swap comes after routing,
            // which sees the unswapped buttons.
            const std::uint32_t left = out & (kLeftDown | kLeftUp), right = out & (kRightDown | kRightUp);
            out = (out & ~(kLeftDown | kLeftUp | kRightDown | kRightUp)) | (left << 2) | (right >> 2);
        }
        m_output.SendPointerInput(out, RoundHalfAway(x), RoundHalfAway(y));
    }

    bool handled = false;
    if (route == kRoutePen && m_desktop) {
        // The position keeps its fraction: eighths of a pixel.
        const double px = screen.width() * x / kAbsoluteRange, py = screen.height() * y / kAbsoluteRange;
        const bool eraser = (flags & kEraserBit) != 0;
        if (leftDown) {
            m_desktop->CancelMode();
            // Fixed at the press, so moves and the release reach the same window even when the pen
            // leaves it.
            m_target = chosenTarget != 0 ? chosenTarget : under != 0 ? under : m_desktop->WindowAt(pixelX, pixelY);
            m_stroke = true;
            m_penAwareStroke = true;
            const SPenMessageParams press
                = CPenMessageEncoder::EncodeMouse(px, py, kind, m_tag, CPenMessageEncoder::kDownBit, eraser);
            m_desktop->PostPenMessage(m_target, false, press.wParam, press.lParam);
        } else if (leftUp) {
            // Tested before kMove because ReleaseButton sends both flags together; the message is
            // posted before m_target is cleared.
            const SPenMessageParams release
                = CPenMessageEncoder::EncodeMouse(px, py, kind, m_tag, CPenMessageEncoder::kUpBit, eraser);
            m_desktop->PostPenMessage(m_target, false, release.wParam, release.lParam);
            m_stroke = false;
            m_penAwareStroke = false;
            m_target = 0;
            m_tag = 0;
        } else if (flags & kMove) {
            const SPenMessageParams move
                = CPenMessageEncoder::EncodeMouse(px, py, kind, m_tag, CPenMessageEncoder::kMoveBit, eraser);
            m_desktop->PostPenMessage(m_target, false, move.wParam, move.lParam);
        }
        // Tells PressButton not to call desktopPress and ReleaseButton not to toggle the palette.
        handled = true;
    }

    // The pen target hears which pen went down or came up.
    if (m_desktop && m_targets && m_targets->ToolChange() && !IsSmallButtonKind(kind) && !IsLargeButtonKind(kind)
        && (leftDown || leftUp) && GetPenTarget() != 0) {
        // The second argument is true for a press and false for a release. This runs after mouse
        // routes too, and goes to the registered pen target because m_target is already 0 after a
        // pen release.
        const SPenMessageParams change = CPenMessageEncoder::EncodeToolChange(kind, leftDown);
        m_desktop->PostPenMessage(GetPenTarget(), true, change.wParam, change.lParam);
    }
    return handled;
}
