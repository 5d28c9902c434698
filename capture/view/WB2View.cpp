#include "capture/view/WB2View.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/ShapePlacement.h"
#include "capture/model/WBStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/StrokeEraser.h"
#include "capture/view/ViewCursors.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Rgn.h"
#include "platform/system/JobSystem.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WndClassRegistry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const CString kViewClassName = u"KavroCapViewClass";

// The size the page is fitted into the area with, keeping the page's proportions.
CSize FitInto(int availableWidth, int availableHeight, int pageWidth, int pageHeight)
{
    if (availableHeight <= 0 || pageHeight <= 0 || pageWidth <= 0)
        return CSize(std::max(availableWidth, 0), std::max(availableHeight, 0));
    if (static_cast<double>(availableWidth) / availableHeight > static_cast<double>(pageWidth) / pageHeight)
        return CSize(RoundedMulDiv(availableHeight, pageWidth, pageHeight), availableHeight);
    return CSize(availableWidth, RoundedMulDiv(availableWidth, pageHeight, pageWidth));
}

constexpr QRgb kOutsidePageColour = 0xFF808080;

} // namespace

CWB2View::CWB2View()
    : m_jobs(&kavro::CJobSystem::Shared())
{
    MapToolCommands();
    m_clipboard.MapCommands(PartCommandMapper());
    MapTextCommands();
    InitSelectionManager();
    // Strokes are drawn smooth and translucent through the GDI+ helpers once they are started.
    GdiplusStartupOnce();
}

CWB2View::CWB2View(CWBDoc* document)
    : CWB2View()
{
    SetDocument(document);
    AttachDocument(document);
}

CWB2View::~CWB2View()
{
    m_sharpJob.Stop();
    if (m_doc && m_registered) {
        m_doc->RemovePageView(this);
        m_doc->UnsubscribeFromChanges(m_changes);
    }
    m_lentPageDCs.clear();
}

CViewClipboard::CommandMapper CWB2View::PartCommandMapper()
{
    return [this](UINT id, std::function<void()> run, std::function<void(CCmdUI*)> update) {
        MapCommand(id, std::move(run));
        MapUpdateCommandUI(id, std::move(update));
    };
}

CWBDoc* CWB2View::GetDocument() const { return dynamic_cast<CWBDoc*>(CView::GetDocument()); }

void CWB2View::AttachDocument(CWBDoc* document)
{
    m_doc = document;
    m_clipboard.SetDocument(document);
    m_links.SetDocument(document);
    m_textEditor.SetDocument(document);
}

IToolDocument* CWB2View::ToolDocument() const { return m_doc; }

