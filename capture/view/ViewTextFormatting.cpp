// The page view's text format and its formatting commands: the format new boxes take, and the
// open editor's selection while a box is edited.

#include "capture/view/ViewTextFormatting.h"

#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/RichEditWnd.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// The whole array is cleared before the copy, and at most LF_FACESIZE - 1 units are copied, so a
// terminating zero remains even after a name that had to be cut. OnFontDialog relies on that zero
// when it builds a string from lfFaceName.
void SetFaceName(LOGFONTW& font, std::u16string_view face)
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
}

} // namespace

// These defaults hold until a command run with no box open, or a palette colour, changes them. The
// negative lfHeight asks for character height instead of cell height: at 96 dpi, 16 pixels come to
// 16 * 72 / 96 = 12 points. The weight 400 counts as plain, since bold is tested as above 500.
STextFormat::STextFormat()
{
    font.lfHeight = -16;
    font.lfWeight = 400;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    SetFaceName(font, u"Arial");
    // The mask names the paragraph members that carry meaning, so alignment and bullets set later
    // by OnCommand are already covered by it.
    paragraph.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
    paragraph.wAlignment = PFA_LEFT;
    paragraph.cTabCount = MAX_TAB_STOPS;
    // Tab positions are in twips, 1440 to the inch, and evenly spaced: 640, 1280, 1920 and so on
    // up to the MAX_TAB_STOPS entries announced in cTabCount.
    for (int i = 0; i < MAX_TAB_STOPS; ++i)
        paragraph.rgxTabs[i] = 640 * (i + 1);
}

CViewTextFormatting::CViewTextFormatting(CWB2View& view)
    : m_view(view)
{
}

// Hands each command to the view as a pair of closures, one to run it and one to update its button
// or menu item. The closures keep this object's address, so it must outlive the table they are
// stored in. The id is captured by value because the loop variable changes.
void CViewTextFormatting::MapCommands(const CommandMapper& map)
{
    static constexpr UINT kFormatCommands[]
        = { CWB2View::kCmdTextBold, CWB2View::kCmdTextItalic, CWB2View::kCmdTextItalicMenu, CWB2View::kCmdTextUnderline,
              CWB2View::kCmdTextUnderlineMenu, CWB2View::kCmdTextAlignLeft, CWB2View::kCmdTextAlignCenter,
              CWB2View::kCmdTextAlignRight, CWB2View::kCmdTextBullets, CWB2View::kCmdTextGrow, CWB2View::kCmdTextShrink,
              CWB2View::kCmdTextIndentMore, CWB2View::kCmdTextIndentLess, CWB2View::kCmdTextColour,
              CWB2View::kCmdTextColourMenu, CWB2View::kCmdTextFill, CWB2View::kCmdTextBorder };
    for (UINT command : kFormatCommands)
        map(
            command, [this, command] { OnCommand(command); },
            [this, command](CCmdUI* ui) { UpdateCommand(command, ui); });
    // The font command has its own pair, as it has no on or off state to tick. It is greyed while
    // its dialog is up, because a modal dialog keeps processing events and the command could
    // otherwise be chosen again.
    map(
        CWB2View::kCmdTextFont, [this] { OnFontDialog(); }, [this](CCmdUI* ui) { ui->Enable(!m_fontDialogOpen); });
    // Palette ids are consecutive, and an id less kCmdTextPaletteFirst is the index into
    // kTextPalette. IsOn and OnCommand test the same half-open range before they index.
    for (UINT command = CWB2View::kCmdTextPaletteFirst;
         command < CWB2View::kCmdTextPaletteFirst + CWB2View::kTextPaletteSize; ++command)
        map(
            command, [this, command] { OnCommand(command); },
            [this, command](CCmdUI* ui) { UpdateCommand(command, ui); });
}

// IsOn also ticks the palette entry equal to this colour, and GetShownTextColor falls back to it.
uint32_t CViewTextFormatting::GetCurrentTextColor() const
{
    // While a box is edited, its own colours; else those the next box takes.
    if (CWBEdit* editor = m_view.GetActiveTextEditor())
        return editor->GetTextColor();
    return m_format.textColour;
}

uint32_t CViewTextFormatting::GetCurrentFillColor() const
{
    if (CWBEdit* editor = m_view.GetActiveTextEditor())
        return editor->GetFillColor();
    return m_format.fillColour;
}

