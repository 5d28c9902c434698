#pragma once
// CBackgroundCall: one piece of blocking work (a download, a helper program) run away from the
// thread that asks for it, so that a user-interface thread never waits on the network or a
// child. The result comes back through post, which hands a call to the owner's thread; a cancel
// drops a result not yet delivered and tells the work through its CHelperCancel, which it
// watches. A new start cancels the previous piece. The object's end cancels what runs and waits
// for it to return, so work may use what its owner holds; work that watches its cancel returns
// at once. Such work mostly waits, so it runs on a thread of its own and not on the job
// system's workers, which are kept for computing (tiles, exports) and would stall behind it;
// not on Qt's pool either, whose hand-over the thread checker cannot see. All calls of the
// process share one limit on such threads (CBackgroundThreads): work past it waits its turn.

#include "platform/system/HelperRun.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kavro {

// The threads background calls run on: at most kMaxThreads at once in the process; a piece of
// work started past that waits until one of them is free.
class CBackgroundThreads {
public:
    static constexpr int kMaxThreads = 16;
    static void Run(std::function<void()> piece);
    // Threads running now (for tests).
    static int Running();

private:
    static CBackgroundThreads& Instance();
    void Drain(std::function<void()> piece);
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_waiting;
    int m_running = 0;
};

template <class Result> class CBackgroundCall {
public:
    // Hands a call to the owner's thread; calls still queued when the owner goes must be dropped.
    using Post = std::function<void(std::function<void()>)>;

    explicit CBackgroundCall(Post post)
        : m_post(std::move(post))
    {
    }
    ~CBackgroundCall()
    {
        Cancel();
        // Work still waiting for a thread will not run: it sees the cancel first.
        for (const std::weak_ptr<SShared>& started : m_started)
            if (auto shared = started.lock()) {
                std::unique_lock lock(shared->mutex);
                shared->returned.wait(lock, [&] { return shared->workDone || !shared->workStarted; });
            }
    }
    CBackgroundCall(const CBackgroundCall&) = delete;
    CBackgroundCall& operator=(const CBackgroundCall&) = delete;

    // done runs on the owner's thread unless the call is cancelled first.
    void Start(std::function<Result(const CHelperCancel&)> work, std::function<void(Result)> done)
    {
        Cancel();
        auto shared = std::make_shared<SShared>();
        shared->post = m_post;
        m_current = shared;
        std::erase_if(m_started, [](const std::weak_ptr<SShared>& started) { return started.expired(); });
        m_started.push_back(shared);
        CBackgroundThreads::Run([shared, work = std::move(work), done = std::move(done)]() mutable {
            // Work cancelled before it started does not start.
            {
                std::lock_guard lock(shared->mutex);
                shared->workStarted = !shared->cancel.IsCancelled();
            }
            std::shared_ptr<Result> result;
            if (shared->workStarted)
                result = std::make_shared<Result>(work(shared->cancel));
            // The way back is taken under the lock, so nothing is posted once a cancel came.
            std::lock_guard lock(shared->mutex);
            shared->workDone = true;
            shared->returned.notify_all();
            if (!shared->post || !result)
                return;
            shared->post([shared, result, done = std::move(done)] {
                if (shared->cancel.IsCancelled())
                    return;
                shared->delivered = true;
                done(std::move(*result));
            });
        });
    }

    void Cancel()
    {
        if (!m_current)
            return;
        {
            std::lock_guard lock(m_current->mutex);
            m_current->post = nullptr;
        }
        m_current->cancel.Cancel();
        m_current.reset();
    }

    // Started and neither delivered nor cancelled.
    bool IsRunning() const { return m_current && !m_current->delivered; }
    // Started, not cancelled, and the work has not returned yet (delivered or not).
    bool IsWorking() const
    {
        if (!m_current)
            return false;
        std::lock_guard lock(m_current->mutex);
        return !m_current->workDone;
    }

private:
    struct SShared {
        std::mutex mutex;
        std::condition_variable returned;
        bool workDone = false; // under the mutex
        bool workStarted = false; // under the mutex
        Post post; // under the mutex
        CHelperCancel cancel;
        bool delivered = false; // on the owner's thread
    };
    Post m_post;
    std::shared_ptr<SShared> m_current;
    std::vector<std::weak_ptr<SShared>> m_started;
};

} // namespace kavro
