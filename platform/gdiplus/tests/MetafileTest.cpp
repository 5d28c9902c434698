// Enhanced metafiles played into bitmaps.

#include "platform/gdiplus/Metafile.h"
#include "platform/system/HelperRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct LE {
    std::vector<uint8_t> bytes;
    LE& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    LE& u16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
};

// A 100 x 50 pixel metafile with a solid red rectangle from (10, 10) to (60, 40).
std::vector<uint8_t> RedRectangle()
{
    LE m;
    m.u32(1).u32(88).u32(0).u32(0).u32(99).u32(49).u32(0).u32(0).u32(2646).u32(1323);
    m.u32(0x464D4520).u32(0x10000).u32(88 + 24 + 12 + 24 + 20).u32(5).u16(2).u16(0).u32(0).u32(0).u32(0);
    m.u32(1920).u32(1080).u32(508).u32(286);
    m.u32(39).u32(24).u32(1).u32(0).u32(0x000000FF).u32(0); // solid brush, red
    m.u32(37).u32(12).u32(1); // select it
    m.u32(43).u32(24).u32(10).u32(10).u32(60).u32(40); // rectangle
    m.u32(14).u32(20).u32(0).u32(16).u32(20); // end
    return m.bytes;
}

// A 200 x 100 pixel metafile of the records (the end added here).
std::vector<uint8_t> Picture200x100(LE records)
{
    records.u32(14).u32(20).u32(0).u32(16).u32(20); // end
    uint32_t count = 1; // the header
    for (size_t at = 0; at + 8 <= records.bytes.size(); ++count)
        at += records.bytes[at + 4] | records.bytes[at + 5] << 8 | records.bytes[at + 6] << 16;
    LE m;
    m.u32(1).u32(88).u32(0).u32(0).u32(199).u32(99).u32(0).u32(0).u32(5292).u32(2646);
    m.u32(0x464D4520).u32(0x10000).u32(static_cast<uint32_t>(88 + records.bytes.size())).u32(count).u16(2).u16(0);
    m.u32(0).u32(0).u32(0);
    m.u32(1920).u32(1080).u32(508).u32(286);
    m.bytes.insert(m.bytes.end(), records.bytes.begin(), records.bytes.end());
    return m.bytes;
}

// A 200 x 100 pixel metafile that writes "Hello" 40 pixels high in the font `face`, as another
// program's metafile does: a font record and a text record, no outlines.
std::vector<uint8_t> Text(const std::u16string& face)
{
    LE records;
    records.u32(82).u32(104).u32(1); // the font, as object 1
    records.u32(static_cast<uint32_t>(-40)).u32(0).u32(0).u32(0).u32(400).u32(0).u32(0);
    for (size_t i = 0; i < 32; ++i)
        records.u16(i < face.size() ? face[i] : 0);
    records.u32(37).u32(12).u32(1); // select it
    records.u32(24).u32(12).u32(0); // black text
    records.u32(18).u32(12).u32(1); // on a clear background
    const std::u16string hello = u"Hello";
    records.u32(84).u32(108).u32(0).u32(0).u32(199).u32(99).u32(1).u32(0x3F800000).u32(0x3F800000);
    records.u32(40).u32(30).u32(static_cast<uint32_t>(hello.size())).u32(76).u32(0).u32(0).u32(0).u32(0).u32(0).u32(88);
    for (char16_t c : hello)
        records.u16(c);
    records.u16(0);
    for (size_t i = 0; i < hello.size(); ++i)
        records.u32(24);
    return Picture200x100(records);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct MalformedCase {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
};

} // namespace

TEST(Metafile, PlaysTheRecordsOverTheImage)
{
    const std::vector<uint8_t> bits = RedRectangle();
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    ASSERT_TRUE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image));
    const QRgb inside = image.pixel(35, 25);
    EXPECT_GT(qRed(inside), 200);
    EXPECT_LT(qGreen(inside), 60);
    EXPECT_LT(qBlue(inside), 60);
    EXPECT_EQ(image.pixel(85, 45), qRgb(255, 255, 255));
}

TEST(Metafile, WhatIsNoMetafileLeavesTheImageAlone)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    std::vector<uint8_t> bits = RedRectangle();
    bits[40] = 'X'; // no signature
    EXPECT_FALSE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image));
    const std::vector<uint8_t> text(200, 'a');
    EXPECT_FALSE(Gdiplus::PlayEnhMetafile(text.data(), text.size(), image));
    EXPECT_FALSE(Gdiplus::PlayEnhMetafile(bits.data(), 60, image));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
}

