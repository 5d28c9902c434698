/*
 * Shows the gallery document's items as a list of thumbnails and passes the person's choices on to
 * handlers. Load fills the list with blank cells and starts a background job; RunLoader reads or
 * fetches each picture and posts the finished cell back, where SetThumbnail puts it into its row.
 * Every Load raises m_generation, and posted results carrying an older number are dropped. The
 * running job is cancelled and waited for before a new load, a change of cell size or the end of
 * the view, because it uses this object.
 */
#include "capture/gallery/GListView.h"
#include "platform/base/QtString.h"

#include "capture/gallery/FlickrClient.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The large cell is shared by every list and the photo search.
std::atomic<int> g_cellWidth { 100 };
std::atomic<int> g_cellHeight { 90 };
constexpr QSize kSmallCell(16, 16);
const QColor kCellGrey(220, 220, 220);
const QColor kFailureColour(0xB4, 0x19, 0x58);

// A film strip with a play sign: what a movie shows until it plays.
QImage MoviePlaceholder()
{
    // Painted on a QImage since RunLoader calls this on the job's thread, where a QPixmap must not
    // be used.
    QImage image(96, 72, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 48));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    // Eight holes along each edge, at x = 4, 16 and so on up to 88.
    for (int x = 4; x < 96; x += 12) {
        p.drawRect(x, 3, 6, 5);
        p.drawRect(x, 64, 6, 5);
    }
    p.setBrush(QColor(240, 240, 240));
    p.drawPolygon(QPolygon({ QPoint(38, 22), QPoint(62, 36), QPoint(38, 50) }));
    return image;
}

// Draws over what the cell already holds, so the caller fills the cell first.
void DrawFailure(QImage& cell, const char* text, QPoint at)
{
    QPainter p(&cell);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    p.setFont(font);
    p.setPen(kFailureColour);
    p.drawText(QRect(at, cell.size()), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
}

// The picture of a file, read only as large as the cell needs.
QImage ReadPicture(const QString& path, QSize cell)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Usually known from the file's header, before any pixels are decoded. For a cell of 100 x 90
    // the limit is 200 x 180: a 4000 x 3000 picture is read as 200 x 150, and one of 180 x 170 is
    // read in full. Twice the cell leaves RenderThumbnail enough pixels for a smooth reduction.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > cell.width() * 2 || size.height() > cell.height() * 2))
        reader.setScaledSize(size.scaled(cell * 2, Qt::KeepAspectRatio));
    return reader.read();
}

class CThumbnailListWidget : public QListWidget {
public:
    CThumbnailListWidget(CGalleryDoc& doc, QWidget* parent)
        : QListWidget(parent)
        , m_doc(doc)
    {
    }

protected:
    QStringList mimeTypes() const override { return { QStringLiteral("text/uri-list") }; }
    QMimeData* mimeData(const QList<QListWidgetItem*>&) const override
    {
        // The drag takes the paths the document holds as selected, not the list items Qt passes
        // in. A null result means that no drag starts.
        const std::vector<CString>& paths = m_doc.GetSelectedPaths();
        return paths.empty() ? nullptr : CGListView::MakeDragData(paths);
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

private:
    CGalleryDoc& m_doc;
};

} // namespace

CGListView::CGListView(CGalleryDoc& doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName(QStringLiteral("ListView"));
    m_list = new CThumbnailListWidget(doc, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(true);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setDefaultDropAction(Qt::CopyAction);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, kCellGrey);
    m_list->setPalette(palette);
    SetThumbnailSize(100);
    m_doc.SetListView(this);

    // The row is -1 when the list has no current item, for instance after it is emptied, and the
    // document is told that too.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_doc.SetCurrentItem(row); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { AddSelection(false); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CGListView::ShowContextMenu);
}

CGListView::~CGListView()
{
    // The job holds a pointer to this view, so it must have ended before any member is destroyed.
    WaitLoader();
    if (!m_modelReleased)
        m_doc.SetListView(nullptr);
}

