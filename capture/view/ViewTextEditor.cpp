// The page view's text editing in place: opening the editor, its growth while typing and the
// box's side dragged, and the commit of its text into the box.

#include "capture/view/ViewTextEditor.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/ViewTextDocument.h"
#include "capture/model/Page.h"
#include "capture/model/WBText.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/ui/RichEditWnd.h"

#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The new box before anything is typed, in client pixels.
constexpr int kNewBoxWidth = 15;
constexpr int kNewBoxHeight = 45;
// Growth while typing, in client pixels.
constexpr int kGrowStep = 30;
constexpr int kSmallGrowStep = 10;
constexpr int kFreeSpace = 30;
constexpr int kBottomMargin = 10;
constexpr int kMaxResizeDepth = 64;
// How near the box's sides a press takes a side (client pixels), and the narrowest box.
constexpr int kSideGrip = 6;
constexpr int kMinimumBoxWidth = 24;
// A box that reaches the page's right edge while typing grows leftwards up to this share of the
// page's width before its lines wrap: begun near that edge, it would be a column of single words.
constexpr int kSensibleWidthShare = 2;

} // namespace

CViewTextEditor::CViewTextEditor(CWB2View& view)
    : m_view(view)
{
}

// --- opening

void CViewTextEditor::Open(int x, int y)
{
    SViewTextEditing& t = m_state;
    if (t.open) {
        End();
        m_view.SetFocus();
        return;
    }
    CPage* page = m_view.CurrentPage();
    if (!page || !Doc() || !m_view.GetSafeHwnd() || m_view.RefuseBlockedLayer(*page))
        return;
    const SWBPoint at = m_view.MapClientToPage(static_cast<float>(x), static_cast<float>(y));
    auto* text = dynamic_cast<CWBText*>(page->HitTestObjectOfType(POINT { at.x, at.y }, CWBObject::kTypeText));
    if (text && page->IsObjectLayerBlocked(text, true, true))
        text = nullptr;
    if (text && (text->IsLocked() || (!text->IsRichText() && Doc()->GetMeetingState().inMeeting)))
        return;

    STextFormat format = m_view.TextFormat();
    t = SViewTextEditing {};
    // One undo step from here to the commit, a box made now included.
    page->BeginUndoGroup();
    if (text) {
        page->AddToSelection(text, true);
        if (page->GetSelection().size() > 1) {
            // A text box of a group is moved with its group, not edited.
            page->EndUndoGroup();
            m_view.OnPageContentReset();
            m_view.RebuildSelection();
            return;
        }
        t.savedHyperlink = text->GetHyperlink();
        if (!t.savedHyperlink.IsEmpty())
            text->SetHyperlink(u"");
        format.font = text->GetFont();
        format.textColour = text->GetTextColour();
        format.fillColour = text->GetFillColour();
        format.borderColour = text->GetBorderColour();
    } else {
        const SWBPoint end
            = m_view.MapClientToPage(static_cast<float>(x + kNewBoxWidth), static_cast<float>(y + kNewBoxHeight));
        STextEditResult empty;
        empty.rect = CRect(at.x, at.y, std::max(end.x, at.x + 1), std::max(end.y, at.y + 1));
        empty.anchor = CPoint(at.x, at.y);
        empty.font = format.font;
        empty.textColour = format.textColour;
        empty.fillColour = format.fillColour;
        empty.borderColour = format.borderColour;
        text = Doc()->PageEdits().AddTextObject(empty);
        if (!text) {
            page->EndUndoGroup();
            return;
        }
        page->ClearSelection(false);
        page->AddToSelection(text, false);
        text->SetRichText(true);
        t.createdNow = true;
    }

    t.undoGroupOpen = true;
    t.pageId = page->GetPageId();
    t.textId = text->GetObjectId();
    // The editor shows the text; the page leaves the box out of its drawing meanwhile.
    text->SetHiddenForEditing(true);
    page->InvalidateObject(text, -1, -1, false, false);
    m_view.GetSelectionManager().SetMode(CWB2SelectionManager::kModeTextEdit);
    m_view.RebuildSelection();

    const CRect box = text->GetRect();
    POINT topLeft = m_view.MapPageToClient(POINT { box.left, box.top });
    const POINT bottomRight = m_view.MapPageToClient(POINT { box.right, box.bottom });
    const int width = std::max<int>(1, bottomRight.x - topLeft.x);
    const int height = std::max<int>(1, bottomRight.y - topLeft.y);
    if (t.createdNow) {
        // A box begun at the page's edge starts inside it, its frame included.
        const CRect area = EditorArea();
        const POINT inside { std::max<int>(area.left, std::min<int>(topLeft.x, area.right - width)),
            std::max<int>(area.top, std::min<int>(topLeft.y, area.bottom - height)) };
        t.leftShift = topLeft.x - inside.x;
        t.topShift = topLeft.y - inside.y;
        topLeft = inside;
    }
    t.fixedWidth = !t.createdNow;
    if (t.fixedWidth)
        t.fixedWidthValue = width;
    t.linesAtLastEnter = -1;
    t.scale = static_cast<double>(m_view.GetTotalSize().cx) / CWBText::kReferenceWidth;

    if (!text->IsRichText() && !text->GetText().IsEmpty()) {
        // Plain text of older boxes becomes rich text at the size it is shown at.
        const CSize pageSize = m_view.CurrentPageSize();
        text->ConvertPlainToRtf(pageSize.cx > 0 ? static_cast<double>(CWBText::kReferenceWidth) / pageSize.cx : 1.0);
    }
    // A box whose layout was scaled opens at the size it shows.
    if (text->IsLayoutScaled())
        text->BakeLayoutScale();
    const CString rtf = text->IsRtf(text->GetText()) ? text->GetText() : CString();

    auto* editor = new CWBEdit(
        format.font, format.paragraph, format.textColour, format.fillColour, format.borderColour, this, t.createdNow);
    if (!editor->CreateEditor(TRUE, &m_view, CPoint(topLeft.x, topLeft.y), rtf, width, height, TRUE)) {
        editor->DestroyWindow();
        text->SetHiddenForEditing(false);
        page->InvalidateObject(text, -1, -1, false, false);
        page->EndUndoGroup();
        t = SViewTextEditing {};
        m_view.GetSelectionManager().SetMode(CWB2SelectionManager::kModeNormal);
        m_view.RebuildSelection();
        return;
    }
    t.editor = editor;
    if (text->SetZoomFromFactor(static_cast<float>(t.scale)) && text->GetZoomNumerator() != 0)
        editor->SetZoom(text->GetZoomNumerator(), text->GetZoomDenominator());
    if (rtf.IsEmpty()) {
        // A new box starts in the current paragraph format.
        editor->SetSel(0, -1);
        editor->SetParaFormat(format.paragraph);
    }
    // The caret goes to the end, in the zoomed format of the text there.
    const long end = editor->GetTextLength();
    editor->SetSel(end, end);
    // From here on Undo takes back the person's typing and formatting, one by one, down to the
    // box as it opened; the loaded text and the starting format are not steps of it.
    editor->SetUndoLimit(CWBEdit::kUndoLimit);
    editor->SetResizeRequestHandler([this](const CRect& needed) { OnResizeRequest(needed); });
    if (IRichEditWindow* window = editor->GetWindow())
        window->FocusEditor();
    // What is typed is a change of the document from the first key on: the close question and
    // the recovery copies see it before the edit ends.
    if (QTextDocument* typed = editor->Document(); typed && m_view.GetWidget())
        QObject::connect(typed, &QTextDocument::contentsChanged, m_view.GetWidget(), [this] {
            if (Doc() && m_state.open)
                Doc()->SetModifiedFlag(true);
        });
    t.open = true;
    FollowWithBox();
}

