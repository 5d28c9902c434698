#include "platform/ui/Wnd.h"

#include "platform/gdi/DC.h"
#include "platform/system/SessionWindowClasses.h"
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

constexpr const char* kHandleProperty = "kavroHwnd";
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

// Client colour of plain windows (the system window colour).
const QColor kWindowColour(255, 255, 255);

QString ToQString(const CString& text) {
  return QString::fromUtf16(text.GetString(), text.GetLength());
}

CString FromQString(const QString& text) {
  return CString(reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
}

UINT MouseFlags(const QMouseEvent* e) {
  UINT flags = 0;
  if (e->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

} // namespace

// Virtual-key code of a Qt key; 0 for keys the programs never test.
UINT VirtualKeyFromQt(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + UINT(key - Qt::Key_F1);
  switch (key) {
  case Qt::Key_Backspace: return VK_BACK;
  case Qt::Key_Tab: return VK_TAB;
  case Qt::Key_Return:
  case Qt::Key_Enter: return VK_RETURN;
  case Qt::Key_Shift: return VK_SHIFT;
  case Qt::Key_Control: return VK_CONTROL;
  case Qt::Key_Alt: return VK_MENU;
  case Qt::Key_Escape: return VK_ESCAPE;
  case Qt::Key_Space: return VK_SPACE;
  case Qt::Key_PageUp: return VK_PRIOR;
  case Qt::Key_PageDown: return VK_NEXT;
  case Qt::Key_End: return VK_END;
  case Qt::Key_Home: return VK_HOME;
  case Qt::Key_Left: return VK_LEFT;
  case Qt::Key_Up: return VK_UP;
  case Qt::Key_Right: return VK_RIGHT;
  case Qt::Key_Down: return VK_DOWN;
  case Qt::Key_Insert: return VK_INSERT;
  case Qt::Key_Delete: return VK_DELETE;
  default: return 0;
  }
}

// Turns the widget's Qt events into the window's messages.
class CWndEventFilter : public QObject {
public:
  explicit CWndEventFilter(CWnd* owner) : owner_(owner) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != owner_->widget_) return false;
    switch (event->type()) {
    case QEvent::Paint:
      if (!owner_->UsesBackingImage()) return false;
      owner_->PaintPending();
      {
        QPainter painter(owner_->widget_);
        QRect area = static_cast<QPaintEvent*>(event)->rect();
        painter.drawImage(area, owner_->backing_, area);
      }
      return true;
    case QEvent::Resize: {
      QSize size = static_cast<QResizeEvent*>(event)->size();
      if (owner_->UsesBackingImage()) owner_->ResizeBacking(size);
      UINT type = owner_->widget_->isMinimized()   ? SIZE_MINIMIZED
                  : owner_->widget_->isMaximized() ? SIZE_MAXIMIZED
                                                   : SIZE_RESTORED;
      owner_->SendMessage(WM_SIZE, type, MAKELPARAM(size.width(), size.height()));
      return false;
    }
    case QEvent::Close:
      if (owner_->destroying_) return false;
      // The window decides: the default OnClose destroys it, a frame may refuse.
      event->ignore();
      owner_->SendMessage(WM_CLOSE);
      return true;
    case QEvent::KeyPress:
      if (!owner_->UsesBackingImage()) return false;
      owner_->SendMessage(WM_KEYDOWN, VirtualKeyFromQt(static_cast<QKeyEvent*>(event)->key()), 1);
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      if (!owner_->UsesBackingImage()) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      bool right = e->button() == Qt::RightButton;
      UINT message = WM_MOUSEMOVE;
      if (event->type() == QEvent::MouseButtonPress) message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
      if (event->type() == QEvent::MouseButtonRelease) message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
      if (event->type() == QEvent::MouseButtonDblClick) message = WM_LBUTTONDBLCLK;
      QPoint p = e->position().toPoint();
      owner_->SendMessage(message, MouseFlags(e), MAKELPARAM(p.x(), p.y()));
      return true;
    }
    default:
      return false;
    }
  }

private:
  CWnd* owner_;
};

