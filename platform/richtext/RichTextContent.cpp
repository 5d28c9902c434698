/*
 * Builds, flattens and tidies rich text held as paragraphs of formatted runs. Append extends the
 * last paragraph and opens a new one at each line end, so the paragraph list must not be empty
 * when it is called. Normalise restores that state if a caller has cleared the list.
 */
#include "platform/richtext/RichTextContent.h"

std::u16string SRichParagraph::Text() const
{
    std::u16string text;
    for (const SRichRun& run : runs)
        text += run.text;
    return text;
}

void CRichTextContent::Append(std::u16string_view text, const SRichCharFormat& format)
{
    size_t start = 0;
    // With "a\r\nb" the first pass adds "a", opens a paragraph and steps over both line-end
    // characters to start = 3; the second adds "b" and stops.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        const std::u16string_view piece = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        SRichParagraph& paragraph = paragraphs.back();
        if (!piece.empty()) {
            if (!paragraph.runs.empty() && paragraph.runs.back().format == format)
                paragraph.runs.back().text += piece;
            else
                paragraph.runs.push_back({ std::u16string(piece), format });
        }
        if (end == std::u16string_view::npos)
            break;
        paragraph.endFormat = format;
        // The new paragraph is filled before push_back, which may move the vector's storage and
        // leave the reference named paragraph dangling.
        SRichParagraph next;
        next.format = paragraph.format;
        next.endFormat = format;
        paragraphs.push_back(std::move(next));
        // CR LF is one paragraph end.
        if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

std::u16string CRichTextContent::PlainText() const
{
    std::u16string text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            text += u'\r';
        text += paragraphs[i].Text();
    }
    return text;
}

void CRichTextContent::Normalise()
{
    if (paragraphs.empty())
        paragraphs.emplace_back();
    for (SRichParagraph& paragraph : paragraphs) {
        std::vector<SRichRun> merged;
        for (SRichRun& run : paragraph.runs) {
            // Dropping empty runs first lets the runs on either side of one meet and merge.
            if (run.text.empty())
                continue;
            if (!merged.empty() && merged.back().format == run.format)
                merged.back().text += run.text;
            else
                merged.push_back(std::move(run));
        }
        paragraph.runs = std::move(merged);
    }
}
