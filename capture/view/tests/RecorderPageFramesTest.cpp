#include "ViewTestSupport.h"

#include "capture/model/WBMouseStroke.h"
#include "capture/view/RecorderPageFrames.h"
#include "platform/system/testing/EventWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace view_test;

namespace {

// A doc of the fixture's board with nothing shown: the page drawn for the recorder.
class RecorderPageFramesTest : public ::testing::Test {
protected:
    RecorderPageFramesTest()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
    }
    CPage* Page() { return doc.GetCurrentPage(); }
    // A round ring of ink (a stroke of 72 points) centred at cx, cy with radius r, in page units.
    void Ring(int cx, int cy, int r, uint32_t colour)
    {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 6, colour, cx + r, cy);
        for (int i = 1; i <= 72; ++i) {
            const double a = i * 2 * M_PI / 72;
            stroke->AddPoint(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a))));
        }
        Page()->AddObject(stroke, false, 0, -1);
    }
    // The box of the pixels that are not white.
    static QRect Inked(const QImage& picture)
    {
        QRect box;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    BoardHost host;
    CWBDoc doc;
};

// The page is fitted into the recording's size with its shape kept and centred on white: a round
// ring stays round on a page wider than the picture, and on one taller than it.
TEST_F(RecorderPageFramesTest, ThePageIsFittedCentredOnWhiteWithItsShapeKept)
{
    struct SCase {
        QSize page;
        QRect fitted; // in a 640 x 480 picture
    } cases[] = {
        { { 1000, 750 }, { 0, 0, 640, 480 } },
        { { 1600, 600 }, { 0, 120, 640, 240 } },
        { { 600, 900 }, { 160, 0, 320, 480 } },
    };
    for (const SCase& c : cases) {
        Page()->SetPageSize(c.page.width(), c.page.height());
        Page()->RemoveAllObjects(true, true);
        EXPECT_EQ(CRecorderPageFrames::FittedRect(c.page, QSize(640, 480)), c.fitted) << c.page.width();
        const int r = std::min(c.page.width(), c.page.height()) / 4;
        Ring(c.page.width() / 2, c.page.height() / 2, r, 0x0000FF);
        const QImage picture = CRecorderPageFrames::Draw(Page(), QSize(640, 480));
        ASSERT_EQ(picture.size(), QSize(640, 480));
        const QRect ink = Inked(picture);
        ASSERT_FALSE(ink.isEmpty()) << c.page.width();
        EXPECT_LE(std::abs(ink.width() - ink.height()), 2)
            << "a ring recorded as an oval: " << ink.width() << " x " << ink.height();
        EXPECT_LE(std::abs(ink.center().x() - 320), 2) << c.page.width();
        EXPECT_LE(std::abs(ink.center().y() - 240), 2) << c.page.width();
        // Outside the fitted page only white.
        EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(picture.pixel(639, 479) & 0xFFFFFF, 0xFFFFFFu);
    }
}

// The recorder's frame thread gets the page as it is at each frame, drawn on the interface
// thread; while the interface thread does not come to it, the frame gets no picture in time.
TEST_F(RecorderPageFramesTest, EachFrameIsThePageAsItIsAndABusyInterfaceGivesNoPicture)
{
    CRecorderPageFrames frames([this] { return Page(); });
    frames.SetWaitLimit(std::chrono::milliseconds(20000));
    std::vector<std::uint32_t> bits(640 * 480);
    const auto take = [&] {
        std::atomic<int> result { -1 };
        std::thread frameThread([&] { result = frames.Take(bits.data(), 640, 480) ? 1 : 0; });
        kavro::tests::WaitUntil([&] {
            QCoreApplication::processEvents();
            return result >= 0;
        });
        frameThread.join();
        return result == 1;
    };
    const auto picture
        = [&] { return QImage(reinterpret_cast<const uchar*>(bits.data()), 640, 480, QImage::Format_RGB32).copy(); };
    ASSERT_TRUE(take());
    EXPECT_TRUE(Inked(picture()).isEmpty());
    Ring(500, 375, 150, 0xFF0000);
    ASSERT_TRUE(take());
    EXPECT_EQ(picture(), CRecorderPageFrames::Draw(Page(), QSize(640, 480)));
    EXPECT_FALSE(Inked(picture()).isEmpty()) << "the ink drawn since the last frame is missing";

    // The interface thread waits for the frame thread here and runs no events: no picture.
    frames.SetWaitLimit(std::chrono::milliseconds(30));
    bool got = true;
    std::thread frameThread([&] { got = frames.Take(bits.data(), 640, 480); });
    frameThread.join();
    EXPECT_FALSE(got);
    // The request left behind is not drawn for the next frame: that one is drawn afresh.
    frames.SetWaitLimit(std::chrono::milliseconds(20000));
    Page()->RemoveAllObjects(true, true);
    ASSERT_TRUE(take());
    EXPECT_TRUE(Inked(picture()).isEmpty());
}

} // namespace
