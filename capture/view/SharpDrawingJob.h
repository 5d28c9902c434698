#pragma once
// CSharpDrawingJob: draws the parts of a page image that still show a scaled picture, tile by
// tile, on the job system, while the user-interface thread waits for events. The page is read
// only while that thread does nothing else: as long as the drawing runs, every event of that
// thread first tells the owner, who stops it (Stop ends the tiles being drawn after their
// current stroke, leaving them and the others as they were) before the event can change the
// page; the owner also stops it before it touches the page or the image itself. What was drawn
// comes back from Stop. Events that come faster than a tile is drawn hold the picture back
// until they pause: the pen goes first.

#include "capture/view/PageRenderer.h"
#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"

#include <QObject>
#include <QRegion>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CPage;

class CSharpDrawingJob : public QObject {
public:
    // interrupted: on the user-interface thread, for an event that arrives while the drawing
    // runs, and once the last tile is drawn; the owner then calls Stop.
    explicit CSharpDrawingJob(std::function<void()> interrupted);
    ~CSharpDrawingJob() override;
    CSharpDrawingJob(const CSharpDrawingJob&) = delete;
    CSharpDrawingJob& operator=(const CSharpDrawingJob&) = delete;

    // Draws the tiles, in their order, into the image, which must stay where it is, unshared,
    // until Stop. Only for a page that CPageRenderer::MayDrawInParallel.
    void Start(
        kavro::CJobSystem& jobs, CPage* page, QImage& image, const SPageMapping& mapping, std::vector<QRect> tiles);
    bool IsRunning() const { return m_job.IsValid(); }
    // Ends the drawing within a stroke's drawing time: tiles not whole are left as they were.
    // Returns the tiles drawn since Start.
    QRegion Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SProgress {
        std::mutex mutex;
        QRegion drawn; // under the mutex
        std::atomic<bool> stop { false };
    };

    std::function<void()> m_interrupted;
    kavro::CJobSystem::CHandle m_job;
    std::shared_ptr<SProgress> m_progress;
    bool m_filtering = false;
    // Of the drawing running: a finished drawing's call that comes late leaves the next alone.
    unsigned m_generation = 0;
    // Last: it goes first, so no call of a finished drawing runs on after the rest.
    kavro::CThreadCallQueue m_queue;
};
