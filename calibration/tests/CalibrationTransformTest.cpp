/*
 * Tests the fit from pen to screen coordinates on its own, without a manager or a device. Pairs
 * are added first and filtered for spacing and finite values; Map then fits them if needed and
 * evaluates a spline, followed by a correction when the transform was built with one. Expected
 * values come from maps with a known answer: affine functions, a four-point spline solved by hand,
 * and a simulated receiver with known distortion. The last test measures the error in pixels at
 * points that were not used for the fit.
 */
#include "calibration/CalibrationTransform.h"
#include "calibration/CalibrationLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// An offset of the second pen position from the first, and whether the pair should be taken.
struct SpacingCase {
    double dx, dy;
    bool accepted;
};

// A pair is refused when both differences are below 50 in size. One axis at 50 or more is enough,
// so 50, 0 is taken and 49.999, 49.999 is not.
TEST(CalibrationTransform, SecondPairIsRefusedWhenBothAxesAreCloserThanTheSpacing)
{
    const SpacingCase cases[] = {
        { 30, 70, true },
        { 30, 40, false },
        { 50, 0, true },
        { 49.999, 49.999, false },
        { 0, 0, false },
        { -60, 10, true },
        { -49, -49, false },
    };
    for (const auto& c : cases) {
        // A new transform per case, so that the second pair is compared with the first one alone.
        CCalibrationTransform t;
        ASSERT_TRUE(t.AddPointPair(1000, 1000, 100, 100));
        EXPECT_EQ(t.AddPointPair(1000 + c.dx, 1000 + c.dy, 200, 200), c.accepted) << c.dx << "," << c.dy;
    }
}

TEST(CalibrationTransform, NonFiniteValuesAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CCalibrationTransform t;
    // One bad value per call, once on the pen side and once on the screen side, since either would
    // spoil the fit.
    EXPECT_FALSE(t.AddPointPair(nan, 0, 0, 0));
    EXPECT_FALSE(t.AddPointPair(0, 0, inf, 0));
    EXPECT_TRUE(t.AddPointPair(0, 0, 0, 0));
    // A NaN pair would otherwise pass the spacing test against every stored pair.
    EXPECT_FALSE(t.AddPointPair(0, nan, 1, 1));
}

TEST(CalibrationTransform, NeedsThreePairsThatSpanBothAxes)
{
    double x = -1, y = -1;
    CCalibrationTransform two;
    two.AddPointPair(0, 0, 0, 0);
    two.AddPointPair(1000, 0, 100, 0);
    EXPECT_FALSE(two.Map(10, 10, x, y));
    // Two pairs were added, yet the count is 0 after the failed Map: pairs that cannot be fitted
    // do not stay behind as a calibration. The outputs keep their old values.
    EXPECT_EQ(two.GetPointCount(), 0);
    EXPECT_EQ(x, -1);

    // Each set has three pairs far enough apart to be accepted, so the failure can only come from
    // the fit. The sloped line shares no x or y among its points, so comparing coordinates axis by
    // axis would not detect it.
    struct Case {
        const char* name;
        double points[3][2];
    } cases[] = {
        { "same x", { { 100, 0 }, { 100, 500 }, { 100, 1000 } } },
        { "same y", { { 0, 100 }, { 500, 100 }, { 1000, 100 } } },
        { "diagonal", { { 0, 0 }, { 500, 500 }, { 1000, 1000 } } },
        { "sloped line", { { 0, 0 }, { 1000, 300 }, { 2000, 600 } } },
    };
    for (const auto& c : cases) {
        CCalibrationTransform t;
        for (const auto& p : c.points)
            ASSERT_TRUE(t.AddPointPair(p[0], p[1], p[0] * 3, p[1] * 3));
        EXPECT_FALSE(t.Fit()) << c.name;
        EXPECT_FALSE(t.Map(1, 1, x, y)) << c.name;
        EXPECT_EQ(t.GetPointCount(), 0) << c.name;
    }
}

