#pragma once
// CMDIFrameWnd: a main window whose client area holds document windows
// (CMDIChildWnd). Commands go to the active document window first (its view,
// its document, the window itself), then to the main window and the
// application. Files dragged from the desktop onto the window arrive in
// OnDropFiles once DragAcceptFiles was called.

#include "platform/ui/FrameWnd.h"

#include <vector>

class CMDIChildWnd;
class QMdiArea;

class CMDIFrameWnd : public CFrameWnd {
public:
    CMDIChildWnd* MDIGetActive() const;
    std::vector<CMDIChildWnd*> MDIChildren() const;
    void MDITile(bool horizontal);
    void MDICascade();
    QMdiArea* MdiArea() const { return m_mdiArea; }

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;
    void DragAcceptFiles(bool accept = true);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    // Local paths of files dropped on the window, in the order given.
    virtual void OnDropFiles(const std::vector<CString>& paths);

private:
    friend class CDropFilter;
    QMdiArea* m_mdiArea = nullptr;
    std::unique_ptr<QObject> m_dropFilter;
};
