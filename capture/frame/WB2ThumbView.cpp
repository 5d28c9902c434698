#include "capture/frame/WB2ThumbView.h"

#include "capture/document/DocumentPageList.h"
#include "capture/document/PageViewInterface.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/PageChangeWatch.h"
#include "capture/frame/ToolBarIcons.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "platform/base/QtString.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/MenuTable.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A thumbnail of the grid: 150 x 95 dialog units, the preview 142 x 77 of them at (4, 4), the
// date line 129 x 8 of them at (10, 83).
constexpr QSize kGridItem(226, 154);
constexpr QRect kGridPreview(6, 6, 214, 125);
constexpr QRect kGridDateLine(15, 134, 194, 16);
// The new-content mark, an icon's size in the bottom left corner.
constexpr int kMarkSize = 32;
// The pointer travels this far before a press becomes a drag.
constexpr int kDragDistance = 4;

// The thumbnails' menu: the pages chosen in the list, then new pages.
const SMenuEntry kPageListMenu[] = {
    MenuItem(CWB2ThumbView::kCmdCutPages, u"Cu&t Pages"),
    MenuItem(CWB2ThumbView::kCmdCopyPages, u"&Copy Pages"),
    MenuItem(CWB2ThumbView::kCmdPastePages, u"&Paste Pages"),
    MenuItem(tavrin_res::ID_PAGE_DUPLICATE, u"D&uplicate Page"),
    MenuItem(CWB2ThumbView::kCmdDeletePages, u"&Delete Pages"),
    MenuSeparator(),
    MenuItem(tavrin_res::ID_PAGE_INSERT_BEFORE, u"Insert Page &Before Current"),
    MenuItem(tavrin_res::ID_PAGE_NEW, u"&New Page"),
};
// The size of a thumbnail of width w for a page of that size: tall pages are capped at four
// thirds of the width.
QSize ColumnItemSize(int w, CSize page)
{
    if (page.cx <= 0 || page.cy <= 0 || w <= 0)
        return QSize(std::max(w, 1), std::max(w * 3 / 4, 1));
    if (page.cy < page.cx * 4 / 3)
        return QSize(w, std::max(1, int(std::lround(double(w) * page.cy / page.cx))));
    const int h = int(std::lround(w * 4.0 / 3.0));
    return QSize(std::max(1, int(std::lround(double(h) * page.cx / page.cy))), h);
}

} // namespace

// One thumbnail: the picture of its page inside a frame (5 pixels when selected) with a drop
// shadow and the page number. As a page view of the document it hears every change of its page.
class CThumbPagePreviewDlg : public QWidget, public IPageViewInterface {
public:
    CThumbPagePreviewDlg(
        CWB2ThumbView& pane, CWBDoc& document, CWB2ThumbView::SPageKey page, int number, QWidget* parent)
        : QWidget(parent)
        , m_pane(pane)
        , m_document(document)
        , m_pageId(page.id)
        , m_serial(page.serial)
        , m_number(number)
    {
        setObjectName(QStringLiteral("thumbnail%1").arg(number));
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_document.AddPageView(this);
        m_document.SubscribeToChanges(m_changes);
    }
    ~CThumbPagePreviewDlg() override
    {
        m_document.UnsubscribeFromChanges(m_changes);
        m_document.RemovePageView(this);
    }

