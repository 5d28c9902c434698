/*
 * Drives CChatBlink through a fake panel state and a recorded list of button calls, waiting on the
 * event loop for its timer.
 */
#include "capture/frame/ChatBlink.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <vector>

namespace {

using kavro::tests::WaitUntil;

} // namespace

TEST(ChatBlink, TheButtonBlinksWhileChatWaitsInAHiddenPanelAndStopsOnceItShows)
{
    bool panelShown = true;
    std::vector<bool> calls; // true: toggled, false: its own look back
    CChatBlink blink([&] { return panelShown; }, [&](bool toggle) { calls.push_back(toggle); });
    // A short period keeps the waits for several toggles brief.
    blink.SetPeriod(5);

    blink.OnChatMessage();
    EXPECT_FALSE(blink.IsBlinking()) << "a message read at once needs no blinking";

    panelShown = false;
    blink.OnChatMessage();
    // Three toggles show that the blinking repeats by itself after one message.
    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 3; }));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), false), 0);

    panelShown = true;
    ASSERT_TRUE(WaitUntil([&] { return !blink.IsBlinking(); }));
    EXPECT_FALSE(calls.back()) << "the button gets its own look back";

    // The meeting ends while the panel is still hidden.
    panelShown = false;
    // With the earlier calls left in, the wait below would end before the new blinking had toggled
    // anything.
    calls.clear();
    blink.OnChatMessage();
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); }));
    blink.Stop();
    EXPECT_FALSE(blink.IsBlinking());
    // The panel is still hidden, so this last call comes from Stop.
    EXPECT_FALSE(calls.back());
}
