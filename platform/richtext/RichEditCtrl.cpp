/*
 * Offers a rich-edit style interface (character positions, CHARFORMATW, PARAFORMAT2, RTF streams)
 * on top of a QTextDocument and one cursor, m_cursor, which is both caret and selection. Sizes and
 * indents are kept in twips as user properties beside the pixel values Qt lays out with; reading
 * goes back to the twips, so zooming adds no rounding errors. A format change converts the Qt
 * format to SRichCharFormat or SRichParaFormat, edits that, and writes it back through ToQtFormat
 * or ApplyParagraph. Line and position queries share a table that Lines builds on demand. The host
 * is notified only while redraw is on.
 */
#include "platform/richtext/RichEditCtrl.h"

#include "platform/base/CodePage.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Twips and flags kept beside Qt's own properties, so that sizes survive zoom
// and the automatic colour is told from black.
constexpr int kHeightTwips = QTextFormat::UserProperty + 0x101;
constexpr int kOffsetTwips = QTextFormat::UserProperty + 0x102;
constexpr int kAutoColour = QTextFormat::UserProperty + 0x103;
constexpr int kCharSet = QTextFormat::UserProperty + 0x104;
constexpr int kPitchAndFamily = QTextFormat::UserProperty + 0x105;
// ParaFormatOf reads these paragraph values and not the margins, which are rounded to pixels and
// zoomed.
constexpr int kStartTwips = QTextFormat::UserProperty + 0x111;
constexpr int kRightTwips = QTextFormat::UserProperty + 0x112;
constexpr int kFirstLineTwips = QTextFormat::UserProperty + 0x113;
constexpr int kTabsTwips = QTextFormat::UserProperty + 0x114;
constexpr int kAlignment = QTextFormat::UserProperty + 0x115;

// A quarter of an inch, 24 pixels at zoom 1.
constexpr int kBulletIndentTwips = 360;

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::u16string FromQString(const QString& text) { return std::u16string(text.utf16(), text.utf16() + text.size()); }

// Rich-edit text: paragraph ends are '\r', line breaks inside one '\v'.
std::u16string ControlText(const QString& text)
{
    // Replaces one character by one, so an index into the result is also a position in the
    // document.
    std::u16string out = FromQString(text);
    for (char16_t& ch : out) {
        if (ch == 0x2029)
            ch = u'\r';
        else if (ch == 0x2028)
            ch = u'\v';
    }
    return out;
}

// Maps line breaks only. Paragraph ends must be cut out beforehand, as ReplaceSel does.
QString DocumentText(std::u16string_view text)
{
    QString out = ToQString(text);
    out.replace(QChar(u'\v'), QChar(0x2028));
    return out;
}

// The sizes EM_SETFONTSIZE steps through, in points.
std::vector<int> StandardSizes()
{
    // The list must stay in rising order, because SetFontSize searches it by bisection.
    std::vector<int> sizes;
    for (int s = 1; s <= 12; ++s)
        sizes.push_back(s);
    for (int s = 14; s <= 28; s += 2)
        sizes.push_back(s);
    sizes.insert(sizes.end(), { 36, 48, 72 });
    // The largest size, 1630 points, is 32600 twips and so stays within the 32767 that
    // FromCharFormatW allows.
    for (int s = 80; s <= 1630; s += 10)
        sizes.push_back(s);
    return sizes;
}

// Lays the fields named in dwMask over base and keeps the rest, so a command that names only bold
// leaves face, size and colour alone.
SRichCharFormat FromCharFormatW(const CHARFORMATW& cf, SRichCharFormat base)
{
    if (cf.dwMask & CFM_FACE)
        base.face.assign(cf.szFaceName, FaceNameLength(cf.szFaceName));
    if (cf.dwMask & CFM_CHARSET)
        base.charSet = cf.bCharSet;
    // A height of zero or less becomes 1 twip.
    if (cf.dwMask & CFM_SIZE)
        base.heightTwips = std::clamp<LONG>(cf.yHeight, 1, 32767);
    if (cf.dwMask & CFM_OFFSET)
        base.offsetTwips = std::clamp<LONG>(cf.yOffset, -32767, 32767);
    if (cf.dwMask & CFM_BOLD)
        base.bold = cf.dwEffects & CFE_BOLD;
    if (cf.dwMask & CFM_ITALIC)
        base.italic = cf.dwEffects & CFE_ITALIC;
    if (cf.dwMask & CFM_UNDERLINE)
        base.underline = cf.dwEffects & CFE_UNDERLINE;
    if (cf.dwMask & CFM_STRIKEOUT)
        base.strikeOut = cf.dwEffects & CFE_STRIKEOUT;
    // With the automatic colour the stored colour is set to 0, so that two automatic formats do
    // not differ in a colour neither of them uses.
    if (cf.dwMask & CFM_COLOR) {
        base.autoColour = cf.dwEffects & CFE_AUTOCOLOR;
        base.colour = base.autoColour ? 0 : cf.crTextColor & 0xFFFFFF;
    }
    return base;
}

// Leaves dwMask to the callers, since only they know which values hold for the whole range.
void ToCharFormatW(const SRichCharFormat& f, CHARFORMATW& cf)
{
    cf.dwEffects = (f.bold ? CFE_BOLD : 0) | (f.italic ? CFE_ITALIC : 0) | (f.underline ? CFE_UNDERLINE : 0)
        | (f.strikeOut ? CFE_STRIKEOUT : 0) | (f.autoColour ? CFE_AUTOCOLOR : 0);
    cf.yHeight = f.heightTwips;
    cf.yOffset = f.offsetTwips;
    cf.crTextColor = f.autoColour ? 0 : f.colour;
    cf.bCharSet = f.charSet;
    cf.bPitchAndFamily = f.pitchAndFamily;
    CopyFaceName(cf.szFaceName, f.face.data(), f.face.size());
}

