// The movie player: movies made by ffmpeg at test time play through the helper program; the
// answer reader refuses what a damaged or hostile helper could send.

#include "platform/media/MoviePlayer.h"
#include "platform/media/MovieStreamMessages.h"
#include "platform/media/testing/AnsweringHelper.h"
#include "platform/system/HelperRun.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kavro::media;
using kavro::tests::WaitUntil;

namespace {

// Qt allows one application object per process, and the players need its event loop. The first
// call makes it unless one exists already, and it is never deleted, so each test can simply call
// this first.
QCoreApplication& App()
{
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they have to
    // be static, not locals of the first call.
    static int argc = 1;
    static char name[] = "kavro_media_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A movie of ffmpeg's test picture (a moving pattern), made once per file kind; with sound from
// the given generator when one is named.
std::shared_ptr<const std::vector<uint8_t>> MakeMovie(const QStringList& output, const QString& sound = {})
{
    // Lives until the process ends, so a movie made for one test is found again by the next one
    // that asks for the same arguments.
    static QTemporaryDir folder;
    // The name is a hash of the output arguments and the sound, so different movies do not share a
    // file. The last argument becomes the suffix, from which ffmpeg picks the container.
    const QString path = folder.filePath(QString::number(qHash(output.join(' ') + sound)) + "." + output.last());
    // Started through the helper runner, not QProcess, whose start the thread checker cannot follow.
    kavro::SHelperRequest ffmpeg;
    ffmpeg.program = "/usr/bin/ffmpeg";
    // Ten pictures a second for 1.2 s give 12 pictures, indexes 0 to 11; the tests below count on
    // that number and on the size of 64x48.
    ffmpeg.arguments = { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1.2" };
    if (!sound.isEmpty()) {
        for (const char* argument : { "-f", "lavfi", "-i" })
            ffmpeg.arguments.push_back(argument);
        ffmpeg.arguments.push_back(sound.toStdString());
    }
    // The last entry is left out here: it is the file's suffix and not an option of ffmpeg.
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

// Twelve pictures without sound, for the tests that look at pictures alone.
std::shared_ptr<const std::vector<uint8_t>> FlashVideo() { return MakeMovie({ "-c:v", "flv", "flv" }); }

// Keeps the index of each picture a player hands out, in order, and the latest picture itself. The
// handler holds this object's address, so it must stay where it is once attached.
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

// What a player told its movie's sound, in order.
struct SSoundLog {
    enum class EKind { Queue, Picture, Playing, Reset };
    struct SEvent {
        EKind kind;
        int64_t frame = 0; // Queue: the first frame; Picture: the picture's frame
        // Picture: how many frames remain until the next picture is due. It is a length and not a
        // position: at 22050 frames a second and ten pictures a second it is 2205 for each
        // picture.
        int64_t until = 0;
        // Playing: what the sound was told, true to run and false to stop.
        bool playing = false;
        // Queue: the samples with their channels interleaved, so a stereo frame takes two entries.
        std::vector<int16_t> samples;
    };
    // Goes on growing through resets, so a test can look at the whole history or, by
    // PiecesSinceReset, at the present run alone.
    std::vector<SEvent> events;
    std::vector<std::pair<int, int>> opened; // rate and channels of each sound opened

    // Searches from the newest event back. Empty means the sound was never told either way, which
    // is why the tests ask for "not true" where both silence and no word at all will do.
    std::optional<bool> LastPlaying() const
    {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->kind == EKind::Playing)
                return e->playing;
        return std::nullopt;
    }
    // The sound queued since the last reset, as pieces.
    std::vector<const SEvent*> PiecesSinceReset() const
    {
        // These point into events, so they hold only until the next event is added: use them
        // before the event loop runs again.
        std::vector<const SEvent*> pieces;
        for (const SEvent& e : events) {
            // A reset makes what was queued before it void, so the collecting starts over and the
            // last run of pieces remains.
            if (e.kind == EKind::Reset)
                pieces.clear();
            else if (e.kind == EKind::Queue)
                pieces.push_back(&e);
        }
        return pieces;
    }
};

// Takes the place of real sound output: each call becomes one event in the log, so order and
// content can be checked without a sound device.
class CRecordingSoundSink : public IMovieSoundSink {
public:
    explicit CRecordingSoundSink(SSoundLog& log)
        : m_log(log)
    {
    }
    void Queue(std::vector<int16_t> samples, int64_t firstFrame) override
    {
        m_log.events.push_back({ SSoundLog::EKind::Queue, firstFrame, 0, false, std::move(samples) });
    }
    void ShowPicture(int64_t frame, int64_t until) override
    {
        m_log.events.push_back({ SSoundLog::EKind::Picture, frame, until, false, {} });
    }
    void SetPlaying(bool playing) override { m_log.events.push_back({ SSoundLog::EKind::Playing, 0, 0, playing, {} }); }
    void Reset() override { m_log.events.push_back({ SSoundLog::EKind::Reset, 0, 0, false, {} }); }

private:
    // Not owned. The log has to outlive the player that holds this sink.
    SSoundLog& m_log;
};

// Players made while it lives send their sound to the log.
struct SRecordedSound {
    SSoundLog log;
    SRecordedSound()
    {
        // The factory belongs to the class, so it serves each player made from now on. It captures
        // this object, which must therefore not move; the tests declare it before the player so
        // that the player goes first.
        CMoviePlayer::SetSoundSinkFactory([this](int rate, int channels) {
            log.opened.emplace_back(rate, channels);
            return std::make_unique<CRecordingSoundSink>(log);
        });
    }
    // Takes the factory away again, or a player of a later test would write into a log that no
    // longer exists.
    ~SRecordedSound() { CMoviePlayer::SetSoundSinkFactory({}); }
};

// As long as the pictures run: 1.2 s at 22050 frames a second are 26460 frames.
const QString kSine = "sine=frequency=1000:sample_rate=22050:duration=1.2";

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
    // Opening alone brings the first picture; Play has not been called yet.
    ASSERT_TRUE(WaitUntil([&] { return !watch.indexes.empty(); }));
    EXPECT_EQ(CMoviePlayer::EState::Ready, player.State());
    // The 640x480 given to Open is an upper limit: a smaller movie is not enlarged to it.
    EXPECT_EQ(QSize(64, 48), player.PictureSize());
    EXPECT_EQ(10.0, player.FrameRate());
    const QImage first = watch.last;
    const QRgb firstProbe = first.pixel(32, 40);
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    // Picture 0 came with the opening and is not shown a second time by Play, so 12 pictures give
    // exactly 12 calls with indexes 0 to 11.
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
    // Fitting 64x48 into 32x32 halves both sides: the width sets the scale, and the height becomes
    // 24.
    EXPECT_EQ(QSize(32, 24), player.PictureSize()) << "brought down to fit, keeping its shape";

    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 1; }));
    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
    const QImage second = watch.last;
    player.StepBack();
    // Four calls mean 0, 1, 2, 1: whatever is done to get back to picture 1, no other picture is
    // shown on the way.
    ASSERT_TRUE(WaitUntil([&] { return watch.indexes.back() == 1 && watch.indexes.size() == 4; }));
    EXPECT_FALSE(player.IsPlaying());
    player.StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
    EXPECT_EQ(second, watch.last) << "the same picture again after a step back and forth";

    player.Rewind();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));

    player.SetLooping(true);
    player.Play();
    // Taken as a base to compare with, since stepping back and rewinding start the helper again
    // too.
    const int restarts = player.Statistics().restarts;
    ASSERT_TRUE(WaitUntil([&] { return player.Statistics().restarts > restarts && player.CurrentIndex() >= 1; }));
    EXPECT_TRUE(player.IsPlaying()) << "a looping movie plays on from its start";
    player.Pause();
    const size_t shown = watch.indexes.size();
    // Lets events that were already waiting run: a picture still on its way when Pause was called
    // must not be shown.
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
    // The limit is shared by all players of the process, so it is put back at the end for the
    // tests that follow.
    CMoviePlayer::SetMaxRunningHelpers(2);
    {
        std::vector<std::unique_ptr<CMoviePlayer>> players;
        // Made at full size before anything is attached: the handlers keep the addresses of the
        // elements, which a growing vector would move.
        std::vector<SWatch> watches(5);
        for (SWatch& watch : watches) {
            players.push_back(std::make_unique<CMoviePlayer>());
            watch.Attach(*players.back());
            players.back()->Open(movie, QSize(64, 48));
            EXPECT_LE(CMoviePlayer::RunningHelpers(), 2);
        }
        // Two of the five have a helper and three wait. The count is read without running the
        // event loop, so no movie can have ended in between.
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 2);
        EXPECT_TRUE(players[4]->IsWaitingForHelper());
        // Each plays to its end, which frees its helper for the next.
        for (auto& player : players) {
            // With two places, the third movie can get ready only after another has given its
            // helper up, so this wait also shows that places are passed on.
            ASSERT_TRUE(WaitUntil([&] { return player->State() == CMoviePlayer::EState::Ready; }));
            player->Play();
        }
        for (size_t i = 0; i < players.size(); ++i) {
            ASSERT_TRUE(WaitUntil([&] { return !players[i]->IsPlaying(); })) << i;
            // Having to wait for a helper costs a movie no picture and repeats none.
            EXPECT_EQ(watches[i].indexes.size(), 12u) << i;
            EXPECT_LE(CMoviePlayer::RunningHelpers(), 2);
        }
        // The players still exist here: reaching the end is enough to free a helper, without
        // closing the player.
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0);

        // Suspended halfway, a movie holds no helper and goes on from the next picture.
        CMoviePlayer& player = *players[0];
        player.Rewind();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));
        player.StepForward();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 1; }));
        player.Suspend();
        // Checked with no wait in between: Suspend has freed the place by the time it returns.
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0);
        player.Resume();
        player.StepForward();
        // The next picture is 2, so the position outlived the helper; a movie that began anew
        // would show 0 first.
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2; }));
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 1);
    }
    // The block above has closed, so the players are gone, among them the one that had taken a
    // helper again after Resume.
    EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0) << "ended players free their helpers";
    CMoviePlayer::SetMaxRunningHelpers(CMoviePlayer::kMaxRunningHelpers);
}

