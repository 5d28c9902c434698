/*
 * Records painting into an enhanced metafile with CEnhMetaFileDevice and checks the bytes in two
 * ways. Walk follows the record chain and collects the types, which tests structure and counts.
 * Play draws the records onto an image, which is compared with the same scene painted directly.
 * Each test lets its QPainter end before it calls Finish, which yields the bytes.
 */
#include "platform/gdi/EnhMetaFileDevice.h"
#include "platform/gdi/EnhMetaHeader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <map>

namespace {

// Puts the value together from its lowest byte up, so it works at any alignment and on any host.
// The caller must make sure that four bytes exist at this offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
// The cast restores the sign, so coordinates left of or above the origin come out negative.
int16_t I16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

QColor FromColourRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// When the walk stops at a bad record, types holds only the records before it.
struct SRecordWalk {
    bool wellFormed = true;
    std::vector<uint32_t> types;
};

// Walks the records: each size a multiple of four inside the file, the last the end record.
SRecordWalk Walk(const std::vector<uint8_t>& emf)
{
    SRecordWalk walk;
    size_t at = 0;
    while (at + 8 <= emf.size()) {
        const uint32_t size = U32(emf, at + 4);
        // The minimum of 8 covers the type and size fields themselves and also guarantees that the
        // loop moves forward.
        if (size < 8 || size % 4 || at + size > emf.size()) {
            walk.wellFormed = false;
            return walk;
        }
        walk.types.push_back(U32(emf, at));
        at += size;
    }
    // The loop ends with up to seven bytes left over; comparing at with the file size catches such
    // a tail.
    walk.wellFormed = at == emf.size() && !walk.types.empty() && walk.types.back() == 14;
    return walk;
}

// Plays the records this writer produces (thin and wide pens, brushes, 16-bit poly records, bitmaps) onto an
// image, so the geometry can be compared with direct painting.
QImage Play(const std::vector<uint8_t>& emf, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Created objects wait here under their handle until a select record makes one current, so
    // creating a pen or brush changes nothing on its own.
    std::map<uint32_t, QPen> pens;
    std::map<uint32_t, QBrush> brushes;
    QPen pen(Qt::black);
    QBrush brush(Qt::white);
    Qt::FillRule rule = Qt::OddEvenFill;
    size_t at = 0;
    while (at + 8 <= emf.size()) {
        const uint32_t type = U32(emf, at);
        const uint32_t recordSize = U32(emf, at + 4);
        switch (type) {
        case 38: {
            // Here the width lies at offset 16 and the colour at 24. A stored width of 0 is raised
            // to 1 so that the line is an ordinary one-pixel pen.
            QPen created(FromColourRef(U32(emf, at + 24)), std::max<int>(1, I32(emf, at + 16)));
            created.setCapStyle(Qt::RoundCap);
            created.setJoinStyle(Qt::RoundJoin);
            pens[U32(emf, at + 8)] = created;
            break;
        }
        case 95: {
            // The other pen record holds its fields further on, width at 32 and colour at 40.
            QPen created(FromColourRef(U32(emf, at + 40)), I32(emf, at + 32));
            created.setCapStyle(Qt::RoundCap);
            created.setJoinStyle(Qt::RoundJoin);
            pens[U32(emf, at + 8)] = created;
            break;
        }
        case 39:
            brushes[U32(emf, at + 8)] = QBrush(FromColourRef(U32(emf, at + 16)));
            break;
        case 37: {
            // Two fixed handles switch pen or brush off; other handles are looked up among the
            // pens first, then the brushes. An unknown handle leaves the current objects as they
            // are.
            const uint32_t handle = U32(emf, at + 8);
            if (handle == 0x80000008)
                pen = Qt::NoPen;
            else if (handle == 0x80000005)
                brush = Qt::NoBrush;
            else if (pens.count(handle))
                pen = pens[handle];
            else if (brushes.count(handle))
                brush = brushes[handle];
            break;
        }
        case 19:
            rule = U32(emf, at + 8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 90:
        case 91: {
            const uint32_t parts = U32(emf, at + 24);
            // The counts start at offset 32, four bytes each, and the points of all parts follow
            // them. With two parts the points begin at 40. The position runs on from part to part
            // and is not reset.
            size_t points = at + 32 + parts * 4;
            for (uint32_t i = 0; i < parts; ++i) {
                const uint32_t count = U32(emf, at + 32 + i * 4);
                QPolygon polygon;
                for (uint32_t k = 0; k < count; ++k, points += 4)
                    polygon << QPoint(I16(emf, points), I16(emf, points + 2));
                // Type 90 only strokes and type 91 only fills, so the unused tool is switched off
                // even when one is selected.
                p.setPen(type == 90 ? pen : QPen(Qt::NoPen));
                p.setBrush(type == 91 ? brush : QBrush(Qt::NoBrush));
                if (type == 90)
                    p.drawPolyline(polygon);
                else
                    p.drawPolygon(polygon, rule);
            }
            break;
        }
        case 81: {
            const QRect dest(I32(emf, at + 24), I32(emf, at + 28), I32(emf, at + 72), I32(emf, at + 76));
            // The offsets of the bitmap header and of its pixels count from the start of the
            // record, not of the file.
            const size_t bmi = at + U32(emf, at + 48);
            const size_t bits = at + U32(emf, at + 56);
            const int w = I32(emf, bmi + 4), h = I32(emf, bmi + 8);
            // Rows are padded to four bytes: a width of 3 gives (9 + 3) & ~3 = 12.
            const int stride = (w * 3 + 3) & ~3;
            QImage picture(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Rows are stored bottom-up, so picture row 0 is read from the last one; the
                    // bytes of a pixel are blue, green, red.
                    const size_t px = bits + static_cast<size_t>((h - 1 - y) * stride + x * 3);
                    picture.setPixel(x, y, qRgb(emf[px + 2], emf[px + 1], emf[px]));
                }
            p.drawImage(dest, picture);
            break;
        }
        default:
            break;
        }
        // Steps by the stored size, so record types not handled above are passed over.
        at += recordSize;
    }
    return image;
}

// Counts pixels whose three channel differences add up to more than 60, so slight differences in
// shade do not count. Image b must be at least as large as a.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb))
                > 60)
                ++different;
        }
    return different;
}