// The mask bits in which two formats agree.
DWORD SameMask(const SRichCharFormat& a, const SRichCharFormat& b)
{
    DWORD mask = 0;
    // Face names are compared without regard to case: "Arial" and "ARIAL" agree.
    auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            c = char16_t(QChar(c).toLower().unicode());
        return s;
    };
    if (lower(a.face) == lower(b.face))
        mask |= CFM_FACE;
    if (a.charSet == b.charSet)
        mask |= CFM_CHARSET;
    if (a.heightTwips == b.heightTwips)
        mask |= CFM_SIZE;
    if (a.offsetTwips == b.offsetTwips)
        mask |= CFM_OFFSET;
    if (a.bold == b.bold)
        mask |= CFM_BOLD;
    if (a.italic == b.italic)
        mask |= CFM_ITALIC;
    if (a.underline == b.underline)
        mask |= CFM_UNDERLINE;
    if (a.strikeOut == b.strikeOut)
        mask |= CFM_STRIKEOUT;
    if (a.autoColour == b.autoColour && a.colour == b.colour)
        mask |= CFM_COLOR;
    // Nothing here compares a protected or link state, so these two bits always count as agreeing.
    return mask | CFM_PROTECTED | CFM_LINK;
}

} // namespace

CRichEditCtrl::CRichEditCtrl()
    : m_document(std::make_unique<QTextDocument>())
    , m_cursor(m_document.get())
{
    // Without a margin, document coordinates start at the corner of m_rect, and PosFromChar and
    // CharFromPos need only shift by that corner.
    m_document->setDocumentMargin(0);
    // There is no history until SetUndoLimit asks for one.
    m_document->setUndoRedoEnabled(false);
    m_document->setIndentWidth(Pixels(kBulletIndentTwips));
    QObject::connect(m_document.get(), &QTextDocument::contentsChanged, [this] { Invalidate(); });
    QTextCharFormat initial = ToQtFormat(m_defaultFormat);
    // Both formats are set: the block's belongs to the paragraph mark and shows in an empty
    // paragraph, the cursor's goes to the text inserted next.
    m_cursor.setBlockCharFormat(initial);
    m_cursor.setCharFormat(initial);
}

// m_window is cleared before DestroyEditor runs, so a call back into the control meanwhile finds
// no window.
CRichEditCtrl::~CRichEditCtrl()
{
    // The window goes first: it shows this control's document.
    if (IRichEditWindow* window = std::exchange(m_window, nullptr))
        window->DestroyEditor();
}

namespace {
// One factory serves all controls of the process; while none is set, CreateWindow fails.
RichEditWindowFactory& WindowFactory()
{
    static RichEditWindowFactory factory;
    return factory;
}
} // namespace

void CRichEditCtrl::SetWindowFactory(RichEditWindowFactory factory) { WindowFactory() = std::move(factory); }

bool CRichEditCtrl::CreateWindow(CWnd* parent, const CRect& rect, UINT id, bool visible)
{
    if (m_window || !WindowFactory())
        return false;
    // The control's own rectangle starts at 0,0. Only the factory gets the position inside the
    // parent.
    SetRect(CRect(0, 0, rect.Width(), rect.Height()));
    m_window = WindowFactory()(*this, parent, rect, id, visible);
    return m_window != nullptr;
}

void CRichEditCtrl::OnWindowSize(int width, int height) { SetRect(CRect(0, 0, width, height)); }

void CRichEditCtrl::OnWindowDestroyed()
{
    // The window is already going and deletes itself; only forget it.
    m_window = nullptr;
    m_host = nullptr;
}

CPoint CRichEditCtrl::GetCaretPos() const { return PosFromChar(m_cursor.position()); }

// The drawing layer's screen contexts report 96 dots per inch whatever the
// monitor (Qt scales for high-density screens itself); the control measures
// with the same, so text laid out here and drawn there agree.
int CRichEditCtrl::ScreenDpi() { return 96; }

// Example: 240 twips (12 points) give 16 pixels at zoom 1 and 24 at zoom 1.5.
int CRichEditCtrl::Pixels(int twips) const { return int(std::lround(double(twips) * ScreenDpi() / 1440.0 * m_zoom)); }

void CRichEditCtrl::SetRect(const CRect& rect)
{
    m_rect = rect;
    // Qt takes a negative text width as "do not wrap", so the width is kept at 1 or more.
    m_document->setTextWidth(std::max(1, rect.Width()));
    Invalidate();
}

// The way back from ToQtFormat. The height comes from the stored twips, not from Qt's pixel size;
// a format that lacks a face or the stored height takes m_defaultFormat's.
SRichCharFormat CRichEditCtrl::CharFormatAt(const QTextCharFormat& q) const
{
    SRichCharFormat f;
    const QStringList families = q.fontFamilies().toStringList();
    f.face = families.isEmpty() ? m_defaultFormat.face : FromQString(families.first());
    f.heightTwips = q.hasProperty(kHeightTwips) ? q.intProperty(kHeightTwips) : m_defaultFormat.heightTwips;
    f.offsetTwips = q.intProperty(kOffsetTwips);
    f.bold = q.fontWeight() >= QFont::DemiBold;
    f.italic = q.fontItalic();
    f.underline = q.fontUnderline();
    f.strikeOut = q.fontStrikeOut();
    f.charSet = BYTE(q.intProperty(kCharSet));
    f.pitchAndFamily = BYTE(q.intProperty(kPitchAndFamily));
    // Text without any foreground brush counts as automatic. ToQtFormat paints automatic text
    // black, so there only the flag tells it from chosen black.
    f.autoColour = !q.hasProperty(QTextFormat::ForegroundBrush) || q.boolProperty(kAutoColour);
    if (!f.autoColour) {
        const QColor c = q.foreground().color();
        f.colour = RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
    }
    return f;
}

