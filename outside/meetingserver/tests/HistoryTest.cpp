/*
 * Checks how a meeting's history is stored within memory limits and how it reaches people who join
 * late. Some tests drive the history class directly, appending until it refuses and comparing the
 * count, order and cost of what it kept. The others run a real server on a port of its own: a host
 * client fills the meeting, a guest joins, and the messages the guest received are compared with
 * the number the server announced. Document messages carry type 16, so counting that type counts
 * the history. Sending is asynchronous, so a test must wait for an answer from the server before
 * it relies on what was sent.
 */
#include "ServerTestClient.h"

#include "outside/meetingserver/MeetingServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kavro::meetingserver;
using namespace kavro::meetingserver::test;
namespace msg = kavro::meetings::msg;

namespace {

// A document message of `size` bytes (a relayed type the server keeps).
Bytes DocumentMessage(size_t size, uint32_t serial)
{
    // The size must be at least 1, because the type overwrites the first byte. Only the serial's
    // low byte is kept, and a one-byte message shows none of it.
    Bytes m(size, uint8_t(serial));
    m[0] = 16;
    return m;
}

struct SMeetingFixture {
    explicit SMeetingFixture(SServerOptions options)
        : server(std::move(options))
    {
        // Listening comes first because the client needs the port.
        server.Listen();
        host = std::make_unique<CTestClient>(server.Port());
        host->Send(HostMessage(u"m"));
        host->Send(UserInfoMessage(u"host"));
        host->Send({ msg::kParticipantReady });
    }
    // Sends `count` messages of `size` bytes from the host and waits until the
    // server has them all: its answer to a later list request comes after them.
    bool Fill(size_t count, size_t size)
    {
        for (size_t i = 0; i < count; ++i)
            host->Send(DocumentMessage(size, static_cast<uint32_t>(i)));
        // Counted before the request goes out, so that an earlier list cannot pass for its answer.
        // With a count of 0 this is a plain wait until the server has handled what the host sent
        // before.
        const size_t lists = host->Count(msg::kMeetingList);
        host->Send({ msg::kListMeetings });
        return WaitUntil([&] { return host->Count(msg::kMeetingList) > lists; });
    }
    std::unique_ptr<CTestClient> Join()
    {
        // Does not wait for the meeting's answer, so a caller can still restrict the guest's
        // reading before the download comes.
        auto guest = std::make_unique<CTestClient>(server.Port());
        guest->Send(JoinMessage(u"m"));
        guest->Send(UserInfoMessage(u"guest"));
        guest->Send({ msg::kParticipantReady });
        return guest;
    }

    // Declared before the host, so the client is destroyed while the server still exists.
    CMeetingServer server;
    std::unique_ptr<CTestClient> host;
};

size_t AnnouncedCount(const CTestClient& client)
{
    for (const Bytes& m : client.received)
        if (m[0] == msg::kInitialDownload)
            return std::stoul(std::string(m.begin() + 1, m.end() - 1));
    return 0;
}

} // namespace

TEST(MeetingHistory, KeepsMessagesInOrderUntilItsMemoryIsSpentAndNothingAfter)
{
    CMeetingHistory history(2 * CMeetingHistory::kBlockSize);
    size_t kept = 0;
    // Sizes run from 1 to 300 and start again, so messages end at varying places in a block.
    for (uint32_t i = 0;; ++i)
        if (history.Append(DocumentMessage(1 + i % 300, i)))
            ++kept;
        else
            break;
    EXPECT_EQ(history.CostBytes(), 2 * CMeetingHistory::kBlockSize);
    EXPECT_EQ(history.Count(), kept);
    EXPECT_FALSE(history.Append(DocumentMessage(1, 0))) << "a hole would follow the refused message";

    CMeetingHistory::SCursor at;
    Bytes frames;
    ASSERT_EQ(history.AppendFrames(at, SIZE_MAX, SIZE_MAX, frames), kept);
    kavro::meetings::CNetFrameReader reader;
    uint32_t next = 0;
    reader.Feed(frames, [&](std::span<const uint8_t> m) {
        // Size and serial both follow from the position, so a lost or swapped message shows up
        // here.
        EXPECT_EQ(Bytes(m.begin(), m.end()), DocumentMessage(1 + next % 300, next));
        ++next;
        return true;
    });
    EXPECT_EQ(next, kept);
}