// 100 pixels for 25.4 mm: 100 dots per inch, a frame of 50.8 x 38.1 mm is 200 x 150 pixels.
const QSize kDevicePixels(1000, 1000);
const QSize kDeviceMillimetres(254, 254);
// In hundredths of a millimetre: 5080 is 50.8 mm, and 50.8 * 1000 / 254 gives 200 pixels.
const QRect kFrame(0, 0, 5080, 3810);

// Serves both the recording and the direct painting, so a difference between the two images comes
// from the recording or its playback. It has a filled rectangle, a thick line, a curve and a
// picture stretched to twice its size.
void PaintScene(QPainter& p)
{
    p.fillRect(QRect(10, 10, 80, 40), QColor(0, 0, 255));
    QPen thick(QColor(255, 0, 0), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(thick);
    p.drawPolyline(QPolygon({ QPoint(20, 100), QPoint(100, 130), QPoint(180, 90) }));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 0));
    QPainterPath curve;
    curve.addEllipse(QRectF(120, 10, 60, 60));
    p.drawPath(curve);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 200, 0));
    p.drawImage(QRect(30, 60, 40, 20), picture);
}

} // namespace

TEST(EnhMetaFileDevice, HeaderRecordsAndEndAreConsistent)
{
    CEnhMetaFileDevice device(kDevicePixels, kDeviceMillimetres, kFrame, "Tavrin", "Untitled, page 1");
    {
        QPainter p(&device);
        PaintScene(p);
    }
    const std::vector<uint8_t> emf = device.Finish();

    const auto header = ReadEnhMetaHeader(emf.data(), emf.size());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->totalBytes, emf.size());
    EXPECT_EQ(header->FrameWidth(), 5080);
    EXPECT_EQ(header->FrameHeight(), 3810);
    EXPECT_EQ(header->devicePixelsX, 1000);
    EXPECT_EQ(header->deviceMillimetresY, 254);
    // Bounds cover what was drawn, in device pixels.
    EXPECT_LE(header->boundsLeft, 10);
    EXPECT_LE(header->boundsTop, 10);
    EXPECT_GE(header->boundsRight, 180);
    EXPECT_GE(header->boundsBottom, 130);

    const SRecordWalk walk = Walk(emf);
    ASSERT_TRUE(walk.wellFormed);
    EXPECT_EQ(U32(emf, 52), walk.types.size()); // the header counts every record, itself and the end included
    EXPECT_EQ(walk.types.front(), 1u);

    // The description is the program's name and the caption, each ended, then a second end.
    const uint32_t chars = U32(emf, 60), offset = U32(emf, 64);
    // Checked before the loop, which reads the text without further tests.
    ASSERT_LE(offset + chars * 2, emf.size());
    QString description;
    for (uint32_t i = 0; i < chars; ++i)
        description.append(QChar(static_cast<char16_t>(emf[offset + 2 * i] | emf[offset + 2 * i + 1] << 8)));
    // The length is given because the text contains zeros: 6 + 1 + 16 + 1 + 1 = 25 characters.
    EXPECT_EQ(description, QString::fromUtf16(u"Tavrin\0Untitled, page 1\0\0", 25));
}

