#include "platform/system/JobSystem.h"

#include "platform/system/ThreadPriority.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <climits>
#include <tuple>

namespace kavro {

int DefaultPriority(EJobKind kind)
{
    switch (kind) {
    case EJobKind::kRedraw:
        return 300;
    case EJobKind::kDocumentRead:
        return 250;
    case EJobKind::kExport:
        return 200;
    case EJobKind::kRecoverySave:
        return 150;
    case EJobKind::kPreview:
        return 100;
    }
    return 0;
}

bool CJobSystem::SOrder::operator()(const std::shared_ptr<SJob>& a, const std::shared_ptr<SJob>& b) const
{
    // Higher priority first; among equals the oldest, or the newest for jobs that ask for it
    // (sequences start at 1, so the two orders never meet at one key).
    auto key = [](const SJob& job) {
        const auto sequence = static_cast<std::int64_t>(job.sequence);
        return std::make_tuple(-static_cast<std::int64_t>(job.priority), job.newestFirst ? -sequence : sequence);
    };
    return key(*a) < key(*b);
}

CJobSystem::CJobSystem(int threads)
{
    if (threads <= 0)
        threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) - 1;
    m_workerCount = threads;
    std::lock_guard lock(m_mutex);
    StartWorkers();
}

CJobSystem::~CJobSystem() { StopWorkers(); }

void CJobSystem::StartWorkers()
{
    for (int i = 0; i < m_workerCount; ++i)
        m_threads.emplace_back([this] { WorkerLoop(); });
}

void CJobSystem::StopWorkers()
{
    std::vector<std::function<void(int)>> dropped; // let go of after the lock
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const std::shared_ptr<SJob>& job : m_queue) {
            job->cancelled = true;
            job->queued = false;
            job->finished = true;
            dropped.push_back(std::move(job->piece));
            job->piece = nullptr;
        }
        m_queue.clear();
        threads.swap(m_threads);
    }
    m_finished.notify_all();
    m_wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    std::lock_guard lock(m_mutex);
    m_stopping = false;
}

CJobSystem& CJobSystem::Shared()
{
    static CJobSystem system;
    // A static pool would end its workers only after the libraries' own statics are gone,
    // leaking what those workers cached there; the application's end ends them first. Hooked
    // once per application: the usual call only compares a pointer.
    static std::mutex hookMutex;
    static std::atomic<const QCoreApplication*> hookedApplication { nullptr };
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && application != hookedApplication.load(std::memory_order_acquire)
        && QThread::currentThread() == application->thread()) {
        std::lock_guard lock(hookMutex);
        if (application != hookedApplication.load(std::memory_order_relaxed)) {
            hookedApplication.store(application, std::memory_order_release);
            qAddPostRoutine([] { system.StopWorkers(); });
        }
    }
    return system;
}

std::shared_ptr<CJobSystem::SJob> CJobSystem::MakeJob(int priority, bool newestFirst)
{
    auto job = std::make_shared<SJob>();
    job->priority = priority;
    job->newestFirst = newestFirst;
    return job;
}

void CJobSystem::Enqueue(const std::shared_ptr<SJob>& job)
{
    {
        std::lock_guard lock(m_mutex);
        job->sequence = ++m_sequence;
        if (m_stopping) {
            job->cancelled = true;
            job->finished = true;
            return;
        }
        job->queued = true;
        m_queue.insert(job);
        if (m_threads.empty())
            StartWorkers();
    }
    if (job->count > 1)
        m_wake.notify_all();
    else
        m_wake.notify_one();
}

CJobSystem::CHandle CJobSystem::Submit(SJobOptions options, std::function<void(const CJobControl&)> work)
{
    auto job = MakeJob(
        options.priority == INT32_MIN ? DefaultPriority(options.kind) : options.priority, options.newestFirst);
    // The job owns its work; the work sees the job only through its cancellation flag.
    const std::atomic<bool>* cancelled = &job->cancelled;
    job->piece = [work = std::move(work), cancelled](int) { work(CJobControl(cancelled)); };
    Enqueue(job);
    return CHandle(this, job);
}

void CJobSystem::RunParallel(EJobKind kind, int count, const std::function<void(int)>& piece)
{
    if (count <= 0)
        return;
    if (count == 1) {
        piece(0);
        return;
    }
    auto job = MakeJob(DefaultPriority(kind), false);
    job->count = count;
    job->piece = [&piece](int index) { piece(index); };
    Enqueue(job);
    Wait(job);
}

size_t CJobSystem::QueuedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool CJobSystem::TakePiece(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SJob>& wanted)
{
    std::shared_ptr<SJob> job = wanted;
    if (!job) {
        if (m_queue.empty())
            return false;
        job = *m_queue.begin();
    }
    if (!job->queued || job->next >= job->count)
        return false;
    const int index = job->next++;
    if (job->next == job->count) {
        m_queue.erase(job);
        job->queued = false;
    }
    lock.unlock();
    job->piece(index);
    lock.lock();
    if (++job->done == job->count) {
        job->finished = true;
        m_finished.notify_all();
        // A finished job lets go of its work at once: what the work holds may hold the job's
        // handle. Dropped outside the lock, since its captures may call back into the pool.
        std::function<void(int)> work = std::move(job->piece);
        job->piece = nullptr;
        lock.unlock();
        work = nullptr;
        lock.lock();
    }
    return true;
}

void CJobSystem::WorkerLoop()
{
    // Workers made by a raised thread (the one that draws the ink) must not take its priority.
    KeepNormalPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        TakePiece(lock, nullptr);
    }
}

bool CJobSystem::Cancel(const std::shared_ptr<SJob>& job)
{
    std::function<void(int)> work; // dropped after the lock, as a finished job's is
    std::lock_guard lock(m_mutex);
    job->cancelled = true;
    if (!job->queued || job->next != 0)
        return false;
    m_queue.erase(job);
    job->queued = false;
    job->finished = true;
    work = std::move(job->piece);
    job->piece = nullptr;
    m_finished.notify_all();
    return true;
}

void CJobSystem::Wait(const std::shared_ptr<SJob>& job)
{
    std::unique_lock lock(m_mutex);
    while (TakePiece(lock, job)) { }
    m_finished.wait(lock, [&] { return job->finished; });
}

bool CJobSystem::CHandle::Cancel() { return m_job && m_system->Cancel(m_job); }

void CJobSystem::CHandle::Wait()
{
    if (m_job)
        m_system->Wait(m_job);
}

bool CJobSystem::CHandle::IsFinished() const
{
    if (!m_job)
        return true;
    std::lock_guard lock(m_system->m_mutex);
    return m_job->finished;
}

} // namespace kavro