    int Number() const { return m_number; }
    CWB2ThumbView::SPageKey Key() const { return { m_pageId, m_serial }; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }
    // Where the page is drawn, in the thumbnail's pixels: inside the frame and the shadow.
    QRect PageArea() const
    {
        QRect area = rect().adjusted(1, 1, -4, -4);
        if (!m_compact) {
            const CSize page = m_document.GetPageSize(m_pageId);
            QRect box = kGridPreview.adjusted(1, 1, -4, -4);
            if (page.cx > 0 && page.cy > 0) {
                QSize fitted = QSize(page.cx, page.cy).scaled(box.size(), Qt::KeepAspectRatio);
                box = QRect(box.left() + (box.width() - fitted.width()) / 2,
                    box.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            }
            area = box;
        }
        return area;
    }
    void SetCompact(bool compact)
    {
        m_compact = compact;
        update();
    }
    bool HasNewContentMark() const { return m_newContent; }
    void SetNewContentMark(bool mark)
    {
        if (mark == m_newContent)
            return;
        m_newContent = mark;
        update();
    }
    // The date line changes with the page's time, which a replay or an opened file may set.
    void SetDateLine(const QString& text)
    {
        if (text == m_dateLine)
            return;
        m_dateLine = text;
        update();
    }
    // A point of the thumbnail in its page's units; INT_MIN twice when the page has no size.
    POINT PagePointAt(QPoint local) const
    {
        const QRect area = PageArea();
        const CSize page = m_document.GetPageSize(m_pageId);
        if (area.isEmpty() || page.cx <= 0 || page.cy <= 0)
            return { INT_MIN, INT_MIN };
        return { static_cast<LONG>(std::lround(double(local.x() - area.left()) * page.cx / area.width())),
            static_cast<LONG>(std::lround(double(local.y() - area.top()) * page.cy / area.height())) };
    }
    QSize PictureSize() const
    {
        const qreal ratio = devicePixelRatioF();
        return QSize(int(std::ceil(PageArea().width() * ratio)), int(std::ceil(PageArea().height() * ratio)));
    }

    // --- the page view
    int GetPageId() override { return m_pageId; }
    bool IsPreview() override { return true; }
    void InvalidateAll() override { m_pane.OnPageChanged(m_pageId); }
    void InvalidateLogicalRect(const RECT&) override { m_pane.OnPageChanged(m_pageId); }
    void InvalidateRegion(HRGN) override { m_pane.OnPageChanged(m_pageId); }
    void OnPageContentReset() override { m_pane.OnPageChanged(m_pageId); }
    // Objects dragged from the page view of another page are copied onto this one.
    bool TakesObjectDrop(int sourcePageId, POINT screen, int& targetPageId, POINT& pagePoint) override
    {
        if (m_pageId < 0 || m_pageId == sourcePageId || !m_document.GetPageById(m_pageId))
            return false;
        targetPageId = m_pageId;
        pagePoint = PagePointAt(mapFromGlobal(QPoint(screen.x, screen.y)));
        return true;
    }
    // What the page draws at once into its views is drawn again with the page instead.
    CDC* GetDC() override
    {
        m_pane.OnPageChanged(m_pageId);
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width(), h = height();
        const QColor face = palette().color(QPalette::Button);
        painter.fillRect(rect(), face);
        const QRect frame(0, 0, w - 2, h - 2);
        const QRect page = m_compact ? frame : PageArea().adjusted(-1, -1, 1, 1);
        painter.fillRect(page, Qt::white);
        const QRect area = PageArea();
        if (const QImage* picture = m_pane.Renderer().Find(m_pageId)) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(area, *picture);
        }
        // The number, outlined, at the bottom right.
        QFont font(QStringLiteral("Sans Serif"));
        font.setBold(true);
        font.setPixelSize(13);
        QPainterPath path;
        const QString caption = QString::number(m_number);
        const QRect room = rect().adjusted(4, 0, -4, -4);
        const QFontMetrics metrics(font);
        path.addText(room.right() - metrics.horizontalAdvance(caption) - 4, room.bottom() - metrics.descent() - 2, font,
            caption);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(path, QPen(Qt::white, 3));
        painter.fillPath(path, Qt::black);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The page that takes new content from the board carries the marker's picture.
        if (m_newContent)
            ToolBarCommandIcon(kMarkerCommand).paint(&painter, QRect(2, h - kMarkSize, kMarkSize, kMarkSize));
        // In the grid, when the page was made.
        if (!m_compact && !m_dateLine.isEmpty()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.setFont(QFont());
            painter.drawText(kGridDateLine, Qt::AlignCenter, m_dateLine);
        }
        // The frame over the picture, then the shadow.
        const int pen = m_selected ? 5 : 1;
        painter.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const QRect border = m_compact ? frame : page;
        painter.drawRect(border.adjusted(pen / 2, pen / 2, -(pen + 1) / 2, -(pen + 1) / 2));
        painter.setPen(face.darker(133));
        painter.drawLine(border.right() + 1, border.top() + 2, border.right() + 1, border.bottom() + 1);
        painter.drawLine(border.left() + 2, border.bottom() + 1, border.right() + 1, border.bottom() + 1);
        painter.setPen(face.darker(200));
        painter.drawLine(border.right() + 2, border.top() + 3, border.right() + 2, border.bottom() + 2);
        painter.drawLine(border.left() + 3, border.bottom() + 2, border.right() + 2, border.bottom() + 2);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pane.OnPreviewMouseDown(m_pageId, event->globalPosition().toPoint(), event->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_pane.OnPreviewMouseMove(m_pageId, event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pane.OnPreviewMouseUp(m_pageId, event->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pane.OnPreviewDoubleClick(m_pageId);
    }
    void resizeEvent(QResizeEvent*) override { m_pane.OnPageChanged(m_pageId); }

private:
    CWB2ThumbView& m_pane;
    CWBDoc& m_document;
    int m_pageId;
    std::uint64_t m_serial;
    int m_number;
    bool m_selected = false;
    bool m_compact = true;
    bool m_newContent = false;
    QString m_dateLine;
    // What the page draws at once reaches the thumbnail as a change of its page.
    CPageChangeWatch m_changes { m_pageId, -1, [this] { m_pane.OnPageChanged(m_pageId); } };
    static constexpr UINT kMarkerCommand = 32781;
};

// The strip the thumbnails stand on; it draws the drop marker between them.
class CWB2ThumbView::CStrip : public QWidget {
public:
    explicit CStrip(CWB2ThumbView& pane)
        : m_pane(pane)
    {
        setObjectName(QStringLiteral("thumbnailStrip"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_pane.DropMarker().isEmpty())
            return;
        QPainter painter(this);
        painter.fillRect(m_pane.DropMarker(), QColor(255, 0, 0));
    }

private:
    CWB2ThumbView& m_pane;
};

CWB2ThumbView::CWB2ThumbView(CWBDoc& document, QWidget* parent)
    : QScrollArea(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("pageList"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_strip = new CStrip(*this);
    setWidget(m_strip);
    m_renderer.SetPageSource([this](int pageId) { return m_closed ? nullptr : m_document.GetPageById(pageId); });
    m_renderer.SetReadyCallback([this](int pageId) {
        const int index = IndexOfPage(pageId);
        if (index >= 0)
            m_items[size_t(index)]->update();
    });
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, [this] { RequestPictures(); });
}

CWB2ThumbView::~CWB2ThumbView()
{
    // The thumbnails leave the document before the renderer goes.
    m_items.clear();
}

std::vector<CWB2ThumbView::SPageKey> CWB2ThumbView::PagesOfDocument() const
{
    std::vector<SPageKey> pages;
    for (int number = 1; number <= m_document.GetPageCount(); ++number) {
        const CPage* page = m_document.GetPageByNumber(number);
        pages.push_back(page ? SPageKey { page->GetPageId(), page->GetSerial() } : SPageKey {});
    }
    return pages;
}

void CWB2ThumbView::Close()
{
    m_closed = true;
    m_items.clear();
    m_armed = m_dragging = false;
    SetMarker(QRect());
}

void CWB2ThumbView::SyncWithDocument()
{
    if (m_closed)
        return;
    // A new or opened document numbers its pages from the start again: the same ids, other pages.
    std::vector<SPageKey> shown;
    for (const auto& item : m_items)
        shown.push_back(item->Key());
    if (shown != PagesOfDocument())
        Rebuild();
    // While a thumbnail is pressed the selection is the person's: a thumbnail dragged without being
    // selected first is selected by the drag, and the current page is another until it is let go.
    else if (const CPage* current = m_document.GetCurrentPage(); current && !m_keepSelection && !m_armed) {
        const int index = IndexOfPage(current->GetPageId());
        if (index >= 0 && !m_items[size_t(index)]->IsSelected()) {
            for (size_t i = 0; i < m_items.size(); ++i)
                m_items[i]->SetSelected(int(i) == index);
            ensureWidgetVisible(m_items[size_t(index)].get(), 0, 8);
        }
    }
    // The new-content mark and the date lines follow the document.
    const CPage* forNew = m_appendMode && m_appendMode() ? m_document.GetLastPageForNewContent() : nullptr;
    for (const auto& item : m_items) {
        item->SetNewContentMark(forNew && forNew->GetPageId() == item->GetPageId());
        const CPage* page = m_document.GetPageById(item->GetPageId());
        item->SetDateLine(page ? DateLine(page->GetPageTime()) : QString());
    }
}

QString CWB2ThumbView::DateLine(std::int64_t pageTime)
{
    if (pageTime <= 0)
        return QString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(pageTime).toLocalTime();
    const QLocale locale = QLocale::system();
    // Some locales' short time still has seconds: the line leaves them out.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QRegularExpression(QStringLiteral("[^hHmaApP ]?s+(\\.z+)?")));
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ")
        + locale.toString(when.time(), time.trimmed());
}

bool CWB2ThumbView::HasNewContentMark(int pageId) const
{
    const int index = IndexOfPage(pageId);
    return index >= 0 && m_items[size_t(index)]->HasNewContentMark();
}

void CWB2ThumbView::Rebuild()
{
    if (m_closed)
        return;
    std::vector<int> keep;
    if (m_keepSelection) {
        for (const auto& item : m_items)
            if (item->IsSelected())
                keep.push_back(item->GetPageId());
    } else if (const CPage* current = m_document.GetCurrentPage()) {
        keep.push_back(current->GetPageId());
    }
    std::vector<SPageKey> before;
    for (const auto& item : m_items)
        before.push_back(item->Key());
    m_items.clear();
    const std::vector<SPageKey> pages = PagesOfDocument();
    // A picture stays with its page: an id now naming another page is drawn again.
    for (const SPageKey& page : before)
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            m_renderer.Forget(page.id);
    for (size_t i = 0; i < pages.size(); ++i) {
        auto item = std::make_unique<CThumbPagePreviewDlg>(*this, m_document, pages[i], int(i) + 1, m_strip);
        item->SetSelected(std::find(keep.begin(), keep.end(), pages[i].id) != keep.end());
        item->SetCompact(m_compact);
        m_items.push_back(std::move(item));
    }
    m_armed = m_dragging = false;
    SetMarker(QRect());
    Relayout();
    for (const auto& item : m_items)
        item->show();
    if (const CPage* current = m_document.GetCurrentPage(); current && !m_keepSelection)
        if (const int index = IndexOfPage(current->GetPageId()); index >= 0)
            ensureWidgetVisible(m_items[size_t(index)].get(), 0, 8);
}

void CWB2ThumbView::SetCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    for (const auto& item : m_items)
        item->SetCompact(compact);
    Relayout();
}

void CWB2ThumbView::Relayout()
{
    // Narrower thumbnails are shorter: laid out beside a scroll bar they may all fit, and without
    // it they may not. Whether the bar shows is decided from the width without it and kept, so it
    // does not come and go for ever (the program then did nothing else).
    const QRect area = contentsRect();
    const int full = area.width();
    if (m_items.empty() || full <= 0) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_strip->resize(std::max(viewport()->width(), 1), 1);
        return;
    }
    // Placing a thumbnail tells it its page changed: that is no new shape of the page.
    const QScopedValueRollback<bool> layingOut(m_layingOut, true);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int fullHeight = LayOut(full);
    const bool scrolls = fullHeight > area.height() && full - bar > 0;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Laid out at the full width already unless the bar takes its share.
    m_strip->resize(scrolls ? full - bar : full, scrolls ? LayOut(full - bar) : fullHeight);
    RequestPictures();
}

int CWB2ThumbView::LayOut(int width)
{
    const int count = int(m_items.size());
    if (!m_compact) {
        int columns = std::max(1, width / kGridItem.width());
        const int rows = (count + columns - 1) / columns;
        if (rows == 1)
            columns = count;
        const int gap = std::max(0, (width - kGridItem.width() * columns) / columns);
        for (int i = 0; i < count; ++i) {
            const int x = gap / 2 + (i % columns) * (gap + kGridItem.width());
            const int y = (i / columns) * kGridItem.height();
            m_items[size_t(i)]->setGeometry(QRect(QPoint(x, y), kGridItem));
        }
        return rows * kGridItem.height();
    }
    const int d = width - 1;
    int top = 8;
    for (const auto& item : m_items) {
        const QSize size = ColumnItemSize(d - 12, m_document.GetPageSize(item->GetPageId()));
        item->setGeometry(QRect(QPoint((d - size.width()) / 2 - 2 + 6, top), size));
        top += size.height() + 8;
    }
    return top;
}

void CWB2ThumbView::RequestPictures()
{
    const QRect visible(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    for (const auto& item : m_items) {
        const QSize size = item->PictureSize();
        const QImage* picture = m_renderer.Find(item->GetPageId());
        if (!picture || picture->size() != size)
            m_renderer.Request(item->GetPageId(), size, item->geometry().intersects(visible));
    }
}

void CWB2ThumbView::OnPageChanged(int pageId)
{
    const int index = IndexOfPage(pageId);
    if (index < 0)
        return;
    CThumbPagePreviewDlg* item = m_items[size_t(index)].get();
    // A page given another shape (the board's, after a calibration) gets a thumbnail of that
    // shape; the column is laid out again, which draws the new picture.
    if (m_compact && !m_layingOut
        && item->size() != ColumnItemSize(m_strip->width() - 13, m_document.GetPageSize(pageId))) {
        Relayout();
        return;
    }
    const QRect visible(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    m_renderer.Request(pageId, item->PictureSize(), item->geometry().intersects(visible), true);
}

int CWB2ThumbView::IndexOfPage(int pageId) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->GetPageId() == pageId)
            return int(i);
    return -1;
}

bool CWB2ThumbView::IsPageSelected(int pageId) const
{
    const int index = IndexOfPage(pageId);
    return index >= 0 && m_items[size_t(index)]->IsSelected();
}

int CWB2ThumbView::SelectedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const auto& item) { return item->IsSelected(); }));
}