void CWnd::LaterDeleter::operator()(QObject* object) const {
  if (!object) return;
  if (auto* timer = qobject_cast<QTimer*>(object)) timer->stop();
  object->disconnect();
  object->deleteLater();
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  DestroyNow();
  if (parent_) parent_->RemoveChild(this);
}

CWnd* CWnd::FromHandle(HWND hwnd) { return CWndHandleMap::Instance().Lookup(hwnd); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

QWidget* CWnd::CreateWidget(QWidget* parent) { return new QWidget(parent); }

BOOL CWnd::CreateEx(DWORD exStyle, const CString& className, const CString& windowName, DWORD style,
                    const CRect& rect, CWnd* parent, UINT id) {
  if (m_hWnd) return FALSE;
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
  if (!PreCreateWindow(cs)) return FALSE;
  if (!cs.lpszClass.IsEmpty() && !CWndClassRegistry::Instance().IsRegistered(cs.lpszClass)) return FALSE;
  if ((cs.style & WS_CHILD) && !parent) return FALSE;
  if (parent && !parent->widget_) return FALSE;

  className_ = cs.lpszClass;
  style_ = cs.style;
  id_ = cs.id;
  QWidget* widget = CreateWidget(parent ? parent->widget_.data() : nullptr);
  if (!widget) return FALSE;
  widget_ = widget;
  if (!UsesBackingImage()) {
    // Controls draw themselves; the filter still turns closes and sizes into messages.
  } else {
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->setMouseTracking(true);
    widget->setFocusPolicy(Qt::StrongFocus);
  }
  if (cs.cx > 0 && cs.cy > 0) widget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  widget->setWindowTitle(ToQString(cs.lpszName));
  m_hWnd = CWndHandleMap::Instance().Attach(this);
  widget->setProperty(kHandleProperty, QVariant::fromValue<quint32>(m_hWnd));
  parent_ = parent;
  if (parent) parent->AddChild(this);
  eventFilter_.reset(new CWndEventFilter(this));
  widget->installEventFilter(eventFilter_.get());
  if (UsesBackingImage()) ResizeBacking(widget->size());

  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyNow();
    return FALSE;
  }
  // Other programs find top-level windows of a named class (a second copy
  // finds the running one); a window whose creation failed is never listed.
  if (!parent_ && !className_.IsEmpty()) sessionListed_ = kavro::CSessionWindowClasses::Add(className_.view(), m_hWnd);
  if ((style & WS_VISIBLE) && widget_) widget_->show();
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd || destroying_) return FALSE;
  DestroyNow();
  PostNcDestroy();
  return TRUE;
}

void CWnd::DestroyNow() {
  if (!m_hWnd || destroying_) return;
  destroying_ = true;
  SendMessage(WM_DESTROY);
  // Children go first, as their parent's widget owns theirs.
  while (!children_.empty()) {
    CWnd* child = children_.back();
    child->DestroyWindow();
    RemoveChild(child);
  }
  timers_.clear();
  lentDCs_.clear();
  if (sessionListed_) kavro::CSessionWindowClasses::Remove(className_.view(), m_hWnd);
  sessionListed_ = false;
  CWndHandleMap::Instance().Detach(m_hWnd);
  m_hWnd = 0;
  if (widget_) {
    widget_->removeEventFilter(eventFilter_.get());
    widget_->setProperty("kavroHwnd", QVariant());
    widget_->hide();
    // Later, not now: this may run inside the widget's own event.
    widget_->deleteLater();
    widget_ = nullptr;
  }
  eventFilter_.reset();
  backing_ = QImage();
  destroying_ = false;
}

void CWnd::AddChild(CWnd* child) { children_.push_back(child); }

void CWnd::RemoveChild(CWnd* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  if (child->parent_ == this) child->parent_ = nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return 0;
  return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return FALSE;
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  handlers_[message] = std::move(handler);
}