// --- growing while typing

void CViewTextEditor::OnResizeRequest(const CRect& needed)
{
    SViewTextEditing& t = m_state;
    IRichEditWindow* window = t.open && t.editor ? t.editor->GetWindow() : nullptr;
    if (!window || t.resizeDepth > kMaxResizeDepth)
        return;
    const CRect now = window->RectInParent();
    // The box grows up to the page's right edge, wherever the view's visible part ends: a box
    // typed at a high zoom is as wide in the page as one typed at any other.
    const CRect area = EditorArea();
    const int room = std::max<int>(1, area.right - now.left);
    int width = now.Width();
    int left = now.left;
    bool again = false;
    if (!t.fixedWidth) {
        const int lines = t.editor->GetLineCount();
        const double used = t.editor->Document() ? t.editor->Document()->idealWidth() : 0.0;
        const int sensible = area.Width() / kSensibleWidthShare;
        if (lines > 1 && lines > t.linesAtLastEnter + 1) {
            // A line wrapped: the box grows instead, until it reaches the page's edge, and from
            // there leftwards while it is narrower than a sensible width; from then on its lines
            // wrap, between whole words.
            if (width < room) {
                width = std::min(width + kGrowStep, room);
                again = true;
            } else if (width < sensible && left > area.left) {
                const int step = std::min<int>({ kGrowStep, left - area.left, sensible - width });
                left -= step;
                width += step;
                again = true;
            } else {
                t.fixedWidth = true;
                t.fixedWidthValue = width = std::min(width, room);
            }
        } else if (width - used < kFreeSpace) {
            width = std::min(width + kSmallGrowStep, room);
        }
    }
    // A word longer than the box's lines would be cut in two: the box widens instead, to the
    // page's right edge and from there leftwards, as far as the page reaches.
    if (t.fixedWidth && !t.widening && !again && CutsAWord(*t.editor)) {
        const int wider = width + kGrowStep;
        if (wider <= room) {
            width = wider;
            again = true;
        } else if (now.left - (wider - room) >= area.left) {
            left = now.left - (wider - room);
            width = wider;
            again = true;
        }
        t.fixedWidthValue = width;
    }
    const int height = needed.Height() + kBottomMargin;
    // Its lines never run below the page, where nothing scrolls to them: the box moves up
    // instead, as far as the page's top.
    int top = now.top;
    if (top + height > area.bottom)
        top = std::min<int>(now.top, std::max<int>(area.top, area.bottom - height));
    ++t.resizeDepth;
    if (left != now.left || top != now.top) {
        window->PlaceEditor(CRect(left, top, left + width, top + height));
        t.leftShift += now.left - left;
        t.topShift += now.top - top;
    } else {
        window->ResizeEditor(width, height);
    }
    if (again && t.editor)
        t.editor->RequestResize();
    --t.resizeDepth;
    if (t.resizeDepth == 0)
        FollowWithBox();
}

