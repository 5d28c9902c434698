#pragma once
// What ffprobe says of a movie file: each stream's kind, size and frame rate
// and the container's duration. Run as an argument vector.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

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

inline SProbeReport ProbeMovie(const std::string& file)
{
    SProbeReport report;
    QProcess probe;
    probe.start(FfprobePath(),
        { "-v", "error", "-show_entries", "stream=codec_type,width,height,avg_frame_rate:format=duration", "-of",
            "default=noprint_wrappers=1", QString::fromStdString(file) });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return report;
    report.ran = true;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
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