// Three pairs fix an affine map completely, so each point must return its own screen value. Fit is
// not called first, which shows that Map does the fitting itself.
TEST(CalibrationTransform, ThreePairsConvertTheirOwnPointsExactly)
{
    const double pairs[3][4] = { { 312, 287, 7905, 11632 }, { 2190, 401, 57712, 11000 }, { 1250, 1610, 32808, 54012 } };
    CCalibrationTransform t;
    for (const auto& p : pairs)
        ASSERT_TRUE(t.AddPointPair(p[0], p[1], p[2], p[3]));
    for (const auto& p : pairs) {
        double x, y;
        ASSERT_TRUE(t.Map(p[0], p[1], x, y));
        EXPECT_NEAR(x, p[2], 1e-9);
        EXPECT_NEAR(y, p[3], 1e-9);
    }
}

// Checks the tapped points first and then one point between them, as a fit could meet its own
// pairs and still bend in between.
TEST(CalibrationTransform, NinePointFitReproducesPointsAndAffineValuesBetweenThem)
{
    // A spline with smoothing 0 reproduces an affine map everywhere, so any
    // point between the targets has a known value.
    auto affine = [](double px, double py, double& sx, double& sy) {
        sx = 25.5 * px - 3.25 * py + 1200;
        sy = 1.5 * px + 31.0 * py - 800;
    };
    CCalibrationTransform t;
    for (int i = 0; i < 9; ++i) {
        // A 3 x 3 grid with small shifts, so the taps do not lie on perfect rows and columns. For
        // i = 5 this gives px = 300 + 900 + 17 = 1217 and py = 250 + 1300 - 22 = 1528.
        double px = 300 + 900.0 * (i / 3) + (i % 2) * 17, py = 250 + 650.0 * (i % 3) - (i % 3) * 11;
        double sx, sy;
        affine(px, py, sx, sy);
        ASSERT_TRUE(t.AddPointPair(px, py, sx, sy));
    }
    ASSERT_TRUE(t.Fit());
    for (int i = 0; i < 9; ++i) {
        double px, py, sx, sy, mx, my;
        ASSERT_TRUE(t.GetPointPair(i, px, py, sx, sy));
        ASSERT_TRUE(t.Map(px, py, mx, my));
        EXPECT_NEAR(mx, sx, 1e-7);
        EXPECT_NEAR(my, sy, 1e-7);
    }
    double mx, my, ex, ey;
    // No tap lies here, but the affine map gives the answer: sx = 19826.25 - 3358.0625 + 1200 =
    // 17668.1875 and sy = 1166.25 + 32030.75 - 800 = 32397.
    ASSERT_TRUE(t.Map(777.5, 1033.25, mx, my));
    affine(777.5, 1033.25, ex, ey);
    EXPECT_NEAR(mx, ex, 1e-6);
    EXPECT_NEAR(my, ey, 1e-6);
}

TEST(CalibrationTransform, FourCornerSplineMatchesItsClosedForm)
{
    // Values x*y on the corners of the unit square: the one free kernel
    // weight is c (1, -1, -1, 1) with 2c ln 2 = 1/4, the affine part
    // -1/4 + x/2 + y/2. Pen coordinates are an offset, scaled square, which
    // the normalisation maps back onto the unit square.
    CCalibrationTransform t;
    t.AddPointPair(100, 200, 0, 0);
    t.AddPointPair(1100, 200, 0, 0);
    t.AddPointPair(100, 1200, 0, 0);
    t.AddPointPair(1100, 1200, 1, 0);
    // Takes the squared distance. It must not be called with 0, where the logarithm is infinite,
    // so the test points stay off the corners.
    auto phi = [](double r2) { return r2 * std::log(r2); };
    // Pen 350, 450 becomes 0.25, 0.25 in the unit square. The squared distances are 0.125 to the
    // corner at the origin, 1.125 to the opposite one and 0.625 to the other two. The affine part
    // is -1/4 + 1/8 + 1/8 = 0, which leaves the kernel terms with c = 1 / (8 ln 2).
    const double expected = (phi(0.125) + phi(1.125) - 2 * phi(0.625)) / (8 * std::log(2.0));
    double x, y;
    ASSERT_TRUE(t.Map(350, 450, x, y));
    EXPECT_NEAR(x, expected, 1e-12);
    // The centre is equally far from the four corners, so the kernel terms cancel and the affine
    // part alone gives -1/4 + 1/4 + 1/4 = 0.25.
    ASSERT_TRUE(t.Map(600, 700, x, y));
    EXPECT_NEAR(x, 0.25, 1e-12);
}

