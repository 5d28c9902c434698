/*
 * Drives a screen capture control through its property puts, gets and calls, and checks the movies
 * that come out. SRecording holds what one recording needs; a test configures it, starts it,
 * pushes host pictures or lets the display be captured, and stops it before the file is read back.
 * ffprobe reports size, rate, duration and sound, while single decoded pixels show whether the
 * picture is the right way up and in the right place. Recordings run in real time, so durations
 * are compared with a tolerance. Tests that need ffprobe or Xvfb skip themselves where it is
 * missing.
 */
#include "platform/media/ScreenCaptureControl.h"
#include "platform/media/MovieReader.h"
#include "platform/media/testing/MovieProbe.h"
#include "platform/media/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

using namespace kavro::media;
using namespace kavro::media::testing;
using namespace std::chrono_literals;

namespace {

// Opens the movie afresh on each call. A file that does not open or a picture that is null gives
// 0, which ExpectColour cannot tell from black, so a check for black needs a coloured pixel of the
// same picture checked beside it.
QRgb PixelAt(const std::string& file, int pictureIndex, int x, int y)
{
    CMovieReader reader;
    if (!reader.Open(file))
        return 0;
    const QImage picture = reader.PictureAt(pictureIndex);
    return picture.isNull() ? 0 : picture.pixel(x, y);
}

// Colours survive 4:2:0 H.264 within a few levels on flat areas.
void ExpectColour(QRgb actual, QRgb expected)
{
    // A channel may be off by 12 at most: for an expected 255, 243 passes and 242 does not. Alpha
    // is not compared.
    EXPECT_NEAR(qRed(actual), qRed(expected), 12) << std::hex << actual;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), 12) << std::hex << actual;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), 12) << std::hex << actual;
}

// The order of the members matters: the file's path is made from the folder, and the control is
// destroyed first, so it is gone before the folder is deleted with the movie in it.
struct SRecording {
    QTemporaryDir dir;
    std::string file = dir.filePath("take.kvm").toStdString();
    CScreenCaptureControl control;

    // To be called before Start. Source 2 goes with pushed host pictures and source 0 with capture
    // of the display. The frame size is not set here; a test that wants a particular one puts it
    // itself.
    void Configure(int source, float fps, bool audio)
    {
        control.Put(dispid::OutputFile, QString::fromStdString(file).toStdU16String());
        control.Put(dispid::Source, int32_t(source));
        control.Put(dispid::FrameRate, fps);
        control.Put(dispid::UseAudio, audio);
        control.Put(dispid::AudioFormat, int32_t(0x200)); // 44.1 kHz stereo
    }
};

// A host picture: top half red, bottom half blue, as a bottom-up 24-bit DIB.
std::vector<uint8_t> HostPicture(int width, int height, int stride)
{
    // Rows are stride bytes apart, and any padding at their end stays zero.
    std::vector<uint8_t> bits(size_t(stride) * height);
    for (int row = 0; row < height; ++row) {
        // With a height of 240, rows 120 to 239 of the buffer are the red top half.
        const bool topHalf = row >= height / 2; // bottom-up: the last row is the top
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bits[size_t(row) * stride + size_t(x) * 3];
            p[0] = topHalf ? 0 : 255; // blue
            p[1] = 0;
            p[2] = topHalf ? 255 : 0; // red
        }
    }
    return bits;
}

// Offers the same picture about every 20 ms, whatever the movie's rate: at 10 frames a second some
// five offers fall within each frame's 100 ms. The answers are ignored, since most offers are
// expected to be turned down.
void PushFramesFor(CScreenCaptureControl& control, std::chrono::milliseconds length, const std::vector<uint8_t>& bits,
    int width, int height, int stride)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        // The casts settle which type each argument is stored as. Only the address of the pixels
        // is passed, so the buffer has to live through the call.
        std::vector<DispatchValue> args { static_cast<const void*>(bits.data()), int32_t(24), int32_t(0),
            static_cast<const void*>(nullptr), int32_t(stride), true, int32_t(width), int32_t(height), int32_t(0),
            int32_t(0) };
        control.Call(dispid::HostFrame, args);
        std::this_thread::sleep_for(20ms);
    }
}

// Pushes the picture until the movie holds count frames (a busy machine writes fewer a second).
void PushFramesUntilWritten(
    CScreenCaptureControl& control, int count, const std::vector<uint8_t>& bits, int width, int height, int stride)
{
    // The deadline keeps a recorder that writes nothing from hanging the test. The loop ends
    // silently then, so the caller has to check FramesWritten itself.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (control.FramesWritten() < count && std::chrono::steady_clock::now() < deadline)
        PushFramesFor(control, 20ms, bits, width, height, stride);
}

} // namespace