QTextCharFormat CRichEditCtrl::ToQtFormat(const SRichCharFormat& f) const
{
    QTextCharFormat q;
    q.setFontFamilies(QStringList { ToQString(f.face) });
    q.setProperty(kHeightTwips, f.heightTwips);
    // A strong reduction can round to 0, which is no valid font size: 160 twips at zoom 1/32 are a
    // third of a pixel and become 1.
    q.setProperty(QTextFormat::FontPixelSize, std::max(1, Pixels(f.heightTwips)));
    q.setProperty(kOffsetTwips, f.offsetTwips);
    // Qt gets only the direction, as superscript or subscript; the exact distance survives in
    // kOffsetTwips.
    if (f.offsetTwips != 0)
        q.setVerticalAlignment(f.offsetTwips > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
    q.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(f.italic);
    q.setFontUnderline(f.underline);
    q.setFontStrikeOut(f.strikeOut);
    q.setProperty(kCharSet, int(f.charSet));
    q.setProperty(kPitchAndFamily, int(f.pitchAndFamily));
    q.setProperty(kAutoColour, f.autoColour);
    q.setForeground(
        f.autoColour ? QColor(Qt::black) : QColor(GetRValue(f.colour), GetGValue(f.colour), GetBValue(f.colour)));
    return q;
}

// Writes each indent and tab twice, in twips for reading back and in pixels for the layout. Rezoom
// recomputes the pixel half, so a pixel value added here has to be added there too.
void CRichEditCtrl::ApplyParagraph(QTextCursor& cursor, const SRichParaFormat& f)
{
    QTextBlockFormat block;
    block.setProperty(kAlignment, int(f.alignment));
    switch (f.alignment) {
    case PFA_CENTER:
        // AlignAbsolute keeps left and right as they are in right-to-left paragraphs, where Qt
        // would otherwise swap them.
        block.setAlignment(Qt::AlignHCenter | Qt::AlignAbsolute);
        break;
    case PFA_RIGHT:
        block.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case PFA_JUSTIFY:
        block.setAlignment(Qt::AlignJustify);
        break;
    default:
        block.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    }
    block.setProperty(kStartTwips, f.startIndent);
    block.setProperty(kRightTwips, f.rightIndent);
    block.setProperty(kFirstLineTwips, f.firstLineOffset);
    block.setLeftMargin(Pixels(f.startIndent));
    block.setRightMargin(Pixels(f.rightIndent));
    block.setTextIndent(Pixels(f.firstLineOffset));
    QList<QTextOption::Tab> tabs;
    QVariantList tabTwips;
    for (int t : f.tabs) {
        tabs.append(QTextOption::Tab(Pixels(t), QTextOption::LeftTab));
        tabTwips.append(t);
    }
    block.setTabPositions(tabs);
    block.setProperty(kTabsTwips, tabTwips);
    block.setIndent(0);
    cursor.setBlockFormat(block);
    QTextList* list = cursor.currentList();
    if (f.bullets && !list) {
        QTextListFormat bullets;
        bullets.setStyle(QTextListFormat::ListDisc);
        // One level is the document's indent width, which the constructor and Rezoom derive from
        // kBulletIndentTwips.
        bullets.setIndent(1);
        cursor.createList(bullets);
    } else if (!f.bullets && list) {
        list->remove(cursor.block());
        // Qt adds the list's indent to a block it takes out of a list, so the indent is set back
        // to 0.
        QTextBlockFormat plain = cursor.blockFormat();
        plain.setIndent(0);
        cursor.setBlockFormat(plain);
    }
}

SRichParaFormat CRichEditCtrl::ParaFormatOf(const QTextBlock& block) const
{
    const QTextBlockFormat q = block.blockFormat();
    SRichParaFormat f;
    // A block that never went through ApplyParagraph has no such property and counts as left
    // aligned.
    f.alignment = q.hasProperty(kAlignment) ? WORD(q.intProperty(kAlignment)) : PFA_LEFT;
    f.startIndent = q.intProperty(kStartTwips);
    f.rightIndent = q.intProperty(kRightTwips);
    f.firstLineOffset = q.intProperty(kFirstLineTwips);
    for (const QVariant& t : q.property(kTabsTwips).toList())
        f.tabs.push_back(t.toInt());
    f.bullets = block.textList() != nullptr;
    return f;
}

void CRichEditCtrl::InsertContent(QTextCursor& cursor, const CRichTextContent& content)
{
    // The first paragraph flows into the block the cursor stands in, and each later one opens a
    // new block. The paragraph format is applied to that first block as well, even when the text
    // goes into its middle.
    for (size_t i = 0; i < content.paragraphs.size(); ++i) {
        const SRichParagraph& paragraph = content.paragraphs[i];
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), ToQtFormat(paragraph.endFormat));
        else if (cursor.atBlockStart())
            cursor.setBlockCharFormat(ToQtFormat(paragraph.endFormat));
        ApplyParagraph(cursor, paragraph.format);
        for (const SRichRun& run : paragraph.runs)
            cursor.insertText(DocumentText(run.text), ToQtFormat(run.format));
        // Without runs no insertText has set the cursor's format, so it is set here for whatever
        // is inserted next.
        if (paragraph.runs.empty())
            cursor.setCharFormat(ToQtFormat(paragraph.endFormat));
    }
}

