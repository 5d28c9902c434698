/*
 * Turns a rich-edit control's layout into lines and runs by walking its text one index at a time.
 * LayoutRichText chooses between two modes of the same CLayoutWalk, and one right-to-left
 * character anywhere sends the whole text through the right-to-left mode. At each index the walk
 * selects the character to read its format, asks for its position, and then extends the open run,
 * closes it or opens a new one. Widths come from differences between positions, not from measuring
 * glyphs. The walk moves the control's selection and does not put it back.
 */
#include "capture/richtext/RichTextLayout.h"

#include "capture/richtext/RenderedStr.h"

#include "platform/gdiplus/Font.h"
#include "platform/richtext/RichEditCtrl.h"

#include <QChar>
#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>

bool IsRightToLeftChar(char16_t ch)
{
    // DirR covers Hebrew and DirAL Arabic letters. Digits and spaces have classes of their own and
    // do not count, even inside right-to-left text.
    const QChar::Direction direction = QChar(ch).direction();
    return direction == QChar::DirR || direction == QChar::DirAL;
}

bool ContainsRightToLeftText(std::u16string_view text)
{
    for (char16_t ch : text)
        if (IsRightToLeftChar(ch))
            return true;
    return false;
}

std::unique_ptr<Gdiplus::Font> CreateRunFont(
    Gdiplus::Graphics&, const CHARFORMATW& format, float dpiY, float pageScale, float* ascent)
{
    // Heights are in twips, 1440 to the inch, and the pixel size is rounded down: 200 twips at 96
    // dpi give 13.33, so 13 pixels.
    const int pixels = int(std::abs(format.yHeight) * dpiY / 1440.0f);
    const float emSize = std::floor(float(pixels) * pageScale);
    // The effect bits can serve as the GDI+ style because bold, italic and underline have the
    // values 1, 2 and 4 in both. Other effects, such as strikeout, are masked off.
    const int style = int(format.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE));
    auto font = std::make_unique<Gdiplus::Font>(format.szFaceName, emSize, style, Gdiplus::UnitPixel);
    // The ascent is written even when the font could not be made, as 0, so the caller has a
    // defined value beside the null result.
    if (ascent)
        *ascent = font->GetLastStatus() == Gdiplus::Ok ? float(QFontMetricsF(font->ToQFont()).ascent()) : 0.0f;
    if (font->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return font;
}

namespace {

// One walk over the control's lines; the right-to-left walk differs only
// where the flag says.
class CLayoutWalk {
public:
    // Positions and heights are divided by the divisor, so zero or a negative value is replaced by
    // 1.
    CLayoutWalk(CRichEditCtrl& edit, RenderedStr& target, double sizeFactor, double divisor, bool rightToLeft)
        : m_edit(edit)
        , m_target(target)
        , m_sizeFactor(sizeFactor)
        , m_divisor(divisor > 0 ? divisor : 1.0)
        , m_rightToLeft(rightToLeft)
        , m_dpi(CRichEditCtrl::ScreenDpi())
    {
    }

    void Run();

private:
    struct SPos {
        int x = 0, y = 0;
    };

    SPos PositionOf(long index)
    {
        // Truncating each position, not each width, keeps rounding from adding up: the differences
        // along a run cancel out to its end position minus its start position.
        const CPoint p = m_edit.PosFromChar(index);
        return { int(p.x / m_divisor), int(p.y / m_divisor) };
    }
    CHARFORMATW FormatOfSelection()
    {
        CHARFORMATW cf;
        m_edit.GetSelectionCharFormat(cf);
        // Every format read passes through here, so SameRunFormat compares heights scaled alike.
        // Clearing the automatic-colour flag keeps it from splitting runs that are otherwise
        // equal.
        cf.yHeight = LONG(cf.yHeight * m_sizeFactor / m_divisor);
        cf.dwEffects &= ~CFE_AUTOCOLOR;
        return cf;
    }
    std::unique_ptr<RenderedSubStr> NewRun(int start, SPos pos, const CHARFORMATW& format, bool placeholder)
    {
        auto run = std::make_unique<RenderedSubStr>();
        run->m_startIndex = start;
        run->m_format = format;
        run->m_pixelHeight = int(format.yHeight * m_dpi / 1440);
        // Current and base values start out equal, which makes the fresh layout the unscaled state
        // that SetScale works from.
        run->m_x = run->m_baseX = float(pos.x);
        run->m_y = run->m_baseY = float(pos.y);
        run->m_baseFormatHeight = format.yHeight;
        run->m_basePixelHeight = run->m_pixelHeight;
        run->m_lastX = pos.x;
        run->m_lastY = pos.y;
        if (placeholder) {
            run->m_text = u" ";
            run->m_width = pos.x;
            run->m_baseWidth = pos.x;
        }
        return run;
    }
    std::u16string Slice(const RenderedSubStr& run, int end) const
    {
        // The end index is inclusive: start 3 and end 5 give three characters. An end before the
        // start gives an empty text.
        if (end < run.m_startIndex)
            return {};
        return m_lineText.substr(size_t(run.m_startIndex), size_t(end - run.m_startIndex + 1));
    }
    void Finish(int end, SPos pos);
    void FinishByWrap(int end);
    void ParagraphFormat(RenderedLine& line);
    void StartRun(int i, SPos pos, const CHARFORMATW& format);
    bool LineEnd(char16_t ch) const { return ch == u'\n' || ch == u'\r' || ch == 0 || ch == u'\v'; }
    // Reading past the text gives 0, which LineEnd accepts, so the step at i == textLength closes
    // a line that has no break character of its own.
    char16_t CharAt(int i) const { return i < int(m_lineText.size()) ? m_lineText[size_t(i)] : 0; }