bool CWB2View::CreateView(CWnd* parent, const CRect& rect, UINT id)
{
    if (!CWndClassRegistry::Instance().IsRegistered(kViewClassName))
        CWndClassRegistry::Instance().Register(kViewClassName);
    const DWORD style = parent ? (WS_CHILD | WS_VISIBLE) : (WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    if (!CreateEx(0, parent ? kViewClassName : CString(), u"", style, rect, parent, id))
        return false;
    OnInitialUpdate();
    return true;
}

int CWB2View::OnCreate(CREATESTRUCT* cs)
{
    const int result = CScrollView::OnCreate(cs);
    if (QWidget* widget = GetWidget())
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
    m_clipboard.InstallDropTarget();
    InstallMarkerToolTips();
    // The pen used as a mouse: the device front end posts its samples to the view.
    static const UINT deviceMouseMessage = RegisterWindowMessage(u"KavroMouseMessage234_8x");
    if (deviceMouseMessage != 0)
        MapMessage(deviceMouseMessage, [this](WPARAM w, LPARAM l) { return OnDeviceMouseMessage(w, l); });
    return result;
}

void CWB2View::DrawPrintedPage(CDC* printer, int pageNumber, bool translucentHighlighter)
{
    CPage* page = nullptr;
    if (m_doc && pageNumber >= 1 && pageNumber <= m_doc->GetPageCount())
        page = m_doc->GetPageByNumber(pageNumber);
    if (!printer || !page)
        return;
    CWBDCWin drawing(printer);
    if (!translucentHighlighter)
        drawing.DisableAntiAlias();
    page->Draw(drawing, true, translucentHighlighter, false, CPage::kDrawFlagsDefault, -1, false, 0, 0, false);
}

void CWB2View::OnInitialUpdate()
{
    if (!m_doc)
        AttachDocument(GetDocument());
    SetZoom(-1, 0, 0);
    if (m_doc && !m_registered) {
        m_doc->AddPageView(this);
        m_doc->SubscribeToChanges(m_changes);
        m_registered = true;
        m_doc->UpdatePageIndicator();
    }
    SelectTool(kMarker);
}

void CWB2View::OnDestroy()
{
    m_sharpJob.Stop();
    m_tools.FinishStrokeInProgress();
    OnEndEdit();
    if (m_doc && m_registered) {
        m_doc->RemovePageView(this);
        m_doc->UnsubscribeFromChanges(m_changes);
        m_registered = false;
    }
    CScrollView::OnDestroy();
}

// --- pages and geometry

CPage* CWB2View::CurrentPage() const { return m_doc ? m_doc->GetCurrentPage() : nullptr; }

CSize CWB2View::CurrentPageSize() const
{
    CSize size(0, 0);
    if (m_doc) {
        size = CSize(m_doc->GetBoardWidth(), m_doc->GetBoardHeight());
        if (const CPage* page = CurrentPage()) {
            if (page->GetWidth(true) > 0 && page->GetHeight(true) > 0)
                size = CSize(page->GetWidth(true), page->GetHeight(true));
        }
    }
    if (size.cx <= 0 || size.cy <= 0) {
        const QScreen* screen = nullptr;
        if (QWidget* widget = GetWidget())
            screen = widget->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        size = screen ? CSize(screen->size().width(), screen->size().height()) : CSize(1920, 1080);
    }
    return size;
}

int CWB2View::GetPageId()
{
    const CPage* page = CurrentPage();
    return page ? page->GetPageId() : -1;
}

bool CWB2View::CanAnnotate()
{
    if (!m_doc)
        return false;
    return m_doc->GetMeetingState().canAnnotate;
}

void CWB2View::FitFullScreenZoom(int width, int height, SIZE* window, SIZE* total, SIZE* visible)
{
    const CSize page = CurrentPageSize();
    const CSize margins = m_fullScreen ? CSize(0, 0) : m_margins;
    const int availableWidth = width - 2 * margins.cx;
    const int availableHeight = height - 2 * margins.cy;
    CSize windowSize = FitInto(availableWidth, availableHeight, page.cx, page.cy);
    CSize totalSize;
    CSize visibleSize;
    if (m_fit) {
        windowSize = FitInto(availableWidth - 8, availableHeight - 8, page.cx, page.cy);
        totalSize = windowSize;
        visibleSize = windowSize;
    } else {
        totalSize
            = CSize(static_cast<LONG>(std::lround(m_zoom * page.cx)), static_cast<LONG>(std::lround(m_zoom * page.cy)));
        visibleSize
            = CSize(std::min<LONG>(totalSize.cx, availableWidth), std::min<LONG>(totalSize.cy, availableHeight));
        if (totalSize.cx > visibleSize.cx)
            visibleSize.cy = std::min<LONG>(visibleSize.cy + kScrollBarSize, availableHeight);
        if (totalSize.cy > visibleSize.cy)
            visibleSize.cx = std::min<LONG>(visibleSize.cx + kScrollBarSize, availableWidth);
    }
    windowSize.cx += 2 * margins.cx;
    windowSize.cy += 2 * margins.cy;
    if (window)
        *window = windowSize;
    if (total)
        *total = totalSize;
    if (visible)
        *visible = visibleSize;
}

void CWB2View::LayOutInClient()
{
    CRect client;
    GetClientRect(&client);
    SIZE total {};
    FitFullScreenZoom(client.Width(), client.Height(), nullptr, &total, nullptr);
    SetScrollSizes(MM_TEXT, CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0)));
    Invalidate(FALSE);
}

void CWB2View::OnSize(UINT type, int cx, int cy)
{
    if (m_textEditor.IsOpen()) {
        // A fitted page takes a new scale with the window: a box being typed is stored at the
        // scale it was typed at first (as for a zoom).
        SIZE total {};
        FitFullScreenZoom(cx, cy, nullptr, &total, nullptr);
        if (CSize(total) != GetTotalSize())
            OnEndEdit();
    }
    CScrollView::OnSize(type, cx, cy);
    if (m_hWnd)
        LayOutInClient();
}