uint32_t CViewTextFormatting::GetCurrentBorderColor() const
{
    if (CWBEdit* editor = m_view.GetActiveTextEditor())
        return editor->GetBorderColor();
    return m_format.borderColour;
}

// The mask from GetSelectionCharFormat tells whether the selection's colour can be used; without
// CFM_COLOR the box's own colour stands in. Masking with 0xFFFFFF keeps the three colour bytes and
// drops the top one, so 0x010000FF becomes 0x000000FF.
uint32_t CViewTextFormatting::GetShownTextColor() const
{
    if (CWBEdit* editor = m_view.GetActiveTextEditor()) {
        CHARFORMATW cf;
        if (editor->GetSelectionCharFormat(cf) & CFM_COLOR)
            return cf.crTextColor & 0xFFFFFF;
    }
    return GetCurrentTextColor();
}

bool CViewTextFormatting::IsOn(UINT command) const
{
    // With an editor the state of its selection counts, else the current format's.
    CHARFORMATW cf;
    // Zero means there is no selection format to go by: the character cases below then read the
    // current format and leave cf alone.
    DWORD valid = 0;
    // Starting from a copy of the current format lets the alignment and bullet cases do without a
    // branch, since an open editor simply overwrites the copy.
    PARAFORMAT2 pf = m_format.paragraph;
    if (CWBEdit* editor = m_view.GetActiveTextEditor()) {
        valid = editor->GetSelectionCharFormat(cf);
        editor->GetParaFormat(pf);
    }
    const LOGFONTW& font = m_format.font;
    switch (command) {
    case CWB2View::kCmdTextBold:
        // An attribute counts as on only if its mask bit is set as well as its effect bit. A
        // selection that is partly bold, and so lacks CFM_BOLD, shows as off.
        return valid ? (valid & CFM_BOLD) && (cf.dwEffects & CFE_BOLD) : font.lfWeight > 500;
    case CWB2View::kCmdTextItalic:
    case CWB2View::kCmdTextItalicMenu:
        return valid ? (valid & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC) : font.lfItalic != 0;
    case CWB2View::kCmdTextUnderline:
    case CWB2View::kCmdTextUnderlineMenu:
        return valid ? (valid & CFM_UNDERLINE) && (cf.dwEffects & CFE_UNDERLINE) : font.lfUnderline != 0;
    case CWB2View::kCmdTextAlignLeft:
        return pf.wAlignment == PFA_LEFT;
    case CWB2View::kCmdTextAlignCenter:
        return pf.wAlignment == PFA_CENTER;
    case CWB2View::kCmdTextAlignRight:
        return pf.wAlignment == PFA_RIGHT;
    case CWB2View::kCmdTextBullets:
        return pf.wNumbering == PFN_BULLET;
    default:
        // The range test guards the index: kCmdTextPaletteFirst + 2 is compared with
        // kTextPalette[2]. Commands without a state, such as growing the text, end in false.
        if (command >= CWB2View::kCmdTextPaletteFirst
            && command < CWB2View::kCmdTextPaletteFirst + CWB2View::kTextPaletteSize)
            return GetCurrentTextColor() == CWB2View::kTextPalette[command - CWB2View::kCmdTextPaletteFirst];
        return false;
    }
}

void CViewTextFormatting::UpdateCommand(UINT command, CCmdUI* ui) const
{
    const bool editor = m_view.GetActiveTextEditor() != nullptr;
    switch (command) {
    case CWB2View::kCmdTextGrow:
    case CWB2View::kCmdTextShrink:
    case CWB2View::kCmdTextIndentMore:
    case CWB2View::kCmdTextIndentLess:
        // These change only text being edited.
        ui->Enable(editor);
        return;
    case CWB2View::kCmdTextColour:
    case CWB2View::kCmdTextColourMenu:
    case CWB2View::kCmdTextFill:
    case CWB2View::kCmdTextBorder:
        // They open a colour dialog: no state to tick (a check, even a clear one, gave the menu
        // items a box beside their "...").
        ui->Enable(true);
        return;
    default:
        ui->Enable(true);
        ui->SetCheck(IsOn(command) ? 1 : 0);
        return;
    }
}

