/*
 * Feeds pen samples to CPenMouseEngine and compares everything it sends out with tables written by
 * hand. Mouse input ends up in a CPointerInputRecorder, pen messages in the list of a fake
 * desktop. The first test gives the engine no desktop, so its cases deal with mouse input, the
 * hold timer and the palette toggle. The later tests add the desktop, whose answers about the
 * window under the pen decide which of the two ways a stroke takes. Each case builds a new engine
 * and recorder, so no button or timer state carries over.
 */
#include "frontend/PenMouseEngine.h"
#include "frontend/PenTargetList.h"
#include "frontend/PointerInputRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using E = CPenMouseEngine;
// Shorthands for the tables: M | A alone is a plain move to an absolute position, and a release
// usually carries both beside its button flag.
constexpr std::uint32_t A = E::kAbsolute, M = E::kMove;

// One call into the engine. The position is fractional because the tables check how it becomes
// whole pixels, and a timer step needs neither kind nor position.
struct SStep {
    char what; // d down, m move, u up, t hold timer fires
    std::uint32_t kind = 0;
    double x = 0, y = 0;
};

// One row of the first test's table. Rows are filled by position, so a row that sets a later field
// must also spell out the ones before it; the palette row, for example, repeats both default
// actions and two false values to reach its toggle count.
struct SCase {
    const char* name;
    std::vector<SStep> steps;
    std::vector<CPointerInputRecorder::SInput> expected;
    int largeAction = E::kActionRightClick;
    int smallAction = E::kActionToolPalette;
    bool plainMouse = false;
    bool swapped = false;
    int paletteToggles = 0;
};

} // namespace

// GoogleTest calls this when a comparison fails. Flags print in hex to be read bit by bit, and the
// stream goes back to decimal for the coordinates.
void PrintTo(const CPointerInputRecorder::SInput& i, std::ostream* os)
{
    *os << "{0x" << std::hex << i.flags << std::dec << ", " << i.x << ", " << i.y << "}";
}