std::vector<int> CWB2ThumbView::GetSelectedPages() const
{
    std::vector<int> numbers;
    for (const auto& item : m_items)
        if (item->IsSelected())
            numbers.push_back(item->Number());
    return numbers;
}

QWidget* CWB2ThumbView::ItemWidget(int index) const
{
    return index >= 0 && index < ItemCount() ? m_items[size_t(index)].get() : nullptr;
}

void CWB2ThumbView::SetSelected(int index, bool selected)
{
    if (index >= 0 && index < ItemCount())
        m_items[size_t(index)]->SetSelected(selected);
}

void CWB2ThumbView::SelectPage(int pageId, Qt::KeyboardModifiers modifiers)
{
    const int clicked = IndexOfPage(pageId);
    if (clicked < 0)
        return;
    if ((modifiers & Qt::ShiftModifier) && SelectedCount() == 1) {
        int selected = 0;
        while (!m_items[size_t(selected)]->IsSelected())
            ++selected;
        if (std::abs(selected - clicked) > 1) {
            for (int i = std::min(selected, clicked); i <= std::max(selected, clicked); ++i)
                SetSelected(i, true);
        } else {
            SetSelected(clicked, !m_items[size_t(clicked)]->IsSelected());
        }
    } else if (modifiers & Qt::ControlModifier) {
        SetSelected(clicked, !m_items[size_t(clicked)]->IsSelected());
    } else {
        for (int i = 0; i < ItemCount(); ++i)
            SetSelected(i, i == clicked);
    }
}

