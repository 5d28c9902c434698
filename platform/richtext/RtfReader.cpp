/*
 * Turns RTF bytes into paragraphs of formatted runs in one forward pass. The parser keeps a stack
 * of group states: an opening brace copies the top state, a closing brace drops it, and control
 * words change the top state or the current paragraph format. Characters are routed by the
 * destination of the innermost group into the font table, the colour table or the text, or are
 * dropped. Fonts and colours are kept as numbers and looked up when a character is added, so the
 * tables must be read before the text that uses them. Exceeding the limit on bytes, depth, fonts,
 * colours or text gives no result at all, not a partial one.
 */
#include "platform/richtext/RtfReader.h"

#include "platform/base/CodePage.h"
#include "platform/base/HexDigit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// Says what becomes of a group's characters. ListText and Skip both drop them, but ListText still
// lets the bullet words through to the paragraph format.
enum class Destination { Text, FontTable, ColourTable, ListText, Skip };

struct SFontEntry {
    std::u16string face;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
};

// What a group keeps and restores at its closing brace.
struct SGroupState {
    Destination destination = Destination::Text;
    SRichCharFormat format;
    // Negative until \f is seen; the document's default font is used then.
    int fontNumber = -1;
    int colourIndex = 0;
    int unicodeSkip = 1;
};

constexpr int kDefaultHeightTwips = 240; // \fs24, the RTF default

// Good for one Run, since position, tables and content build up in the members. It holds only a
// view of the input, so the caller's bytes must stay alive until Run returns.
class CParser {
public:
    CParser(std::string_view rtf, const SRtfReadLimits& limits)
        : m_in(rtf)
        , m_limits(limits)
    {
    }

    std::optional<CRichTextContent> Run();

private:
    bool Fail()
    {
        m_failed = true;
        return false;
    }
    bool AtEnd() const { return m_pos >= m_in.size(); }
    bool ReadControl();
    bool ControlWord(std::string_view word, bool hasParam, int param);
    bool AddText(char16_t ch);
    bool AddCodePageByte(unsigned char byte);
    bool EndParagraph();
    void SkipAfterUnicode();
    void ResetCharFormat();
    SRichCharFormat ResolvedFormat() const;
    SGroupState& State() { return m_stack.back(); }

    std::string_view m_in;
    SRtfReadLimits m_limits;
    size_t m_pos = 0;
    bool m_failed = false;
    // Open groups, innermost last. State() needs at least one; Run ensures this by starting at a
    // brace and stopping as soon as the outermost group closes.
    std::vector<SGroupState> m_stack;
    std::map<int, SFontEntry> m_fonts;
    SFontEntry m_fontBeingRead;
    int m_fontNumberBeingRead = -1;
    std::vector<COLORREF> m_colours; // entry 0 is the automatic colour
    // Parallel to m_colours, so both must grow together. True marks an entry that had no red,
    // green or blue word.
    std::vector<bool> m_colourIsAuto;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourHasComponent = false;
    int m_defaultFont = 0;
    // Counts UTF-16 units and paragraph ends together, so a file made only of \par is bounded too.
    size_t m_textUnits = 0;
    // Kept outside the group state: a closing brace does not restore it, and only \pard resets it.
    SRichParaFormat m_paragraph;
    CRichTextContent m_content;
    bool m_firstTokenSeen = false;
};

// Combines the group's own attributes with its table entries. After the colour table
// ";\red255\green0\blue0;" entry 0 is automatic and entry 1 is red, so \cf1 gives a colour of its
// own, while \cf0 or an index past the table falls back to the automatic colour. A font number not
// in the table leaves the default face in place.
SRichCharFormat CParser::ResolvedFormat() const
{
    const SGroupState& state = m_stack.back();
    SRichCharFormat format = state.format;
    int number = state.fontNumber >= 0 ? state.fontNumber : m_defaultFont;
    if (auto it = m_fonts.find(number); it != m_fonts.end()) {
        format.face = it->second.face;
        format.charSet = it->second.charSet;
        format.pitchAndFamily = it->second.pitchAndFamily;
    }
    if (state.colourIndex > 0 && size_t(state.colourIndex) < m_colours.size()
        && !m_colourIsAuto[size_t(state.colourIndex)]) {
        format.autoColour = false;
        format.colour = m_colours[size_t(state.colourIndex)];
    } else {
        format.autoColour = true;
        format.colour = 0;
    }
    return format;
}

