/*
 * Saves small pictures through the encoders, looked up by MIME type, and checks the bytes or the
 * picture decoded from them. Expectations follow what each format can hold: exact colours where it
 * is lossless, and tolerances or selected header bytes elsewhere. The remaining tests cover
 * failures, which must leave an existing file alone or yield a null picture or a status, and the
 * counting of library startups.
 */
#include "platform/gdiplus/ImageCodec.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/gdiplus/Graphics.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Gdiplus;

namespace {

// Asks for the count first, then fills a list of that length. The map keeps its own copies of the
// names and identifiers, so it outlives the list. EXPECT is used because GoogleTest's ASSERT
// macros need a function returning void.
std::map<std::u16string, CLSID> EncoderMap()
{
    UINT count = 0, size = 0;
    GetImageEncodersSize(&count, &size);
    std::vector<ImageCodecInfo> list(count);
    EXPECT_EQ(GetImageEncoders(count, size, list.data()), Ok);
    std::map<std::u16string, CLSID> map;
    for (const auto& info : list)
        map[info.MimeType] = info.Clsid;
    return map;
}

// A 4x3 ARGB picture with a transparent and a translucent pixel.
Bitmap Sample()
{
    // The products stay within a byte (at most 3 * 60 = 180 and 2 * 100 = 200) and give each
    // opaque pixel its own colour, so swapped rows or columns would show.
    Bitmap b(4, 3, PixelFormat32bppARGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixel(x, y, Color(255, static_cast<BYTE>(x * 60), static_cast<BYTE>(y * 100), 30));
    b.SetPixel(0, 0, Color(0, 0, 0, 0));
    b.SetPixel(1, 0, Color(128, 200, 10, 10));
    return b;
}

TEST(Encoders, EveryKindTheProgramNamesIsThere)
{
    const auto map = EncoderMap();
    for (const char16_t* mime : { u"image/bmp", u"image/jpeg", u"image/gif", u"image/tiff", u"image/png" })
        EXPECT_EQ(map.count(mime), 1u) << QString::fromUtf16(mime).toStdString();
    UINT count = 0, size = 0;
    GetImageEncodersSize(&count, &size);
    // The null list and a count one above the reported one must be refused with a status.
    EXPECT_EQ(GetImageEncoders(count + 1, size, nullptr), InvalidParameter);
}

TEST(Encoders, LosslessFormatsRoundTrip)
{
    const auto map = EncoderMap();
    const Bitmap sample = Sample();
    // How much of the alpha channel each format carries back.
    enum class Alpha { Exact, Rounded, Binary, None };
    const struct {
        const char16_t* mime;
        Alpha alpha;
    } cases[] = {
        { u"image/png", Alpha::Exact }, { u"image/tiff", Alpha::Rounded }, // stored premultiplied
        { u"image/gif", Alpha::Binary }, // one transparent index
        { u"image/bmp", Alpha::None }, // readers take the fourth byte as reserved
    };
    for (const auto& c : cases) {
        const std::string name = QString::fromUtf16(c.mime).toStdString();
        QByteArray bytes;
        ASSERT_EQ(sample.Save(&bytes, &map.at(c.mime)), Ok) << name;
        std::unique_ptr<Bitmap> back(Bitmap::FromStream(bytes));
        ASSERT_NE(back, nullptr) << name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                Color want, got;
                sample.GetPixel(x, y, &want);
                back->GetPixel(x, y, &got);
                // Opaque pixels must survive exactly in all four formats. Under zero alpha only
                // the alpha is compared, since the colour there is invisible. A translucent pixel
                // in GIF, and both non-opaque pixels in BMP, reach no check.
                if (want.GetA() == 255) {
                    EXPECT_EQ(got.GetValue(), want.GetValue()) << name << " at " << x << "," << y;
                } else if (want.GetA() == 0 && c.alpha != Alpha::None) {
                    EXPECT_EQ(got.GetA(), 0) << name;
                } else if (c.alpha == Alpha::Exact) {
                    EXPECT_EQ(got.GetValue(), want.GetValue()) << name;
                } else if (c.alpha == Alpha::Rounded) {
                    EXPECT_EQ(got.GetA(), want.GetA()) << name;
                    // Premultiplying rounds: red 200 at alpha 128 is stored as about 100 and comes
                    // back as 199, hence the margin of 2.
                    EXPECT_NEAR(got.GetR(), want.GetR(), 2) << name;
                }
            }
    }
}

TEST(Encoders, BmpDepthFollowsThePixelFormat)
{
    const auto map = EncoderMap();
    Bitmap rgb(3, 2, PixelFormat24bppRGB);
    QByteArray bytes;
    ASSERT_EQ(rgb.Save(&bytes, &map.at(u"image/bmp")), Ok);
    // Fatal, so that the header byte read next exists. The 54 bytes are the 14 byte file header
    // and the 40 byte info header; the bit depth starts at offset 28.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(bytes.size(), 54 + 2 * 12); // rows of 9 bytes padded to 12
    QByteArray argb;
    ASSERT_EQ(Sample().Save(&argb, &map.at(u"image/bmp")), Ok);
    EXPECT_EQ(argb[28], 32);
}

TEST(Encoders, JpegQualityChangesTheSize)
{
    const auto map = EncoderMap();
    Bitmap picture(64, 64, PixelFormat32bppRGB);
    // The x ^ y term gives the green channel fine detail, which strong compression discards; a
    // flat picture might come out nearly the same size at either quality.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.SetPixel(
                x, y, Color(255, static_cast<BYTE>(x * 4), static_cast<BYTE>((x ^ y) * 4), static_cast<BYTE>(y * 4)));
    auto encode = [&](ULONG quality) {
        EncoderParameters params;
        params.Count = 1;
        params.Parameter[0].Guid = EncoderQuality;
        params.Parameter[0].Type = EncoderParameterValueTypeLong;
        params.Parameter[0].NumberOfValues = 1;
        // The parameter block holds only a pointer to the quality, which must stay alive until
        // Save returns; here both live in the same call.
        params.Parameter[0].Value = &quality;
        QByteArray bytes;
        EXPECT_EQ(picture.Save(&bytes, &map.at(u"image/jpeg"), &params), Ok);
        return bytes;
    };
    const QByteArray low = encode(10);
    const QByteArray high = encode(95);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(low.startsWith("\xFF\xD8"));
    EXPECT_LT(low.size(), high.size());
}

