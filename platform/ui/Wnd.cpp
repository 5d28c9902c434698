/*
 * Gives a Qt widget the life of a message-driven window. An event filter turns the widget's Qt
 * events into numbered messages, and WindowProc hands a message to a mapped handler, to one of the
 * On... methods or to DefWindowProc. CreateEx ties widget, handle and filter together before it
 * sends WM_CREATE, and DestroyNow takes them apart after WM_DESTROY. Windows with a backing image
 * are drawn into that image: m_invalid collects what OnPaint still owes, and Qt's paint event only
 * copies finished pixels to the screen. Timers and lent device contexts reach their window through
 * its handle, so they can find it gone.
 */
#include "platform/ui/Wnd.h"
#include "platform/base/QtString.h"

#include "platform/gdi/DC.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SessionWindowClasses.h"
#include "platform/ui/DesktopWindows.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/WndClassRegistry.h"
#include "platform/ui/WndHandleMap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The widget carries its window's handle under this dynamic property, so code that starts from a
// bare QWidget (HitTest, GetLastActivePopup) can get back to the window. DestroyNow clears it
// through a literal with the same text, so the two must change together.
constexpr const char* kHandleProperty = "kavroHwnd";
// Bits of a mouse message's wParam. They combine: the left button with Control held gives 0x0001 |
// 0x0008 = 0x0009.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

// The modal window that holds the widget's input, or null. Qt keeps the input from every window
// an application-modal one does not own, and a window-modal one from the windows it stands
// over; the modal window itself and the windows it opened (a box over a dialog) stay free.
QWidget* HoldingModalWindow(const QWidget* widget)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!widget || !modal)
        return nullptr;
    const QWidget* window = widget->window();
    // A box opened over the modal dialog meets the dialog on its way up the parents and so counts
    // as free.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal)
            return nullptr;
    // An application-modal window holds every window that did not pass the walk above; only a
    // window-modal one needs the narrower test below.
    if (modal->windowModality() != Qt::WindowModal)
        return modal;
    // Each ancestor is compared by its window(), because the dialog's parent may be a control.
    // With a button of frame A as parent, A is held while an unrelated frame B stays free.
    for (const QWidget* w = modal->parentWidget(); w; w = w->parentWidget())
        if (w->window() == window)
            return modal;
    return nullptr;
}

// Client colour of plain windows (the system window colour).
const QColor kWindowColour(255, 255, 255);

// Qt's buttons() is the state after the event: a press includes the button just pressed, a release
// no longer includes the one let go.
UINT MouseFlags(const QMouseEvent* e)
{
    UINT flags = 0;
    if (e->buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

} // namespace

// Virtual-key code of a Qt key; 0 for keys the programs never test.
UINT VirtualKeyFromQt(int key)
{
    // Letters and digits map by offset to their character codes: Key_C gives 'A' + 2 = 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT('0' + (key - Qt::Key_0));
    // Function keys run on from VK_F1, so F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    // The main and the keypad Enter become the same code, so a handler cannot tell them apart.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    // The event filter sends WM_KEYDOWN for these keys too, so a key handler must expect code 0.
    default:
        return 0;
    }
}

// Turns the widget's Qt events into the window's messages.
class CWndEventFilter : public QObject {
public:
    explicit CWndEventFilter(CWnd* owner)
        : m_owner(owner)
    {
    }

