#pragma once
// Running a helper program over untrusted input: the input goes to its standard input, its
// answer comes from its standard output, bounded in size, and it is killed past its time limit
// or when the caller cancels. The helper starts with no environment but the one asked for and
// no descriptor but its streams (and its question channel), and confines itself
// (platform/sandbox) before it reads.
// RunHelper blocks the calling thread, which needs no event loop: callers on the user-interface
// thread run it as a job and take the result back there.

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro {

struct SHelperRequest {
    std::string program; // a path; PATH is not searched
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment; // all of it: nothing is inherited
    std::string input;
    int timeLimitMs = 5000;
    // For a helper whose start-up can be slow (a loaded machine, an instrumented build) while the
    // time limit is meant for its work (a proxy script that may loop): when set, the helper says
    // that its work begins by writing to its start descriptor (HelperStartDescriptor), which it
    // must do within this many milliseconds of its start; the time limit counts from there.
    // 0: the helper has no start descriptor and the time limit counts from its start.
    int startLimitMs = 0;
    size_t outputLimit = 1u << 20;
    // Answers the helper's questions, for what a confined helper may not do itself (a proxy
    // script's name look-ups): each line it writes to its descriptor 3 is answered by the line
    // this returns, on the thread of the run. None: the helper has no descriptor 3. A helper
    // that asks more than maxQuestions gets empty answers; a question longer than
    // kMaxHelperQuestion ends the run as OutputTooLarge. RunHelper only.
    std::function<std::string(const std::string& question)> answer;
    int maxQuestions = 32;
};

constexpr size_t kMaxHelperQuestion = 255;

// The descriptor on which a helper run with a start limit says that its work begins: the one
// after its question channel (3) when it has one.
constexpr int HelperStartDescriptor(bool hasQuestions) { return hasQuestions ? 4 : 3; }

// The questions in the bytes a helper writes to its question channel: lines of at most
// kMaxHelperQuestion bytes, each ended by a line feed.
class CHelperQuestions {
public:
    // False once a question is longer than allowed; nothing more is taken then.
    bool Feed(std::string_view bytes);
    std::optional<std::string> Next();

private:
    std::string m_partial;
    std::deque<std::string> m_complete;
    bool m_tooLong = false;
};

enum class EHelperOutcome {
    Answered, // exit status 0
    Failed, // another exit status
    Crashed, // ended by a signal of its own
    TimedOut,
    StartTimedOut, // no word that its work begins within the start limit
    Cancelled,
    OutputTooLarge,
    NotStarted,
};

struct SHelperResult {
    EHelperOutcome outcome = EHelperOutcome::NotStarted;
    int exitCode = -1; // or the signal for Crashed
    std::string output;
    std::string errors; // the start of its standard error
};

// Lets another thread stop a helper run: the run kills the helper and answers Cancelled.
class CHelperCancel {
public:
    CHelperCancel();
    ~CHelperCancel();
    CHelperCancel(const CHelperCancel&) = delete;
    CHelperCancel& operator=(const CHelperCancel&) = delete;

    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    int WaitHandle() const { return m_eventFd; } // readable once cancelled

private:
    std::atomic<bool> m_cancelled { false };
    int m_eventFd = -1;
};

SHelperResult RunHelper(const SHelperRequest& request, const CHelperCancel* cancel = nullptr);

// A helper that runs beside its caller for as long as the caller wants its answer (a movie being
// played): its input and output stay open as non-blocking descriptors for the caller's event
// loop, its standard error goes nowhere, and ending the object (or Stop) kills and reaps it.
class CHelperProcess {
public:
    CHelperProcess() = default;
    ~CHelperProcess() { Stop(); }
    CHelperProcess(const CHelperProcess&) = delete;
    CHelperProcess& operator=(const CHelperProcess&) = delete;

    // The request's program, arguments and environment; its input and limits are not used.
    bool Start(const SHelperRequest& request);
    // Writing to a helper that has ended fails instead of raising SIGPIPE (send with
    // MSG_NOSIGNAL, as the input is a socket).
    int InputFd() const { return m_input; }
    int OutputFd() const { return m_output; }
    void CloseInput();
    void Stop();
    bool IsRunning() const { return m_pid > 0; }

private:
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

// Where the helper program `name` is: the path in the environment variable when it is set, else
// beside the running program when it is there, else in the build's program folder.
std::string FindHelperProgram(const char* name, const char* environmentVariable);

// A short reason for a person or a log ("the helper ran out of time").
std::string DescribeHelperResult(const SHelperResult& result);

} // namespace kavro
