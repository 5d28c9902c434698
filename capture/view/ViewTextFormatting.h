#pragma once
// CViewTextFormatting: the page view's text format. New text boxes take the current format; the
// formatting commands (bold, italic, underline, alignment, bullets, size, indent, colours, the
// font dialog and the text palette) change it while no box is edited, and the selection of the
// open editor while one is. It works on the view's public side alone.

#include "capture/view/ViewTextEditing.h"
#include "platform/ui/WinDefs.h"

#include <cstdint>
#include <functional>

class CCmdUI;
class CWB2View;

class CViewTextFormatting {
public:
    // How the view takes a command and its enabling rule into its command table.
    using CommandMapper = std::function<void(UINT id, std::function<void()> run, std::function<void(CCmdUI*)> update)>;

    explicit CViewTextFormatting(CWB2View& view);
    CViewTextFormatting(const CViewTextFormatting&) = delete;
    CViewTextFormatting& operator=(const CViewTextFormatting&) = delete;

    void MapCommands(const CommandMapper& map);
    // The format new text boxes get.
    STextFormat& Format() { return m_format; }
    const STextFormat& Format() const { return m_format; }
    // A formatting command, as a click on its button.
    void OnCommand(UINT command);
    // The chosen font becomes that of the edited box's selection, or with no box edited the
    // one the next box gets.
    void OnFontDialog();
    // The colours the colour dialogs start from: those of the box being edited, else the
    // current format's.
    uint32_t GetCurrentTextColor() const;
    uint32_t GetCurrentFillColor() const;
    uint32_t GetCurrentBorderColor() const;
    // The text colour the text bar shows: that of the editor's selection when it has one
    // colour, else the current text colour.
    uint32_t GetShownTextColor() const;

private:
    void UpdateCommand(UINT command, CCmdUI* ui) const;
    bool IsOn(UINT command) const;

    CWB2View& m_view;
    STextFormat m_format;
    bool m_fontDialogOpen = false;
};