// Replays each row step by step and compares the complete input list, so an extra, missing or
// reordered event fails as well as a wrong one. Timer and palette calls are counted beside it.
TEST(PenMouseEngine, SampleSequencesBecomeTheExpectedPointerInput)
{
    // Moves round while the press point of a held stylus is cut off. In the drag row 100.2, 100.4
    // rounds to the pixel already sent and adds nothing, 300.5 becomes 301, and the release at
    // 310, 410 still reports 301, 400. In the hold row the press at 500.7, 600.2 gives the right
    // click at 500, 600, although the pointer has since moved to 504, 603.
    const SCase cases[] = {
        { "tap with the stylus tip", { { 'd', 6, 1000, 2000 }, { 'u', 6, 1000, 2000 } },
            { { M | A, 1000, 2000 }, { E::kLeftDown | A, 1000, 2000 }, { E::kLeftUp | M | A, 1000, 2000 } } },
        { "drag: moves to new pixels only, release where the last move left",
            { { 'd', 6, 100, 100 }, { 'm', 6, 100.2, 100.4 }, { 'm', 6, 300.5, 400 }, { 'u', 6, 310, 410 } },
            { { M | A, 100, 100 }, { E::kLeftDown | A, 100, 100 }, { M | A, 301, 400 },
                { E::kLeftUp | M | A, 301, 400 } } },
        { "stylus held still for a second gives a right click at the press point",
            { { 'd', 5, 500.7, 600.2 }, { 'm', 5, 504, 603 }, { 't' }, { 'u', 5, 504, 603 } },
            { { M | A, 504, 603 }, { E::kRightDown | A, 500, 600 }, { E::kRightUp | M | A, 500, 600 } } },
        { "stylus moved beyond the slack before the second: no right click",
            { { 'd', 5, 500, 600 }, { 'm', 5, 509, 600 }, { 't' }, { 'u', 5, 509, 600 } }, { { M | A, 509, 600 } } },
        { "plain mouse: the hold gives left up, right down, then right up",
            { { 'd', 5, 500, 600 }, { 't' }, { 'u', 5, 500, 600 } },
            { { E::kLeftUp | A, 500, 600 }, { E::kRightDown | A, 500, 600 }, { E::kRightUp | M | A, 500, 600 } },
            E::kActionRightClick, E::kActionToolPalette, true },
        { "large side button with right click", { { 'd', 9, 10, 20 }, { 'u', 9, 10, 20 } },
            { { M | A, 10, 20 }, { E::kRightDown | A, 10, 20 }, { E::kRightUp | M | A, 10, 20 } } },
        { "large side button switched off: nothing pressed, moves do nothing",
            { { 'd', 9, 10, 20 }, { 'm', 9, 50, 60 }, { 'u', 9, 50, 60 } }, {}, E::kActionOff },
        { "small side button toggles the tool palette on the lift", { { 'd', 7, 10, 20 }, { 'u', 7, 10, 20 } }, {},
            E::kActionRightClick, E::kActionToolPalette, false, false, 1 },
        { "small side button as middle click", { { 'd', 8, 10, 20 }, { 'u', 8, 10, 20 } },
            { { M | A, 10, 20 }, { E::kMiddleDown | A, 10, 20 }, { E::kMiddleUp | M | A, 10, 20 } },
            E::kActionRightClick, E::kActionMiddleClick },
        { "side button pressed during a stroke: left released, right pressed",
            { { 'd', 6, 10, 20 }, { 'm', 9, 30, 40 }, { 'u', 9, 30, 40 } },
            { { M | A, 10, 20 }, { E::kLeftDown | A, 10, 20 }, { E::kLeftUp | M | A, 10, 20 }, { M | A, 30, 40 },
                { E::kRightDown | A, 30, 40 }, { E::kRightUp | M | A, 30, 40 } } },
        { "hover moves the pointer without buttons", { { 'm', 6, 10, 20 }, { 'm', 6, 10.3, 20.2 }, { 'm', 6, 70, 80 } },
            { { M | A, 10, 20 }, { M | A, 70, 80 } } },
        { "cursor kind only moves", { { 'd', 11, 10, 20 }, { 'm', 11, 70, 80 }, { 'u', 11, 70, 80 } },
            { { M | A, 10, 20 }, { M | A, 70, 80 } } },
        { "capture pens stay off the desktop",
            { { 'd', 0, 10, 20 }, { 'm', 2, 70, 80 }, { 't' }, { 'u', 4, 70, 80 }, { 'd', 15, 1, 1 } }, {} },
        { "leaving the screen: positions past the edge go on as they are",
            { { 'd', 6, 65000, 100 }, { 'm', 6, 66000, -50 }, { 'u', 6, 66000, -50 } },
            { { M | A, 65000, 100 }, { E::kLeftDown | A, 65000, 100 }, { M | A, 66000, -50 },
                { E::kLeftUp | M | A, 66000, -50 } } },
        { "swapped buttons turn a left press into a right press", { { 'd', 6, 10, 20 }, { 'u', 6, 10, 20 } },
            { { M | A, 10, 20 }, { E::kRightDown | A, 10, 20 }, { E::kRightUp | M | A, 10, 20 } }, E::kActionRightClick,
            E::kActionToolPalette, false, true },
    };
    for (const SCase& c : cases) {
        CPointerInputRecorder recorder;
        // Starts minus stops. It must be back at 0 after the last step, also when the timer has
        // fired, so the engine has to stop the timer itself; a stop without a start would leave -1
        // and fail too.
        int timers = 0, toggles = 0;
        // The engine comes after the recorder and the counters because its callbacks hold
        // references to them, and locals are destroyed in reverse order.
        CPenMouseEngine engine(recorder,
            { .startHoldTimer = [&] { ++timers; },
                .stopHoldTimer = [&] { --timers; },
                .toggleToolPalette = [&] { ++toggles; },
                .oemEvent = nullptr,
                .desktopPress = nullptr });
        // The settings go in before the first step, so the whole sequence runs under them.
        engine.SetButtonActions(c.largeAction, c.smallAction);
        engine.SetPlainMouse(c.plainMouse);
        engine.SetSwappedButtons(c.swapped);
        for (const SStep& s : c.steps) {
            SPenSample sample;
            sample.toolId = s.kind;
            sample.screenX = s.x;
            sample.screenY = s.y;
            switch (s.what) {
            case 'd':
                engine.OnPenDown(sample);
                break;
            case 'm':
                engine.OnPenMove(sample);
                break;
            case 'u':
                engine.OnPenUp(sample);
                break;
            // Steps marked 't' land here. The test plays the timer itself, so no case waits a real
            // second, and it can fire the timer even after the stylus has moved beyond the slack.
            default:
                engine.OnHoldTimer();
                break;
            }
        }
        // EXPECT lets the loop go on after a failure, so the row's name is needed to tell which
        // sequence went wrong.
        EXPECT_EQ(recorder.Inputs(), c.expected) << c.name;
        EXPECT_EQ(toggles, c.paletteToggles) << c.name;
        EXPECT_EQ(timers, 0) << c.name << ": the hold timer is left running";
    }
}

