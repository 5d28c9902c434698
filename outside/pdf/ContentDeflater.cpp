#include "outside/pdf/ContentDeflater.h"

#include <zlib.h>

#include <algorithm>

CContentDeflater::CContentDeflater(int threads)
{
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back(&CContentDeflater::Work, this);
}

CContentDeflater::~CContentDeflater()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::shared_ptr<CContentDeflater::SJob> CContentDeflater::Submit(std::vector<uint8_t> content)
{
    auto job = std::make_shared<SJob>();
    job->bytes = std::move(content);
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(job);
    }
    m_changed.notify_all();
    return job;
}

bool CContentDeflater::IsDone(const SJob& job) const
{
    std::lock_guard guard(m_lock);
    return job.done;
}

void CContentDeflater::Wait(const SJob& job) const
{
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [&job] { return job.done; });
}

namespace {

// Level 5 compresses page content as small as the default level does, in two thirds of the time.
constexpr int kLevel = 5;

// One worker's deflater, kept from page to page so that its tables are made once.
class CStream {
public:
    CStream() { m_ready = deflateInit(&m_stream, kLevel) == Z_OK; }
    ~CStream()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return false;
        const size_t bound = deflateBound(&m_stream, static_cast<uLong>(in.size()));
        if (m_scratch.size() < bound)
            m_scratch.resize(bound);
        m_stream.next_in = const_cast<Bytef*>(in.data());
        m_stream.avail_in = static_cast<uInt>(in.size());
        m_stream.next_out = m_scratch.data();
        m_stream.avail_out = static_cast<uInt>(m_scratch.size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return false;
        out.assign(m_scratch.data(), m_scratch.data() + m_stream.total_out);
        return true;
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
    std::vector<uint8_t> m_scratch;
};

} // namespace

bool CContentDeflater::Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    CStream stream;
    return stream.Deflate(in, out);
}

void CContentDeflater::Work()
{
    CStream stream;
    for (;;) {
        std::shared_ptr<SJob> job;
        {
            std::unique_lock guard(m_lock);
            m_changed.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The job is this thread's alone until it is marked done.
        std::vector<uint8_t> compressed;
        const bool ok = stream.Deflate(job->bytes, compressed);
        {
            std::lock_guard guard(m_lock);
            if (ok)
                job->bytes = std::move(compressed);
            job->failed = !ok;
            job->done = true;
        }
        m_changed.notify_all();
    }
}
