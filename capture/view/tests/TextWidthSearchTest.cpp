// The width search of a pasted text keeps the narrowest width that needs no more height than
// the first try, even when the last try needed more.
#include "capture/view/TextWidthSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A text of `length` units of width in words of `word` units: lines wrap at word ends.
CSize Wrapped(int width, int length, int word)
{
    const int perLine = std::max(1, width / word) * word;
    const int lines = (length + perLine - 1) / perLine;
    return CSize(std::min(length, perLine), lines * 10);
}

} // namespace

TEST(TextWidthSearch, KeepsTheNarrowestWidthOfTheReferenceHeight)
{
    const struct {
        const char* name;
        int length, word, maxWidth;
        CSize expected;
    } cases[] = {
        { "one short line", 120, 40, 1000, { 120, 10 } },
        { "a long text wraps at half the screen", 3000, 50, 1000, { 500, 60 } },
        { "one word longer than any width", 2000, 2000, 1000, { 2000, 10 } },
        { "no width to search", 100, 10, 0, { 10, 100 } },
    };
    for (const auto& c : cases) {
        std::vector<int> tried;
        const CSize size = FindPastedTextSize(c.maxWidth, [&](int width) {
            tried.push_back(width);
            return Wrapped(width, c.length, c.word);
        });
        ASSERT_FALSE(tried.empty()) << c.name;
        EXPECT_EQ(c.maxWidth / 2, tried.front()) << c.name;
        EXPECT_EQ(c.expected, size) << c.name;
        // The answer never needs more height than the first try.
        EXPECT_LE(size.cy, Wrapped(tried.front(), c.length, c.word).cy) << c.name;
    }
}
