#pragma once
// CPageRedrawState: a page's redraw batch. While a batch is open every invalidation is only
// collected (rectangles into one region, or the whole page); when the outermost batch closes
// the page's views repaint once (they hear the area through the document's change listener).
// Outside a batch callers invalidate at once.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CPage;
class CRgn;

class CPageRedrawState {
public:
    explicit CPageRedrawState(CPage* page);
    ~CPageRedrawState();
    CPageRedrawState(const CPageRedrawState&) = delete;
    CPageRedrawState& operator=(const CPageRedrawState&) = delete;

    bool IsImmediate() const { return m_batchDepth == 0; }
    // True when the caller must invalidate at once; otherwise the rectangle is collected.
    bool AddRect(const RECT& rect);
    // True when the caller must invalidate at once; otherwise, with enable, the whole page is
    // marked and the collected region dropped.
    bool InvalidateAll(bool enable);
    // 1 opens a batch, 2 closes one (flushing when the last closes); other codes do nothing.
    void ChangeBatch(int code);
    // Repaints what was collected in every view of the page and forgets it.
    void Flush();
    // Outside a batch, with flag set, stores the tick.
    void SetPendingIfIdle(bool flag, uint32_t tick);

    int GetBatchDepth() const { return m_batchDepth; }
    uint32_t GetTick() const { return m_tick; }
    bool IsRepaintAllPending() const { return m_repaintAll; }
    const CRgn* GetDirtyRegion() const { return m_dirtyRegion.get(); }

    // Milliseconds of a monotonic clock, wrapping like the system tick count.
    static uint32_t TickCount();

private:
    CPage* m_page;
    int m_batchDepth = 0;
    uint32_t m_tick;
    bool m_repaintAll = false;
    std::unique_ptr<CRgn> m_dirtyRegion;
};
