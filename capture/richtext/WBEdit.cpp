/*
 * Runs a rich-text editor, with or without a window: it moves RTF in and out, formats the
 * selection, and reports keys and caret moves to an owner. CreateEditor or CreateHidden comes
 * first, since both apply the constructor's settings through Created. Most formatting methods fill
 * a record whose mask names one attribute, apply it and call Repaint. EndEdit stores text, colours
 * and font in m_result and sends its address to the parent window. The object deletes itself when
 * destroyed, so it must be made with new and not used afterwards.
 */
#include "capture/richtext/WBEdit.h"

#include "platform/base/CodePage.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kNearBorder = 8;
constexpr LONG kDefaultTabTwips = 720;
// Font heights in twips, 20 to the point: growing stops above 450 points and shrinking at 1 point.
// Both are tested before the step, so exactly 9000 may still grow once.
constexpr LONG kLargestSizeToGrow = 9000;
constexpr LONG kSmallestSizeToShrink = 20;

// An ordinary COLORREF keeps its high byte at zero, so a value with any bit set there can stand
// for no colour.
bool NoColour(COLORREF colour) { return (colour & 0xFF000000) != 0; }
} // namespace

CWBEdit::CWBEdit(const LOGFONTW& font, const PARAFORMAT2& paragraph, COLORREF textColour, COLORREF fillColour,
    COLORREF borderColour, IWBEditCallbackInterface* owner, bool creating)
    : m_owner(owner)
    , m_font(font)
    , m_paragraph(paragraph)
    , m_textColour(textColour)
    , m_fillColour(fillColour)
    , m_borderColour(borderColour)
    , m_creating(creating)
{
}

CWBEdit::~CWBEdit() = default;

// What the control does when its window is made: the default font, the
// default paragraph format (a record of size 0 is not applied), the events.
void CWBEdit::Created()
{
    SetFont(m_font);
    if (m_paragraph.cbSize != 0) {
        PARAFORMAT2 all = m_paragraph;
        // Selecting everything makes the paragraph format reach all paragraphs; the caret then
        // goes back to the start.
        SetSel(0, -1);
        SetParaFormat(all);
        SetSel(0, 0);
    }
    SetEventMask(ENM_CHANGE | ENM_KEYEVENTS | ENM_REQUESTRESIZE | ENM_SELCHANGE);
}

BOOL CWBEdit::CreateEditor(
    BOOL stream, CWnd* parent, CPoint topLeft, const CString& rtf, int width, int height, BOOL visible)
{
    const CRect rect(topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height);
    if (visible) {
        if (!CreateWindow(parent, rect, kEditorId, true))
            return FALSE;
    } else {
        SetRect(CRect(0, 0, width, height));
    }
    m_clientWidth = width;
    m_clientHeight = height;
    Created();
    LimitText(kTextLimit);
    if (stream) {
        // RTF is a stream of bytes, so the UTF-16 string is converted before the control reads it.
        StreamIn(SF_RTF, kavro::Utf16ToAnsi(rtf.view()));
        if (IRichEditWindow* window = GetWindow())
            window->FocusEditor();
    }
    // Calls the base class directly, which colours the control without the repaint and size
    // request that this class's own setter adds.
    if (!NoColour(m_fillColour))
        CRichEditCtrl::SetBackgroundColor(false, m_fillColour & 0xFFFFFF);
    return TRUE;
}

BOOL CWBEdit::CreateHidden(CWnd*)
{
    SetRect(CRect(0, 0, 0, 0));
    Created();
    return TRUE;
}

void CWBEdit::DestroyWindow()
{
    if (IRichEditWindow* window = GetWindow()) {
        window->DestroyEditor(); // OnWindowDestroyed deletes the editor
        return;
    }
    // With no window there is no destroy notification to wait for, so the editor frees itself
    // here.
    delete this;
}

void CWBEdit::OnWindowDestroyed()
{
    // The base class must finish first, because the object is gone after the delete.
    CRichEditCtrl::OnWindowDestroyed();
    delete this;
}

