/*
 * Pins the arithmetic and geometry rules that other code can build on, mostly through tables of
 * inputs and expected answers. Rounding sends halves away from zero, and results that do not fit
 * are either saturated or replaced by a failure value. Rectangles include their left and top edges
 * and exclude right and bottom, from which the results for touching and empty operands follow.
 */
#include "platform/base/FileExtension.h"
#include "platform/base/Rect.h"
#include "platform/base/RoundToInt.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

TEST(RoundToInt, HalvesGoAwayFromZeroAndExtremesSaturate)
{
    // The values just under a half catch an implementation that rounds too early, and NaN has a
    // defined answer of 0 because converting it to int directly is undefined in C++.
    const std::tuple<double, int> cases[] = {
        { 0.5, 1 },
        { -0.5, -1 },
        { 1.5, 2 },
        { -1.5, -2 },
        { 2.5, 3 },
        { 0.49999999, 0 },
        { -0.49999999, 0 },
        { 1e20, std::numeric_limits<int>::max() },
        { -1e20, std::numeric_limits<int>::min() },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (auto [v, want] : cases)
        EXPECT_EQ(RoundToInt(v), want) << v;
    // A float argument follows the same rule; 2.5 is exact in binary, so this is a true half.
    EXPECT_EQ(RoundToInt(2.5f), 3);
}

TEST(RoundedMulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatCannotBeAnswered)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    // The product needs a wider type than int: kMax * kMax / kMax must still give kMax. A zero
    // divisor or a result outside int answers -1. For the font height, -13 * 96 is -1248, and
    // divided by 72 that rounds to -17.
    const std::tuple<int, int, int, int> cases[] = {
        { 3, 1, 2, 2 }, // 1.5
        { -3, 1, 2, -2 }, // -1.5
        { 3, -1, 2, -2 }, // a negative factor
        { 5, 1, 4, 1 }, // 1.25
        { -13, 96, 72, -17 }, // -17.33: a font height scaled from points
        { 7, 50, 100, 4 }, // 3.5: half a size
        { kMax, kMax, kMax, kMax }, // the product alone does not fit
        { kMax, 2, 1, -1 }, // the result does not fit
        { -kMax, 3, 1, -1 }, // nor below
        { 5, 7, 0, -1 }, // no divisor
    };
    for (auto [a, b, c, want] : cases)
        EXPECT_EQ(RoundedMulDiv(a, b, c), want) << a << " * " << b << " / " << c;
}

TEST(RoundedMulDiv64, RoundsAsTheIntRuleBeyondTheIntRangeAndAnswersItsCallersValueElse)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The fourth argument is the caller's answer for failure, -7 here so that it stands out from
    // the real results. For the file size, 3000000000 * 96 / 2540 is about 113385826.77 and rounds
    // up.
    const std::tuple<int64_t, int64_t, int64_t, int64_t> cases[] = {
        { 3, 1, 2, 2 }, // 1.5
        { -3, 1, 2, -2 }, // -1.5
        { 7, 50, 100, 4 }, // 3.5
        { 5, 1, 4, 1 }, // 1.25
        { 3'000'000'000, 96, 2540, 113'385'827 }, // a file's size beyond the int range
        { 3'000'000'000, 3'000'000'000, 1'000'000, 9'000'000'000'000 }, // a product beyond 64 bits
        { kMax, 2, 1, -7 }, // the result does not fit
        { 5, 7, 0, -7 }, // no divisor
    };
    for (auto [a, b, c, want] : cases)
        EXPECT_EQ(RoundedMulDiv64(a, b, c, -7), want) << a << " * " << b << " / " << c;
    EXPECT_EQ(RoundedMulDiv64(5, 7, 0, 0), 0);
}

