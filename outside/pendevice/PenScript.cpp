/*
 * Turns the text of a pen script into a flat list of commands, without playing them. Parse cuts
 * the text at newlines and hands each piece to ParseLine, which splits it into words, picks a
 * branch by the verb and the number of words after it, and converts those words with Integer, U32
 * and Number. A word that does not convert fails its line, and one failed line empties the whole
 * result. Nothing is kept between calls.
 */
#include "outside/pendevice/PenScript.h"

#include <charconv>
#include <cmath>

namespace kavro::pendevice {

namespace {

    // The returned views point into the text behind line, so that text has to outlive them. '\r'
    // counts as a blank, which lets scripts with CRLF line ends parse.
    std::vector<std::string_view> Words(std::string_view line)
    {
        std::vector<std::string_view> words;
        size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
                ++at;
            size_t end = at;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            if (end > at)
                words.push_back(line.substr(at, end - at));
            at = end;
        }
        return words;
    }

    // Strips the sign and the 0x prefix by hand because from_chars takes neither for an unsigned
    // value: "-0x10" becomes -16. A bare "0x" stays in base 10, stops at the x and is refused.
    std::optional<std::int64_t> Integer(std::string_view word)
    {
        bool negative = !word.empty() && word[0] == '-';
        if (negative)
            word.remove_prefix(1);
        int base = 10;
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
            word.remove_prefix(2);
            base = 16;
        }
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        // Comparing end with the end of the word refuses trailing characters, as in "12ab". The
        // limit applies to the magnitude, so the negation below cannot overflow 64 bits.
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || value > 0xFFFFFFFFull)
            return std::nullopt;
        return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    }

    // Takes -2147483648 to 4294967295, so a 32-bit field can be written signed or unsigned: -1 and
    // 0xFFFFFFFF give the same bits, and ParseLine's cast of an lParam turns both into -1.
    std::optional<std::uint32_t> U32(std::string_view word)
    {
        auto v = Integer(word);
        if (!v || *v < -2147483648LL)
            return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    }

    // from_chars reads "nan" and "inf" as valid doubles; the isfinite test is what keeps them out
    // of pen positions.
    std::optional<double> Number(std::string_view word)
    {
        double value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    SPenScriptCommand Message(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam)
    {
        SPenScriptCommand c;
        c.kind = SPenScriptCommand::Kind::Message;
        c.message = message;
        c.wParam = wParam;
        c.lParam = lParam;
        return c;
    }

    SPenScriptCommand Pen(std::uint32_t message, std::uint32_t tool, double x, double y)
    {
        SPenScriptCommand c = Message(message, 0, 0);
        c.toolId = tool;
        c.x = x;
        c.y = y;
        return c;
    }

} // namespace

std::optional<std::vector<SPenScriptCommand>> CPenScript::ParseLine(std::string_view line)
{
    // Measured before the comment is cut off, so a long comment counts towards the limit too.
    if (line.size() > kMaxLineLength)
        return std::nullopt;
    if (auto hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    auto w = Words(line);
    std::vector<SPenScriptCommand> out;
    if (w.empty())
        return out;
    auto verb = w[0];
    // Leaves out the verb itself. A known verb with the wrong count matches no branch and ends in
    // the last else, just as an unknown verb does.
    auto count = w.size() - 1;

    if (verb == "port" && count == 1) {
        auto port = Integer(w[1]);
        if (!port || *port < 0 || *port > 255)
            return std::nullopt;
        SPenScriptCommand c;
        c.kind = SPenScriptCommand::Kind::Port;
        c.port = static_cast<int>(*port);
        out.push_back(c);
    } else if ((verb == "down" || verb == "move" || verb == "up") && count == 3) {
        auto tool = U32(w[1]);
        auto x = Number(w[2]);
        auto y = Number(w[3]);
        if (!tool || !x || !y)
            return std::nullopt;
        std::uint32_t message = verb == "down" ? 0x8001 : verb == "move" ? 0x8002 : 0x8003;
        out.push_back(Pen(message, *tool, *x, *y));
    } else if (verb == "stroke" && count == 6) {
        auto tool = U32(w[1]);
        auto x0 = Number(w[2]);
        auto y0 = Number(w[3]);
        auto x1 = Number(w[4]);
        auto y1 = Number(w[5]);
        auto points = U32(w[6]);
        if (!tool || !x0 || !y0 || !x1 || !y1 || !points || *points < 2 || *points > kMaxStrokePoints)
            return std::nullopt;
        // At least 2 points are required above, which keeps the divisor from being zero. "stroke 2
        // 0 0 30 60 4" gives t = 0, 1/3, 2/3, 1 and so x = 0, 10, 20, 30; with 2 points there is a
        // down and an up and no move.
        for (std::uint32_t i = 0; i < *points; ++i) {
            double t = static_cast<double>(i) / (*points - 1);
            std::uint32_t message = i == 0 ? 0x8001 : (i + 1 == *points ? 0x8003 : 0x8002);
            out.push_back(Pen(message, *tool, *x0 + (*x1 - *x0) * t, *y0 + (*y1 - *y0) * t));
        }
    } else if ((verb == "button" || verb == "message") && count == 3) {
        auto message = U32(w[1]);
        auto wParam = U32(w[2]);
        auto lParam = U32(w[3]);
        if (!message || !wParam || !lParam)
            return std::nullopt;
        // A negative code has wrapped to a large number in U32 and fails the upper limit.
        if (verb == "button" && (*message < 0x8008 || *message > 0x800A))
            return std::nullopt;
        if (verb == "message" && (*message < 0x8001 || *message > 0x8016 || (*message >= 0x8001 && *message <= 0x8003)))
            return std::nullopt; // pen messages need their pen data: use down/move/up
        out.push_back(Message(*message, *wParam, static_cast<std::int32_t>(*lParam)));
    } else if (verb == "battery" && count == 2) {
        auto wParam = U32(w[1]);
        auto lParam = U32(w[2]);
        if (!wParam || !lParam)
            return std::nullopt;
        out.push_back(Message(0x8004, *wParam, static_cast<std::int32_t>(*lParam)));
    } else if (verb == "lost" && count == 0) {
        out.push_back(Message(0x8007, 0, 0));
    } else if (verb == "wait" && count == 1) {
        auto ms = Integer(w[1]);
        if (!ms || *ms < 0 || *ms > kMaxWaitMs)
            return std::nullopt;
        SPenScriptCommand c;
        c.kind = SPenScriptCommand::Kind::Wait;
        c.waitMs = static_cast<std::uint32_t>(*ms);
        out.push_back(c);
    } else {
        return std::nullopt;
    }
    return out;
}

SPenScriptResult CPenScript::Parse(std::string_view text)
{
    SPenScriptResult result;
    int lineNumber = 0;
    size_t at = 0;
    // With <=, the piece after the last newline gets its turn even when it is empty, so an empty
    // text counts as one blank line and parses. The step to end + 1 then passes the size and ends
    // the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNumber;
        auto commands = ParseLine(text.substr(at, end - at));
        // The total is checked before the insert, so the list never grows past the limit. Ten
        // strokes of 100000 points just fit; one more command fails the script at its own line.
        if (!commands || result.commands.size() + commands->size() > kMaxCommands) {
            result.commands.clear();
            result.errorLine = lineNumber;
            return result;
        }
        result.commands.insert(result.commands.end(), commands->begin(), commands->end());
        at = end + 1;
    }
    return result;
}

} // namespace kavro::pendevice