bool CViewTextEditor::CutsAWord(const CWBEdit& editor)
{
    // A line the editor broke anywhere but after a blank, a tab or a line end.
    for (int line = 0; line + 1 < editor.GetLineCount(); ++line) {
        const long next = editor.LineIndex(line + 1);
        const std::u16string before = next > 0 ? editor.GetTextRange(next - 1, next) : std::u16string();
        if (before != u" " && before != u"\t" && before != u"\r" && before != u"\v")
            return true;
    }
    return false;
}

CRect CViewTextEditor::EditorArea() const
{
    const CSize pageSize = m_view.CurrentPageSize();
    CRect area = m_view.ToolClientRect();
    if (pageSize.cx > 0 && pageSize.cy > 0) {
        const POINT a = m_view.MapPageToClient(POINT { 0, 0 });
        const POINT b = m_view.MapPageToClient(POINT { pageSize.cx, pageSize.cy });
        area = CRect(a.x, a.y, b.x, b.y);
    }
    // The frame's margins: as the frame is drawn once it is known (page units), else the box's own
    // (device pixels).
    const SViewTextEditing& t = m_state;
    CRect margins;
    if (t.boxKnown) {
        const double origin = m_view.MapPageToClient(POINT { 0, 0 }).x;
        const double scale
            = pageSize.cx > 0 ? (m_view.MapPageToClient(POINT { pageSize.cx, 0 }).x - origin) / pageSize.cx : 1.0;
        // The margins were kept in whole units, cut short of the frame's by up to one.
        auto toClient
            = [scale](LONG units) { return static_cast<LONG>(std::ceil((std::max<LONG>(0, units) + 1) * scale)); };
        margins = CRect(toClient(t.boxMargins.left), toClient(t.boxMargins.top), toClient(t.boxMargins.right),
            toClient(t.boxMargins.bottom));
    } else if (const CWBText* text = FindEditedText()) {
        CRect logical;
        text->GetFrameMargins(logical, margins);
    }
    area.InflateRect(-margins.left, -margins.top, -margins.right, -margins.bottom);
    return area;
}

