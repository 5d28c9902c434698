#pragma once
// CRichEditWnd: the window that shows a rich-edit control (platform/richtext)
// and lets a person type into it. It shares the control's text document and
// cursor, hands keys to the control before and after their default handling,
// keeps the position it was made at (it can be resized, never moved) and
// deletes itself once destroyed. Installed as the controls' window factory
// when this library loads.

#include "platform/richtext/RichEditCtrl.h"
#include "platform/ui/Wnd.h"

class QTextEdit;

class CRichEditWnd : public CWnd, public IRichEditWindow, private IRichEditHost {
public:
    static void Install();
    explicit CRichEditWnd(CRichEditCtrl& control);

    CWnd* Window() override { return this; }
    void ShowEditor(bool visible) override;
    bool IsEditorVisible() const override;
    void FocusEditor() override;
    void InvalidateEditor() override;
    void UpdateEditor() override;
    CRect ScreenRect() const override;
    CRect RectInParent() const override;
    CPoint EditorToScreen(CPoint point) const override;
    void ResizeEditor(int width, int height) override;
    void PlaceEditor(const CRect& rectInParent) override;
    LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam) override;
    void InvalidateParent(const CRect& rectInParent, bool erase) override;
    void DestroyEditor() override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    void OnControlSelectionSet() override;
    void OnControlRepaint() override;
    QTextEdit* Editor() const;

    CRichEditCtrl* m_control;
};
