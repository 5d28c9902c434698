#include "capture/frame/ThumbnailRenderer.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBObject.h"
#include "capture/view/PageRenderer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// An edited page is copied for its job once it has been left alone this long.
constexpr int kEditDelayMs = 150;
// One turn of the event loop copies pages for this long at most, then lets others in.
constexpr double kTurnMs = 4.0;

// Copies the strokes of the source before its first count objects into the copy, from next on,
// until done (true) or the turn's time is up.
bool CopyStrokes(const CPage& source, int count, CPage& copy, int& next, std::chrono::steady_clock::time_point turn)
{
    const CWBArray& objects = source.GetObjects();
    while (next < count) {
        if (next % 8 == 7
            && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count() > kTurnMs)
            return false;
        const CWBObject* object = objects.GetAt(next++);
        if (!object || !object->IsStroke())
            continue;
        if (CWBObject* stroke = object->Clone(object->GetObjectId()))
            copy.GetObjects().Add(stroke);
    }
    return true;
}

} // namespace

// What a job draws: a copy of the page's strokes and, where the page shows the master page, of
// the master page's, answering the copy page as its document does.
class CThumbnailRenderer::CPageCopy : public IPageDocumentLink {
public:
    CPageCopy(const CPage& source, int pageId, const CPage* sourceMaster)
    {
        page.SetPageId(pageId);
        page.SetPageSize(source.GetWidth(true), source.GetHeight(true));
        m_board = CRect(0, 0, page.GetWidth(false), page.GetHeight(false));
        page.AttachToDocument(this);
        page.GetLayers() = source.GetLayers();
        page.SetPreview(source.IsPreview());
        if (sourceMaster) {
            master = std::make_unique<CPage>(CPage::kMasterPageId, this, true);
            master->SetPageSize(page.GetWidth(false), page.GetHeight(false));
            master->GetLayers() = sourceMaster->GetLayers();
        }
    }

    CPage page;
    std::unique_ptr<CPage> master;

    uint32_t NewObjectId() override { return 0; }
    uint32_t GetElapsedMs() const override { return 0; }
    int GetActiveLayerOfPage(int) const override { return 0; }
    CRect GetBoardRect() const override { return m_board; }
    CPage* GetPageById(int pageId) override
    {
        return pageId == CPage::kMasterPageId ? master.get() : pageId == page.GetPageId() ? &page : nullptr;
    }
    int GetPageNumberById(int pageId) const override { return pageId == page.GetPageId() ? 1 : 0; }
    uint16_t GetUserId() const override { return 0; }
    int GetObjectSelectionDistance() const override { return 70; }
    CString LoadString(unsigned) const override { return CString(); }

private:
    CRect m_board;
};

CThumbnailRenderer::CThumbnailRenderer(kavro::CJobSystem& jobs)
    : m_jobs(jobs)
{
    m_editDelay.setSingleShot(true);
    m_editDelay.setInterval(kEditDelayMs);
    QObject::connect(&m_editDelay, &QTimer::timeout, [this] { PostFlush(); });
}

CThumbnailRenderer::~CThumbnailRenderer()
{
    // The jobs post to the queue, which goes with this object: none may run on after it.
    for (kavro::CJobSystem::CHandle& job : m_jobsRunning) {
        job.Cancel();
        job.Wait();
    }
}

const QImage* CThumbnailRenderer::Find(int pageId) const
{
    auto found = m_entries.find(pageId);
    return found == m_entries.end() || found->second.image.isNull() ? nullptr : &found->second.image;
}

void CThumbnailRenderer::Request(int pageId, QSize size, bool first, bool edit)
{
    if (size.isEmpty())
        return;
    auto [found, added] = m_entries.try_emplace(pageId);
    SEntry& entry = found->second;
    if (added)
        entry.born = m_generation;
    entry.size = size;
    entry.first = entry.first || first;
    if (std::find(m_asked.begin(), m_asked.end(), pageId) == m_asked.end())
        m_asked.push_back(pageId);
    // Again: the page is still being changed. A page without a picture waits too: copying it a
    // few milliseconds each turn would still hold up every piece of ink until the copy is whole.
    if (edit)
        m_editDelay.start();
    else
        PostFlush();
}

void CThumbnailRenderer::PostFlush()
{
    if (!m_flushPosted) {
        m_flushPosted = true;
        m_queue.Post([this] { Flush(); });
    }
}

void CThumbnailRenderer::Forget(int pageId)
{
    if (m_copy && m_copy->pageId == pageId)
        m_copy.reset();
    m_entries.erase(pageId);
    m_asked.erase(std::remove(m_asked.begin(), m_asked.end(), pageId), m_asked.end());
}

qint64 CThumbnailRenderer::PictureBytes() const
{
    qint64 bytes = 0;
    for (const auto& [id, entry] : m_entries)
        bytes += entry.image.sizeInBytes();
    return bytes;
}