    CRichEditCtrl& m_edit;
    RenderedStr& m_target;
    double m_sizeFactor;
    double m_divisor;
    bool m_rightToLeft;
    int m_dpi;

    std::unique_ptr<RenderedLine> m_line;
    std::unique_ptr<RenderedSubStr> m_run; // the open run
    std::u16string m_lineText;
    // Index of the line's first character in the whole text. Run indices such as m_startIndex
    // count from here, so this is added before the control is asked about them.
    long m_lineStart = 0;
    // Set when a line ends by wrapping and handed to the next RenderedLine, which Draw then groups
    // with the one before it.
    bool m_continuation = false;
};

void CLayoutWalk::Finish(int end, SPos pos)
{
    RenderedSubStr& run = *m_run;
    run.m_text = Slice(run, end);
    if (m_rightToLeft) {
        const bool rtl = ContainsRightToLeftText(run.m_text);
        if (rtl && run.m_text.size() >= 2) {
            // Right-to-left text starts, seen from the left, at its last character.
            const SPos last = PositionOf(m_lineStart + end);
            run.m_x = run.m_baseX = float(last.x);
            run.m_y = run.m_baseY = float(last.y);
        }
    }
    // pos is where the character after the run stands, so this adds the last character's advance.
    // Characters at x 10, 18 and 26 with the next at 34 have collected 16 so far and end at 24.
    run.m_width += pos.x - run.m_lastX;
    run.m_baseWidth = run.m_width;
    // Moving the pointer out also leaves m_run null, which Run reads as no open run.
    m_line->m_runs.push_back(std::move(m_run));
}

// Closes a run at a wrap, where Finish would subtract positions on two different lines. Five
// characters have four known advances: a width of 40 gets 40 / 4 = 10 more and becomes 50. A
// single character has no advance to average and gains nothing.
void CLayoutWalk::FinishByWrap(int end)
{
    RenderedSubStr& run = *m_run;
    run.m_text = Slice(run, end);
    const int n = int(run.m_text.size());
    // The last character's right neighbour is on the next line: add an average
    // advance for it.
    if (n > 1)
        run.m_width += int(std::floor(double(run.m_width) / (n - 1)));
    run.m_baseWidth = run.m_width;
    if (m_rightToLeft && ContainsRightToLeftText(run.m_text)) {
        const SPos last = PositionOf(m_lineStart + end);
        run.m_x = run.m_baseX = float(last.x);
        run.m_y = run.m_baseY = float(last.y);
    }
    m_line->m_runs.push_back(std::move(m_run));
}

void CLayoutWalk::ParagraphFormat(RenderedLine& line)
{
    PARAFORMAT2 pf;
    // The control answers for the current selection, so a character of this line must be selected
    // before the call, as Run does.
    m_edit.GetParaFormat(pf);
    // One bullet an item, as the editor shows it: only the line that begins the paragraph has
    // it, not the lines the editor wrapped (at a space or inside a word) nor those after a line
    // break within the paragraph.
    const bool paragraphStarts = m_lineStart == 0 || m_edit.GetTextRange(m_lineStart - 1, m_lineStart) == u"\r";
    if (pf.wNumbering != 0 && paragraphStarts)
        line.m_bullet = 1;
    line.m_alignment = pf.wAlignment == PFA_RIGHT ? 2 : pf.wAlignment == PFA_CENTER ? 1 : 0;
    line.m_startIndent = pf.dxStartIndent;
}

void CLayoutWalk::StartRun(int i, SPos pos, const CHARFORMATW& format)
{
    // The open run joins m_runs only when it is closed, so an empty list means this is the line's
    // first run. The line takes the format of its tallest run, the earlier one on a tie: heights
    // 200, 280 and 240 leave it with 280.
    const bool first = m_line->m_runs.empty();
    m_run = NewRun(i, pos, format, false);
    if (first) {
        ParagraphFormat(*m_line);
        m_line->m_lineFormat = format;
    } else if (format.yHeight > m_line->m_lineFormat.yHeight) {
        m_line->m_lineFormat = format;
    }
}

void CLayoutWalk::Run()
{
    const long length = m_edit.GetTextLength();
    if (length < 1) {
        m_target.SetSourceText(u"");
        return;
    }
    const std::string rtf = m_edit.StreamOut(SF_RTF);
    // This also clears the target's lines, so it has to come before the loop adds new ones.
    m_target.SetSourceText(std::u16string(rtf.begin(), rtf.end()));
    const int lineCount = m_edit.GetLineCount();
    for (int n = 0; n < lineCount; ++n) {
        m_line = std::make_unique<RenderedLine>();
        m_line->m_continuation = m_continuation;
        m_continuation = false;
        m_lineStart = m_edit.LineIndex(n);
        // The whole line: a line longer than 255 characters is laid out whole.
        m_lineText = m_edit.GetLine(n);
        if (m_rightToLeft)
            m_line->m_rightToLeft = ContainsRightToLeftText(m_lineText);
        m_run.reset();
        bool previousRightToLeft = false;
        const int textLength = int(m_lineText.size());
        for (int i = 0; i <= textLength; ++i) {
            const long absolute = m_lineStart + i;
            const char16_t ch = CharAt(i);
            // The control put this character on another line, so the open run ends at the
            // character before it and the next line becomes a continuation.
            if (m_run && m_edit.LineFromChar(absolute) != n && i < textLength + 1 && absolute <= length) {
                FinishByWrap(i - 1);
                m_continuation = true;
                break;
            }
            m_edit.SetSel(absolute, absolute + 1);
            const SPos pos = PositionOf(absolute);
            // White space with no run open starts none; the gap survives only as the x position of
            // the next run.
            if ((ch == u' ' || ch == u'\t') && !m_run)
                continue;
            const CHARFORMATW format = FormatOfSelection();
            const bool underlined = format.dwEffects & CFE_UNDERLINE;

            if (m_rightToLeft) {
                const bool rtl = IsRightToLeftChar(ch);
                // In this mode a space or tab closes the run even when underlined, so each word is
                // placed by itself.
                if ((ch == u' ' || ch == u'\t') && m_run) {
                    Finish(i - 1, pos);
                    previousRightToLeft = rtl;
                    continue;
                }
                if (LineEnd(ch)) {
                    if (m_run) {
                        const bool runRtl = ContainsRightToLeftText(Slice(*m_run, i - 1));
                        // A left-to-right run, or one of a single character, keeps its start and
                        // takes the distance between its ends, divided once. The distance is
                        // absolute because x can fall as the index grows. Longer right-to-left
                        // runs go to Finish, which moves the start to the last character.
                        if (!runRtl || i - 1 - m_run->m_startIndex < 1) {
                            const CPoint end = m_edit.PosFromChar(absolute);
                            const CPoint start = m_edit.PosFromChar(m_lineStart + m_run->m_startIndex);
                            m_run->m_text = Slice(*m_run, i - 1);
                            m_run->m_width = int(std::abs(end.x - start.x) / m_divisor);
                            m_run->m_baseWidth = m_run->m_width;
                            m_line->m_runs.push_back(std::move(m_run));
                        } else {
                            Finish(i - 1, pos);
                        }
                    } else {
                        m_line->m_runs.push_back(NewRun(i, pos, format, true));
                        m_line->m_placeholder = true;
                        if (m_line->m_runs.size() == 1) {
                            ParagraphFormat(*m_line);
                            m_line->m_lineFormat = format;
                        }
                    }
                    break;
                }
                // A change of direction splits a run even in the same format, because a run has
                // only one starting position and Finish picks it by direction.
                if (m_run && (!SameRunFormat(format, m_run->m_format) || rtl != previousRightToLeft))
                    Finish(i - 1, pos);
                if (!m_run) {
                    StartRun(i, pos, format);
                } else {
                    m_run->m_width += pos.x - m_run->m_lastX;
                    m_run->m_lastX = pos.x;
                    m_run->m_lastY = pos.y;
                }
                previousRightToLeft = rtl;
                continue;
            }

            // A plain space ends the run, so "two words" becomes two runs, each starting at the x
            // the control gave it.
            if (ch == u' ' && !underlined && m_run) {
                Finish(i - 1, pos);
                continue;
            }
            if (LineEnd(ch)) {
                if (m_run) {
                    Finish(i - 1, pos);
                } else {
                    // A line end with no run open gets a one-space run in the format found there,
                    // so even an empty line has a run and a height. The paragraph format is read
                    // here only if no StartRun has done it for this line.
                    m_line->m_runs.push_back(NewRun(i, pos, format, true));
                    m_line->m_placeholder = true;
                    if (m_line->m_runs.size() == 1) {
                        ParagraphFormat(*m_line);
                        m_line->m_lineFormat = format;
                    }
                }
                break;
            }
            if (!m_run) {
                StartRun(i, pos, format);
                continue;
            }
            if (ch == u'\t') {
                Finish(i - 1, pos);
                continue;
            }
            if (ch == u' ') {
                // Spaces inside an underlined passage belong to it when the
                // passage goes on after them in the same format.
                const SPos spacePos = pos;
                const int candidateEnd = i - 1;
                int k = i + 1;
                // In an underlined "ab  cd" with i at 2, k stops at 4. If "c" has the same format,
                // the walk resumes at 4 and the run's width grows across the whole gap.
                while (CharAt(k) == u' ' && k < textLength)
                    ++k;
                if (m_edit.LineFromChar(m_lineStart + k) != n && m_lineStart + k <= length) {
                    FinishByWrap(candidateEnd);
                    m_continuation = true;
                    break;
                }
                const char16_t next = CharAt(k);
                if (next == u'\t' || next == 0 || next == u'\n' || next == u'\r') {
                    // Underlined spaces before a tab or the line end are left out: the run ends at
                    // the character before them, and its width at the first space.
                    Finish(candidateEnd, spacePos);
                    if (next != u'\t')
                        break;
                    // i now stands on the tab, and the loop's own step moves past it.
                    i = k;
                    continue;
                }
                m_edit.SetSel(m_lineStart + k, m_lineStart + k + 1);
                const CHARFORMATW nextFormat = FormatOfSelection();
                if (!SameRunFormat(nextFormat, m_run->m_format))
                    Finish(i, PositionOf(m_lineStart + k));
                i = k - 1;
                continue;
            }
            if (SameRunFormat(format, m_run->m_format)) {
                m_run->m_width += pos.x - m_run->m_lastX;
                m_run->m_lastX = pos.x;
                m_run->m_lastY = pos.y;
                continue;
            }
            Finish(i - 1, pos);
            StartRun(i, pos, format);
        }
        if (m_run) // a line whose walk ended inside a run (no line end seen)
            FinishByWrap(textLength - 1);
        if (m_line->m_runs.size() == 1 && m_line->m_runs.front()->m_text == u" " && m_line->m_placeholder) {
            // The space on an otherwise empty line carries no effects, so an underlined format
            // draws no line beneath it.
            m_line->m_runs.front()->m_format.dwEffects = 0;
            m_line->m_lineFormat.dwEffects = 0;
        }
        // Taken only now because a later, taller run may have replaced the line's format during
        // the walk.
        m_line->m_baseFormatHeight = m_line->m_lineFormat.yHeight;
        m_line->m_width = m_line->RunWidthSum();
        m_target.m_lines.push_back(std::move(m_line));
    }
    m_target.ComputeMaxWidth();
}

} // namespace

void LayoutRichText(CRichEditCtrl* edit, RenderedStr* target, double sizeFactor, double positionDivisor)
{
    if (!edit || !target)
        return;
    if (edit->GetTextLength() < 1) {
        target->SetSourceText(u"");
        return;
    }
    if (ContainsRightToLeftText(edit->GetTextRange(0, edit->GetTextLength()))) {
        LayoutRichTextRightToLeft(edit, target, sizeFactor, positionDivisor);
        return;
    }
    // The walk selects every character: the window showing the control
    // follows none of it.
    edit->SetRedraw(false);
    CLayoutWalk(*edit, *target, sizeFactor, positionDivisor, false).Run();
    edit->SetRedraw(true);
}

void LayoutRichTextRightToLeft(CRichEditCtrl* edit, RenderedStr* target, double sizeFactor, double positionDivisor)
{
    if (!edit || !target)
        return;
    edit->SetRedraw(false);
    CLayoutWalk(*edit, *target, sizeFactor, positionDivisor, true).Run();
    edit->SetRedraw(true);
}
