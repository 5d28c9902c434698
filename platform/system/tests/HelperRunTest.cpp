// Helper runs: every way a helper can end is told apart, and none keeps the caller past the
// time limit or a cancel.

#include "platform/system/HelperRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <sstream>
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

// A slow start is bounded by the start limit and the work by the time limit, each apart: a helper
// that sleeps a second before its work begins still has its whole time limit for the work.
TEST(HelperRun, TheTimeLimitCountsFromTheWordThatTheWorkBegins)
{
    const auto run = [](const std::string& script, int timeLimitMs, int startLimitMs, bool asks = false) {
        SHelperRequest r = Shell(script, timeLimitMs);
        r.startLimitMs = startLimitMs;
        if (asks)
            r.answer = [](const std::string&) { return std::string(); };
        return r;
    };
    const std::string notice = " >&" + std::to_string(HelperStartDescriptor(false));
    const std::string noticeAfterQuestions = " >&" + std::to_string(HelperStartDescriptor(true));
    const struct {
        const char* what;
        SHelperRequest request;
        EHelperOutcome outcome;
    } cases[] = {
        { "starts slowly, then works briefly", run("sleep 1; printf x" + notice + "; echo done", 800, 20000),
            EHelperOutcome::Answered },
        { "starts slowly beside its questions",
            run("sleep 1; printf x" + noticeAfterQuestions + "; echo done", 800, 20000, true),
            EHelperOutcome::Answered },
        { "starts, then works too long", run("printf x" + notice + "; exec sleep 60", 200, 20000),
            EHelperOutcome::TimedOut },
        { "never says it starts", run("exec sleep 60", 20000, 200), EHelperOutcome::StartTimedOut },
        { "closes its notice unsaid", run("exec 3>&-; exec sleep 60", 20000, 200), EHelperOutcome::StartTimedOut },
    };
    for (const auto& c : cases) {
        const SHelperResult result = RunHelper(c.request);
        EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.errors;
        EXPECT_EQ(result.output, c.outcome == EHelperOutcome::Answered ? "done\n" : "") << c.what;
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

// A helper gets the environment its request names and nothing else of its starter's: no
// variable, and no descriptor but its streams, also one not marked close-on-exec.
TEST(HelperRun, AHelperStartsWithOnlyWhatItsRequestGivesIt)
{
    ::setenv("KAVRO_STARTERS_OWN", "secret", 1);
    const int leaked = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(leaked, 0);
    auto request = Shell("env; ls /proc/self/fd");
    request.environment = { { "GIVEN", "1" } };
    const SHelperResult result = RunHelper(request);
    ::close(leaked);
    ::unsetenv("KAVRO_STARTERS_OWN");
    ASSERT_EQ(result.outcome, EHelperOutcome::Answered) << result.errors;
    std::set<std::string> variables, descriptors;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('=') != std::string::npos) {
            const std::string name = line.substr(0, line.find('='));
            // A shell sets a few of its own; a sanitizer build passes its tools' options on.
            if (name != "PWD" && name != "SHLVL" && name != "_" && name.find("SAN_OPTIONS") == std::string::npos)
                variables.insert(line);
        } else {
            descriptors.insert(line);
        }
    }
    EXPECT_EQ(variables, (std::set<std::string> { "GIVEN=1" }));
    // The three streams, and the folder ls reads the list from.
    EXPECT_EQ(descriptors, (std::set<std::string> { "0", "1", "2", "3" }));
}

// What a confined helper may not do itself it asks on descriptor 3, a question a line, and each
// question gets the caller's answer; too many questions get empty answers, and a question too
// long to be one ends the run.
TEST(HelperRun, AHelpersQuestionsAreAnsweredByItsCaller)
{
    const auto ask = [](const std::string& script, int maxQuestions = 32) {
        auto request = Shell(script);
        request.maxQuestions = maxQuestions;
        request.answer = [](const std::string& question) { return "answer to " + question + "\n"; };
        return RunHelper(request);
    };
    SHelperResult result = ask("echo first >&3; read a <&3; echo second >&3; read b <&3; echo \"$a|$b\"");
    ASSERT_EQ(result.outcome, EHelperOutcome::Answered) << result.errors;
    EXPECT_EQ(result.output, "answer to first|answer to second\n");

    result = ask("echo one >&3; read a <&3; echo two >&3; read b <&3; echo \"$a|$b\"", 1);
    ASSERT_EQ(result.outcome, EHelperOutcome::Answered) << result.errors;
    EXPECT_EQ(result.output, "answer to one|\n");

    result = ask("head -c 300 /dev/zero | tr '\\0' x >&3; echo >&3; read a <&3; echo done");
    EXPECT_EQ(result.outcome, EHelperOutcome::OutputTooLarge);

    // Without an answerer the helper has no descriptor 3.
    result = RunHelper(Shell("echo x >&3 && echo written"));
    EXPECT_EQ(result.outcome, EHelperOutcome::Failed);
}

TEST(HelperQuestions, QuestionsAreLinesOfBoundedLengthInPiecesOfAnySize)
{
    CHelperQuestions questions;
    EXPECT_TRUE(questions.Feed("exam"));
    EXPECT_FALSE(questions.Next());
    EXPECT_TRUE(questions.Feed("ple.org\nlocal"));
    EXPECT_EQ(questions.Next(), "example.org");
    EXPECT_TRUE(questions.Feed("host\n\n"));
    EXPECT_EQ(questions.Next(), "localhost");
    EXPECT_EQ(questions.Next(), "");
    EXPECT_TRUE(questions.Feed(std::string(kMaxHelperQuestion, 'a') + "\n"));
    EXPECT_EQ(questions.Next()->size(), kMaxHelperQuestion);
    EXPECT_FALSE(questions.Feed(std::string(kMaxHelperQuestion + 1, 'a')));
    EXPECT_FALSE(questions.Feed("\nmore\n")) << "nothing is taken after a question too long";
    EXPECT_FALSE(questions.Next());
}
