// A movie's sound: written to the output in order from the picture shown, silent where the movie
// has none, following the pictures, silent at once on a pause and going on from where the pictures
// are; with no output at all, the movie plays silent.

#include "platform/media/MovieSound.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

using namespace kavro::media;
using kavro::tests::WaitUntil;

namespace {

QCoreApplication& SoundTestApp()
{
    static int argc = 1;
    static char name[] = "kavro_media_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

constexpr int kRate = 8000;
// 8000 frames a second: the sound's thread writes 80-frame pieces at most 480 frames ahead.
constexpr int64_t kPiece = 80;
constexpr int64_t kLead = 480;

// A sample that says its frame: left 1 + frame, right its negative (0 stays for silence).
int16_t Mark(int64_t frame) { return int16_t(1 + frame % 30000); }

std::vector<int16_t> Marked(int64_t first, int64_t frames)
{
    std::vector<int16_t> samples;
    for (int64_t f = first; f < first + frames; ++f) {
        samples.push_back(Mark(f));
        samples.push_back(int16_t(-Mark(f)));
    }
    return samples;
}

// What the output was given: each write's samples, and where it was flushed.
struct SOutputLog {
    struct SWrite {
        std::vector<int16_t> samples;
        int flushesBefore = 0;
    };
    mutable std::mutex lock;
    std::vector<SWrite> writes;
    int flushes = 0;
    bool failWrites = false;

    size_t Writes() const
    {
        std::lock_guard guard(lock);
        return writes.size();
    }
    int Flushes() const
    {
        std::lock_guard guard(lock);
        return flushes;
    }
    // The stereo frames written after the given flush, in order.
    std::vector<std::pair<int16_t, int16_t>> FramesAfterFlush(int flush) const
    {
        std::lock_guard guard(lock);
        std::vector<std::pair<int16_t, int16_t>> frames;
        for (const SWrite& write : writes)
            if (write.flushesBefore == flush)
                for (size_t i = 0; i + 1 < write.samples.size(); i += 2)
                    frames.emplace_back(write.samples[i], write.samples[i + 1]);
        return frames;
    }
};

class CLoggedOutput : public IMovieSoundDevice {
public:
    explicit CLoggedOutput(std::shared_ptr<SOutputLog> log)
        : m_log(std::move(log))
    {
    }
    bool Write(const int16_t* samples, size_t frames) override
    {
        std::lock_guard guard(m_log->lock);
        m_log->writes.push_back({ std::vector<int16_t>(samples, samples + frames * 2), m_log->flushes });
        return !m_log->failWrites;
    }
    // Heard as soon as written.
    int64_t LatencyFrames() override { return 0; }
    void Flush() override
    {
        std::lock_guard guard(m_log->lock);
        ++m_log->flushes;
    }

private:
    std::shared_ptr<SOutputLog> m_log;
};

CMovieSound::DeviceFactory LoggedOutput(const std::shared_ptr<SOutputLog>& log)
{
    return [log](int rate, int channels) -> std::unique_ptr<IMovieSoundDevice> {
        EXPECT_EQ(kRate, rate);
        EXPECT_EQ(2, channels);
        return std::make_unique<CLoggedOutput>(log);
    };
}

} // namespace

TEST(MovieSound, PlaysFromThePictureInOrderSilentWhereNoSoundCameAndNoFurtherThanThePictures)
{
    SoundTestApp();
    auto log = std::make_shared<SOutputLog>();
    CMovieSound sound(kRate, 2, LoggedOutput(log));
    // Sound for 800..1000 and 1100..2000: nothing came for 1000..1100.
    sound.Queue(Marked(800, 200), 800);
    sound.Queue(Marked(1100, 900), 1100);
    sound.ShowPicture(800, 400);
    EXPECT_EQ(0u, log->Writes()) << "nothing before Play";
    sound.SetPlaying(true);
    // The picture lets the sound run 400 frames past it, and the output is written ahead of that
    // (however late the sound's thread came to it: it starts where the picture's time has got to).
    ASSERT_TRUE(WaitUntil([&] {
        const auto frames = log->FramesAfterFlush(0);
        return !frames.empty() && frames.back().first - 1 >= 800 + 400 + kLead - 1;
    }));
    sound.SetPlaying(false);
    ASSERT_TRUE(WaitUntil([&] { return log->Flushes() == 1; }));

    const auto frames = log->FramesAfterFlush(0);
    ASSERT_FALSE(frames.empty());
    const int64_t first = frames.front().first - 1;
    EXPECT_GE(first, 800) << "from the picture shown";
    EXPECT_LE(first, 1200);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int64_t frame = first + int64_t(i);
        const bool silent = frame >= 1000 && frame < 1100;
        const int16_t left = silent ? int16_t(0) : Mark(frame);
        ASSERT_EQ(std::make_pair(left, int16_t(-left)), frames[i]) << "frame " << frame;
    }
    EXPECT_LT(first + int64_t(frames.size()), 800 + 400 + kLead + kPiece)
        << "no further ahead of the picture than the output holds";
}

