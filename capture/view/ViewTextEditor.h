#pragma once
// CViewTextEditor: the page view's text editing in place. A press of the text tool opens the
// editor on the text box under it or on a new one; the editor grows while the user types (or
// follows the box's side dragged wider or narrower), and ending the edit stores the editor's
// rich text in the box as one undo step together with the opening. It answers the editor's
// calls and works on the view's public side alone.

#include "capture/richtext/WBEditCallbackInterface.h"
#include "capture/view/ViewTextEditing.h"
#include "platform/base/Rect.h"

class CWB2View;
class IViewTextDocument;
class CWBEdit;
class CWBText;
struct STextEditResult;
struct SWBEditResult;

class CViewTextEditor : public IWBEditCallbackInterface {
public:
    explicit CViewTextEditor(CWB2View& view);
    CViewTextEditor(const CViewTextEditor&) = delete;
    CViewTextEditor& operator=(const CViewTextEditor&) = delete;
    // The document the view shows (null: none yet, and no box is edited).
    void SetDocument(IViewTextDocument* doc) { m_doc = doc; }

    // A press of the text tool at a client point: ends an open edit; else opens the editor on
    // the text box there, or on a new box.
    void Open(int x, int y);
    // Ends the edit: the editor's text goes into its box, one undo step with the opening.
    void End();
    // The open editor's text goes into its box (an undo step of the edit), and the editor stays.
    void CommitOpen();
    // What the editor sends as it ends.
    void OnCommit(const SWBEditResult* result);
    bool IsOpen() const { return m_state.open; }
    // The open editor, or null.
    CWBEdit* ActiveEditor() const { return m_state.open ? m_state.editor : nullptr; }
    // The box being edited, or null.
    CWBText* FindEditedText() const;

    // The left and right sides of the box around an open editor: a press there and a drag make
    // the box wider or narrower, its text wrapping anew at the same size.
    bool IsOnBoxSide(POINT client) const;
    bool BeginWidening(POINT client);
    void Widen(POINT client);
    bool IsWidening() const { return m_state.widening; }
    bool EndWidening();

    // --- IWBEditCallbackInterface
    void OnEditCaretMoved(CPoint screenPoint) override;
    int OnEditEscape() override;
    void SetEditOption(bool option) override;
    void OnEditEnter() override;
    bool OnEditFormatKey(UINT key) override;

private:
    IViewTextDocument* Doc() const { return m_doc; }
    // What the editor holds, as the stored state of the box it edits: its corner stays, its size
    // is the editor's.
    STextEditResult EditedBoxState(const CWBText& text, const SWBEditResult& result) const;
    void OnResizeRequest(const CRect& needed);
    // Where the editor may lie (client pixels): the page, less the margins the box's frame is
    // drawn with beyond the editor, so that neither the text nor its frame runs past the page.
    CRect EditorArea() const;
    // Which side of the box is at the client point: -1 the left, 1 the right, 0 neither.
    int BoxSideAt(POINT client) const;
    // Whether the editor broke a line inside a word.
    static bool CutsAWord(const CWBEdit& editor);
    void FollowWithBox();

    CWB2View& m_view;
    IViewTextDocument* m_doc = nullptr;
    SViewTextEditing m_state;
};
