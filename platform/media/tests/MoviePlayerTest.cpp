// The movie player: movies made by ffmpeg at test time play through the helper program; the
// answer reader refuses what a damaged or hostile helper could send.

#include "platform/media/MoviePlayer.h"
#include "platform/media/MovieStreamMessages.h"
#include "platform/system/HelperRun.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace kavro::media;
using kavro::tests::WaitUntil;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "kavro_media_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A movie of ffmpeg's test picture (a moving pattern), made once per file kind.
std::shared_ptr<const std::vector<uint8_t>> MakeMovie(const QStringList& output)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QString::number(qHash(output.join(' '))) + "." + output.last());
    // Started through the helper runner, not QProcess, whose start the thread checker cannot follow.
    kavro::SHelperRequest ffmpeg;
    ffmpeg.program = "/usr/bin/ffmpeg";
    ffmpeg.arguments = { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1.2" };
    for (const QString& argument : output.mid(0, output.size() - 1))
        ffmpeg.arguments.push_back(argument.toStdString());
    ffmpeg.arguments.push_back(path.toStdString());
    ffmpeg.timeLimitMs = 60000;
    if (!QFile::exists(path) && kavro::RunHelper(ffmpeg).outcome != kavro::EHelperOutcome::Answered)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    return std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

std::shared_ptr<const std::vector<uint8_t>> FlashVideo() { return MakeMovie({ "-c:v", "flv", "flv" }); }

struct SWatch {
    std::vector<int64_t> indexes;
    QImage last;
    void Attach(CMoviePlayer& player)
    {
        player.SetFrameHandler([this](const QImage& picture, int64_t index) {
            indexes.push_back(index);
            last = picture;
        });
    }
};

} // namespace

TEST(MoviePlayer, AFlashVideoPlaysToItsEndWithPicturesThatChange)
{
    App();
    const auto movie = FlashVideo();
    ASSERT_TRUE(movie) << "ffmpeg could not make the test movie";
    CMoviePlayer player;
    SWatch watch;
    watch.Attach(player);
    ASSERT_TRUE(player.Open(movie, QSize(640, 480)));
    ASSERT_TRUE(WaitUntil([&] { return !watch.indexes.empty(); }));
    EXPECT_EQ(CMoviePlayer::EState::Ready, player.State());
    EXPECT_EQ(QSize(64, 48), player.PictureSize());
    EXPECT_EQ(10.0, player.FrameRate());
    const QImage first = watch.last;
    const QRgb firstProbe = first.pixel(32, 40);
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(12u, watch.indexes.size());
    for (size_t i = 0; i < watch.indexes.size(); ++i)
        EXPECT_EQ(int64_t(i), watch.indexes[i]);
    EXPECT_NE(firstProbe, watch.last.pixel(32, 40)) << "the test picture moves: the last picture differs";
}

TEST(MoviePlayer, PauseStepRewindAndLoopMoveThroughThePictures)
{
    App();
    const auto movie = FlashVideo();
    ASSERT_TRUE(movie);
    CMoviePlayer player;
    SWatch watch;
    watch.Attach(player);
    player.Open(movie, QSize(32, 32));
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));
    EXPECT_EQ(QSize(32, 24), player.PictureSize()) << "brought down to fit, keeping its shape";

    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 1; }));
    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
    const QImage second = watch.last;
    player.StepBack();
    ASSERT_TRUE(WaitUntil([&] { return watch.indexes.back() == 1 && watch.indexes.size() == 4; }));
    EXPECT_FALSE(player.IsPlaying());
    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
    EXPECT_EQ(second, watch.last) << "the same picture again after a step back and forth";

    player.Rewind();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));

    player.SetLooping(true);
    player.Play();
    const int restarts = player.Statistics().restarts;
    ASSERT_TRUE(WaitUntil([&] { return player.Statistics().restarts > restarts && player.CurrentIndex() >= 1; }));
    EXPECT_TRUE(player.IsPlaying()) << "a looping movie plays on from its start";
    player.Pause();
    const size_t shown = watch.indexes.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, watch.indexes.size());
}

// However many movies a page holds, only a few helpers run at once: the others wait for one to
// end, then start on their own; a suspended movie gives its helper up and goes on where it was.
TEST(MoviePlayer, OnlyAFewHelpersRunAtOnceAndTheOthersStartAsTheyEnd)
{
    App();
    const auto movie = FlashVideo();
    ASSERT_TRUE(movie);
    CMoviePlayer::SetMaxRunningHelpers(2);
    {
        std::vector<std::unique_ptr<CMoviePlayer>> players;
        std::vector<SWatch> watches(5);
        for (SWatch& watch : watches) {
            players.push_back(std::make_unique<CMoviePlayer>());
            watch.Attach(*players.back());
            players.back()->Open(movie, QSize(64, 48));
            EXPECT_LE(CMoviePlayer::RunningHelpers(), 2);
        }
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 2);
        EXPECT_TRUE(players[4]->IsWaitingForHelper());
        // Each plays to its end, which frees its helper for the next.
        for (auto& player : players) {
            ASSERT_TRUE(WaitUntil([&] { return player->State() == CMoviePlayer::EState::Ready; }));
            player->Play();
        }
        for (size_t i = 0; i < players.size(); ++i) {
            ASSERT_TRUE(WaitUntil([&] { return !players[i]->IsPlaying(); })) << i;
            EXPECT_EQ(watches[i].indexes.size(), 12u) << i;
            EXPECT_LE(CMoviePlayer::RunningHelpers(), 2);
        }
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0);

        // Suspended halfway, a movie holds no helper and goes on from the next picture.
        CMoviePlayer& player = *players[0];
        player.Rewind();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));
        player.StepForward();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 1; }));
        player.Suspend();
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0);
        player.Resume();
        player.StepForward();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 1);
    }
    EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0) << "ended players free their helpers";
    CMoviePlayer::SetMaxRunningHelpers(CMoviePlayer::kMaxRunningHelpers);
}

