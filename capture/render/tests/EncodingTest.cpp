/*
 * Checks how an output encoder is chosen and what it then writes. The lookup goes by exact MIME
 * string, the file writer by a numeric kind, and the stream writer by a hint together with the
 * bitmap's pixel format. Outputs are recognised by their leading signature bytes, so a wrong
 * encoder fails even when the call reports success. Failure cases also check what is left behind.
 */
#include "capture/render/GdiplusSupport.h"
#include "platform/gdi/DC.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Gdiplus;

namespace {

TEST(EncoderLookup, MimeTypesMatchExactly)
{
    CLSID png;
    EXPECT_GE(GetEncoderClsid(u"image/png", &png), 0);
    EXPECT_EQ(GetEncoderClsid(u"image/PNG", &png), -1);
    EXPECT_EQ(GetEncoderClsid(u"image/x-unknown", &png), -1);
    EXPECT_EQ(GetEncoderClsid(nullptr, &png), -1);
}

TEST(SaveHBitmap, KindsAndTheirFiles)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(5, 4, 1, 32, nullptr));
    QTemporaryDir dir;
    const struct {
        int kind;
        const char* magic;
    } cases[] = { { 6, "BM" }, { 10, "\xFF\xD8" }, { 75, "\x89PNG" }, { 100, "GIF8" }, { 3, "II*" } };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("page_%1").arg(c.kind));
        ASSERT_EQ(SaveHBitmapToFile(path, &bitmap, c.kind), Ok) << c.kind;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.magic)) << c.kind;
        if (c.kind == 6) {
            // Byte 28 is the low byte of the bit count: a 14-byte file header, then offset 14 in
            // the info header. The 32-bit source is thus written as 24-bit.
            EXPECT_EQ(bytes[28], 24); // 24-bit BMP
        }
    }
    const QString path = dir.filePath("unknown");
    EXPECT_EQ(SaveHBitmapToFile(path, &bitmap, 7), UnknownImageFormat);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SaveToStream, FormatFollowsHintAndAlpha)
{
    Bitmap withAlpha(8, 8, PixelFormat32bppARGB); // fully transparent
    Bitmap opaque(8, 8, PixelFormat32bppRGB);
    const struct {
        Bitmap* bitmap;
        int hint;
        const char* magic;
    } cases[] = {
        { &withAlpha, 10, "\xFF\xD8" },
        { &withAlpha, 0, "\x89PNG" },
        { &withAlpha, 75, "\x89PNG" },
        { &opaque, 0, "\xFF\xD8" },
        { &opaque, 75, "\x89PNG" },
    };
    for (const auto& c : cases) {
        // Both outputs start with junk, so a writer that appends or leaves the size alone fails.
        QByteArray memory("stale");
        size_t size = 99;
        ASSERT_EQ(SaveBitmapToStream(&memory, &size, c.bitmap, c.hint), Ok);
        EXPECT_TRUE(memory.startsWith(c.magic)) << c.hint;
        EXPECT_EQ(size, static_cast<size_t>(memory.size()));
    }
    // JPEG of a transparent picture shows white where it was transparent.
    QByteArray memory;
    size_t size = 0;
    ASSERT_EQ(SaveBitmapToStream(&memory, &size, &withAlpha, 10), Ok);
    std::unique_ptr<Bitmap> back(Bitmap::FromStream(memory));
    ASSERT_NE(back, nullptr);
    Color c;
    back->GetPixel(4, 4, &c);
    EXPECT_GT(c.GetR(), 250);
    EXPECT_GT(c.GetB(), 250);

    // The array still holds the JPEG from above, so finding it empty proves that the failure path
    // clears it.
    EXPECT_EQ(SaveBitmapToStream(&memory, &size, nullptr, 75), InvalidParameter);
    EXPECT_TRUE(memory.isEmpty());
    EXPECT_EQ(size, 0u);
}

} // namespace