    // Returning true ends the event here; returning false lets the widget handle it as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_owner->m_widget)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            if (!m_owner->UsesBackingImage())
                return false;
            // Owed drawing must be in the image before the copy, or the screen would show old
            // pixels.
            m_owner->PaintPending();
            {
                QPainter painter(m_owner->m_widget);
                // Image and widget share one coordinate system, so the same rectangle serves as
                // source and target, and only the exposed part is copied.
                QRect area = static_cast<QPaintEvent*>(event)->rect();
                painter.drawImage(area, m_owner->m_backing, area);
            }
            return true;
        case QEvent::Resize: {
            QSize size = static_cast<QResizeEvent*>(event)->size();
            // The image is resized before WM_SIZE goes out, so an OnSize that draws or invalidates
            // already works on the new size.
            if (m_owner->UsesBackingImage())
                m_owner->ResizeBacking(size);
            UINT type = m_owner->m_widget->isMinimized() ? SIZE_MINIMIZED
                : m_owner->m_widget->isMaximized()       ? SIZE_MAXIMIZED
                                                         : SIZE_RESTORED;
            // Width goes in the low word and height in the high word: 800 x 600 travels as
            // 0x02580320.
            m_owner->SendMessage(WM_SIZE, type, MAKELPARAM(size.width(), size.height()));
            return false;
        }
        case QEvent::Show:
            // Other programs find a top-level window under a point by its handle.
            if (!m_owner->m_parent)
                kavro::desktop::PublishTopLevel(m_owner->m_widget, m_owner->m_hWnd);
            return false;
        case QEvent::Close:
            // During DestroyNow the close is left to Qt, so the window gets no WM_CLOSE while it
            // is being taken apart.
            if (m_owner->m_destroying)
                return false;
            // The window decides: the default OnClose destroys it, a frame may refuse.
            event->ignore();
            m_owner->SendMessage(WM_CLOSE);
            return true;
        case QEvent::KeyPress:
            if (!m_owner->UsesBackingImage())
                return false;
            // The lParam of 1 is a repeat count of one in the low word with no flags in the high
            // word, as WindowProc unpacks it for OnKeyDown.
            m_owner->SendMessage(WM_KEYDOWN, VirtualKeyFromQt(static_cast<QKeyEvent*>(event)->key()), 1);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            if (!m_owner->UsesBackingImage())
                return false;
            auto* e = static_cast<QMouseEvent*>(event);
            bool right = e->button() == Qt::RightButton;
            UINT message = WM_MOUSEMOVE;
            if (event->type() == QEvent::MouseButtonPress)
                message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
            if (event->type() == QEvent::MouseButtonRelease)
                message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
            if (event->type() == QEvent::MouseButtonDblClick)
                message = WM_LBUTTONDBLCLK;
            // The position is relative to the widget and can be negative while a drag leaves it.
            // MAKELPARAM keeps 16 bits of each number, so -5 travels as 0xFFFB and WindowProc
            // restores the sign.
            QPoint p = e->position().toPoint();
            m_owner->SendMessage(message, MouseFlags(e), MAKELPARAM(p.x(), p.y()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    CWnd* m_owner;
};

// Lets a Qt object be released while its own signal is still running, as when a timer's handler
// kills that timer. Stopping and disconnecting come first, because the object lives on until the
// event loop deletes it and must not fire in between.
void CWnd::LaterDeleter::operator()(QObject* object) const
{
    if (!object)
        return;
    if (auto* timer = qobject_cast<QTimer*>(object))
        timer->stop();
    object->disconnect();
    object->deleteLater();
}

CWnd::CWnd() = default;

// Uses DestroyNow, so PostNcDestroy does not run for an object already being deleted. Virtual
// calls made from here reach CWnd's own versions, not those of a derived class. DestroyNow leaves
// m_parent set, hence the separate removal from the parent's list.
CWnd::~CWnd()
{
    DestroyNow();
    if (m_parent)
        m_parent->RemoveChild(this);
}

// Runs the call later from the application's event loop, even when the caller is on the same
// thread. The weak reference to m_alive is tested at that moment, so a call whose window object
// has died is dropped. Without an application object, or with an empty function, nothing is
// queued.
void CWnd::PostCall(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(
        app,
        [alive = std::weak_ptr<const bool>(m_alive), call = std::move(call)] {
            if (!alive.expired())
                call();
        },
        Qt::QueuedConnection);
}

CWnd* CWnd::FromHandle(HWND hwnd) { return CWndHandleMap::Instance().Lookup(hwnd); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

QWidget* CWnd::CreateWidget(QWidget* parent) { return new QWidget(parent); }

BOOL CWnd::CreateEx(DWORD exStyle, const CString& className, const CString& windowName, DWORD style, const CRect& rect,
    CWnd* parent, UINT id)
{
    // One object holds one window at a time; it can be created again after it was destroyed.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.dwExStyle = exStyle;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.hwndParent = parent ? parent->m_hWnd : 0;
    cs.id = id;
    // The hook may edit cs, so the class name, id, geometry and title are taken from cs afterwards
    // and not from the parameters.
    if (!PreCreateWindow(cs))
        return FALSE;
    // An empty class name needs no registration, but such a window is also left out of the
    // session's list further down.
    if (!cs.lpszClass.IsEmpty() && !CWndClassRegistry::Instance().IsRegistered(cs.lpszClass))
        return FALSE;
    if ((cs.style & WS_CHILD) && !parent)
        return FALSE;
    if (parent && !parent->m_widget)
        return FALSE;

    m_className = cs.lpszClass;
    m_style = cs.style;
    m_id = cs.id;
    QWidget* widget = CreateWidget(parent ? parent->m_widget.data() : nullptr);
    if (!widget)
        return FALSE;
    m_widget = widget;
    if (!UsesBackingImage()) {
        // Controls draw themselves; the filter still turns closes and sizes into messages.
    } else {
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setMouseTracking(true);
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    // Without a positive width and height the position is ignored too, and Qt chooses the
    // geometry.
    if (cs.cx > 0 && cs.cy > 0)
        widget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    widget->setWindowTitle(ToQString(cs.lpszName));
    // The handle must exist before WM_CREATE, since SendMessage does nothing while m_hWnd is 0.
    m_hWnd = CWndHandleMap::Instance().Attach(this);
    widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(m_hWnd));
    m_parent = parent;
    if (parent)
        parent->AddChild(this);
    m_eventFilter.reset(new CWndEventFilter(this));
    widget->installEventFilter(m_eventFilter.get());
    // The first image is made here without waiting for a resize event, so OnCreate can already
    // draw.
    if (UsesBackingImage())
        ResizeBacking(widget->size());

    // lParam points to the local cs, so a handler may use it only during the call. An answer of -1
    // refuses the window: it still gets WM_DESTROY, but PostNcDestroy does not run.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyNow();
        return FALSE;
    }
    // Other programs find top-level windows of a named class (a second copy
    // finds the running one); a window whose creation failed is never listed.
    if (!m_parent && !m_className.IsEmpty())
        m_sessionListed = kavro::CSessionWindowClasses::Add(m_className.view(), m_hWnd);
    // The widget is tested again because a WM_CREATE handler may already have destroyed the
    // window.
    if ((style & WS_VISIBLE) && m_widget)
        m_widget->show();
    return TRUE;
}

// The full ending of a window: DestroyNow followed by PostNcDestroy, which runs with the handle
// and widget already gone. A call from inside the teardown returns FALSE.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd || m_destroying)
        return FALSE;
    DestroyNow();
    PostNcDestroy();
    return TRUE;
}

void CWnd::DestroyNow()
{
    if (!m_hWnd || m_destroying)
        return;
    // Stops re-entry: a WM_DESTROY handler that calls DestroyWindow gets FALSE and the teardown
    // goes on once.
    m_destroying = true;
    // Sent while the handle, the children and the widget still work, so OnDestroy can still read
    // its controls.
    SendMessage(WM_DESTROY);
    // Children go first, as their parent's widget owns theirs.
    while (!m_children.empty()) {
        CWnd* child = m_children.back();
        child->DestroyWindow();
        RemoveChild(child);
    }
    // Timers stop and lent contexts go before the backing image they draw on is dropped below. A
    // pointer obtained from GetDC is invalid from here on.
    m_timers.clear();
    m_lentDCs.clear();
    if (m_sessionListed)
        kavro::CSessionWindowClasses::Remove(m_className.view(), m_hWnd);
    m_sessionListed = false;
    CWndHandleMap::Instance().Detach(m_hWnd);
    m_hWnd = 0;
    if (m_widget) {
        // The filter comes off before the widget is hidden, so the rest of the teardown sends no
        // more messages.
        m_widget->removeEventFilter(m_eventFilter.get());
        m_widget->setProperty("kavroHwnd", QVariant());
        m_widget->hide();
        // Later, not now: this may run inside the widget's own event.
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    m_eventFilter.reset();
    m_backing = QImage();
    // Clearing the flag lets the same object go through CreateEx again.
    m_destroying = false;
}

void CWnd::AddChild(CWnd* child) { m_children.push_back(child); }

// Does nothing to the list for a window that is not in it. Clearing m_parent keeps the child's
// destructor from calling a parent that is gone; the test leaves alone a child that has another
// parent by now.
void CWnd::RemoveChild(CWnd* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    if (child->m_parent == this)
        child->m_parent = nullptr;
}

// Runs the handler at once and returns its answer. Without a window the answer is 0, the same as
// for an unhandled message.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return FALSE;
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// There is one handler per message, so a second mapping replaces the first.
void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    m_handlers[message] = std::move(handler);
}

// The key is the pair of control id and code. OnCommand does not look here for BN_CLICKED, as
// clicks take the command route.
void CWnd::MapNotify(UINT id, UINT code, std::function<void()> handler)
{
    m_notifyHandlers[{ id, code }] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A mapped handler replaces the built-in case: with WM_CLOSE mapped, OnClose runs only if the
    // handler calls it.
    if (auto it = m_handlers.find(message); it != m_handlers.end()) {
        auto handler = it->second; // the handler may remap itself
        return handler(wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_TIMER:
        OnTimer(UINT_PTR(wParam));
        return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_COPYDATA:
        return OnCopyData(FromHandle(HWND(wParam)), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_SIZE:
        OnSize(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam)));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam), UINT(lParam & 0xFFFF), HIWORD(DWORD(lParam)));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // Both words are read as signed, so 0xFFFB becomes -5 again for a point left of or above
        // the window.
        OnMouseMessage(
            message, UINT(wParam), CPoint(std::int16_t(LOWORD(DWORD(lParam))), std::int16_t(HIWORD(DWORD(lParam)))));
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

namespace {

// Asks a window, possibly of another program, to come to the front (see
// BringToFront). In the range kept for the window system, below WM_USER, so
// no program's own message can take it.
constexpr UINT kBringToFrontMessage = 0x03F0;

} // namespace

// Answers what neither a mapped handler nor WindowProc has settled, including the questions the
// desktop layer sends by message. The result 0 also stands for "not answered".
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        DestroyWindow();
    if (message == WM_NCHITTEST || message == kavro::desktop::kWindowAtPointMessage)
        return HitTest(message, wParam, lParam);
    if (message == kavro::desktop::kRootWindowMessage) {
        const CWnd* root = this;
        while (root->m_parent)
            root = root->m_parent;
        return root->m_hWnd;
    }
    // A message's answer is only a number, so the class name goes back as an atom; 0 means the
    // window has no class name.
    if (message == kavro::desktop::kClassAtomMessage)
        return m_className.IsEmpty() ? 0 : kavro::CSessionAtoms::Add(m_className.view());
    // The window itself is restored when minimized, but the front goes to the modal window holding
    // it, if there is one. TRUE tells BringToFront that the request was handled.
    if (message == kBringToFrontMessage) {
        CWnd* popup = GetLastActivePopup();
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        popup->SetForegroundWindow();
        return TRUE;
    }
    return 0;
}