void CRichEditCtrl::SetContent(const CRichTextContent& content)
{
    m_document->clear();
    // A new cursor carries no selection or insertion format over from the old text.
    m_cursor = QTextCursor(m_document.get());
    InsertContent(m_cursor, content);
    m_cursor.setPosition(0);
    Invalidate();
    NotifySelectionSet();
}

// Copies the document into plain structures, one paragraph for each block, with sizes and indents
// in twips and so independent of the zoom.
CRichTextContent CRichEditCtrl::GetContent() const
{
    CRichTextContent content;
    content.paragraphs.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        SRichParagraph paragraph;
        paragraph.format = ParaFormatOf(block);
        paragraph.endFormat = CharFormatAt(block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            SRichRun run { ControlText(fragment.text()), CharFormatAt(fragment.charFormat()) };
            // Qt may split text where only a property that SRichCharFormat does not hold changes;
            // such neighbours are joined into one run again.
            if (!paragraph.runs.empty() && paragraph.runs.back().format == run.format)
                paragraph.runs.back().text += run.text;
            else
                paragraph.runs.push_back(std::move(run));
        }
        // A paragraph with text reports the format of its last run as its end format; only an
        // empty one reports that of its mark.
        if (!paragraph.runs.empty())
            paragraph.endFormat = paragraph.runs.back().format;
        content.paragraphs.push_back(std::move(paragraph));
    }
    // Callers can rely on at least one paragraph.
    if (content.paragraphs.empty())
        content.paragraphs.emplace_back();
    return content;
}

long CRichEditCtrl::StreamIn(UINT format, std::string_view bytes)
{
    std::optional<CRichTextContent> content;
    if (format & SF_RTF)
        content = CRtfReader::Read(bytes);
    if (!content) {
        // Text that is not RTF (or not read as RTF) is plain text.
        CRichTextContent plain;
        // Plain text that replaces the selection looks like the text at the caret; a whole new
        // text takes the default format.
        SRichCharFormat insertion = (format & SFF_SELECTION) ? CharFormatAt(m_cursor.charFormat()) : m_defaultFormat;
        plain.paragraphs.back().endFormat = insertion;
        std::string_view text = bytes;
        // Plain text ends at the first zero byte. The return value still counts the whole input:
        // "ab", a zero byte and "cd" insert "ab" and return 5.
        if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
            text = text.substr(0, nul);
        plain.Append(kavro::AnsiToUtf16(text), insertion);
        content = std::move(plain);
    }
    // With SFF_SELECTION only the selected text is replaced; otherwise SetContent discards the
    // whole document and puts the caret at the start.
    if (format & SFF_SELECTION) {
        m_cursor.removeSelectedText();
        InsertContent(m_cursor, *content);
    } else {
        SetContent(*content);
    }
    Invalidate();
    NotifySelectionSet();
    return long(bytes.size());
}

std::string CRichEditCtrl::StreamOut(UINT format) const
{
    if (format & SF_RTF)
        return CRtfWriter::Write(GetContent());
    // Paragraph ends leave as '\r', since GetTextRange passes its text through ControlText.
    return kavro::Utf16ToAnsi(GetTextRange(0, GetTextLength()));
}

void CRichEditCtrl::SetTextEx(std::u16string_view text)
{
    // The new text takes the format the text starts with (the insertion
    // format of an empty control).
    QTextCharFormat first = m_cursor.charFormat();
    if (GetTextLength() > 0) {
        const QTextBlock block = m_document->begin();
        const auto it = block.begin();
        // A first paragraph without text has no fragment, so the format of its mark is used.
        first = !it.atEnd() && it.fragment().isValid() ? it.fragment().charFormat() : block.charFormat();
    }
    const SRichCharFormat format = CharFormatAt(first);
    CRichTextContent content;
    content.paragraphs.back().endFormat = format;
    content.Append(text, format);
    SetContent(content);
}

// Qt also counts the mark of the last paragraph, which is not part of the text: "abc" has a
// characterCount of 4, an empty document 1.
long CRichEditCtrl::GetTextLength() const { return long(std::max(0, m_document->characterCount() - 1)); }

// Out-of-range positions are clamped and a negative last means the end of the text. With 10
// characters, (4, -1) reads from 4 to 10, and (7, 3) gives an empty string.
std::u16string CRichEditCtrl::GetTextRange(long first, long last) const
{
    const long length = GetTextLength();
    first = std::clamp(first, 0L, length);
    last = last < 0 ? length : std::clamp(last, first, length);
    QTextCursor range(m_document.get());
    range.setPosition(int(first));
    range.setPosition(int(last), QTextCursor::KeepAnchor);
    return ControlText(range.selectedText());
}

// ReplaceSel applies this limit. A value of zero or less sets it to 32767.
void CRichEditCtrl::LimitText(long maxChars) { m_limit = maxChars > 0 ? maxChars : 32767; }

void CRichEditCtrl::SetUndoLimit(int limit)
{
    // Qt's history has no count: any limit keeps it all, from an empty start.
    m_document->setUndoRedoEnabled(false);
    m_document->setUndoRedoEnabled(limit > 0);
}

void CRichEditCtrl::EmptyUndoBuffer()
{
    // Switching undo off drops Qt's history. When it is already off there is nothing to drop, and
    // switching it on here would override SetUndoLimit.
    if (!m_document->isUndoRedoEnabled())
        return;
    m_document->setUndoRedoEnabled(false);
    m_document->setUndoRedoEnabled(true);
}