void CThumbnailRenderer::Flush()
{
    m_flushPosted = false;
    if (m_editDelay.isActive())
        return; // the edited page is still changing; the timer flushes everything
    // The thumbnails on screen first.
    std::stable_partition(m_asked.begin(), m_asked.end(), [this](int id) {
        auto found = m_entries.find(id);
        return found != m_entries.end() && found->second.first;
    });
    const auto turn = std::chrono::steady_clock::now();
    if (m_copy && !ContinueCopy(turn)) {
        PostFlush();
        return;
    }
    std::vector<int> asked;
    asked.swap(m_asked);
    m_jobsRunning.erase(std::remove_if(m_jobsRunning.begin(), m_jobsRunning.end(),
                            [](const kavro::CJobSystem::CHandle& job) { return job.IsFinished(); }),
        m_jobsRunning.end());
    for (size_t next = 0; next < asked.size(); ++next) {
        const int pageId = asked[next];
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count() > kTurnMs) {
            // The rest in later turns, so that the user-interface thread stays free.
            m_asked.insert(m_asked.begin(), asked.begin() + std::ptrdiff_t(next), asked.end());
            PostFlush();
            return;
        }
        auto found = m_entries.find(pageId);
        if (found == m_entries.end())
            continue;
        SEntry& entry = found->second;
        if (entry.inFlight) {
            entry.again = true;
            continue;
        }
        CPage* page = m_source ? m_source(pageId) : nullptr;
        if (!page)
            continue;
        const std::uint64_t generation = ++m_generation;
        entry.asked = generation;
        const QSize size = entry.size;
        const bool first = entry.first;
        entry.first = false;
        if (!CPageRenderer::MayDrawInParallel(page)) {
            Deliver(pageId, generation, Draw(page, size));
            continue;
        }
        // Changes meanwhile ask for the page again once this picture is back.
        entry.inFlight = true;
        m_copy = SCopy { pageId, generation, size, first, nullptr, 0, 0 };
        if (!ContinueCopy(turn)) {
            m_asked.insert(m_asked.begin(), asked.begin() + std::ptrdiff_t(next) + 1, asked.end());
            PostFlush();
            return;
        }
    }
}

bool CThumbnailRenderer::ContinueCopy(std::chrono::steady_clock::time_point turn)
{
    CPage* page = m_source ? m_source(m_copy->pageId) : nullptr;
    auto entry = m_entries.find(m_copy->pageId);
    if (!page || entry == m_entries.end() || !CPageRenderer::MayDrawInParallel(page)) {
        // Gone, or it holds more than strokes now: asked for again from the start.
        if (entry != m_entries.end()) {
            entry->second.inFlight = false;
            if (page)
                Request(m_copy->pageId, entry->second.size);
        }
        m_copy.reset();
        return true;
    }
    // The master page shows through a page without a background of its own, as in the view.
    IPageDocumentLink* document = page->GetDocument();
    const CPage* master
        = document && page->GetPageId() != CPage::kMasterPageId && page->HasEmptyBackground() && !page->IsPreview()
        ? document->GetPageById(CPage::kMasterPageId)
        : nullptr;
    if (!m_copy->copy)
        m_copy->copy = std::make_shared<CPageCopy>(*page, m_copy->pageId, master);
    // The pages may have changed between turns: the copy then mixes their states for a moment,
    // and the change has asked for the page again.
    if (master && m_copy->copy->master
        && !CopyStrokes(*master, master->GetObjectCount(), *m_copy->copy->master, m_copy->masterNext, turn))
        return false;
    const int shown = std::clamp(page->GetReplayPosition(), 0, page->GetObjectCount());
    if (!CopyStrokes(*page, shown, m_copy->copy->page, m_copy->next, turn))
        return false;
    m_copy->copy->page.Replay().SetPosition(m_copy->copy->page.GetObjectCount());
    if (m_copy->copy->master)
        m_copy->copy->master->Replay().SetPosition(m_copy->copy->master->GetObjectCount());
    SubmitCopy(std::move(*m_copy));
    m_copy.reset();
    return true;
}

void CThumbnailRenderer::SubmitCopy(SCopy copy)
{
    ++m_pending;
    kavro::SJobOptions options { kavro::EJobKind::kPreview };
    if (copy.first)
        options.priority = kavro::DefaultPriority(kavro::EJobKind::kPreview) + 1;
    m_jobsRunning.push_back(m_jobs.Submit(options,
        [this, pageId = copy.pageId, generation = copy.generation, size = copy.size, pages = std::move(copy.copy)](
            const kavro::CJobControl& control) {
            QImage image;
            if (!control.IsCancelled())
                image = Draw(&pages->page, size);
            m_queue.Post([this, pageId, generation, image] {
                --m_pending;
                auto back = m_entries.find(pageId);
                // A page forgotten meanwhile has an entry of another page under its id now.
                if (back != m_entries.end() && back->second.asked == generation) {
                    back->second.inFlight = false;
                    if (std::exchange(back->second.again, false))
                        Request(pageId, back->second.size);
                }
                Deliver(pageId, generation, image);
            });
        }));
}

void CThumbnailRenderer::Deliver(int pageId, std::uint64_t generation, QImage image)
{
    auto found = m_entries.find(pageId);
    if (found == m_entries.end() || image.isNull() || generation < found->second.shown
        || generation <= found->second.born)
        return;
    found->second.shown = generation;
    found->second.image = std::move(image);
    if (m_ready)
        m_ready(pageId);
}

QImage CThumbnailRenderer::Draw(CPage* page, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!page)
        return image;
    SPageMapping mapping;
    mapping.pageSize = CSize(page->GetWidth(true), page->GetHeight(true));
    mapping.total = CSize(size.width(), size.height());
    // A box being typed in shows here as it was last stored, while its editor covers it on the page.
    CPageRenderer::RenderArea(page, image, image.rect(), mapping, nullptr, {}, CPageRenderer::EEditedText::kShown);
    return image;
}
