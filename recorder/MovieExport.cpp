/*
 * Converts a recording to another movie kind and finds a program to play a file. ConvertMovie
 * pulls pictures and sound from a reader and passes them straight to a writer, which fills a
 * temporary file beside the target; only a complete result takes the target's name. Cancelling is
 * checked at each picture and sound block and once more after closing. The player part separates
 * choosing the command from starting it, so the choice can be made with any lookup function.
 */
#include "recorder/MovieExport.h"

#include "platform/media/MovieReader.h"
#include "platform/system/DesktopHandler.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

namespace kavro::recorder {

namespace {
    std::mutex g_hookLock;
    std::function<void(int64_t)> g_pictureHook;
} // namespace

void SetConversionPictureHook(std::function<void(int64_t index)> hook)
{
    std::lock_guard lock(g_hookLock);
    g_pictureHook = std::move(hook);
}

bool ConvertMovie(const QString& source, const QString& target, const media::SMovieKind& kind, QString* error,
    const SConversionControl& control, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    // Gives every error exit the same form: the reason is stored if the caller wants it, and the
    // result is false.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    std::function<void(int64_t)> hook;
    {
        // The hook is copied under the lock and called without it, so a hook may itself call
        // SetConversionPictureHook without a deadlock. A change made during a conversion affects
        // the next one.
        std::lock_guard lock(g_hookLock);
        hook = g_pictureHook;
    }
    // Without a cancel flag the conversion cannot be stopped and this stays false.
    const auto stopped = [&] { return control.cancel && control.cancel->load(std::memory_order_acquire); };
    media::CMovieReader reader;
    if (!reader.Open(source.toStdString()))
        return fail(QStringLiteral("cannot read %1").arg(source));
    const media::SMovieInfo& info = reader.Info();
    media::SMovieWriterSettings settings;
    settings.kind = kind;
    settings.width = info.width;
    settings.height = info.height;
    // A source that names no frame rate is written at 15 pictures a second.
    settings.frameRate = info.frameRate > 0 ? info.frameRate : 15.0;
    settings.audio = info.hasAudio;
    settings.sampleRate = info.sampleRate;
    settings.channels = std::min(info.channels, 2);
    // Writing beside the target leaves an existing file there untouched while the conversion can
    // still fail or be cancelled. It also keeps the final rename within one folder.
    const QString temporary = target + QStringLiteral(".part");
    media::CMovieWriter writer;
    if (!writer.Open(temporary.toStdString(), settings))
        return fail(QString::fromStdString(writer.LastError()));
    std::vector<int16_t> mixed;
    // A handler that fails ends the decoding quietly: remember it, or a shortened copy
    // would be reported as the whole recording.
    bool written = true;
    bool stop = false;
    // An estimate from the duration: 10 seconds at 15 a second give 150, so index 74 reports 75 /
    // 150 = 0.5. The real count may be higher, hence the clamp below; an unknown duration gives 0
    // and no progress is reported.
    const double pictures = info.durationSeconds * settings.frameRate;
    const bool decoded = reader.Decode(
        [&](const AVFrame& picture, int64_t index) {
            if (hook)
                hook(index);
            // Returning false ends the decoding. The separate stop flag tells this apart from a
            // writer that failed.
            if (stopped()) {
                stop = true;
                return false;
            }
            written = writer.WriteVideo(
                picture.data, picture.linesize, AVPixelFormat(picture.format), picture.width, picture.height, index);
            if (written && control.progress && pictures > 0)
                control.progress(std::clamp(double(index + 1) / pictures, 0.0, 1.0));
            return written;
        },
        [&](const int16_t* samples, int frames) {
            if (stopped()) {
                stop = true;
                return false;
            }
            // More than two channels: the first two are kept.
            if (info.channels <= 2)
                return written = writer.WriteAudio(samples, frames);
            // Samples are interleaved, so the step is the source's channel count: with 6 channels,
            // frame 1 starts at sample 6, and samples 6 and 7 go to places 2 and 3.
            mixed.resize(size_t(frames) * 2);
            for (int i = 0; i < frames; ++i) {
                mixed[size_t(i) * 2] = samples[size_t(i) * info.channels];
                mixed[size_t(i) * 2 + 1] = samples[size_t(i) * info.channels + 1];
            }
            return written = writer.WriteAudio(mixed.data(), frames);
        });
    // The writer is closed on every path before the file is removed or renamed, and its result
    // counts, as closing can fail too.
    const bool closed = writer.Close();
    // Tested before the failures, because a cancelled decode would otherwise be reported as an
    // error. A cancel that came after the last picture is honoured here as well.
    if (stop || stopped()) {
        QFile::remove(temporary);
        if (cancelled)
            *cancelled = true;
        return fail(QStringLiteral("cancelled"));
    }
    if (!decoded || !written || !closed) {
        QFile::remove(temporary);
        return fail(QString::fromStdString(writer.LastError()));
    }
    // QFile::rename does not replace an existing file, so the old target has to go first.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return fail(QStringLiteral("cannot write %1").arg(target));
    }
    return true;
}

std::optional<SPlayerCommand> PlayerCommandFor(const QString& file, const std::function<QString(const QString&)>& find)
{
    if (file.isEmpty())
        return std::nullopt;
    const QString argument = FileArgument(file);
    // The desktop's handler comes first because it follows the user's own choice of player.
    if (const QString handler = find(QStringLiteral("xdg-open")); !handler.isEmpty())
        return SPlayerCommand { handler, { argument } };
    // A computer without a desktop's handler (no xdg-utils) still has FFmpeg's player.
    if (const QString ffplay = find(QStringLiteral("ffplay")); !ffplay.isEmpty())
        return SPlayerCommand { ffplay,
            { QStringLiteral("-autoexit"), QStringLiteral("-loglevel"), QStringLiteral("error"), argument } };
    return std::nullopt;
}

bool OpenWithDefaultPlayer(const QString& file)
{
    const std::optional<SPlayerCommand> command
        = PlayerCommandFor(file, [](const QString& name) { return QStandardPaths::findExecutable(name); });
    // True means that the program was started, not that it could play the file. The player is
    // detached and goes on running after the recorder ends.
    return command && QProcess::startDetached(command->program, command->arguments);
}

} // namespace kavro::recorder
