#pragma once
// CMDIChildWnd: a document window inside a CMDIFrameWnd. Its client is one
// widget (a view, or splitters holding views) that fills it. Commands reach its
// active view (then the view's document) and the window itself; the main
// window routes to it first. Its title shows on its own caption; maximised it
// has no caption, and the main window writes its caption by itself.

#include "platform/ui/FrameWnd.h"

#include <QString>

class CMDIFrameWnd;
class QMdiSubWindow;

class CMDIChildWnd : public CFrameWnd {
public:
    ~CMDIChildWnd() override;
    // Creates the document window inside the main window's client area.
    virtual BOOL Create(CMDIFrameWnd* mainFrame, const CString& title);
    CMDIFrameWnd* GetMDIFrame() const { return m_mainFrame; }
    QMdiSubWindow* SubWindow() const { return m_subWindow; }
    static HWND HandleOf(const QMdiSubWindow* sub);

    // The widget that fills the client area; the window does not own it
    // unless it is a Qt child of the window.
    void SetClientWidget(QWidget* client);
    void MDIActivate();
    void MDIMaximize();
    void SetWindowText(const CString& text) override;

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    // Only the client area was created; false ends the creation.
    virtual BOOL OnCreateClient() { return TRUE; }
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;

private:
    // The title on the sub-window's own caption; none while maximised, so that the
    // main window's caption is not given the title a second time.
    void ShowTitle();
    // Takes the sub-window out of the area and lets it go.
    void DetachSubWindow();

    CMDIFrameWnd* m_mainFrame = nullptr;
    QMdiSubWindow* m_subWindow = nullptr;
    QString m_title;
};