// The picture has far more colours than the 256 a GIF palette holds, so they must be reduced.
// Pixel (255, 0) starts as red 255, green 0, blue 255, and each compared channel may drift by 26,
// about a tenth of the range.
TEST(Encoders, GifOfManyColoursStillDecodes)
{
    const auto map = EncoderMap();
    Bitmap picture(300, 200, PixelFormat32bppRGB);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.SetPixel(x, y, Color(255, static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x + y)));
    QByteArray bytes;
    ASSERT_EQ(picture.Save(&bytes, &map.at(u"image/gif")), Ok);
    std::unique_ptr<Bitmap> back(Bitmap::FromStream(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 300u);
    Color c;
    back->GetPixel(255, 0, &c);
    EXPECT_NEAR(c.GetR(), 255, 26);
    EXPECT_NEAR(c.GetB(), 255, 26);
}

// An identifier that matches no encoder must be refused before the target is touched. The file is
// closed and opened again, so the second read sees whatever is at the path after the failed save.
TEST(Encoders, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    const auto map = EncoderMap();
    ASSERT_EQ(Sample().Save(reinterpret_cast<const char16_t*>(path.utf16()), &map.at(u"image/png")), Ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    CLSID unknown;
    unknown.Data1 = 1;
    EXPECT_EQ(Sample().Save(reinterpret_cast<const char16_t*>(path.utf16()), &unknown), UnknownImageFormat);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(Decoding, GarbageAndMissingFilesFailCleanly)
{
    EXPECT_EQ(Bitmap::FromStream(QByteArray("not a picture")), nullptr);
    EXPECT_EQ(Bitmap::FromStream(QByteArray()), nullptr);
    // The factory above signals failure with a null pointer; a constructor cannot, so its error is
    // read from the status.
    Bitmap missing(u"/nonexistent/picture.png");
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
}

TEST(Startup, TokensPairUp)
{
    // Counts are taken relative to this value, so startups already active in the process do not
    // matter.
    const int before = ActiveStartups();
    GdiplusStartupInput input;
    ULONG_PTR a = 0, b = 0;
    ASSERT_EQ(GdiplusStartup(&a, &input, nullptr), Ok);
    ASSERT_EQ(GdiplusStartup(&b, &input, nullptr), Ok);
    EXPECT_NE(a, b);
    GdiplusShutdown(a);
    // Shutting down the same token twice must count once: two startups less one leaves before + 1,
    // and b still holds its own.
    GdiplusShutdown(a);
    EXPECT_EQ(ActiveStartups(), before + 1);
    GdiplusShutdown(b);
    EXPECT_EQ(ActiveStartups(), before);
}

} // namespace