void CRichEditCtrl::SetSel(long start, long end)
{
    const long length = GetTextLength();
    if (start < 0) {
        // A negative start removes the selection and keeps the caret.
        m_cursor.clearSelection();
    } else {
        // Example with 10 characters: (0, -1) selects everything and (3, 50) selects from 3 to 10.
        end = end < 0 ? length : std::min(end, length);
        start = std::min(start, length);
        m_cursor.setPosition(int(start));
        // start becomes the anchor and end the caret, so an end before start puts the caret in
        // front; GetSel still returns the two in rising order.
        m_cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    }
    NotifySelectionSet();
}

void CRichEditCtrl::GetSel(long& start, long& end) const
{
    start = m_cursor.selectionStart();
    end = m_cursor.selectionEnd();
}

CHARRANGE CRichEditCtrl::GetSel() const { return { LONG(m_cursor.selectionStart()), LONG(m_cursor.selectionEnd()) }; }

std::u16string CRichEditCtrl::GetSelText() const { return ControlText(m_cursor.selectedText()); }

void CRichEditCtrl::ReplaceSel(std::u16string_view text)
{
    const long selected = m_cursor.selectionEnd() - m_cursor.selectionStart();
    // The selected characters make room for the new ones: with a limit of 10, a length of 8 and 3
    // selected, 5 characters fit. Longer text is cut, not refused.
    const long room = std::max(0L, m_limit - (GetTextLength() - selected));
    std::u16string accepted(text.substr(0, size_t(std::min<long>(room, long(text.size())))));
    // Taken before the removal, because the cursor may report another format once the selected
    // text is gone.
    const QTextCharFormat format = m_cursor.charFormat();
    m_cursor.removeSelectedText();
    // Paragraph ends start blocks that keep the current paragraph format.
    size_t start = 0;
    // Example: "a\r\nb" inserts "a", opens a block, skips both characters of the paragraph end and
    // inserts "b". The test is "<=" so that text ending in '\r' makes a last pass with an empty
    // piece, finds no further end and leaves.
    while (start <= accepted.size()) {
        const size_t end = accepted.find_first_of(u"\r\n", start);
        m_cursor.insertText(DocumentText(std::u16string_view(accepted).substr(start, end - start)), format);
        if (end == std::u16string::npos)
            break;
        m_cursor.insertBlock();
        start = end + 1 + ((accepted[end] == u'\r' && end + 1 < accepted.size() && accepted[end + 1] == u'\n') ? 1 : 0);
    }
    NotifySelectionSet();
}

// Values come from the first selected fragment, and the mask loses the bit of each attribute in
// which a later one differs. With a bold word followed by a plain one, cf says bold but CFM_BOLD
// is missing from the mask.
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATW& cf) const
{
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    if (start == end) {
        ToCharFormatW(CharFormatAt(m_cursor.charFormat()), cf);
        cf.dwMask = CFM_ALL;
        return cf.dwMask;
    }
    DWORD mask = CFM_ALL;
    std::optional<SRichCharFormat> first;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The selection is half open: a fragment that ends exactly at start, or begins exactly
            // at end, does not count.
            if (!fragment.isValid() || fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            const SRichCharFormat f = CharFormatAt(fragment.charFormat());
            if (!first)
                first = f;
            else
                mask &= SameMask(*first, f);
        }
    }
    // A selection of paragraph marks alone contains no fragment, so the cursor's format stands in.
    ToCharFormatW(first ? *first : CharFormatAt(m_cursor.charFormat()), cf);
    cf.dwMask = mask;
    return mask;
}

// All character format commands end up here. With a selection, change runs once for each piece on
// that piece's own format; with a bare caret it alters the format of the text inserted next.
void CRichEditCtrl::ApplyToSelection(const std::function<void(SRichCharFormat&)>& change)
{
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    if (start == end) {
        SRichCharFormat f = CharFormatAt(m_cursor.charFormat());
        change(f);
        m_cursor.setCharFormat(ToQtFormat(f));
        // An empty paragraph consists of its mark alone (length 1), so the mark takes the new
        // format too.
        if (m_cursor.atBlockStart() && m_cursor.block().length() <= 1)
            m_cursor.setBlockCharFormat(ToQtFormat(f));
        NotifySelectionSet();
        return;
    }
    // Fragment by fragment, so every other attribute of each character stays.
    struct SPiece {
        int from, to;
        SRichCharFormat format;
    };
    // The pieces are gathered first and written afterwards, because setting a format can split or
    // join the fragments being walked. Formatting moves no text, so the gathered positions stay
    // right.
    std::vector<SPiece> pieces;
    // One command is one step of the editing history, however many pieces it touches.
    QTextCursor step(m_document.get());
    // The edit block belongs to the document, so the changes made through the other cursors below
    // join the same step.
    step.beginEditBlock();
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            SRichCharFormat f = CharFormatAt(fragment.charFormat());
            change(f);
            pieces.push_back({ from, to, f });
        }
        // The paragraph mark follows the change too, so empty lines keep it.
        if (block.position() + block.length() - 1 < end) {
            // position + length - 1 is the place of the mark. For "ab" at position 0 that is 2, so
            // a selection from 0 to 2 leaves the mark alone and one from 0 to 3 includes it.
            SRichCharFormat f = CharFormatAt(block.charFormat());
            change(f);
            QTextCursor mark(block);
            mark.setBlockCharFormat(ToQtFormat(f));
        }
    }
    QTextCursor edit(m_document.get());
    for (const SPiece& piece : pieces) {
        edit.setPosition(piece.from);
        edit.setPosition(piece.to, QTextCursor::KeepAnchor);
        edit.setCharFormat(ToQtFormat(piece.format));
    }
    step.endEditBlock();
    Invalidate();
    NotifyRepaint();
}