// Each case is a copy of a good metafile with one field lying about the bytes; the vector holds
// exactly the metafile, so a read past it is a read past the allocation.
TEST(Metafile, HeadersAndRecordsThatPointPastTheBytesAreRefused)
{
    const MalformedCase cases[] = {
        { "description past the end",
            [](std::vector<uint8_t>& b) { PutU32(b, 60, 2), PutU32(b, 64, uint32_t(b.size())); } },
        { "description past the header record", [](std::vector<uint8_t>& b) { PutU32(b, 60, 4), PutU32(b, 64, 84); } },
        { "description at an odd offset", [](std::vector<uint8_t>& b) { PutU32(b, 60, 1), PutU32(b, 64, 87); } },
        { "description at offset zero", [](std::vector<uint8_t>& b) { PutU32(b, 60, 1), PutU32(b, 64, 0); } },
        { "empty description offset past the end", [](std::vector<uint8_t>& b) { PutU32(b, 64, 0xFFFFFFF0u); } },
        { "header of odd size", [](std::vector<uint8_t>& b) { PutU32(b, 4, 90); } },
        { "header longer than the bytes", [](std::vector<uint8_t>& b) { PutU32(b, 4, uint32_t(b.size()) + 4); } },
        { "announced size beyond the bytes", [](std::vector<uint8_t>& b) { PutU32(b, 48, uint32_t(b.size()) + 1); } },
        { "no end-of-file record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 20); } },
        { "record running past the end", [](std::vector<uint8_t>& b) { PutU32(b, 88 + 24 + 4, 4096); } },
        { "record shorter than its own head", [](std::vector<uint8_t>& b) { PutU32(b, 88 + 4, 4); } },
        { "record of unaligned size", [](std::vector<uint8_t>& b) { PutU32(b, 88 + 4, 22); } },
        { "end-of-file palette past the record", [](std::vector<uint8_t>& b) { PutU32(b, b.size() - 12, 8); } },
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits = RedRectangle();
        c.spoil(bits);
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        EXPECT_FALSE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image));
        EXPECT_EQ(image.pixel(35, 25), qRgb(255, 255, 255));
    }
}

TEST(Metafile, AnEmptyDescriptionAnywhereInTheHeaderStillPlays)
{
    for (const uint32_t offset : { 0u, 87u, 88u }) {
        std::vector<uint8_t> bits = RedRectangle();
        PutU32(bits, 64, offset);
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        EXPECT_TRUE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image)) << offset;
    }
}

// The player is a program of its own: whatever becomes of it, the picture is left as it was and
// the program goes on.
TEST(Metafile, APlayerThatCrashesHangsOrLiesLeavesTheImageAlone)
{
    const std::string folder = ::testing::TempDir();
    const auto script = [&](const char* name, const char* body) {
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fprintf(file, "#!/bin/sh\n%s\n", body);
        std::fclose(file);
        ::chmod(path.c_str(), 0700);
        return path;
    };
    const struct {
        const char* what;
        std::string program;
    } cases[] = {
        { "crashes", script("player-crashes", "cat >/dev/null; kill -SEGV $$") },
        { "hangs", script("player-hangs", "exec sleep 60") },
        { "hangs once it draws", script("player-hangs-drawing", "cat >/dev/null; printf s >&3; exec sleep 60") },
        { "answers with another size", script("player-lies", "cat >/dev/null; printf 'AAAABBBBCCCC'") },
        { "fails", script("player-fails", "cat >/dev/null; exit 1") },
        { "is missing", folder + "/no-such-player" },
    };
    const std::vector<uint8_t> bits = RedRectangle();
    for (const auto& c : cases) {
        Gdiplus::SetMetafilePlayerProgram(c.program, 300, 300);
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        EXPECT_FALSE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image)) << c.what;
        EXPECT_EQ(image.pixel(35, 25), qRgb(255, 255, 255)) << c.what;
    }
    Gdiplus::SetMetafilePlayerProgram({});
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    EXPECT_TRUE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image)) << "the real player again";
}

// The time limit is the drawing's: a player slow to start (an instrumented build on a loaded
// machine) is not taken for one that loops, as long as it starts within its start limit.
TEST(Metafile, APlayerSlowToStartHasItsWholeTimeLimitToDraw)
{
    const std::string player = kavro::FindHelperProgram("KavroMetafilePlayer", "KAVRO_METAFILE_PLAYER");
    const std::string path = ::testing::TempDir() + "/player-starts-slowly";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    // Slower to start than the whole time limit.
    std::fprintf(file, "#!/bin/sh\nsleep 1\nexec '%s'\n", player.c_str());
    std::fclose(file);
    ::chmod(path.c_str(), 0700);
    Gdiplus::SetMetafilePlayerProgram(path, 1000);
    const std::vector<uint8_t> bits = RedRectangle();
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    EXPECT_TRUE(Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image));
    EXPECT_GT(qRed(image.pixel(35, 25)), 200);
    Gdiplus::SetMetafilePlayerProgram({});
}

