/*
 * Turns a CRichTextContent into one RTF string in two passes over the paragraphs: the first fills
 * the font and colour tables, the second writes paragraph properties, format changes and text. The
 * tables must be complete before the body starts, because they stand ahead of it in the output and
 * the body refers to their entries by index. Control words and text share a flag that tells
 * whether a separating space is due. Plain text takes the same path once it is wrapped in a
 * content of its own.
 */
#include "platform/richtext/RtfWriter.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Two formats share a font table entry only when all three fields match; the entry's position in
// m_fonts is its \f number.
struct SFontKey {
    std::u16string face;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    bool operator==(const SFontKey&) const = default;
};

const char* FamilyWord(BYTE pitchAndFamily)
{
    // The low four bits are masked off, so 0x22 still selects \fswiss.
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return "\\froman";
    case 0x20:
        return "\\fswiss";
    case 0x30:
        return "\\fmodern";
    case 0x40:
        return "\\fscript";
    case 0x50:
        return "\\fdecor";
    default:
        return "\\fnil";
    }
}

// One object serves one document: the colours and the current format start fresh by construction,
// and Write makes a new CWriter for each call.
class CWriter {
public:
    std::string Run(const CRichTextContent& content);

private:
    void Word(const char* word, int param) { Word(word + std::to_string(param)); }
    void Word(const std::string& word)
    {
        m_out += word;
        m_needDelimiter = true;
    }
    void Text(std::u16string_view text);
    void Char(char16_t ch);
    void Format(const SRichCharFormat& format);
    int FontIndex(const SRichCharFormat& format);
    int ColourIndex(const SRichCharFormat& format) const;

    std::string m_out;
    // True while the output ends in a control word that plain text would run into: after "\b", the
    // text "old" must go out as " old", or a reader would see the word "\bold".
    bool m_needDelimiter = false;
    std::vector<SFontKey> m_fonts;
    std::vector<COLORREF> m_colours;
    // False until the first Format call; m_current then holds defaults that were never written, so
    // nothing may be compared with it.
    bool m_haveFormat = false;
    SRichCharFormat m_current;
};

// Run's first pass calls this just to add entries. In the body each format is already present, so
// the table that was written earlier no longer grows.
int CWriter::FontIndex(const SRichCharFormat& format)
{
    const SFontKey key { format.face, format.charSet, format.pitchAndFamily };
    auto it = std::find(m_fonts.begin(), m_fonts.end(), key);
    if (it != m_fonts.end())
        return int(it - m_fonts.begin());
    m_fonts.push_back(key);
    return int(m_fonts.size() - 1);
}

// Index 0 means automatic colour, so stored colours count from 1: with red and blue in the table,
// blue gives 2. The mask must match the one used when Run stores colours.
int CWriter::ColourIndex(const SRichCharFormat& format) const
{
    if (format.autoColour)
        return 0;
    auto it = std::find(m_colours.begin(), m_colours.end(), format.colour & 0xFFFFFF);
    return it == m_colours.end() ? 0 : int(it - m_colours.begin()) + 1;
}

void CWriter::Format(const SRichCharFormat& format)
{
    const SRichCharFormat& was = m_current;
    const bool all = !m_haveFormat;
    const int font = FontIndex(format);
    if (all || FontIndex(was) != font)
        Word("\\f", font);
    // Twips to half points: 240 twips become \fs24. The lower bound keeps a height of 0 from being
    // written as \fs0.
    const int halfPoints = std::max(1, int(std::lround(format.heightTwips / 10.0)));
    if (all || std::lround(was.heightTwips / 10.0) != halfPoints)
        Word("\\fs", halfPoints);
    if (all || ColourIndex(was) != ColourIndex(format))
        Word("\\cf", ColourIndex(format));
    // In the first format only effects that are on need a word, since a document starts with them
    // off; later each change in either direction is written.
    if (all ? format.bold : was.bold != format.bold)
        Word(format.bold ? "\\b" : "\\b0");
    if (all ? format.italic : was.italic != format.italic)
        Word(format.italic ? "\\i" : "\\i0");
    if (all ? format.underline : was.underline != format.underline)
        Word(format.underline ? "\\ul" : "\\ulnone");
    if (all ? format.strikeOut : was.strikeOut != format.strikeOut)
        Word(format.strikeOut ? "\\strike" : "\\strike0");
    if (all ? format.offsetTwips != 0 : was.offsetTwips != format.offsetTwips) {
        const int halfPoints = int(std::lround(std::abs(format.offsetTwips) / 10.0));
        Word(format.offsetTwips < 0 ? "\\dn" : "\\up", halfPoints);
    }
    m_current = format;
    m_haveFormat = true;
}

