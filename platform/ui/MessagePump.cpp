#include "platform/ui/MessagePump.h"

#include "platform/system/MessageEndpoint.h"
#include "platform/system/Process.h"
#include "platform/system/SessionHandles.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndHandleMap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace {

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent : public QEvent {
public:
    explicit PostedMessageEvent(const MSG& m)
        : QEvent(kPostedMessageEvent)
        , msg(m)
    {
    }
    MSG msg;
};

} // namespace

CMessagePump::CMessagePump()
    : m_remoteTimeoutMs(kavro::kDefaultSendTimeoutMs)
{
}

CMessagePump& CMessagePump::Instance()
{
    static CMessagePump* pump = [] {
        auto* p = new CMessagePump;
        if (auto* app = QCoreApplication::instance())
            p->moveToThread(app->thread());
        // Other processes reach this process's windows from now on. Without an
        // endpoint (no private folder for it) local messaging still works.
        kavro::CMessageEndpoint::Instance().Start([p](kavro::SWindowMessage&& m, kavro::MessageReply reply) {
            return p->DeliverFromSession(std::move(m), std::move(reply));
        });
        return p;
    }();
    return *pump;
}

bool CMessagePump::IsUIThread() const { return QThread::currentThread() == thread(); }

bool CMessagePump::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != 0 && !CWndHandleMap::Instance().IsWindow(hwnd)) {
        // A handle of this process that is not in the map is a window gone.
        if (kavro::CSessionHandles::IsLocal(hwnd))
            return false;
        return kavro::PostRemoteMessage(kavro::MakeWindowMessage(hwnd, message, wParam, lParam));
    }
    Enqueue(MSG { hwnd, message, wParam, lParam });
    return true;
}

void CMessagePump::PostQuit(int exitCode) { Enqueue(MSG { 0, WM_QUIT, WPARAM(exitCode), 0 }); }

void CMessagePump::Enqueue(const MSG& msg)
{
    if (IsUIThread()) {
        QCoreApplication::postEvent(this, new PostedMessageEvent(msg));
        return;
    }
    // From another thread the message travels through our own queue to the UI thread first, so
    // the hand-over is plain to see; there it joins the post queue behind what is already in it.
    m_threadSends.Post([this, msg] { QCoreApplication::postEvent(this, new PostedMessageEvent(msg)); });
}

LRESULT CMessagePump::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != 0 && !CWndHandleMap::Instance().IsWindow(hwnd) && !kavro::CSessionHandles::IsLocal(hwnd))
        return SendRemote(hwnd, message, wParam, lParam);
    if (IsUIThread()) {
        CWnd* wnd = CWndHandleMap::Instance().Lookup(hwnd);
        return wnd ? wnd->SendMessage(message, wParam, lParam) : 0;
    }
    // The call and its answer go through our own queue and lock rather than Qt's
    // blocking connection, so the order between the two threads is plain to see
    // (and to the thread checker, which cannot look inside Qt).
    struct SReply {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        LRESULT result = 0;
    };
    auto reply = std::make_shared<SReply>();
    m_threadSends.Post([reply, hwnd, message, wParam, lParam] {
        LRESULT result = 0;
        // The window may have gone while the call waited in the queue.
        if (CWnd* wnd = CWndHandleMap::Instance().Lookup(hwnd))
            result = wnd->SendMessage(message, wParam, lParam);
        std::lock_guard guard(reply->lock);
        reply->result = result;
        reply->answered = true;
        reply->done.notify_one();
    });
    std::unique_lock guard(reply->lock);
    reply->done.wait(guard, [&] { return reply->answered; });
    return reply->result;
}