bool CRichEditCtrl::SetSelectionCharFormat(const CHARFORMATW& cf)
{
    ApplyToSelection([&cf](SRichCharFormat& f) { f = FromCharFormatW(cf, f); });
    return true;
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMATW& cf) const
{
    ToCharFormatW(m_defaultFormat, cf);
    cf.dwMask = CFM_ALL;
    return cf.dwMask;
}

// Existing text keeps the format it has. In an empty control the new default also becomes the
// format of the mark and of the next insertion.
bool CRichEditCtrl::SetDefaultCharFormat(const CHARFORMATW& cf)
{
    m_defaultFormat = FromCharFormatW(cf, m_defaultFormat);
    if (GetTextLength() == 0) {
        const QTextCharFormat q = ToQtFormat(m_defaultFormat);
        QTextCursor all(m_document.get());
        all.setBlockCharFormat(q);
        m_cursor.setCharFormat(q);
    }
    NotifyRepaint();
    return true;
}

bool CRichEditCtrl::SetAllCharFormat(const CHARFORMATW& cf)
{
    // The whole text is selected for a moment so that ApplyToSelection can do the work; then the
    // old caret and selection return.
    const QTextCursor saved = m_cursor;
    m_cursor.setPosition(0);
    m_cursor.setPosition(int(GetTextLength()), QTextCursor::KeepAnchor);
    ApplyToSelection([&cf](SRichCharFormat& f) { f = FromCharFormatW(cf, f); });
    m_cursor = saved;
    m_defaultFormat = FromCharFormatW(cf, m_defaultFormat);
    // The restored cursor may still hold the old insertion format, so with a bare caret the change
    // is applied to it again; otherwise the next insertion would bring the old look back.
    if (m_cursor.selectionStart() == m_cursor.selectionEnd()) {
        SRichCharFormat f = CharFormatAt(m_cursor.charFormat());
        m_cursor.setCharFormat(ToQtFormat(FromCharFormatW(cf, f)));
    }
    NotifySelectionSet();
    return true;
}

void CRichEditCtrl::SetFont(const LOGFONTW& font)
{
    CHARFORMATW cf;
    // Colour and offset are not in the mask, so text keeps its own.
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET;
    size_t faceLength = 0;
    // A face name that fills the array may lack a terminating zero, so the search also stops at
    // LF_FACESIZE.
    while (faceLength < LF_FACESIZE && font.lfFaceName[faceLength])
        ++faceLength;
    CopyFaceName(cf.szFaceName, font.lfFaceName, faceLength);
    // The height is in screen pixels (negative: character height).
    const int pixels = std::abs(font.lfHeight ? font.lfHeight : 13);
    cf.yHeight = LONG(std::lround(pixels * 1440.0 / ScreenDpi()));
    // 600 is also the weight from which CharFormatAt reads a font as bold.
    cf.dwEffects = (font.lfWeight >= 600 ? CFE_BOLD : 0) | (font.lfItalic ? CFE_ITALIC : 0)
        | (font.lfUnderline ? CFE_UNDERLINE : 0) | (font.lfStrikeOut ? CFE_STRIKEOUT : 0);
    cf.bCharSet = font.lfCharSet;
    m_defaultFormat.pitchAndFamily = font.lfPitchAndFamily;
    SetAllCharFormat(cf);
}

// The sign of step gives the direction, and each piece moves to the next standard size from its
// own, so mixed sizes stay mixed.
bool CRichEditCtrl::SetFontSize(int step)
{
    if (step == 0)
        return false;
    static const std::vector<int> sizes = StandardSizes();
    ApplyToSelection([step](SRichCharFormat& f) {
        const int points = f.heightTwips / 20;
        if (step > 0) {
            // Example: from 12 points the next size up is 14. At the top of the list the largest
            // size is kept.
            auto it = std::upper_bound(sizes.begin(), sizes.end(), points);
            f.heightTwips = (it == sizes.end() ? sizes.back() : *it) * 20;
        } else {
            // A broken size is rounded up for the search, so that stepping down reaches the size
            // just below: 10.5 points (210 twips) look for 11 and yield 10. From 13 points the
            // result is 12, and 1 stays 1.
            auto it = std::lower_bound(sizes.begin(), sizes.end(), f.heightTwips % 20 ? points + 1 : points);
            f.heightTwips = (it == sizes.begin() ? sizes.front() : *(it - 1)) * 20;
        }
    });
    return true;
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT2& pf) const
{
    const QTextBlock first = m_document->findBlock(m_cursor.selectionStart());
    const SRichParaFormat f = ParaFormatOf(first);
    pf.wAlignment = f.alignment;
    // PARAFORMAT2 measures the first line from the margin and the later lines from the first;
    // SRichParaFormat does the reverse. A startIndent of 720 with a firstLineOffset of -360 gives
    // a dxStartIndent of 360 and a dxOffset of 360.
    pf.dxStartIndent = f.startIndent + f.firstLineOffset;
    pf.dxOffset = -f.firstLineOffset;
    pf.dxRightIndent = f.rightIndent;
    pf.wNumbering = f.bullets ? PFN_BULLET : 0;
    pf.cTabCount = SHORT(std::min<size_t>(f.tabs.size(), MAX_TAB_STOPS));
    for (int i = 0; i < MAX_TAB_STOPS; ++i)
        pf.rgxTabs[i] = i < pf.cTabCount ? f.tabs[size_t(i)] : 0;
    DWORD mask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
    const QTextBlock last = m_document->findBlock(m_cursor.selectionEnd());
    for (QTextBlock b = first.next(); b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next()) {
        const SRichParaFormat other = ParaFormatOf(b);
        if (other.alignment != f.alignment)
            mask &= ~PFM_ALIGNMENT;
        // Compares the place of the first line, since that is what dxStartIndent reports.
        if (other.startIndent + other.firstLineOffset != f.startIndent + f.firstLineOffset)
            mask &= ~PFM_STARTINDENT;
        if (other.bullets != f.bullets)
            mask &= ~PFM_NUMBERING;
    }
    pf.dwMask = mask;
    return mask;
}

