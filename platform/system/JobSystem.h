#pragma once
// CJobSystem: one pool of worker threads for the long work of a program, in place of a thread
// per feature. A job has a kind, a priority and a cancellation flag:
//   - a job of a higher priority starts before a lower one; among equals the oldest starts first,
//     or the newest when the job asks for it (a redraw nobody waits for any more is worth less
//     than the one just asked for);
//   - a job cancelled before it started never runs; a running job sees the flag through its
//     control and stops early.
// RunParallel spreads the pieces of one piece of work over the workers and the calling thread,
// which takes pieces itself: it makes progress even while every worker is busy, and never
// waits for a worker that waits for it.
// Results go back to a user-interface thread through CThreadCallQueue; only that thread
// touches widgets.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kavro {

enum class EJobKind : std::uint8_t {
    kRedraw, // tiles of a page being shown; the user-interface thread waits for them
    kDocumentRead, // pages of a document being opened, after the page shown first
    kExport, // pictures of pages being saved in another type
    kRecoverySave, // a recovery copy of an open document
    kPreview, // thumbnails and previews of pictures and templates
};

// The priority a kind runs at unless the job asks for another.
int DefaultPriority(EJobKind kind);

// What a running job sees of itself.
class CJobControl {
public:
    bool IsCancelled() const { return m_cancelled->load(std::memory_order_acquire); }

private:
    friend class CJobSystem;
    explicit CJobControl(const std::atomic<bool>* cancelled)
        : m_cancelled(cancelled)
    {
    }
    const std::atomic<bool>* m_cancelled;
};

struct SJobOptions {
    EJobKind kind = EJobKind::kPreview;
    // Higher runs first; INT32_MIN takes the kind's default.
    int priority = INT32_MIN;
    bool newestFirst = false;
};

class CJobSystem {
    struct SJob;

public:
    // A submitted job. Handles are cheap to copy; a job runs whether or not a handle is kept.
    class CHandle {
    public:
        CHandle() = default;
        bool IsValid() const { return m_job != nullptr; }
        // A job not yet started is dropped (true); a running one is asked to stop.
        bool Cancel();
        // Returns once the job ran or was dropped. A job still waiting runs on the calling
        // thread instead, so a job may wait for another without tying up the pool.
        void Wait();
        bool IsFinished() const;

    private:
        friend class CJobSystem;
        CHandle(CJobSystem* system, std::shared_ptr<SJob> job)
            : m_system(system)
            , m_job(std::move(job))
        {
        }
        CJobSystem* m_system = nullptr;
        std::shared_ptr<SJob> m_job;
    };

    // threads 0: one worker fewer than the machine has cores (at least one), since the thread
    // that asks for parallel work takes part in it.
    explicit CJobSystem(int threads = 0);
    // Drops what waits and waits for what runs.
    ~CJobSystem();
    CJobSystem(const CJobSystem&) = delete;
    CJobSystem& operator=(const CJobSystem&) = delete;

    // The process's pool. Its workers end with the program's Qt application, while the
    // libraries whose per-thread caches they filled (fonts, pictures) still stand; a later
    // submission starts them again.
    static CJobSystem& Shared();

    // The threads that share parallel work: the workers and the caller.
    int GetThreadCount() const { return m_workerCount + 1; }

    // Drops what waits, waits for what runs and ends the workers; the next submission starts
    // them again.
    void StopWorkers();

    CHandle Submit(SJobOptions options, std::function<void(const CJobControl&)> work);
    CHandle Submit(EJobKind kind, std::function<void(const CJobControl&)> work)
    {
        return Submit(SJobOptions { kind }, std::move(work));
    }

    // Calls piece(i) for every i in 0..count-1 on the workers and the calling thread; returns
    // when every piece ran.
    void RunParallel(EJobKind kind, int count, const std::function<void(int)>& piece);

    // Jobs waiting to start (for tests and benchmarks).
    size_t QueuedCount() const;

private:
    struct SJob {
        std::function<void(int)> piece;
        int count = 1;
        int priority = 0;
        bool newestFirst = false;
        std::uint64_t sequence = 0;
        // Under the pool's lock.
        int next = 0; // the next piece to hand out
        int done = 0;
        bool queued = false;
        bool finished = false;
        std::atomic<bool> cancelled { false };
    };
    struct SOrder {
        bool operator()(const std::shared_ptr<SJob>& a, const std::shared_ptr<SJob>& b) const;
    };

    std::shared_ptr<SJob> MakeJob(int priority, bool newestFirst);
    void Enqueue(const std::shared_ptr<SJob>& job);
    // Takes the next piece of the job (or of the queue's first job when job is null); false
    // when there is none.
    bool TakePiece(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SJob>& job);
    void WorkerLoop();
    bool Cancel(const std::shared_ptr<SJob>& job);
    void Wait(const std::shared_ptr<SJob>& job);

    void StartWorkers();

    int m_workerCount = 0;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::set<std::shared_ptr<SJob>, SOrder> m_queue;
    std::uint64_t m_sequence = 0;
    bool m_stopping = false;
};

} // namespace kavro