// A paused movie's helper would hold its place for as long as the movie stays paused (a helper
// that never ends, or a real one whose answer waits in its pipe), and a movie waiting for a place
// would never show: the paused one makes way, and takes a helper again where it was when it is
// played or stepped on.
TEST(MoviePlayer, APausedMovieMakesWayForOneThatWaitsForAHelper)
{
    App();
    QTemporaryDir folder;
    // A helper that answers with the movie and its first picture, then never ends.
    const std::string answer
        = EncodeMovieStreamInfo({ 4, 3, 25, true }) + EncodeMoviePictureHeader(0) + std::string(4 * 4 * 3, '\x10');
    // The last argument makes this helper stay alive after its answer, so its place cannot come
    // free by itself.
    const QString helper = kavro::media::testing::WriteAnsweringHelper(folder.path(), "helper", answer, true);
    ASSERT_FALSE(helper.isEmpty());
    // These bytes are no movie: the size and the picture come from the prepared answer.
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(16, uint8_t(1));
    const auto movie = FlashVideo();
    ASSERT_TRUE(movie);
    // With a single place, the second movie can show nothing unless the first gives its helper up.
    CMoviePlayer::SetMaxRunningHelpers(1);
    {
        CMoviePlayer::SetProgram(helper.toStdString());
        CMoviePlayer first, second;
        first.Open(bytes, QSize(4, 3));
        // The first movie now shows its picture and is paused, yet its helper still runs and holds
        // the one place.
        ASSERT_TRUE(WaitUntil([&] { return first.CurrentIndex() == 0; }));
        second.Open(bytes, QSize(4, 3));
        EXPECT_TRUE(WaitUntil([&] { return second.CurrentIndex() == 0; })) << "a helper that never ends makes way";
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 1);
        EXPECT_EQ(first.CurrentIndex(), 0) << "the movie that made way keeps its picture";
        first.Play();
        EXPECT_TRUE(WaitUntil([&] { return first.Statistics().restarts == 2; })) << "played, it takes a helper again";
        // The helper offers picture 0 and nothing after it, so the movie does not reach an end and
        // stays in the playing state.
        EXPECT_TRUE(first.IsPlaying());
        // The second movie lost its place in turn. Being paused with its picture shown, it does
        // not line up for another helper.
        EXPECT_FALSE(second.IsWaitingForHelper());
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 1);
        // Back to the usual program before the next block, which needs real helpers to decode a
        // real movie.
        CMoviePlayer::SetProgram({});
    }
    {
        // Real helpers: the one that made way goes on from the picture after its own.
        CMoviePlayer first, second;
        SWatch watch;
        watch.Attach(first);
        first.Open(movie, QSize(64, 48));
        ASSERT_TRUE(WaitUntil([&] { return first.CurrentIndex() == 0; }));
        first.StepForward();
        ASSERT_TRUE(WaitUntil([&] { return first.CurrentIndex() == 1; }));
        second.Open(movie, QSize(64, 48));
        EXPECT_TRUE(WaitUntil([&] { return second.CurrentIndex() == 0; })) << "a paused movie makes way";
        first.StepForward();
        EXPECT_TRUE(WaitUntil([&] { return first.CurrentIndex() == 2; })) << "stepped on, it goes on where it was";
        // Exactly one call for each picture: the new helper neither shows picture 1 again nor
        // starts from 0.
        EXPECT_EQ(watch.indexes, (std::vector<int64_t> { 0, 1, 2 }));
        // One place still: the second movie, paused on its first picture, made way when the first
        // was stepped on.
        EXPECT_EQ(CMoviePlayer::RunningHelpers(), 1);
    }
    EXPECT_EQ(CMoviePlayer::RunningHelpers(), 0);
    CMoviePlayer::SetMaxRunningHelpers(CMoviePlayer::kMaxRunningHelpers);
}