namespace {

// A desktop of 1000 x 500 pixels: a pen-aware program's window on the left
// half (top-level 0x100, its canvas 0x104 tagged 9), a window that takes pen
// messages by its class at the top right, and another program's window below it.
class CFakeDesktop : public IPenDesktop {
public:
    static constexpr HWND kPenApp = 0x100, kCanvas = 0x104, kPenView = 0x200, kOther = 0x300;
    // One posted message. Pen messages and tool changes share a list, which lets the tables check
    // their order relative to each other.
    struct SPosted {
        HWND window;
        bool toolChange;
        std::uint32_t wParam, lParam;
        bool operator==(const SPosted&) const = default;
    };
    // Takes pixels, while the samples use absolute units from 0 to 65535. The sample 6570, 3277 is
    // pixel 100, 25 and hits the canvas; 45875, 52428 is pixel 700, 400 and hits the other
    // program.
    HWND WindowAt(int x, int y) override
    {
        if (x < 500)
            return y < 250 ? kCanvas : kPenApp;
        return y < 250 ? kPenView : kOther;
    }
    // Only the canvas has a parent. That is why the tables expect a stroke on the canvas to be
    // posted to kPenApp, with the canvas showing only through its tag.
    HWND TopLevelOf(HWND window) override { return window == kCanvas ? kPenApp : window; }
    // No case expects a message to this window, so one addressed to the foreground window instead
    // of the window under the pen or the pen target would show up as a failure.
    HWND Foreground() override { return kOther; }
    CString ClassNameOf(HWND window) override
    {
        return window == kPenView ? CString(CPenMouseEngine::kPenViewClass) : CString(u"SomeProgramClass");
    }
    bool IsClientAreaAt(HWND, int, int, int) override { return true; }
    void PostPenMessage(HWND window, bool toolChange, std::uint32_t wParam, std::uint32_t lParam) override
    {
        posted.push_back({ window, toolChange, wParam, lParam });
    }
    void CancelMode() override { ++cancels; }
    // The split in WindowAt and the factors in EighthsX and EighthsY rest on this size; change
    // them together.
    QSize ScreenSize() override { return QSize(1000, 500); }

    std::vector<SPosted> posted;
    int cancels = 0;
};

void PrintTo(const CFakeDesktop::SPosted& p, std::ostream* os)
{
    *os << "{0x" << std::hex << p.window << (p.toolChange ? " tool" : " pen") << " 0x" << p.wParam << " 0x" << p.lParam
        << std::dec << "}";
}

// The eighths of a pixel a position in absolute units travels as: the pixel keeps its fraction.
std::uint32_t EighthsX(double absolute) { return std::uint32_t(std::trunc(1000 * absolute / 65535 * 8)) & 0xFFFFFF; }
// For example, 3277 is 500 * 3277 / 65535 = 25.002 pixels, or 200 eighths after truncation;
// across, 6570 is 100.25 pixels, or 802 eighths. The mask keeps 24 bits, which leaves the top byte
// of each message word free for kind, tag and flags.
std::uint32_t EighthsY(double absolute) { return std::uint32_t(std::trunc(500 * absolute / 65535 * 8)) & 0xFFFFFF; }

} // namespace

