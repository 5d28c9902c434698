// The confinement of helper programs: each case runs in a child process of its own, which enters
// the confinement and reports what the call did.

#include "platform/sandbox/HelperSandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// Each call under test runs in a forked child that first enters the confinement, since the
// confinement can't be left again and would otherwise bind the test process itself. The outcome
// travels back as the child's exit status, so the first test is a table pairing each call with the
// errno it must give, 0 for a call that is allowed. The second test forks in the same way around
// the clean start and returns its findings as bits of the status.
extern char** environ;

using kavro::SHelperFiles;

namespace {

// The errno of the call (0 when it succeeded), as the confined child's exit status; 255 when
// the confinement could not be entered.
int InChild(const SHelperFiles& files, const std::function<int()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!kavro::RestrictHelperCalls(files))
            _exit(255);
        // _exit skips the exit handlers and stream buffers copied from the test process. A status
        // keeps only its low eight bits, which is enough for the values compared here, such as
        // EPERM (1) and EACCES (13).
        _exit(call() & 0xFF);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives a number above any exit status, so it can't pass for an
    // errno: signal 31 gives 1031.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The argument must be the result of the call just made, because a later call could overwrite
// errno.
int Errno(int result) { return result < 0 ? errno : 0; }
// On success the page is unmapped and the comma yields 0; the length fits only because the cases
// map 4096 bytes.
int MapErrno(void* result) { return result == MAP_FAILED ? errno : (munmap(result, 4096), 0); }

void MakeFile(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "secret";
}

} // namespace

TEST(HelperSandbox, AConfinedHelperComputesButReachesNothingOutside)
{
    const std::filesystem::path folder = ::testing::TempDir() + "/sandbox-" + std::to_string(getpid());
    const std::string readable = (folder / "readable").string();
    MakeFile(readable);
    const std::string font = (folder / "fonts" / "face.ttf").string();
    MakeFile(font);
    const std::string written = (folder / "written").string();
    // The forked children inherit this descriptor, as close-on-exec acts only at an exec. The case
    // reads it with pread, which leaves the file offset shared with the parent where it was.
    const int held = open(readable.c_str(), O_RDONLY | O_CLOEXEC); // opened before the confinement
    ASSERT_GE(held, 0);
    const pid_t parent = getpid();
    const SHelperFiles none;
    const SHelperFiles fonts { { folder / "fonts" } };
    // Decides which errno a file beside the fonts must give: Landlock refuses it with EACCES,
    // while without Landlock the filter denies opening files altogether, with EPERM.
    const bool landlock = kavro::HasFileConfinement();
    const struct {
        const char* what;
        SHelperFiles files;
        std::function<int()> call;
        int expected;
    } cases[] = {
        { "opens a file", none, [&] { return Errno(open(readable.c_str(), O_RDONLY)); }, EPERM },
        { "opens its own secrets", none, [] { return Errno(open("/proc/self/environ", O_RDONLY)); }, EPERM },
        { "reads what it held before", none,
            [&] {
                char byte = 0;
                return Errno(static_cast<int>(pread(held, &byte, 1, 0)));
            },
            0 },
        { "starts a thread", none,
            [] {
                int ran = 1;
                std::thread([&] { ran = 0; }).join();
                return ran;
            },
            0 },
        { "writes a file", none, [&] { return Errno(open(written.c_str(), O_WRONLY | O_CREAT, 0600)); }, EPERM },
        { "empties a file", none, [&] { return Errno(open(readable.c_str(), O_RDONLY | O_TRUNC)); }, EPERM },
        { "opens a socket", none, [] { return Errno(socket(AF_INET, SOCK_STREAM, 0)); }, EPERM },
        { "connects to a host", none,
            [] {
                // When the socket itself is refused, its errno is the result of the case. The
                // connect is reached only if a socket was granted.
                const int s = socket(AF_INET, SOCK_DGRAM, 0);
                if (s < 0)
                    return errno;
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons(53);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                return Errno(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
            },
            EPERM },
        { "starts a program", none,
            [] {
                char* const argv[] = { const_cast<char*>("/bin/true"), nullptr };
                // execv returns only on failure. If it were let through, /bin/true would replace
                // the child and exit with 0, which doesn't match the expected EPERM.
                return Errno(execv("/bin/true", argv));
            },
            EPERM },
        { "makes a process", none, [] { return Errno(fork()); }, EPERM },
        { "signals another process", none, [parent] { return Errno(kill(parent, 0)); }, EPERM },
        { "maps memory for data", none,
            [] { return MapErrno(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)); },
            0 },
        { "maps executable memory", none,
            [] { return MapErrno(mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)); },
            EPERM },
        { "makes its memory executable", none,
            [] {
                // The page is first mapped writable, which is permitted, so that the errno
                // expected here comes from mprotect and not from the mapping.
                void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                return page == MAP_FAILED ? errno : Errno(mprotect(page, 4096, PROT_READ | PROT_EXEC));
            },
            EPERM },
        // A helper that draws text reads its fonts, and only them (where the kernel can tell).
        { "reads a font", fonts, [&] { return Errno(close(open(font.c_str(), O_RDONLY))); }, landlock ? 0 : EPERM },
        { "opens a file beside the fonts", fonts, [&] { return Errno(open(readable.c_str(), O_RDONLY)); },
            landlock ? EACCES : EPERM },
        { "writes a font", fonts, [&] { return Errno(open(font.c_str(), O_WRONLY)); }, EPERM },
        { "opens a socket beside its fonts", fonts, [] { return Errno(socket(AF_INET, SOCK_STREAM, 0)); }, EPERM },
    };
    for (const auto& c : cases)
        EXPECT_EQ(InChild(c.files, c.call), c.expected) << c.what;
    // The errno alone wouldn't show whether O_CREAT had left an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(written)) << "nothing was written";
    close(held);
    std::filesystem::remove_all(folder);
}

TEST(HelperSandbox, AHelperStartsWithNoDescriptorOrVariableOfItsStarter)
{
    // The clean start closes descriptors and empties the environment of whichever process calls
    // it, so a child makes the call and the test process keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        setenv("KAVRO_SECRET_FOR_A_HELPER", "x", 1);
        // Neither is marked close-on-exec; the helper keeps 3 and nothing above it.
        const int source = open("/dev/null", O_RDONLY);
        const int kept = dup2(source, 3);
        const int leaked = dup2(source, 10);
        // open may itself have returned 3 or 10; dup2 onto the same number changes nothing, and
        // closing source would then close a descriptor the checks need.
        if (source != kept && source != leaked)
            close(source);
        kavro::CleanHelperStart(3);
        // Each check has its own bit, so failures can be told apart: 5 means that a descriptor and
        // a variable both stayed.
        int status = 0;
        if (fcntl(leaked, F_GETFD) != -1 || errno != EBADF)
            status |= 1;
        if (kept != 3 || fcntl(3, F_GETFD) == -1)
            status |= 2;
        // environ may be a null pointer once the environment is cleared, hence the test before it
        // is read.
        for (char** variable = environ; variable && *variable; ++variable)
            if (std::strstr(*variable, "SAN_OPTIONS=") == nullptr)
                status |= 4;
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "a descriptor of the starter stayed open";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the descriptor asked for was closed";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "a variable of the starter stayed";
}