TEST(MoviePlayer, WhatCannotPlayShowsAtMostItsFirstPicture)
{
    App();
    const auto stills = MakeMovie({ "-c:v", "mjpeg", "swf" });
    ASSERT_TRUE(stills);
    const auto swfVideo = MakeMovie({ "-c:v", "flv", "swf" });
    ASSERT_TRUE(swfVideo);
    const auto garbage = std::make_shared<const std::vector<uint8_t>>(4000, uint8_t(0x5A));
    const struct {
        const char* what;
        std::shared_ptr<const std::vector<uint8_t>> movie;
        CMoviePlayer::EState state;
        size_t pictures;
    } cases[] = {
        { "a file of pictures, not a movie", stills, CMoviePlayer::EState::CannotPlay, 1 },
        { "no movie at all", garbage, CMoviePlayer::EState::CannotPlay, 0 },
        { "a video inside a Flash file plays", swfVideo, CMoviePlayer::EState::Ready, 1 },
    };
    for (const auto& c : cases) {
        CMoviePlayer player;
        SWatch watch;
        watch.Attach(player);
        player.Open(c.movie, QSize(640, 480));
        ASSERT_TRUE(WaitUntil([&] { return player.State() != CMoviePlayer::EState::Opening; })) << c.what;
        EXPECT_EQ(c.state, player.State()) << c.what;
        ASSERT_TRUE(WaitUntil([&] { return watch.indexes.size() >= c.pictures; })) << c.what;
        player.Play();
        player.StepForward();
        QCoreApplication::processEvents();
        if (c.state != CMoviePlayer::EState::Ready) {
            EXPECT_EQ(c.pictures, watch.indexes.size()) << c.what;
        }
    }
}

TEST(MoviePlayer, AHelperThatCannotStartFailsThePlayer)
{
    App();
    CMoviePlayer::SetProgram("/nonexistent/KavroMoviePlayer");
    CMoviePlayer player;
    player.Open(std::make_shared<const std::vector<uint8_t>>(100, uint8_t(1)), QSize(64, 64));
    EXPECT_EQ(CMoviePlayer::EState::Failed, player.State());
    CMoviePlayer::SetProgram({});
}

TEST(MovieStreamReader, RefusesAnswersBeyondItsLimits)
{
    const auto info = [](int w, int h, double rate, bool playable) {
        return EncodeMovieStreamInfo({ w, h, rate, playable });
    };
    const std::string picture = EncodeMoviePictureHeader(0) + std::string(4 * 4 * 3, '\x10');
    const struct {
        const char* what;
        std::string answer;
        CMovieStreamReader::EState state;
    } cases[] = {
        { "a small movie", info(4, 3, 25, true) + picture + EncodeMovieStreamEnd(), CMovieStreamReader::EState::Ended },
        { "wider than asked", info(65, 3, 25, true), CMovieStreamReader::EState::Damaged },
        { "empty pictures", info(0, 3, 25, true), CMovieStreamReader::EState::Damaged },
        { "no frame rate", info(4, 3, 0, true), CMovieStreamReader::EState::Damaged },
        { "another magic", "XXXX" + info(4, 3, 25, true).substr(4), CMovieStreamReader::EState::Damaged },
        { "an unknown record", info(4, 3, 25, true) + "Z", CMovieStreamReader::EState::Damaged },
        { "pictures out of order", info(4, 3, 25, true) + EncodeMoviePictureHeader(3) + picture.substr(5) + picture,
            CMovieStreamReader::EState::Damaged },
        { "two pictures of a movie that cannot play", info(4, 3, 25, false) + picture + EncodeMoviePictureHeader(1),
            CMovieStreamReader::EState::Damaged },
    };
    for (const auto& c : cases) {
        CMovieStreamReader reader(QSize(64, 48));
        const auto* data = reinterpret_cast<const uint8_t*>(c.answer.data());
        size_t at = 0;
        // One byte at a time: every record boundary is crossed mid-way.
        while (at < c.answer.size() && reader.State() != CMovieStreamReader::EState::Damaged) {
            const size_t taken = reader.Feed(data + at, 1);
            if (reader.HasPicture()) {
                int64_t index = -1;
                const QImage image = reader.TakePicture(index);
                EXPECT_EQ(QSize(4, 3), image.size()) << c.what;
            }
            at += taken;
        }
        EXPECT_EQ(c.state, reader.State()) << c.what;
    }
}

TEST(MovieStreamReader, RequestHeadersOutsideTheLimitsAreRefused)
{
    const auto decode = [](SMovieRequest r) {
        const std::string bytes = EncodeMovieRequestHeader(r);
        return DecodeMovieRequestHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(decode({ 3, 640, 480, 1000 }).has_value());
    EXPECT_FALSE(decode({ 0, 0, 480, 1000 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, kMaxMoviePictureSide + 1, 1000 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, 480, 0 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, 480, kMaxPlayedMovieBytes + 1 }).has_value());
}