void CWnd::MapNotify(UINT id, UINT code, std::function<void()> handler) {
  notifyHandlers_[{id, code}] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto it = handlers_.find(message); it != handlers_.end()) {
    auto handler = it->second; // the handler may remap itself
    return handler(wParam, lParam);
  }
  switch (message) {
  case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
  case WM_DESTROY: OnDestroy(); return 0;
  case WM_CLOSE: OnClose(); return 0;
  case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
  case WM_COMMAND:
    if (OnCommand(wParam, lParam)) return 0;
    break;
  case WM_COPYDATA:
    return OnCopyData(FromHandle(HWND(wParam)), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  case WM_SIZE: OnSize(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
  case WM_KEYDOWN: OnKeyDown(UINT(wParam), UINT(lParam & 0xFFFF), HIWORD(DWORD(lParam))); return 0;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
    OnMouseMessage(message, UINT(wParam), CPoint(std::int16_t(LOWORD(DWORD(lParam))), std::int16_t(HIWORD(DWORD(lParam)))));
    return 0;
  default: break;
  }
  return DefWindowProc(message, wParam, lParam);
}

namespace {

// Asks a window, possibly of another program, to come to the front (see
// BringToFront). In the range kept for the window system, below WM_USER, so
// no program's own message can take it.
constexpr UINT kBringToFrontMessage = 0x03F0;

} // namespace

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow();
  if (message == kBringToFrontMessage) {
    CWnd* popup = GetLastActivePopup();
    if (IsIconic()) ShowWindow(SW_RESTORE);
    popup->SetForegroundWindow();
    return TRUE;
  }
  return 0;
}

BOOL CWnd::BringToFront(HWND hwnd) {
  if (hwnd == 0) return FALSE;
  return ::SendMessage(hwnd, kBringToFrontMessage, 0, 0) ? TRUE : FALSE;
}

HWND CWnd::FindWindowInSession(const CString& className) {
  if (CWnd* local = FindWindow(className)) return local->m_hWnd;
  for (HWND hwnd : kavro::CSessionWindowClasses::Find(className.view()))
    if (!CWndHandleMap::Instance().IsWindow(hwnd) && ::IsWindow(hwnd)) return hwnd;
  return 0;
}

int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnTimer(UINT_PTR) {}
BOOL CWnd::OnCopyData(CWnd*, const COPYDATASTRUCT*) { return FALSE; }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnMouseMessage(UINT, UINT, CPoint) {}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  if (lParam != 0 && code != BN_CLICKED) {
    auto it = notifyHandlers_.find({id, code});
    if (it == notifyHandlers_.end()) return FALSE;
    auto handler = it->second;
    handler();
    return TRUE;
  }
  // Menu items, accelerators (code 1) and button clicks are commands.
  return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) ? TRUE : FALSE;
}

void CWnd::OnPaint() {
  QPainter painter(&backing_);
  painter.fillRect(invalid_, kWindowColour);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
  if (!m_hWnd || !widget_) return 0;
  auto& timer = timers_[id];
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
  timer->start(int(std::min<UINT>(elapseMs, 0x7FFFFFFF)));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return timers_.erase(id) ? TRUE : FALSE; }

BOOL CWnd::ShowWindow(int command) {
  if (!widget_) return FALSE;
  BOOL wasVisible = widget_->isVisible() ? TRUE : FALSE;
  switch (command) {
  case SW_HIDE: widget_->hide(); break;
  case SW_SHOWMINIMIZED:
  case SW_MINIMIZE: widget_->showMinimized(); break;
  case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
  case SW_SHOWNORMAL:
  case SW_RESTORE: widget_->showNormal(); break;
  default: widget_->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible() ? TRUE : FALSE; }
BOOL CWnd::IsIconic() const { return widget_ && widget_->isMinimized() ? TRUE : FALSE; }

void CWnd::UpdateWindow() {
  // Draw the invalid area into the image now; showing it is Qt's business.
  QRect area = invalid_;
  PaintPending();
  if (widget_ && !area.isEmpty() && redraw_) widget_->update(area);
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const CRect* rect, BOOL) {
  if (!widget_) return;
  QRect area = rect ? QRect(rect->left, rect->top, rect->Width(), rect->Height()) : backing_.rect();
  area &= backing_.rect();
  if (area.isEmpty()) return;
  invalid_ |= area;
  if (redraw_) widget_->update(area);
}

void CWnd::SetRedraw(BOOL redraw) {
  redraw_ = redraw != FALSE;
  if (redraw_ && widget_ && !invalid_.isEmpty()) widget_->update(invalid_);
}

void CWnd::PaintPending() {
  if (invalid_.isEmpty() || !redraw_ || backing_.isNull()) return;
  OnPaint();
  invalid_ = QRect();
}

void CWnd::MarkDrawn(const QRect& area) {
  if (widget_ && redraw_) widget_->update(area & backing_.rect());
}

void CWnd::ResizeBacking(const QSize& size) {
  QSize wanted(std::max(size.width(), 1), std::max(size.height(), 1));
  if (backing_.size() == wanted) return;
  QImage image(wanted, QImage::Format_RGB32);
  image.fill(kWindowColour);
  if (!backing_.isNull()) {
    QPainter painter(&image);
    painter.drawImage(0, 0, backing_);
  }
  backing_ = std::move(image);
  invalid_ = backing_.rect();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!widget_) return FALSE;
  BOOL wasDisabled = widget_->isEnabled() ? FALSE : TRUE;
  widget_->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled() ? TRUE : FALSE; }

