/*
 * Builds packed DIBs byte by byte and checks what CDibReader::ReadPacked makes of them. Header
 * writes the fixed 40 bytes, and each test appends palette, colour masks and rows in the order the
 * format lays them out. Good input is judged by single pixels; malformed or oversized input must
 * give a null image.
 */
#include "platform/gdi/DibReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Lowest byte first, the byte order of the format, whatever the host uses.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The caller appends palette or masks and then the rows. A negative height passes through the cast
// as two's complement and marks rows stored top-down.
std::vector<std::uint8_t> Header(
    int width, int height, int bpp, std::uint32_t compression = 0, std::uint32_t colours = 0)
{
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(bpp));
    Put32(out, compression);
    for (int i = 0; i < 3; ++i)
        Put32(out, 0); // image size, horizontal and vertical resolution
    Put32(out, colours);
    Put32(out, 0);
    return out;
}

TEST(DibReader, PalettedRowsBottomUp)
{
    auto dib = Header(3, 2, 1, 0, 2);
    Put32(dib, 0x000000FF); // index 0: blue (B in the low byte)
    Put32(dib, 0x00FF0000); // index 1: red
    // Bottom row 1,0,1 ; top row 0,1,0 ; each padded to 4 bytes.
    const std::uint8_t rows[] = { 0xA0, 0, 0, 0, 0x40, 0, 0, 0 };
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    const QImage image = CDibReader::ReadPacked(dib.data(), dib.size());
    ASSERT_FALSE(image.isNull());
    // The highest bit is the leftmost pixel: 0xA0 is 1, 0, 1, so the row stored first gives red,
    // blue, red at the bottom, y = 1.
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
}

TEST(DibReader, ThirtyTwoBitsKeepAlphaOnlyWhenPresent)
{
    auto plain = Header(1, -1, 32);
    // The top byte is zero in the picture's only pixel, which is read as no alpha present, so the
    // result is opaque instead of invisible.
    Put32(plain, 0x00102030);
    const QImage a = CDibReader::ReadPacked(plain.data(), plain.size());
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.pixel(0, 0), qRgba(0x10, 0x20, 0x30, 255));

    auto withAlpha = Header(1, -1, 32);
    Put32(withAlpha, 0x80102030);
    const QImage b = CDibReader::ReadPacked(withAlpha.data(), withAlpha.size());
    EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0x80);

    // Compression 3 puts three colour masks after the header, here five bits of red, six of green
    // and five of blue.
    auto fields = Header(1, 1, 16, 3);
    Put32(fields, 0xF800);
    Put32(fields, 0x07E0);
    Put32(fields, 0x001F);
    Put32(fields, 0xF800); // one 565 pixel of pure red, padded
    const QImage c = CDibReader::ReadPacked(fields.data(), fields.size());
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c.pixel(0, 0), qRgb(255, 0, 0));
}

TEST(DibReader, MalformedInputIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated = Header(4, 4, 24);
    // A row takes 4 * 3 = 12 bytes, so four rows need 48 and the data ends one byte short.
    truncated.resize(truncated.size() + 47); // 48 bytes needed
    auto hugeWidth = Header(0x7FFFFFFF, 1, 24);
    auto zeroHeight = Header(4, 0, 24);
    auto badDepth = Header(1, 1, 7);
    Put32(badDepth, 0);
    auto rle = Header(1, 1, 8, 1);
    // A colour count of zero at 8 bits means the full 256 entries, 1024 bytes, but only one entry
    // follows.
    auto shortPalette = Header(1, 1, 8);
    Put32(shortPalette, 0);
    auto headerTooBig = Header(1, 1, 24);
    // The low byte of the header's size field: it now claims 200 bytes where 40 are present.
    headerTooBig[0] = 200;
    // This height has no positive counterpart in 32 bits, so it cannot simply be negated to get a
    // row count.
    auto minInt = Header(1, static_cast<int>(0x80000000u), 24);
    const Case cases[] = {
        { "empty", {} },
        { "short header", std::vector<std::uint8_t>(39, 0) },
        { "truncated rows", truncated },
        { "huge width", hugeWidth },
        { "zero height", zeroHeight },
        { "bad depth", badDepth },
        { "run-length", rle },
        { "short palette", shortPalette },
        { "header beyond data", headerTooBig },
        { "most negative height", minInt },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(CDibReader::ReadPacked(c.bytes.data(), c.bytes.size()).isNull()) << c.what;
}

TEST(DibReader, APictureOfMorePixelsThanOtherReadersTakeIsRefused)
{
    // Whole pictures of one bit a pixel, so only their size can refuse them.
    for (const auto& [width, height] : { std::pair { 16385, 16384 }, std::pair { 32768, 8193 } }) {
        // The two sizes come to 268451840 and 268468224 pixels, both just above 2^28 = 268435456,
        // one nearly square and one wide.
        auto bytes = Header(width, height, 1);
        Put32(bytes, 0);
        Put32(bytes, 0xFFFFFF);
        bytes.resize(bytes.size() + CDibReader::RowBytes(width, 1) * static_cast<std::size_t>(height));
        EXPECT_TRUE(CDibReader::ReadPacked(bytes.data(), bytes.size()).isNull()) << width << " x " << height;
    }
}

} // namespace