TEST(MoviePlayer, WhatCannotPlayShowsAtMostItsFirstPicture)
{
    App();
    // Stored as separate JPEG pictures inside a Flash file. Such a file has a first picture to
    // show but does not count as something to play.
    const auto stills = MakeMovie({ "-c:v", "mjpeg", "swf" });
    ASSERT_TRUE(stills);
    const auto swfVideo = MakeMovie({ "-c:v", "flv", "swf" });
    ASSERT_TRUE(swfVideo);
    const auto garbage = std::make_shared<const std::vector<uint8_t>>(4000, uint8_t(0x5A));
    const struct {
        const char* what;
        std::shared_ptr<const std::vector<uint8_t>> movie;
        CMoviePlayer::EState state;
        // The number of pictures to wait for. It is also the exact final number for what cannot
        // play; a movie that plays may go beyond it.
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
        // For the garbage the number is 0, so this is true at once; for the others it waits for
        // the first picture.
        ASSERT_TRUE(WaitUntil([&] { return watch.indexes.size() >= c.pictures; })) << c.what;
        // Both calls are made on movies that cannot play as well, where they must bring no further
        // picture.
        player.Play();
        player.StepForward();
        QCoreApplication::processEvents();
        // A movie that plays may already have shown its next picture here, so its count is left
        // open.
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
    // Read straight after Open, with no wait: a program that cannot be started is known as failed
    // by the time Open returns.
    EXPECT_EQ(CMoviePlayer::EState::Failed, player.State());
    CMoviePlayer::SetProgram({});
}

// A helper that says the movie plays and then gives no picture (its pictures do not decode, or
// it dies after its first words): the player says that none will come, once.
TEST(MoviePlayer, AnAnswerWithoutPicturesSaysThatNoneWillCome)
{
    App();
    QTemporaryDir folder;
    SMovieStreamInfo info;
    info.width = 64;
    info.height = 48;
    info.frameRate = 10.0;
    info.playable = true;
    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        { "an answer that ends without pictures", EncodeMovieStreamInfo(info) + EncodeMovieStreamEnd() },
        { "a helper that ends after the movie's size", EncodeMovieStreamInfo(info) },
    };
    // Gives each case a helper file of its own in the shared folder.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString helper
            = kavro::media::testing::WriteAnsweringHelper(folder.path(), QString("helper%1").arg(n++), c.answer);
        ASSERT_FALSE(helper.isEmpty());
        CMoviePlayer::SetProgram(helper.toStdString());
        CMoviePlayer player;
        int toldNone = 0;
        // Counts the state reports made while GaveNoPicture holds. Saying it a second time would
        // raise the count to 2, which the check after the extra round of events would catch.
        player.SetStateHandler([&] { toldNone += player.GaveNoPicture() ? 1 : 0; });
        player.Open(std::make_shared<const std::vector<uint8_t>>(100, uint8_t(1)), QSize(64, 64));
        EXPECT_TRUE(WaitUntil([&] { return toldNone > 0; }));
        // The movie's size arrived and was accepted, so the state stays Ready even when the helper
        // ends early; the missing pictures are told by GaveNoPicture instead.
        EXPECT_EQ(CMoviePlayer::EState::Ready, player.State());
        // The index is -1 as long as no picture has been shown.
        EXPECT_EQ(-1, player.CurrentIndex());
        QCoreApplication::processEvents();
        EXPECT_EQ(1, toldNone);
    }
    CMoviePlayer::SetProgram({});
}