TEST(MeetingHistory, TinyMessagesCountTheirRealCostAgainstTheLimit)
{
    // A million one-byte messages would take far more than a megabyte as
    // separate allocations; the limit holds against the memory they take.
    CMeetingHistory history(1u << 20);
    size_t kept = 0;
    while (history.Append(Bytes { 16 }))
        ++kept;
    EXPECT_LE(history.CostBytes(), 1u << 20);
    // A one-byte message takes three bytes with its frame. The division rounds down for each of
    // the four blocks, since a frame is not split between two.
    EXPECT_EQ(kept, 4 * (CMeetingHistory::kBlockSize / 3));
}

TEST(MeetingServerHistory, AMeetingWhoseHistoryReachedItsLimitCanStillBeJoined)
{
    SServerOptions options;
    options.historyLimit = 4 * CMeetingHistory::kBlockSize;
    options.backlogLimit = 512u << 10; // less than the history
    SMeetingFixture meeting(options);
    // 1200 messages of 1002 bytes with their frames are more than four blocks hold, so the last
    // ones are refused.
    ASSERT_TRUE(meeting.Fill(1200, 1000));
    auto guest = meeting.Join();
    ASSERT_TRUE(WaitUntil([&] {
        // Also ends when the connection drops, so that a refused joiner is reported by the next
        // check.
        return guest->Got(msg::kMeetingConnected) || guest->socket.state() != QAbstractSocket::ConnectedState;
    }));
    ASSERT_TRUE(guest->Got(msg::kMeetingConnected)) << "the late joiner was dropped";
    const size_t announced = AnnouncedCount(*guest);
    EXPECT_GT(announced, 1000u);
    EXPECT_EQ(guest->Count(16), announced);
}

TEST(MeetingServerHistory, ALateJoinerThatReadsSlowlyGetsTheHistoryInBoundedPiecesAndLiveMessagesAfterIt)
{
    SServerOptions options;
    SMeetingFixture meeting(options);
    ASSERT_TRUE(meeting.Fill(2500, 8000)); // 20 MB

    auto guest = meeting.Join();
    // The cap has to leave room for the announcement, which the next wait needs.
    guest->ReadAtMost(6);
    ASSERT_TRUE(WaitUntil([&] { return guest->Got(msg::kInitialDownload); }));
    // The server is not holding the whole history for a joiner that does not read...
    EXPECT_LT(meeting.server.QueuedBytes(), 2u << 20);
    // ...and goes on serving the others meanwhile.
    auto other = std::make_unique<CTestClient>(meeting.server.Port());
    other->Send({ msg::kListMeetings });
    ASSERT_TRUE(WaitUntil([&] { return other->Got(msg::kMeetingList); }));

    meeting.host->Send(DocumentMessage(50, 0xEE));
    // Sends nothing more; it only makes sure the server has the live message before the guest
    // reads on.
    ASSERT_TRUE(meeting.Fill(0, 0));
    guest->ReadAtMost(SIZE_MAX);
    // Raised by hand, because Qt signals only newly arrived data and not what already waits in the
    // buffer.
    guest->socket.readyRead();
    // The 2500 messages of the history and the live one.
    ASSERT_TRUE(WaitUntil([&] { return guest->Count(16) == 2501; }));
    // The live message comes after the history's end.
    size_t end = 0;
    for (size_t i = 0; i < guest->received.size(); ++i)
        if (guest->received[i][0] == msg::kMeetingConnected)
            end = i;
    EXPECT_EQ(guest->received.back(), DocumentMessage(50, 0xEE));
    EXPECT_LT(end, guest->received.size() - 1);
    EXPECT_EQ(AnnouncedCount(*guest), 2500u);
}