TEST(ScreenCaptureControl, HostFramesMakeAMovieOfTheirSizeRateAndPicture)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    SRecording rec;
    rec.Configure(2, 10.0f, true);
    rec.control.Put(dispid::FrameWidth, int32_t(320));
    rec.control.Put(dispid::FrameHeight, int32_t(240));
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Start)));
    EXPECT_TRUE(std::get<bool>(rec.control.Get(dispid::Recording)));
    // Rounds the row up to a multiple of four bytes, as a DIB needs: 320 * 3 is 960, which is one
    // already and stays as it is.
    const int stride = (320 * 3 + 3) & ~3;
    PushFramesFor(rec.control, 2500ms, HostPicture(320, 240, stride), 320, 240, stride);
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Stop))) << rec.control.LastError();
    EXPECT_FALSE(std::get<bool>(rec.control.Get(dispid::Recording)));

    const SProbeReport report = ProbeMovie(rec.file);
    ASSERT_TRUE(report.ran);
    EXPECT_EQ(report.width, 320);
    EXPECT_EQ(report.height, 240);
    EXPECT_NEAR(report.frameRate, 10.0, 0.01);
    EXPECT_NEAR(report.duration, 2.5, 0.4);
    // Only the presence of a sound track is checked, not what it holds.
    EXPECT_TRUE(report.hasAudio);
    // Picture 5 is half a second in. Rows 40 and 200 lie well away from the edge between the
    // colours at row 120, where compression blends them, and would change places if the bottom-up
    // picture were not turned over.
    ExpectColour(PixelAt(rec.file, 5, 160, 40), qRgb(255, 0, 0));
    ExpectColour(PixelAt(rec.file, 5, 160, 200), qRgb(0, 0, 255));
}

// A host picture for a frame whose slot holds one already is not written, and the answer says
// so: the recorder counts the pictures it repeats by that answer.
TEST(ScreenCaptureControl, AHostPictureForAFilledSlotIsNotWrittenAndSaysSo)
{
    SRecording rec;
    // One frame a second: the second picture comes well within the first one's slot.
    rec.Configure(2, 1.0f, false);
    rec.control.Put(dispid::FrameWidth, int32_t(64));
    rec.control.Put(dispid::FrameHeight, int32_t(48));
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Start))) << rec.control.LastError();
    const int stride = (64 * 3 + 3) & ~3;
    // Kept in a variable because the arguments below hold only its address and are used for two
    // calls.
    const std::vector<uint8_t> bits = HostPicture(64, 48, stride);
    std::vector<DispatchValue> args { static_cast<const void*>(bits.data()), int32_t(24), int32_t(0),
        static_cast<const void*>(nullptr), int32_t(stride), true, int32_t(64), int32_t(48), int32_t(0), int32_t(0) };
    EXPECT_TRUE(std::get<bool>(rec.control.Call(dispid::HostFrame, args)));
    EXPECT_FALSE(std::get<bool>(rec.control.Call(dispid::HostFrame, args)));
    EXPECT_EQ(rec.control.FramesWritten(), 1);
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Stop))) << rec.control.LastError();
}

TEST(ScreenCaptureControl, WiderHostPictureIsLetterboxedWithItsAspectKept)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    SRecording rec;
    rec.Configure(2, 10.0f, false);
    rec.control.Put(dispid::FrameWidth, int32_t(320));
    rec.control.Put(dispid::FrameHeight, int32_t(240));
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Start)));
    // A 16:9 picture: 320 x 180 inside 320 x 240 leaves bars of 30 rows.
    const int stride = (640 * 3 + 3) & ~3;
    // Waits for a number of frames, not a length of time, because picture 2 is read back below and
    // must exist however slow the machine is.
    PushFramesUntilWritten(rec.control, 4, HostPicture(640, 360, stride), 640, 360, stride);
    ASSERT_GE(rec.control.FramesWritten(), 4);
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Stop))) << rec.control.LastError();

    const SProbeReport report = ProbeMovie(rec.file);
    EXPECT_EQ(report.width, 320);
    EXPECT_EQ(report.height, 240);
    // The picture is halved to 320 x 180 and fills rows 30 to 209, its colours meeting at row 120.
    // Rows 10 and 230 are therefore in the black bars, 60 in the red half and 180 in the blue.
    const struct {
        int y;
        QRgb colour;
    } rows[] = { { 10, qRgb(0, 0, 0) }, { 60, qRgb(255, 0, 0) }, { 180, qRgb(0, 0, 255) }, { 230, qRgb(0, 0, 0) } };
    for (const auto& row : rows)
        ExpectColour(PixelAt(rec.file, 2, 160, row.y), row.colour);
}