void CWnd::SetWindowText(const CString& text) {
  if (widget_) widget_->setWindowTitle(ToQString(text));
}

CString CWnd::GetWindowText() const { return widget_ ? FromQString(widget_->windowTitle()) : CString(); }

void CWnd::GetClientRect(CRect* rect) const {
  if (!rect) return;
  QSize size = widget_ ? widget_->size() : QSize();
  rect->SetRect(0, 0, size.width(), size.height());
}

void CWnd::GetWindowRect(CRect* rect) const {
  if (!rect) return;
  QRect frame = widget_ ? widget_->frameGeometry() : QRect();
  if (widget_ && widget_->parentWidget()) frame.moveTopLeft(widget_->parentWidget()->mapToGlobal(frame.topLeft()));
  rect->SetRect(frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height());
}

void CWnd::MoveWindow(const CRect& rect, BOOL) {
  if (widget_) widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

BOOL CWnd::SetForegroundWindow() {
  if (!widget_) return FALSE;
  widget_->raise();
  widget_->activateWindow();
  return TRUE;
}

void CWnd::SetFocus() {
  if (widget_) widget_->setFocus();
}

CWnd* CWnd::GetDlgItem(int id) const {
  for (CWnd* child : children_)
    if (int(child->id_) == id) return child;
  return nullptr;
}

void CWnd::SetDlgItemText(int id, const CString& text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

CString CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowText() : CString();
}

CWnd* CWnd::GetLastActivePopup() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    QVariant handle = modal->property(kHandleProperty);
    CWnd* popup = handle.isValid() ? FromHandle(HWND(handle.toUInt())) : nullptr;
    for (CWnd* owner = popup ? popup->parent_ : nullptr; owner; owner = owner->parent_)
      if (owner == this) return popup;
  }
  return this;
}

CWnd* CWnd::FindWindow(const CString& className, const CString* windowName) {
  for (HWND hwnd : CWndHandleMap::Instance().Handles()) {
    CWnd* wnd = FromHandle(hwnd);
    if (!wnd || wnd->parent_) continue;
    if (wnd->className_.CompareNoCase(className) != 0) continue;
    if (windowName && wnd->GetWindowText() != *windowName) continue;
    return wnd;
  }
  return nullptr;
}

CDC* CWnd::GetDC() {
  if (!m_hWnd || !UsesBackingImage() || backing_.isNull()) return nullptr;
  auto dc = std::make_unique<CDC>();
  if (!dc->AttachImage(&backing_)) return nullptr;
  HWND hwnd = m_hWnd;
  dc->SetDamageCallback([hwnd](const QRect& area) {
    if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->MarkDrawn(area);
  });
  lentDCs_.push_back(std::move(dc));
  return lentDCs_.back().get();
}

int CWnd::ReleaseDC(CDC* dc) {
  auto it = std::find_if(lentDCs_.begin(), lentDCs_.end(), [dc](const auto& lent) { return lent.get() == dc; });
  if (it == lentDCs_.end()) return 0;
  lentDCs_.erase(it);
  return 1;
}