TEST(MeetingHistory, HistoriesSharingABudgetKeepNoMoreTogetherThanItAndGiveItBackWhenGone)
{
    constexpr size_t kBlock = CMeetingHistory::kBlockSize;
    auto budget = std::make_shared<CHistoryBudget>(3 * kBlock);
    auto fill = [](CMeetingHistory& history) {
        while (history.Append(DocumentMessage(1000, 1)))
            ;
        return history.CostBytes();
    };
    auto first = std::make_unique<CMeetingHistory>(2 * kBlock, budget);
    CMeetingHistory second(2 * kBlock, budget);
    EXPECT_EQ(fill(*first), 2 * kBlock);
    // The first history took two of the three shared blocks, so one is left although this one may
    // hold two.
    EXPECT_EQ(fill(second), kBlock) << "the budget was spent before its own limit";
    EXPECT_EQ(budget->Used(), 3 * kBlock);

    // A history handed on (to the archive) keeps its memory until it is gone.
    auto handed = std::make_unique<CMeetingHistory>(std::move(*first));
    *first = CMeetingHistory(0);
    EXPECT_EQ(budget->Used(), 3 * kBlock);
    handed.reset();
    first.reset();
    EXPECT_EQ(budget->Used(), kBlock);
    CMeetingHistory third(2 * kBlock, budget);
    // Only the second history's block is still in use, so 3 - 1 = 2 are free again.
    EXPECT_EQ(fill(third), 2 * kBlock);
}

TEST(MeetingServerHistory, ManyMeetingsTogetherKeepNoMoreHistoryThanTheServersLimit)
{
    SServerOptions options;
    options.historyLimit = 4 * CMeetingHistory::kBlockSize;
    options.historyTotalLimit = 6 * CMeetingHistory::kBlockSize;
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    std::map<std::u16string, std::unique_ptr<CTestClient>> hosts;
    auto host = [&](const std::u16string& name) {
        auto& client = hosts[name] = std::make_unique<CTestClient>(server.Port());
        client->Send(HostMessage(name));
        client->Send(UserInfoMessage(u"host"));
        client->Send({ msg::kParticipantReady });
        for (uint32_t i = 0; i < 1200; ++i)
            client->Send(DocumentMessage(1000, i));
        const size_t lists = client->Count(msg::kMeetingList);
        client->Send({ msg::kListMeetings });
        return WaitUntil([&] { return client->Count(msg::kMeetingList) > lists; });
    };
    // What a late joiner is given, after checking that it came whole.
    auto kept = [&](const std::u16string& name) -> size_t {
        CTestClient guest(server.Port());
        guest.Send(JoinMessage(name));
        guest.Send(UserInfoMessage(u"guest"));
        guest.Send({ msg::kParticipantReady });
        // SIZE_MAX marks a failed join, since 0 is a valid result for a meeting that kept nothing.
        if (!WaitUntil([&] { return guest.Got(msg::kMeetingConnected); }))
            return SIZE_MAX;
        EXPECT_EQ(guest.Count(16), AnnouncedCount(guest)) << "a history with holes";
        return AnnouncedCount(guest);
    };
    const size_t perBlock = CMeetingHistory::kBlockSize / 1002;
    // The order decides the shares of the six blocks: the first meeting takes its full four, the
    // second the remaining two, the third none. Each host is waited for before the next starts.
    for (const char16_t* name : { u"a", u"b", u"c" })
        ASSERT_TRUE(host(name));
    EXPECT_EQ(kept(u"a"), 4 * perBlock);
    EXPECT_EQ(kept(u"b"), 2 * perBlock);
    EXPECT_EQ(kept(u"c"), 0u);

    // A meeting that ends gives its memory back to the meetings that come.
    hosts[u"a"]->Send({ msg::kEndMeeting });
    // The new meeting must not start before the old one is gone, or its four blocks might not be
    // free yet.
    ASSERT_TRUE(WaitUntil([&] { return server.MeetingCount() == 2; }));
    ASSERT_TRUE(host(u"d"));
    EXPECT_EQ(kept(u"d"), 4 * perBlock);
}