void CWB2ThumbView::OnPreviewMouseDown(int pageId, QPoint screen, Qt::KeyboardModifiers modifiers)
{
    if (m_closed)
        return;
    // A participant who follows the presenter's page cannot browse.
    if (!m_document.CanBrowsePages())
        return;
    m_pressPoint = screen;
    m_pressedPage = pageId;
    m_armed = true;
    m_dragging = false;
    m_selectionTouched = false;
    m_pressModifiers = modifiers;
    setFocus();
}

void CWB2ThumbView::OnPreviewMouseMove(int pageId, QPoint screen)
{
    if (!m_armed)
        return;
    if (std::abs(screen.x() - m_pressPoint.x()) <= kDragDistance
        && std::abs(screen.y() - m_pressPoint.y()) <= kDragDistance)
        return;
    const int index = IndexOfPage(pageId);
    if (index < 0)
        return;
    CThumbPagePreviewDlg* item = m_items[size_t(index)].get();
    if (pageId == m_pressedPage && !item->IsSelected()) {
        if (item->rect().contains(item->mapFromGlobal(screen)))
            SelectPage(pageId, m_pressModifiers);
        m_selectionTouched = true;
    }
    if (item->IsSelected() && !m_document.IsJoinedToOthersMeeting()) {
        viewport()->setCursor(Qt::DragMoveCursor);
        item->setCursor(Qt::DragMoveCursor);
        QRect marker;
        m_dropIndex = DropIndexAt(m_strip->mapFromGlobal(screen), marker);
        SetMarker(marker);
        m_dragging = true;
    } else {
        item->unsetCursor();
    }
}

