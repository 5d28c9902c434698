// The sockets of pipes and message endpoints are the user's own from the moment bind makes their
// file, and making them never changes the process's umask, which every thread shares: a file
// another thread made meanwhile would take the changed mode. This test program's own umask and
// bind stand in for the C library's, pass every call on, and note what they see.
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedPipe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::atomic<bool> g_watching { false };
std::atomic<int> g_umaskChanges { 0 };
std::atomic<int> g_socketsBound { 0 };
std::atomic<int> g_boundOpenToOthers { 0 };

template <class Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    static const auto next = Next<mode_t (*)(mode_t)>("umask");
    if (g_watching)
        ++g_umaskChanges;
    return next(mask);
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) noexcept
{
    static const auto next = Next<int (*)(int, const sockaddr*, socklen_t)>("bind");
    const int result = next(fd, address, length);
    if (g_watching && result == 0 && address && address->sa_family == AF_UNIX) {
        const auto* unix = reinterpret_cast<const sockaddr_un*>(address);
        struct stat st { };
        if (unix->sun_path[0] != '\0' && ::lstat(unix->sun_path, &st) == 0) {
            ++g_socketsBound;
            if ((st.st_mode & 077) != 0)
                ++g_boundOpenToOthers;
        }
    }
    return result;
}

TEST(SocketFileMode, PipesAndEndpointsArePrivateFromTheirBindOnAndLeaveTheUmaskAlone)
{
    char pattern[] = "/tmp/kavro-socket-mode-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    ::setenv("KAVRO_PIPE_DIR", (folder / "pipes").c_str(), 1);
    ::setenv("KAVRO_ENDPOINT_DIR", (folder / "endpoints").c_str(), 1);
    g_watching = true;
    auto own = kavro::CPipeListener::Create("Own", kavro::PipeMode::Message);
    kavro::SPipeAccess shared;
    shared.folder = folder / "shared";
    shared.shared = true;
    auto open = kavro::CPipeListener::Create("Shared", kavro::PipeMode::Byte, 4, shared);
    const bool endpoint
        = kavro::CMessageEndpoint::Instance().Start([](kavro::SWindowMessage&&, kavro::MessageReply) { return false; });
    g_watching = false;
    EXPECT_TRUE(own && open && endpoint);
    EXPECT_EQ(g_socketsBound, 3);
    EXPECT_EQ(g_boundOpenToOthers, 0) << "a socket file was open to others when bind made it";
    EXPECT_EQ(g_umaskChanges, 0) << "the process's umask was changed";
    // The shared socket is then opened to all, as its admission rule decides who is served.
    struct stat st { };
    ASSERT_EQ(::stat(open->SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    kavro::CMessageEndpoint::Instance().Stop();
    own.reset();
    open.reset();
    ::unsetenv("KAVRO_PIPE_DIR");
    ::unsetenv("KAVRO_ENDPOINT_DIR");
    std::filesystem::remove_all(folder);
}
