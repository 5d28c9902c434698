// A Flash video of 640 x 480 at 30 pictures a second played through the movie player for ten
// seconds (thirty with "--long"), as a page plays it: every picture is handed over and copied as
// a movie object keeps it. Reports the pictures shown, the clock's ticks at which the next
// picture was not there yet (dropped), and the processor time of the player's side and of its
// helper, as a share of one core. The movie is made by ffmpeg first.
#include "platform/media/MoviePlayer.h"
#include "platform/system/HelperRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double ProcessorSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--long") == 0)
            seconds = 30;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath("movie.flv");
    kavro::SHelperRequest ffmpeg;
    ffmpeg.program = "/usr/bin/ffmpeg";
    ffmpeg.arguments = { "-v", "error", "-y", "-f", "lavfi", "-i",
        "testsrc=size=640x480:rate=30:duration=" + std::to_string(seconds), "-c:v", "flv", "-q:v", "4",
        path.toStdString() };
    ffmpeg.timeLimitMs = 120000;
    QFile file(path);
    if (kavro::RunHelper(ffmpeg).outcome != kavro::EHelperOutcome::Answered || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return 1;
    }
    const QByteArray bytes = file.readAll();
    auto movie = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());

    const double childrenBefore = ProcessorSeconds(RUSAGE_CHILDREN);
    const double selfBefore = ProcessorSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    int64_t pictures = 0;
    kavro::media::CMoviePlayer::SStatistics statistics;
    {
        kavro::media::CMoviePlayer player;
        QImage kept;
        player.SetFrameHandler([&](const QImage& picture, int64_t) {
            // What the movie object does with each picture.
            kept = picture.convertToFormat(QImage::Format_ARGB32);
            ++pictures;
        });
        bool started = false;
        player.SetStateHandler([&] {
            if (player.State() == kavro::media::CMoviePlayer::EState::Ready && !started) {
                started = true;
                player.Play();
            }
        });
        player.Open(movie, QSize(640, 480));
        // Wakes the loop below now and then, should the player fall silent.
        QTimer wake;
        wake.start(500);
        while ((!started || player.IsPlaying()) && player.State() != kavro::media::CMoviePlayer::EState::Failed
            && wall.elapsed() < (seconds + 20) * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        statistics = player.Statistics();
    } // the helper is reaped here, so its time counts below
    const double elapsed = wall.elapsed() / 1000.0;
    const double self = ProcessorSeconds(RUSAGE_SELF) - selfBefore;
    const double helper = ProcessorSeconds(RUSAGE_CHILDREN) - childrenBefore;
    const int64_t expected = int64_t(seconds) * 30;
    std::printf("movie 640x480 at 30/s, %d s (%.1f s played): %lld of %lld pictures shown, %lld dropped; "
                "processor: player %.1f %%, helper %.1f %%, together %.1f %% of one core\n",
        seconds, elapsed, static_cast<long long>(pictures), static_cast<long long>(expected),
        static_cast<long long>(statistics.late), 100.0 * self / elapsed, 100.0 * helper / elapsed,
        100.0 * (self + helper) / elapsed);
    return pictures == expected && statistics.late == 0 ? 0 : 1;
}