// For a document that goes away before the view: it is detached here, and m_modelReleased keeps
// the destructor from calling it again. A second call does no harm.
void CGListView::ReleaseModel()
{
    WaitLoader();
    if (!m_modelReleased)
        m_doc.SetListView(nullptr);
    m_modelReleased = true;
}

void CGListView::SetAddHandler(std::function<void(const std::vector<CString>&, bool)> handler)
{
    m_addHandler = std::move(handler);
}

void CGListView::SetCommandHandler(std::function<void(unsigned)> handler) { m_commandHandler = std::move(handler); }

QSize CGListView::LargeCell() { return QSize(g_cellWidth, g_cellHeight); }

// Ties the rendition to be downloaded to the shared cell width: 100 gives code 1, the "_t.jpg"
// size.
int CGListView::GetPhotoSizeCode() { return PhotoSizeIndexForThumbnail(g_cellWidth); }

void CGListView::RenderThumbnail(QImage& cell, const QImage* picture, bool keepAspect)
{
    // Only text is drawn here and the background stays, so the cell must come in already filled,
    // as RunLoader does.
    if (!picture || picture->isNull()) {
        DrawFailure(cell, "Bad Image", QPoint(8, 20));
        return;
    }
    cell.fill(kCellGrey);
    QPainter p(&cell);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = cell.width(), h = cell.height();
    const int pw = picture->width(), ph = picture->height();
    QRect target(0, 0, w, h);
    if (keepAspect) {
        // Compares the proportions by cross-multiplying, in 64 bits so that large pictures cannot
        // overflow. In a cell of 100 x 90, a 100 x 200 picture has 9000 < 20000 and becomes 45
        // wide at x = 27; a 200 x 100 picture has 18000 >= 10000 and becomes 50 high at y = 20.
        if (static_cast<int64_t>(h) * pw < static_cast<int64_t>(ph) * w) {
            const int width = static_cast<int>(static_cast<int64_t>(h) * pw / ph);
            target = QRect((w - width) / 2, 0, width, h);
        } else {
            const int height = static_cast<int>(static_cast<int64_t>(w) * ph / pw);
            target = QRect(0, (h - height) / 2, w, height);
        }
    }
    p.drawImage(target, *picture);
}

QString CGListView::ItemLabel(const SImgFileInfo& item, int kind)
{
    const QString file = ToQString(item.strFile);
    switch (kind) {
    // Favorites carry a path, of which only the part behind the last slash is shown.
    case Favorites: {
        const qsizetype slash = file.lastIndexOf(u'/');
        return slash < 0 ? QString() : file.mid(slash + 1);
    }
    case PhotoSearch:
        return ToQString(item.strTitle);
    case Templates: {
        // Cut at the first dot, so "a.b.c" shows as "a"; a name that starts with a dot is shown
        // whole.
        const qsizetype dot = file.indexOf(u'.');
        return dot <= 0 ? file : file.left(dot);
    }
    default:
        return file;
    }
}

std::vector<unsigned> CGListView::ContextMenuCommands(int kind, int selectedCount, bool builtIn)
{
    // The full menu in its order, with 0 for a separator. Each kind only names what it leaves out,
    // so a new command shows up everywhere unless it is added to those lists.
    const std::vector<unsigned> all = { kAddAsObject, kAddAsBackground, 0, kAddToFavorites, kOpenFileLocation, 0,
        kRemoveFromFavorites, kDeleteTemplate, kDeleteTemplates, kAddToNewPage, kAddToCurrentPage };
    std::vector<unsigned> removed;
    switch (kind) {
    case GalleryFolders:
    case PhotoSearch:
        removed = { kRemoveFromFavorites, kDeleteTemplate, kDeleteTemplates, kAddToNewPage, kAddToCurrentPage };
        break;
    case Favorites:
        removed = { kAddToFavorites, kDeleteTemplate, kDeleteTemplates, kAddToNewPage, kAddToCurrentPage };
        break;
    case Templates:
        // One selected template keeps the singular command; any other count, zero included, keeps
        // the plural.
        removed = { selectedCount == 1 ? kDeleteTemplates : kDeleteTemplate, kRemoveFromFavorites, kAddToFavorites,
            kAddAsObject, kAddAsBackground };
        if (builtIn)
            removed.insert(removed.end(), { kDeleteTemplate, kDeleteTemplates });
        break;
    default:
        break;
    }
    std::vector<unsigned> kept;
    for (unsigned command : all) {
        if (std::find(removed.begin(), removed.end(), command) != removed.end())
            continue;
        // No separator first, last or twice.
        if (command == 0 && (kept.empty() || kept.back() == 0))
            continue;
        kept.push_back(command);
    }
    // For gallery folders everything behind the second separator is removed, which would leave
    // that separator at the end.
    if (!kept.empty() && kept.back() == 0)
        kept.pop_back();
    return kept;
}