// --- the box's sides, dragged to widen it

int CViewTextEditor::BoxSideAt(POINT client) const
{
    const SViewTextEditing& t = m_state;
    IRichEditWindow* window = t.open && t.editor ? t.editor->GetWindow() : nullptr;
    if (!window)
        return 0;
    const CRect shown = window->RectInParent();
    if (client.y < shown.top - kSideGrip || client.y > shown.bottom + kSideGrip)
        return 0;
    // The frame drawn around the editor lies its margins beyond the editor's sides.
    const POINT origin = m_view.MapPageToClient(POINT { 0, 0 });
    auto toClient = [&](int units) {
        return static_cast<int>(m_view.MapPageToClient(POINT { units, 0 }).x - origin.x);
    };
    const int right = shown.right + toClient(t.boxKnown ? t.boxMargins.right : 0);
    const int left = shown.left - toClient(t.boxKnown ? t.boxMargins.left : 0);
    if (std::abs(client.x - right) <= kSideGrip)
        return 1;
    if (std::abs(client.x - left) <= kSideGrip)
        return -1;
    return 0;
}

bool CViewTextEditor::IsOnBoxSide(POINT client) const { return BoxSideAt(client) != 0; }

bool CViewTextEditor::BeginWidening(POINT client)
{
    SViewTextEditing& t = m_state;
    const int side = BoxSideAt(client);
    if (side == 0)
        return false;
    t.widening = true;
    t.wideningLeft = side < 0;
    const CRect shown = t.editor->GetWindow()->RectInParent();
    t.wideningGrip = client.x - (t.wideningLeft ? shown.left : shown.right);
    m_view.SetCapture();
    return true;
}

void CViewTextEditor::Widen(POINT client)
{
    SViewTextEditing& t = m_state;
    IRichEditWindow* window = t.widening && t.open && t.editor ? t.editor->GetWindow() : nullptr;
    if (!window)
        return;
    const CRect shown = window->RectInParent();
    const CRect area = EditorArea();
    // As narrow as a letter, as wide as the page's edges allow; the letters keep their size and
    // the text wraps anew. The side not held stays where it is.
    int left = shown.left;
    int right = shown.right;
    if (t.wideningLeft) {
        const int narrowest = std::min<int>(kMinimumBoxWidth, right - area.left);
        left = std::clamp<int>(client.x - t.wideningGrip, std::min<int>(area.left, right - 1), right - narrowest);
    } else {
        const int room = std::max<int>(1, area.right - left);
        right = left + std::clamp<int>(client.x - t.wideningGrip - left, std::min(kMinimumBoxWidth, room), room);
    }
    t.fixedWidth = true;
    t.fixedWidthValue = right - left;
    if (left != shown.left) {
        window->PlaceEditor(CRect(left, shown.top, right, shown.bottom));
        t.leftShift += shown.left - left;
    } else {
        window->ResizeEditor(right - left, shown.Height());
    }
    t.editor->RequestResize();
}

bool CViewTextEditor::EndWidening()
{
    SViewTextEditing& t = m_state;
    if (!t.widening)
        return false;
    t.widening = false;
    if (m_view.HasMouseCapture())
        m_view.ReleaseCapture();
    // No narrower than its longest word.
    if (t.editor)
        t.editor->RequestResize();
    if (t.editor && t.editor->GetWindow())
        t.editor->GetWindow()->FocusEditor();
    return true;
}

