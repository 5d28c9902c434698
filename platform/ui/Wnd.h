#pragma once
// CWnd: a window with a 32-bit handle and numeric messages over a Qt widget.
// A plain window keeps a backing image: drawing (GetDC, OnPaint) goes into the
// image and marks the area for repaint, and Qt's paint event only shows it, so
// code can draw "now" as it expects. Controls show their own Qt widget.

#include "platform/base/Rect.h"
#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/WinDefs.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class CDC;

// What PreCreateWindow may change before the window is made.
struct CREATESTRUCT {
    CString lpszClass;
    CString lpszName;
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    HWND hwndParent = 0;
    UINT id = 0;
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);

    // Creates the window. The class must have been registered (CWndClassRegistry)
    // unless it is empty (a plain child). False when creation fails or OnCreate
    // returns -1; the object then has no window.
    virtual BOOL CreateEx(DWORD exStyle, const CString& className, const CString& windowName, DWORD style,
        const CRect& rect, CWnd* parent, UINT id);
    BOOL Create(
        const CString& className, const CString& windowName, DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, className, windowName, style, rect, parent, id);
    }
    virtual BOOL DestroyWindow();

    // Messages. SendMessage runs the window procedure now; PostMessage queues.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Timers by id: WM_TIMER with the id as wParam every elapse ms. A second
    // SetTimer with the same id restarts it. 0 when the window does not exist.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void SetRedraw(BOOL redraw = TRUE);
    BOOL EnableWindow(BOOL enable = TRUE);
    // False also for a window whose input a modal dialog holds, as a modal dialog disables the
    // window it stands over.
    BOOL IsWindowEnabled() const;
    // A modal dialog or message box of the program holds this window's input, as it holds the
    // mouse: any modal window but this window's own (it, its children, the windows it opened);
    // a window-modal one only over the window it stands on.
    bool IsHeldByModalDialog() const;
    virtual void SetWindowText(const CString& text);
    virtual CString GetWindowText() const;
    CString GetClassName() const { return m_className; }
    DWORD GetStyle() const { return m_style; }
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    BOOL SetForegroundWindow();
    void SetFocus();

    CWnd* GetParent() const { return m_parent; }
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return int(m_id); }
    void SetDlgItemText(int id, const CString& text);
    CString GetDlgItemText(int id) const;
    // The modal dialog that holds the window's input (IsHeldByModalDialog) when it is one of the
    // program's dialogs, else the window itself.
    CWnd* GetLastActivePopup();

    // Drawing into the backing image. GetDC lends a device context for the
    // client area: what it draws is in the image at once and the changed area
    // is repainted. Give it back with ReleaseDC; the window takes back any
    // context still lent when it is destroyed. Null without a window.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    QImage& BackingImage() { return m_backing; }
    // Marks part of the backing image as changed, so it is shown again.
    void MarkDrawn(const QRect& area);

    QWidget* GetWidget() const { return m_widget; }

    // Runs the call from the event loop once the event being handled is over. The call goes with
    // this object: one still waiting when the object is destroyed is dropped. (A call queued on
    // the widget would still run: the widget is deleted a turn after the object.)
    void PostCall(std::function<void()> call);

    // The window procedure's table for messages without a virtual handler
    // (registered messages, WM_APP + n). A later entry replaces an earlier one.
    void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    // Handlers of child-control notifications (WM_COMMAND with a code other
    // than a click), by control id and notification code.
    void MapNotify(UINT id, UINT code, std::function<void()> handler);

    // Finds a top-level window of this process by class (and title, when given).
    static CWnd* FindWindow(const CString& className, const CString* windowName = nullptr);
    // Finds a top-level window of the class among all programs of the user's
    // session: this process's first, then another program's. 0 when none.
    static HWND FindWindowInSession(const CString& className);
    // Restores the window when minimised and brings its last active popup to
    // the front; the window may belong to another program of the session.
    // False when the window does not exist or does not answer.
    static BOOL BringToFront(HWND hwnd);

protected:
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Makes the Qt widget of the window; controls and dialogs give their own.
    virtual QWidget* CreateWidget(QWidget* parent);
    // Plain windows draw through the backing image; controls paint themselves.
    virtual bool UsesBackingImage() const { return true; }

    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnDestroy();
    virtual void OnClose();
    virtual void OnTimer(UINT_PTR id);
    // WM_COMMAND: routes the id through OnCmdMsg; notifications of child
    // controls go to the parent's handlers first.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCopyData(CWnd* sender, const COPYDATASTRUCT* data);
    virtual void OnSize(UINT type, int cx, int cy);
    // Draws the invalid area into the backing image (through GetDC). The
    // default fills it with the window colour.
    virtual void OnPaint();
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnMouseMessage(UINT message, UINT flags, CPoint point);
    // After the window is gone; the object may delete itself here.
    virtual void PostNcDestroy() { }

    // The area OnPaint is asked to draw, in client pixels.
    QRect PaintArea() const { return m_invalid; }

    CString m_className;

private:
    friend class CWndEventFilter;
    void DestroyNow();
    void ResizeBacking(const QSize& size);
    void PaintPending();
    void AddChild(CWnd* child);
    // WM_NCHITTEST, and the window under a screen point (the desktop's question).
    LRESULT HitTest(UINT message, WPARAM wParam, LPARAM lParam) const;
    void RemoveChild(CWnd* child);

    QPointer<QWidget> m_widget;
    CWnd* m_parent = nullptr;
    std::vector<CWnd*> m_children;
    UINT m_id = 0;
    DWORD m_style = 0;
    QImage m_backing;
    QRect m_invalid;
    bool m_redraw = true;
    // Qt objects of the window go with deleteLater: a handler may kill its own
    // timer or destroy its window while Qt is still delivering to them.
    struct LaterDeleter {
        void operator()(QObject* object) const;
    };
    std::map<UINT_PTR, std::unique_ptr<QTimer, LaterDeleter>> m_timers;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_handlers;
    std::map<std::pair<UINT, UINT>, std::function<void()>> m_notifyHandlers;
    std::unique_ptr<QObject, LaterDeleter> m_eventFilter;
    std::vector<std::unique_ptr<CDC>> m_lentDCs;
    bool m_destroying = false;
    bool m_sessionListed = false; // in the session's class table
    // Lives exactly as long as the object: posted calls hold it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