// Touches character attributes only; destination and unicodeSkip stay, so \plain cannot move text
// out of its group's destination. The height is set again because the struct's own default is 200
// twips, not 240.
void CParser::ResetCharFormat()
{
    SGroupState& state = State();
    state.format = SRichCharFormat {};
    state.format.heightTwips = kDefaultHeightTwips;
    state.fontNumber = -1;
    state.colourIndex = 0;
}

bool CParser::AddText(char16_t ch)
{
    SGroupState& state = State();
    switch (state.destination) {
    case Destination::Skip:
    case Destination::ListText:
        return true;
    case Destination::FontTable:
        if (ch == u';') {
            if (m_fontNumberBeingRead >= 0) {
                // Only a new font number counts against the limit; defining a known number again
                // replaces its entry even when the table is full.
                if (m_fonts.size() >= m_limits.maxFonts && !m_fonts.count(m_fontNumberBeingRead))
                    return Fail();
                m_fonts[m_fontNumberBeingRead] = m_fontBeingRead;
            }
            // The emptied face also tells Run that this entry is already stored, so the closing
            // brace does not store it a second time.
            m_fontBeingRead = SFontEntry {};
        } else if (m_fontBeingRead.face.size() < 256) {
            m_fontBeingRead.face += ch;
        }
        return true;
    case Destination::ColourTable:
        // The semicolon ends an entry, and other characters in the colour table are ignored. The
        // components are cleared afterwards so that the next entry does not inherit them.
        if (ch == u';') {
            if (m_colours.size() >= m_limits.maxColours)
                return Fail();
            m_colours.push_back(RGB(BYTE(m_red), BYTE(m_green), BYTE(m_blue)));
            m_colourIsAuto.push_back(!m_colourHasComponent);
            m_red = m_green = m_blue = 0;
            m_colourHasComponent = false;
        }
        return true;
    case Destination::Text:
        break;
    }
    if (++m_textUnits > m_limits.maxTextUnits)
        return Fail();
    SRichParagraph& paragraph = m_content.paragraphs.back();
    const SRichCharFormat format = ResolvedFormat();
    // Compares resolved formats, not groups, so "a{b}c" becomes the single run "abc".
    if (!paragraph.runs.empty() && paragraph.runs.back().format == format)
        paragraph.runs.back().text += ch;
    else
        paragraph.runs.push_back({ std::u16string(1, ch), format });
    return true;
}

bool CParser::AddCodePageByte(unsigned char byte)
{
    const SGroupState& state = m_stack.back();
    if (state.destination == Destination::Text) {
        // Must choose the font the same way as ResolvedFormat, or a byte would be decoded for one
        // font and shown in another.
        int number = state.fontNumber >= 0 ? state.fontNumber : m_defaultFont;
        auto it = m_fonts.find(number);
        // The symbol character set keeps its byte values.
        if (it != m_fonts.end() && it->second.charSet == 2)
            return AddText(char16_t(byte));
    }
    const char narrow = char(byte);
    const std::u16string wide = kavro::AnsiToUtf16(std::string_view(&narrow, 1));
    return AddText(wide.empty() ? u'?' : wide[0]);
}

