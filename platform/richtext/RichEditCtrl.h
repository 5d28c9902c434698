#pragma once
// CRichEditCtrl: the rich-edit control over Qt's text document and layout.
// The control itself has no window: a hidden control (used to lay out,
// convert and rescale rich text) is only this object, and a visible one is
// shown by a window of the window layer that attaches itself as the host.
//
// Character positions count one unit per character and one per paragraph end
// ('\r'), as rich-edit controls count them; the final paragraph end is not
// part of the text length. Positions and sizes are in pixels of the screen at
// the control's zoom; format sizes and indents are in twips.

#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/base/Size.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/richtext/RichEditFormats.h"
#include "platform/richtext/RichEditWindow.h"
#include "platform/richtext/RichTextContent.h"

#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the window showing a control is told by the control.
class IRichEditHost {
public:
    virtual ~IRichEditHost() = default;
    // The selection was set by a call (not by the user): show it.
    virtual void OnControlSelectionSet() = 0;
    // Formats or the background changed: paint again.
    virtual void OnControlRepaint() = 0;
};

class CRichEditCtrl {
public:
    CRichEditCtrl();
    virtual ~CRichEditCtrl();
    CRichEditCtrl(const CRichEditCtrl&) = delete;
    CRichEditCtrl& operator=(const CRichEditCtrl&) = delete;

    // The formatting rectangle, in client pixels; its width breaks the lines.
    void SetRect(const CRect& rect);
    CRect GetRect() const { return m_rect; }

    // Contents. StreamIn reads RTF (SF_RTF) or plain text in the ANSI code page
    // (SF_TEXT), replacing everything or, with SFF_SELECTION, the selection;
    // text that is not RTF is read as plain text. Returns the bytes read.
    long StreamIn(UINT format, std::string_view bytes);
    // RTF (SF_RTF) or the plain text in the ANSI code page (SF_TEXT).
    std::string StreamOut(UINT format) const;
    void SetContent(const CRichTextContent& content);
    CRichTextContent GetContent() const;
    // Replaces everything with plain text in the default character format.
    void SetTextEx(std::u16string_view text);
    long GetTextLength() const;
    // Characters [first, last); paragraph ends read as '\r'.
    std::u16string GetTextRange(long first, long last) const;
    // Text beyond the limit is refused (0 means the control's 32767 default).
    void LimitText(long maxChars);
    long GetLimitText() const { return m_limit; }
    // EM_SETUNDOLIMIT: 0 keeps no history (how a control starts: the hidden ones that lay out
    // text need none); any other limit starts an empty one that the user's typing and
    // formatting fill. EM_UNDO and EM_REDO go through the document; EM_EMPTYUNDOBUFFER forgets it.
    void SetUndoLimit(int limit);
    void EmptyUndoBuffer();
    bool CanUndo() const { return m_document->isUndoAvailable(); }
    // What changes between the two calls is one step of that history (pairs may nest).
    void BeginUndoStep() { QTextCursor(m_document.get()).beginEditBlock(); }
    void EndUndoStep() { QTextCursor(m_document.get()).endEditBlock(); }

    // Selection; -1 as the end means the end of the text.
    void SetSel(long start, long end);
    void GetSel(long& start, long& end) const;
    CHARRANGE GetSel() const;
    std::u16string GetSelText() const;
    // Types text over the selection in the insertion format (within the limit).
    void ReplaceSel(std::u16string_view text);

    // Character formats. Get returns the mask of attributes that are the same
    // over the whole selection; Set changes only the attributes in the mask.
    DWORD GetSelectionCharFormat(CHARFORMATW& format) const;
    bool SetSelectionCharFormat(const CHARFORMATW& format);
    DWORD GetDefaultCharFormat(CHARFORMATW& format) const;
    bool SetDefaultCharFormat(const CHARFORMATW& format);
    // Every character and the default format (SCF_ALL).
    bool SetAllCharFormat(const CHARFORMATW& format);
    // WM_SETFONT: the font becomes the default format of the whole text.
    void SetFont(const LOGFONTW& font);
    // EM_SETFONTSIZE: every character of the selection moves to the next
    // (step > 0) or previous standard size.
    bool SetFontSize(int step);

    // Paragraph formats of the paragraphs the selection touches.
    DWORD GetParaFormat(PARAFORMAT2& format) const;
    bool SetParaFormat(const PARAFORMAT2& format);

    // EM_SETBKGNDCOLOR: returns the previous colour.
    COLORREF SetBackgroundColor(bool useSystemColour, COLORREF colour);
    COLORREF GetBackgroundColor() const { return m_useSystemBackground ? 0xFFFFFF : m_background; }
    bool UsesSystemBackground() const { return m_useSystemBackground; }