TEST(MovieStreamReader, RefusesAnswersBeyondItsLimits)
{
    const auto info = [](int w, int h, double rate, bool playable) {
        return EncodeMovieStreamInfo({ w, h, rate, playable });
    };
    // A whole picture record: its header, then 4 x 3 pixels of four bytes each, 48 bytes in all.
    const std::string picture = EncodeMoviePictureHeader(0) + std::string(4 * 4 * 3, '\x10');
    // The reader below is made for at most 64x48, so a width of 65 is one too many. For the order
    // case, substr(5) drops the picture's own header and leaves its pixels, so picture 3 is
    // followed by picture 0. Where the movie cannot play, the header of a second picture is enough
    // to be refused.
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
            // Feed reports how many bytes it took, and the loop moves on by that count and not by
            // a fixed one.
            const size_t taken = reader.Feed(data + at, 1);
            // A finished picture is taken out before the next byte is fed. Its index is not
            // compared here, just its size, which must match the one announced.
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
    // Encodes and then decodes, so out-of-range values reach the decoder in the form they would
    // have on the wire.
    const auto decode = [](SMovieRequest r) {
        const std::string bytes = EncodeMovieRequestHeader(r);
        return DecodeMovieRequestHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(decode({ 3, 640, 480, 1000 }).has_value());
    // The refused requests leave the limits by the smallest step, with one value wrong at a time:
    // a width of 0, a side one above the maximum, no movie bytes, and one byte more than allowed.
    EXPECT_FALSE(decode({ 0, 0, 480, 1000 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, kMaxMoviePictureSide + 1, 1000 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, 480, 0 }).has_value());
    EXPECT_FALSE(decode({ 0, 640, 480, kMaxPlayedMovieBytes + 1 }).has_value());
}

// Sound comes in pieces, each at its frame: the reader hands them on in order and whole, and
// refuses a format it cannot play, pieces it was not told the format of, and pieces that overlap.
TEST(MovieStreamReader, SoundPiecesComeInOrderAndDamagedOnesAreRefused)
{
    const std::string playing = EncodeMovieStreamInfo({ 4, 3, 25, true });
    const std::string mono = EncodeMovieSoundFormat({ 8000, 1 });
    const std::string stereo = EncodeMovieSoundFormat({ 44100, 2 });
    // Counts frames and not samples: { 1, 2, 3, 4 } in two channels is a piece of two frames.
    const auto piece = [](uint32_t first, std::vector<int16_t> samples, int channels) {
        return EncodeMovieSound(first, samples.data(), uint32_t(samples.size() / channels), channels);
    };
    const std::string picture = EncodeMoviePictureHeader(0) + std::string(4 * 4 * 3, '\x10');
    using EState = CMovieStreamReader::EState;
    using SPieces = std::vector<std::pair<int64_t, std::vector<int16_t>>>;
    const std::string header9 = EncodeMovieSound(0, nullptr, 0, 1); // a piece of no frames
    std::string tooLong = EncodeMovieSound(0, nullptr, 0, 1);
    // Overwrites the two low bytes of the frame count, lowest first, with one more than the
    // maximum. No samples follow, so the reader has to refuse the piece by its header alone.
    tooLong[5] = char((kMaxMovieSoundPieceFrames + 1) & 0xFF);
    tooLong[6] = char((kMaxMovieSoundPieceFrames + 1) >> 8);
    // A piece covers its first frame plus its length: three frames from 5 take 5, 6 and 7, so a
    // piece at 7 overlaps, while the jump from 11 to 100 in the stereo case is a gap and allowed.
    // The cut piece keeps its 9-byte header and one and a half samples, so the reader stays in
    // SoundSamples and hands nothing on. Pieces and formats read before the damage remain
    // available.
    const struct {
        const char* what;
        std::string answer;
        EState state;
        std::optional<SMovieSoundFormat> format;
        SPieces pieces;
    } cases[] = {
        { "mono pieces around a picture, extremes kept",
            playing + mono + piece(0, { 1, -1, 32767 }, 1) + picture + piece(3, { -32768, 7 }, 1)
                + EncodeMovieStreamEnd(),
            EState::Ended, SMovieSoundFormat { 8000, 1 }, SPieces { { 0, { 1, -1, 32767 } }, { 3, { -32768, 7 } } } },
        { "stereo with a gap between pieces",
            playing + stereo + piece(10, { 1, 2, 3, 4 }, 2) + piece(100, { 5, 6 }, 2) + EncodeMovieStreamEnd(),
            EState::Ended, SMovieSoundFormat { 44100, 2 }, SPieces { { 10, { 1, 2, 3, 4 } }, { 100, { 5, 6 } } } },
        { "a movie without sound", playing + picture + EncodeMovieStreamEnd(), EState::Ended, std::nullopt, {} },
        { "a piece cut short", playing + mono + piece(0, { 1, 2, 3 }, 1).substr(0, 9 + 3), EState::SoundSamples,
            SMovieSoundFormat { 8000, 1 }, {} },
        { "a rate too low", playing + EncodeMovieSoundFormat({ 7999, 1 }), EState::Damaged, std::nullopt, {} },
        { "a rate too high", playing + EncodeMovieSoundFormat({ 96001, 1 }), EState::Damaged, std::nullopt, {} },
        { "no channels", playing + EncodeMovieSoundFormat({ 8000, 0 }), EState::Damaged, std::nullopt, {} },
        { "three channels", playing + EncodeMovieSoundFormat({ 8000, 3 }), EState::Damaged, std::nullopt, {} },
        { "the format said twice", playing + mono + mono, EState::Damaged, SMovieSoundFormat { 8000, 1 }, {} },
        { "sound for a movie that cannot play", EncodeMovieStreamInfo({ 4, 3, 25, false }) + mono, EState::Damaged,
            std::nullopt, {} },
        { "sound before its format", playing + piece(0, { 1 }, 1), EState::Damaged, std::nullopt, {} },
        { "a piece of no frames", playing + mono + header9, EState::Damaged, SMovieSoundFormat { 8000, 1 }, {} },
        { "a piece longer than allowed", playing + mono + tooLong, EState::Damaged, SMovieSoundFormat { 8000, 1 }, {} },
        { "pieces that overlap", playing + mono + piece(5, { 1, 2, 3 }, 1) + piece(7, { 4 }, 1), EState::Damaged,
            SMovieSoundFormat { 8000, 1 }, SPieces { { 5, { 1, 2, 3 } } } },
    };
    for (const auto& c : cases) {
        // Each answer is read twice, once in single bytes and once in the largest steps, and must
        // give the same state, format and pieces.
        for (const bool byteByByte : { true, false }) {
            CMovieStreamReader reader(QSize(64, 48));
            SPieces pieces;
            const auto* data = reinterpret_cast<const uint8_t*>(c.answer.data());
            size_t at = 0;
            while (at < c.answer.size() && reader.State() != EState::Damaged) {
                size_t taken = 0;
                if (uint8_t* space = reader.SoundSpace(); space && !byteByByte) {
                    // As the player reads a pipe: the samples straight into their place.
                    taken = std::min(reader.Wanted(), c.answer.size() - at);
                    // Bounded on both sides: Wanted keeps the copy inside the reader's space, and
                    // the rest of the answer keeps it inside the data. The cut piece wants 6 bytes
                    // where 3 are left.
                    std::memcpy(space, data + at, taken);
                    // The reader cannot see the copy into its space, so it has to be told how many
                    // bytes arrived.
                    reader.Advance(taken);
                } else {
                    // Offered the whole rest, Feed may still take less, so that a picture or a
                    // piece can be fetched before it reads on.
                    taken = reader.Feed(data + at, byteByByte ? 1 : c.answer.size() - at);
                }
                if (reader.HasPicture()) {
                    int64_t index = -1;
                    reader.TakePicture(index);
                }
                if (reader.HasSound()) {
                    int64_t first = -1;
                    std::vector<int16_t> samples = reader.TakeSound(first);
                    pieces.emplace_back(first, std::move(samples));
                }
                at += taken;
            }
            EXPECT_EQ(c.state, reader.State()) << c.what;
            EXPECT_EQ(c.format, reader.SoundFormat()) << c.what;
            EXPECT_EQ(c.pieces, pieces) << c.what << (byteByByte ? ", byte by byte" : ", in one piece");
        }
    }
}

// The sound of Flash video and of Flash files reaches the player's sound in its own format, in
// pieces that follow each other, as loud as it was made.
TEST(MoviePlayer, TheSoundOfAMovieReachesItsSoundInPiecesThatFollowEachOther)
{
    App();
    const struct {
        const char* what;
        QStringList output;
        QString sound;
        // Empty for a movie without sound; then no sound may be opened at all.
        std::optional<SMovieSoundFormat> format;
        // One channel peaks at 32768 / 8 = 4096. Spread over two at equal power, each gets 4096
        // divided by the square root of 2, about 2896.
        int loudness; // ffmpeg's test tone is an eighth of full scale, spread over two channels
    } cases[] = {
        { "Flash video with plain samples", { "-c:v", "flv", "-c:a", "pcm_s16le", "flv" }, kSine,
            SMovieSoundFormat { 22050, 1 }, 4096 },
        { "Flash video with its own compressed stereo sound",
            { "-c:v", "flv", "-c:a", "adpcm_swf", "-ac", "2", "-ar", "44100", "flv" }, kSine,
            SMovieSoundFormat { 44100, 2 }, 2896 },
        { "a Flash file with compressed sound", { "-c:v", "flv", "-c:a", "libmp3lame", "-ar", "22050", "swf" }, kSine,
            SMovieSoundFormat { 22050, 1 }, 4096 },
        { "Flash video without sound", { "-c:v", "flv", "flv" }, QString(), std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        const auto movie = MakeMovie(c.output, c.sound);
        ASSERT_TRUE(movie) << c.what << ": ffmpeg could not make the test movie";
        SRecordedSound sound;
        CMoviePlayer player;
        ASSERT_TRUE(player.Open(movie, QSize(64, 48))) << c.what;
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; })) << c.what;
        // Stepped through, not played: the helper's whole answer comes without waiting for the clock.
        for (int64_t step = 1; step < 12; ++step) {
            player.StepForward();
            ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == step; })) << c.what;
        }
        // Reads the channels from the expected format, so it may be called only after the case
        // without sound has been left by the continue below.
        const auto heard = [&] {
            int64_t frames = 0;
            for (const auto* piece : sound.log.PiecesSinceReset())
                frames += int64_t(piece->samples.size()) / c.format->channels;
            return frames;
        };
        EXPECT_EQ(c.format, player.SoundFormat()) << c.what;
        if (!c.format) {
            EXPECT_TRUE(sound.log.opened.empty()) << c.what;
            continue;
        }
        // The least that will do is 24255 of 26460 frames at 22050. The last sound may arrive
        // after the last picture, hence the wait.
        ASSERT_TRUE(WaitUntil([&] { return heard() >= c.format->rate * 11 / 10; }))
            << c.what << ": 1.2 s of sound, give or take a codec's edges";
        // One sound for the whole movie: it is not opened anew for each piece or step.
        ASSERT_EQ(1u, sound.log.opened.size()) << c.what;
        EXPECT_EQ(std::make_pair(c.format->rate, c.format->channels), sound.log.opened[0]) << c.what;
        EXPECT_NE(std::optional<bool>(true), sound.log.LastPlaying()) << c.what << ": silent while stepped";
        const auto pieces = sound.log.PiecesSinceReset();
        ASSERT_FALSE(pieces.empty()) << c.what;
        // The first frame after the piece before. A later piece may start beyond it, leaving a
        // gap, but not ahead of it.
        int64_t next = 0;
        int loudest = 0;
        for (const auto* piece : pieces) {
            EXPECT_GE(piece->frame, next) << c.what << ": pieces never overlap";
            next = piece->frame + int64_t(piece->samples.size()) / c.format->channels;
            for (const int16_t sample : piece->samples)
                loudest = std::max(loudest, std::abs(int(sample)));
        }
        // At most a tenth of a second late, the length of one picture: 2205 frames at 22050.
        EXPECT_LE(pieces.front()->frame, c.format->rate / 10) << c.what << ": the sound starts with the pictures";
        EXPECT_LE(next, c.format->rate * 13 / 10) << c.what;
        // The compressed kinds do not give back the exact samples, so the peak may differ by 400,
        // about a tenth of the tone.
        EXPECT_NEAR(c.loudness, loudest, 400) << c.what;
    }
}