bool CParser::EndParagraph()
{
    if (State().destination != Destination::Text)
        return true;
    if (++m_textUnits > m_limits.maxTextUnits)
        return Fail();
    SRichParagraph& paragraph = m_content.paragraphs.back();
    // The format in force at the paragraph's end applies to the whole paragraph, so \qc counts
    // even when it comes after the text.
    paragraph.format = m_paragraph;
    // The paragraph mark's format matters only for an empty paragraph; a
    // paragraph with text ends in the format of its last run.
    paragraph.endFormat = paragraph.runs.empty() ? ResolvedFormat() : paragraph.runs.back().format;
    // This may move the vector's storage, so the reference paragraph must not be used from here
    // on.
    m_content.paragraphs.emplace_back();
    m_content.paragraphs.back().format = m_paragraph;
    return true;
}

// After \uN the next unicodeSkip characters are the code-page fallback.
void CParser::SkipAfterUnicode()
{
    int skip = State().unicodeSkip;
    while (skip > 0 && !AtEnd()) {
        const char c = m_in[m_pos];
        // A brace ends the skip early and is left for Run; swallowing it would unbalance the group
        // stack.
        if (c == '{' || c == '}')
            return;
        // Raw line ends are not text in RTF, so they do not use up the count.
        if (c == '\r' || c == '\n') {
            ++m_pos;
            continue;
        }
        if (c == '\\') {
            if (m_pos + 1 < m_in.size() && m_in[m_pos + 1] == '\'') {
                m_pos = std::min(m_in.size(), m_pos + 4);
            } else {
                // A control word with its number and one closing space counts as a single
                // character, as does a backslash with one other symbol.
                ++m_pos;
                if (!AtEnd() && std::isalpha(static_cast<unsigned char>(m_in[m_pos]))) {
                    while (!AtEnd() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
                        ++m_pos;
                    if (!AtEnd() && m_in[m_pos] == '-')
                        ++m_pos;
                    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(m_in[m_pos])))
                        ++m_pos;
                    if (!AtEnd() && m_in[m_pos] == ' ')
                        ++m_pos;
                } else if (!AtEnd()) {
                    ++m_pos;
                }
            }
        } else {
            ++m_pos;
        }
        --skip;
    }
}

bool CParser::ReadControl()
{
    // m_in[m_pos] is the backslash.
    ++m_pos;
    // A lone backslash at the very end is accepted and ignored.
    if (AtEnd())
        return true;
    const char c = m_in[m_pos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
        ++m_pos;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            return AddText(char16_t(c));
        case '~':
            return AddText(u'\u00A0');
        case '_':
            return AddText(u'\u2011');
        case '-':
            return true;
        case '\r':
        case '\n':
            // A backslash before a raw line end means the same as \par.
            return EndParagraph();
        case '*':
            // An optional destination: skipped unless a known word follows.
            if (m_pos + 1 < m_in.size() && m_in[m_pos] == '\\') {
                // m_pos is already past the asterisk. Only the exact word pn is let through, and
                // Run then reads it as the next control word; the test on the third character
                // keeps longer words such as \pntext from matching.
                const std::string_view rest = m_in.substr(m_pos + 1);
                if (rest.substr(0, 2) == "pn" && (rest.size() < 3 || !std::isalpha((unsigned char)rest[2])))
                    return true;
            }
            // The rest of the group is dropped, nested groups included since they copy this state;
            // the closing brace brings back the outer destination.
            State().destination = Destination::Skip;
            return true;
        case '\'': {
            // With fewer than two bytes left nothing more is consumed here. Two bytes that are not
            // both hex digits are consumed and dropped. A good pair such as \'e9 gives 14 * 16 + 9
            // = 233.
            if (m_pos + 1 >= m_in.size())
                return true;
            const int high = HexDigitValue(m_in[m_pos]);
            const int low = HexDigitValue(m_in[m_pos + 1]);
            m_pos += 2;
            if (high < 0 || low < 0)
                return true;
            return AddCodePageByte(static_cast<unsigned char>(high * 16 + low));
        }
        default:
            return true;
        }
    }
    const size_t start = m_pos;
    while (!AtEnd() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
        ++m_pos;
    // The whole word is consumed but only 32 characters are kept. The words ControlWord knows are
    // shorter, so a cut word matches none of them.
    const std::string_view word = m_in.substr(start, std::min<size_t>(m_pos - start, 32));
    bool hasParam = false;
    bool negative = false;
    std::int64_t value = 0;
    // A minus sign belongs to the number only when a digit follows; otherwise it stays in the
    // input as text.
    if (!AtEnd() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size()
        && std::isdigit(static_cast<unsigned char>(m_in[m_pos + 1]))) {
        negative = true;
        ++m_pos;
    }
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
        hasParam = true;
        // The value stops growing here while its digits are still consumed, so a very long number
        // can neither overflow 64 bits nor leak into the text.
        if (value < 100000000000LL)
            value = value * 10 + (m_in[m_pos] - '0');
        ++m_pos;
    }
    // One space only ends the control word; a second one is text.
    if (!AtEnd() && m_in[m_pos] == ' ')
        ++m_pos;
    // The lower bound is one above the smallest int, so the result can be negated without
    // overflow.
    value = std::clamp<std::int64_t>(negative ? -value : value, INT32_MIN + 1, INT32_MAX);
    return ControlWord(word, hasParam, int(value));
}

