#include "frontend/PenMouseEngine.h"
#include "frontend/PointerInputRecorder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using E = CPenMouseEngine;
constexpr std::uint32_t A = E::kAbsolute, M = E::kMove;

struct SStep {
    char what; // d down, m move, u up, t hold timer fires
    std::uint32_t kind = 0;
    double x = 0, y = 0;
};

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

void PrintTo(const CPointerInputRecorder::SInput& i, std::ostream* os)
{
    *os << "{0x" << std::hex << i.flags << std::dec << ", " << i.x << ", " << i.y << "}";
}

TEST(PenMouseEngine, SampleSequencesBecomeTheExpectedPointerInput)
{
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
        int timers = 0, toggles = 0;
        CPenMouseEngine engine(recorder, { [&] { ++timers; }, [&] { --timers; }, [&] { ++toggles; } });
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
            default:
                engine.OnHoldTimer();
                break;
            }
        }
        EXPECT_EQ(recorder.Inputs(), c.expected) << c.name;
        EXPECT_EQ(toggles, c.paletteToggles) << c.name;
        EXPECT_EQ(timers, 0) << c.name << ": the hold timer is left running";
    }
}