TEST(ScreenCaptureControl, PauseLeavesThePausedTimeOutOfTheMovie)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    SRecording rec;
    rec.Configure(2, 10.0f, false);
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Start)));
    const int stride = (640 * 3 + 3) & ~3;
    const auto bits = HostPicture(640, 480, stride);
    PushFramesFor(rec.control, 1500ms, bits, 640, 480, stride);
    rec.control.Put(dispid::Paused, true);
    EXPECT_TRUE(std::get<bool>(rec.control.Get(dispid::Paused)));
    PushFramesFor(rec.control, 1500ms, bits, 640, 480, stride); // refused while paused
    rec.control.Put(dispid::Paused, false);
    PushFramesFor(rec.control, 1000ms, bits, 640, 480, stride);
    ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Stop)));

    const SProbeReport report = ProbeMovie(rec.file);
    // 1.5 s before the pause and 1 s after it make 2.5 s. Had the pause been counted, the movie
    // would last about 4 s, far outside the tolerance.
    EXPECT_NEAR(report.duration, 2.5, 0.4);
    EXPECT_FALSE(report.hasAudio);
}

TEST(ScreenCaptureControl, ScreenAndRegionRecordingsShowWhatIsOnTheScreen)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    CXvfbDisplay xvfb(640, 480);
    if (!xvfb.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) is not installed or did not start";
    // Declared after the display it draws on, so it is destroyed while that display still exists.
    CKnownPicture picture(xvfb.Name(), 0x0000FF /* blue */, 100, 100, 200, 150, 0x00FF00 /* green */);

    struct SCase {
        bool region;
        int width, height;
        QPoint probe;
        QRgb expected;
    };
    // The green rectangle covers x 100 to 299 and y 100 to 249. On the whole screen (20, 20) is
    // outside it and (200, 170) inside. The region is exactly that rectangle, so its centre (100,
    // 75) is green and the movie is 200 x 150.
    const SCase cases[] = {
        { false, 640, 480, { 20, 20 }, qRgb(0, 0, 255) },
        { false, 640, 480, { 200, 170 }, qRgb(0, 255, 0) },
        { true, 200, 150, { 100, 75 }, qRgb(0, 255, 0) },
    };
    for (const SCase& c : cases) {
        SRecording rec;
        // Named before the rectangle is given, as a rectangle is judged against the display it
        // lies on.
        rec.control.SetDisplayName(xvfb.Name());
        rec.Configure(0, 5.0f, false);
        if (c.region) {
            rec.control.Put(dispid::RegionCapture, true);
            // Left, top, width and height: the last two are the size expected of the movie.
            std::vector<DispatchValue> rect { int32_t(100), int32_t(100), int32_t(200), int32_t(150) };
            ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::CaptureRect, rect)));
        }
        ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Start)));
        // The first picture is in before the clock starts: nothing is lost to the start-up.
        EXPECT_GE(rec.control.FramesWritten(), 1);
        // Nothing is pushed here; the control takes its pictures from the display by itself while
        // the test sleeps.
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(std::get<bool>(rec.control.Call(dispid::Stop))) << rec.control.LastError();
        const SProbeReport report = ProbeMovie(rec.file);
        EXPECT_EQ(report.width, c.width);
        EXPECT_EQ(report.height, c.height);
        EXPECT_NEAR(report.frameRate, 5.0, 0.01);
        EXPECT_NEAR(report.duration, 2.0, 0.4);
        EXPECT_FALSE(report.hasAudio);
        ExpectColour(PixelAt(rec.file, 3, c.probe.x(), c.probe.y()), c.expected);
    }
}

TEST(ScreenCaptureControl, RectangleOutsideTheDisplayIsRefused)
{
    CXvfbDisplay xvfb(640, 480);
    if (!xvfb.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) is not installed or did not start";
    CScreenCaptureControl control;
    control.SetDisplayName(xvfb.Name());
    // Starts inside the 640 columns but ends at 600 + 100 = 700. A rectangle only partly on the
    // display is refused, not cut to fit.
    std::vector<DispatchValue> spanning { int32_t(600), int32_t(0), int32_t(100), int32_t(100) };
    EXPECT_FALSE(std::get<bool>(control.Call(dispid::CaptureRect, spanning)));
    // An unknown member throws, unlike a refused rectangle, which answers false.
    EXPECT_THROW(control.Call(999), CDispatchException);
}