// The order of the tests matters. The font and colour tables take their words first, then skipped
// groups ignore theirs, then bullet words are tried, and only what is left acts on the text. A
// word matched nowhere changes nothing, so its group's text is kept. False is returned only when a
// limit is exceeded.
bool CParser::ControlWord(std::string_view word, bool hasParam, int param)
{
    SGroupState& state = State();
    // Toggle words: \b and \b1 switch on, \b0 switches off.
    const bool on = !hasParam || param != 0;
    const Destination destination = state.destination;

    // \binN: N bytes of binary data follow, whatever the destination.
    if (word == "bin") {
        // Binary data may contain braces and backslashes, so it has to be jumped over even in
        // skipped groups. The jump is cut to the bytes that remain.
        m_pos += std::min<size_t>(size_t(std::max(param, 0)), m_in.size() - m_pos);
        return true;
    }

    if (destination == Destination::FontTable) {
        if (word == "f") {
            // Here \f opens a table entry and discards an unfinished one; in the text the same
            // word selects a font.
            m_fontNumberBeingRead = param;
            m_fontBeingRead = SFontEntry {};
        } else if (word == "fcharset") {
            m_fontBeingRead.charSet = BYTE(std::clamp(param, 0, 255));
        } else if (word == "fnil" || word == "froman" || word == "fswiss" || word == "fmodern" || word == "fscript"
            || word == "fdecor" || word == "ftech" || word == "fbidi") {
            // The family fills the high four bits and \fprq the low four, each keeping the other's
            // part, so they may come in either order: \fswiss with \fprq2 gives 0x22.
            static const std::pair<std::string_view, BYTE> families[]
                = { { "fnil", 0x00 }, { "froman", 0x10 }, { "fswiss", 0x20 }, { "fmodern", 0x30 }, { "fscript", 0x40 },
                      { "fdecor", 0x50 }, { "ftech", 0x00 }, { "fbidi", 0x00 } };
            for (const auto& [name, family] : families)
                if (word == name)
                    m_fontBeingRead.pitchAndFamily = BYTE((m_fontBeingRead.pitchAndFamily & 0x0F) | family);
        } else if (word == "fprq") {
            m_fontBeingRead.pitchAndFamily = BYTE((m_fontBeingRead.pitchAndFamily & 0xF0) | (param & 0x0F));
        }
        return true;
    }
    if (destination == Destination::ColourTable) {
        const int component = std::clamp(param, 0, 255);
        if (word == "red")
            m_red = component, m_colourHasComponent = true;
        else if (word == "green")
            m_green = component, m_colourHasComponent = true;
        else if (word == "blue")
            m_blue = component, m_colourHasComponent = true;
        return true;
    }
    if (destination == Destination::Skip)
        return true;

    // Bullets are paragraph properties, read also inside list groups.
    if (word == "pn") {
        state.destination = Destination::ListText;
        return true;
    }
    if (word == "pnlvlblt") {
        // Written to the paragraph format, so the bullet outlives the list group and lasts until
        // \pard.
        m_paragraph.bullets = true;
        return true;
    }
    // Without this, an indent inside a list group would reach m_paragraph and stay after the group
    // closed.
    if (destination == Destination::ListText)
        return true;

    if (word == "fonttbl") {
        state.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        state.destination = Destination::ColourTable;
    } else if (word == "pntext" || word == "stylesheet" || word == "info" || word == "pict" || word == "object"
        || word == "header" || word == "footer" || word == "headerl" || word == "headerr" || word == "footerl"
        || word == "footerr" || word == "footnote" || word == "fldinst" || word == "listtable"
        || word == "listoverridetable" || word == "themedata" || word == "colorschememapping" || word == "latentstyles"
        || word == "datastore" || word == "xmlnstbl" || word == "rsidtbl" || word == "generator" || word == "filetbl"
        || word == "revtbl" || word == "bkmkstart" || word == "bkmkend") {
        state.destination = Destination::Skip;
    } else if (word == "deff") {
        m_defaultFont = param;
    } else if (word == "plain") {
        ResetCharFormat();
    } else if (word == "f") {
        state.fontNumber = param;
    } else if (word == "fs") {
        // \fs counts half points, which are 10 twips each: \fs24 gives 240 twips, or 12 points. A
        // missing, zero or negative size leaves the height as it was.
        if (hasParam && param > 0)
            state.format.heightTwips = std::min(param, 3276) * 10;
    } else if (word == "b") {
        state.format.bold = on;
    } else if (word == "i") {
        state.format.italic = on;
    } else if (word == "ul" || word == "uld" || word == "ulw" || word == "uldb" || word == "uldash" || word == "ulth") {
        state.format.underline = on;
    } else if (word == "ulnone") {
        state.format.underline = false;
    } else if (word == "strike") {
        state.format.strikeOut = on;
    } else if (word == "cf") {
        state.colourIndex = std::max(param, 0);
    } else if (word == "up") {
        state.format.offsetTwips = std::clamp(hasParam ? param : 6, 0, 3276) * 10;
    } else if (word == "dn") {
        state.format.offsetTwips = -std::clamp(hasParam ? param : 6, 0, 3276) * 10;
    } else if (word == "uc") {
        state.unicodeSkip = std::clamp(param, 0, 8);
    } else if (word == "u") {
        if (!AddText(char16_t(std::uint16_t(param < 0 ? param + 65536 : param))))
            return false;
        SkipAfterUnicode();
    } else if (word == "par") {
        return EndParagraph();
    } else if (word == "line") {
        return AddText(u'\v');
    } else if (word == "tab") {
        return AddText(u'\t');
    } else if (word == "emdash") {
        return AddText(u'\u2014');
    } else if (word == "endash") {
        return AddText(u'\u2013');
    } else if (word == "bullet") {
        return AddText(u'\u2022');
    } else if (word == "lquote") {
        return AddText(u'\u2018');
    } else if (word == "rquote") {
        return AddText(u'\u2019');
    } else if (word == "ldblquote") {
        return AddText(u'\u201C');
    } else if (word == "rdblquote") {
        return AddText(u'\u201D');
    } else if (word == "pard") {
        // Clears bullets and tab stops too, which no other word here removes.
        m_paragraph = SRichParaFormat {};
    } else if (word == "ql" || word == "qd") {
        m_paragraph.alignment = PFA_LEFT;
    } else if (word == "qc") {
        m_paragraph.alignment = PFA_CENTER;
    } else if (word == "qr") {
        m_paragraph.alignment = PFA_RIGHT;
    } else if (word == "qj") {
        m_paragraph.alignment = PFA_JUSTIFY;
    } else if (word == "li") {
        // The same bounds hold for \fi, so startIndent + firstLineOffset always fits an int.
        m_paragraph.startIndent = std::clamp(param, -0x7FFFFF, 0x7FFFFF);
    } else if (word == "ri") {
        m_paragraph.rightIndent = std::clamp(param, -0x7FFFFF, 0x7FFFFF);
    } else if (word == "fi") {
        m_paragraph.firstLineOffset = std::clamp(param, -0x7FFFFF, 0x7FFFFF);
    } else if (word == "tx") {
        // Tab stops over the limit are dropped without failing the read, unlike fonts and colours.
        // They stay in file order, unsorted.
        if (m_paragraph.tabs.size() < m_limits.maxTabStops)
            m_paragraph.tabs.push_back(std::clamp(param, 0, 0xFFFFFF));
    }
    return true;
}