LRESULT CWnd::HitTest(UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (!m_widget || !m_widget->isVisible())
        return message == WM_NCHITTEST ? HTNOWHERE : 0;
    // WM_NCHITTEST gives the point as two signed 16-bit numbers, the layer's own question as two 32-bit ones.
    const POINT screen = message == WM_NCHITTEST
        ? POINT { LONG(std::int16_t(LOWORD(lParam))), LONG(std::int16_t(HIWORD(lParam))) }
        : kavro::desktop::UnpackPoint(wParam);
    const QPoint local = m_widget->mapFromGlobal(QPoint(int(screen.x), int(screen.y)));
    const bool inside = m_widget->rect().contains(local);
    // WM_NCHITTEST asks about this window alone; only the layer's own question goes on to the
    // children.
    if (message == WM_NCHITTEST)
        return inside ? HTCLIENT : HTNOWHERE;
    // childAt may return an inner part of a control that has no handle. The loop below climbs to
    // the nearest widget that carries one and falls back to this window.
    if (!inside)
        return 0;
    // The deepest window of this one under the point.
    for (const QWidget* widget = m_widget->childAt(local); widget && widget != m_widget;
         widget = widget->parentWidget())
        if (const QVariant handle = widget->property(kHandleProperty); handle.isValid())
            return HWND(handle.value<quint32>());
    return m_hWnd;
}

