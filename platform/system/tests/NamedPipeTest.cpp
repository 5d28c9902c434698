/*
 * Checks local pipes built on Unix sockets: how messages and streams are framed, who may listen on
 * a name, and which peers each side accepts. The usual path is to create a listener, connect a
 * client and then accept, all in one thread, so a connection has to succeed while it still waits
 * in the listener's queue. Sockets live below a temporary folder, reached through KAVRO_PIPE_DIR
 * or passed in directly for service pipes. Permission checks look at the real file modes, and one
 * test forks a child that switches to another user.
 */
#include "platform/system/NamedPipe.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/testing/ReachableTempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavro;

namespace {

class NamedPipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The child that acts as another user must be able to get down to this folder; otherwise
        // it would fail on the path and prove nothing about the peer check.
        m_dir = kavro::tests::MakeFolderOthersCanReach("kavro-pipe");
        ::setenv("KAVRO_PIPE_DIR", (m_dir / "p").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KAVRO_PIPE_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

// The length is passed to Write separately, so the terminating null of the literal is not sent.
const std::uint8_t* Bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

TEST_F(NamedPipes, MessagePipesKeepMessageBoundariesAndReportTruncation)
{
    auto listener = CPipeListener::Create("\\\\.\\pipe\\KavroDeviceService-MainPipe", PipeMode::Message);
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->SocketPath(), m_dir / "p" / "KavroDeviceService-MainPipe");
    auto client = CPipeConnection::Connect("\\\\.\\pipe\\KavroDeviceService-MainPipe", PipeMode::Message, 1000);
    ASSERT_TRUE(client);
    auto server = listener->Accept(1000);
    ASSERT_TRUE(server);

    ASSERT_TRUE(client->Write(Bytes("first"), 5));
    ASSERT_TRUE(client->Write(Bytes("second!"), 7));
    std::uint8_t buffer[16];
    // The buffer has room for 16 bytes and "second!" is already waiting, yet the read stops at the
    // first message's 5 bytes.
    EXPECT_EQ(server->Read(buffer, sizeof buffer, 1000), 5);
    bool truncated = false;
    // Three bytes of room for a 7-byte message: "sec" arrives, "ond!" is dropped and the flag is
    // set. The following read must then time out and not return the rest.
    EXPECT_EQ(server->Read(buffer, 3, 1000, &truncated), 3);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(server->Read(buffer, sizeof buffer, 0), CPipeConnection::kTimedOut) << "the cut-off rest must not linger";
    client.reset();
    // A departed peer gives a different result from a silent one, so a reader can tell when to
    // stop waiting.
    EXPECT_EQ(server->Read(buffer, sizeof buffer, 1000), CPipeConnection::kClosed);

    struct stat st { };
    ASSERT_EQ(::stat(listener->SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_dir / "p").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedPipes, BytePipesDeliverAStreamReadExactlyAcrossWrites)
{
    auto listener = CPipeListener::Create("Plain", PipeMode::Byte);
    ASSERT_TRUE(listener);
    auto client = CPipeConnection::Connect("Plain", PipeMode::Byte, 1000);
    auto server = listener->Accept(1000);
    ASSERT_TRUE(client && server);
    ASSERT_TRUE(client->Write(Bytes("abc"), 3));
    ASSERT_TRUE(client->Write(Bytes("defg"), 4));
    std::uint8_t buffer[7];
    // The writes of 3 and 4 bytes arrive as one run of 7; in byte mode their boundary means
    // nothing to the reader.
    ASSERT_TRUE(server->ReadExact(buffer, 7, 1000));
    EXPECT_EQ(std::string(buffer, buffer + 7), "abcdefg");
    EXPECT_FALSE(server->ReadExact(buffer, 1, 0));
}

TEST_F(NamedPipes, OnlyTheFirstInstanceListensAndAStaleSocketIsReplaced)
{
    auto first = CPipeListener::Create("Once", PipeMode::Message);
    ASSERT_TRUE(first);
    // The refusal depends on a live listener, not on the socket file alone: the file left behind
    // at the end of this test does not block a new Create.
    EXPECT_FALSE(CPipeListener::Create("Once", PipeMode::Message));
    first->Close();
    EXPECT_FALSE(std::filesystem::exists(PipeSocketPath("Once")));
    EXPECT_FALSE(CPipeConnection::Connect("Once", PipeMode::Message, 0)) << "a closed pipe still connects";

    // A socket file whose listener died without removing it.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, PipeSocketPath("Once").c_str());
    // bind creates the socket file and closing the descriptor does not remove it, which leaves a
    // name on disk that nobody listens on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_TRUE(CPipeListener::Create("Once", PipeMode::Message));
}

TEST_F(NamedPipes, ClientsOfAnotherUserAreNotServed)
{
    // Only root can switch to another user id, so the test is skipped elsewhere.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    auto listener = CPipeListener::Create("Guarded", PipeMode::Message);
    ASSERT_TRUE(listener);
    // Open the folder and socket wide so that only the peer check stands in the way.
    ::chmod((m_dir / "p").c_str(), 0755);
    ::chmod(m_dir.c_str(), 0755);
    ::chmod(listener->SocketPath().c_str(), 0666);
    pid_t child = ::fork();
    // The exit code tells the outcomes apart: 2 means the user could not be changed, 3 that the
    // connection was made, 0 that it was refused.
    if (child == 0) {
        if (::setuid(65534) != 0)
            ::_exit(2);
        // The client side refuses a server of another user as well.
        auto c = CPipeConnection::Connect("Guarded", PipeMode::Message, 1000);
        ::_exit(c ? 3 : 0);
    }
    // Waits longer than the child's 1000 ms attempt, so the listener does not give up before the
    // client has had its chance.
    EXPECT_FALSE(listener->Accept(1500)) << "served another user's client";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(NamedPipes, SharedPipesAreOpenToAllAndTheAdmissionRuleDecides)
{
    const auto folder = m_dir / "shared";
    // The rule captures both asked and admit by reference, so they are declared before the
    // listener and outlive it. Changing admit later changes the verdict for the next peer.
    std::vector<SPeerCredentials> asked;
    bool admit = false;
    auto listener
        = CPipeListener::Create("Service", PipeMode::Message, 4, { folder, true, [&](const SPeerCredentials& peer) {
                                                                      asked.push_back(peer);
                                                                      return admit;
                                                                  } });
    ASSERT_TRUE(listener);
    struct stat st { };
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask 07777 also covers the set-id and sticky bits. Others may enter the folder but not
    // write to it, so they can reach the socket, which is open to all, without being able to
    // replace it.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(listener->SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    auto refused = CPipeConnection::ConnectToService(folder, "Service", PipeMode::Message, 1000);
    ASSERT_TRUE(refused) << "the client trusts a listener of its own user";
    // The client's connection succeeded, so the refusal shows only here, as an Accept that returns
    // nothing.
    EXPECT_FALSE(listener->Accept(200)) << "served a peer the rule refused";
    admit = true;
    auto client = CPipeConnection::ConnectToService(folder, "Service", PipeMode::Message, 1000);
    ASSERT_TRUE(client);
    EXPECT_TRUE(listener->Accept(1000));
    // One question per connection, the refused and the admitted one. Client and listener share
    // this process, so the credentials must be its own.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].uid, ::geteuid());
    EXPECT_EQ(asked[0].pid, ::getpid());
}

TEST_F(NamedPipes, ServiceClientsRefuseASocketSomeoneElseCouldHavePlaced)
{
    const auto folder = m_dir / "shared";
    auto listener = CPipeListener::Create("Service", PipeMode::Message, 4, { folder, true, {} });
    ASSERT_TRUE(listener);
    struct SCase {
        const char* what;
        mode_t folderMode;
        uid_t socketOwner; // changed only where the test may
        bool connects;
    };
    // Write permission on the folder for group or others is enough to refuse, since such a user
    // could swap the socket. The last case keeps a good folder and changes only the socket's
    // owner.
    const SCase cases[] = {
        { "a folder only its owner writes", 0755, ::geteuid(), true },
        { "a folder anybody may write to", 0777, ::geteuid(), false },
        { "a folder its group may write to", 0775, ::geteuid(), false },
        { "a socket of another user", 0755, 65534, false },
    };
    for (const auto& c : cases) {
        if (c.socketOwner != ::geteuid() && ::geteuid() != 0)
            continue; // only root can give the socket away
        ::chmod(folder.c_str(), c.folderMode);
        // A group of -1 leaves the group unchanged. Mode and owner are both set in each round that
        // runs, so no case depends on the one before.
        ASSERT_EQ(::lchown(listener->SocketPath().c_str(), c.socketOwner, static_cast<gid_t>(-1)), 0);
        auto client = CPipeConnection::ConnectToService(folder, "Service", PipeMode::Message, 100);
        EXPECT_EQ(bool(client), c.connects) << c.what;
        // Takes the connection out of the listener's queue so that it does not carry over into the
        // next round.
        if (client)
            listener->Accept(1000);
    }
    EXPECT_FALSE(CPipeConnection::ConnectToService(m_dir / "none", "Service", PipeMode::Message, 20))
        << "a missing folder must fail after the time-out";
}

} // namespace