void CWBEdit::InsertRtf(const CString& rtf, long position)
{
    if (rtf.GetLength() == 0)
        return;
    // A position of zero or more collapses the selection there, so the RTF is inserted and
    // replaces nothing. A negative position leaves the selection alone, and the RTF replaces it.
    if (position >= 0)
        SetSel(position, position);
    StreamIn(SF_RTF | SFF_SELECTION, kavro::Utf16ToAnsi(rtf.view()));
}

void CWBEdit::GetRtf(CString& out) const
{
    // An empty editor gives an empty string instead of the RTF frame of an empty document, so
    // callers can test the length.
    if (GetTextLength() == 0) {
        out = CString();
        return;
    }
    const std::string bytes = StreamOut(SF_RTF);
    std::u16string text;
    text.reserve(bytes.size());
    // The unsigned type matters: byte 0xE9 becomes 0x00E9, while a signed char would be extended
    // to 0xFFE9.
    for (unsigned char byte : bytes)
        text += char16_t(byte);
    out = CString(std::move(text));
}

SWBEditResult CWBEdit::CurrentResult() const
{
    SWBEditResult result;
    GetRtf(result.text);
    // Colours and font are the ones last set on this object, not read back from the text, which
    // may mix several.
    result.textColour = m_textColour;
    result.fillColour = m_fillColour;
    result.borderColour = m_borderColour;
    result.font = m_font;
    return result;
}

void CWBEdit::EndEdit()
{
    // Taken before the window check, so an editor without a window stores its result too but sends
    // no message.
    m_result = CurrentResult();
    IRichEditWindow* window = GetWindow();
    if (!window)
        return;
    window->ShowEditor(false);
    window->SendToParent(kEditCommitMessage, 0, reinterpret_cast<LPARAM>(&m_result));
    // The parent may have destroyed the editor while handling the message.
    if (IRichEditWindow* still = GetWindow()) {
        CRect area = still->RectInParent();
        area.InflateRect(10, 10);
        still->InvalidateParent(area, false);
    }
}

void CWBEdit::Repaint(bool focus)
{
    // A format change can change the text's height: the owner sizes the box again.
    RequestResize();
    if (IRichEditWindow* window = GetWindow()) {
        window->UpdateEditor();
        if (focus)
            window->FocusEditor();
    }
}

// One attribute over the selection; every other attribute of each character
// stays. With an empty selection it becomes the insertion point's format.
void CWBEdit::ApplyCharAttribute(const CHARFORMATW& format) { SetSelectionCharFormat(format); }

void CWBEdit::SetFontFace(const LOGFONTW& font)
{
    m_font = font;
    // Forces a terminator into the last slot, so a name has at most 31 characters and the loop
    // below ends inside the array.
    m_font.lfFaceName[LF_FACESIZE - 1] = 0;
    CHARFORMATW face;
    face.dwMask = CFM_FACE;
    size_t length = 0;
    while (length < LF_FACESIZE - 1 && m_font.lfFaceName[length])
        ++length;
    CopyFaceName(face.szFaceName, m_font.lfFaceName, length);
    ApplyCharAttribute(face);
    Repaint(true);
}

void CWBEdit::SetFontHeight(int twips)
{
    CHARFORMATW size;
    size.dwMask = CFM_SIZE;
    // Twips are 20 to the point, so 12 points are passed as 240.
    size.yHeight = twips;
    SetSelectionCharFormat(size);
    Repaint(true);
}

void CWBEdit::SetAlignment(WORD alignment)
{
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = alignment;
    SetParaFormat(pf);
    Repaint(true);
}

void CWBEdit::SetBullets(bool on)
{
    PARAFORMAT2 pf;
    pf.dwMask = PFM_NUMBERING;
    pf.wNumbering = on ? PFN_BULLET : 0;
    SetParaFormat(pf);
    Repaint(true);
}

void CWBEdit::SetBackgroundColor(COLORREF colour)
{
    m_fillColour = colour;
    // A value meaning no colour switches the control to the system background, and the RGB part
    // then has no effect.
    CRichEditCtrl::SetBackgroundColor(NoColour(colour), colour & 0xFFFFFF);
    if (IRichEditWindow* window = GetWindow())
        window->InvalidateEditor();
    Repaint(true);
}

