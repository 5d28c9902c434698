#pragma once
// The UI thread's queue of posted window messages. Any thread may post; the
// messages are delivered in order on the UI thread, after the application's
// message filter has seen them. Sending from another thread blocks until the
// UI thread has run the window procedure, as a cross-thread send does.

#include "platform/ui/WinDefs.h"

#include <QObject>

#include <functional>

class CMessagePump : public QObject {
public:
  // Created on first use and bound to the application's main thread; a
  // QCoreApplication must exist.
  static CMessagePump& Instance();

  bool IsUIThread() const;

  // Posts to a window (hwnd != 0) or to the UI thread itself (hwnd == 0, seen
  // only by the message filter). False when the window does not exist.
  bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // WM_QUIT: the message loop ends with the code once earlier posts are done.
  void PostQuit(int exitCode);

  // The application's filter (PreTranslateMessage); true swallows the message.
  void SetFilter(std::function<bool(MSG&)> filter) { filter_ = std::move(filter); }
  bool Filter(MSG& msg) { return filter_ && filter_(msg); }
  // Called when a posted message has been dispatched (idle work becomes due).
  void SetActivityHook(std::function<void()> hook) { activity_ = std::move(hook); }
  void NoteActivity() {
    if (activity_) activity_();
  }

protected:
  void customEvent(QEvent* event) override;

private:
  CMessagePump() = default;
  void Dispatch(const MSG& msg);
  std::function<bool(MSG&)> filter_;
  std::function<void()> activity_;
};

// The free functions the programs call.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void PostQuitMessage(int exitCode);
BOOL IsWindow(HWND hwnd);