TEST(CalibrationTransform, GetPointPairAnswersOnlyInsideTheCount)
{
    CCalibrationTransform t;
    t.AddPointPair(0, 0, 1, 2);
    t.AddPointPair(1000, 0, 3, 4);
    t.AddPointPair(0, 1000, 5, 6);
    double a, b, c, d;
    ASSERT_EQ(t.GetPointCount(), 3);
    EXPECT_TRUE(t.GetPointPair(2, a, b, c, d));
    // The third output is screen x, and the last of the three pairs has 5 there.
    EXPECT_EQ(c, 5);
    EXPECT_FALSE(t.GetPointPair(3, a, b, c, d));
    EXPECT_FALSE(t.GetPointPair(-1, a, b, c, d));
}

// Steps of 100 in x already satisfy the spacing rule, so the pairs are accepted up to the limit.
TEST(CalibrationTransform, PairsAreBounded)
{
    CCalibrationTransform t;
    for (int i = 0; i < CCalibrationTransform::kMaxPointPairs; ++i)
        ASSERT_TRUE(t.AddPointPair(i * 100.0, (i * 37 % 64) * 100.0, i, i));
    // This point is at least 1000 away from each stored pair, so the limit is the only reason left
    // to refuse it.
    EXPECT_FALSE(t.AddPointPair(-1000, -1000, 0, 0));
}

// --- correction -----------------------------------------------------------

CCalibrationTransform CorrectedWithRowOffset(double offset)
{
    // Nine targets in columns of three; pair j and j + 3 share a row, their
    // pen y differing by offset.
    CCalibrationTransform t(true);
    // The order matters: the outer loop runs over columns, so pairs 0 to 2 are the first column
    // and pair j + 3 is the neighbour of pair j in the next one.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            t.AddPointPair(300 + 900.0 * column, 300 + 600.0 * row + column * offset, 7905 + 24903.0 * column,
                11632 + 21190.0 * row);
    // Fitted here so that the returned transform is ready for ApplyCorrection, which its callers
    // use without mapping a point first.
    EXPECT_TRUE(t.Fit());
    return t;
}

// The offset is the pen y of a pair minus that of its neighbour in the next column, so its sign is
// opposite to the argument. With -1400 the first row has y 300 and then -1100, a difference of
// 1400.
TEST(CalibrationTransform, CorrectionMeanOffsetComesFromRowsOfColumns)
{
    EXPECT_DOUBLE_EQ(CorrectedWithRowOffset(-1400).GetMeanOffset(), 1400);
    EXPECT_DOUBLE_EQ(CorrectedWithRowOffset(1400).GetMeanOffset(), -1400);
}

// Turning the 0 to 65535 square by half a turn must swap the two signs. The point 3000, 5000 under
// the positive offset has to move exactly opposite to 62535, 60535 under the negative one.
TEST(CalibrationTransform, NegativeOffsetCorrectsTheOppositeCorner)
{
    const CCalibrationTransform positive = CorrectedWithRowOffset(-1400);
    const CCalibrationTransform negative = CorrectedWithRowOffset(1400);
    const double points[][2]
        = { { 3000, 5000 }, { 62000, 60000 }, { 36000, 20000 }, { 40000, 10000 }, { 20000, 31000 } };
    for (const auto& p : points) {
        double px = p[0], py = p[1];
        // The correction works on its arguments in place, so the mirrored point is computed from
        // the untouched array and not from px and py.
        positive.ApplyCorrection(px, py);
        double nx = 65535 - p[0], ny = 65535 - p[1];
        negative.ApplyCorrection(nx, ny);
        EXPECT_NEAR(65535 - nx, px, 1e-9);
        EXPECT_NEAR(65535 - ny, py, 1e-9);
    }
    // The correction bends the upper part and the edges; the lower middle
    // of the board stays where it is.
    double x = 30000, y = 50000;
    positive.ApplyCorrection(x, y);
    // Compared exactly because a point outside the bent areas must come back unchanged, not merely
    // close to where it was.
    EXPECT_EQ(x, 30000);
    EXPECT_EQ(y, 50000);
    x = 3000, y = 5000;
    positive.ApplyCorrection(x, y);
    EXPECT_NE(x, 3000);
    EXPECT_NE(y, 5000);
}