    // EM_SETZOOM: 0 / 0 turns zoom off; a ratio outside 1/64 .. 64 is refused.
    bool SetZoom(int numerator, int denominator);
    double GetZoomFactor() const { return m_zoom; }

    // Lines as the layout broke them.
    int GetLineCount() const;
    long LineIndex(int line) const;
    int LineFromChar(long index) const;
    int LineLength(int line) const;
    // The line's characters; the line that ends a paragraph ends with '\r'.
    std::u16string GetLine(int line) const;
    // Top-left of the character's cell; the end of the text gives the caret
    // position after the last character.
    CPoint PosFromChar(long index) const;
    long CharFromPos(CPoint point) const;
    // The height the whole text needs in the formatting rectangle's width.
    int GetContentHeight() const;

    // EM_REQUESTRESIZE: hands the rectangle the control needs to the handler
    // (the owner's resize-request notification) when the event mask asks for it.
    void RequestResize();
    void SetResizeRequestHandler(std::function<void(const CRect&)> handler) { m_onResize = std::move(handler); }
    DWORD SetEventMask(DWORD mask);
    // WM_SETREDRAW: while off, the window is not told of selection changes;
    // switching it on again shows the selection and paints once.
    void SetRedraw(bool redraw);
    DWORD GetEventMask() const { return m_eventMask; }

    // The screen's vertical dots per inch the control measures with (that of
    // the drawing layer's screen contexts).
    static int ScreenDpi();

    QTextDocument* Document() const { return m_document.get(); }
    // The window showing the control shares its cursor: the host keeps the
    // control's cursor when the user moves it, the control tells the host
    // when a call moved it.
    void AttachHost(IRichEditHost* host) { m_host = host; }
    QTextCursor& Cursor() { return m_cursor; }
    const QTextCursor& Cursor() const { return m_cursor; }
    void SetCursor(const QTextCursor& cursor) { m_cursor = cursor; }

    // A window showing the control, made by the factory the window layer
    // installed. False when there is no factory or the window cannot be made.
    static void SetWindowFactory(RichEditWindowFactory factory);
    bool CreateWindow(CWnd* parent, const CRect& rect, UINT id, bool visible);
    IRichEditWindow* GetWindow() const { return m_window; }
    // Called by the window: before the default handling of a key (false
    // stops it), after it, and when the window is gone.
    virtual bool OnWindowKeyDown(UINT key) { return true; }
    virtual void OnWindowKeyHandled(UINT key) { }
    // Ctrl with B, I or U ('B', 'I', 'U'): the text formatting keys, which win over the
    // window's own shortcuts while the control has the focus. True when handled.
    virtual bool OnWindowFormatKey(UINT key) { return false; }
    virtual void OnWindowSize(int width, int height);
    virtual void OnWindowMouseDown() { }
    virtual void OnWindowDestroyed();
    // Where the caret is, in client pixels.
    CPoint GetCaretPos() const;

    // Conversions between the content model and the document's formats.
    SRichCharFormat CharFormatAt(const QTextCharFormat& format) const;
    QTextCharFormat ToQtFormat(const SRichCharFormat& format) const;

protected:
    void NotifySelectionSet();
    void NotifyRepaint();

private:
    struct SLine {
        long start = 0; // absolute index of its first character
        int length = 0; // its characters, without the paragraph end
        bool endsParagraph = false;
        int blockNumber = 0;
        int lineInBlock = 0;
    };

    void InsertContent(QTextCursor& cursor, const CRichTextContent& content);
    void ApplyParagraph(QTextCursor& cursor, const SRichParaFormat& format);
    SRichParaFormat ParaFormatOf(const QTextBlock& block) const;
    void ApplyToSelection(const std::function<void(SRichCharFormat&)>& change);
    void Rezoom();
    const std::vector<SLine>& Lines() const;
    void Invalidate() { m_linesValid = false; }
    int Pixels(int twips) const;

    IRichEditWindow* m_window = nullptr;
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    CRect m_rect;
    long m_limit = 32767;
    double m_zoom = 1.0;
    bool m_useSystemBackground = true;
    COLORREF m_background = 0xFFFFFF;
    DWORD m_eventMask = 0;
    bool m_redraw = true;
    SRichCharFormat m_defaultFormat;
    IRichEditHost* m_host = nullptr;
    std::function<void(const CRect&)> m_onResize;
    mutable std::vector<SLine> m_lines;
    mutable bool m_linesValid = false;
};
