/*
 * Splits a stored calibration text into numbers, finds the box around its points and packs half of
 * each side into one 32-bit value. A malformed token rejects the whole text.
 */
#include "frontend/CalibrationExtents.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One blank-separated token read as exactly one floating-point number, and
// its leading integer (0 when it has none, as atoi gives).
bool ReadToken(std::u16string_view token, double& number, long long& integer)
{
    std::string narrow;
    narrow.reserve(token.size());
    for (char16_t c : token) {
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    number = std::strtod(begin, &end);
    // The number must use up the whole token, so "12x" is refused.
    if (end == begin || *end != '\0')
        return false;
    char* integerEnd = nullptr;
    // Reading stops at the first character that is not a digit: "12.7" gives 12 and "1e3" gives 1,
    // though number is 1000.
    integer = std::strtoll(begin, &integerEnd, 10);
    return true;
}

std::uint32_t Half16(double extent)
{
    // Half the extent, truncated, kept as its low 16 bits.
    const double half = std::trunc(extent / 2.0);
    // The bound stays below 2^64, where the conversion would be undefined; negative values and NaN
    // give 0.
    const auto whole = half >= 0 && half < 1.8e19 ? static_cast<std::uint64_t>(half) : 0;
    return static_cast<std::uint32_t>(whole & 0xFFFF);
}

} // namespace

std::optional<std::uint32_t> CalibrationExtentsLParam(const std::u16string_view* text)
{
    double width = 0, height = 0;
    if (text) {
        std::vector<long long> integers;
        std::vector<double> numbers;
        size_t pos = 0;
        while (pos < text->size()) {
            while (pos < text->size() && (*text)[pos] == u' ')
                ++pos;
            size_t end = pos;
            while (end < text->size() && (*text)[end] != u' ')
                ++end;
            // Only trailing blanks were left.
            if (end == pos)
                break;
            double number = 0;
            long long integer = 0;
            if (!ReadToken(text->substr(pos, end - pos), number, integer))
                return std::nullopt;
            integers.push_back(integer);
            numbers.push_back(number);
            pos = end;
        }
        if (integers.size() < 6)
            return std::nullopt;
        double minX = 4294967295.0, minY = 4294967295.0, maxX = 0, maxY = 0;
        // Points sit at tokens 7 and 8, 11 and 12, and so on; 15 tokens give two points. With six
        // to ten tokens none is read, and both halves come out as 0xFFFF.
        if (numbers.size() > 10) {
            for (size_t i = 8; i + 2 < numbers.size(); i += 4) {
                minX = std::min(minX, numbers[i - 1]);
                maxX = std::max(maxX, numbers[i - 1]);
                minY = std::min(minY, numbers[i]);
                maxY = std::max(maxY, numbers[i]);
            }
        }
        width = std::fabs(maxX - minX);
        height = std::fabs(maxY - minY);
        // A monitor wider than tall gets the larger extent as its width.
        if (integers[5] - integers[3] < integers[4] - integers[2] && height > width)
            std::swap(width, height);
    }
    // A width of 400 and a height of 300 give 0x009600C8: 150 above, 200 below.
    return Half16(height) << 16 | Half16(width);
}