void CViewTextEditor::FollowWithBox()
{
    // The box around the edited text keeps the margins it had when the editor opened.
    SViewTextEditing& t = m_state;
    IRichEditWindow* window = t.editor ? t.editor->GetWindow() : nullptr;
    CWB2SelectionBox* box = m_view.GetSelectionManager().GetBox(0);
    const auto dc = m_view.CreateSelectionDC();
    if (!window || !box || !dc)
        return;
    const CRect shown = window->RectInParent();
    const SWBPoint a = m_view.MapClientToPage(static_cast<float>(shown.left), static_cast<float>(shown.top));
    const SWBPoint b = m_view.MapClientToPage(static_cast<float>(shown.right), static_cast<float>(shown.bottom));
    if (!t.boxKnown) {
        // The frame was made around the box where it was begun; a box begun at the page's edge
        // opened its editor further in, so the margins are measured where the editor would have
        // been, and the frame then follows the editor.
        const SWBPoint a0 = m_view.MapClientToPage(
            static_cast<float>(shown.left + t.leftShift), static_cast<float>(shown.top + t.topShift));
        const SWBPoint b0 = m_view.MapClientToPage(
            static_cast<float>(shown.right + t.leftShift), static_cast<float>(shown.bottom + t.topShift));
        t.boxKnown = true;
        t.boxMargins
            = CRect(static_cast<int>(a0.fx - box->m_corners[0].fx), static_cast<int>(a0.fy - box->m_corners[0].fy),
                static_cast<int>(box->m_corners[2].fx - b0.fx), static_cast<int>(box->m_corners[2].fy - b0.fy));
        if (t.leftShift == 0 && t.topShift == 0)
            return;
    }
    m_view.GetSelectionManager().InvalidateBoxes(dc.get(), false, 0);
    const float left = a.fx - static_cast<float>(t.boxMargins.left);
    const float top = a.fy - static_cast<float>(t.boxMargins.top);
    const float right = b.fx + static_cast<float>(t.boxMargins.right);
    const float bottom = b.fy + static_cast<float>(t.boxMargins.bottom);
    auto point = [](float x, float y) {
        return SWBPoint { static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), x, y };
    };
    box->m_corners = { point(left, top), point(right, top), point(right, bottom), point(left, bottom) };
    box->ComputeHandlePoints();
    m_view.GetSelectionManager().InvalidateBoxes(dc.get(), false, 0);
}

void CViewTextEditor::OnEditCaretMoved(CPoint screenPoint) { (void)screenPoint; }

int CViewTextEditor::OnEditEscape()
{
    // The editor is still inside its key handling: the edit ends once that is over.
    m_view.PostCall([this] {
        if (m_view.GetWidget())
            End();
    });
    return 0;
}

void CViewTextEditor::SetEditOption(bool option) { (void)option; }

bool CViewTextEditor::OnEditFormatKey(UINT key)
{
    UINT command = 0;
    if (key == 'B')
        command = CWB2View::kCmdTextBold;
    else if (key == 'I')
        command = CWB2View::kCmdTextItalic;
    else if (key == 'U')
        command = CWB2View::kCmdTextUnderline;
    if (command == 0 || !ActiveEditor())
        return false;
    m_view.TextFormatting().OnCommand(command);
    return true;
}

void CViewTextEditor::OnEditEnter()
{
    if (m_state.editor)
        m_state.linesAtLastEnter = m_state.editor->GetLineCount();
}

// --- ending and committing

CWBText* CViewTextEditor::FindEditedText() const
{
    if (!Doc() || m_state.textId == 0)
        return nullptr;
    CPage* page = Doc()->GetPageById(m_state.pageId);
    return page ? dynamic_cast<CWBText*>(page->FindObjectById(m_state.textId)) : nullptr;
}

void CViewTextEditor::End()
{
    SViewTextEditing& t = m_state;
    if (!t.open)
        return;
    t.open = false;
    CWBEdit* editor = t.editor;
    if (editor) {
        t.committed = false;
        editor->EndEdit();
        // Without a window the editor sent nothing: its result is taken here.
        if (!t.committed)
            OnCommit(&editor->Result());
        editor->DestroyWindow();
    }
    t.editor = nullptr;
    m_view.InvalidateAll();
}

STextEditResult CViewTextEditor::EditedBoxState(const CWBText& text, const SWBEditResult& result) const
{
    const SViewTextEditing& t = m_state;
    STextEditResult stored;
    stored.anchor = text.GetAnchor();
    stored.angle = text.GetAngle();
    stored.font = result.font;
    stored.textColour = result.textColour;
    stored.fillColour = result.fillColour;
    stored.borderColour = result.borderColour;
    stored.text = result.text;
    // The box keeps its corner and takes the editor's size; a box whose editor moved (leftwards
    // or up to stay on the page, or with its left side dragged) takes the editor's corner.
    const CRect box = text.GetRect();
    stored.rect = box;
    CRect shown = t.editor && t.editor->GetWindow() ? t.editor->GetWindow()->RectInParent() : CRect();
    if (t.fixedWidth && t.fixedWidthValue > 0)
        shown.right = shown.left + t.fixedWidthValue;
    if (shown.Width() > 0 && shown.Height() > 0) {
        const SWBPoint a = m_view.MapClientToPage(static_cast<float>(shown.left), static_cast<float>(shown.top));
        const SWBPoint b = m_view.MapClientToPage(static_cast<float>(shown.right), static_cast<float>(shown.bottom));
        const int left = t.leftShift != 0 ? a.x : box.left;
        const int top = t.topShift != 0 ? a.y : box.top;
        stored.rect = CRect(left, top, left + std::max(1, b.x - a.x), top + std::max(1, b.y - a.y));
        stored.anchor.x -= box.left - left;
        stored.anchor.y -= box.top - top;
    }
    return stored;
}