TEST(MovieSound, APauseFlushesAtOnceAndPlayingAgainGoesOnFromThePictureShownMeanwhile)
{
    SoundTestApp();
    auto log = std::make_shared<SOutputLog>();
    CMovieSound sound(kRate, 2, LoggedOutput(log));
    sound.Queue(Marked(0, 8000), 0);
    sound.ShowPicture(0, 8000);
    sound.SetPlaying(true);
    ASSERT_TRUE(WaitUntil([&] { return log->FramesAfterFlush(0).size() >= 800; }));
    sound.SetPlaying(false);
    ASSERT_TRUE(WaitUntil([&] { return log->Flushes() == 1; }));
    // Stepped on while paused, then played: nothing written while paused, then from the step on.
    sound.ShowPicture(4000, 800);
    sound.SetPlaying(true);
    ASSERT_TRUE(WaitUntil([&] { return !log->FramesAfterFlush(1).empty(); }));
    const auto frames = log->FramesAfterFlush(1);
    const int64_t first = frames.front().first - 1;
    EXPECT_GE(first, 4000);
    EXPECT_LE(first, 4800);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(Mark(first + int64_t(i)), frames[i].first) << i;

    // Starting again elsewhere drops what was queued: the new place is silent until its sound comes.
    sound.SetPlaying(false);
    ASSERT_TRUE(WaitUntil([&] { return log->Flushes() == 2; }));
    sound.Reset();
    EXPECT_EQ(0, sound.QueuedFrames());
    ASSERT_TRUE(WaitUntil([&] { return log->Flushes() == 3; }));
    sound.ShowPicture(0, 800);
    sound.SetPlaying(true);
    ASSERT_TRUE(WaitUntil([&] { return log->FramesAfterFlush(3).size() >= 160; }));
    for (const auto& frame : log->FramesAfterFlush(3))
        ASSERT_EQ(std::make_pair(int16_t(0), int16_t(0)), frame);
}

// Stepped through a long movie while paused, the sound keeps nothing it has stepped over: the
// sound of the picture reached still finds its place, and plays.
TEST(MovieSound, SoundSteppedOverIsNotKeptAndTheSoundOfThePictureReachedPlays)
{
    SoundTestApp();
    auto log = std::make_shared<SOutputLog>();
    CMovieSound sound(kRate, 2, LoggedOutput(log));
    const int64_t second = kRate;
    int64_t at = 0;
    for (; at < 40 * second; at += second) {
        sound.ShowPicture(at, second);
        sound.Queue(Marked(at, second), at);
    }
    EXPECT_LE(sound.QueuedFrames(), second);
    const int64_t last = at - second;
    sound.SetPlaying(true);
    ASSERT_TRUE(WaitUntil([&] { return log->FramesAfterFlush(0).size() >= 100; }));
    const auto frames = log->FramesAfterFlush(0);
    const int64_t first = last + (frames.front().first - 1 - last % 30000);
    EXPECT_GE(first, last);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(Mark(first + int64_t(i)), frames[i].first) << "frame " << first + int64_t(i);
}

// No output (no sound server, as in CI), or an output that fails: the movie plays silent and its
// sound is not kept.
TEST(MovieSound, WithoutAWorkingOutputTheMoviePlaysSilent)
{
    SoundTestApp();
    auto failing = std::make_shared<SOutputLog>();
    failing->failWrites = true;
    const struct {
        const char* what;
        CMovieSound::DeviceFactory output;
    } cases[] = {
        { "no output", [](int, int) { return std::unique_ptr<IMovieSoundDevice>(); } },
        { "an output that fails", LoggedOutput(failing) },
    };
    for (const auto& c : cases) {
        CMovieSound sound(kRate, 2, c.output);
        sound.Queue(Marked(0, 800), 0);
        EXPECT_FALSE(sound.IsSilent()) << c.what << ": the output opens when the movie first plays";
        sound.ShowPicture(0, 800);
        sound.SetPlaying(true);
        ASSERT_TRUE(WaitUntil([&] { return sound.IsSilent(); })) << c.what;
        EXPECT_EQ(0, sound.QueuedFrames()) << c.what;
        sound.Queue(Marked(800, 800), 800);
        EXPECT_EQ(0, sound.QueuedFrames()) << c.what;
        sound.SetPlaying(false);
    }
}

// The sound server's own output: where none answers, none is started and the answer is plain.
TEST(MovieSound, NoSoundServerMeansNoOutput)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/kavro-no-sound-server", 1);
    EXPECT_EQ(nullptr, CMovieSound::OpenSoundServer(kRate, 2));
    ::unsetenv("PULSE_SERVER");
}
