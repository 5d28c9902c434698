// A camera frame in YUYV made into a picture: rows at the driver's step, padding skipped, and no
// byte read past the frame however the step and size disagree.

#include "capture/gallery/YuyvFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint8_t kBlack = 16, kWhite = 235, kNeutral = 128;

// A frame of the given step whose pixels are white where (x + y) is even, else black, with
// colourless chroma; the padding after each row holds bright red pixels, which must never show.
std::vector<std::uint8_t> Checkerboard(int width, int height, size_t step)
{
    std::vector<std::uint8_t> frame(step * size_t(height));
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        frame[i] = 82, frame[i + 1] = 90, frame[i + 2] = 82, frame[i + 3] = 240;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = frame.data() + size_t(y) * step + size_t(x) * 2;
            pixel[0] = (x + y) % 2 ? kBlack : kWhite;
            pixel[1] = kNeutral;
        }
    return frame;
}

void ExpectCheckerboard(const QImage& image, int width, int height)
{
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(image.pixel(x, y), (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
}

} // namespace

TEST(YuyvFrame, APaddedRowIsReadAtTheDriversStepNotTwiceTheWidth)
{
    // A driver aligning rows of 6 pixels (12 bytes) to 32 bytes.
    const std::vector<std::uint8_t> padded = Checkerboard(6, 4, 32);
    ExpectCheckerboard(CYuyvFrame::Decode(padded.data(), padded.size(), QSize(6, 4), 32), 6, 4);
}

TEST(YuyvFrame, ARowStepAndSizeThatDisagreeGiveNoPictureAndReadNothingBeyond)
{
    const size_t huge = std::numeric_limits<size_t>::max();
    struct Case {
        const char* what;
        QSize frameSize;
        size_t step; // the driver's bytes per line
        size_t size; // bytes the frame holds
        bool picture;
    };
    const Case cases[] = {
        { "the last row unpadded", { 6, 4 }, 32, 3 * 32 + 12, true },
        { "the last row one byte short", { 6, 4 }, 32, 3 * 32 + 11, false },
        { "no step given: rows packed", { 6, 4 }, 0, 4 * 12, true },
        { "a step shorter than a row: rows packed", { 6, 4 }, 5, 4 * 12, true },
        { "packed rows one byte short", { 6, 4 }, 0, 4 * 12 - 1, false },
        { "a step that would wrap round", { 6, 4 }, huge / 2, 4 * 12, false },
        { "the largest step", { 6, 2 }, huge, 64, false },
        { "one row needs no step", { 6, 1 }, huge, 12, true },
        { "no width", { 0, 4 }, 32, 128, false },
        { "no height", { 6, 0 }, 32, 128, false },
    };
    for (const Case& c : cases) {
        // Exactly the bytes the frame holds, so that a read past them is one past the block.
        const std::vector<std::uint8_t> frame(c.size, kNeutral);
        const QImage image = CYuyvFrame::Decode(frame.data(), frame.size(), c.frameSize, c.step);
        EXPECT_EQ(!image.isNull(), c.picture) << c.what;
        if (c.picture)
            EXPECT_EQ(image.size(), c.frameSize) << c.what;
    }
}

TEST(YuyvFrame, AnOddWidthsLastPixelShowsItsBrightness)
{
    const std::vector<std::uint8_t> frame = Checkerboard(3, 2, 6);
    ExpectCheckerboard(CYuyvFrame::Decode(frame.data(), frame.size(), QSize(3, 2), 6), 3, 2);
}