TEST(EnhMetaFileDevice, PlayedBackItLooksLikeThePaintingItRecorded)
{
    CEnhMetaFileDevice device(kDevicePixels, kDeviceMillimetres, kFrame, "Tavrin", "page");
    EXPECT_EQ(device.width(), 200);
    EXPECT_EQ(device.height(), 150);
    {
        QPainter p(&device);
        PaintScene(p);
    }
    QImage direct(200, 150, QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        QPainter p(&direct);
        PaintScene(p);
    }
    const QImage played = Play(device.Finish(), QSize(200, 150));
    // Edges may differ by a pixel where curves are flattened; the shapes and colours agree.
    EXPECT_LT(DifferentPixels(direct, played), 200);
    // The probes lie deep inside each shape: the rectangle, the centre of the ellipse, the
    // stretched picture and the corner of the thick line.
    EXPECT_EQ(QColor(played.pixel(50, 30)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(played.pixel(150, 40)), QColor(0, 160, 0));
    EXPECT_EQ(QColor(played.pixel(50, 70)), QColor(255, 200, 0));
    EXPECT_EQ(QColor(played.pixel(100, 130)), QColor(255, 0, 0));
}

TEST(EnhMetaFileDevice, TranslucentColoursLookAsOnWhitePaperAndUnchangedStateIsNotRepeated)
{
    CEnhMetaFileDevice device(kDevicePixels, kDeviceMillimetres, kFrame, "Tavrin", "page");
    {
        QPainter p(&device);
        for (int i = 0; i < 10; ++i)
            p.fillRect(QRect(10 + i * 10, 10, 8, 8), QColor(255, 255, 0, 128));
    }
    const std::vector<uint8_t> emf = device.Finish();
    const SRecordWalk walk = Walk(emf);
    ASSERT_TRUE(walk.wellFormed);
    // All ten fills have the same colour, so the brush is created once and kept, while each fill
    // still writes its own polygon record.
    EXPECT_EQ(std::count(walk.types.begin(), walk.types.end(), 39u), 1); // one brush for ten fills
    EXPECT_EQ(std::count(walk.types.begin(), walk.types.end(), 91u), 10);
    const QImage played = Play(emf, QSize(200, 150));
    // The record has no alpha, so the colour is mixed with white beforehand: blue becomes 255 *
    // 127 / 255 = 127, while red and green stay at 255.
    EXPECT_EQ(QColor(played.pixel(14, 14)), QColor(255, 255, 127));
}