// Plain samples show the timing exactly: each piece holds the tone at its frame, the pictures
// tell the sound their frames, and the sound pauses, resumes and starts again with them.
TEST(MoviePlayer, TheSoundKeepsInStepAndPausesResumesAndStartsAgainWithThePictures)
{
    App();
    const auto movie = MakeMovie({ "-c:v", "flv", "-c:a", "pcm_s16le", "flv" }, kSine);
    ASSERT_TRUE(movie);
    SRecordedSound sound;
    const SSoundLog& log = sound.log;
    CMoviePlayer player;
    ASSERT_TRUE(player.Open(movie, QSize(64, 48)));
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));
    // Passes if the sound was told to stop and also if it was told nothing yet.
    EXPECT_NE(std::optional<bool>(true), log.LastPlaying()) << "silent before Play";

    player.Play();
    // No wait here or after Pause below: the sound is told within the call itself.
    EXPECT_EQ(std::optional<bool>(true), log.LastPlaying());
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() >= 3; }));
    player.Pause();
    EXPECT_EQ(std::optional<bool>(false), log.LastPlaying()) << "a pause stops the sound";
    player.Play();
    EXPECT_EQ(std::optional<bool>(true), log.LastPlaying()) << "playing again starts it again";
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(std::optional<bool>(false), log.LastPlaying()) << "the end stops it";

    // Each picture tells the sound its moment: picture n at n tenths of a second.
    std::vector<int64_t> pictureFrames;
    for (const auto& e : log.events) {
        if (e.kind == SSoundLog::EKind::Picture) {
            pictureFrames.push_back(e.frame);
            EXPECT_EQ(2205, e.until) << "until the next picture is due";
        }
    }
    // The pause in the middle adds nothing: each of the 12 pictures is told to the sound once,
    // counting the one shown by Open.
    ASSERT_EQ(12u, pictureFrames.size());
    for (size_t i = 0; i < pictureFrames.size(); ++i)
        EXPECT_EQ(int64_t(i) * 2205, pictureFrames[i]) << i;

    // Every sample at its own frame: the tone heard at frame f is the tone made for time f.
    const auto tone = [](int64_t frame) { return 4096.0 * std::sin(2 * M_PI * 1000.0 * double(frame) / 22050.0); };
    int64_t next = 0;
    // Counts samples more than 64 away from the expected tone. Near its zero crossings the tone
    // changes by about 1167 from one frame to the next, so sound shifted by a single frame would
    // show up in many places.
    int wrong = 0;
    for (const auto* piece : log.PiecesSinceReset()) {
        EXPECT_EQ(next, piece->frame) << "plain samples follow each other without a gap";
        for (size_t i = 0; i < piece->samples.size(); ++i)
            wrong += std::abs(piece->samples[i] - tone(piece->frame + int64_t(i))) > 64;
        next = piece->frame + int64_t(piece->samples.size());
    }
    EXPECT_EQ(0, wrong);
    // The tone ends with its last sample: 1.2 x 22050 = 26460, with nothing lost and nothing
    // added.
    EXPECT_EQ(26460, next) << "all 1.2 s";

    // Going back starts the helper again: the sound starts again from the picture it starts at.
    player.Rewind();
    // Waits for the picture and for a piece queued after the reset, since the two may arrive at
    // different times.
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0 && !log.PiecesSinceReset().empty(); }));
    EXPECT_EQ(0, log.PiecesSinceReset().front()->frame);
    for (int64_t step = 1; step <= 3; ++step) {
        player.StepForward();
        ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == step; }));
    }
    player.StepBack();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 2 && !log.PiecesSinceReset().empty(); }));
    // The restarted helper sends sound from frame 4410 on, the moment of picture 2, and not from
    // the start of the movie.
    EXPECT_EQ(2 * 2205, log.PiecesSinceReset().front()->frame) << "from picture 2 on";
    EXPECT_FALSE(log.LastPlaying().value_or(false));

    // Out of sight the sound stops; back in sight it plays on only when the movie did.
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() >= 4; }));
    player.Suspend();
    EXPECT_EQ(std::optional<bool>(false), log.LastPlaying()) << "a movie out of sight is silent";
    player.Resume();
    // Resume alone brings the sound back, as the movie was playing when it was suspended; Play is
    // not called again.
    EXPECT_EQ(std::optional<bool>(true), log.LastPlaying()) << "and plays on when shown again";
    player.Pause();
    player.Close();
}

