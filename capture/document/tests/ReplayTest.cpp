// Replay of the writing order without a meeting: positions, ticks, loops, all pages, the
// host's replay messages arriving, and the play bar's commands.

#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentReplay.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/ui/CmdUI.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace doc_test;
namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// Keeps the last state the replay reported to its host, so tests can read what the play bar would
// show.
class CReplayHost : public CFakeHost {
public:
    void SetReplayRange(int pageId, int lowest, int highest, int current) override
    {
        // Order matters to the readers: index 2 is the last step and index 3 the current one.
        range = { pageId, lowest, highest, current };
    }
    // Stored the other way round from the argument, so true means that the button looks as it does
    // during playback.
    void SetPlayButtonState(bool stopped) override { playLook = !stopped; }
    void EnablePlayBar(bool enable) override { barEnabled = enable; }
    std::array<int, 4> range {};
    bool playLook = false;
    // Starts as true, so that false in a test can only come from a call made when playback began.
    bool barEnabled = true;
};

class CCheckUI : public CCmdUI {
public:
    explicit CCheckUI(UINT id)
        : CCmdUI(id)
    {
    }
    void Enable(BOOL on) override { enabled = on; }
    // Starts as false: a command that no handler answers counts as disabled.
    bool enabled = false;
};

class ReplayTest : public ::testing::Test {
protected:
    ReplayTest()
        : doc(&host)
    {
        doc.OnNewDocument();
    }

    // Each stroke is one step of the replay. They lie side by side, the first from 10, 20 to 30,
    // 40 and the second from 30, 20 to 50, 40.
    void AddStrokes(CPage* page, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x112233, 10 + i * 20, 20);
            stroke->AddPoint(30 + i * 20, 40);
            page->AddObject(stroke, false, 0, -1);
        }
    }

    // Asks the document as the command system does, with an update notification that its handler
    // answers through Enable.
    bool Enabled(UINT id)
    {
        CCheckUI ui(id);
        doc.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    }

    CReplayHost host;
    CRecordingDoc doc;
};

TEST_F(ReplayTest, TheTickFollowsTheSpeedAndIgnoresSpeedsThatMakeNoTimer)
{
    // The tick is 1000 ms divided by the speed, in whole milliseconds: speed 3 gives 333.
    const struct {
        double speed;
        unsigned ms;
    } cases[] = { { 1.0, 1000 }, { 2.0, 500 }, { 3.0, 333 }, { 0.5, 2000 }, { 8.0, 125 } };
    for (const auto& c : cases) {
        doc.Replay().SetSpeed(c.speed);
        EXPECT_EQ(doc.Replay().GetTickMs(), c.ms) << c.speed;
    }
    // The last good speed, 8, left 125 ms, and each bad one must keep it. Zero cannot be divided
    // by, a NaN passes no ordinary comparison, and 1e9 would give a tick of 0 ms.
    for (double bad : { 0.0, -2.0, std::nan(""), 1e9 }) {
        doc.Replay().SetSpeed(bad);
        EXPECT_EQ(doc.Replay().GetTickMs(), 125u) << bad;
    }
}

TEST_F(ReplayTest, ALoopShowsTheLastStepForAWholeTickAndWithoutLoopPlaybackStopsThere)
{
    CPage* page = doc.GetCurrentPage();
    AddStrokes(page, 4); // steps 0..4
    // Position 0 is the page before its first stroke, which is why four strokes make five
    // positions.
    doc.Replay().SetPosition(0);
    ASSERT_EQ(host.range[2], 4);
    ASSERT_EQ(doc.Replay().GetPosition(), 0);

    doc.Replay().SetLoop(true);
    doc.Replay().PlayStop();
    ASSERT_TRUE(doc.Replay().IsPlaying());
    EXPECT_TRUE(host.playLook);
    EXPECT_FALSE(host.barEnabled);
    std::vector<int> seen;
    // From 0, four ticks reach step 4. The fifth goes back to 0, so step 4 stays visible between
    // two ticks instead of being skipped.
    for (int i = 0; i < 6; ++i) {
        doc.Replay().OnTimer();
        seen.push_back(doc.Replay().GetPosition());
    }
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 4, 0, 1 }));
    EXPECT_EQ(page->GetReplayPosition(), 1);

    // A paused replay keeps its timer, but its ticks do nothing.
    doc.Replay().SetPaused(true);
    doc.Replay().OnTimer();
    EXPECT_EQ(doc.Replay().GetPosition(), 1);
    doc.Replay().SetPaused(false);

    // Playback is at step 1, so three ticks give 2, 3 and 4. The tick that reaches the last step
    // also stops playback; no further one is needed to give the button and the bar back.
    doc.Replay().SetLoop(false);
    for (int i = 0; i < 3; ++i)
        doc.Replay().OnTimer();
    EXPECT_EQ(doc.Replay().GetPosition(), 4);
    EXPECT_FALSE(doc.Replay().IsPlaying());
    EXPECT_FALSE(host.playLook);
    EXPECT_TRUE(host.barEnabled);
    EXPECT_EQ(page->GetReplayPosition(), 4);
}