int CWB2ThumbView::DropIndexAt(QPoint strip, QRect& marker) const
{
    marker = QRect();
    const int count = ItemCount();
    const QRect around
        = QRect(m_strip->mapFrom(viewport(), QPoint(0, 0)), viewport()->size()).adjusted(-10, -10, 10, 10);
    if (!around.contains(strip) || count <= 1)
        return -1;
    int drop = -1;
    for (int i = 0; i < count && drop < 0; ++i) {
        const QRect r = m_items[size_t(i)]->geometry();
        if (m_compact) {
            if (strip.y() < r.center().y()) {
                drop = i;
                marker = QRect(QPoint(r.left(), r.top() - 6), QPoint(r.right(), r.top() - 2));
            }
        } else if (strip.y() < r.top() - 4 || (strip.x() < r.center().x() && strip.y() < r.bottom())) {
            drop = i;
            marker = QRect(QPoint(r.left() - 5, r.top()), QPoint(r.left() - 1, r.bottom()));
        }
    }
    if (drop < 0) {
        drop = count + 1;
        const QRect r = m_items.back()->geometry();
        marker = m_compact ? QRect(QPoint(r.left(), r.bottom() + 2), QPoint(r.right(), r.bottom() + 6))
                           : QRect(QPoint(r.right() + 1, r.top()), QPoint(r.right() + 5, r.bottom()));
    }
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i)
        if (m_items[size_t(i)]->IsSelected()) {
            if (first < 0)
                first = i;
            last = i;
        }
    // Before, into or just after the selection: nothing would move.
    if ((first >= 0 && first <= drop && drop <= last + 1) || (last == count - 1 && drop == count + 1)) {
        marker = QRect();
        return -1;
    }
    return drop;
}

