// The drawing and memory settings of pictures, and the thumbnail a picture drawn small is drawn from.
#include "capture/model/PictureSettings.h"
#include "capture/model/WBImageData.h"
#include "capture/model/tests/ObjectMakers.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Stored settings for the reader; a name it lacks is absent.
class ScopedSettings {
public:
    explicit ScopedSettings(std::map<std::u16string, int> stored)
        : m_stored(std::move(stored))
    {
        // The lambda holds a pointer to this object, which therefore has to stay where it is while
        // the reader is set. A name the map lacks gets the caller's own `absent` value, so the
        // defaults under test come from the settings class and not from here.
        CPictureSettings::SetReader([this](const char16_t* name, int absent) {
            ++reads;
            auto found = m_stored.find(name);
            return found == m_stored.end() ? absent : found->second;
        });
    }
    // Takes the reader away before the map it looks into is destroyed.
    ~ScopedSettings() { CPictureSettings::SetReader(nullptr); }
    std::map<std::u16string, int> m_stored;
    int reads = 0;
};

// Draws the whole picture onto a white ground, so keyed-out parts show as white. The Graphics
// lives in an inner scope and has finished before the pixels are read; the conversion to RGB32
// makes them comparable with qRgb values.
QImage Draw(CWBImageData& picture, int width, int height, bool fromThumbnail)
{
    Gdiplus::Bitmap target(width, height, Gdiplus::PixelFormat32bppARGB);
    target.QtImage().fill(Qt::white);
    {
        Gdiplus::Graphics g(&target);
        picture.Draw(g, RECT { 0, 0, width, height }, SWBRectF { 0, 0, 1, 1 }, 0, false, false, 100, fromThumbnail);
    }
    return target.QtImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(CPictureSettings, StoredValuesAreBroughtIntoRangeAndReadOnlyAtTheirFirstUse)
{
    struct Case {
        const char* name;
        std::map<std::u16string, int> stored;
        int threshold, size, interpolation, percent;
    };
    // A stored size of 50 rises to the lower bound 100 and 600 falls to 500, but a size of 0
    // counts as not set and gives the default, 200 or 250. An interpolation mode outside 0 to 7
    // falls back to 2 instead of the nearest bound, while 0 itself is kept.
    const Case cases[] = {
        { "absent", {}, 200, 250, 2, 65 },
        { "low",
            { { u"FastThumbnailsThreshold", 50 }, { u"FastThumbnailsSize", 50 }, { u"BmpInterpolationMode", -3 },
                { u"PercentPhysMemForImg", 5 } },
            100, 100, 2, 20 },
        { "zero", { { u"FastThumbnailsThreshold", 0 }, { u"FastThumbnailsSize", 0 }, { u"BmpInterpolationMode", 0 } },
            200, 250, 0, 65 },
        { "inside",
            { { u"FastThumbnailsThreshold", 499 }, { u"FastThumbnailsSize", 499 }, { u"BmpInterpolationMode", 7 },
                { u"PercentPhysMemForImg", 110 } },
            499, 499, 7, 110 },
        { "high",
            { { u"FastThumbnailsThreshold", 500 }, { u"FastThumbnailsSize", 600 }, { u"BmpInterpolationMode", 8 },
                { u"PercentPhysMemForImg", 200 } },
            500, 500, 2, 110 },
    };
    for (const Case& c : cases) {
        ScopedSettings settings(c.stored);
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(CPictureSettings::FastThumbnailsThreshold(), c.threshold) << c.name;
            EXPECT_EQ(CPictureSettings::FastThumbnailsSize(), c.size) << c.name;
            EXPECT_EQ(CPictureSettings::BmpInterpolationMode(), c.interpolation) << c.name;
            EXPECT_EQ(CPictureSettings::PercentPhysMemForImg(), c.percent) << c.name;
            // A change of the stored values meanwhile is not seen: they are kept for the process.
            settings.m_stored.clear();
        }
        // Four settings asked for twice make four reads, so the second round came from the kept
        // values. Each case also relies on a newly set reader being asked again.
        EXPECT_EQ(settings.reads, 4) << c.name;
    }
}