TEST_F(ReplayTest, AllPagesCountEveryPagesStepsAndAPositionFindsItsPage)
{
    CPage* first = doc.GetCurrentPage();
    first->CreateDefaultBackground();
    AddStrokes(first, 2); // with its background: 3 steps
    doc.AppendNewPage();
    CPage* second = doc.GetCurrentPage();
    second->CreateDefaultBackground();
    AddStrokes(second, 3); // 4 steps
    // Back to the first page, so that the position set below has to change the page itself.
    doc.GoToPage(0, false, true, false);

    doc.Replay().SetAllPages(true);
    // Over all pages a position is the index of a step, not a count of shown ones: 3 and 4 steps
    // make 7, numbered 0 to 6.
    EXPECT_EQ(doc.Replay().GetLast(), 6);
    // The first page holds positions 0 to 2, so 4 is the second step of the second page, and that
    // page shows 4 - 3 + 1 = 2 steps.
    doc.Replay().SetPosition(4);
    EXPECT_EQ(doc.GetCurrentPage(), second);
    EXPECT_EQ(doc.Replay().GetPosition(), 4);
    EXPECT_EQ(second->GetReplayPosition(), 2); // the background and one stroke
    // The host gets the id of the page now shown, but the range and position counted over all
    // pages.
    EXPECT_EQ(host.range, (std::array<int, 4> { second->GetPageId(), 0, 6, 4 }));

    doc.Replay().SetPosition(1);
    EXPECT_EQ(doc.GetCurrentPage(), first);
    EXPECT_EQ(first->GetReplayPosition(), 2);
    // The last position shows 6 - 3 + 1 = 4 steps, all that the second page has, so its replay is
    // at its end.
    doc.Replay().SetPosition(6);
    EXPECT_EQ(doc.GetCurrentPage(), second);
    EXPECT_FALSE(second->Replay().IsBeforeEnd());
}

TEST_F(ReplayTest, TheHostsReplayMessagesMoveTheNamedPage)
{
    CPage* page = doc.GetCurrentPage();
    AddStrokes(page, 5);
    // Messages that carry nothing but the page id.
    const auto one = [&](uint8_t type) {
        net::SNetMsgLong record;
        record.type = type;
        record.values = { static_cast<uint32_t>(page->GetPageId()) };
        return record.Build();
    };
    const auto position = [&](uint32_t pageId, uint32_t at) {
        net::SNetMsgPair record;
        record.type = msg::kReplayPosition;
        record.values = { pageId, at };
        return record.Build();
    };
    // The steps build on each other, so their order matters: a message that must be ignored is
    // expected to leave the position of the step before it. Five strokes without a background give
    // positions 0 to 5, and 0xFFFFFFFF ends at 5.
    const struct {
        Bytes message;
        int expected;
    } steps[] = {
        { one(msg::kReplayPageStart), 0 },
        { one(msg::kReplayStep), 1 },
        { one(msg::kReplayStep), 2 },
        { position(static_cast<uint32_t>(page->GetPageId()), 4), 4 },
        { position(static_cast<uint32_t>(page->GetPageId()), 0), 0 },
        { position(static_cast<uint32_t>(page->GetPageId()), 0xFFFFFFFFu), 5 },
        { position(77777, 2), 5 }, // no such page
        { Bytes { msg::kReplayPosition, 1, 2 }, 5 }, // cut short
        { one(msg::kIgnored81), 5 },
        { one(msg::kReplayPageStart), 0 },
        { one(msg::kReplayWholePage), 5 },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        doc.Meeting().QueuePacket(steps[i].message.data(), static_cast<int>(steps[i].message.size()));
        doc.Meeting().ProcessQueuedPackets(-1, false);
        EXPECT_EQ(page->GetReplayPosition(), steps[i].expected) << "step " << i;
    }
}

TEST_F(ReplayTest, TheBarsCommandsFollowThePageAndDrawingEndsTheReplay)
{
    CPage* page = doc.GetCurrentPage();
    // The page has no strokes and no background yet.
    EXPECT_FALSE(Enabled(CWBDoc::kCmdReplayPlayStop)); // nothing to replay
    AddStrokes(page, 3);
    // After drawing, the page stands at its end: there is something to rewind, but nowhere further
    // to go.
    EXPECT_TRUE(Enabled(CWBDoc::kCmdReplayPlayStop));
    EXPECT_TRUE(Enabled(CWBDoc::kCmdReplayRewind));
    EXPECT_FALSE(Enabled(CWBDoc::kCmdReplayToEnd));

    doc.OnCmdMsg(CWBDoc::kCmdReplayRewind, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(page->GetReplayPosition(), 0);
    EXPECT_FALSE(Enabled(CWBDoc::kCmdReplayRewind));
    EXPECT_TRUE(Enabled(CWBDoc::kCmdReplayToEnd));

    doc.OnCmdMsg(CWBDoc::kCmdReplayPlayStop, CN_COMMAND, nullptr, nullptr);
    ASSERT_TRUE(doc.Replay().IsPlaying());
    doc.Replay().OnTimer();
    EXPECT_EQ(page->GetReplayPosition(), 1);
    // A new stroke ends the replay with every object shown again.
    AddStrokes(page, 1);
    // Adding an object is enough to stop playback, without any command. The position jumps from 1
    // to 4, the three old strokes and the new one.
    EXPECT_FALSE(doc.Replay().IsPlaying());
    EXPECT_EQ(page->GetReplayPosition(), 4);

    doc.OnCmdMsg(CWBDoc::kCmdReplayRewind, CN_COMMAND, nullptr, nullptr);
    doc.OnCmdMsg(CWBDoc::kCmdReplayToEnd, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(page->GetReplayPosition(), 4);
}

} // namespace