// The page's top-left corner in client pixels when unscrolled: a page smaller than the window
// is centred in it.
static CPoint PageOffsetIn(const CRect& client, CSize total)
{
    return CPoint(
        std::max<LONG>(0, (client.Width() - total.cx) / 2), std::max<LONG>(0, (client.Height() - total.cy) / 2));
}

SPageMapping CWB2View::CurrentMapping() const
{
    CRect client;
    GetClientRect(&client);
    // Centred in what the bars leave free, so that no edge of the page lies under a bar.
    if (HasVerticalBar())
        client.right -= kScrollBarSize;
    if (HasHorizontalBar())
        client.bottom -= kScrollBarSize;
    const CSize total = GetTotalSize();
    const CPoint offset = PageOffsetIn(client, total);
    const CPoint scroll = GetScrollPosition();
    return SPageMapping { CurrentPageSize(), total, CPoint(scroll.x - offset.x, scroll.y - offset.y) };
}

void CWB2View::OnPrepareDC(CDC* dc)
{
    if (!dc)
        return;
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 && client.Height() <= 0)
        return;
    CurrentMapping().Prepare(*dc);
}

SWBPoint CWB2View::MapClientToPage(float x, float y) const
{
    const SPageMapping mapping = CurrentMapping();
    SWBPoint point;
    if (!mapping.IsValid())
        return point;
    point.fx = static_cast<float>((x + mapping.origin.x) * mapping.pageSize.cx / static_cast<double>(mapping.total.cx));
    point.fy = static_cast<float>((y + mapping.origin.y) * mapping.pageSize.cy / static_cast<double>(mapping.total.cy));
    point.x = static_cast<int>(std::lround(point.fx));
    point.y = static_cast<int>(std::lround(point.fy));
    return point;
}

POINT CWB2View::MapPageToClient(POINT page) const
{
    const SPageMapping mapping = CurrentMapping();
    if (!mapping.IsValid())
        return page;
    return POINT { static_cast<LONG>(std::lround(page.x * static_cast<double>(mapping.total.cx) / mapping.pageSize.cx))
            - mapping.origin.x,
        static_cast<LONG>(std::lround(page.y * static_cast<double>(mapping.total.cy) / mapping.pageSize.cy))
            - mapping.origin.y };
}

// --- zoom

void CWB2View::SetZoom(double factor, int anchorX, int anchorY)
{
    SettleSharpDrawing();
    // A box being typed is stored from the editor's size on the screen: at the zoom it was typed
    // at, or it would grow or shrink with the new zoom.
    OnEndEdit();
    m_fit = factor <= 1.0;
    factor = std::clamp(factor, 1.0, kMaxZoom);
    const CSize oldTotal = GetTotalSize();
    const bool anchored = oldTotal.cx > 0 && oldTotal.cy > 0;
    double rx = 0;
    double ry = 0;
    if (anchored) {
        // The anchor's place on the page (a fitted page is centred in the window).
        const SPageMapping old = CurrentMapping();
        rx = static_cast<double>(old.origin.x + anchorX) / oldTotal.cx;
        ry = static_cast<double>(old.origin.y + anchorY) / oldTotal.cy;
    }
    m_zoom = factor;
    if (m_doc)
        m_doc->CDocument::UpdateAllViews(this, kHintZoomLayout);
    if (m_hWnd)
        LayOutInClient();
    if (anchored && m_hWnd) {
        CRect client;
        GetClientRect(&client);
        const CSize total = GetTotalSize();
        const LONG x = static_cast<LONG>(rx * total.cx) - client.Width() / 2;
        const LONG y = static_cast<LONG>(ry * total.cy) - client.Height() / 2;
        ScrollToPosition(CPoint(std::clamp<LONG>(x, 0, std::max<LONG>(0, total.cx - client.Width())),
            std::clamp<LONG>(y, 0, std::max<LONG>(0, total.cy - client.Height()))));
    }
    OnPageContentReset();
    InvalidateAll();
}

void CWB2View::SetZoomCentered(double factor)
{
    CRect client;
    GetClientRect(&client);
    SetZoom(factor, client.Width() / 2, client.Height() / 2);
}

// --- painting