void CViewTextEditor::CommitOpen()
{
    SViewTextEditing& t = m_state;
    if (!t.open || !t.editor || !Doc())
        return;
    CPage* page = Doc()->GetPageById(t.pageId);
    CWBText* text = FindEditedText();
    const SWBEditResult result = t.editor->CurrentResult();
    // Nothing typed yet: the box stays as it was made (the end of the edit removes it).
    if (!page || !text || result.text.IsEmpty())
        return;
    const STextEditResult state = EditedBoxState(*text, result);
    const LOGFONTW& font = text->GetFont();
    const bool same = text->GetText() == state.text && text->GetRect() == state.rect
        && text->GetTextColour() == state.textColour && text->GetFillColour() == state.fillColour
        && text->GetBorderColour() == state.borderColour && std::memcmp(&font, &state.font, sizeof(LOGFONTW)) == 0;
    if (same)
        return;
    // The box is stored with its link, which it gets back for good when the edit ends.
    if (!t.savedHyperlink.IsEmpty())
        text->SetHyperlink(t.savedHyperlink.GetString());
    Doc()->PageEdits().InsertTextFromEditor(page, text, state);
    if (!t.savedHyperlink.IsEmpty())
        text->SetHyperlink(u"");
}

void CViewTextEditor::OnCommit(const SWBEditResult* result)
{
    SViewTextEditing& t = m_state;
    t.committed = true;
    if (!result || !Doc())
        return;
    CPage* page = Doc()->GetPageById(t.pageId);
    CWBText* text = FindEditedText();
    const bool empty = result->text.IsEmpty();
    bool groupClosed = false;
    if (page && text) {
        text->SetHiddenForEditing(false);
        if (!empty) {
            if (!t.savedHyperlink.IsEmpty())
                text->SetHyperlink(t.savedHyperlink.GetString());
            Doc()->PageEdits().InsertTextFromEditor(page, text, EditedBoxState(*text, *result));
        } else {
            // Nothing typed: the box goes, and with the opening that is one step.
            page->EndUndoGroup();
            groupClosed = true;
            if (!page->GetSelection().empty()) {
                page->DeleteSelection();
                page->TrimUndoMarks(2);
            } else {
                CRect bounds;
                page->DeleteObjectByIdWithUndo(t.textId, bounds);
                m_view.InvalidateLogicalRect(bounds);
            }
        }
    } else if (page && !empty) {
        STextEditResult made;
        made.font = result->font;
        made.textColour = result->textColour;
        made.fillColour = result->fillColour;
        made.borderColour = result->borderColour;
        made.text = result->text;
        const CRect shown = t.editor && t.editor->GetWindow() ? t.editor->GetWindow()->RectInParent() : CRect();
        const SWBPoint a = m_view.MapClientToPage(static_cast<float>(shown.left), static_cast<float>(shown.top));
        const SWBPoint b = m_view.MapClientToPage(static_cast<float>(shown.right), static_cast<float>(shown.bottom));
        made.rect = CRect(a.x, a.y, std::max(b.x, a.x + 1), std::max(b.y, a.y + 1));
        made.anchor = CPoint(a.x, a.y);
        Doc()->PageEdits().AddTextObject(made);
    }
    m_view.GetSelectionManager().SetMode(CWB2SelectionManager::kModeNormal);
    m_view.RebuildSelection();
    if (page && t.undoGroupOpen && !groupClosed)
        page->EndUndoGroup();
    t.undoGroupOpen = false;
    if (page)
        page->FlushRedraw(false, false);
}