LRESULT CMessagePump::SendRemote(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    kavro::SWindowMessage m;
    if (message == WM_COPYDATA) {
        // The bytes travel with the message; the pointer would mean nothing there.
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || cds->cbData > kavro::kMaxFrameData || (cds->cbData && !cds->lpData))
            return 0;
        m = kavro::MakeCopyDataMessage(hwnd, HWND(wParam), cds->dwData, cds->lpData, cds->cbData);
    } else {
        m = kavro::MakeWindowMessage(hwnd, message, wParam, lParam);
    }
    const int timeout = m_remoteTimeoutMs;
    if (!IsUIThread())
        return LRESULT(kavro::SendRemoteMessage(m, timeout).value_or(0));

    // The UI thread waits on a helper thread, running meanwhile what other
    // processes send to its windows (the peer may be asking back).
    struct SOutcome {
        bool done = false;
        std::optional<std::int64_t> result;
    };
    auto outcome = std::make_shared<SOutcome>();
    std::thread waiter([this, outcome, m = std::move(m), timeout] {
        auto result = kavro::SendRemoteMessage(m, timeout);
        std::lock_guard lock(m_incomingMutex);
        outcome->result = result;
        outcome->done = true;
        m_incomingChanged.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(m_incomingMutex);
            m_incomingChanged.wait(lock, [&] { return outcome->done || !m_incoming.empty(); });
            if (outcome->done)
                break;
        }
        RunIncomingSends();
    }
    waiter.join();
    return LRESULT(outcome->result.value_or(0));
}

bool CMessagePump::DeliverFromSession(kavro::SWindowMessage&& message, std::function<void(std::int64_t)> reply)
{
    if (!CWndHandleMap::Instance().IsWindow(HWND(message.hwnd)))
        return false;
    if (!reply && !message.hasData)
        return Post(HWND(message.hwnd), UINT(message.message), WPARAM(message.wParam), LPARAM(message.lParam));
    auto call = [m = std::move(message), reply = std::move(reply)] {
        LRESULT result = 0;
        // The window may have gone while the call waited.
        if (CWnd* wnd = CWndHandleMap::Instance().Lookup(HWND(m.hwnd))) {
            if (m.hasData) {
                COPYDATASTRUCT data;
                data.dwData = ULONG_PTR(m.dataTag);
                data.cbData = DWORD(m.data.size());
                data.lpData = m.data.empty() ? nullptr : m.data.data();
                result = wnd->SendMessage(UINT(m.message), WPARAM(m.wParam), reinterpret_cast<LPARAM>(&data));
            } else {
                result = wnd->SendMessage(UINT(m.message), WPARAM(m.wParam), LPARAM(m.lParam));
            }
        }
        if (reply)
            reply(result);
    };
    {
        std::lock_guard lock(m_incomingMutex);
        m_incoming.push_back(std::move(call));
    }
    m_incomingChanged.notify_all();
    m_threadSends.Post([this] { RunIncomingSends(); });
    return true;
}

void CMessagePump::RunIncomingSends()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_incomingMutex);
            if (m_incoming.empty())
                return;
            call = std::move(m_incoming.front());
            m_incoming.pop_front();
        }
        call();
    }
}

void CMessagePump::customEvent(QEvent* event)
{
    if (event->type() != kPostedMessageEvent)
        return;
    MSG msg = static_cast<PostedMessageEvent*>(event)->msg;
    Dispatch(msg);
}

void CMessagePump::Dispatch(const MSG& posted)
{
    MSG msg = posted;
    if (msg.message == WM_QUIT) {
        // Only a running loop can end. Without one, ending would leave the thread marked to
        // quit, and every later loop on it (a dialog, a wait for the network) would end at once.
        if (thread()->loopLevel() > 0)
            QCoreApplication::exit(int(msg.wParam));
        return;
    }
    NoteActivity();
    if (Filter(msg))
        return;
    if (msg.hwnd == 0)
        return;
    // A window destroyed after the post simply does not get it.
    if (CWnd* wnd = CWndHandleMap::Instance().Lookup(msg.hwnd))
        wnd->SendMessage(msg.message, msg.wParam, msg.lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CMessagePump::Instance().Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CMessagePump::Instance().Send(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { CMessagePump::Instance().PostQuit(exitCode); }

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == 0)
        return FALSE;
    if (CWndHandleMap::Instance().IsWindow(hwnd))
        return TRUE;
    if (kavro::CSessionHandles::IsLocal(hwnd))
        return FALSE;
    // Another process's handle: it names a window while its owner runs and can
    // be reached. Whether that window itself still exists only its owner knows.
    pid_t owner = kavro::CSessionHandles::OwnerOf(hwnd);
    if (owner <= 0 || owner == ::getpid())
        return FALSE;
    if (!kavro::ProcessRuns(owner))
        return FALSE;
    std::error_code error;
    return std::filesystem::exists(kavro::CMessageEndpoint::EndpointPathOf(owner), error) ? TRUE : FALSE;
}
