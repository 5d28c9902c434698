/*
 * Deflates page content on the job system and gives the results back in the order the pages came
 * in. Submit starts a job and queues its page, IsOldestDone looks at the front of the queue
 * without waiting, and TakeOldest waits for the front page and removes it. The queue has no lock,
 * so these calls belong to one thread; a job touches only its own page.
 */
#include "outside/pdf/ContentDeflater.h"

#include <zlib.h>

namespace {

// Level 5 compresses page content as small as the default level does, in two thirds of the time.
constexpr int kLevel = 5;

// A deflater kept from page to page on its thread, so that its tables are made once.
class CStream {
public:
    CStream() { m_ready = deflateInit(&m_stream, kLevel) == Z_OK; }
    ~CStream()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    // zlib's state points back at its z_stream, so a copied or moved one would be refused.
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return false;
        // With room for the worst case, one deflate call with Z_FINISH takes all the input.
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

CContentDeflater::~CContentDeflater()
{
    for (const std::shared_ptr<SPage>& page : m_pages)
        if (!page->job.Cancel())
            page->job.Wait();
}

bool CContentDeflater::Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    thread_local CStream stream;
    return stream.Deflate(in, out);
}

size_t CContentDeflater::MostWaiting()
{
    // With 4 threads this gives 10. Submit does not check it; the caller keeps the limit.
    return static_cast<size_t>(2 * kavro::CJobSystem::Shared().GetThreadCount() + 2);
}

void CContentDeflater::Submit(std::vector<uint8_t> content)
{
    auto page = std::make_shared<SPage>();
    page->bytes = std::move(content);
    // The job has the page to itself until it is waited for.
    page->job = kavro::CJobSystem::Shared().Submit(kavro::EJobKind::kExport, [page](const kavro::CJobControl&) {
        std::vector<uint8_t> deflated;
        page->ok = Deflate(page->bytes, deflated);
        if (page->ok)
            page->bytes = std::move(deflated);
    });
    m_pages.push_back(std::move(page));
}

bool CContentDeflater::IsOldestDone() const { return !m_pages.empty() && m_pages.front()->job.IsFinished(); }

bool CContentDeflater::TakeOldest(std::vector<uint8_t>& deflated)
{
    if (m_pages.empty())
        return false;
    const std::shared_ptr<SPage> page = std::move(m_pages.front());
    m_pages.pop_front();
    page->job.Wait();
    // After a failure these are the plain bytes, so the result must be looked at first.
    deflated = std::move(page->bytes);
    return page->ok;
}