// Works by message, so the target need not have a CWnd here. FALSE means the handle was 0 or the
// request went unanswered.
BOOL CWnd::BringToFront(HWND hwnd)
{
    if (hwnd == 0)
        return FALSE;
    return ::SendMessage(hwnd, kBringToFrontMessage, 0, 0) ? TRUE : FALSE;
}

HWND CWnd::FindWindowInSession(const CString& className)
{
    if (CWnd* local = FindWindow(className))
        return local->m_hWnd;
    // This program's own handles are skipped, since FindWindow has already looked through them.
    // The second test passes over listed handles that no longer name a window.
    for (HWND hwnd : kavro::CSessionWindowClasses::Find(className.view()))
        if (!CWndHandleMap::Instance().IsWindow(hwnd) && ::IsWindow(hwnd))
            return hwnd;
    return 0;
}

// Any result other than -1 lets the creation go on.
int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() { }
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnTimer(UINT_PTR) { }
BOOL CWnd::OnCopyData(CWnd*, const COPYDATASTRUCT*) { return FALSE; }
void CWnd::OnSize(UINT, int, int) { }
void CWnd::OnKeyDown(UINT, UINT, UINT) { }
void CWnd::OnMouseMessage(UINT, UINT, CPoint) { }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    // A non-zero lParam marks a message from a control. A text change in control 100 arrives with
    // wParam 0x03000064, which splits into id 100 and code EN_CHANGE. If no handler is mapped for
    // that pair, FALSE sends the message on to DefWindowProc.
    if (lParam != 0 && code != BN_CLICKED) {
        auto it = m_notifyHandlers.find({ id, code });
        if (it == m_notifyHandlers.end())
            return FALSE;
        auto handler = it->second;
        handler();
        return TRUE;
    }
    // Menu items, accelerators (code 1) and button clicks are commands.
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) ? TRUE : FALSE;
}

