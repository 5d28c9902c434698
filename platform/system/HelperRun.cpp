/*
 * Runs child programs over pipes and sockets and turns the way they end into a result. RunHelper
 * makes the streams, spawns the child and then stays in one poll loop that feeds input, collects
 * output, answers questions and watches for the child's end, a cancel and the deadline. A run that
 * is stopped is killed and reaped before it returns, so no child is left behind. CHelperProcess
 * shares the same stream and spawn code but leaves the reading and writing to its owner.
 * CHelperCancel pairs a flag with a descriptor, so a run blocked in poll wakes when another thread
 * cancels it.
 */
#include "platform/system/HelperRun.h"

#include "platform/sandbox/Sanitizers.h"
#include "platform/system/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace kavro {

namespace {

    // Bytes of standard error that are kept; what comes after is still read, then dropped.
    constexpr size_t kErrorLimit = 4096;

    // Owns one descriptor and closes it at the end of its life, so an early return closes whatever
    // was opened; -1 stands for none.
    class CFd {
    public:
        CFd() = default;
        explicit CFd(int fd)
            : m_fd(fd)
        {
        }
        ~CFd() { Reset(); }
        CFd(const CFd&) = delete;
        CFd& operator=(const CFd&) = delete;
        int Get() const { return m_fd; }
        // Gives up ownership without closing: the caller must close the descriptor from here on.
        int Release() { return std::exchange(m_fd, -1); }
        void Reset(int fd = -1)
        {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = fd;
        }

    private:
        int m_fd = -1;
    };

    constexpr bool kSanitizer = kAddressSanitizer || kThreadSanitizer;

    // The helper's whole environment: what the request names. A sanitizer build passes its
    // tools' options on, so that helpers report as the programs that start them do.
    std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& named)
    {
        // A map leaves one entry for each name, and lets the sanitizer options below give way to a
        // value the request sets itself.
        std::map<std::string, std::string> entries(named.begin(), named.end());
        if (kSanitizer)
            for (const char* tool : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS" })
                if (const char* value = std::getenv(tool); value && !entries.count(tool))
                    entries.emplace(tool, value);
        std::vector<std::string> list;
        for (const auto& [name, value] : entries)
            list.push_back(name + "=" + value);
        return list;
    }

    // The pointers lead into the given strings, which must stay alive and unchanged until the
    // spawn is done. The null at the end is how exec finds the end of the list.
    std::vector<char*> Pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    // The helper's three standard streams: its input through a socket, so that writing to a
    // helper that has ended fails instead of raising SIGPIPE in this process.
    struct SStreams {
        CFd input, output, errors, questions, started; // this process's ends
        CFd childInput, childOutput, childErrors, childQuestions, childStarted;
        // Only the read end is made non-blocking. Both ends close on exec; the copy that Spawn
        // makes with dup2 does not carry that flag and so reaches the helper.
        bool MakeStarted()
        {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return false;
            started.Reset(ends[0]);
            childStarted.Reset(ends[1]);
            ::fcntl(started.Get(), F_SETFL, ::fcntl(started.Get(), F_GETFL) | O_NONBLOCK);
            return true;
        }
        // A socket pair and not a pipe, as questions and answers travel both ways over the
        // helper's one descriptor.
        bool MakeQuestions()
        {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return false;
            questions.Reset(pair[0]);
            childQuestions.Reset(pair[1]);
            ::fcntl(questions.Get(), F_SETFL, ::fcntl(questions.Get(), F_GETFL) | O_NONBLOCK);
            return true;
        }
        // On false, the ends made so far are closed when the caller's SStreams goes.
        bool Make()
        {
            int in[2], out[2], err[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
                return false;
            input.Reset(in[0]);
            childInput.Reset(in[1]);
            if (::pipe2(out, O_CLOEXEC) != 0)
                return false;
            output.Reset(out[0]);
            childOutput.Reset(out[1]);
            if (::pipe2(err, O_CLOEXEC) != 0)
                return false;
            errors.Reset(err[0]);
            childErrors.Reset(err[1]);
            ::shutdown(input.Get(), SHUT_RD);
            // Non-blocking on this side, so that reading until nothing is left never stalls the
            // loop. The helper's ends are separate open files and stay blocking, as ordinary
            // programs expect.
            for (int fd : { input.Get(), output.Get(), errors.Get() })
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            return true;
        }
    };

    // Returns the child's process id, or -1 when it could not be started. The file actions run in
    // the child in the order they are added, so the copies to low numbers come before the closing
    // of the rest.
    pid_t Spawn(const SHelperRequest& request, SStreams& streams)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, streams.childInput.Get(), 0);
        posix_spawn_file_actions_adddup2(&actions, streams.childOutput.Get(), 1);
        posix_spawn_file_actions_adddup2(&actions, streams.childErrors.Get(), 2);
        // Nothing else of this process reaches the helper, descriptors not marked close-on-exec
        // (another thread's, a library's) included.
        int firstClosed = 3;
        // The numbers must agree with HelperStartDescriptor: with both channels, questions get 3
        // and the start notice 4, and closing begins at 5; with the start notice alone it gets 3
        // and closing begins at 4.
        if (streams.childQuestions.Get() >= 0)
            posix_spawn_file_actions_adddup2(&actions, streams.childQuestions.Get(), firstClosed++);
        if (streams.childStarted.Get() >= 0)
            posix_spawn_file_actions_adddup2(&actions, streams.childStarted.Get(), firstClosed++);
        posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
        // The helper starts with the default signal handling whatever this process changed.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Ignored signals and the mask of blocked ones survive exec, so both are reset: every
        // signal to its default, none blocked.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // By convention the first argument is the program itself; the request's own arguments
        // follow it.
        std::vector<std::string> argv { request.program };
        argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
        std::vector<std::string> envp = Environment(request.environment);
        auto argp = Pointers(argv);
        auto envpp = Pointers(envp);
        pid_t pid = -1;
        // posix_spawn returns the error number itself and does not set errno for it.
        const int error
            = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argp.data(), envpp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : -1;
    }

    // Blocks until the child has ended, so callers kill it first. A signal that interrupts the
    // wait only repeats it.
    int Reap(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return status;
    }

} // namespace

