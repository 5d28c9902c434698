// The replay bar: its speed list, the seeks of a slider drag, the check boxes, the buttons'
// commands, and View > Playback in the main window.

#include "capture/frame/PlayDialogBar.h"
#include "capture/frame/WB2MainFrame.h"
#include "platform/ui/WndClassRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Calls the replay bar's handlers directly and compares what comes out with recorded lists. Seeks,
// speeds and check box changes go to a callback object that may be set later, while button clicks
// go as command ids to a function given to the constructor. The seek timer is fired by hand, so no
// test depends on the clock. The last test reaches the bar through the main window's command
// instead.
struct SRecordingCallback : IPlayDialogBarCallbackInterface {
    void Seek(int position) override { seeks.push_back(position); }
    void SetSpeed(double factor) override { speeds.push_back(factor); }
    void SetAllPages(bool on) override { allPages.push_back(on); }
    void SetLoop(bool on) override { loops.push_back(on); }
    void OnBeginTrack() override { ++begins; }
    void OnEndTrack() override { ++ends; }
    std::vector<int> seeks;
    std::vector<double> speeds;
    std::vector<bool> allPages;
    std::vector<bool> loops;
    int begins = 0;
    int ends = 0;
};

} // namespace

TEST(PlayDialogBar, SpeedsAreListedAsFactorsAndASpeedSelectsItsEntryOrOneX)
{
    CPlayDialogBar bar(nullptr, nullptr);
    QStringList texts;
    for (int i = 0; i < bar.SpeedCombo()->count(); ++i)
        texts << bar.SpeedCombo()->itemText(i);
    EXPECT_EQ(texts, (QStringList { "0.5x", "1x", "2x", "4x", "8x" }));
    EXPECT_EQ(bar.GetSpeedSelection(), 1);
    // A factor close to a listed one selects it: 4.0005 gives entry 3, "4x". 3.0 lies between two
    // entries and matches neither, so it falls back to entry 1, "1x", as does -1.0.
    const struct {
        double factor;
        int entry;
    } cases[] = { { 4.0005, 3 }, { 3.0, 1 }, { 0.5, 0 }, { 8.0, 4 }, { -1.0, 1 } };
    for (const auto& c : cases) {
        bar.SetSpeedSelection(c.factor);
        EXPECT_EQ(bar.GetSpeedSelection(), c.entry) << c.factor;
    }
    SRecordingCallback callback;
    bar.SetCallback(&callback);
    // Emits the signal that a person's choice in the list would send; entry 2 is "2x", hence the
    // factor 2.0.
    bar.SpeedCombo()->activated(2);
    EXPECT_EQ(callback.speeds, (std::vector<double> { 2.0 }));
}

TEST(PlayDialogBar, ADragSeeksOncePerPendingTimerAndOnceAfterTheDrag)
{
    CPlayDialogBar bar(nullptr, nullptr);
    bar.SetRange(0, 10, 0);
    EXPECT_TRUE(bar.Slider()->isEnabled());

    // Without a callback a drag only moves the slider.
    bar.OnThumbTrack();
    EXPECT_FALSE(bar.IsSeekPending());

    SRecordingCallback callback;
    bar.SetCallback(&callback);
    // Three tracking steps report three begins but share one pending seek. When the timer fires,
    // only the latest position, 4, is sought; 2 and 3 are passed over.
    for (int value : { 2, 3, 4 }) {
        bar.Slider()->setValue(value);
        bar.OnThumbTrack();
    }
    EXPECT_EQ(callback.begins, 3);
    EXPECT_TRUE(bar.IsSeekPending());
    EXPECT_TRUE(callback.seeks.empty());
    bar.FireSeekTimer();
    EXPECT_EQ(callback.seeks, (std::vector<int> { 4 }));

    // Moved without a tracking step, so the seek to 7 can come only from the end of the scroll.
    // Together with the timer it must add one seek, not two.
    bar.Slider()->setValue(7);
    bar.OnEndScroll();
    EXPECT_EQ(callback.ends, 1);
    bar.FireSeekTimer();
    EXPECT_EQ(callback.seeks, (std::vector<int> { 4, 7 }));

    // The document's own position changes are not seeks; a single-step range disables it.
    bar.SetRange(0, 0, 0);
    EXPECT_FALSE(bar.Slider()->isEnabled());
    EXPECT_FALSE(bar.IsSeekPending());
}

TEST(PlayDialogBar, ChecksChangeOnlyWhenTheirStateDiffersAndClicksReport)
{
    CPlayDialogBar bar(nullptr, nullptr);
    int toggles = 0;
    // toggled comes with each change of state, whether from code or from a click, so the second
    // identical call must add nothing to the count.
    QObject::connect(bar.LoopBox(), &QCheckBox::toggled, [&] { ++toggles; });
    bar.SetLoopCheck(true);
    bar.SetLoopCheck(true);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(bar.LoopBox()->isChecked());

    SRecordingCallback callback;
    bar.SetCallback(&callback);
    // The all-pages box starts unchecked, so its click reports true. The loop box was checked
    // above, so its click reports false.
    bar.AllPagesBox()->click();
    bar.LoopBox()->click();
    EXPECT_EQ(callback.allPages, (std::vector<bool> { true }));
    EXPECT_EQ(callback.loops, (std::vector<bool> { false }));
    bar.EnableAllPagesCheck(false);
    EXPECT_FALSE(bar.AllPagesBox()->isEnabled());
}

TEST(PlayDialogBar, ButtonsSendTheReplayCommandsAndFollowTheirRules)
{
    std::vector<UINT> sent;
    CPlayDialogBar bar(nullptr, [&](UINT id) { sent.push_back(id); });
    // Enables each button by the answer for its id, here all but the one for the end. This has to
    // come before the clicks, since click() does nothing on a disabled button.
    bar.UpdateButtons([](UINT id) { return id != CPlayDialogBar::kIdToEnd; });
    EXPECT_FALSE(bar.Button(CPlayDialogBar::kIdToEnd)->isEnabled());
    for (UINT id : { CPlayDialogBar::kIdRewind, CPlayDialogBar::kIdPlayStop })
        bar.Button(id)->click();
    // Written as numbers, so a change to the constants' values shows up here.
    EXPECT_EQ(sent, (std::vector<UINT> { 1682, 1683 }));
    // Clicking play only sent the command; the button's state changes when SetPlayButtonState is
    // called.
    EXPECT_TRUE(bar.IsPlayButtonStopped());
    bar.SetPlayButtonState(false);
    EXPECT_FALSE(bar.IsPlayButtonStopped());
}

TEST(PlayDialogBar, ViewPlaybackShowsAndHidesTheBarInTheMainWindow)
{
    // Registered before the frame is created and removed only after the block below has destroyed
    // it.
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    {
        CWB2MainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        EXPECT_EQ(frame.GetPlayBar(), nullptr); // made the first time it is shown
        // The same command is sent twice: the first makes and shows the bar, the second hides it
        // but keeps the object.
        frame.SendMessage(WM_COMMAND, 1653);
        ASSERT_NE(frame.GetPlayBar(), nullptr);
        // isHidden tells the bar's own state, whereas isVisible would also depend on the frame
        // being shown.
        EXPECT_FALSE(frame.GetPlayBar()->isHidden());
        frame.SendMessage(WM_COMMAND, 1653);
        EXPECT_TRUE(frame.GetPlayBar()->isHidden());
        frame.DestroyWindow();
    }
    CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
}