std::optional<CRichTextContent> CParser::Run()
{
    if (m_in.size() > m_limits.maxBytes || !CRtfReader::LooksLikeRtf(m_in))
        return std::nullopt;
    while (!AtEnd() && m_in[m_pos] != '{')
        ++m_pos;
    // Depth is checked before each push, so the stack stays within this reservation.
    m_stack.reserve(size_t(std::max(m_limits.maxDepth, 1)) + 1);
    bool started = false;
    while (!AtEnd() && !m_failed) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            if (int(m_stack.size()) >= m_limits.maxDepth)
                return std::nullopt;
            if (m_stack.empty()) {
                m_stack.emplace_back();
                // Needs the state just pushed, and gives the outermost group the RTF default
                // height.
                ResetCharFormat();
            } else {
                m_stack.push_back(m_stack.back());
            }
            started = true;
        } else if (c == '}') {
            ++m_pos;
            if (m_stack.empty())
                break;
            // A font entry closed without its semicolon still counts.
            if (m_stack.back().destination == Destination::FontTable && !m_fontBeingRead.face.empty()
                && m_stack.size() >= 2 && m_stack[m_stack.size() - 2].destination == Destination::FontTable) {
                if (!AddText(u';'))
                    return std::nullopt;
            }
            m_stack.pop_back();
            // The outermost brace ends the document, and bytes after it are ignored. Input that
            // runs out with groups still open is accepted as well.
            if (m_stack.empty())
                break;
        } else if (c == '\\') {
            if (!ReadControl())
                return std::nullopt;
        } else if (c == '\r' || c == '\n' || c == '\0') {
            ++m_pos;
        } else {
            ++m_pos;
            if (!AddCodePageByte(static_cast<unsigned char>(c)))
                return std::nullopt;
        }
    }
    if (m_failed || !started)
        return std::nullopt;
    // The last paragraph takes the paragraph format in force at the end; a
    // trailing \par leaves an empty last paragraph, which rich-edit controls
    // show as the final paragraph mark: drop it when the text has more.
    m_content.paragraphs.back().format = m_paragraph;
    if (!m_content.paragraphs.back().runs.empty())
        m_content.paragraphs.back().endFormat = m_content.paragraphs.back().runs.back().format;
    // "a\par" has left two paragraphs, "a" and an empty one, and ends up with one. A document
    // without text keeps its single empty paragraph.
    if (m_content.paragraphs.size() > 1 && m_content.paragraphs.back().runs.empty())
        m_content.paragraphs.pop_back();
    m_content.Normalise();
    return m_content;
}

} // namespace

// Looks only at the opening, after blanks and line ends, so passing does not mean that Read will
// succeed. Empty or blank input gives false.
bool CRtfReader::LooksLikeRtf(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.substr(i, 5) == "{\\rtf";
}

std::optional<CRichTextContent> CRtfReader::Read(std::string_view rtf, const SRtfReadLimits& limits)
{
    return CParser(rtf, limits).Run();
}