// The player reads no file once it parses a metafile, but the fonts: another program's text is
// drawn in the font it names (loaded only then), as this program draws it, not as the boxes of a
// font that could not be read.
TEST(Metafile, AnotherProgramsTextIsDrawnInTheFontItNames)
{
    for (const std::u16string face : { u"DejaVu Sans", u"Liberation Serif" }) {
        const std::string name = QString::fromStdU16String(face).toStdString();
        const std::vector<uint8_t> emf = Text(face);
        QImage played(200, 100, QImage::Format_ARGB32_Premultiplied);
        played.fill(Qt::white);
        ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), played)) << name;
        // The same text here, where the baseline and size the converter gives it.
        QImage drawn(played.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            QFont font(QString::fromStdU16String(face));
            font.setPixelSize(40);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(40.2, 66.3), QStringLiteral("Hello"));
        }
        int playedInk = 0, drawnInk = 0, shared = 0;
        for (int y = 0; y < played.height(); ++y)
            for (int x = 0; x < played.width(); ++x) {
                const bool a = qGray(played.pixel(x, y)) < 100, b = qGray(drawn.pixel(x, y)) < 100;
                playedInk += a;
                drawnInk += b;
                shared += a && b;
            }
        ASSERT_GT(drawnInk, 200) << name;
        EXPECT_NEAR(playedInk, drawnInk, drawnInk / 5) << name;
        EXPECT_GT(shared, drawnInk * 7 / 10) << name;
    }
}

namespace {

// The records that draw on from the pen's place to a point, as other programs write them.
enum class EDrawTo { kLineTo, kPolylineTo, kPolylineTo16, kPolyBezierTo16 };

// Pens, mixes and lines drawn on from the pen's place.
struct SLines {
    LE records;
    QPoint at;

    // A solid geometric pen (its width in pixels, round ends).
    void Pen(uint32_t handle, uint32_t colour, uint32_t width)
    {
        records.u32(95).u32(52).u32(handle).u32(0).u32(0).u32(0).u32(0);
        records.u32(0x10000).u32(width).u32(0).u32(colour).u32(0).u32(0);
    }
    void Select(uint32_t handle) { records.u32(37).u32(12).u32(handle); }
    void Mix(uint32_t rop2) { records.u32(20).u32(12).u32(rop2); }
    void MoveTo(QPoint p)
    {
        records.u32(27).u32(16).u32(static_cast<uint32_t>(p.x())).u32(static_cast<uint32_t>(p.y()));
        at = p;
    }
    void To(EDrawTo kind, QPoint p)
    {
        const QRect bounds = QRect(at, p).normalized();
        const auto withBounds = [&](uint32_t type, uint32_t size, uint32_t points) {
            records.u32(type).u32(size);
            for (const int v : { bounds.left(), bounds.top(), bounds.right(), bounds.bottom() })
                records.u32(static_cast<uint32_t>(v));
            records.u32(points);
        };
        const auto point16
            = [&](QPoint q) { records.u16(static_cast<uint16_t>(q.x())).u16(static_cast<uint16_t>(q.y())); };
        switch (kind) {
        case EDrawTo::kLineTo:
            records.u32(54).u32(16).u32(static_cast<uint32_t>(p.x())).u32(static_cast<uint32_t>(p.y()));
            break;
        case EDrawTo::kPolylineTo:
            withBounds(6, 36, 1);
            records.u32(static_cast<uint32_t>(p.x())).u32(static_cast<uint32_t>(p.y()));
            break;
        case EDrawTo::kPolylineTo16:
            withBounds(89, 32, 1);
            point16(p);
            break;
        case EDrawTo::kPolyBezierTo16: // straight: its controls on the line
            withBounds(88, 40, 3);
            point16(at + (p - at) / 3);
            point16(at + (p - at) * 2 / 3);
            point16(p);
            break;
        }
        at = p;
    }
};

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kYellow = 0x00FFFF; // red and green
constexpr uint32_t kMaskPen = 9;
constexpr uint32_t kCopyPen = 13;

bool Near(const QImage& image, int x, int y, QColor expected)
{
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - expected.red()) + std::abs(c.green() - expected.green())
        + std::abs(c.blue() - expected.blue())
        < 60;
}

std::string Shows(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).name().toStdString() + " at " + std::to_string(x) + "," + std::to_string(y);
}

} // namespace

TEST(Metafile, APieceDrawnOnInAnotherMixStartsWhereThePieceBeforeEnded)
{
    // A line drawn on piece by piece, its middle piece in the mask pen as a highlighter: the
    // player draws each mix apart, and each piece must still start where the one before
    // ended, however the pieces are written.
    const struct {
        const char* name;
        EDrawTo kind;
    } cases[] = {
        { "line to", EDrawTo::kLineTo },
        { "polyline to", EDrawTo::kPolylineTo },
        { "polyline to, 16-bit points", EDrawTo::kPolylineTo16 },
        { "poly bezier to, 16-bit points", EDrawTo::kPolyBezierTo16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLines lines;
        lines.Pen(1, kBlack, 6);
        lines.Pen(2, kYellow, 6);
        lines.Select(1);
        lines.MoveTo({ 20, 20 });
        lines.To(c.kind, { 100, 20 });
        lines.Select(2);
        lines.Mix(kMaskPen);
        lines.To(c.kind, { 100, 80 });
        lines.Select(1);
        lines.Mix(kCopyPen);
        lines.To(c.kind, { 180, 80 });
        const std::vector<uint8_t> emf = Picture200x100(lines.records);
        QImage played(200, 100, QImage::Format_ARGB32_Premultiplied);
        played.fill(Qt::white);
        ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), played));
        EXPECT_TRUE(Near(played, 60, 20, Qt::black)) << Shows(played, 60, 20);
        EXPECT_TRUE(Near(played, 100, 50, Qt::yellow)) << Shows(played, 100, 50);
        EXPECT_TRUE(Near(played, 140, 80, Qt::black)) << Shows(played, 140, 80);
        // Nothing from the line's first point, where the pieces before were left out.
        for (const QPoint p : { QPoint(60, 50), QPoint(60, 35), QPoint(140, 65) })
            EXPECT_TRUE(Near(played, p.x(), p.y(), Qt::white)) << Shows(played, p.x(), p.y());
    }
}

TEST(Metafile, AHighlighterInTurnWithInkLetsTheInkBelowItShowUpToTheBoundOfRuns)
{
    // Ink and highlighter in turn, as on a page marked line by line: each run of one mix is a
    // conversion of its own, so a picture of more runs than the player takes, or of more runs
    // over a larger surface, is drawn at once, the highlighter over the ink.
    const struct {
        const char* name;
        QSize size;
        int pairs;
        bool masked;
    } cases[] = {
        { "sixty runs", QSize(200, 100), 30, true },
        { "more runs than any picture may take", QSize(200, 100), 540, false },
        { "more runs than a large surface may take", QSize(3000, 1500), 120, false },
    };
    const auto inkX = [](int k) { return 10 + 6 * (k % 30); };
    const auto markY = [](int k) { return 8 + 3 * (k % 30); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLines lines;
        lines.Pen(1, kBlack, 2);
        lines.Pen(2, kYellow, 3);
        for (int k = 0; k < c.pairs; ++k) {
            lines.Select(1);
            lines.Mix(kCopyPen);
            lines.MoveTo({ inkX(k), 0 });
            lines.To(EDrawTo::kLineTo, { inkX(k), 99 });
            lines.Select(2);
            lines.Mix(kMaskPen);
            lines.MoveTo({ 0, markY(k) });
            lines.To(EDrawTo::kLineTo, { 199, markY(k) });
        }
        const std::vector<uint8_t> emf = Picture200x100(lines.records);
        QImage played(c.size, QImage::Format_ARGB32_Premultiplied);
        played.fill(Qt::white);
        ASSERT_TRUE(Gdiplus::PlayEnhMetafile(emf.data(), emf.size(), played));
        const int scale = c.size.width() / 200;
        const auto at = [&](int x, int y) { return QPoint(x * scale + scale / 2, y * scale + scale / 2); };
        // The first ink line (drawn again every thirty pairs) lies below every mark.
        for (int k = 0; k < 30; ++k) {
            const QPoint ink = at(inkX(0), markY(k)), clear = at(inkX(k) + 3, markY(k));
            EXPECT_TRUE(Near(played, clear.x(), clear.y(), Qt::yellow)) << Shows(played, clear.x(), clear.y());
            EXPECT_TRUE(Near(played, ink.x(), ink.y(), c.masked ? Qt::black : Qt::yellow))
                << Shows(played, ink.x(), ink.y());
        }
    }
}