void CWB2ThumbView::SetMarker(const QRect& marker)
{
    if (marker == m_marker)
        return;
    m_strip->update(m_marker);
    m_marker = marker;
    m_strip->update(m_marker);
}

std::vector<std::pair<int, int>> CWB2ThumbView::PlanMoves(const std::vector<int>& selected, int drop)
{
    std::vector<std::pair<int, int>> moves;
    int offset = 0;
    for (int j : selected) {
        moves.emplace_back(j + offset, drop);
        if (drop >= j + offset)
            --offset;
        else
            ++drop;
    }
    return moves;
}

void CWB2ThumbView::OnPreviewMouseUp(int pageId, QPoint screen)
{
    // Let go outside the pane, a page may be taken where it lands (the gallery's templates).
    if (m_armed && !viewport()->rect().contains(viewport()->mapFromGlobal(screen)) && m_outsideDrop
        && m_outsideDrop(pageId, screen)) {
        m_armed = m_dragging = false;
        m_dropIndex = -1;
        SetMarker(QRect());
        for (const auto& item : m_items)
            item->unsetCursor();
        viewport()->unsetCursor();
        return;
    }
    const bool wasArmed = m_armed;
    m_armed = false;
    SetMarker(QRect());
    for (const auto& item : m_items)
        item->unsetCursor();
    viewport()->unsetCursor();
    if (!wasArmed)
        return;
    if (m_dragging && m_dropIndex >= 0) {
        std::vector<int> selected;
        for (int i = 0; i < ItemCount(); ++i)
            if (m_items[size_t(i)]->IsSelected())
                selected.push_back(i);
        m_keepSelection = true;
        m_document.PageList().MovePages(PlanMoves(selected, m_dropIndex));
        m_keepSelection = false;
        SyncWithDocument();
    } else if (!m_dragging && !m_selectionTouched && pageId == m_pressedPage) {
        const int index = IndexOfPage(pageId);
        if (index >= 0 && m_items[size_t(index)]->rect().contains(m_items[size_t(index)]->mapFromGlobal(screen)))
            SelectPage(pageId, m_pressModifiers);
    }
    m_dragging = false;
    m_dropIndex = -1;
    const int index = IndexOfPage(pageId);
    if (pageId == m_pressedPage && index >= 0 && index != m_document.GetCurrentPageIndex()
        && m_items[size_t(index)]->IsSelected()) {
        m_keepSelection = true;
        m_document.GoToPage(index, false, true, false);
        m_keepSelection = false;
    }
}