// The caller owns the returned object; in a drag, Qt takes it over.
QMimeData* CGListView::MakeDragData(const std::vector<CString>& paths)
{
    QList<QUrl> urls;
    for (const CString& path : paths) {
        const QString text = ToQString(path);
        // fromLocalFile takes the path literally, so a "#" or "%" in a file name is not read as
        // URL syntax.
        urls << (text.startsWith(u"http://") || text.startsWith(u"https://") ? QUrl(text) : QUrl::fromLocalFile(text));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void CGListView::Load(int kind)
{
    // The old job must end before the document's items are replaced. The rows are then created
    // before the new job is submitted, because its results are addressed by row number.
    WaitLoader();
    m_doc.LoadItems(kind);
    FillItems();
    const int generation = ++m_generation;
    m_bLoading = true;
    // Items, folder, cell and photo size are copied on this thread, so the job never reads the
    // document or sees a later change of size.
    m_loader = kavro::CJobSystem::Shared().Submit(kavro::EJobKind::kPreview,
        [this, generation, kind, items = m_doc.Items(), folder = ToQString(m_doc.GetFolderPath()), cell = LargeCell(),
            photoSize = GetPhotoSizeCode()](const kavro::CJobControl& control) {
            RunLoader(control, generation, kind, items, folder, cell, photoSize);
        });
}

void CGListView::RefreshIfShowing(int kind)
{
    if (m_doc.GetKind() == kind)
        Load(kind);
}

void CGListView::SetThumbnailSize(int size)
{
    if (size == m_nThumbSize || size <= 0)
        return;
    WaitLoader();
    m_nThumbSize = size;
    // The cell keeps a ratio of 100 to 90, rounded down: size 150 gives 150 x 135, and 75 gives 75
    // x 67.
    g_cellWidth = size * 100 / 100;
    g_cellHeight = size * 90 / 100;
    if (!m_detailsMode) {
        m_list->setIconSize(LargeCell());
        m_list->setGridSize(LargeCell() + QSize(16, 36));
    }
    // Existing thumbnails were drawn for the old cell, so they are all made anew.
    if (m_doc.GetKind() != NoKind)
        Load(m_doc.GetKind());
}

int CGListView::WaitLoader()
{
    if (m_loader.IsValid()) {
        // The loader never waits for this thread, so waiting for it cannot deadlock; its queued
        // thumbnails carry an old generation and are ignored.
        m_loader.Cancel();
        // RunLoader looks at the cancel flag only between items, so this can last as long as one
        // picture takes to read or download.
        m_loader.Wait();
        m_loader = {};
    }
    m_bLoading = false;
    return 1;
}

void CGListView::ClearList(int)
{
    // Only the rows go; the document keeps its items. Thumbnails that arrive afterwards find no
    // row and are dropped by SetThumbnail.
    m_list->clear();
    m_list->viewport()->update();
}

void CGListView::Clear()
{
    ScrollToTop();
    ClearList(0);
}

void CGListView::SetDetailsMode(bool on)
{
    m_detailsMode = on;
    m_list->setViewMode(on ? QListView::ListMode : QListView::IconMode);
    m_list->setIconSize(on ? kSmallCell : LargeCell());
    // An empty size turns the grid off, so rows take their natural height. Each icon holds both
    // the large and the small picture, so changing the mode needs no reload.
    m_list->setGridSize(on ? QSize() : LargeCell() + QSize(16, 36));
}

void CGListView::FillItems()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    const int kind = m_doc.GetKind();
    QImage blank(LargeCell(), QImage::Format_RGB32);
    blank.fill(kCellGrey);
    const QIcon blankIcon(QPixmap::fromImage(blank));
    // Row n stands for item n of the document; the loader and SetThumbnail rely on this order.
    for (const SImgFileInfo& item : m_doc.Items()) {
        // Giving the list as parent both appends the entry and makes the list its owner.
        auto* entry = new QListWidgetItem(blankIcon, ItemLabel(item, kind), m_list);
        entry->setToolTip(ItemLabel(item, kind));
    }
    m_list->setUpdatesEnabled(true);
    m_list->viewport()->update();
}

// Runs on the job's thread, so it works on the copies it was given and touches no widget; whatever
// needs one is posted through m_calls.
void CGListView::RunLoader(const kavro::CJobControl& control, int generation, int kind,
    const std::vector<SImgFileInfo>& items, const QString& folder, QSize cell, int photoSize)
{
    const QImage movie = MoviePlaceholder();
    for (size_t i = 0; i < items.size() && !control.IsCancelled(); ++i) {
        const SImgFileInfo& item = items[i];
        QImage large(cell, QImage::Format_RGB32);
        large.fill(kCellGrey);
        QImage small(kSmallCell, QImage::Format_RGB32);
        small.fill(kCellGrey);
        if (kind == PhotoSearch) {
            QImage photo;
            if (!m_photoDownloader || !m_photoDownloader(item, photo, photoSize))
                continue; // a thumbnail that cannot be fetched keeps its empty slot
            RenderThumbnail(large, &photo, true);
            // The small picture is stretched to its square, while the large one keeps its
            // proportions.
            RenderThumbnail(small, &photo, false);
        } else if (kind == Templates) {
            // Reading a document is the user-interface thread's: the template is drawn there.
            const QString path = folder + u'/' + ToQString(item.strFile);
            m_calls.Post(
                [this, generation, i, path, cell] { RenderTemplate(generation, static_cast<int>(i), path, cell); });
            continue;
        } else {
            const QString path = kind == Favorites ? ToQString(item.strFile) : folder + u'/' + ToQString(item.strFile);
            const QString extension = GetFileExtension(path).toLower();
            const QImage picture = extension == u".swf" || extension == u".flv" ? movie : ReadPicture(path, cell);
            // A file that cannot be read passes null, which puts the failure text into the cell.
            RenderThumbnail(large, picture.isNull() ? nullptr : &picture, true);
            RenderThumbnail(small, picture.isNull() ? nullptr : &picture, false);
        }
        m_calls.Post(
            [this, generation, i, large, small] { SetThumbnail(generation, static_cast<int>(i), large, small); });
    }
    // Posted after a cancelled run as well.
    m_calls.Post([this, generation] { LoaderDone(generation); });
}

void CGListView::RenderTemplate(int generation, int index, const QString& path, QSize cell)
{
    // Checked before drawing, so templates of a list that was since replaced cost no rendering.
    if (generation != m_generation)
        return;
    QImage large(cell, QImage::Format_RGB32);
    QImage small(kSmallCell, QImage::Format_RGB32);
    // Without a renderer the page is null and the cell shows "error", as it does for a template
    // that fails to draw.
    const QImage page = m_templateRenderer ? m_templateRenderer(path, cell) : QImage();
    if (page.isNull()) {
        large.fill(Qt::white);
        DrawFailure(large, "error", QPoint(3, 3));
        small.fill(Qt::white);
    } else {
        RenderThumbnail(large, &page, true);
        RenderThumbnail(small, &page, false);
    }
    SetThumbnail(generation, index, large, small);
}

void CGListView::SetThumbnail(int generation, int index, const QImage& large, const QImage& small)
{
    // The generation alone is not enough: ClearList empties the rows without raising it, so the
    // index is checked against the present count.
    if (generation != m_generation || index >= m_list->count())
        return;
    // The conversion to QPixmap waits until here because it belongs on the user-interface thread.
    QIcon icon(QPixmap::fromImage(large));
    icon.addPixmap(QPixmap::fromImage(small));
    m_list->item(index)->setIcon(icon);
}

void CGListView::LoaderDone(int generation)
{
    // A late call from an earlier load must not clear the flag while a newer one is still running.
    if (generation != m_generation)
        return;
    m_bLoading = false;
}

std::vector<int> CGListView::SelectedIndices() const
{
    std::vector<int> indices;
    // Walking the rows gives the indices in ascending order, whatever order they were selected in.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected())
            indices.push_back(row);
    return indices;
}

void CGListView::TakeFocus() { m_list->setFocus(); }

void CGListView::ScrollToTop()
{
    if (m_list->count() > 0)
        m_list->scrollToItem(m_list->item(0));
    m_list->verticalScrollBar()->setValue(0);
}

void CGListView::AddSelection(bool asBackground)
{
    // Templates are not inserted as pictures: they go out as a command, and asBackground has no
    // effect on them.
    if (m_doc.GetKind() == Templates) {
        if (m_commandHandler)
            m_commandHandler(kAddToCurrentPage);
        return;
    }
    if (m_addHandler)
        m_addHandler(m_doc.GetSelectedPaths(), asBackground);
}

void CGListView::OnNextPage()
{
    // The document turns the page and says whether it did; at false nothing is loaded again.
    if (m_doc.NextPage())
        m_doc.Reload(PhotoSearch);
}

void CGListView::OnPreviousPage()
{
    if (m_doc.PreviousPage())
        m_doc.Reload(PhotoSearch);
}

void CGListView::OnFirstPage()
{
    if (m_doc.FirstPage())
        m_doc.Reload(PhotoSearch);
}

void CGListView::OnLastPage()
{
    if (m_doc.LastPage())
        m_doc.Reload(PhotoSearch);
}

void CGListView::ShowContextMenu(const QPoint& position)
{
    // Every command of ContextMenuCommands needs an entry here, since one without a text is
    // silently left out of the menu. The part behind the tab is only shown as the key; it does not
    // set up a shortcut.
    static const std::pair<unsigned, const char*> kTexts[] = { { kAddAsObject, "Add as Object" },
        { kAddAsBackground, "Add as Background" }, { kAddToFavorites, "Add to Favorites" },
        { kOpenFileLocation, "Open File Location" }, { kRemoveFromFavorites, "&Remove from Favorites\tDel" },
        { kDeleteTemplate, "&Delete Template\tDel" }, { kDeleteTemplates, "&Delete Templates\tDel" },
        { kAddToNewPage, "Add to New Page" }, { kAddToCurrentPage, "Add to Current Page" } };
    // What the item does, in the main window's status bar while the pointer rests on it.
    static const std::pair<unsigned, const char*> kPrompts[] = { { kAddAsObject, "Add image as an object" },
        { kAddToNewPage, "Add template as a new page" }, { kAddToCurrentPage, "Add template to a current page" } };
    QMenu menu(this);
    // Without an m_programsOwn callback the selection counts as not built in, so the delete
    // commands stay.
    for (unsigned command : ContextMenuCommands(
             m_doc.GetKind(), static_cast<int>(SelectedIndices().size()), m_programsOwn && m_programsOwn())) {
        if (command == 0) {
            menu.addSeparator();
            continue;
        }
        for (const auto& [id, text] : kTexts)
            if (id == command) {
                QAction* action = menu.addAction(QString::fromLatin1(text));
                for (const auto& [promptId, prompt] : kPrompts)
                    if (promptId == command)
                        action->setStatusTip(QString::fromLatin1(prompt));
                connect(action, &QAction::triggered, this, [this, command] {
                    if (m_commandHandler)
                        m_commandHandler(command);
                });
            }
    }
    // Blocks until the menu closes; the menu and its actions live only for this call.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}
