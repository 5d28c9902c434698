/*
 * Turns text into numbers and a calibration back into text, keeping nothing between calls and
 * independent of the locale. Tokenize cuts the text at blanks and hands each piece to ParseNumber,
 * which checks the grammar by hand before converting; one bad piece voids the whole text. Format
 * gathers its tokens first, because the count that leads the string is known only once they are
 * complete. Tokenize does not compare that count with what it read, so the check is left to its
 * caller.
 */
#include "calibration/CalibrationString.h"

#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
std::optional<CCalibrationString::Token> ParseNumber(std::u16string_view token)
{
    // Longer tokens are not numbers any writer of this format produces.
    if (token.empty() || token.size() > 64)
        return std::nullopt;
    std::string ascii;
    ascii.reserve(token.size());
    for (char16_t c : token) {
        // Past this test the token is plain ASCII, so narrowing to char loses nothing and IsDigit
        // works on the bytes.
        if (c > 0x7F)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }

    std::size_t i = 0;
    if (ascii[i] == '+' || ascii[i] == '-')
        ++i;
    const std::size_t integerStart = i;
    while (i < ascii.size() && IsDigit(ascii[i]))
        ++i;
    const std::size_t integerDigits = i - integerStart;
    std::size_t fractionDigits = 0;
    bool isInteger = true;
    bool negativeExponent = false;
    if (i < ascii.size() && ascii[i] == '.') {
        isInteger = false;
        ++i;
        while (i < ascii.size() && IsDigit(ascii[i])) {
            ++i;
            ++fractionDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (integerDigits == 0 && fractionDigits == 0)
        return std::nullopt;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        isInteger = false;
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            negativeExponent = ascii[i++] == '-';
        const std::size_t exponentStart = i;
        while (i < ascii.size() && IsDigit(ascii[i]))
            ++i;
        // An exponent mark without digits, as in "1e" or "1e+", is refused.
        if (i == exponentStart)
            return std::nullopt;
    }
    if (i != ascii.size())
        return std::nullopt;

    CCalibrationString::Token result {};
    // from_chars takes no leading '+'.
    const std::size_t valueStart = ascii[0] == '+' ? 1 : 0;
    const char* first = ascii.data() + valueStart;
    const char* last = ascii.data() + ascii.size();
    // from_chars would also read words such as "inf" and "nan"; the scan above has already turned
    // those away.
    auto [end, ec] = std::from_chars(first, last, result.value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range && end == last && negativeExponent) {
        // Too small for a double: read as the nearest value, a zero of its sign.
        // With at most 64 characters the digits alone lie within 1e-64..1e64, so
        // only a negative exponent can make the value underflow, never overflow.
        result.value = ascii[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != last || !std::isfinite(result.value)) {
        return std::nullopt;
    }

    // Read from the digits rather than from value, because a double is exact only up to 2^53.
    // "-12.7" gives -12, ".5" gives 0, and "1e3" gives 1 beside a value of 1000.
    result.integer = 0;
    if (integerDigits > 0) {
        const char* intLast = ascii.data() + integerStart + integerDigits;
        long long magnitude = 0;
        auto [intEnd, intEc] = std::from_chars(ascii.data() + integerStart, intLast, magnitude);
        if (intEc != std::errc() || intEnd != intLast)
            return std::nullopt;
        // The digits were read without their sign, so the magnitude is at most 9223372036854775807
        // and negating it cannot overflow.
        result.integer = ascii[0] == '-' ? -magnitude : magnitude;
    }
    result.isInteger = isInteger;
    return result;
}

void AppendAscii(std::u16string& out, std::string_view ascii)
{
    for (char c : ascii)
        out.push_back(static_cast<char16_t>(c));
}

} // namespace

std::optional<std::vector<CCalibrationString::Token>> CCalibrationString::Tokenize(std::u16string_view text)
{
    // Empty or all-blank text ends as an empty list, which is distinct from the nullopt of a bad
    // token.
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::size_t end = i;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        auto token = ParseNumber(text.substr(i, end - i));
        if (!token)
            return std::nullopt;
        tokens.push_back(*token);
        i = end;
    }
    return tokens;
}

// Five significant digits: 1234.567 gives "1234.6", 65535 stays "65535", and 123456 becomes
// "1.2346e+05", a form ParseNumber reads back.
std::u16string CCalibrationString::FormatShortDouble(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 5);
    std::u16string out;
    if (ec == std::errc())
        AppendAscii(out, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    return out;
}

// A rectangle 0, 0, 1920, 1080 without pairs gives "5 103 0 0 1920 1080". With hasPairs set and an
// empty list a pair count of 0 follows and the lead becomes 6; nine pairs make it 5 + 1 + 36 = 42.
std::u16string CCalibrationString::Format(const CalibrationRect& rect, bool hasPairs, const std::vector<Pair>& pairs)
{
    std::vector<std::u16string> tokens;
    auto addInt = [&tokens](long long v) {
        std::u16string t;
        AppendAscii(t, std::to_string(v));
        tokens.push_back(std::move(t));
    };
    addInt(kFormatVersion);
    addInt(rect.left);
    addInt(rect.top);
    addInt(rect.right);
    addInt(rect.bottom);
    if (hasPairs) {
        addInt(static_cast<long long>(pairs.size()));
        for (const Pair& p : pairs) {
            tokens.push_back(FormatShortDouble(p.penX));
            tokens.push_back(FormatShortDouble(p.penY));
            tokens.push_back(FormatShortDouble(p.screenX));
            tokens.push_back(FormatShortDouble(p.screenY));
        }
    }
    std::u16string out;
    AppendAscii(out, std::to_string(tokens.size()));
    for (const std::u16string& t : tokens) {
        out.push_back(u' ');
        out += t;
    }
    return out;
}
