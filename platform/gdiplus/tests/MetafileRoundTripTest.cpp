// Metafiles written by our paint device are read back by the player, which converts them with an
// independent library: what was painted is what another program sees.
#include "platform/gdi/EnhMetaFileDevice.h"
#include "platform/gdiplus/Metafile.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(MetafileRoundTrip, AnotherReaderSeesTheShapesColoursAndPictureWherePainted)
{
    // 100 dots per inch; the frame is 200 x 150 pixels of that device.
    CEnhMetaFileDevice device(QSize(1000, 1000), QSize(254, 254), QRect(0, 0, 5080, 3810), "Tavrin", "page");
    {
        QPainter p(&device);
        p.fillRect(QRect(0, 0, 200, 150), Qt::white); // as the page export does: the bounds are the page
        p.fillRect(QRect(10, 10, 80, 40), QColor(0, 0, 255));
        p.setPen(QPen(QColor(255, 0, 0), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({ QPoint(20, 100), QPoint(100, 130), QPoint(180, 90) }));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QRectF(120, 10, 60, 60));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(QColor(255, 200, 0));
        p.drawImage(QRect(30, 60, 40, 20), picture);
        // A see-through picture (a translucent picture on the page) blends with what lies below.
        QImage seeThrough(20, 10, QImage::Format_ARGB32);
        seeThrough.fill(QColor(255, 255, 0, 128));
        p.drawImage(QRect(130, 74, 40, 10), seeThrough);
    }
    const std::vector<uint8_t> emf = device.Finish();
    QImage played(200, 150, QImage::Format_ARGB32_Premultiplied);
    played.fill(Qt::white);
    ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), played));
    auto near = [&](int x, int y, QColor expected) {
        const QColor c = played.pixelColor(x, y);
        return std::abs(c.red() - expected.red()) + std::abs(c.green() - expected.green())
            + std::abs(c.blue() - expected.blue())
            < 40;
    };
    EXPECT_TRUE(near(50, 30, QColor(0, 0, 255)));
    EXPECT_TRUE(near(150, 40, QColor(0, 160, 0)));
    EXPECT_TRUE(near(50, 70, QColor(255, 200, 0)));
    EXPECT_TRUE(near(100, 130, QColor(255, 0, 0)));
    EXPECT_TRUE(near(5, 140, Qt::white));
    EXPECT_TRUE(near(150, 79, QColor(255, 255, 127))) << QColor(played.pixel(150, 79)).name().toStdString();
}

TEST(MetafileRoundTrip, AHighlighterLetsTheInkBelowItShow)
{
    // A translucent stroke over ink, as the page draws a highlighter: the format has no
    // transparency, so the stroke is written in its colour on white paper, masked into what lies
    // below; the reader keeps the mask instead of covering the ink.
    CEnhMetaFileDevice device(QSize(1000, 1000), QSize(254, 254), QRect(0, 0, 5080, 3810), "Tavrin", "page");
    {
        QPainter p(&device);
        p.fillRect(QRect(0, 0, 200, 150), Qt::white);
        p.setPen(QPen(QColor(0, 0, 200), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(100, 10, 100, 140);
        p.setPen(QPen(QColor(255, 255, 0, 0x99), 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(20, 75, 180, 75);
        // Ink drawn after the highlighter lies on it, as on the page.
        p.setPen(QPen(QColor(200, 0, 0), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(40, 20, 40, 130);
    }
    const std::vector<uint8_t> emf = device.Finish();
    QImage played(200, 150, QImage::Format_ARGB32_Premultiplied);
    played.fill(Qt::white);
    ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), played));
    const auto shows = [&](int x, int y) { return played.pixelColor(x, y).name().toStdString(); };
    const QColor paper(255, 255, 102); // yellow at 0x99 on white
    const auto near = [&](int x, int y, QColor expected) {
        const QColor c = played.pixelColor(x, y);
        return std::abs(c.red() - expected.red()) + std::abs(c.green() - expected.green())
            + std::abs(c.blue() - expected.blue())
            < 40;
    };
    EXPECT_TRUE(near(150, 75, paper)) << shows(150, 75);
    EXPECT_TRUE(near(100, 75, QColor(0, 0, 80))) << shows(100, 75); // the blue ink through it
    EXPECT_TRUE(near(100, 30, QColor(0, 0, 200))) << shows(100, 30);
    EXPECT_TRUE(near(40, 75, QColor(200, 0, 0))) << shows(40, 75); // the red ink over it
    EXPECT_TRUE(near(150, 120, Qt::white)) << shows(150, 120);
    // Played onto nothing, the highlighter keeps its paper colour.
    QImage alone(200, 150, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), alone));
    EXPECT_EQ(alone.pixelColor(150, 75).alpha(), 255);
}
