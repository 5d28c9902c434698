#include "platform/ui/MessagePump.h"

#include "platform/ui/Wnd.h"
#include "platform/ui/WndHandleMap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent : public QEvent {
public:
  explicit PostedMessageEvent(const MSG& m) : QEvent(kPostedMessageEvent), msg(m) {}
  MSG msg;
};

} // namespace

CMessagePump& CMessagePump::Instance() {
  static CMessagePump* pump = [] {
    auto* p = new CMessagePump;
    if (auto* app = QCoreApplication::instance()) p->moveToThread(app->thread());
    return p;
  }();
  return *pump;
}

bool CMessagePump::IsUIThread() const { return QThread::currentThread() == thread(); }

bool CMessagePump::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && !CWndHandleMap::Instance().IsWindow(hwnd)) return false;
  QCoreApplication::postEvent(this, new PostedMessageEvent(MSG{hwnd, message, wParam, lParam}));
  return true;
}

void CMessagePump::PostQuit(int exitCode) {
  QCoreApplication::postEvent(this, new PostedMessageEvent(MSG{0, WM_QUIT, WPARAM(exitCode), 0}));
}

LRESULT CMessagePump::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsUIThread()) {
    CWnd* wnd = CWndHandleMap::Instance().Lookup(hwnd);
    return wnd ? wnd->SendMessage(message, wParam, lParam) : 0;
  }
  LRESULT result = 0;
  QMetaObject::invokeMethod(
      this,
      [&] {
        // The window may have gone while the call waited in the queue.
        if (CWnd* wnd = CWndHandleMap::Instance().Lookup(hwnd)) result = wnd->SendMessage(message, wParam, lParam);
      },
      Qt::BlockingQueuedConnection);
  return result;
}

void CMessagePump::customEvent(QEvent* event) {
  if (event->type() != kPostedMessageEvent) return;
  MSG msg = static_cast<PostedMessageEvent*>(event)->msg;
  Dispatch(msg);
}

void CMessagePump::Dispatch(const MSG& posted) {
  MSG msg = posted;
  if (msg.message == WM_QUIT) {
    QCoreApplication::exit(int(msg.wParam));
    return;
  }
  NoteActivity();
  if (Filter(msg)) return;
  if (msg.hwnd == 0) return;
  // A window destroyed after the post simply does not get it.
  if (CWnd* wnd = CWndHandleMap::Instance().Lookup(msg.hwnd)) wnd->SendMessage(msg.message, msg.wParam, msg.lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CMessagePump::Instance().Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CMessagePump::Instance().Send(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { CMessagePump::Instance().PostQuit(exitCode); }

BOOL IsWindow(HWND hwnd) { return CWndHandleMap::Instance().IsWindow(hwnd) ? TRUE : FALSE; }