// Runs in three stages: build the font to show, run the modal dialog, then apply the choice to the
// editor or to the format for new boxes. Sizes pass through three units: pixels in LOGFONTW,
// points in the dialog and twips in the editor.
void CViewTextFormatting::OnFontDialog()
{
    if (m_fontDialogOpen)
        return;
    // While a box is edited the dialog shows and changes that box's font; else the font the next
    // box takes.
    CWBEdit* editor = m_view.GetActiveTextEditor();
    LOGFONTW font = editor ? editor->GetDefaultFont() : m_format.font;
    // The same dpi converts pixels to points here and points back to pixels after the dialog, so a
    // size left unchanged keeps its height apart from rounding and clamping. Without a screen 96
    // is used.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    CFontDialog::SFont shown;
    shown.face = std::u16string(font.lfFaceName);
    // At 96 dpi a height of -16 gives 16 * 72 / 96 = 12 points. The sign only tells character
    // height from cell height, hence the abs.
    shown.points = std::clamp(
        int(std::lround(std::abs(font.lfHeight) * 72.0 / dpi)), CFontDialog::kMinPoints, CFontDialog::kMaxPoints);
    shown.bold = font.lfWeight > 500;
    shown.italic = font.lfItalic != 0;
    shown.underline = font.lfUnderline != 0;
    if (editor) {
        CHARFORMATW cf;
        const DWORD valid = editor->GetSelectionCharFormat(cf);
        // Face and size replace the box's default only where the selection's format vouches for
        // them. Heights there are in twips, 20 to the point, so 240 shows as 12 points.
        if (valid & CFM_FACE)
            shown.face = std::u16string(cf.szFaceName);
        if (valid & CFM_SIZE)
            shown.points
                = std::clamp(int(std::lround(cf.yHeight / 20.0)), CFontDialog::kMinPoints, CFontDialog::kMaxPoints);
        // Unlike face and size, these do not fall back to the default font: an attribute missing
        // from the mask is shown as off.
        shown.bold = (valid & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
        shown.italic = (valid & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC);
        shown.underline = (valid & CFM_UNDERLINE) && (cf.dwEffects & CFE_UNDERLINE);
    }
    m_fontDialogOpen = true;
    CFontDialog dialog(shown, &m_view);
    const bool ok = dialog.DoModal() == IDOK;
    m_fontDialogOpen = false;
    // The editor is looked up again because events handled during the modal dialog may have ended
    // the edit, leaving the earlier pointer stale. If no box is open by now, the choice goes to
    // the format for new boxes.
    editor = m_view.GetActiveTextEditor();
    if (ok) {
        const CFontDialog::SFont& chosen = dialog.GetFont();
        SetFaceName(font, chosen.face);
        // 12 points at 96 dpi become 12 * 96 / 72 = 16, stored as -16 to mean character height.
        font.lfHeight = -LONG(std::lround(chosen.points * dpi / 72.0));
        font.lfWeight = chosen.bold ? 700 : 400;
        font.lfItalic = chosen.italic ? 1 : 0;
        font.lfUnderline = chosen.underline ? 1 : 0;
        if (editor) {
            // The dialog's choice comes back with one Undo.
            editor->BeginUndoStep();
            editor->SetFontFace(font);
            // The editor takes twips, which do not depend on the screen: 12 points are 240.
            editor->SetFontHeight(chosen.points * 20);
            CHARFORMATW effects;
            // All three bits are in the mask whatever was chosen, so an attribute left unticked is
            // removed from the selection and not merely left as it was.
            effects.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
            effects.dwEffects = (chosen.bold ? CFE_BOLD : 0) | (chosen.italic ? CFE_ITALIC : 0)
                | (chosen.underline ? CFE_UNDERLINE : 0);
            editor->SetSelectionCharFormat(effects);
            editor->EndUndoStep();
        } else {
            m_format.font = font;
        }
    }
    // This runs after a cancel too, since the dialog took the keyboard focus either way.
    if (editor && editor->GetWindow())
        editor->GetWindow()->FocusEditor();
}

// Applies one command to the open editor or, with none, to m_format through the references below.
// The wanted state is worked out once, before anything changes; for underline and bullets it is
// passed to the editor, while bold and italic leave the toggling to the editor itself.
void CViewTextFormatting::OnCommand(UINT command)
{
    // While a box is edited the formats go to its selection alone; the next box starts from the
    // format chosen with no box open, not from the last box's.
    CWBEdit* editor = m_view.GetActiveTextEditor();
    LOGFONTW& font = m_format.font;
    PARAFORMAT2& paragraph = m_format.paragraph;
    // Each command is a click on its button: the state it asks for is the other one.
    const bool on = !IsOn(command);
    switch (command) {
    case CWB2View::kCmdTextBold:
        if (editor)
            editor->ToggleBold();
        else
            font.lfWeight = on ? 700 : 400;
        break;
    case CWB2View::kCmdTextItalic:
    case CWB2View::kCmdTextItalicMenu:
        if (editor)
            editor->ToggleItalic();
        else
            font.lfItalic = on ? 1 : 0;
        break;
    case CWB2View::kCmdTextUnderline:
    case CWB2View::kCmdTextUnderlineMenu:
        if (editor)
            editor->SetUnderline(on);
        else
            font.lfUnderline = on ? 1 : 0;
        break;
    case CWB2View::kCmdTextAlignLeft:
    case CWB2View::kCmdTextAlignCenter:
    case CWB2View::kCmdTextAlignRight: {
        const WORD alignment = command == CWB2View::kCmdTextAlignLeft ? PFA_LEFT
            : command == CWB2View::kCmdTextAlignCenter                ? PFA_CENTER
                                                                      : PFA_RIGHT;
        // A click on the alignment already chosen applies it again to the selection.
        if (editor)
            editor->SetAlignment(alignment);
        else
            paragraph.wAlignment = alignment;
        break;
    }
    case CWB2View::kCmdTextBullets:
        if (editor)
            editor->SetBullets(on);
        else
            paragraph.wNumbering = on ? PFN_BULLET : 0;
        break;
    case CWB2View::kCmdTextGrow:
    case CWB2View::kCmdTextShrink:
        // Size steps and indents have no counterpart in the format for new boxes, so without an
        // editor there is nothing to do.
        if (!editor)
            return;
        if (command == CWB2View::kCmdTextGrow)
            editor->IncreaseFontSize();
        else
            editor->DecreaseFontSize();
        break;
    case CWB2View::kCmdTextIndentMore:
        if (!editor)
            return;
        // The device context is borrowed from the view and must be released after the call. If
        // none can be had, the command still reaches the editor, with null in its place.
        if (CDC* dc = m_view.GetDC()) {
            editor->IncreaseIndent(dc, static_cast<float>(m_view.GetZoomFactor()));
            m_view.ReleaseDC(dc);
        } else {
            editor->IncreaseIndent(nullptr, static_cast<float>(m_view.GetZoomFactor()));
        }
        break;
    case CWB2View::kCmdTextIndentLess:
        if (!editor)
            return;
        editor->DecreaseIndent();
        break;
    case CWB2View::kCmdTextColour:
    case CWB2View::kCmdTextColourMenu: {
        CWBColorDialog dialog(GetShownTextColor(), 0, &m_view);
        if (dialog.DoModal() != IDOK)
            break;
        // The modal dialog may have outlasted the edit, so the target is chosen by what is open
        // now.
        editor = m_view.GetActiveTextEditor();
        if (editor)
            editor->SetTextColor(dialog.GetColor());
        else
            m_format.textColour = dialog.GetColor();
        break;
    }
    case CWB2View::kCmdTextFill:
    case CWB2View::kCmdTextBorder: {
        const bool fill = command == CWB2View::kCmdTextFill;
        // Fill and border belong to the box and not to a selection, so the dialog starts from the
        // box's colour, or the current format's when no box is open.
        CWBColorDialog dialog(fill ? GetCurrentFillColor() : GetCurrentBorderColor(), 0, &m_view);
        if (dialog.DoModal() != IDOK)
            break;
        const uint32_t colour = dialog.GetCombinedColor();
        editor = m_view.GetActiveTextEditor();
        if (editor && fill)
            editor->SetBackgroundColor(colour);
        else if (editor)
            editor->SetBorderColor(colour);
        else
            (fill ? m_format.fillColour : m_format.borderColour) = colour;
        break;
    }
    default:
        // The text colours of the tools bar are the text tool's own setting, and colour the
        // selection of a box being edited too.
        if (command >= CWB2View::kCmdTextPaletteFirst
            && command < CWB2View::kCmdTextPaletteFirst + CWB2View::kTextPaletteSize) {
            // The palette is the one case that changes the format for new boxes even while a box
            // is edited: the colour picked stays in force after that edit ends.
            m_format.textColour = CWB2View::kTextPalette[command - CWB2View::kCmdTextPaletteFirst];
            if (editor)
                editor->SetTextColor(m_format.textColour);
        }
        break;
    }
    // Focus returns to the text so that typing can go on after a click on a button.
    if (editor) {
        if (IRichEditWindow* window = editor->GetWindow())
            window->FocusEditor();
    }
}
