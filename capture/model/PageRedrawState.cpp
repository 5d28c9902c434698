/*
 * Gathers a page's invalidations while the batch depth is above zero and reports them to the
 * document's change listener as one area when it returns to zero. AddRect and InvalidateAll return
 * true outside a batch, which leaves the repaint to the caller, and false inside one. A whole-page
 * mark replaces the region, and Flush clears both.
 */
#include "capture/model/PageRedrawState.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Rgn.h"

#include <chrono>

namespace {
enum BatchCode { kOpenBatch = 1, kCloseBatch = 2 };
}

uint32_t CPageRedrawState::TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

CPageRedrawState::CPageRedrawState(CPage* page)
    : m_page(page)
    , m_tick(TickCount())
{
}

CPageRedrawState::~CPageRedrawState() = default;

bool CPageRedrawState::AddRect(const RECT& rect)
{
    if (IsImmediate())
        return true;
    // The whole page is already due, so a rectangle adds nothing.
    if (m_repaintAll)
        return false;
    CRgn added;
    added.CreateRectRgnIndirect(&rect);
    if (!m_dirtyRegion) {
        m_dirtyRegion = std::make_unique<CRgn>();
        m_dirtyRegion->CreateRectRgnIndirect(&rect);
    } else {
        m_dirtyRegion->CombineRgn(m_dirtyRegion.get(), &added, RGN_OR);
    }
    return false;
}

bool CPageRedrawState::InvalidateAll(bool enable)
{
    if (IsImmediate())
        return true;
    if (enable && !m_repaintAll) {
        m_repaintAll = true;
        m_dirtyRegion.reset();
    }
    return false;
}

void CPageRedrawState::ChangeBatch(int code)
{
    if (code == kOpenBatch) {
        ++m_batchDepth;
    } else if (code == kCloseBatch && m_batchDepth > 0) {
        if (--m_batchDepth == 0)
            Flush();
    }
}

void CPageRedrawState::Flush()
{
    if (!m_repaintAll && !m_dirtyRegion)
        return;
    if (IPageDocumentLink* document = m_page->GetDocument()) {
        IModelChangeListener::SArea area;
        if (m_repaintAll) {
            area.kind = IModelChangeListener::SArea::kWholePage;
        } else {
            area.kind = IModelChangeListener::SArea::kRegion;
            // Lent for the call alone: the region is destroyed below, so a listener must not keep
            // the pointer.
            area.region = m_dirtyRegion.get();
        }
        document->GetChangeListener().OnAreaChanged(*m_page, area);
    }
    // Forgotten even when there is no document to tell.
    m_repaintAll = false;
    m_dirtyRegion.reset();
}

void CPageRedrawState::SetPendingIfIdle(bool flag, uint32_t tick)
{
    if (IsImmediate() && flag)
        m_tick = tick;
}