TEST(GetFileExtension, KeepsTheDotAndIgnoresDotsInFolders)
{
    // Only a dot after the last slash or backslash counts, and the last such dot wins. A trailing
    // dot is itself the extension.
    const std::tuple<const char16_t*, const char16_t*> cases[] = {
        { u"C:\\docs\\a.qsa", u".qsa" },
        { u"/home/u/x.tar.gz", u".gz" },
        { u"/home/u.d/name", u"" },
        { u"C:\\a.b\\c", u"" },
        { u"plain", u"" },
        { u"dot.", u"." },
        { u"", u"" },
    };
    for (auto [path, ext] : cases)
        EXPECT_EQ(GetFileExtension(path), CString(ext)) << CString(path).ToUtf8();
}

TEST(CRect, EmptyOperandsAndExclusiveEdges)
{
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.PtInRect({ 0, 0 }));
    EXPECT_FALSE(r.PtInRect({ 10, 5 }));
    EXPECT_FALSE(r.PtInRect({ 5, 10 }));

    CRect out;
    EXPECT_FALSE(out.IntersectRect(r, CRect(10, 0, 20, 10))); // touching edges share nothing
    EXPECT_TRUE(out.IsRectNull());
    EXPECT_TRUE(out.IntersectRect(r, CRect(5, -5, 20, 5)));
    // The larger left and top and the smaller right and bottom are kept: 5, 0, 10 and 5.
    EXPECT_EQ(out, CRect(5, 0, 10, 5));

    // The operand has no width; had it counted, its bottom of 20 would have stretched the result.
    EXPECT_TRUE(out.UnionRect(r, CRect(3, 3, 3, 20))); // empty operand is ignored
    EXPECT_EQ(out, r);
    EXPECT_TRUE(out.UnionRect(r, CRect(-5, 2, 1, 30)));
    EXPECT_EQ(out, CRect(-5, 0, 10, 30));

    // With left beyond right the rectangle counts as empty until NormalizeRect swaps each reversed
    // pair.
    CRect reversed(10, 20, 0, 5);
    EXPECT_TRUE(reversed.IsRectEmpty());
    reversed.NormalizeRect();
    EXPECT_EQ(reversed, CRect(0, 5, 10, 20));
    // The vertical middle of 5 and 20 is 12.5, which is cut to 12.
    EXPECT_EQ(reversed.CenterPoint(), CPoint(5, 12));
}

TEST(CPoint, DifferenceIsASize)
{
    CPoint a(5, 7);
    CSize d = a - CPoint(2, 10);
    EXPECT_EQ(d, CSize(3, -3));
    a += d;
    EXPECT_EQ(a, CPoint(8, 4));
}

// Each class compares with its plain structure in either order, and only on every member.
TEST(Geometry, ComparesWithThePlainStructureInEitherOrder)
{
    const POINT p { 3, 4 };
    const SIZE s { 3, 4 };
    const RECT r { 1, 2, 3, 4 };
    // Within a row the two unequal operands each differ in a single member, and not the same one,
    // so a comparison that stops at one member fails.
    const struct {
        bool same;
        bool samePlainFirst;
        bool differs;
        bool differsPlainFirst;
    } cases[] = {
        { CPoint(3, 4) == p, p == CPoint(3, 4), CPoint(3, 5) != p, p != CPoint(4, 4) },
        { CSize(3, 4) == s, s == CSize(3, 4), CSize(3, 5) != s, s != CSize(4, 4) },
        { CRect(1, 2, 3, 4) == r, r == CRect(1, 2, 3, 4), CRect(1, 2, 3, 5) != r, r != CRect(0, 2, 3, 4) },
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.same);
        EXPECT_TRUE(c.samePlainFirst);
        EXPECT_TRUE(c.differs);
        EXPECT_TRUE(c.differsPlainFirst);
    }
    // Swapped members must not compare equal, and the static_assert also requires these
    // constructors and operators to stay constexpr.
    static_assert(CPoint(1, 2) != CPoint(2, 1) && !(CSize(1, 2) == CSize(2, 1)));
}