// Runs one stroke per row, down, move and up, against a desktop with a registered pen target. Both
// lists are compared in full, so an empty one states that nothing may go that way. Tool changes
// follow the down and the up message and go to the registered target even when the stroke is
// elsewhere.
TEST(PenMouseEngine, PenAwareProgramsGetPenMessagesAndOthersMouseInput)
{
    using P = CFakeDesktop::SPosted;
    // Flags in the top four bits of lParam, above the 24 bits of the vertical position, so they
    // combine with it by a plain OR.
    constexpr std::uint32_t kDown = 0x20000000, kUp = 0x40000000, kMoveBit = 0x80000000, kEraser = 0x10000000;
    constexpr HWND kPenApp = CFakeDesktop::kPenApp, kPenView = CFakeDesktop::kPenView;
    // Positions in absolute units; 6570 and 3277 are 100.25 and 25.0 pixels, the pen canvas.
    const double canvasX = 6570, canvasY = 3277, canvasX2 = 7913, canvasY2 = 3933;
    // In pixels the view point is 700, 100 and the other program's points are 700, 400 and 710,
    // 400, so both ends of each stroke stay in one window.
    const double viewX = 45875, viewY = 13107, otherX = 45875, otherY = 52428, otherX2 = 46530;
    // The kind is shifted to bit 24 and the tag starts at bit 29. 9 is binary 1001, whose low
    // three bits are 001, so just bit 29 is set.
    const std::uint32_t tagBits = 1u << 29; // tag 9, its low three bits
    // When both ends of a stroke are equal, as in the pen view row, the move between them is
    // expected to post nothing.
    const struct {
        const char* name;
        std::uint32_t kind;
        double fromX, fromY, toX, toY;
        std::vector<P> posted;
        std::vector<CPointerInputRecorder::SInput> mouse;
    } cases[] = {
        { "stylus on the tagged canvas: pen messages with the tag and eighths of pixels, tool changes", 6, canvasX,
            canvasY, canvasX2, canvasY2,
            { { kPenApp, false, EighthsX(canvasX) | 6u << 24 | tagBits, EighthsY(canvasY) | kDown },
                { kPenApp, true, 6u << 24, kDown },
                { kPenApp, false, EighthsX(canvasX2) | 6u << 24 | tagBits, EighthsY(canvasY2) | kMoveBit },
                { kPenApp, false, EighthsX(canvasX2) | 6u << 24 | tagBits, EighthsY(canvasY2) | kUp },
                { kPenApp, true, 6u << 24, kUp } },
            {} },
        { "eraser sleeve on the canvas: the eraser bit, no mouse input", 4, canvasX, canvasY, canvasX2, canvasY2,
            { { kPenApp, false, EighthsX(canvasX) | 4u << 24 | tagBits, EighthsY(canvasY) | kEraser | kDown },
                { kPenApp, true, 4u << 24, kDown },
                { kPenApp, false, EighthsX(canvasX2) | 4u << 24 | tagBits, EighthsY(canvasY2) | kEraser | kMoveBit },
                { kPenApp, false, EighthsX(canvasX2) | 4u << 24 | tagBits, EighthsY(canvasY2) | kEraser | kUp },
                { kPenApp, true, 4u << 24, kUp } },
            {} },
        { "stylus on a window of the pen view class: its hover moves the pointer, then pen messages to it", 6, viewX,
            viewY, viewX, viewY,
            { { kPenView, false, EighthsX(viewX) | 6u << 24, EighthsY(viewY) | kDown },
                { kPenApp, true, 6u << 24, kDown },
                { kPenView, false, EighthsX(viewX) | 6u << 24, EighthsY(viewY) | kUp },
                { kPenApp, true, 6u << 24, kUp } },
            { { M | A, 45875, 13107 } } },
        { "stylus on another program: mouse input, the pen target still hears the tool", 6, otherX, otherY, otherX2,
            otherY, { { kPenApp, true, 6u << 24, kDown }, { kPenApp, true, 6u << 24, kUp } },
            { { M | A, 45875, 52428 }, { E::kLeftDown | A, 45875, 52428 }, { M | A, 46530, 52428 },
                { E::kLeftUp | M | A, 46530, 52428 } } },
        { "marker on another program: nothing at all", 0, otherX, otherY, otherX2, otherY, {}, {} },
        { "eraser sleeve on another program: nothing at all", 14, otherX, otherY, otherX2, otherY, {}, {} },
    };
    for (const auto& c : cases) {
        CPointerInputRecorder recorder;
        CFakeDesktop desktop;
        CPenTargetList targets;
        // The program's top-level window is the target and its canvas carries the tag. Tool change
        // messages are switched on here; the page view test has no target list and expects none.
        targets.AddTarget(CFakeDesktop::kPenApp);
        targets.AddTagged(CFakeDesktop::kCanvas, 9);
        targets.SetToolChange(true);
        CPenMouseEngine engine(recorder, {}, &desktop, &targets);
        SPenSample sample;
        sample.toolId = c.kind;
        sample.screenX = c.fromX;
        sample.screenY = c.fromY;
        engine.OnPenDown(sample);
        // Move and lift share this position, so the up message repeats the move's coordinates.
        sample.screenX = c.toX;
        sample.screenY = c.toY;
        engine.OnPenMove(sample);
        engine.OnPenUp(sample);
        EXPECT_EQ(desktop.posted, c.posted) << c.name;
        EXPECT_EQ(recorder.Inputs(), c.mouse) << c.name;
    }
}