CPageImageCache::SEntry* CWB2View::SyncPageImage()
{
    SettleSharpDrawing();
    CPage* page = CurrentPage();
    if (!page) {
        m_cacheEntry = nullptr;
        m_shownPageId = -1;
        return nullptr;
    }
    const int pageId = page->GetPageId();
    m_cacheEntry = m_cache.Acquire(pageId, CurrentPageSize(), GetTotalSize(), page);
    // A page shown again may have changed while no view showed it: its notifications then
    // reached no view.
    if (m_cacheEntry && (!m_cacheEntry->compared || pageId != m_shownPageId))
        CPageImageCache::Reconcile(*m_cacheEntry, page);
    m_shownPageId = pageId;
    return m_cacheEntry;
}

void CWB2View::OnPaint()
{
    QImage& backing = BackingImage();
    const QRect area = PaintArea() & backing.rect();
    if (area.isEmpty())
        return;
    CPage* page = CurrentPage();
    CPageImageCache::SEntry* entry = SyncPageImage();
    CRect client;
    GetClientRect(&client);
    const SPageMapping mapping = CurrentMapping();
    // The page's rectangle in client pixels; around it the window shows grey.
    const QRect pageRect(-mapping.origin.x, -mapping.origin.y, mapping.total.cx, mapping.total.cy);
    const QRegion outsidePage = QRegion(area) - QRegion(pageRect);
    if (!outsidePage.isEmpty()) {
        QPainter painter(&backing);
        for (const QRect& outside : outsidePage)
            painter.fillRect(outside, page ? QColor::fromRgb(kOutsidePageColour) : QColor(Qt::white));
    }
    const QRect pageArea = area & pageRect;
    if (page && !pageArea.isEmpty()) {
        if (entry) {
            const QRect inImage = pageArea.translated(mapping.origin.x, mapping.origin.y);
            if (m_cache.ShouldPreview(*entry, inImage)) {
                // A correct picture at once, scaled from an older one; the sharp one follows
                // band by band as the event loop turns.
                CPageImageCache::DrawWithPreview(*entry, backing, pageArea.topLeft(), inImage);
                PostSharpDrawing();
            } else {
                // What is drawn now goes into the window's image as each tile is done; the rest
                // is copied after.
                const QPoint shift = pageArea.topLeft() - inImage.topLeft();
                const QRegion rest
                    = QRegion(inImage) - m_cache.Refresh(*entry, page, inImage, m_jobs, { &backing, shift });
                if (!rest.isEmpty()) {
                    QPainter painter(&backing);
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                    for (const QRect& rect : rest)
                        painter.drawImage(rect.topLeft() + shift, entry->image, rect);
                }
            }
        } else {
            // No page image at this size: draw the window's area directly, tile by tile.
            CPageRenderer::RenderArea(
                page, backing, pageArea, mapping, CPageRenderer::MayDrawInParallel(page) ? m_jobs : nullptr);
        }
    }
    DrawOverlays(backing, area);
}

void CWB2View::PostSharpDrawing()
{
    if (m_sharpDrawingPosted || !GetWidget())
        return;
    m_sharpDrawingPosted = true;
    PostCall([this] {
        m_sharpDrawingPosted = false;
        if (GetWidget())
            DrawSharpBand();
    });
}

void CWB2View::DrawSharpBand(bool wholeWindow)
{
    CPage* page = CurrentPage();
    CPageImageCache::SEntry* entry = page ? SyncPageImage() : nullptr;
    if (!entry)
        return;
    CRect client;
    GetClientRect(&client);
    const SPageMapping mapping = CurrentMapping();
    const QRect visible
        = QRect(mapping.origin.x, mapping.origin.y, client.Width(), client.Height()) & entry->image.rect();
    const QRegion due = entry->stale & visible;
    if (due.isEmpty())
        return;
    if (!wholeWindow && m_jobs && CPageRenderer::MayDrawInParallel(page)) {
        // Drawn on the workers while this thread waits for events; smaller tiles than a redraw
        // uses, so that an event waits less for the tiles being drawn.
        const QRegion toDraw = CPageImageCache::Due(*entry, page, due.boundingRect()) & visible;
        if (toDraw.isEmpty())
            return;
        m_sharpEntry = entry;
        m_sharpJob.Start(
            *m_jobs, page, entry->image, entry->mapping, CPageRenderer::Tiles(toDraw, CPageRenderer::kTileSize / 2));
        return;
    }
    // One band of tiles a turn, from the top: input between the bands is answered at once,
    // and the band drawn is always one of the picture asked for last.
    const QRect bounds = due.boundingRect();
    const QRect band(bounds.left(), bounds.top(), bounds.width(),
        wholeWindow ? bounds.height() : std::min(bounds.height(), CPageRenderer::kTileSize));
    m_cache.Refresh(*entry, page, band, m_jobs);
    InvalidateClientRect(band.translated(-mapping.origin.x, -mapping.origin.y));
    if (entry->stale.intersects(visible))
        PostSharpDrawing();
}

