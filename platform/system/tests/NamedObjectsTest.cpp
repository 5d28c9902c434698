/*
 * Checks named mutexes, named events and child processes, partly across real process boundaries.
 * The fixture points KAVRO_OBJECT_DIR at a fresh temporary folder, so a name such as "Owned"
 * cannot meet an object of another test or of a running program. Where a second process is needed,
 * the body runs in a forked child and its verdict travels back as the exit code. The process tests
 * need no such folder and start system programs such as /bin/sh.
 */
#include "platform/system/NamedEvent.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/Process.h"
#include "platform/system/SystemPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kavro;

namespace {

class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavro-obj-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal. Only this outer folder is made here, not the "objects" folder
        // below it.
        m_dir = ::mkdtemp(pattern);
        ::setenv("KAVRO_OBJECT_DIR", (m_dir / "objects").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KAVRO_OBJECT_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

// Runs body in a forked child and returns its exit code.
template <class F> int InChild(F body)
{
    pid_t pid = ::fork();
    // _exit skips exit handlers and stream flushing, so the child neither runs the test program's
    // cleanup nor prints buffered output twice. A gtest failure recorded in the child would stay
    // in its own memory, so body has to report through its return value.
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code; -1 cannot be mistaken for one, since those run
    // from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ObjectFileName, KeepsEveryNameInsideItsFolder)
{
    // The known prefixes are dropped and other separators become a percent sign with their hex
    // code: a backslash is %5C, a space %20. The names ".." and "" hold nothing to escape but
    // would lead to the parent folder or to the folder itself, so they get a percent sign too.
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        { "Global\\KavroDeviceService-MainAppMutex", "KavroDeviceService-MainAppMutex" },
        { "Local\\Tavrin-AppStartMutex", "Tavrin-AppStartMutex" },
        { "\\\\.\\pipe\\KavroDeviceService-Client1pipe0", "KavroDeviceService-Client1pipe0" },
        { "../../etc/passwd", "..%2F..%2Fetc%2Fpasswd" },
        { "..", "%.." },
        { "", "%" },
        { "a\\b c", "a%5Cb%20c" },
    };
    for (auto& c : cases)
        EXPECT_EQ(ObjectFileName(c.name), c.file) << c.name;
}

TEST_F(NamedObjects, MutexExistsWhileAHandleIsOpenAndPrefixesNameOneObject)
{
    EXPECT_FALSE(CNamedMutex::Exists("Global\\KavroDeviceService-MainAppMutex"));
    // Starts as the opposite of the expected answer, so a Create that leaves it untouched fails
    // the check.
    bool existed = true;
    auto first = CNamedMutex::Create("Global\\KavroDeviceService-MainAppMutex", false, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    auto second = CNamedMutex::Create("KavroDeviceService-MainAppMutex", false, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    // The object belongs to its open handles together and not to its creator: it outlives first
    // and ends with second.
    first.reset();
    EXPECT_TRUE(CNamedMutex::Exists("Global\\KavroDeviceService-MainAppMutex"));
    second.reset();
    EXPECT_FALSE(CNamedMutex::Exists("Global\\KavroDeviceService-MainAppMutex"));

    struct stat st { };
    ASSERT_EQ(::stat(ObjectDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedObjects, MutexOwnershipExcludesOtherHandlesAndDiesWithItsProcess)
{
    auto a = CNamedMutex::Create("Owned", true);
    auto b = CNamedMutex::Open("Owned");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsOwned());
    // Both handles live in the same thread, yet b is refused, so ownership goes with the handle.
    EXPECT_FALSE(b->Lock(0));
    a->Unlock();
    EXPECT_TRUE(b->Lock(0));
    b->Unlock();
    // Both handles must go before the child runs; one left open here would keep "Owned" existing
    // in the check after it.
    a.reset();
    b.reset();

    // A child that creates, owns and dies leaves neither the object nor its ownership behind.
    int code = InChild([] {
        auto m = CNamedMutex::Create("Owned", true);
        return m && m->IsOwned() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(CNamedMutex::Exists("Owned"));
    auto again = CNamedMutex::Create("Owned", true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsOwned());
}

TEST_F(NamedObjects, EventsResetAsTheirModeSays)
{
    auto autoReset = CNamedEvent::Create("Auto", false, false);
    auto manual = CNamedEvent::Create("Manual", true, true);
    ASSERT_TRUE(autoReset && manual);
    EXPECT_FALSE(autoReset->Wait(0));
    autoReset->Set();
    // One Set satisfies one wait: this one consumes it, and the next finds the event unset again.
    // The manual event, created set, satisfies two waits in a row and changes only on Reset.
    EXPECT_TRUE(autoReset->Wait(0));
    EXPECT_FALSE(autoReset->Wait(0)) << "an auto-reset event stays set after a wait";
    EXPECT_TRUE(manual->Wait(0));
    EXPECT_TRUE(manual->Wait(0));
    manual->Reset();
    EXPECT_FALSE(manual->Wait(0));
    EXPECT_FALSE(CNamedEvent::Open("Missing"));
}

TEST_F(NamedObjects, EventSetInAnotherProcessWakesAWaiter)
{
    auto stop = CNamedEvent::Create("Global\\KavroDeviceService-StopEvent", false, false);
    ASSERT_TRUE(stop);
    // InChild blocks until its child has exited, so it needs its own thread while this one waits.
    // The child may call Set before the wait begins; the event stays set until a wait takes it, so
    // either order works.
    std::thread setter([] {
        InChild([] {
            auto e = CNamedEvent::Open("Global\\KavroDeviceService-StopEvent");
            if (!e)
                return 1;
            e->Set();
            return 0;
        });
    });
    EXPECT_TRUE(stop->Wait(-1));
    setter.join();
    stop.reset();
    EXPECT_FALSE(CNamedEvent::Open("Global\\KavroDeviceService-StopEvent")) << "outlived its last handle";
}

TEST(Process, ReportsExitCodesEnvironmentAndTermination)
{
    auto exits = CProcess::Start("/bin/sh", { "-c", "exit 3" });
    ASSERT_TRUE(exits);
    EXPECT_EQ(exits->Wait(-1), 3);

    auto env = CProcess::Start("/bin/sh", { "-c", "test \"$KAVRO_PROBE\" = yes" }, { { "KAVRO_PROBE", "yes" } });
    ASSERT_TRUE(env);
    EXPECT_EQ(env->Wait(-1), 0);

    auto sleeper = CProcess::Start("/bin/sleep", { "30" });
    ASSERT_TRUE(sleeper);
    EXPECT_TRUE(sleeper->IsRunning());
    EXPECT_FALSE(sleeper->Wait(0));
    EXPECT_TRUE(sleeper->Terminate());
    // Death by a signal is reported as 128 plus its number, as shells do: SIGTERM is 15, giving
    // 143.
    EXPECT_EQ(sleeper->Wait(-1), 128 + 15);
    EXPECT_FALSE(sleeper->Terminate());

    // A program that cannot be run makes Start itself fail, so callers need not interpret a
    // special exit code.
    EXPECT_FALSE(CProcess::Start("/nonexistent/program", {}));
    // Tied to the name of the test executable; renaming that target means changing this line.
    EXPECT_EQ(CurrentExecutablePath().filename(), "kavro_system_tests");
}

TEST(Process, AChildFedItsInputReadsItThenItsEnd)
{
    // The child's exit code tells what it read: 0 for exactly the input and then the end.
    const std::pair<std::string, const char*> cases[] = {
        { "secret\n", "read line && test \"$line\" = secret && ! read more" },
        { "", "! read line" },
        { std::string(4096, 'x'), "test \"$(wc -c)\" = 4096" },
    };
    // Each check finishes only once the child sees the end of its input, so a start that kept the
    // writing end open would hang in Wait. The last case, 4096 bytes, is the largest input
    // accepted; one byte more is refused below.
    for (const auto& [input, check] : cases) {
        auto child = CProcess::StartWithInput("/bin/sh", { "-c", check }, input);
        ASSERT_TRUE(child) << input.size();
        EXPECT_EQ(child->Wait(-1), 0) << input.size();
    }
    EXPECT_FALSE(CProcess::StartWithInput("/bin/sh", { "-c", "true" }, std::string(4097, 'x')))
        << "more than the pipe holds at once";
}

TEST(Process, OnlyTheSearchingStartLooksInThePath)
{
    auto byName = CProcess::StartSearched("sh", { "-c", "exit 4" });
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->Wait(-1), 4);
    // A name that contains a slash is used as it stands, even by the searching start.
    auto byPath = CProcess::StartSearched("/bin/sh", { "-c", "exit 5" });
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->Wait(-1), 5);
    EXPECT_FALSE(CProcess::StartSearched("kavro-no-such-program", {}));
    EXPECT_FALSE(CProcess::Start("sh", { "-c", "exit 4" })) << "a plain start takes the name as a path";
}

} // namespace
