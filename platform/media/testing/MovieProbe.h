#pragma once
// What ffprobe says of a movie file: each stream's kind, size and frame rate
// and the container's duration. Run as an argument vector, started by fork and
// exec rather than QProcess, whose clone-based start the thread checker's
// runtime cannot follow: the recording tests run under it too.

#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kavro::media::testing {

struct SProbeReport {
    bool ran = false;
    double duration = 0.0;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    bool hasVideo = false;
    bool hasAudio = false;
};

inline QString FfprobePath()
{
    for (const char* path : { "/usr/bin/ffprobe", "/usr/local/bin/ffprobe" })
        if (QFile::exists(path))
            return path;
    return {};
}

// The program's standard output, once it exited with 0 within 30 seconds.
inline bool RunForOutput(const std::string& program, const std::vector<std::string>& arguments, std::string& output)
{
    if (program.empty())
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    pollfd readable { fds[0], POLLIN, 0 };
    char buffer[4096];
    bool ended = false; // the output closed: the program is done
    while (pid > 0 && ::poll(&readable, 1, 30000) > 0) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        output.append(buffer, size_t(got));
    }
    ::close(fds[0]);
    if (pid <= 0)
        return false;
    if (!ended)
        ::kill(pid, SIGTERM); // it hung
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline SProbeReport ProbeMovie(const std::string& file)
{
    SProbeReport report;
    std::string output;
    if (!RunForOutput(FfprobePath().toStdString(),
            { "-v", "error", "-show_entries", "stream=codec_type,width,height,avg_frame_rate:format=duration", "-of",
                "default=noprint_wrappers=1", file },
            output))
        return report;
    report.ran = true;
    for (const QString& line : QString::fromStdString(output).split('\n')) {
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1);
        if (key == "codec_type") {
            report.hasVideo |= value == "video";
            report.hasAudio |= value == "audio";
        } else if (key == "width" && value.toInt() > 0)
            report.width = value.toInt();
        else if (key == "height" && value.toInt() > 0)
            report.height = value.toInt();
        else if (key == "avg_frame_rate" && value.contains('/') && value.section('/', 1).toDouble() > 0
            && report.frameRate == 0.0)
            report.frameRate = value.section('/', 0, 0).toDouble() / value.section('/', 1).toDouble();
        else if (key == "duration")
            report.duration = value.toDouble();
    }
    return report;
}

} // namespace kavro::media::testing