void CWBEdit::SetBorderColor(COLORREF colour)
{
    m_borderColour = colour;
    if (IRichEditWindow* window = GetWindow())
        window->InvalidateEditor();
    Repaint(true);
}

void CWBEdit::SetTextColor(COLORREF colour)
{
    CHARFORMATW cf;
    cf.dwMask = CFM_COLOR;
    cf.dwEffects = 0; // a colour of its own: no automatic colour
    cf.crTextColor = colour & 0xFFFFFF;
    ApplyCharAttribute(cf);
    // The value is kept with its high byte, while the control receives only the RGB part;
    // CurrentResult returns the kept one.
    m_textColour = colour;
    if (IRichEditWindow* window = GetWindow())
        window->InvalidateEditor();
    Repaint(true);
}

void CWBEdit::SetTextColorAll(COLORREF colour)
{
    // The colour is applied through the selection, so the user's own selection is saved first and
    // put back afterwards.
    const CHARRANGE saved = GetSel();
    SetSel(0, -1);
    SetTextColor(colour);
    SetSel(saved.cpMin, saved.cpMax);
}

std::vector<LONG> CWBEdit::TabStops() const
{
    PARAFORMAT2 pf;
    GetParaFormat(pf);
    // The result has MAX_TAB_STOPS entries whatever the paragraph holds. Unused slots stay 0,
    // which DecreaseIndent skips. The mask keeps the position and drops the alignment and leader
    // bits stored above it.
    std::vector<LONG> tabs(MAX_TAB_STOPS, 0);
    if (pf.cTabCount > 0) {
        for (int i = 0; i < std::min<int>(pf.cTabCount, MAX_TAB_STOPS); ++i)
            tabs[size_t(i)] = pf.rgxTabs[i] & 0xFFFFFF;
    } else {
        // Without tab stops of its own a paragraph has the control's default
        // stops every half inch.
        for (int i = 0; i < MAX_TAB_STOPS; ++i)
            tabs[size_t(i)] = kDefaultTabTwips * (i + 1);
    }
    return tabs;
}

void CWBEdit::IncreaseIndent(CDC* dc, float factor)
{
    PARAFORMAT2 pf;
    GetParaFormat(pf);
    const std::vector<LONG> tabs = TabStops();
    int dpiX = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96;
    if (dpiX <= 0)
        dpiX = 96;
    // Converts the control's width from pixels to twips, the unit of the tab stops: 400 pixels at
    // 96 dpi are 6000.
    const LONG width = LONG(std::llround(double(CRichEditCtrl::GetRect().Width()) * 1440 / dpiX));
    LONG candidate = -1;
    // From the 31st stop down to the first: the first stop past the indent
    // whose next stop still fits.
    for (int i = MAX_TAB_STOPS - 2; i >= 0; --i) {
        // Walking downwards and overwriting the candidate leaves the lowest stop that qualifies.
        // With default stops, an indent of 720, factor 1 and a width of 6000, the result is 1440.
        // If none qualifies, the indent stays as it is.
        if (tabs[size_t(i)] > pf.dxStartIndent && LONG(tabs[size_t(i) + 1] * factor) < width)
            candidate = tabs[size_t(i)];
    }
    if (candidate < 0)
        return;
    PARAFORMAT2 indent;
    indent.dwMask = PFM_STARTINDENT;
    indent.dxStartIndent = candidate;
    SetParaFormat(indent);
    Repaint(true);
}

void CWBEdit::DecreaseIndent()
{
    PARAFORMAT2 pf;
    GetParaFormat(pf);
    // Takes the largest stop below the indent, or 0 when there is none: with default stops 1440
    // goes to 720, and 720 to 0.
    LONG target = 0;
    for (LONG tab : TabStops())
        if (tab > 0 && tab < pf.dxStartIndent)
            target = std::max(target, tab);
    PARAFORMAT2 indent;
    indent.dwMask = PFM_STARTINDENT;
    indent.dxStartIndent = target;
    SetParaFormat(indent);
    Repaint(true);
}