bool CRichEditCtrl::SetParaFormat(const PARAFORMAT2& pf)
{
    const QTextBlock first = m_document->findBlock(m_cursor.selectionStart());
    const QTextBlock last = m_document->findBlock(m_cursor.selectionEnd());
    QTextCursor step(m_document.get());
    step.beginEditBlock();
    // Walking on while formatting works because ApplyParagraph neither adds nor removes blocks.
    for (QTextBlock b = first; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next()) {
        SRichParaFormat f = ParaFormatOf(b);
        // Works in PARAFORMAT2's terms and converts back below. For a paragraph with startIndent
        // 720 and firstLineOffset -360, start and offset are both 360; a new dxStartIndent of 1000
        // gives startIndent 1360 and keeps the hanging indent of 360.
        const int start = f.startIndent + f.firstLineOffset;
        int offset = -f.firstLineOffset;
        int firstLine = start;
        if (pf.dwMask & PFM_OFFSET)
            offset = pf.dxOffset;
        if (pf.dwMask & PFM_STARTINDENT)
            firstLine = pf.dxStartIndent;
        // This flag makes dxStartIndent relative to the present first line: 200 moves it from 360
        // to 560. It comes last and so wins over PFM_STARTINDENT.
        if (pf.dwMask & PFM_OFFSETINDENT)
            firstLine = start + pf.dxStartIndent;
        f.startIndent = firstLine + offset;
        f.firstLineOffset = -offset;
        if (pf.dwMask & PFM_RIGHTINDENT)
            f.rightIndent = pf.dxRightIndent;
        // An alignment outside the known range becomes left.
        if (pf.dwMask & PFM_ALIGNMENT)
            f.alignment = pf.wAlignment >= PFA_LEFT && pf.wAlignment <= PFA_JUSTIFY ? pf.wAlignment : PFA_LEFT;
        if (pf.dwMask & PFM_NUMBERING)
            f.bullets = pf.wNumbering == PFN_BULLET;
        if (pf.dwMask & PFM_TABSTOPS) {
            f.tabs.clear();
            // The low 24 bits hold the position; the bits above carry the tab's alignment and
            // leader, and are dropped.
            for (int i = 0; i < std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS); ++i)
                f.tabs.push_back(pf.rgxTabs[i] & 0xFFFFFF);
        }
        QTextCursor at(b);
        ApplyParagraph(at, f);
    }
    step.endEditBlock();
    Invalidate();
    NotifyRepaint();
    return true;
}

COLORREF CRichEditCtrl::SetBackgroundColor(bool useSystemColour, COLORREF colour)
{
    const COLORREF previous = GetBackgroundColor();
    m_useSystemBackground = useSystemColour;
    // When the system colour is chosen, the colour argument is ignored and the stored one stays.
    if (!useSystemColour)
        m_background = colour & 0xFFFFFF;
    NotifyRepaint();
    return previous;
}

bool CRichEditCtrl::SetZoom(int numerator, int denominator)
{
    double zoom = 1.0;
    // 0/0 switches zoom off. Otherwise both numbers must be positive and the ratio strictly
    // between 1/64 and 64; a refused call leaves the zoom as it was.
    if (numerator != 0 || denominator != 0) {
        if (numerator <= 0 || denominator <= 0)
            return false;
        zoom = double(numerator) / denominator;
        if (zoom <= 1.0 / 64 || zoom >= 64)
            return false;
    }
    m_zoom = zoom;
    Rezoom();
    return true;
}

// Pixel sizes and indents follow the zoom; the twips stay.
void CRichEditCtrl::Rezoom()
{
    m_document->setIndentWidth(Pixels(kBulletIndentTwips));
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        QTextCursor at(block);
        SRichParaFormat para = ParaFormatOf(block);
        // Starts from the block's present format, so that alignment, list membership and the
        // stored twips stay and only the pixel values change.
        QTextBlockFormat bf = block.blockFormat();
        bf.setLeftMargin(Pixels(para.startIndent));
        bf.setRightMargin(Pixels(para.rightIndent));
        bf.setTextIndent(Pixels(para.firstLineOffset));
        QList<QTextOption::Tab> tabs;
        for (int t : para.tabs)
            tabs.append(QTextOption::Tab(Pixels(t), QTextOption::LeftTab));
        bf.setTabPositions(tabs);
        at.setBlockFormat(bf);
        at.setBlockCharFormat(ToQtFormat(CharFormatAt(block.charFormat())));
        // Collected before any format is set, for the same reason as the pieces in
        // ApplyToSelection.
        std::vector<std::pair<int, int>> ranges;
        std::vector<SRichCharFormat> formats;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            ranges.emplace_back(fragment.position(), fragment.position() + fragment.length());
            formats.push_back(CharFormatAt(fragment.charFormat()));
        }
        for (size_t i = 0; i < ranges.size(); ++i) {
            at.setPosition(ranges[i].first);
            at.setPosition(ranges[i].second, QTextCursor::KeepAnchor);
            at.setCharFormat(ToQtFormat(formats[i]));
        }
    }
    // The insertion format lives in the cursor and not in a block, so the loop above does not
    // reach it.
    m_cursor.setCharFormat(ToQtFormat(CharFormatAt(m_cursor.charFormat())));
    Invalidate();
    NotifyRepaint();
}

