#pragma once
// The UI thread's queue of posted window messages. Any thread may post; the
// messages are delivered in order on the UI thread, after the application's
// message filter has seen them. Sending from another thread blocks until the
// UI thread has run the window procedure, as a cross-thread send does.
//
// Windows of other processes of the session are reached through the session's
// message endpoint (platform/system/MessageEndpoint.h): a handle that is not in
// this process is posted or sent there, and messages arriving for this
// process's windows come back through DeliverFromSession. A UI thread that
// waits for another process's answer still runs messages sent to its own
// windows meanwhile, so two programs that send to each other do not stall.

#include "platform/system/ThreadCallQueue.h"
#include "platform/ui/WinDefs.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kavro {
struct SWindowMessage;
}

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
    // WM_QUIT: the message loop ends with the code once earlier posts are done. Delivered
    // while no loop runs (events processed by hand), it ends nothing.
    void PostQuit(int exitCode);

    // A message from another process for a window of this one, handed over by
    // the session's endpoint thread. False when the window is not here. A posted
    // message (empty reply) joins the post queue; a sent one runs the window
    // procedure on the UI thread and answers reply with its result. WM_COPYDATA
    // gets a COPYDATASTRUCT over the carried bytes, valid while it runs.
    bool DeliverFromSession(kavro::SWindowMessage&& message, std::function<void(std::int64_t)> reply);
    // How long a send to another process waits for its answer.
    void SetRemoteSendTimeout(int milliseconds) { m_remoteTimeoutMs = milliseconds; }
    int RemoteSendTimeout() const { return m_remoteTimeoutMs; }

    // The application's filter (PreTranslateMessage); true swallows the message.
    void SetFilter(std::function<bool(MSG&)> filter) { m_filter = std::move(filter); }
    bool Filter(MSG& msg) { return m_filter && m_filter(msg); }
    // Called when a posted message has been dispatched (idle work becomes due).
    void SetActivityHook(std::function<void()> hook) { m_activity = std::move(hook); }
    void NoteActivity()
    {
        if (m_activity)
            m_activity();
    }

protected:
    void customEvent(QEvent* event) override;

private:
    CMessagePump();
    void Enqueue(const MSG& msg);
    void Dispatch(const MSG& msg);
    LRESULT SendRemote(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the sent messages from other processes that wait for the UI thread.
    void RunIncomingSends();

    // Posts and sends from other threads of this process, on their way to the UI thread.
    kavro::CThreadCallQueue m_threadSends { this };
    std::mutex m_incomingMutex;
    std::condition_variable m_incomingChanged;
    std::deque<std::function<void()>> m_incoming;
    int m_remoteTimeoutMs;
    std::function<bool(MSG&)> m_filter;
    std::function<void()> m_activity;
};

// The free functions the programs call.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void PostQuitMessage(int exitCode);
BOOL IsWindow(HWND hwnd);
