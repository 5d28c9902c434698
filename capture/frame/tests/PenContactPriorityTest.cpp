#include "capture/frame/PenContactPriority.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each step: 't' touches, 'l' lifts, the digit after it the port; 'x' loses the receiver.
// What the thread's priority was told, in order: 'R' raised, 'E' ended.
struct SContactCase {
    const char* steps;
    const char* told;
};

} // namespace

TEST(PenContactPriority, TheThreadIsRealTimeFromTheFirstTouchUntilTheLastLift)
{
    const SContactCase cases[] = {
        { "t1 l1", "RE" },
        { "t1 l1 t1 l1", "RERE" },
        // A second pen on another port keeps it real-time until both are up.
        { "t1 t2 l1 l2", "RE" },
        { "t1 t2 l2 t2 l1 l2", "RE" },
        // A repeated touch (a lost lift, a receiver that repeats itself) is one contact.
        { "t1 t1 l1", "RE" },
        // A lift with no touch before it changes nothing.
        { "l1 t1 l2 l1", "RE" },
        // The receiver gone: its lifts will not come.
        { "t1 t2 x", "RE" },
        { "t1 x l1 t1", "RER" },
        { "x", "" },
    };
    for (const SContactCase& c : cases) {
        std::string told;
        {
            CPenContactPriority contact([&] { told += 'R'; }, [&] { told += 'E'; });
            const std::string steps = c.steps;
            for (size_t i = 0; i < steps.size(); ++i) {
                if (steps[i] == 't')
                    contact.Touch(steps[++i] - '0');
                else if (steps[i] == 'l')
                    contact.Lift(steps[++i] - '0');
                else if (steps[i] == 'x')
                    contact.LiftAll();
            }
            EXPECT_EQ(told, c.told) << c.steps;
        }
        // A pen still down when the frame goes ends its stretch too.
        const std::string expectedAtEnd = std::string(c.told) + (std::string(c.told).size() % 2 == 1 ? "E" : "");
        EXPECT_EQ(told, expectedAtEnd) << c.steps;
    }
}