// Builds a second transform from the same pairs without correction. Mapping with it and correcting
// by hand must equal the corrected Map, which shows that the correction is applied last, to screen
// coordinates. GetPointPair has to return the pairs uncorrected for this to hold.
TEST(CalibrationTransform, MapAppliesTheCorrectionOnlyWhenAsked)
{
    CCalibrationTransform corrected = CorrectedWithRowOffset(-1400);
    CCalibrationTransform plain(false);
    for (int i = 0; i < 9; ++i) {
        double a, b, c, d;
        corrected.GetPointPair(i, a, b, c, d);
        plain.AddPointPair(a, b, c, d);
    }
    double cx, cy, px, py;
    ASSERT_TRUE(corrected.Map(350, 400, cx, cy));
    ASSERT_TRUE(plain.Map(350, 400, px, py));
    corrected.ApplyCorrection(px, py);
    EXPECT_DOUBLE_EQ(cx, px);
    EXPECT_DOUBLE_EQ(cy, py);
}

// --- accuracy on a distorted receiver ---------------------------------------

constexpr int kScreenW = 1280, kScreenH = 1024;

// A receiver seen at an angle (keystone: a projective map) through a lens
// with barrel distortion: screen pixel to pen units.
void DistortedPen(double sx, double sy, double& px, double& py)
{
    // Measured from the middle of the screen, so the distortion grows outwards. The centre pixel
    // 640, 512 gives u = v = 0 and lands on pen 1250, 950.
    const double u = sx / kScreenW - 0.5, v = sy / kScreenH - 0.5;
    const double w = 1.0 + 0.03 * u + 0.02 * v;
    // Both values are computed from u and v before either is scaled by the lens. The slight mixing
    // of the axes tilts the image, and the division by w makes the map projective.
    double ku = (u + 0.02 * v) / w, kv = (v + 0.01 * u) / w;
    const double r2 = ku * ku + kv * kv;
    // Pulls points inwards by their distance from the centre. Near a corner r2 is about 0.5, which
    // shrinks the position by roughly 0.75 percent.
    const double barrel = 1.0 - 0.015 * r2;
    ku *= barrel;
    kv *= barrel;
    px = 1250 + 2000 * ku;
    py = 950 + 1500 * kv;
}

// Converts the centre of a pixel to the 0 to 65535 range; 32768 is half a pixel before the
// division. Pixel 640 of 1280 gives 41975808 / 1280 = 32793, with the fraction dropped. The
// product fits an int for pixels up to 32767.
int Normalised(int p, int size) { return (p * 65536 + 32768) / size; }

// Root mean square distances in pixels, both taken over the same held-out points so that they can
// be compared.
struct Rms {
    double spline;
    double affine;
};

