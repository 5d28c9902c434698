/*
 * Converts between stored geometry texts and numbers without using the locale. The scanner walks
 * the field list once and returns what it converted so far at the first failure, so callers have
 * to check Complete before they trust the count.
 */
#include "capture/calibration/CalibrationText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

SCalibrationScan ScanCalibrationText(std::u16string_view text, const std::vector<ECalibrationField>& fields)
{
    // The texts are ASCII; any other unit cannot belong to a number.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t unit : text)
        narrow += unit < 0x80 ? static_cast<char>(unit) : '\x7f';

    SCalibrationScan scan;
    const char* p = narrow.data();
    const char* end = p + narrow.size();
    for (ECalibrationField field : fields) {
        while (p < end && IsBlank(*p))
            ++p;
        const char* start = p;
        // from_chars takes no leading plus, so it is skipped here. In "+-5" it stays, and the
        // field fails.
        if (start < end && *start == '+' && start + 1 < end && *(start + 1) != '-')
            ++start;
        double value = 0.0;
        std::from_chars_result r {};
        if (field == ECalibrationField::Int) {
            std::int32_t i = 0;
            r = std::from_chars(start, end, i);
            value = i;
        } else {
            r = std::from_chars(start, end, value, std::chars_format::general);
        }
        // from_chars also reads "inf" and "nan", which no geometry can use.
        if (r.ec != std::errc() || r.ptr == start || !std::isfinite(value))
            return scan;
        scan.values.push_back(value);
        // The next field starts right where this number ended, blank or not: "12.5" read as Int
        // and Double gives 12 and 0.5.
        p = r.ptr;
    }
    while (p < end && IsBlank(*p))
        ++p;
    scan.trailing = p < end;
    return scan;
}

std::string FormatFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for sign, point and
    // decimals; a result that does not fit becomes "0".
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "0";
    return std::string(buffer, r.ptr);
}

std::u16string ToUtf16Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }
