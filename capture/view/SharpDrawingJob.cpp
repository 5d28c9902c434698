/*
 * Runs one background job that spreads the tiles over the workers and gathers the finished ones in
 * a region under a mutex. The owner's callback is called from two places: the event filter, for an
 * event that arrives meanwhile, and a call posted through the queue when the last tile is done.
 * Either way the job handle stays valid until Stop, which raises the flag, waits for the workers
 * and hands the region over.
 */
#include "capture/view/SharpDrawingJob.h"

#include <QCoreApplication>

CSharpDrawingJob::CSharpDrawingJob(std::function<void()> interrupted)
    : m_interrupted(std::move(interrupted))
{
}

CSharpDrawingJob::~CSharpDrawingJob() { Stop(); }

void CSharpDrawingJob::Start(
    kavro::CJobSystem& jobs, CPage* page, QImage& image, const SPageMapping& mapping, std::vector<QRect> tiles)
{
    // A drawing still running is ended first; its region is dropped here, so an owner who needs it
    // calls Stop beforehand.
    Stop();
    if (tiles.empty() || image.isNull())
        return;
    m_progress = std::make_shared<SProgress>();
    // Taken here: a detach on a worker would race with this thread.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    const QSize size = image.size();
    auto progress = m_progress;
    kavro::CThreadCallQueue* queue = &m_queue;
    const unsigned generation = ++m_generation;
    auto work = [&jobs, page, bits, stride, format, size, mapping, tiles = std::move(tiles), progress, queue,
                    generation, this](const kavro::CJobControl& control) {
        jobs.RunParallel(kavro::EJobKind::kRedraw, static_cast<int>(tiles.size()), [&](int i) {
            // Asked to stop, a tile ends after the stroke being drawn: on a page of many strokes
            // one tile takes longer than the person waits for the next sample of the pen.
            const QRect& tile = tiles[static_cast<size_t>(i)];
            if (!CPageRenderer::RenderPiece(page, bits, stride, format, size, tile, mapping, &progress->stop))
                return;
            std::lock_guard lock(progress->mutex);
            progress->drawn |= tile;
        });
        if (!control.IsCancelled() && !progress->stop.load(std::memory_order_relaxed))
            queue->Post([this, generation] {
                // Stop or another Start may have come between the post and this call; then the
                // handle is empty or the number differs, and the owner is not told.
                if (generation == m_generation && m_job.IsValid() && m_interrupted)
                    m_interrupted();
            });
    };
    m_job = jobs.Submit(kavro::SJobOptions { kavro::EJobKind::kRedraw, INT32_MIN, true }, std::move(work));
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Installed on the application object, the filter sees an event before the object it is
        // meant for.
        application->installEventFilter(this);
        m_filtering = true;
    }
}

QRegion CSharpDrawingJob::Stop()
{
    if (m_filtering) {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
        m_filtering = false;
    }
    if (!m_job.IsValid())
        return {};
    // The flag must be up before the wait, or the wait would last until the tiles were drawn in
    // full. The region is read only afterwards, when no worker adds to it.
    m_progress->stop.store(true, std::memory_order_relaxed);
    m_job.Cancel();
    m_job.Wait();
    m_job = {};
    QRegion drawn;
    {
        std::lock_guard lock(m_progress->mutex);
        drawn = m_progress->drawn;
    }
    m_progress.reset();
    return drawn;
}

bool CSharpDrawingJob::eventFilter(QObject* watched, QEvent* event)
{
    if (m_job.IsValid() && m_interrupted)
        m_interrupted();
    // The base class lets the event through, so it still reaches its receiver once the owner has
    // been told.
    return QObject::eventFilter(watched, event);
}