void CWB2View::SettleSharpDrawing()
{
    if (!m_sharpJob.IsRunning())
        return;
    const QRegion drawn = m_sharpJob.Stop();
    CPageImageCache::SEntry* entry = std::exchange(m_sharpEntry, nullptr);
    if (!entry || entry != m_cacheEntry)
        return;
    CPageImageCache::MarkDrawn(*entry, drawn);
    const SPageMapping mapping = CurrentMapping();
    for (const QRect& rect : drawn)
        InvalidateClientRect(rect.translated(-mapping.origin.x, -mapping.origin.y));
    CRect client;
    GetClientRect(&client);
    const QRect visible
        = QRect(mapping.origin.x, mapping.origin.y, client.Width(), client.Height()) & entry->image.rect();
    if (entry->stale.intersects(visible))
        PostSharpDrawing();
}

LRESULT CWB2View::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    SettleSharpDrawing();
    return CScrollView::WindowProc(message, wParam, lParam);
}

QRect CWB2View::ShortcutStripClientRect() const
{
    const CPage* page = m_doc ? CurrentPage() : nullptr;
    if (!page || !m_doc->IsStripAreaExcluded(page->GetPageId()))
        return QRect();
    const CRect strip = m_doc->GetStripRect();
    const POINT topLeft = MapPageToClient({ strip.left, strip.top });
    const POINT bottomRight = MapPageToClient({ strip.right, strip.bottom });
    return QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y)).normalized();
}

void CWB2View::DrawShortcutStrip(QImage& target, const QRect& area)
{
    const QRect strip = ShortcutStripClientRect();
    if (strip.isEmpty() || !strip.intersects(area))
        return;
    // The printed strip: a column of the board's buttons, each with its name.
    QPainter painter(&target);
    painter.setClipRect(area);
    painter.fillRect(strip, QColor(245, 245, 240));
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    const CRect stripRect = m_doc->GetStripRect();
    for (int i = 0; i < int(CShortcutStrip::kButtons.size()); ++i) {
        const CRect button = CShortcutStrip::ButtonRect(stripRect, i);
        const POINT a = MapPageToClient({ button.left, button.top });
        const POINT b = MapPageToClient({ button.right, button.bottom });
        const QRect cell = QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized();
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        QFont font = painter.font();
        font.setPixelSize(std::max(6, std::min(cell.height() / 3, cell.width() / 7)));
        painter.setFont(font);
        painter.drawText(
            cell, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf16(CShortcutStrip::kButtonLabels[i]));
    }
}

void CWB2View::DrawOverlays(QImage& target, const QRect& area)
{
    DrawMovieCaptions(target, area);
    DrawShortcutStrip(target, area);
    DrawSelectionBoxes(target, area);
    const bool pointerShown = m_tools.IsPointerShown();
    const bool markersShown = m_doc && !m_doc->Meeting().GetPointers().empty();
    if (!m_bandShown && !pointerShown && !markersShown)
        return;
    QPainter painter(&target);
    painter.setClipRect(area);
    if (markersShown)
        DrawParticipantMarkers(painter);
    if (pointerShown) {
        // The own pointer: an arrow pointing the chosen way from its position.
        const POINT at = MapPageToClient(m_tools.GetPointerPosition());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(at.x, at.y);
        static constexpr int kAngles[] = { 0, 0, 180, 270, 90 }; // right, left, up, down
        painter.rotate(kAngles[std::clamp(m_tools.GetPointerDirection(), 1, 4)]);
        const QPointF arrow[]
            = { { 0, 0 }, { -14, -12 }, { -14, -5 }, { -26, -5 }, { -26, 5 }, { -14, 5 }, { -14, 12 } };
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(255, 80, 0));
        painter.drawPolygon(arrow, 7);
        painter.resetTransform();
    }
    if (m_bandShown) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        const QRect band = QRect(QPoint(m_bandStart.x, m_bandStart.y), QPoint(m_bandEnd.x, m_bandEnd.y)).normalized();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
}