TEST(CWBImageData, APictureDrawnSmallOnADisplayUsesItsThumbnailBelowTheThreshold)
{
    // With nothing stored the defaults hold: threshold 200 and thumbnail size 250.
    ScopedSettings settings({});
    EXPECT_TRUE(CWBImageData::UsesThumbnail(true, 0, 199, 199));
    // Both sides must be below the threshold; one side of exactly 200 is enough to refuse.
    EXPECT_FALSE(CWBImageData::UsesThumbnail(true, 0, 200, 10));
    EXPECT_FALSE(CWBImageData::UsesThumbnail(true, 0, 10, 200));
    EXPECT_FALSE(CWBImageData::UsesThumbnail(true, 4500, 10, 10)); // turned
    EXPECT_FALSE(CWBImageData::UsesThumbnail(false, 0, 10, 10)); // printed
    // The longer side becomes 250 and the other follows: 500 * 250 / 1000 = 125. In the next check
    // 300 * 250 / 1200 = 62.5 is rounded up to 63, and a picture already smaller is not enlarged.
    EXPECT_EQ(CWBImageData::ThumbnailSize(CSize(1000, 500)), CSize(250, 125));
    EXPECT_EQ(CWBImageData::ThumbnailSize(CSize(300, 1200)), CSize(63, 250));
    EXPECT_EQ(CWBImageData::ThumbnailSize(CSize(40, 20)), CSize(40, 20));
}

TEST(CWBImageData, AThumbnailShowsThePictureAsItIsNowAfterItsColoursWereKeyedOut)
{
    ScopedSettings settings({});
    // Left half red, right half blue, larger than a thumbnail.
    CWBImageData picture;
    const auto png = model_test::Encode(model_test::Halves(800, 400), "PNG");
    ASSERT_TRUE(picture.LoadFromBytes(png.data(), png.size()));

    // 80 x 40 is below the default threshold of 200, so only the last argument decides between the
    // two ways of drawing.
    const QImage direct = Draw(picture, 80, 40, false);
    const QImage small = Draw(picture, 80, 40, true);
    // Both columns lie well away from the colour seam at x = 40, where scaling may mix red and
    // blue.
    for (int x : { 10, 70 })
        EXPECT_EQ(small.pixel(x, 20), direct.pixel(x, 20)) << x;

    // Red keyed out: the thumbnail made before must not show it any more.
    ASSERT_TRUE(picture.UpdateAdjustments(true, { 0xFF0000 }, SWBRectF { 0, 0, 1, 1 }, 100));
    const QImage keyed = Draw(picture, 80, 40, true);
    EXPECT_EQ(keyed.pixel(10, 20), qRgb(255, 255, 255));
    EXPECT_EQ(keyed.pixel(70, 20), qRgb(0, 0, 255));
}

TEST(CWBImageData, ImageMemoryIsAvailableBelowTheShareOfThePhysicalMemory)
{
    EXPECT_TRUE(CWBImageData::HasImageMemory(64, 100, 65));
    // The comparison is strict: 65 of 100 is already the full share of 65 percent.
    EXPECT_FALSE(CWBImageData::HasImageMemory(65, 100, 65));
    EXPECT_TRUE(CWBImageData::HasImageMemory(1ull << 40, 0, 65)); // unknown physical memory
    // A share may exceed 100 percent, so 105 used of 100 still passes at 110.
    EXPECT_TRUE(CWBImageData::HasImageMemory(105, 100, 110));
    // This test process is small next to the machine's memory.
    EXPECT_TRUE(CWBImageData::IsImageMemoryAvailable(-1));
    EXPECT_FALSE(CWBImageData::IsImageMemoryAvailable(0));
}