// The default clears only the invalid area. PaintPending calls this with a non-null image and
// resets m_invalid afterwards, so an override can read m_invalid but need not clear it.
void CWnd::OnPaint()
{
    QPainter painter(&m_backing);
    painter.fillRect(m_invalid, kWindowColour);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (!m_hWnd || !m_widget)
        return 0;
    // A known id keeps its timer and is merely restarted with the new interval, so the handler is
    // connected just once per id.
    auto& timer = m_timers[id];
    if (!timer) {
        timer.reset(new QTimer);
        HWND hwnd = m_hWnd;
        QObject::connect(timer.get(), &QTimer::timeout, [hwnd, id] {
            // Through the handle: the timer may fire for a window being torn down.
            if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
                CMessagePump::Instance().NoteActivity();
                wnd->SendMessage(WM_TIMER, id, 0);
            }
        });
    }
    // QTimer takes an int, and a larger value would turn negative: 0xFFFFFFFF is cut to
    // 0x7FFFFFFF.
    timer->start(int(std::min<UINT>(elapseMs, 0x7FFFFFFF)));
    return id;
}

// Erasing the entry releases the timer; FALSE means the id had none.
BOOL CWnd::KillTimer(UINT_PTR id) { return m_timers.erase(id) ? TRUE : FALSE; }

