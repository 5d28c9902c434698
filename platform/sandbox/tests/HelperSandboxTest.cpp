// The system-call filter of helper programs: each case runs in a child process of its own,
// which enters the filter and reports what the call did.

#include "platform/sandbox/HelperSandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

using kavro::EHelperCalls;

namespace {

// The errno of the call (0 when it succeeded), as the confined child's exit status; 255 when
// the filter could not be entered.
int InChild(EHelperCalls calls, const std::function<int()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!kavro::RestrictHelperCalls(calls))
            _exit(255);
        _exit(call() & 0xFF);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

int Errno(int result) { return result < 0 ? errno : 0; }

} // namespace

TEST(HelperSandbox, AConfinedHelperComputesButReachesNothingOutside)
{
    const std::string readable = ::testing::TempDir() + "/sandbox-readable";
    close(open(readable.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    const std::string written = ::testing::TempDir() + "/sandbox-written";
    unlink(written.c_str());
    const pid_t parent = getpid();
    const struct {
        const char* what;
        EHelperCalls calls;
        std::function<int()> call;
        int expected;
    } cases[] = {
        { "reads a file", EHelperCalls::Compute, [&] { return Errno(close(open(readable.c_str(), O_RDONLY))); }, 0 },
        { "starts a thread", EHelperCalls::Compute,
            [] {
                int ran = 1;
                std::thread([&] { ran = 0; }).join();
                return ran;
            },
            0 },
        { "writes a file", EHelperCalls::Compute,
            [&] { return Errno(open(written.c_str(), O_WRONLY | O_CREAT, 0600)); }, EPERM },
        { "empties a file", EHelperCalls::Compute, [&] { return Errno(open(readable.c_str(), O_RDONLY | O_TRUNC)); },
            EPERM },
        { "opens a socket", EHelperCalls::Compute, [] { return Errno(socket(AF_INET, SOCK_STREAM, 0)); }, EPERM },
        { "starts a program", EHelperCalls::Compute,
            [] {
                char* const argv[] = { const_cast<char*>("/bin/true"), nullptr };
                return Errno(execv("/bin/true", argv));
            },
            EPERM },
        { "makes a process", EHelperCalls::Compute, [] { return Errno(fork()); }, EPERM },
        { "signals another process", EHelperCalls::Compute, [parent] { return Errno(kill(parent, 0)); }, EPERM },
        { "looks names up", EHelperCalls::ComputeAndNameLookups,
            [] {
                const int s = socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons(53);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                return s < 0 ? errno : Errno(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
            },
            0 },
        { "looking names up writes no file", EHelperCalls::ComputeAndNameLookups,
            [&] { return Errno(open(written.c_str(), O_WRONLY | O_CREAT, 0600)); }, EPERM },
    };
    for (const auto& c : cases)
        EXPECT_EQ(InChild(c.calls, c.call), c.expected) << c.what;
    EXPECT_NE(access(written.c_str(), F_OK), 0) << "nothing was written";
}