// The capture program's page view handles the pen messages itself: a stylus stroke over it
// reaches it as the pen's samples with the pen's kind, never as mouse input.
TEST(PenMouseEngine, TheCapturePageViewGetsTheStylusAsPenMessages)
{
    // Changes just the class name reported for the top right window, so the result depends on that
    // name alone.
    class CCaptureDesktop : public CFakeDesktop {
    public:
        CString ClassNameOf(HWND window) override
        {
            return window == kPenView ? CString(u"KavroCapViewClass") : CString(u"SomeProgramClass");
        }
    };
    constexpr std::uint32_t kDown = 0x20000000, kUp = 0x40000000, kMoveBit = 0x80000000;
    const double x = 45875, y = 13107, x2 = 46530;
    CPointerInputRecorder recorder;
    CCaptureDesktop desktop;
    CPenMouseEngine engine(recorder, {}, &desktop, nullptr);
    SPenSample sample;
    sample.toolId = 6; // the stylus's tip
    sample.screenX = x;
    sample.screenY = y;
    engine.OnPenDown(sample);
    sample.screenX = x2;
    engine.OnPenMove(sample);
    engine.OnPenUp(sample);
    using P = CFakeDesktop::SPosted;
    // The words carry no tag bits, as no tagged window is registered. The stroke runs from pixel
    // 700 to 710, which is 5600 to 5680 eighths.
    const std::vector<P> expected = { { CFakeDesktop::kPenView, false, EighthsX(x) | 6u << 24, EighthsY(y) | kDown },
        { CFakeDesktop::kPenView, false, EighthsX(x2) | 6u << 24, EighthsY(y) | kMoveBit },
        { CFakeDesktop::kPenView, false, EighthsX(x2) | 6u << 24, EighthsY(y) | kUp } };
    EXPECT_EQ(desktop.posted, expected);
    // Only the hover before the press moves the pointer there.
    const std::vector<CPointerInputRecorder::SInput> hover
        = { { CPenMouseEngine::kMove | CPenMouseEngine::kAbsolute, 45875, 13107 } };
    EXPECT_EQ(recorder.Inputs(), hover);
}