// The result tells whether the window was visible before, not whether the command worked.
BOOL CWnd::ShowWindow(int command)
{
    if (!m_widget)
        return FALSE;
    BOOL wasVisible = m_widget->isVisible() ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        m_widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        m_widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        m_widget->showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_widget->showNormal();
        break;
    default:
        m_widget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible() ? TRUE : FALSE; }
BOOL CWnd::IsIconic() const { return m_widget && m_widget->isMinimized() ? TRUE : FALSE; }

void CWnd::UpdateWindow()
{
    // Draw the invalid area into the image now; showing it is Qt's business.
    QRect area = m_invalid;
    // The area was saved first because PaintPending empties m_invalid.
    PaintPending();
    if (m_widget && !area.isEmpty() && m_redraw)
        m_widget->update(area);
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const CRect* rect, BOOL)
{
    if (!m_widget)
        return;
    // A null rectangle means the whole image. Clipping to the image makes the area empty for a
    // window without one, so nothing happens there.
    QRect area = rect ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : m_backing.rect();
    area &= m_backing.rect();
    if (area.isEmpty())
        return;
    // Uniting two QRects gives their bounding box: 10 x 10 squares at (0,0) and (90,90) become one
    // 100 x 100 area, so OnPaint may cover more than was asked for.
    m_invalid |= area;
    if (m_redraw)
        m_widget->update(area);
}

// While redraw is off, invalid areas only collect; turning it on asks for one update over them
// all.
void CWnd::SetRedraw(BOOL redraw)
{
    m_redraw = redraw != FALSE;
    if (m_redraw && m_widget && !m_invalid.isEmpty())
        m_widget->update(m_invalid);
}

void CWnd::PaintPending()
{
    // With redraw off the area stays invalid, so the drawing is put off and not lost.
    if (m_invalid.isEmpty() || !m_redraw || m_backing.isNull())
        return;
    OnPaint();
    // Cleared after OnPaint, which reads it. An area invalidated during OnPaint is cleared along
    // with it.
    m_invalid = QRect();
}

// For drawing that is already in the image: the screen is refreshed but m_invalid stays untouched,
// so OnPaint does not draw over it.
void CWnd::MarkDrawn(const QRect& area)
{
    if (m_widget && m_redraw)
        m_widget->update(area & m_backing.rect());
}

void CWnd::ResizeBacking(const QSize& size)
{
    // At least 1 x 1, because a QImage without pixels is null and could not be painted on.
    QSize wanted(std::max(size.width(), 1), std::max(size.height(), 1));
    if (m_backing.size() == wanted)
        return;
    QImage image(wanted, QImage::Format_RGB32);
    image.fill(kWindowColour);
    // The old picture is kept at the top left until the repaint; the whole image is marked invalid
    // all the same.
    if (!m_backing.isNull()) {
        QPainter painter(&image);
        painter.drawImage(0, 0, m_backing);
    }
    m_backing = std::move(image);
    m_invalid = m_backing.rect();
}

// The result is the earlier state: TRUE if the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_widget)
        return FALSE;
    BOOL wasDisabled = m_widget->isEnabled() ? FALSE : TRUE;
    m_widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

// A top-level window held by a modal one reports itself disabled although its own flag is still
// on.
BOOL CWnd::IsWindowEnabled() const
{
    if (!m_widget || !m_widget->isEnabled())
        return FALSE;
    // Children keep their own state, as a disabled owner's children do.
    return m_widget->isWindow() && IsHeldByModalDialog() ? FALSE : TRUE;
}

bool CWnd::IsHeldByModalDialog() const { return HoldingModalWindow(m_widget) != nullptr; }

void CWnd::SetWindowText(const CString& text)
{
    if (m_widget)
        m_widget->setWindowTitle(ToQString(text));
}