CHelperCancel::CHelperCancel()
    : m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CHelperCancel::~CHelperCancel()
{
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

// The flag is set before the descriptor is written, so a thread woken by the descriptor already
// sees IsCancelled. Nothing here reads the event back, so it stays readable for later polls too.
// The exchange makes a second call do nothing.
void CHelperCancel::Cancel()
{
    if (m_cancelled.exchange(true))
        return;
    const uint64_t one = 1;
    if (m_eventFd >= 0) [[maybe_unused]]
        const auto written = ::write(m_eventFd, &one, sizeof one);
}

// Reads may cut a line anywhere, so an unfinished one is kept for the next call: "ab\ncd"
// completes "ab" and keeps "cd", and a following "e\n" completes "cde".
bool CHelperQuestions::Feed(std::string_view bytes)
{
    while (!m_tooLong && !bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // The line feed is not counted: a question of 255 bytes passes, one of 256 does not. The
        // check comes before the append, so the kept part never grows past the limit. Questions
        // completed earlier can still be taken with Next.
        if (m_partial.size() + piece.size() > kMaxHelperQuestion) {
            m_tooLong = true;
            m_partial.clear();
            break;
        }
        m_partial.append(piece);
        if (end == std::string_view::npos)
            break;
        m_complete.push_back(std::move(m_partial));
        // A moved-from string has no guaranteed content, so it is emptied before the next
        // question.
        m_partial.clear();
        bytes.remove_prefix(end + 1);
    }
    return !m_tooLong;
}

std::optional<std::string> CHelperQuestions::Next()
{
    if (m_complete.empty())
        return std::nullopt;
    std::string question = std::move(m_complete.front());
    m_complete.pop_front();
    return question;
}

SHelperResult RunHelper(const SHelperRequest& request, const CHelperCancel* cancel)
{
    SHelperResult result;
    if (cancel && cancel->IsCancelled()) {
        result.outcome = EHelperOutcome::Cancelled;
        return result;
    }
    SStreams streams;
    // The question and start channels are made only when asked for. A failure here or in Spawn
    // returns the result's initial outcome, NotStarted.
    if (!streams.Make() || (request.answer && !streams.MakeQuestions())
        || (request.startLimitMs > 0 && !streams.MakeStarted()))
        return result;
    const pid_t pid = Spawn(request, streams);
    if (pid < 0)
        return result;
    // The helper has its own copies by now. If this process kept the write ends open, its reads
    // would never see the end of the output.
    streams.childInput.Reset();
    streams.childOutput.Reset();
    streams.childErrors.Reset();
    streams.childQuestions.Reset();
    streams.childStarted.Reset();
    CHelperQuestions questions;
    int asked = 0;
    // Answers every question that has arrived, and returns false only when one is too long. A
    // closed or broken channel returns true, as the run can go on without it.
    const auto answerQuestions = [&] {
        char bytes[512];
        for (;;) {
            const ssize_t n = ::read(streams.questions.Get(), bytes, sizeof bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return true;
            if (n <= 0) {
                // Closed so that poll no longer reports it; an ended channel would otherwise wake
                // the loop again and again.
                streams.questions.Reset();
                return true;
            }
            const bool fits = questions.Feed(std::string_view(bytes, static_cast<size_t>(n)));
            while (auto question = questions.Next()) {
                // With maxQuestions at 32, the counter runs from 0 to 31 for real answers;
                // question 33 gets an empty line, so a helper waiting for a reply is not left
                // hanging.
                std::string answer = asked++ < request.maxQuestions ? request.answer(*question) : std::string();
                // A line feed ends an answer, so those inside it are removed: one question must
                // get exactly one line, or later answers would be matched to the wrong questions.
                answer.erase(std::remove(answer.begin(), answer.end(), '\n'), answer.end());
                answer += '\n';
                // Short answers to a helper that waits for them: the socket takes them whole.
                if (::send(streams.questions.Get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                    streams.questions.Reset();
                if (streams.questions.Get() < 0)
                    return true;
            }
            if (!fits)
                return false;
        }
    };
    // The helper's end is seen through a process descriptor, not by asking again and again; a
    // program it starts may hold its output open for longer (the mail program does).
    CFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // Set once waitpid has collected the helper. After that there is no child left to wait for, so
    // checkEnded asks only while this is empty.
    std::optional<int> status;
    const auto checkEnded = [&] {
        int s = 0;
        if (!status && ::waitpid(pid, &s, WNOHANG) == pid)
            status = s;
        return status.has_value();
    };

    // A helper that tells when its work begins has its start-up bounded apart: on a loaded machine
    // a slow start is not work that runs too long.
    bool starting = request.startLimitMs > 0;
    auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(starting ? request.startLimitMs : request.timeLimitMs);
    // What the notice says does not matter, any byte counts. The channel is closed after the first
    // read, so a helper cannot move its deadline a second time.
    const auto checkStarted = [&] {
        char notice[16];
        ssize_t n;
        while ((n = ::read(streams.started.Get(), notice, sizeof notice)) < 0 && errno == EINTR) { }
        if (n < 0 && errno == EAGAIN)
            return;
        // Closed without a word, the helper is still starting: its end, or the start limit, follows.
        streams.started.Reset();
        if (n > 0 && starting) {
            starting = false;
            // The work gets its full time from now: with a start limit of 2000 ms, a time limit of
            // 5000 ms and a notice after 1500 ms, the deadline falls 6500 ms after the start.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeLimitMs);
        }
    };
    const auto outOfTime = [&] { return starting ? EHelperOutcome::StartTimedOut : EHelperOutcome::TimedOut; };
    size_t written = 0;
    bool outputOpen = true, errorsOpen = true;
    std::optional<EHelperOutcome> stopped;
    char buffer[65536];
    // Reads until the stream is empty for now, has ended or has passed the output limit. At the
    // end, open turns false and the loop stops polling the stream.
    const auto drain = [&](CFd& fd, bool& open, bool isOutput) {
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n <= 0) {
                open = false;
                return;
            }
            if (isOutput) {
                result.output.append(buffer, static_cast<size_t>(n));
                // Exactly outputLimit bytes are accepted; the first byte past it stops the run.
                if (result.output.size() > request.outputLimit) {
                    stopped = EHelperOutcome::OutputTooLarge;
                    return;
                }
            } else {
                // The length is cut so that errors never exceeds kErrorLimit, which also keeps the
                // subtraction from going below zero. Once full, it appends nothing but reading
                // goes on, so a talkative helper does not block on a full pipe.
                result.errors.append(buffer, std::min(static_cast<size_t>(n), kErrorLimit - result.errors.size()));
            }
        }
    };
    // With nothing to send, the helper sees the end of its input at once.
    if (request.input.empty())
        streams.input.Reset();
    // Ends when the run is stopped, when both streams have closed, or when the process descriptor
    // has shown the helper's end. Without that descriptor status stays empty in this loop, and the
    // streams decide.
    while (!stopped && (outputOpen || errorsOpen) && !(status && exited.Get() >= 0)) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds, so less than one counts as none.
        if (left.count() <= 0) {
            stopped = outOfTime();
            break;
        }
        // One slot for each of the seven descriptors added below; another kind needs a larger
        // array.
        pollfd fds[7];
        nfds_t count = 0;
        const auto add = [&](int fd, short events) {
            fds[count] = pollfd { fd, events, 0 };
            return static_cast<int>(count++);
        };
        // Each index is -1 when its descriptor is not polled this time, so it must be checked
        // before fds is read with it.
        const int in = streams.input.Get() >= 0 ? add(streams.input.Get(), POLLOUT) : -1;
        const int out = outputOpen ? add(streams.output.Get(), POLLIN) : -1;
        const int err = errorsOpen ? add(streams.errors.Get(), POLLIN) : -1;
        const int end = exited.Get() >= 0 ? add(exited.Get(), POLLIN) : -1;
        const int stop = cancel ? add(cancel->WaitHandle(), POLLIN) : -1;
        const int asking = streams.questions.Get() >= 0 ? add(streams.questions.Get(), POLLIN) : -1;
        const int begun = streams.started.Get() >= 0 ? add(streams.started.Get(), POLLIN) : -1;
        // The cap keeps a long limit within poll's int; waking after a minute only works out the
        // time left again.
        if (::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 60000))) < 0) {
            if (errno == EINTR)
                continue;
            stopped = EHelperOutcome::NotStarted;
            break;
        }
        // Looked at before the streams, so a cancel wins over output that arrived in the same
        // poll.
        if (stop >= 0 && fds[stop].revents) {
            stopped = EHelperOutcome::Cancelled;
            break;
        }
        // Errors and hang-ups also show in revents, so a helper that closed its input is noticed
        // by the failing send.
        if (in >= 0 && fds[in].revents) {
            const ssize_t n = ::send(streams.input.Get(), request.input.data() + written,
                request.input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            // The socket may take only part of the input; written remembers where the next send
            // goes on.
            if (n > 0)
                written += static_cast<size_t>(n);
            // All of it sent, or the helper stopped reading: either way its input ends.
            if (written >= request.input.size() || (n < 0 && errno != EAGAIN && errno != EINTR))
                streams.input.Reset();
        }
        if (begun >= 0 && fds[begun].revents)
            checkStarted();
        if (asking >= 0 && fds[asking].revents && !answerQuestions()) {
            stopped = EHelperOutcome::OutputTooLarge;
            break;
        }
        if (out >= 0 && fds[out].revents)
            drain(streams.output, outputOpen, true);
        if (err >= 0 && fds[err].revents)
            drain(streams.errors, errorsOpen, false);
        // The descriptor turns readable when the helper ends, and checkEnded then collects its
        // status. The reads that follow stop when the pipe is empty, so a program the helper left
        // running with the pipe open does not hold the run up.
        if (end >= 0 && fds[end].revents && checkEnded()) {
            // What it wrote before it ended is still taken.
            if (outputOpen)
                drain(streams.output, outputOpen, true);
            if (errorsOpen)
                drain(streams.errors, errorsOpen, false);
        }
    }
    if (stopped) {
        ::kill(pid, SIGKILL);
        if (!status)
            Reap(pid);
        result.outcome = *stopped;
        // Output cut short must not pass for an answer, so it is dropped; errors keeps what was
        // read so far.
        result.output.clear();
        return result;
    }
    if (!status) {
        // Both streams closed: a helper ends right after; a time limit still holds for one that
        // lingers without its streams.
        while (!checkEnded()) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || (cancel && cancel->IsCancelled())) {
                ::kill(pid, SIGKILL);
                Reap(pid);
                // The time is looked at first: a run both late and cancelled counts as out of
                // time.
                result.outcome = left.count() <= 0 ? outOfTime() : EHelperOutcome::Cancelled;
                result.output.clear();
                return result;
            }
            pollfd fds[2];
            // The entries only serve to wake the thread, and their results are not read: the loop
            // asks about the end, the time and the cancel again. With no entries, poll is a plain
            // 5 ms sleep.
            nfds_t count = 0;
            if (exited.Get() >= 0)
                fds[count++] = pollfd { exited.Get(), POLLIN, 0 };
            if (cancel)
                fds[count++] = pollfd { cancel->WaitHandle(), POLLIN, 0 };
            // Without a process descriptor the end is looked for every few milliseconds.
            ::poll(fds, count, exited.Get() >= 0 ? static_cast<int>(std::min<long long>(left.count(), 60000)) : 5);
        }
    }
    // Runs killed by this function have returned above, so a signal here came from elsewhere. Exit
    // status 3 gives Failed with exitCode 3; a segmentation fault gives Crashed with the signal's
    // number.
    if (WIFSIGNALED(*status)) {
        result.outcome = EHelperOutcome::Crashed;
        result.exitCode = WTERMSIG(*status);
    } else {
        result.exitCode = WEXITSTATUS(*status);
        result.outcome = result.exitCode == 0 ? EHelperOutcome::Answered : EHelperOutcome::Failed;
    }
    return result;
}

