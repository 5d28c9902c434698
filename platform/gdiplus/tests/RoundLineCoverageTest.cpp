// Round-capped, round-joined lines drawn by coverage against the same lines stroked by Qt's
// painter (the way they were drawn before): same pixels, except where anti-aliasing is worked
// out differently along the edges.
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/StrokeCoverage.h"
#include "platform/gdiplus/Graphics.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Gdiplus;

namespace {

struct SDifference {
    int largest = 0; // largest channel difference of any pixel
    int apart = 0; // pixels that differ by more than an eighth of the range
    int inked = 0; // pixels either drawing changed
    double ink[2] = { 0, 0 }; // how much each drawing darkened the white surface
};

SDifference Compare(const QImage& a, const QImage& b)
{
    SDifference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int diff = std::max(
                { std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            d.largest = std::max(d.largest, diff);
            d.apart += diff > 32;
            d.inked += (p & 0xFFFFFF) != 0xFFFFFF || (q & 0xFFFFFF) != 0xFFFFFF;
            d.ink[0] += 765 - qRed(p) - qGreen(p) - qBlue(p);
            d.ink[1] += 765 - qRed(q) - qGreen(q) - qBlue(q);
        }
    return d;
}

std::vector<PointF> RandomWalk(unsigned seed, int count, float step, float x, float y)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> move(-step, step);
    std::vector<PointF> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(PointF(x, y));
        x += move(random);
        y += move(random);
    }
    return points;
}

struct SLineCase {
    const char* name;
    float width;
    ARGB colour;
    bool curve;
    double zoom; // device pixels per logical unit
    std::vector<PointF> points;
};

// Draws the case through Graphics on a context (coverage, when it applies) and through a
// painter stroking the same path (Qt's outline).
void DrawBoth(const SLineCase& c, QImage& byCoverage, QImage& byQt)
{
    byCoverage = QImage(220, 220, QImage::Format_RGB32);
    byCoverage.fill(Qt::white);
    byQt = byCoverage.copy();
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&byCoverage));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(static_cast<int>(1000 * c.zoom), static_cast<int>(1000 * c.zoom));
    Graphics g(&dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen pen(Color(c.colour), c.width);
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    pen.SetLineJoin(LineJoinRound);
    const INT count = static_cast<INT>(c.points.size());
    if (c.curve)
        ASSERT_EQ(g.DrawCurve(&pen, c.points.data(), count, 0.4f), Ok);
    else
        ASSERT_EQ(g.DrawLines(&pen, c.points.data(), count), Ok);

    QPainter painter(&byQt);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(c.zoom, c.zoom);
    painter.setPen(pen.ToQPen());
    if (c.curve) {
        painter.drawPath(CardinalSpline(c.points.data(), count, 0.4f));
    } else {
        QPainterPath path;
        path.moveTo(c.points[0].X, c.points[0].Y);
        for (const PointF& p : c.points)
            path.lineTo(p.X, p.Y);
        painter.drawPath(path);
    }
}

} // namespace

