#pragma once
// The calibration string: decimal numbers separated by blanks. Token 0 counts
// the tokens that follow, token 1 is the format version, then the calibrated
// rectangle, the pair count and the pairs.

#include "calibration/CalibrationRect.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CCalibrationString {
public:
    static constexpr unsigned kFormatVersion = 103;

    struct Token {
        double value; // the whole number
        long long integer; // its leading integer part
        bool isInteger; // written as an integer (no fraction, no exponent)
    };

    struct Pair {
        double penX, penY, screenX, screenY;
    };

    // Splits at runs of blanks; every token must be exactly one finite
    // decimal number whose integer part fits in 64 bits, else nothing.
    static std::optional<std::vector<Token>> Tokenize(std::u16string_view text);

    // Embedded units store no pairs (hasPairs false).
    static std::u16string Format(const CalibrationRect& rect, bool hasPairs, const std::vector<Pair>& pairs);

    // "%.5g" of value.
    static std::u16string FormatShortDouble(double value);
};