// Taps the targets of a layout through DistortedPen, fits the spline and a plain affine map to the
// same taps, and measures both at other points. The affine result shows how much of the distortion
// a simple fit leaves behind.
Rms HeldOutError(int layout)
{
    CCalibrationTransform t;
    const int n = CCalibrationLayout::GetLayoutPointCount(layout);
    // Least-squares affine baseline over the same taps: screen = A (pen, 1).
    double ata[3][3] = {}, atbx[3] = {}, atby[3] = {};
    for (int i = 0; i < n; ++i) {
        int tx, ty;
        CCalibrationLayout::GetLayoutPoint(layout, i, kScreenW, kScreenH, tx, ty);
        double px, py;
        DistortedPen(tx, ty, px, py);
        // The targets must be far enough apart in pen units for the spacing rule; a refused pair
        // would leave the spline with fewer taps than the affine fit.
        EXPECT_TRUE(t.AddPointPair(px, py, Normalised(tx, kScreenW), Normalised(ty, kScreenH)));
        const double row[3] = { px, py, 1 };
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                ata[a][b] += row[a] * row[b];
            atbx[a] += row[a] * Normalised(tx, kScreenW);
            atby[a] += row[a] * Normalised(ty, kScreenH);
        }
    }
    // Solves three equations by Cramer's rule: for unknown c, column c is replaced by the
    // right-hand side and the determinants are divided. It needs a determinant other than zero, so
    // the taps must not lie on one line.
    auto solve3 = [](double m[3][3], double r[3], double out[3]) {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int c = 0; c < 3; ++c) {
            double mc[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    mc[a][b] = b == c ? r[a] : m[a][b];
            out[c] = (mc[0][0] * (mc[1][1] * mc[2][2] - mc[1][2] * mc[2][1])
                         - mc[0][1] * (mc[1][0] * mc[2][2] - mc[1][2] * mc[2][0])
                         + mc[0][2] * (mc[1][0] * mc[2][1] - mc[1][1] * mc[2][0]))
                / det;
        }
    };
    double ax[3], ay[3];
    solve3(ata, atbx, ax);
    solve3(ata, atby, ay);

    // Held-out points: a grid over the area the targets span, none on a target.
    double splineSum = 0, affineSum = 0;
    int count = 0;
    for (int gx = 0; gx < 13; ++gx) {
        for (int gy = 0; gy < 11; ++gy) {
            // Runs from 13 to 87 percent of the width and, below, from 11 to 89 percent of the
            // height, which makes 13 * 11 = 143 points. The fractions of a pixel keep them off the
            // targets, which are whole pixels.
            const double sx = kScreenW * (0.13 + 0.74 * gx / 12.0) + 0.37;
            const double sy = kScreenH * (0.11 + 0.78 * gy / 10.0) + 0.61;
            double px, py, mx, my;
            DistortedPen(sx, sy, px, py);
            EXPECT_TRUE(t.Map(px, py, mx, my));
            // Undoes Normalised: 32793 becomes (32793 * 1280 - 32768) / 65536, about 639.99. The
            // fraction dropped there costs less than 0.02 pixels, far below the limit of one pixel
            // tested later.
            auto toPixelsX = [](double n) { return (n * kScreenW - 32768) / 65536; };
            auto toPixelsY = [](double n) { return (n * kScreenH - 32768) / 65536; };
            const double ex = toPixelsX(mx) - sx, ey = toPixelsY(my) - sy;
            // Adds the squared distance in both axes, so the root taken at the end is an error in
            // the plane and not per axis.
            splineSum += ex * ex + ey * ey;
            const double fx = toPixelsX(ax[0] * px + ax[1] * py + ax[2]) - sx;
            const double fy = toPixelsY(ay[0] * px + ay[1] * py + ay[2]) - sy;
            affineSum += fx * fx + fy * fy;
            ++count;
        }
    }
    return { std::sqrt(splineSum / count), std::sqrt(affineSum / count) };
}

TEST(CalibrationTransform, DistortedReceiverConvertsHeldOutPointsWithinOnePixel)
{
    for (int layout :
        { CCalibrationLayout::NinePoints, CCalibrationLayout::TwelveRows, CCalibrationLayout::TwelveColumns }) {
        const Rms rms = HeldOutError(layout);
        // Prints the measured errors on a passing run too, so a slow loss of accuracy can be seen
        // before the limit is reached.
        std::printf("layout %d (%d targets): spline RMS %.3f px, affine baseline RMS %.3f px\n", layout,
            CCalibrationLayout::GetLayoutPointCount(layout), rms.spline, rms.affine);
        EXPECT_LT(rms.spline, 1.0) << "layout " << layout;
        // The distortion is real: an affine fit cannot follow it.
        EXPECT_GT(rms.affine, 3 * rms.spline) << "layout " << layout;
    }
}

} // namespace
