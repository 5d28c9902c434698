#pragma once
// CWB2ThumbView: the document window's page strip. One thumbnail per page in page order, each a
// picture of its page that follows the page's edits: every thumbnail is a page view of the
// document, and what its page invalidates is drawn again by the thumbnail renderer's jobs.
// Beside the page the thumbnails stand in one column (compact), alone in the document window
// in a grid. A click makes a page current (Shift and Ctrl extend the selection); dragging
// selected thumbnails moves their pages to the red marker; documents and templates dropped on
// a thumbnail are opened onto its page.

#include "capture/frame/ThumbnailRenderer.h"

#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CCmdTarget;
class CWBDoc;
class CThumbPagePreviewDlg;
class QMenu;

class CWB2ThumbView : public QScrollArea {
public:
    explicit CWB2ThumbView(CWBDoc& document, QWidget* parent = nullptr);
    ~CWB2ThumbView() override;

    // The page list's own commands, answered by the document window for the selected pages.
    static constexpr unsigned kCmdCutPages = 34101;
    static constexpr unsigned kCmdCopyPages = 34102;
    static constexpr unsigned kCmdPastePages = 34103;
    static constexpr unsigned kCmdDeletePages = 34104;

    // Commands the pane gives the main window (the page view after a double click in the grid,
    // the items of its menu).
    void SetCommandSink(std::function<void(unsigned)> sink) { m_command = std::move(sink); }
    // Where the items of the pane's menu learn whether they are enabled.
    void SetCommandTarget(CCmdTarget* target) { m_target = target; }
    // The menu of the thumbnails: cut, copy, paste, duplicate and delete pages, new pages.
    std::unique_ptr<QMenu> CreateContextMenu();
    // Whether new content goes to a page of its own (capture from the whiteboard): the
    // thumbnail of that page then carries the new-content mark.
    void SetAppendModeQuery(std::function<bool()> query) { m_appendMode = std::move(query); }
    // A thumbnail let go outside the pane at a screen point: true when it was taken there (a
    // page dropped on the gallery's templates) and is not a move.
    void SetOutsideDrop(std::function<bool(int pageId, QPoint screen)> drop) { m_outsideDrop = std::move(drop); }
    // The date line of a page's thumbnail in the grid: its creation, short date and time.
    static QString DateLine(std::int64_t pageTime);
    bool HasNewContentMark(int pageId) const;

    // Brings the thumbnails in line with the document's pages when they differ (order, count
    // or ids) and selects the current page when it is not selected.
    void SyncWithDocument();
    // Recreates every thumbnail.
    void Rebuild();
    // The document goes: the thumbnails leave it and the pane shows nothing more.
    void Close();
    void SetCompact(bool compact);
    bool IsCompact() const { return m_compact; }

    int ItemCount() const { return static_cast<int>(m_items.size()); }
    int IndexOfPage(int pageId) const;
    bool IsPageSelected(int pageId) const;
    int SelectedCount() const;
    // 1-based numbers of the selected pages, in page order.
    std::vector<int> GetSelectedPages() const;
    QWidget* ItemWidget(int index) const;
    CThumbnailRenderer& Renderer() { return m_renderer; }
    // A page as the thumbnails know it: its id and the page's serial.
    struct SPageKey {
        int id = -1;
        std::uint64_t serial = 0;
        bool operator==(const SPageKey&) const = default;
    };

    // What the thumbnails report, points on the screen.
    void OnPreviewMouseDown(int pageId, QPoint screen, Qt::KeyboardModifiers modifiers);
    void OnPreviewMouseMove(int pageId, QPoint screen);
    void OnPreviewMouseUp(int pageId, QPoint screen);
    void OnPreviewDoubleClick(int pageId);
    // The page's thumbnail is to be drawn again.
    void OnPageChanged(int pageId);
    // The red marker where a drag would put the pages, in the strip's coordinates; empty: none.
    QRect DropMarker() const { return m_marker; }

    // The moves (from, to: indexes as CWBDoc::MovePage takes them) that put the selected
    // indexes before the item at drop (count: after the last), in their order.
    static std::vector<std::pair<int, int>> PlanMoves(const std::vector<int>& selected, int drop);
    // Where a drop at the strip's point would go: index of the item it goes before, count + 1
    // past the last, -1 for no move; marker receives the marker's rectangle.
    int DropIndexAt(QPoint strip, QRect& marker) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class CStrip;
    void Relayout();
    // Places the thumbnails for a strip of that width; returns the strip's height.
    int LayOut(int width);
    void RequestPictures();
    void SelectPage(int pageId, Qt::KeyboardModifiers modifiers);
    void SetSelected(int index, bool selected);
    void SetMarker(const QRect& marker);
    std::vector<SPageKey> PagesOfDocument() const;
    CThumbPagePreviewDlg* ItemAt(QPoint strip) const;

    CWBDoc& m_document;
    CThumbnailRenderer m_renderer;
    CStrip* m_strip = nullptr;
    std::vector<std::unique_ptr<CThumbPagePreviewDlg>> m_items;
    std::function<void(unsigned)> m_command;
    CCmdTarget* m_target = nullptr;
    std::function<bool()> m_appendMode;
    std::function<bool(int, QPoint)> m_outsideDrop;
    bool m_compact = true;
    bool m_closed = false;
    bool m_keepSelection = false;
    bool m_layingOut = false; // inside Relayout
    // The drag.
    bool m_armed = false;
    bool m_dragging = false;
    bool m_selectionTouched = false;
    QPoint m_pressPoint;
    Qt::KeyboardModifiers m_pressModifiers;
    int m_pressedPage = -1;
    int m_dropIndex = -1;
    QRect m_marker;
};