void CWB2ThumbView::OnPreviewDoubleClick(int pageId)
{
    const int index = IndexOfPage(pageId);
    if (index < 0 || !m_document.CanBrowsePages())
        return;
    if (!m_compact && m_command)
        m_command(tavrin_res::ID_VIEW_PAGE);
    m_document.GoToPage(index, false, true, false);
}

CThumbPagePreviewDlg* CWB2ThumbView::ItemAt(QPoint strip) const
{
    for (const auto& item : m_items)
        if (item->geometry().contains(strip))
            return item.get();
    return nullptr;
}

void CWB2ThumbView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    Relayout();
}

void CWB2ThumbView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CWB2ThumbView::dragMoveEvent(QDragMoveEvent* event)
{
    // Only a thumbnail takes files; the background between them does not.
    const QPoint strip = m_strip->mapFrom(viewport(), event->position().toPoint());
    if (event->mimeData()->hasUrls() && ItemAt(strip))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CWB2ThumbView::dropEvent(QDropEvent* event)
{
    const QPoint strip = m_strip->mapFrom(viewport(), event->position().toPoint());
    CThumbPagePreviewDlg* item = ItemAt(strip);
    if (m_closed || !item || !event->mimeData()->hasUrls())
        return;
    std::vector<CString> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(FromQString(url.toLocalFile()));
    if (paths.empty())
        return;
    event->acceptProposedAction();
    // As on the page itself: a document or template is imported, pictures are placed on the
    // thumbnail's page where they were let go, anything else is refused with a beep; once the
    // drop is over, so that an import's question does not keep the files' program waiting.
    const POINT at = item->PagePointAt(item->mapFrom(m_strip, strip));
    QMetaObject::invokeMethod(
        this,
        [this, paths = std::move(paths), at, pageId = item->GetPageId()] {
            if (!m_closed)
                m_document.PasteFiles(paths, at.x, at.y, pageId);
        },
        Qt::QueuedConnection);
}

std::unique_ptr<QMenu> CWB2ThumbView::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("pageListMenu"));
    BuildPopupMenu(*menu, kPageListMenu);
    if (m_target)
        UpdateMenuItems(*menu, *m_target);
    return menu;
}

void CWB2ThumbView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_closed)
        return;
    m_armed = m_dragging = false;
    SetMarker(QRect());
    // A thumbnail that is not chosen yet is chosen alone and its page made current, as a click
    // does; a chosen one keeps the whole choice.
    if (event->reason() == QContextMenuEvent::Mouse && m_document.CanBrowsePages())
        if (CThumbPagePreviewDlg* item = ItemAt(m_strip->mapFrom(viewport(), viewport()->mapFrom(this, event->pos())));
            item && !item->IsSelected()) {
            SelectPage(item->GetPageId(), Qt::NoModifier);
            if (const int index = IndexOfPage(item->GetPageId()); index != m_document.GetCurrentPageIndex()) {
                m_keepSelection = true;
                m_document.GoToPage(index, false, true, false);
                m_keepSelection = false;
            }
        }
    setFocus();
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    const QAction* chosen = menu->exec(event->globalPos());
    const unsigned id = CommandIdOf(chosen);
    if (id != 0 && m_command)
        m_command(id);
}

void CWB2ThumbView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        verticalScrollBar()->triggerAction(
            event->key() == Qt::Key_Down ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        return;
    }
    // Page Up and Page Down are the main window's: the previous and the next page.
    event->ignore();
}