CString CWnd::GetWindowText() const { return m_widget ? FromQString(m_widget->windowTitle()) : CString(); }

void CWnd::GetClientRect(CRect* rect) const
{
    if (!rect)
        return;
    QSize size = m_widget ? m_widget->size() : QSize();
    rect->SetRect(0, 0, size.width(), size.height());
}

void CWnd::GetWindowRect(CRect* rect) const
{
    if (!rect)
        return;
    QRect frame = m_widget ? m_widget->frameGeometry() : QRect();
    if (m_widget && m_widget->parentWidget())
        frame.moveTopLeft(m_widget->parentWidget()->mapToGlobal(frame.topLeft()));
    // Right and bottom lie one past the last pixel, unlike QRect::right(): left 10 and width 100
    // give 110, not 109.
    rect->SetRect(frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height());
}

void CWnd::MoveWindow(const CRect& rect, BOOL)
{
    if (m_widget)
        m_widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

BOOL CWnd::SetForegroundWindow()
{
    if (!m_widget)
        return FALSE;
    m_widget->raise();
    m_widget->activateWindow();
    return TRUE;
}

void CWnd::SetFocus()
{
    if (m_widget)
        m_widget->setFocus();
}

// Searches direct children only; if an id occurs twice, the child added first is found.
CWnd* CWnd::GetDlgItem(int id) const
{
    for (CWnd* child : m_children)
        if (int(child->m_id) == id)
            return child;
    return nullptr;
}

void CWnd::SetDlgItemText(int id, const CString& text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

// A missing item and an item with no text both give an empty string.
CString CWnd::GetDlgItemText(int id) const
{
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : CString();
}

// Gives the modal window that holds this one. If that is a plain Qt window without a handle, the
// result is this window, so it is never null.
CWnd* CWnd::GetLastActivePopup()
{
    if (QWidget* modal = HoldingModalWindow(m_widget)) {
        QVariant handle = modal->property(kHandleProperty);
        if (CWnd* popup = handle.isValid() ? FromHandle(HWND(handle.toUInt())) : nullptr)
            return popup;
    }
    return this;
}

// Looks at top-level windows only. The class name is compared without regard to case, the title
// exactly, and a null windowName accepts any title.
CWnd* CWnd::FindWindow(const CString& className, const CString* windowName)
{
    for (HWND hwnd : CWndHandleMap::Instance().Handles()) {
        CWnd* wnd = FromHandle(hwnd);
        if (!wnd || wnd->m_parent)
            continue;
        if (wnd->m_className.CompareNoCase(className) != 0)
            continue;
        if (windowName && wnd->GetWindowText() != *windowName)
            continue;
        return wnd;
    }
    return nullptr;
}

// Lends a context that draws straight into the backing image. The window keeps ownership, so the
// pointer is good until ReleaseDC or the window's destruction. The result is null for windows
// without a backing image.
CDC* CWnd::GetDC()
{
    if (!m_hWnd || !UsesBackingImage() || m_backing.isNull())
        return nullptr;
    auto dc = std::make_unique<CDC>();
    if (!dc->AttachImage(&m_backing))
        return nullptr;
    HWND hwnd = m_hWnd;
    // The context reports what it drew, and MarkDrawn brings that area to the screen. Going
    // through the handle means a report finds no window once it is gone.
    dc->SetDamageCallback([hwnd](const QRect& area) {
        if (CWnd* wnd = CWnd::FromHandle(hwnd))
            wnd->MarkDrawn(area);
    });
    m_lentDCs.push_back(std::move(dc));
    return m_lentDCs.back().get();
}

// Destroys the context. A null pointer, or one this window did not lend, changes nothing and gives
// 0.
int CWnd::ReleaseDC(CDC* dc)
{
    auto it = std::find_if(m_lentDCs.begin(), m_lentDCs.end(), [dc](const auto& lent) { return lent.get() == dc; });
    if (it == m_lentDCs.end())
        return 0;
    m_lentDCs.erase(it);
    return 1;
}
