#include "platform/system/MessageEndpoint.h"

#include "platform/system/SessionHandles.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace kavro;

namespace {

// Stands in for the window layer: keeps what arrives, answers sent messages
// with a fixed result unless told to hold the reply back.
class CInbox {
public:
    bool Deliver(SWindowMessage&& m, MessageReply reply)
    {
        std::unique_lock lock(m_mutex);
        // A busy receiver: the endpoint's thread waits here until the gate opens.
        ++m_reached;
        m_arrived.notify_all();
        m_arrived.wait(lock, [&] { return m_open; });
        if (m.hwnd == m_missingWindow)
            return false;
        if (reply) {
            if (m_holdReplies)
                m_heldReplies.push_back(reply);
            else
                reply(static_cast<std::int64_t>(m.wParam) * 2);
        }
        m_messages.push_back(std::move(m));
        m_arrived.notify_all();
        return true;
    }
    std::optional<SWindowMessage> Next()
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !m_messages.empty(); }))
            return std::nullopt;
        auto m = std::move(m_messages.front());
        m_messages.pop_front();
        return m;
    }
    // Closes the gate: the next message holds the endpoint's thread until Open.
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_arrived.notify_all();
    }
    // Waits until the endpoint's thread brought `count` messages to the gate in all.
    bool WaitReached(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_reached >= count; });
    }
    std::uint32_t m_missingWindow = 0;
    bool m_holdReplies = false;
    std::vector<MessageReply> m_heldReplies;

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<SWindowMessage> m_messages;
    bool m_open = true;
    size_t m_reached = 0;
};

class MessageEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CMessageEndpoint::Instance().Start(
            [this](SWindowMessage&& m, MessageReply r) { return inbox.Deliver(std::move(m), std::move(r)); }));
        window = CSessionHandles::Allocate();
        ASSERT_NE(window, 0u);
    }
    void TearDown() override { CMessageEndpoint::Instance().Stop(); }

    CSessionTestDirectory dir;
    CInbox inbox;
    std::uint32_t window = 0;
};

SWindowMessage Msg(std::uint32_t hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    SWindowMessage m;
    m.hwnd = hwnd, m.message = message, m.wParam = wParam, m.lParam = lParam;
    return m;
}

int ConnectRaw()
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    auto path = CMessageEndpoint::EndpointPathOf(::getpid()).string();
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(MessageEndpointTest, PostedMessageTravelsThroughTheSocketInOrder)
{
    for (std::uint64_t i = 1; i <= 3; ++i) {
        auto m = Msg(window, 0xC001, 0x12130001u + (i << 32), -static_cast<std::int64_t>(i));
        ASSERT_TRUE(PostRemoteMessage(m));
    }
    for (std::uint64_t i = 1; i <= 3; ++i) {
        auto m = inbox.Next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->hwnd, window);
        EXPECT_EQ(m->message, 0xC001u);
        EXPECT_EQ(m->wParam, 0x12130001u + (i << 32)) << "all 64 bits of wParam arrive";
        EXPECT_EQ(m->lParam, -static_cast<std::int64_t>(i));
    }
}

TEST_F(MessageEndpointTest, SentCopyDataCarriesItsBytesAndReturnsTheResult)
{
    SWindowMessage m { window, 0x004A, 21, 0, true, 0xABCD, { 'h', 'e', 'l', 'l', 'o', 0 } };
    auto result = SendRemoteMessage(m);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 42);
    auto got = inbox.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, m);
}

TEST_F(MessageEndpointTest, SendToAMissingWindowAnswersZeroAndAHeldReplyTimesOut)
{
    inbox.m_missingWindow = window;
    EXPECT_EQ(SendRemoteMessage(Msg(window, 0x400, 5, 0)), std::optional<std::int64_t>(0));

    inbox.m_missingWindow = 0;
    inbox.m_holdReplies = true;
    EXPECT_FALSE(SendRemoteMessage(Msg(window, 0x400, 5, 0), 200));
}

TEST_F(MessageEndpointTest, DroppedReplyReleasesTheSender)
{
    inbox.m_holdReplies = true;
    std::thread dropper([&] {
        ASSERT_TRUE(inbox.Next());
        inbox.m_heldReplies.clear(); // the window went away without answering
    });
    EXPECT_EQ(SendRemoteMessage(Msg(window, 0x400, 5, 0)), std::optional<std::int64_t>(0));
    dropper.join();
}

TEST_F(MessageEndpointTest, GarbageFromAPeerIsDroppedAndTheEndpointGoesOn)
{
    const std::vector<std::vector<std::uint8_t>> garbage {
        { 1, 2, 3 }, // short, then hang up
        std::vector<std::uint8_t>(44, 0xFF), // wrong magic
        [] { // announces more data than allowed
            auto f = EncodeMessageFrame({ 1, 2, 3, 4, true, 0, {} }, false);
            f[40] = 0xFF, f[41] = 0xFF, f[42] = 0xFF, f[43] = 0x7F;
            return f;
        }(),
        EncodeMessageFrame(Msg(0x7FFF0000, 0x400, 1, 1), false), // a window of no process here
    };
    for (const auto& bytes : garbage) {
        int fd = ConnectRaw();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ASSERT_TRUE(PostRemoteMessage(Msg(window, 0x401, 7, 8)));
    auto m = inbox.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, 0x401u) << "only the good message arrives";
}