TEST(RoundLineCoverage, MatchesQtStrokingExceptAlongAntiAliasedEdges)
{
    const ARGB black = 0xFF000000u;
    const ARGB red = 0xFFE01010u;
    const ARGB highlighter = 0x99FFD700u; // translucent, as highlighters draw
    const std::vector<SLineCase> cases = {
        { "straight horizontal", 7, black, false, 1, { { 20, 50.5f }, { 200, 50.5f } } },
        { "straight diagonal", 12, red, false, 1, { { 20, 20 }, { 190, 170 } } },
        { "sharp turn", 9, black, false, 1, { { 20, 180 }, { 110, 30 }, { 200, 180 } } },
        // Wide bends, whose outsides are arcs of one point and more, odd and even in number.
        { "wide bend by a sixth of a turn", 40, red, false, 1, { { 20, 150 }, { 110, 150 }, { 150, 81 } } },
        { "wide bend by a third of a turn", 40, black, false, 1, { { 20, 150 }, { 110, 150 }, { 70, 81 } } },
        { "wide line back on itself", 40, highlighter, false, 1, { { 20, 110 }, { 150, 110 }, { 30, 112 } } },
        { "bend by a quarter turn", 7, black, false, 1, { { 20, 150 }, { 110, 150 }, { 110, 40 } } },
        { "curve, pen", 6, black, true, 1, RandomWalk(1, 50, 12, 110, 110) },
        { "curve, wide pen", 12, red, true, 1, RandomWalk(2, 50, 12, 110, 110) },
        { "curve, highlighter", 40, highlighter, true, 1, RandomWalk(3, 50, 12, 110, 110) },
        { "curve, thin", 2, black, true, 1, RandomWalk(4, 50, 12, 110, 110) },
        { "curve, thinnest drawn by coverage", 1.5f, black, true, 1, RandomWalk(5, 50, 12, 110, 110) },
        { "curve, zoomed", 5, red, true, 2, RandomWalk(6, 30, 6, 55, 55) },
        { "curve, reduced", 8, highlighter, true, 0.5, RandomWalk(7, 50, 24, 220, 220) },
    };
    for (const SLineCase& c : cases) {
        QImage byCoverage, byQt;
        DrawBoth(c, byCoverage, byQt);
        const SDifference d = Compare(byCoverage, byQt);
        // The same pixels inside the line (blended alike where translucent) and the same ink
        // overall. Along the edges the two ways of anti-aliasing part by a few levels; in the
        // inner corner of a sharp bend, where two pieces' edges cross within one pixel, the
        // coverage takes the larger piece rather than their union, so a pixel there may come
        // out lighter.
        EXPECT_GT(d.inked, 100) << c.name;
        EXPECT_NEAR(d.ink[0], d.ink[1], d.ink[1] * 0.03) << c.name;
        EXPECT_LE(d.apart, d.inked / 10) << c.name << ": " << d.apart << " of " << d.inked;
    }
}

TEST(RoundLineCoverage, LinesThinnerThanOnePixelAndAHalfStayWithQt)
{
    QImage byCoverage, byQt;
    DrawBoth({ "one pixel", 1, 0xFF000000u, true, 1, RandomWalk(8, 50, 12, 110, 110) }, byCoverage, byQt);
    EXPECT_EQ(Compare(byCoverage, byQt).largest, 0);
}

TEST(RoundLineCoverage, TranslucentLineIsBlendedOnceWhereItCrossesItself)
{
    // A highlighter over its own loop: where the pieces overlap the colour is the same as
    // where they do not.
    QImage byCoverage, byQt;
    const std::vector<PointF> loop = { { 30, 110 }, { 190, 110 }, { 110, 30 }, { 110, 190 } };
    DrawBoth({ "loop", 30, 0x99FFD700u, false, 1, loop }, byCoverage, byQt);
    EXPECT_EQ(byCoverage.pixel(110, 110), byCoverage.pixel(60, 110));
    EXPECT_EQ(byCoverage.pixel(110, 110), byQt.pixel(110, 110));
}