// A movie whose pictures come at a changing rate (here pictures 3 to 6 left out) keeps its pace:
// the last picture stays while the time of the missing ones runs on, and so does the sound.
TEST(MoviePlayer, PicturesLeftOutOfAMovieKeepTheirTimeAndTheSoundRunsOnThroughIt)
{
    App();
    // The select filter drops four of the twelve pictures, and vfr keeps ffmpeg from filling the
    // hole with repeated ones. The commas are escaped because a bare comma would separate two
    // filters.
    const auto movie = MakeMovie(
        { "-vf", "select=not(between(n\\,3\\,6))", "-fps_mode", "vfr", "-c:v", "flv", "-c:a", "pcm_s16le", "flv" },
        kSine);
    ASSERT_TRUE(movie);
    SRecordedSound sound;
    CMoviePlayer player;
    SWatch watch;
    watch.Attach(player);
    ASSERT_TRUE(player.Open(movie, QSize(64, 48)));
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentIndex() == 0; }));
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    // An index stands for a moment in time and not for a place in the file: the fourth picture
    // stored is number 7, since it is due at 0.7 s.
    EXPECT_EQ((std::vector<int64_t> { 0, 1, 2, 7, 8, 9, 10, 11 }), watch.indexes);
    // The tenths of a second told to the sound: frame 6615 / 2205 gives 3, a moment for which no
    // new picture exists.
    std::vector<int64_t> moments;
    for (const auto& e : sound.log.events)
        if (e.kind == SSoundLog::EKind::Picture)
            moments.push_back(e.frame / 2205);
    EXPECT_EQ((std::vector<int64_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }), moments)
        << "the sound is told every tenth of a second, through the gap too";
}