// Any earlier helper is stopped first, and a failed start leaves the object stopped. The helper's
// ends close here when streams goes, so the owner can see the end of the output.
bool CHelperProcess::Start(const SHelperRequest& request)
{
    Stop();
    SStreams streams;
    if (!streams.Make())
        return false;
    // Takes the place of the pipe's write end, which Reset closes, so Spawn makes this the
    // helper's standard error. With no reader, a pipe would fill up and block the helper.
    streams.childErrors.Reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    streams.errors.Reset();
    if (streams.childErrors.Get() < 0)
        return false;
    const pid_t pid = Spawn(request, streams);
    if (pid < 0)
        return false;
    m_pid = pid;
    // Handed over: the descriptors now belong to this object.
    m_input = streams.input.Release();
    m_output = streams.output.Release();
    return true;
}

// Tells the helper that no more input comes while its output stays readable. Calling it again does
// nothing, but a number taken from InputFd before is no longer valid.
void CHelperProcess::CloseInput()
{
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}

// May be called at any time and more than once, as every member goes back to -1. A helper that
// ended by itself keeps its process id until it is reaped here, so the kill cannot hit another
// process.
void CHelperProcess::Stop()
{
    CloseInput();
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Reap(m_pid);
    }
    m_pid = -1;
}

std::string FindHelperProgram(const char* name, const char* environmentVariable)
{
    // An empty variable counts as unset; any other value is returned as it stands, ahead of the
    // places below.
    if (const char* named = std::getenv(environmentVariable); named && *named)
        return named;
    const std::filesystem::path self = CurrentExecutablePath();
    if (!self.empty()) {
        const std::filesystem::path beside = self.parent_path() / name;
        // A file that is absent or may not be executed is passed over in favour of the build
        // folder.
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return std::string(KAVRO_BUILD_BIN_DIR "/") + name;
}

std::string DescribeHelperResult(const SHelperResult& result)
{
    // Only Failed adds the helper's own error text. NotStarted leaves the switch for the last
    // line, which also gives the function a return for every path.
    switch (result.outcome) {
    case EHelperOutcome::Answered:
        return "the helper answered";
    case EHelperOutcome::Failed:
        return result.errors.empty() ? "the helper failed" : "the helper failed: " + result.errors;
    case EHelperOutcome::Crashed:
        return "the helper crashed (signal " + std::to_string(result.exitCode) + ")";
    case EHelperOutcome::TimedOut:
        return "the helper ran out of time";
    case EHelperOutcome::StartTimedOut:
        return "the helper did not start in time";
    case EHelperOutcome::Cancelled:
        return "the helper was stopped";
    case EHelperOutcome::OutputTooLarge:
        return "the helper's answer is too large";
    case EHelperOutcome::NotStarted:
        break;
    }
    return "the helper cannot be started";
}

} // namespace kavro