TEST(RoundLineCoverage, ClipRectangleOfTheContextBoundsTheLine)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&image));
    dc.IntersectClipRect(0, 0, 50, 100);
    QRect damaged;
    dc.SetDamageCallback([&damaged](const QRect& r) { damaged |= r; });
    Graphics g(&dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen pen(Color(0xFF000000u), 10);
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    pen.SetLineJoin(LineJoinRound);
    const PointF line[] = { { 10, 50 }, { 90, 50 } };
    ASSERT_EQ(g.DrawLines(&pen, line, 2), Ok);
    EXPECT_EQ(image.pixel(30, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(49, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LE(damaged.right(), 49);
    EXPECT_GE(damaged.left(), 4);
}

TEST(RoundLineCoverage, OutlineAlongTheClipsRightEdgeIntoItsLastRow)
{
    // An edge of the outline on the last column of the sums, down to their last row: the cells
    // written past it must stay inside the sums (a fault only a sanitizer sees), the line drawn.
    for (const double half : { 1.0, 2.5, 3.0 })
        for (const double x : { 100.0 - half, 99.0 - half }) {
            QImage image(100, 100, QImage::Format_RGB32);
            image.fill(Qt::white);
            const std::vector<QPointF> points { { x, 10 }, { x, 99.75 }, { x, 100 }, { x, 130 } };
            CStrokeCoverage coverage;
            coverage.Build(points.data(), static_cast<int>(points.size()), half, QRect(0, 0, 100, 90));
            ASSERT_TRUE(coverage.Blend(image, 0xFF000000u, nullptr));
            EXPECT_EQ(image.pixel(static_cast<int>(x), 89) & 0xFFFFFF, 0u) << half << " " << x;
            EXPECT_EQ(image.pixel(static_cast<int>(x), 90) & 0xFFFFFF, 0xFFFFFFu) << half << " " << x;
        }
}

TEST(RoundLineCoverage, LineDrawnTileByTileMatchesTheLineDrawnWhole)
{
    // The page view draws a redraw in tiles, each clipped to its square; seams must not show.
    const std::vector<PointF> walk = RandomWalk(9, 50, 14, 110, 110);
    for (const float width : { 3.0f, 12.0f, 40.0f }) {
        auto draw = [&](QImage& image, const QRect& clip) {
            CDC dc;
            ASSERT_TRUE(dc.AttachImage(&image));
            if (!clip.isNull())
                dc.IntersectClipRect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
            Graphics g(&dc);
            g.SetSmoothingMode(SmoothingModeAntiAlias);
            Pen pen(Color(0x99204080u), width);
            pen.SetStartCap(LineCapRound);
            pen.SetEndCap(LineCapRound);
            pen.SetLineJoin(LineJoinRound);
            ASSERT_EQ(g.DrawCurve(&pen, walk.data(), static_cast<INT>(walk.size()), 0.4f), Ok);
        };
        QImage whole(220, 220, QImage::Format_RGB32);
        whole.fill(Qt::white);
        QImage tiled = whole.copy();
        draw(whole, QRect());
        for (int y = 0; y < 220; y += 32)
            for (int x = 0; x < 220; x += 32)
                draw(tiled, QRect(x, y, 32, 32));
        EXPECT_LE(Compare(whole, tiled).largest, 1) << width;
        EXPECT_GT(Compare(whole, tiled).inked, 500) << width;
    }
}

TEST(RoundLineCoverage, CurveStaysWithinAQuarterPixelOfTheSameCurveCutFinely)
{
    // The curve drawn as the view draws it, against the same curve cut into 64 pieces a segment
    // and drawn as a line: a piece that strays from the curve by a quarter pixel moves an edge
    // pixel by a quarter of the range, the outside of a slight bend between pieces (where the
    // offset edges meet) by a tenth more: three eighths at most. Curves cut into pieces by a
    // guess that is not held to the quarter pixel part from it by more, most where they turn.
    struct SCurveCase {
        const char* name;
        float width;
        double zoom;
        std::vector<PointF> points;
    };
    const std::vector<SCurveCase> cases = {
        { "random walk, zoomed", 3, 4, RandomWalk(9, 8, 6, 27, 27) },
        // Back and forth: the curve doubles back within a segment, its pieces' control points
        // lying past their chords' ends.
        { "doubling back", 4, 2, { { 10, 40 }, { 100, 45 }, { 15, 52 }, { 95, 60 }, { 12, 70 } } },
        { "tight turns", 2, 3, { { 20, 20 }, { 24, 60 }, { 30, 21 }, { 33, 62 }, { 60, 40 }, { 20, 35 } } },
    };
    for (const SCurveCase& c : cases) {
        QImage images[2];
        for (int fine = 0; fine < 2; ++fine) {
            QImage& image = images[fine];
            image = QImage(220, 220, QImage::Format_RGB32);
            image.fill(Qt::white);
            CDC dc;
            ASSERT_TRUE(dc.AttachImage(&image));
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(1000, 1000);
            dc.SetViewportExt(static_cast<int>(1000 * c.zoom), static_cast<int>(1000 * c.zoom));
            Graphics g(&dc);
            g.SetSmoothingMode(SmoothingModeAntiAlias);
            Pen pen(Color(0xFF000000u), c.width);
            pen.SetStartCap(LineCapRound);
            pen.SetEndCap(LineCapRound);
            pen.SetLineJoin(LineJoinRound);
            const INT count = static_cast<INT>(c.points.size());
            if (!fine) {
                ASSERT_EQ(g.DrawCurve(&pen, c.points.data(), count, 0.4f), Ok);
                continue;
            }
            const QPainterPath path = CardinalSpline(c.points.data(), count, 0.4f);
            std::vector<PointF> line { PointF(
                static_cast<REAL>(path.elementAt(0).x), static_cast<REAL>(path.elementAt(0).y)) };
            for (int i = 1; i + 2 < path.elementCount(); i += 3) {
                const QPointF p0(path.elementAt(i - 1).x, path.elementAt(i - 1).y);
                const QPointF c1(path.elementAt(i).x, path.elementAt(i).y);
                const QPointF c2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
                const QPointF p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
                for (int k = 1; k <= 64; ++k) {
                    const double t = k / 64.0;
                    const double u = 1 - t;
                    const QPointF p = u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
                    line.push_back(PointF(static_cast<REAL>(p.x()), static_cast<REAL>(p.y())));
                }
            }
            ASSERT_EQ(g.DrawLines(&pen, line.data(), static_cast<INT>(line.size())), Ok);
        }
        const SDifference d = Compare(images[0], images[1]);
        EXPECT_GT(d.inked, 200) << c.name;
        EXPECT_LE(d.largest, 96) << c.name;
    }
}

TEST(RoundLineCoverage, LineFarLargerThanTheSurfaceCoversItWhole)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.AttachImage(&image));
    Graphics g(&dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen pen(Color(0xFF102030u), 100000.0f);
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    pen.SetLineJoin(LineJoinRound);
    const PointF line[] = { { -1.0e6f, 30 }, { 1.0e6f, 40 }, { -1.0e6f, 50 } };
    ASSERT_EQ(g.DrawCurve(&pen, line, 3, 0.4f), Ok);
    for (const QPoint at : { QPoint(0, 0), QPoint(63, 63), QPoint(31, 20) })
        EXPECT_EQ(image.pixel(at) & 0xFFFFFF, 0x102030u) << at.x() << "," << at.y();
}

TEST(RoundLineCoverage, VectorRowsDrawWhatThePlainRowsDraw)
{
    // Crossing pens and highlighters, some reaching past the picture's edges and past a clip.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> where(-30, 330), step(-15, 15);
    std::uniform_int_distribution<int> width(1, 14), colour(0, 0xFFFFFF);
    QImage plain(300, 200, QImage::Format_RGB32);
    plain.fill(Qt::white);
    QImage vector = plain.copy();
    CStrokeCoverage byPlain;
    byPlain.SetPlain(true);
    CStrokeCoverage byVector;
    for (int s = 0; s < 400; ++s) {
        std::vector<QPointF> points;
        double x = where(random), y = where(random) * 2 / 3;
        for (int k = 0; k < 30; ++k) {
            points.emplace_back(x, y);
            x += step(random);
            y += step(random);
        }
        const bool highlighter = s % 3 == 0;
        const double half = (highlighter ? 20 : width(random)) / 2.0;
        const QRgb argb = static_cast<QRgb>(colour(random)) | (highlighter ? 0x99000000u : 0xFF000000u);
        const QRect clip = s % 5 == 0 ? QRect(40, 30, 200, 120) : plain.rect();
        byPlain.Build(points.data(), static_cast<int>(points.size()), half, clip);
        byVector.Build(points.data(), static_cast<int>(points.size()), half, clip);
        ASSERT_EQ(byPlain.Bounds(), byVector.Bounds()) << s;
        ASSERT_TRUE(byPlain.Blend(plain, argb, nullptr));
        ASSERT_TRUE(byVector.Blend(vector, argb, nullptr));
    }
    // Sums taken in another order may land a level apart; nothing more.
    const SDifference d = Compare(plain, vector);
    EXPECT_LE(d.largest, 2);
    EXPECT_GT(d.inked, 300 * 200 / 2);
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            differing += plain.pixel(x, y) != vector.pixel(x, y);
    EXPECT_LT(differing, plain.width() * plain.height() / 100);
}

TEST(RoundLineCoverage, VectorBlendMatchesThePlainBlendOnTheSameCoverage)
{
    // The same coverage blended by the plain rows and by the vector rows, whose blocks of four
    // whole pixels take shortcuts: opaque and translucent colours over a surface of every shade.
    struct SBlendCase {
        const char* name;
        double half;
        QRgb colour;
    };
    const SBlendCase cases[] = {
        { "opaque pen", 6, 0xFF2050A0u },
        { "translucent highlighter", 20, 0x99FFD700u },
        { "nearly transparent", 9, 0x0180FF40u },
        { "thin opaque", 1, 0xFF000000u },
    };
    QImage surface(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, ((x + y) * 5) & 0xFF));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(-14, 14);
    for (const SBlendCase& c : cases) {
        std::vector<QPointF> points;
        double x = 80, y = 60;
        for (int k = 0; k < 30; ++k) {
            points.emplace_back(x, y);
            x = std::clamp(x + step(random), -10.0, 170.0);
            y = std::clamp(y + step(random), -10.0, 130.0);
        }
        CStrokeCoverage byPlain;
        byPlain.SetPlain(true);
        byPlain.Build(points.data(), static_cast<int>(points.size()), c.half, surface.rect());
        CStrokeCoverage byVector = byPlain;
        byVector.SetPlain(false);
        QImage plain = surface.copy();
        QImage vector = surface.copy();
        QRect plainChanged, vectorChanged;
        ASSERT_TRUE(byPlain.Blend(plain, c.colour, &plainChanged));
        ASSERT_TRUE(byVector.Blend(vector, c.colour, &vectorChanged));
        EXPECT_EQ(plainChanged, vectorChanged) << c.name;
        EXPECT_FALSE(plainChanged.isEmpty()) << c.name;
        EXPECT_EQ(Compare(plain, vector).largest, 0) << c.name;
    }
}

TEST(RoundLineCoverage, VectorRowsBlendLevelsAsThePlainRowsOverEveryShade)
{
    // Level lines whose caps lie off the picture: every row's coverage is the same along it in
    // both ways of summing, so the vector rows' shortcuts for colour through coverage and for
    // what shows under a translucent colour must give the plain rows' pixels exactly, over
    // every shade of each channel, for channels of every kind of value.
    const QRgb colours[]
        = { 0xFF2050A0u, 0xFFBFC5DFu, 0x99FFD700u, 0x40EF0BF7u, 0xC0C5DFBFu, 0x0180FF40u, 0xFB3A7F01u, 0xBF102030u };
    // Centres and half widths whose edges cut rows at shares away from a level's rounding edge.
    const double lines[][2] = { { 20.37, 3.26 }, { 41.9, 7.47 }, { 70.18, 0.61 } };
    QImage surface(300, 90, QImage::Format_RGB32);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.setPixel(x, y, qRgb(x & 0xFF, (x * 7 + y) & 0xFF, (x * 13 + y * 3) & 0xFF));
    for (const QRgb colour : colours) {
        QImage plain = surface.copy();
        QImage vector = surface.copy();
        for (const auto& line : lines) {
            const QPointF points[] = { { -40, line[0] }, { 340, line[0] } };
            CStrokeCoverage byPlain;
            byPlain.SetPlain(true);
            CStrokeCoverage byVector;
            byPlain.Build(points, 2, line[1], surface.rect());
            byVector.Build(points, 2, line[1], surface.rect());
            ASSERT_TRUE(byPlain.Blend(plain, colour, nullptr));
            ASSERT_TRUE(byVector.Blend(vector, colour, nullptr));
        }
        EXPECT_EQ(Compare(plain, vector).largest, 0) << std::hex << colour;
        int changed = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                changed += surface.pixel(x, y) != vector.pixel(x, y);
        EXPECT_GT(changed, 300 * 5) << std::hex << colour;
    }
}

TEST(RoundLineCoverage, VectorRowsStayWithinAPictureSmallerThanTheClip)
{
    // The vector rows resolve and blend the sums in one pass: lines whose bounds reach past
    // every side of the picture (the clip larger than it) change only its pixels, as the
    // plain rows do; a line built and never blended leaves nothing behind for the next.
    struct SClipCase {
        const char* name;
        QRect clip;
    };
    const SClipCase cases[] = {
        { "clip past every side", QRect(-40, -30, 200, 160) },
        { "clip past the right and bottom", QRect(5, 3, 200, 160) },
        { "clip past the left and top", QRect(-60, -50, 150, 120) },
    };
    std::mt19937 random(17);
    std::uniform_real_distribution<double> where(-50, 170), step(-16, 16);
    std::uniform_int_distribution<int> width(2, 30);
    for (const SClipCase& c : cases) {
        // A picture inside a larger one: pixels around it must stay as they were.
        QImage plainFrame(140, 100, QImage::Format_RGB32);
        plainFrame.fill(Qt::white);
        QImage vectorFrame = plainFrame.copy();
        const QRect inner(10, 10, 120, 80);
        QImage plain(plainFrame.bits() + inner.top() * plainFrame.bytesPerLine() + inner.left() * 4, inner.width(),
            inner.height(), plainFrame.bytesPerLine(), QImage::Format_RGB32);
        QImage vector(vectorFrame.bits() + inner.top() * vectorFrame.bytesPerLine() + inner.left() * 4, inner.width(),
            inner.height(), vectorFrame.bytesPerLine(), QImage::Format_RGB32);
        CStrokeCoverage byPlain;
        byPlain.SetPlain(true);
        CStrokeCoverage byVector;
        for (int s = 0; s < 60; ++s) {
            std::vector<QPointF> points;
            double x = where(random), y = where(random) * 0.7;
            for (int k = 0; k < 20; ++k) {
                points.emplace_back(x, y);
                x += step(random);
                y += step(random);
            }
            const double half = width(random) / 2.0;
            const QRgb argb = s % 2 ? 0x99306090u : 0xFF000000u | static_cast<QRgb>(s * 0x030507);
            byPlain.Build(points.data(), static_cast<int>(points.size()), half, c.clip);
            byVector.Build(points.data(), static_cast<int>(points.size()), half, c.clip);
            if (s % 7 == 3)
                continue; // built, never blended
            QRect plainChanged, vectorChanged;
            ASSERT_TRUE(byPlain.Blend(plain, argb, &plainChanged));
            ASSERT_TRUE(byVector.Blend(vector, argb, &vectorChanged));
            EXPECT_TRUE(plain.rect().contains(plainChanged) || plainChanged.isEmpty()) << c.name << " " << s;
            EXPECT_TRUE(vector.rect().contains(vectorChanged) || vectorChanged.isEmpty()) << c.name << " " << s;
        }
        const SDifference d = Compare(plainFrame, vectorFrame);
        EXPECT_LE(d.largest, 2) << c.name;
        EXPECT_GT(d.inked, 120 * 80 / 4) << c.name;
        for (int y = 0; y < vectorFrame.height(); ++y)
            for (int x = 0; x < vectorFrame.width(); ++x)
                if (!inner.contains(x, y)) {
                    ASSERT_EQ(vectorFrame.pixel(x, y), 0xFFFFFFFFu) << c.name << " " << x << "," << y;
                }
    }
}

TEST(RoundLineCoverage, VectorRowsMatchThePlainRowsInBoundsOfOneToFourColumns)
{
    // A steep edge's rows go into the sums as blocks of four cells: in bounds this narrow a
    // block reaches into the next row, and past the last row's cells.
    std::mt19937 random(23);
    std::uniform_real_distribution<double> where(0, 40), step(-9, 9);
    for (int columns = 1; columns <= 4; ++columns) {
        QImage plain(40, 40, QImage::Format_RGB32);
        plain.fill(Qt::white);
        QImage vector = plain.copy();
        CStrokeCoverage byPlain;
        byPlain.SetPlain(true);
        CStrokeCoverage byVector;
        const QRect clip(17, 0, columns, 40);
        for (int s = 0; s < 40; ++s) {
            std::vector<QPointF> points;
            double x = 17 + columns / 2.0 + step(random) / 3, y = where(random);
            for (int k = 0; k < 12; ++k) {
                points.emplace_back(x, y);
                x += step(random) / 4;
                y += step(random) * 2;
            }
            const double half = 0.75 + s % 6;
            const QRgb argb = s % 3 ? 0xFF000000u | static_cast<QRgb>(s * 0x050301) : 0x99306090u;
            byPlain.Build(points.data(), static_cast<int>(points.size()), half, clip);
            byVector.Build(points.data(), static_cast<int>(points.size()), half, clip);
            ASSERT_TRUE(byPlain.Blend(plain, argb, nullptr));
            ASSERT_TRUE(byVector.Blend(vector, argb, nullptr));
        }
        const SDifference d = Compare(plain, vector);
        EXPECT_LE(d.largest, 2) << columns;
        EXPECT_GT(d.inked, columns * 40 / 2) << columns;
        for (int y = 0; y < vector.height(); ++y)
            for (int x = 0; x < vector.width(); ++x)
                if (!clip.contains(x, y)) {
                    ASSERT_EQ(vector.pixel(x, y), 0xFFFFFFFFu) << columns << ": " << x << "," << y;
                }
    }
}

TEST(RoundLineCoverage, PointOfNaNPartsALineWithinTheBoundsIntoTwo)
{
    // A line parted by a point of NaN draws its two runs, each with its caps, as if drawn one
    // after the other, also where the whole line lies within the bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct SPartedCase {
        const char* name;
        std::vector<QPointF> first;
        std::vector<QPointF> second;
    };
    const SPartedCase cases[] = {
        { "side by side", { { 10, 10 }, { 30, 25 }, { 20, 50 } }, { { 60, 12 }, { 75, 40 }, { 62, 55 } } },
        { "one above the other", { { 15, 8 }, { 70, 14 } }, { { 20, 45 }, { 40, 40 }, { 72, 52 } } },
    };
    for (const SPartedCase& c : cases) {
        for (const bool plain : { true, false }) {
            std::vector<QPointF> parted = c.first;
            parted.emplace_back(nan, nan);
            parted.insert(parted.end(), c.second.begin(), c.second.end());
            QImage whole(90, 64, QImage::Format_RGB32);
            whole.fill(Qt::white);
            QImage apart = whole.copy();
            CStrokeCoverage coverage;
            coverage.SetPlain(plain);
            coverage.Build(parted.data(), static_cast<int>(parted.size()), 3.5, whole.rect());
            ASSERT_TRUE(coverage.Blend(whole, 0xFF203040u, nullptr));
            for (const std::vector<QPointF>* run : { &c.first, &c.second }) {
                coverage.Build(run->data(), static_cast<int>(run->size()), 3.5, apart.rect());
                ASSERT_TRUE(coverage.Blend(apart, 0xFF203040u, nullptr));
            }
            const SDifference d = Compare(whole, apart);
            EXPECT_LE(d.largest, 1) << c.name << (plain ? " plain" : " vector");
            EXPECT_GT(d.inked, 300) << c.name << (plain ? " plain" : " vector");
        }
    }
}