// Returns the table itself, sorted by start because blocks and their lines are walked in order;
// LineFromChar depends on that. A call after a change may refill it, so the reference must not be
// kept across edits.
const std::vector<CRichEditCtrl::SLine>& CRichEditCtrl::Lines() const
{
    if (m_linesValid)
        return m_lines;
    m_lines.clear();
    // Asking for the size makes Qt lay out the whole document; without that, blocks could still
    // report no lines.
    m_document->documentLayout()->documentSize(); // lays the text out
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        const int count = layout ? layout->lineCount() : 0;
        if (count == 0) {
            // A block without laid-out lines still counts as one line. Its length leaves out the
            // paragraph mark.
            m_lines.push_back({ long(block.position()), block.length() - 1, true, block.blockNumber(), 0 });
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout->lineAt(i);
            const bool last = i == count - 1;
            // The last line is measured from the block: with 11 characters and the mark (length
            // 12) and a last line starting at 8, it is 12 - 1 - 8 = 3 long.
            int length = line.textLength();
            if (last)
                length = std::max(0, block.length() - 1 - line.textStart());
            m_lines.push_back({ long(block.position() + line.textStart()), length, last, block.blockNumber(), i });
        }
    }
    m_linesValid = true;
    return m_lines;
}

int CRichEditCtrl::GetLineCount() const { return int(Lines().size()); }

long CRichEditCtrl::LineIndex(int line) const
{
    const auto& lines = Lines();
    // A negative line asks for the line the caret is in; a line past the end gives -1.
    if (line < 0)
        line = LineFromChar(m_cursor.position());
    return line < int(lines.size()) ? lines[size_t(line)].start : -1;
}

int CRichEditCtrl::LineFromChar(long index) const
{
    const auto& lines = Lines();
    if (index < 0)
        index = m_cursor.selectionStart();
    auto it = std::upper_bound(
        lines.begin(), lines.end(), index, [](long value, const SLine& line) { return value < line.start; });
    return it == lines.begin() ? 0 : int(it - lines.begin()) - 1;
}

int CRichEditCtrl::LineLength(int line) const
{
    const auto& lines = Lines();
    return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].length : 0;
}

std::u16string CRichEditCtrl::GetLine(int line) const
{
    const auto& lines = Lines();
    if (line < 0 || line >= int(lines.size()))
        return {};
    const SLine& l = lines[size_t(line)];
    std::u16string text = GetTextRange(l.start, l.start + l.length);
    // A line that ends a paragraph carries its '\r', except at the very end of the text, where
    // there is no such character.
    if (l.endsParagraph && l.start + l.length < GetTextLength())
        text += u'\r';
    return text;
}

CPoint CRichEditCtrl::PosFromChar(long index) const
{
    const auto& lines = Lines();
    if (lines.empty())
        return CPoint(m_rect.left, m_rect.top);
    index = std::clamp(index, 0L, GetTextLength());
    const SLine& l = lines[size_t(LineFromChar(index))];
    const QTextBlock block = m_document->findBlockByNumber(l.blockNumber);
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return CPoint(m_rect.left, m_rect.top);
    const QTextLine line = layout->lineAt(l.lineInBlock);
    const QPointF origin = layout->position();
    // cursorToX counts from the start of the block, not of the line or the document, and the
    // layout's position gives the place of the block in the document.
    const double x = origin.x() + line.cursorToX(int(index - block.position()));
    const double y = origin.y() + line.y();
    return CPoint(m_rect.left + int(std::floor(x)), m_rect.top + int(std::floor(y)));
}

long CRichEditCtrl::CharFromPos(CPoint point) const
{
    // Called for its side effect: the text must be laid out before the hit test.
    Lines();
    const int hit
        = m_document->documentLayout()->hitTest(QPointF(point.x - m_rect.left, point.y - m_rect.top), Qt::FuzzyHit);
    // A fuzzy hit takes the nearest character for points beside the text; where Qt finds none, the
    // end of the text is returned.
    return hit < 0 ? GetTextLength() : hit;
}

int CRichEditCtrl::GetContentHeight() const
{
    // Rounded up, so that a partly used last pixel row is not cut off.
    return int(std::ceil(m_document->documentLayout()->documentSize().height()));
}

void CRichEditCtrl::RequestResize()
{
    if (!(m_eventMask & ENM_REQUESTRESIZE) || !m_onResize)
        return;
    // Only the bottom edge moves. The callback receives the rectangle the text needs, and m_rect
    // itself stays unchanged.
    CRect needed = m_rect;
    needed.bottom = needed.top + GetContentHeight();
    m_onResize(needed);
}

DWORD CRichEditCtrl::SetEventMask(DWORD mask)
{
    const DWORD previous = m_eventMask;
    m_eventMask = mask;
    return previous;
}

void CRichEditCtrl::SetRedraw(bool redraw)
{
    m_redraw = redraw;
    // Notices were dropped while redraw was off, so one of each kind makes up for them when it
    // comes back on.
    if (redraw) {
        NotifySelectionSet();
        NotifyRepaint();
    }
}

void CRichEditCtrl::NotifySelectionSet()
{
    if (m_host && m_redraw)
        m_host->OnControlSelectionSet();
}

void CRichEditCtrl::NotifyRepaint()
{
    if (m_host && m_redraw)
        m_host->OnControlRepaint();
}
