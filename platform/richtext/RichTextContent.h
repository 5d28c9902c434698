#pragma once
// Rich text as the RTF reader gives it and the writer takes it: paragraphs of
// runs, each run one character format. GUI-free; the rich-edit control turns
// it into its text document and back.

#include "platform/base/WinTypes.h"
#include "platform/richtext/RichEditFormats.h"

#include <string>
#include <vector>

// Character format of a run. Sizes are in twips (1/20 point).
struct SRichCharFormat {
    std::u16string face = u"Arial";
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    int heightTwips = 200;
    int offsetTwips = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool autoColour = true; // no colour of its own: the window text colour
    COLORREF colour = 0;

    bool operator==(const SRichCharFormat&) const = default;
};

// Paragraph format. Indents in twips; the first line starts at
// startIndent + firstLineOffset.
struct SRichParaFormat {
    WORD alignment = PFA_LEFT;
    int startIndent = 0;
    int rightIndent = 0;
    int firstLineOffset = 0;
    bool bullets = false;
    std::vector<int> tabs;

    bool operator==(const SRichParaFormat&) const = default;
};

struct SRichRun {
    std::u16string text; // U+000B is a line break inside the paragraph, U+0009 a tab
    SRichCharFormat format;

    bool operator==(const SRichRun&) const = default;
};

struct SRichParagraph {
    SRichParaFormat format;
    std::vector<SRichRun> runs;
    // Format of the paragraph mark: an empty paragraph keeps its size and face.
    SRichCharFormat endFormat;

    std::u16string Text() const;
    bool operator==(const SRichParagraph&) const = default;
};

class CRichTextContent {
public:
    // Always at least one paragraph (an empty text is one empty paragraph).
    std::vector<SRichParagraph> paragraphs { SRichParagraph {} };

    // Adds text in the format; '\r' or '\n' starts a new paragraph with the same
    // paragraph format. Neighbouring runs of one format merge.
    void Append(std::u16string_view text, const SRichCharFormat& format);
    // The text with paragraphs separated by '\r'.
    std::u16string PlainText() const;
    // Drops empty runs and merges neighbours of one format.
    void Normalise();

    bool operator==(const CRichTextContent&) const = default;
};