void CWB2View::InvalidateClientRect(const QRect& client)
{
    if (client.isEmpty())
        return;
    if (m_bandShown) {
        m_pendingInvalid |= client;
        return;
    }
    const CRect rect(client.left(), client.top(), client.right() + 1, client.bottom() + 1);
    InvalidateRect(&rect, FALSE);
}

void CWB2View::InvalidateAll()
{
    SettleSharpDrawing();
    m_noMovies = {};
    // The page says "everything"; what really changed is found by comparing the page with
    // its image, so that an undo on a full page redraws only the stroke it took away.
    if (CPage* page = CurrentPage()) {
        if (CPageImageCache::SEntry* entry = m_cache.Find(page->GetPageId()))
            CPageImageCache::Reconcile(*entry, page);
    }
    CRect client;
    GetClientRect(&client);
    if (m_bandShown) {
        m_pendingInvalid |= QRect(0, 0, client.Width(), client.Height());
        return;
    }
    Invalidate(TRUE);
}

void CWB2View::RedrawAll()
{
    SettleSharpDrawing();
    m_noMovies = {};
    m_cache.InvalidateAll(GetPageId());
    Invalidate(TRUE);
}

void CWB2View::InvalidateLogicalRect(const RECT& logical) { InvalidateLogicalRect(logical, nullptr); }

void CWB2View::InvalidateLogicalRect(const RECT& logical, const CWBObject* cause)
{
    SettleSharpDrawing();
    m_noMovies = {};
    const CSize total = GetTotalSize();
    if (total.cx <= 0 || total.cy <= 0 || !m_hWnd) {
        InvalidateAll();
        return;
    }
    const SPageMapping mapping = CurrentMapping();
    // One pixel more on every side: anti-aliased edges reach just past the bounds.
    const QRect client = mapping.ToSurface(logical).adjusted(-1, -1, 1, 1);
    m_cache.Invalidate(GetPageId(), client.translated(mapping.origin.x, mapping.origin.y), CurrentPage(), cause);
    InvalidateClientRect(client);
}

void CWB2View::InvalidateRegion(HRGN region) { InvalidateRegion(static_cast<const CRgn*>(region)); }

void CWB2View::InvalidateRegion(const CRgn* region)
{
    if (!region) {
        InvalidateAll();
        return;
    }
    CRect box;
    region->GetRgnBox(&box);
    InvalidateLogicalRect(box);
}

void CWB2View::UpdateNow() { UpdateWindow(); }

void CWB2View::OnPageContentReset()
{
    SettleSharpDrawing();
    if (m_textEditor.IsOpen() && m_doc && m_doc->Meeting().IsApplyingReceived()) {
        // A peer's change took the page's selection while a box is typed: the box is stored once
        // the change has applied, as this side's own step, told to the meeting. Stored now, it
        // would be part of the peer's change, which goes back to nobody and keeps out of this
        // side's undo.
        PostCall([this] {
            if (GetWidget())
                OnEndEdit();
        });
    } else {
        OnEndEdit();
    }
    ResetSelection();
}

bool CWB2View::CanDrawNow() const
{
    const CSize total = GetTotalSize();
    return total.cx > 0 && total.cy > 0 && m_hWnd;
}

