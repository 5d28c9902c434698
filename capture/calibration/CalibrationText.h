#pragma once
// The stored geometry texts ("502 ..." and "601 ...") read and written the
// same way whatever the process's locale: numbers with a decimal point, read
// one field after another as a scanf with a trailing "%c" would, so a text
// with anything after its last field does not parse.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class ECalibrationField { Int, Double };

struct SCalibrationScan {
    std::vector<double> values; // the fields that converted, in order (ints as doubles)
    bool trailing = false; // something other than blanks follows the last field
    // True when every field converted and nothing follows.
    bool Complete(size_t fieldCount) const { return values.size() == fieldCount && !trailing; }
};

// Stops at the first field that does not convert; non-finite numbers do not convert.
SCalibrationScan ScanCalibrationText(std::u16string_view text, const std::vector<ECalibrationField>& fields);
// A number with a fixed count of decimals ("%.1f"), always with a point.
std::string FormatFixed(double value, int decimals);
std::u16string ToUtf16Ascii(std::string_view text);