TEST(RoundLineCoverage, VectorRowsEndingAtTheLastPixelStayInsideAnExactBuffer)
{
    // Lines, rows running on past the bounds and highlighter blends that end at the last
    // pixel of the last row, in pictures whose rows are no whole number of blocks and whose
    // buffer ends right after that pixel: a block written or read past it is a sanitizer's
    // report, and the pixels must still be the plain rows' own.
    struct SEndCase {
        const char* name;
        QRgb colour;
        double half;
        bool resolvedFirst; // coverage worked out by the plain rows, blended by the vector rows
        bool pastRight; // the line runs on right of the picture (its rows' rest covered)
    };
    const SEndCase cases[] = {
        { "opaque line", 0xFF203040u, 2.5, false, false },
        { "highlighter", 0x99FFD700u, 9, false, false },
        { "resolved coverage", 0xFF802010u, 3, true, false },
        { "resolved highlighter", 0x99FFD700u, 9, true, false },
        { "opaque past the right", 0xFF203040u, 2.5, false, true },
        { "highlighter past the right", 0x99FFD700u, 9, false, true },
    };
    for (const int width : { 1, 5, 7, 9, 13, 17, 23, 31, 33, 47 })
        for (const SEndCase& c : cases) {
            const int height = 11;
            const qsizetype bytesPerLine = static_cast<qsizetype>(width) * 4;
            std::vector<uchar> plainBytes(static_cast<size_t>(bytesPerLine * height), 0xFF);
            std::vector<uchar> vectorBytes = plainBytes;
            QImage plain(plainBytes.data(), width, height, bytesPerLine, QImage::Format_RGB32);
            QImage vector(vectorBytes.data(), width, height, bytesPerLine, QImage::Format_RGB32);
            // From the upper left to the last pixel's centre, or level through the last row
            // and on past the right.
            const QPointF end(width - 0.5, height - 0.5);
            const std::vector<QPointF> points = c.pastRight
                ? std::vector<QPointF> { { -20, end.y() }, { width + 40.0, end.y() } }
                : std::vector<QPointF> { { 0.5, 0.5 }, { width / 2.0, height / 3.0 }, end };
            // The clip reaches past the picture too, as a view's may.
            const QRect clip(0, 0, width + 20, height + 20);
            CStrokeCoverage byPlain;
            byPlain.SetPlain(true);
            byPlain.Build(points.data(), static_cast<int>(points.size()), c.half, clip);
            ASSERT_TRUE(byPlain.Blend(plain, c.colour, nullptr));
            CStrokeCoverage byVector;
            if (c.resolvedFirst) {
                byVector.SetPlain(true);
                byVector.Build(points.data(), static_cast<int>(points.size()), c.half, clip);
                byVector.SetPlain(false);
            } else {
                byVector.Build(points.data(), static_cast<int>(points.size()), c.half, clip);
            }
            QRect changed;
            ASSERT_TRUE(byVector.Blend(vector, c.colour, &changed));
            EXPECT_EQ(changed.bottomRight(), QPoint(width - 1, height - 1)) << c.name << " " << width;
            EXPECT_NE(vector.pixel(width - 1, height - 1), 0xFFFFFFFFu) << c.name << " " << width;
            EXPECT_LE(Compare(plain, vector).largest, 2) << c.name << " " << width;
        }
}
