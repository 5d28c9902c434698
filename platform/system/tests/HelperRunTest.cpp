// Helper runs: every way a helper can end is told apart, and none keeps the caller past the
// time limit or a cancel.

#include "platform/system/HelperRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

using namespace kavro;

namespace {

SHelperRequest Shell(const std::string& script, int timeLimitMs = 20000)
{
    SHelperRequest request;
    request.program = "/bin/sh";
    request.arguments = { "-c", script };
    request.timeLimitMs = timeLimitMs;
    return request;
}

} // namespace

TEST(HelperRun, EveryEndOfAHelperIsToldApart)
{
    const std::string large(3 << 20, 'x');
    const struct {
        const char* what;
        SHelperRequest request;
        EHelperOutcome outcome;
        int exitCode;
    } cases[] = {
        { "answers",
            [&] {
                auto r = Shell("cat");
                r.input = large;
                r.outputLimit = large.size();
                return r;
            }(),
            EHelperOutcome::Answered, 0 },
        { "fails", Shell("echo why >&2; exit 3"), EHelperOutcome::Failed, 3 },
        { "crashes", Shell("kill -SEGV $$"), EHelperOutcome::Crashed, SIGSEGV },
        { "runs too long", Shell("exec sleep 60", 200), EHelperOutcome::TimedOut, -1 },
        { "says too much",
            [] {
                auto r = Shell("exec yes");
                r.outputLimit = 1000;
                return r;
            }(),
            EHelperOutcome::OutputTooLarge, -1 },
        { "does not exist",
            [] {
                SHelperRequest r;
                r.program = "/nonexistent/helper";
                return r;
            }(),
            EHelperOutcome::NotStarted, -1 },
    };
    for (const auto& c : cases) {
        const SHelperResult result = RunHelper(c.request);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        if (c.outcome == EHelperOutcome::Answered) {
            EXPECT_EQ(result.output, large);
        } else {
            EXPECT_TRUE(result.output.empty()) << c.what;
        }
        if (c.outcome == EHelperOutcome::Failed) {
            EXPECT_EQ(result.errors, "why\n");
        }
    }
}

TEST(HelperRun, ACancelStopsTheHelper)
{
    CHelperCancel cancel;
    SHelperResult result;
    std::thread run([&] { result = RunHelper(Shell("exec sleep 60", 60000), &cancel); });
    cancel.Cancel();
    run.join();
    EXPECT_EQ(result.outcome, EHelperOutcome::Cancelled);
}

TEST(HelperRun, AProgramTheHelperLeftRunningDoesNotHoldTheAnswer)
{
    // The mail hand-over ends while the mail program it started keeps the streams.
    const SHelperResult result = RunHelper(Shell("sleep 60 & echo $!", 20000));
    ASSERT_EQ(result.outcome, EHelperOutcome::Answered);
    const int left = std::stoi(result.output);
    EXPECT_GT(left, 0);
    ::kill(left, SIGKILL);
}
