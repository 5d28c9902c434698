#pragma once
// CWBEdit: the text box editor. The page view opens it visibly over a page to
// type or edit a text box in place and applies the formatting commands to it;
// the text object makes it hidden to lay out, convert and rescale rich text.
// A hidden editor is a control without a window; a visible one is shown by a
// window of the window layer. The editor deletes itself when it is destroyed.

#include "capture/richtext/WBEditCallbackInterface.h"

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/richtext/RichEditCtrl.h"

class CDC;
class CWnd;

// What the editor hands its parent with message kEditCommitMessage when
// editing ends.
struct SWBEditResult {
    COLORREF textColour = 0;
    COLORREF fillColour = 0;
    COLORREF borderColour = 0;
    LOGFONTW font;
    CString text; // RTF
};

class CWBEdit : public CRichEditCtrl {
public:
    static constexpr UINT kEditCommitMessage = 0x0400 + 1001; // WM_USER + 1001
    static constexpr UINT kEditorId = 1009;
    static constexpr UINT kHiddenEditorId = 1000;
    static constexpr long kTextLimit = 1024;
    static constexpr int kUndoLimit = 100;

    CWBEdit(const LOGFONTW& font, const PARAFORMAT2& paragraph, COLORREF textColour, COLORREF fillColour,
        COLORREF borderColour, IWBEditCallbackInterface* owner, bool creating);

    // Makes the editor at left, top of the parent with the size; with the
    // stream flag the RTF text is streamed in and the editor takes the focus.
    // A hidden editor needs no parent.
    BOOL CreateEditor(
        BOOL stream, CWnd* parent, CPoint topLeft, const CString& rtf, int width, int height, BOOL visible);
    // An empty hidden control.
    BOOL CreateHidden(CWnd* parent);
    // Destroys the window (a hidden editor has none) and deletes the editor.
    void DestroyWindow();
    void SetWindowText(const CString& text) { SetTextEx(text.view()); }

    void InsertRtf(const CString& rtf, long position);
    // The contents as RTF, one character per byte; empty for an empty control.
    void GetRtf(CString& out) const;
    void EndEdit();

    void SetFontFace(const LOGFONTW& font);
    void SetFontHeight(int twips);
    void SetAlignment(WORD alignment);
    void SetBullets(bool on);
    void SetBackgroundColor(COLORREF colour);
    void SetBorderColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextColorAll(COLORREF colour);
    void IncreaseIndent(CDC* dc, float factor);
    void DecreaseIndent();
    void IncreaseFontSize();
    void DecreaseFontSize();
    void ToggleBold();
    void ToggleItalic();
    void SetUnderline(bool on);

    // True when the screen point lies within 8 pixels of a side of the window.
    bool IsNearBorder(int x, int y) const;
    CRect GetRect() const { return CRichEditCtrl::GetRect(); }

    const SWBEditResult& Result() const { return m_result; }
    // What the editor holds now, as EndEdit hands it over.
    SWBEditResult CurrentResult() const;
    bool IsCreating() const { return m_creating; }
    bool m_firstUse = true;

    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF GetFillColor() const { return m_fillColour; }
    COLORREF GetBorderColor() const { return m_borderColour; }
    const LOGFONTW& GetDefaultFont() const { return m_font; }
    IWBEditCallbackInterface* Owner() const { return m_owner; }
    void SetOwner(IWBEditCallbackInterface* owner) { m_owner = owner; }
    // The answer the owner gave to the last Escape.
    int LastEscapeResult() const { return m_escapeResult; }

    bool OnWindowKeyDown(UINT key) override;
    void OnWindowKeyHandled(UINT key) override;
    bool OnWindowFormatKey(UINT key) override;
    void OnWindowSize(int width, int height) override;
    void OnWindowDestroyed() override;

protected:
    ~CWBEdit() override;

private:
    void Created();
    void Repaint(bool focus);
    void ApplyCharAttribute(const CHARFORMATW& format);
    std::vector<LONG> TabStops() const;

    IWBEditCallbackInterface* m_owner;
    LOGFONTW m_font;
    PARAFORMAT2 m_paragraph;
    COLORREF m_textColour;
    COLORREF m_fillColour;
    COLORREF m_borderColour;
    bool m_creating;
    CPoint m_lastCaret { 0, 0 };
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_escapeResult = 0;
    SWBEditResult m_result;
};
