#pragma once
// CThumbnailRenderer: the pictures of a document's pages for the thumbnails pane. A page that
// changed is asked for again; the requests of one turn of the event loop are drawn together.
// A page of strokes only is copied on the user-interface thread (its strokes, as far as the
// replay shows them, and the master page's where it shows through), a few milliseconds a turn
// so that ink is never held up by a crowded page, and the copy is drawn by a preview job of the
// job system, so the user-interface thread never waits for the drawing; any other page
// (pictures, texts, movies keep drawing state of their own) is drawn on the user-interface
// thread. Finished pictures come back through a call queue; a picture older than the one shown
// is dropped.

#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"

#include <QImage>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CPage;

class CThumbnailRenderer {
public:
    explicit CThumbnailRenderer(kavro::CJobSystem& jobs = kavro::CJobSystem::Shared());
    // Cancels what waits and waits for the jobs that run.
    ~CThumbnailRenderer();
    CThumbnailRenderer(const CThumbnailRenderer&) = delete;
    CThumbnailRenderer& operator=(const CThumbnailRenderer&) = delete;

    // Told on the user-interface thread when the page's new picture is there.
    void SetReadyCallback(std::function<void(int pageId)> ready) { m_ready = std::move(ready); }
    // Finds the page to draw by its id when the turn's requests are drawn; null: gone.
    void SetPageSource(std::function<CPage*(int pageId)> source) { m_source = std::move(source); }

    // The page's latest picture, null before the first one.
    const QImage* Find(int pageId) const;
    // The page changed or its picture is wanted at another size: it is drawn again. first
    // draws before the others (the thumbnails on screen). An edit, with or without a picture
    // of its page yet, holds every copy back until its page has been still for a moment, so that
    // ink being drawn is never held up by copying a page.
    void Request(int pageId, QSize size, bool first = false, bool edit = false);
    void Forget(int pageId);
    // Pictures asked for and not yet back.
    int PendingCount() const { return m_pending + (m_copy ? 1 : 0); }
    // Bytes the pictures take.
    qint64 PictureBytes() const;

    // Draws a page as a thumbnail of that size on the calling thread.
    static QImage Draw(CPage* page, QSize size);

private:
    struct SEntry {
        QImage image;
        QSize size;
        std::uint64_t shown = 0; // generation of the picture shown
        std::uint64_t asked = 0; // generation of the newest request
        std::uint64_t born = 0; // pictures asked for before this entry are of another page
        bool first = false;
        // One job a page at a time: a change meanwhile draws once more when it is back.
        bool inFlight = false;
        bool again = false;
    };
    class CPageCopy;
    // A page being copied over several turns: its strokes before next (the master page's
    // before masterNext) are in the copy.
    struct SCopy {
        int pageId = -1;
        std::uint64_t generation = 0;
        QSize size;
        bool first = false;
        std::shared_ptr<CPageCopy> copy;
        int next = 0;
        int masterNext = 0;
    };
    void Flush();
    void PostFlush();
    // Copies strokes of the page until the copy is whole (true) or the turn's time is up.
    bool ContinueCopy(std::chrono::steady_clock::time_point turn);
    void SubmitCopy(SCopy copy);
    void Deliver(int pageId, std::uint64_t generation, QImage image);

    kavro::CJobSystem& m_jobs;
    kavro::CThreadCallQueue m_queue;
    std::function<void(int)> m_ready;
    std::function<CPage*(int)> m_source;
    std::map<int, SEntry> m_entries;
    std::vector<int> m_asked; // pages of this turn, in order
    std::optional<SCopy> m_copy;
    std::vector<kavro::CJobSystem::CHandle> m_jobsRunning;
    std::uint64_t m_generation = 0;
    int m_pending = 0;
    bool m_flushPosted = false;
    QTimer m_editDelay;
};