CDC* CWB2View::GetDC()
{
    const CSize total = GetTotalSize();
    if (total.cx <= 0 || total.cy <= 0 || !m_hWnd)
        return nullptr;
    CPageImageCache::SEntry* entry = SyncPageImage();
    if (!entry) {
        CDC* dc = CWnd::GetDC();
        if (dc)
            PrepareDrawingDC(dc);
        return dc;
    }
    // Ink goes onto the sharp page: a part still shown scaled would be drawn over it later.
    if (m_sharpDrawingPosted)
        DrawSharpBand(true);
    // Drawing "now" goes into the page image, and what it touched is shown at once; the
    // image therefore never falls behind the window.
    auto dc = std::make_unique<CDC>();
    if (!dc->AttachImage(&entry->image))
        return nullptr;
    entry->mapping.Prepare(*dc);
    const int pageId = entry->pageId;
    dc->SetDamageCallback([this, pageId](const QRect& area) {
        CPageImageCache::SEntry* shown = m_cacheEntry;
        if (!shown || shown->pageId != pageId)
            return;
        shown->drawnSinceCompare |= area;
        shown->underlay.Drawn(area);
        const SPageMapping mapping = CurrentMapping();
        const QRect client = area.translated(-mapping.origin.x, -mapping.origin.y) & BackingImage().rect();
        if (client.isEmpty())
            return;
        if (!shown->stale.intersects(area)) {
            QPainter painter(&BackingImage());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(client.topLeft(), shown->image, client.translated(mapping.origin.x, mapping.origin.y));
            painter.end();
            DrawOverlays(BackingImage(), client);
            MarkDrawn(client);
        } else {
            InvalidateClientRect(client);
        }
    });
    m_lentPageDCs.push_back(std::move(dc));
    return m_lentPageDCs.back().get();
}

void CWB2View::ReleaseDC(CDC* dc)
{
    auto it
        = std::find_if(m_lentPageDCs.begin(), m_lentPageDCs.end(), [dc](const auto& lent) { return lent.get() == dc; });
    if (it != m_lentPageDCs.end()) {
        m_lentPageDCs.erase(it);
        return;
    }
    CWnd::ReleaseDC(dc);
}

void CWB2View::MoveCursorTo(POINT client, bool show)
{
    if (ViewCursors::IsWithinOwnCursorUpdate())
        return;
    if (show) {
        m_cursorRequest = 1;
        if (QWidget* widget = GetWidget())
            QCursor::setPos(widget->mapToGlobal(QPoint(client.x, client.y)));
    } else {
        m_cursorRequest = 2;
    }
    UpdateCursor();
}

void CWB2View::OnScrolled(CPoint oldPosition)
{
    const CPoint now = GetScrollPosition();
    // The text editor stays where it was opened: the edit ends before the page moves under it.
    if (now != oldPosition)
        OnEndEdit();
    m_bandStart.x -= now.x - oldPosition.x;
    m_bandStart.y -= now.y - oldPosition.y;
    m_bandEnd.x -= now.x - oldPosition.x;
    m_bandEnd.y -= now.y - oldPosition.y;
}

// --- document hints

void CWB2View::OnUpdate(CView* sender, LPARAM hint)
{
    (void)sender;
    // Layers and pages change through hints alike.
    ClearStaleBlockedLayerNotice();
    switch (static_cast<int>(hint)) {
    case 101:
        if (!CanAnnotate()) {
            SelectTool(kSelector);
            // What was selected while the right lasted would still take the object commands
            // and change this copy alone; one who may only watch cannot select again.
            if (const CPage* page = CurrentPage(); page && !page->GetSelection().empty())
                ResetSelection();
        }
        break;
    case 102:
    case 113:
    case 114:
    case 126:
        InvalidateParticipantMarkers();
        break;
    case 103:
    case 107:
    case 112:
    case 117:
    case 118:
    case 119:
        break;
    case 105:
        m_tools.FinishStrokeInProgress();
        OnPageContentReset();
        InvalidateAll();
        if (m_doc)
            m_doc->UpdatePageIndicator();
        break;
    case 106:
    case 108:
        // The shortcut strip may have come or gone with the device state: drawn again at once.
        if (m_doc && !m_doc->GetStripRect().IsRectEmpty())
            InvalidateAll();
        break;
    case 110:
        // A cleared page has lost the stroke with its other objects.
        if (m_tools.GetStrokeInProgress() && !m_tools.IsStrokeStillOnItsPage())
            m_tools.ForgetStrokeInProgress(true);
        if (!CurrentPage())
            m_tools.FinishStrokeInProgress();
        InvalidateAll();
        break;
    case 122:
        // The page about to go may be the stroke's: end the stroke while it is still there.
        m_tools.FinishStrokeInProgress();
        break;
    case 115:
        if (m_fullScreen && (GetTool() == kZoom || GetTool() == kPointer))
            PostMessage(WM_COMMAND, kCmdSelector, 0);
        break;
    case kHintZoomLayout:
        break;
    default:
        InvalidateAll();
        break;
    }
}