void CWBEdit::IncreaseFontSize()
{
    CHARFORMATW cf;
    GetSelectionCharFormat(cf);
    if (cf.yHeight > kLargestSizeToGrow)
        return;
    SetFontSize(1);
    Repaint(true);
}

void CWBEdit::DecreaseFontSize()
{
    CHARFORMATW cf;
    GetSelectionCharFormat(cf);
    if (cf.yHeight <= kSmallestSizeToShrink)
        return;
    SetFontSize(-1);
    Repaint(true);
}

void CWBEdit::ToggleBold()
{
    CHARFORMATW cf;
    // The returned mask has CFM_BOLD only when the whole selection agrees, so a half-bold
    // selection fails the test below and turns bold.
    const DWORD mask = GetSelectionCharFormat(cf);
    CHARFORMATW bold;
    bold.dwMask = CFM_BOLD;
    // Mixed selections become bold; uniform ones are inverted.
    bold.dwEffects = (mask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD) ? 0 : CFE_BOLD;
    SetSelectionCharFormat(bold);
    Repaint(true);
}

void CWBEdit::ToggleItalic()
{
    CHARFORMATW cf;
    const DWORD mask = GetSelectionCharFormat(cf);
    CHARFORMATW italic;
    italic.dwMask = CFM_ITALIC;
    italic.dwEffects = (mask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC) ? 0 : CFE_ITALIC;
    SetSelectionCharFormat(italic);
    if (IRichEditWindow* window = GetWindow())
        window->InvalidateEditor();
    Repaint(true);
}

void CWBEdit::SetUnderline(bool on)
{
    CHARFORMATW cf;
    cf.dwMask = CFM_UNDERLINE;
    cf.dwEffects = on ? CFE_UNDERLINE : 0;
    SetSelectionCharFormat(cf);
    Repaint(true);
}

bool CWBEdit::IsNearBorder(int x, int y) const
{
    const IRichEditWindow* window = GetWindow();
    if (!window)
        return false;
    // Points on either side of an edge count: with the left edge at 100, x = 95 is near and x =
    // 108 is not. The other axis is widened by the same margin so that the corners are included.
    // Coordinates are screen ones.
    const CRect r = window->ScreenRect();
    if ((std::abs(r.left - x) < kNearBorder || std::abs(r.right - x) < kNearBorder) && r.top - kNearBorder < y
        && y < r.bottom + kNearBorder)
        return true;
    return (std::abs(r.top - y) < kNearBorder || std::abs(r.bottom - y) < kNearBorder) && r.left - kNearBorder < x
        && x < r.right + kNearBorder;
}

// Returning true lets the control handle the key; false keeps it away. The owner's answer to
// Escape is stored in m_escapeResult and does not change that.
bool CWBEdit::OnWindowKeyDown(UINT key)
{
    if (key == 0x0D) { // Enter: the owner first, then the line break
        if (m_owner)
            m_owner->OnEditEnter();
        return true;
    }
    if (key == 0x1B) { // Escape never reaches the control
        if (m_owner)
            m_escapeResult = m_owner->OnEditEscape();
        return false;
    }
    return true;
}

bool CWBEdit::OnWindowFormatKey(UINT key) { return m_owner && m_owner->OnEditFormatKey(key); }

void CWBEdit::OnWindowKeyHandled(UINT key)
{
    // The control was never given Escape, so there is no caret move or new size to report.
    if (key == 0x1B)
        return;
    const CPoint caret = GetCaretPos();
    // The last position is kept in the control's own coordinates, so the owner hears only of moves
    // within the text. It receives screen coordinates when there is a window.
    if (caret != m_lastCaret) {
        m_lastCaret = caret;
        if (m_owner) {
            const IRichEditWindow* window = GetWindow();
            m_owner->OnEditCaretMoved(window ? window->EditorToScreen(caret) : caret);
        }
    }
    // The owner resizes the editor from the request; the editor never
    // resizes itself.
    RequestResize();
}

void CWBEdit::OnWindowSize(int width, int height)
{
    CRichEditCtrl::OnWindowSize(width, height);
    m_clientWidth = width;
    m_clientHeight = height;
}