TEST_F(MessageEndpointTest, SocketAndFolderAreTheUsersOnly)
{
    struct stat st { };
    ASSERT_EQ(::stat(CMessageEndpoint::EndpointPathOf(::getpid()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(CMessageEndpoint::EndpointDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MessageEndpointTest, PostWindowMessageDeliversLocalHandlesDirectly)
{
    EXPECT_TRUE(PostWindowMessage(window, 0x8007, 0, 0));
    auto m = inbox.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, 0x8007u);
    EXPECT_FALSE(PostWindowMessage(0, 0x8007, 0, 0));
    EXPECT_FALSE(PostWindowMessage(0x7FFF0000, 0x8007, 0, 0)) << "no process owns it";
}

// Sockets this process holds open.
size_t OpenSockets()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:"))
            ++count;
    }
    return count;
}

// Threads of one process post over one connection it keeps open, while the receiver is busy: no
// sender waits for it (what its socket does not take waits in the sender's backlog), nothing is
// lost, and each thread's posts arrive in the order it made them.
TEST_F(MessageEndpointTest, PostsFromManyThreadsWaitForNoBusyReceiverAndArriveEachInItsOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPosts = 3000; // 1 MB of frames in all: more than a socket holds
    inbox.Close();
    ASSERT_TRUE(PostRemoteMessage(Msg(window, 0x402, 0, 0)));
    ASSERT_TRUE(inbox.WaitReached(1)); // the endpoint's thread is held now
    const size_t socketsBefore = OpenSockets();
    std::vector<std::future<int>> posted;
    for (int t = 0; t < kThreads; ++t)
        posted.push_back(std::async(std::launch::async, [&, t] {
            int accepted = 0;
            for (int i = 0; i < kPosts; ++i)
                accepted += PostRemoteMessage(Msg(window, 0x403, static_cast<std::uint64_t>(t), i)) ? 1 : 0;
            return accepted;
        }));
    // Every post returns while the receiver still holds its first message.
    for (auto& thread : posted) {
        ASSERT_EQ(thread.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(thread.get(), kPosts);
    }
    EXPECT_LE(OpenSockets(), socketsBefore + 1) << "posts reuse the connection they keep";
    inbox.Open();
    ASSERT_TRUE(inbox.Next());
    std::vector<std::int64_t> next(kThreads, 0);
    for (int n = 0; n < kThreads * kPosts; ++n) {
        auto m = inbox.Next();
        ASSERT_TRUE(m) << n << " of " << kThreads * kPosts;
        ASSERT_EQ(m->message, 0x403u);
        ASSERT_LT(m->wParam, static_cast<std::uint64_t>(kThreads));
        ASSERT_EQ(m->lParam, next[m->wParam]++) << "thread " << m->wParam;
    }
}

// A peer slow to finish its frame holds up nobody: others' posts arrive meanwhile, and its frame
// still arrives whole once it is.
TEST_F(MessageEndpointTest, APeerSlowToFinishItsFrameHoldsUpNoOtherSender)
{
    const std::vector<std::uint8_t> frame = EncodeMessageFrame(Msg(window, 0x404, 1, 2), false);
    int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    const size_t half = frame.size() / 2;
    ASSERT_EQ(::write(fd, frame.data(), half), static_cast<ssize_t>(half));
    ASSERT_TRUE(PostRemoteMessage(Msg(window, 0x405, 3, 4)));
    auto other = inbox.Next();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->message, 0x405u);
    ASSERT_EQ(::write(fd, frame.data() + half, frame.size() - half), static_cast<ssize_t>(frame.size() - half));
    auto slow = inbox.Next();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->message, 0x404u);
    ::close(fd);
}

// A kept connection whose receiver stopped is found on the next post, which goes over a new one
// to the endpoint started again.
TEST_F(MessageEndpointTest, APostAfterTheReceiverStartedAgainArrives)
{
    ASSERT_TRUE(PostRemoteMessage(Msg(window, 0x406, 0, 0)));
    ASSERT_TRUE(inbox.Next());
    CMessageEndpoint::Instance().Stop();
    ASSERT_TRUE(CMessageEndpoint::Instance().Start(
        [this](SWindowMessage&& m, MessageReply r) { return inbox.Deliver(std::move(m), std::move(r)); }));
    ASSERT_TRUE(PostRemoteMessage(Msg(window, 0x407, 0, 0)));
    auto m = inbox.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, 0x407u);
}

TEST(MessageFrame, RoundTripAndRejections)
{
    SWindowMessage m { 0x10004, 0x4A, 0xFFFFFFFFFFFFFFFFull, -1, true, 7, { 1, 2, 3 } };
    auto bytes = EncodeMessageFrame(m, true);
    auto frame = ParseMessageFrame(bytes.data(), bytes.size());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isSent);
    EXPECT_EQ(frame->message, m);

    auto shorter = bytes;
    shorter.pop_back();
    EXPECT_FALSE(ParseMessageFrame(shorter.data(), shorter.size()));
    auto badKind = bytes;
    badKind[4] = 3;
    EXPECT_FALSE(ParseMessageFrame(badKind.data(), badKind.size()));
    auto dataWithoutFlag = bytes;
    dataWithoutFlag[6] = 0;
    EXPECT_FALSE(ParseMessageFrame(dataWithoutFlag.data(), dataWithoutFlag.size()));
}

} // namespace