void CWriter::Char(char16_t ch)
{
    char hex[8];
    switch (ch) {
    case u'\\':
    case u'{':
    case u'}':
        m_out += '\\';
        m_out += char(ch);
        // The backslash of the escape ends any control word before it, and the escape is complete
        // in itself, so no space is due on either side.
        m_needDelimiter = false;
        return;
    case u'\t':
        Word("\\tab");
        return;
    case u'\v':
    case u'\u2028':
        Word("\\line");
        return;
    default:
        break;
    }
    // Other control characters are dropped; paragraph ends come from the content's structure, not
    // from characters.
    if (ch < 0x20)
        return;
    if (ch < 0x80) {
        // The reader swallows one space after a control word, so text that itself begins with a
        // space gets two here and keeps its own.
        if (m_needDelimiter)
            m_out += ' ';
        m_out += char(ch);
        m_needDelimiter = false;
        return;
    }
    const std::string narrow = kavro::Utf16ToAnsi(std::u16string_view(&ch, 1));
    // A real '?' was written above with the other characters below 0x80, so one here is taken to
    // mean that the code page lacks the character.
    if (narrow.size() == 1 && narrow[0] != '?') {
        std::snprintf(hex, sizeof hex, "\\'%02x", unsigned(static_cast<unsigned char>(narrow[0])));
        m_out += hex;
        m_needDelimiter = false;
        return;
    }
    // \uc1: one '?' follows for readers without Unicode.
    Word("\\u", int(static_cast<std::int16_t>(ch)));
    // The '?' also ends the number, so no space is needed. The number is a signed 16-bit value:
    // U+F0B7 is 61623 and goes out as -3913.
    m_out += '?';
    m_needDelimiter = false;
}

void CWriter::Text(std::u16string_view text)
{
    for (char16_t ch : text)
        Char(ch);
}

std::string CWriter::Run(const CRichTextContent& content)
{
    // Tables first, from every format the text uses.
    m_fonts.clear();
    for (const SRichParagraph& paragraph : content.paragraphs) {
        for (const SRichRun& run : paragraph.runs) {
            FontIndex(run.format);
            if (!run.format.autoColour
                && std::find(m_colours.begin(), m_colours.end(), run.format.colour & 0xFFFFFF) == m_colours.end())
                m_colours.push_back(run.format.colour & 0xFFFFFF);
        }
        // An empty paragraph is written in its end format, so that format needs table entries too.
        FontIndex(paragraph.endFormat);
        if (!paragraph.endFormat.autoColour
            && std::find(m_colours.begin(), m_colours.end(), paragraph.endFormat.colour & 0xFFFFFF) == m_colours.end())
            m_colours.push_back(paragraph.endFormat.colour & 0xFFFFFF);
    }
    std::string body;
    m_out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        m_out += "{\\f" + std::to_string(i) + FamilyWord(m_fonts[i].pitchAndFamily) + "\\fcharset"
            + std::to_string(m_fonts[i].charSet);
        // Without a space the face name would run into the \fcharset number. Going through Text
        // also escapes special characters in the name.
        m_needDelimiter = true;
        Text(m_fonts[i].face);
        m_out += ";}";
    }
    m_out += "}\r\n";
    if (!m_colours.empty()) {
        // The lone ';' is the empty entry 0, the automatic colour that ColourIndex returns as 0.
        m_out += "{\\colortbl ;";
        for (COLORREF c : m_colours)
            m_out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue"
                + std::to_string(GetBValue(c)) + ";";
        m_out += "}\r\n";
    }
    m_out += "\\viewkind4\\uc1";
    m_needDelimiter = true;
    for (const SRichParagraph& paragraph : content.paragraphs) {
        const SRichParaFormat& para = paragraph.format;
        // \pard resets the paragraph properties, so only those that differ from the defaults
        // follow. It leaves the character format alone, which is why m_current carries over from
        // one paragraph to the next.
        Word("\\pard");
        if (para.bullets) {
            m_out += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}";
            m_needDelimiter = false;
        }
        switch (para.alignment) {
        case PFA_CENTER:
            Word("\\qc");
            break;
        case PFA_RIGHT:
            Word("\\qr");
            break;
        case PFA_JUSTIFY:
            Word("\\qj");
            break;
        default:
            break;
        }
        if (para.startIndent)
            Word("\\li", para.startIndent);
        if (para.rightIndent)
            Word("\\ri", para.rightIndent);
        if (para.firstLineOffset)
            Word("\\fi", para.firstLineOffset);
        for (int tab : para.tabs)
            Word("\\tx", tab);
        for (const SRichRun& run : paragraph.runs) {
            Format(run.format);
            Text(run.text);
        }
        // With no run to carry a format, the end format is written so that a blank line keeps its
        // height.
        if (paragraph.runs.empty())
            Format(paragraph.endFormat);
        Word("\\par");
        m_out += "\r\n";
        m_needDelimiter = false;
    }
    m_out += "}";
    return m_out;
}

} // namespace

std::string CRtfWriter::Write(const CRichTextContent& content) { return CWriter().Run(content); }

std::string CRtfWriter::PlainTextToRtf(std::u16string_view text, const SRichCharFormat& format)
{
    CRichTextContent content;
    // Relies on a new content already holding a paragraph. If the text adds no run, this is the
    // format Run writes.
    content.paragraphs.back().endFormat = format;
    content.Append(text, format);
    return Write(content);
}
