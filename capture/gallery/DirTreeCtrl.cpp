/*
 * Builds a tree of gallery folders in which items carry a folder path and a mark telling whether
 * their children were read. BuildTree makes the roots, fills them, expands them as the settings
 * say and then selects the stored label path. A selection runs through OnSelectionChanged and
 * OnSelectItem, which work out a folder and hand it to the gallery document. Labels are more than
 * display text: they form the stored path, link favourites to their parents and tell the link
 * roots apart. SaveSelection has to run before Rebuild for the new tree to open at the same place.
 */
#include "capture/gallery/DirTreeCtrl.h"
#include "platform/base/QtString.h"

#include "capture/gallery/GalleryDoc.h"
#include "capture/gallery/GalleryLists.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kRoleKind = Qt::UserRole; // roots only
constexpr int kRolePath = Qt::UserRole + 1; // the folder shown; empty for none
// True once the children were read, or when there is nothing to read.
constexpr int kRolePopulated = Qt::UserRole + 2;
// Bounds the recursion of PopulateFavorites: a folder 32 levels below the root stays without
// children.
constexpr int kMaxFavoriteDepth = 32;
// GetItemKind looks at the item and up to 50 ancestors, which leaves room for the 32 levels of
// favourites. An item further from its root counts as NoKind.
constexpr int kMaxParentSteps = 50;

// SaveSelection writes these texts into the stored path and SelectLabelPath compares them exactly,
// so a changed label makes paths stored earlier fail to match.
const char16_t* const kGalleryLabel = u"Gallery";
const char16_t* const kFavoritesLabel = u"Favorites";
const char16_t* const kTemplatesLabel = u"Templates";
const char16_t* const kPhotoLabel = u"Flickr";
const char16_t* const kEncyclopediaLabel = u"Encyclop\u00e6dia Britannica";
const char16_t* const kEncyclopediaContentLabel = u"Encyclop\u00e6dia Britannica Content";
const char16_t* const kDocumentCameraLabel = u"Document Camera";

// Decides only whether a folder gets an expand arrow. Sub-folders that cannot be read do not
// count.
bool HasSubFolders(const QString& path)
{
    return !QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable).isEmpty();
}

QIcon StandardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// Drops arrive on the tree's items; favourites folders take them.
class CFolderTreeWidget : public QTreeWidget {
public:
    CFolderTreeWidget(CDirTreeCtrl& owner, QWidget* parent)
        : QTreeWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    QStringList mimeTypes() const override { return { QStringLiteral("text/uri-list") }; }
    // Copy is the only action offered, so a drag source is not told that its files were moved
    // away.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data, Qt::DropAction) override
    {
        // Web addresses and local paths longer than 4096 characters are left out. If nothing
        // remains, DropFiles gets an empty list and refuses the drop.
        std::vector<CString> paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && url.toLocalFile().size() <= 4096)
                paths.push_back(FromQString(url.toLocalFile()));
        return m_owner.DropFiles(parent, paths);
    }

private:
    CDirTreeCtrl& m_owner;
};

} // namespace

CDirTreeCtrl::CDirTreeCtrl(CGalleryLists& lists, IGalleryTreeSettings& settings, SOptions options, QWidget* parent)
    : QWidget(parent)
    , m_lists(lists)
    , m_settings(settings)
    , m_options(std::move(options))
{
    m_tree = new CFolderTreeWidget(*this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAcceptDrops(true);
    m_tree->setDragDropMode(QAbstractItemView::DropOnly);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDirTreeCtrl::OnSelectionChanged);
    // Reads a folder when it is first expanded. The mark keeps one that was read and found empty
    // from being read again.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 0 && !item->data(0, kRolePopulated).toBool()) {
            if (IsRootItem(item))
                PopulateRoot(item);
            else
                PopulateItem(item);
        }
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CDirTreeCtrl::ShowContextMenu);
}

// The array has nine slots and kinds 1 to 8 use them; any other number gives null instead of
// reading outside it.
QTreeWidgetItem* CDirTreeCtrl::Root(int kind) const { return kind >= 1 && kind <= 8 ? m_roots[kind] : nullptr; }

bool CDirTreeCtrl::IsRootItem(const QTreeWidgetItem* item) const
{
    // The null test matters: roots that were not built are null in the array, so a null item would
    // otherwise match one of them.
    return item && std::find(std::begin(m_roots), std::end(m_roots), item) != std::end(m_roots);
}

// Walks up from the item itself, since only roots carry a kind. Null gives NoKind.
int CDirTreeCtrl::GetItemKind(const QTreeWidgetItem* item) const
{
    for (int step = 0; item && step <= kMaxParentSteps; ++step, item = item->parent())
        if (IsRootItem(item))
            return item->data(0, kRoleKind).toInt();
    return NoKind;
}

// Joins the labels from the root down: "Gallery", "Trips" and "Lake" give "Gallery\Trips\Lake",
// the form SelectLabelPath takes apart again.
CString CDirTreeCtrl::GetItemLabelPath(const QTreeWidgetItem* item) const
{
    QStringList labels;
    for (; item; item = item->parent())
        labels.prepend(item->text(0));
    QString path;
    for (const QString& label : labels) {
        if (!path.isEmpty() && !path.endsWith(u'\\'))
            path += u'\\';
        path += label;
    }
    return FromQString(path);
}

// Climbs until the parent is a root: for Gallery\Trips\Lake the result is "Trips". Null and the
// roots themselves give an empty string.
CString CDirTreeCtrl::GetTopFolderName(const QTreeWidgetItem* item) const
{
    if (!item || IsRootItem(item))
        return {};
    while (item->parent() && !IsRootItem(item->parent()))
        item = item->parent();
    return FromQString(item->text(0));
}

// Creates the root of a kind once; a second call returns the one already there and ignores the new
// label and icon.
QTreeWidgetItem* CDirTreeCtrl::AddRoot(int kind, const CString& label, const QIcon& icon)
{
    if (m_roots[kind])
        return m_roots[kind];
    auto* root = new QTreeWidgetItem(m_tree, { ToQString(label) });
    root->setIcon(0, icon);
    root->setData(0, kRoleKind, kind);
    // Roots that hold folders show an arrow even while they have no children, so they can be
    // expanded and filled on demand.
    if (kind != PhotoSearch && kind != EncyclopediaLink && kind != WebResourcesLink)
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_roots[kind] = root;
    return root;
}

void CDirTreeCtrl::BuildTree()
{
    // Clearing and refilling can change the selection, and these passing states must not reach the
    // gallery document or open a link.
    m_bSuppressSelect = true;
    m_tree->clear();
    // clear() has deleted the items. AddRoot would hand back a dangling pointer if the old ones
    // stayed here.
    std::fill(std::begin(m_roots), std::end(m_roots), nullptr);
    AddRoot(GalleryFolders, kGalleryLabel, StandardIcon(QStyle::SP_DirHomeIcon));
    if (!m_options.linuxSwitch) {
        AddRoot(Favorites, kFavoritesLabel, StandardIcon(QStyle::SP_DialogYesButton));
        AddRoot(Templates, kTemplatesLabel, StandardIcon(QStyle::SP_FileDialogDetailedView));
        AddRoot(PhotoSearch, kPhotoLabel, StandardIcon(QStyle::SP_DriveNetIcon));
        AddRoot(EncyclopediaLink, kEncyclopediaLabel, StandardIcon(QStyle::SP_FileDialogInfoView));
        AddRoot(EncyclopediaContent, kEncyclopediaContentLabel, StandardIcon(QStyle::SP_DirIcon));
        AddRoot(WebResourcesLink, m_options.webResourcesLabel, StandardIcon(QStyle::SP_BrowserReload));
        if (m_options.documentCamera)
            AddRoot(DocumentCamera, kDocumentCameraLabel, StandardIcon(QStyle::SP_ComputerIcon));
    }

    int storedKind = m_settings.ReadInt(u"GalleriesSelRoot", 0);
    // Selecting one of these roots opens its target, which building the tree must not do, so
    // Gallery takes its place.
    if (storedKind == EncyclopediaLink || storedKind == WebResourcesLink)
        storedKind = GalleryFolders;
    const CString storedPath = m_settings.ReadString(u"GalleriesSelPath");
    const struct {
        int kind;
        const char16_t* setting;
    } kRestored[] = { { GalleryFolders, u"GalleriesGallExpanded" }, { Favorites, u"GalleriesFavExpanded" },
        { Templates, u"GalleriesTemplExpanded" }, { EncyclopediaContent, u"GalleriesBritannicaContentExpanded" },
        { DocumentCamera, u"GalleriesDocCamExpanded" } };
    // Each root is filled before it is expanded, so the expand handler finds it read and leaves it
    // alone. Without a stored value the default of 1 opens it.
    for (const auto& restored : kRestored) {
        QTreeWidgetItem* root = m_roots[restored.kind];
        if (!root)
            continue;
        RepopulateItem(root);
        root->setExpanded(m_settings.ReadInt(restored.setting, 1) != 0);
    }
    QTreeWidgetItem* root = storedKind >= 2 && storedKind <= 8 ? m_roots[storedKind] : m_roots[GalleryFolders];
    // Selections count again from here, because the one made next has to tell the gallery document
    // which folder to show.
    m_bSuppressSelect = false;
    if (root)
        SelectLabelPath(storedPath, root, m_settings.ReadInt(u"GalleriesPathLastExpanded", 1) != 0);
}

// Reads an item's children afresh. takeChildren only detaches the old ones, so they are deleted
// here, and pointers to them are invalid afterwards.
void CDirTreeCtrl::RepopulateItem(QTreeWidgetItem* item)
{
    qDeleteAll(item->takeChildren());
    item->setData(0, kRolePopulated, false);
    if (IsRootItem(item))
        PopulateRoot(item);
    else
        PopulateItem(item);
}

// Fills a root's second level from the stored lists. Favourites are nested by name and go their
// own way; the other kinds name real folders.
void CDirTreeCtrl::PopulateRoot(QTreeWidgetItem* root)
{
    const int kind = root->data(0, kRoleKind).toInt();
    root->setData(0, kRolePopulated, true);
    if (kind == Favorites) {
        PopulateFavorites(root, 0);
        return;
    }
    for (int i = 0; i < m_lists.GetImageDirCount(kind); ++i) {
        const CString& path = *m_lists.GetImageDirPath(kind, i);
        if (path.IsEmpty())
            continue;
        // The item is made before the folder is checked, so a missing or unreadable folder stays
        // visible, with a warning icon. It keeps no path, and selecting it passes an empty one on.
        auto* item = new QTreeWidgetItem(root, { ToQString(*m_lists.GetImageDirName(kind, i)) });
        const QFileInfo folder(ToQString(path));
        if (!folder.isDir() || !folder.isReadable() || !QDir(folder.filePath()).isReadable()) {
            item->setIcon(0, StandardIcon(QStyle::SP_MessageBoxWarning));
            item->setData(0, kRolePopulated, true); // nothing to read below a missing folder
            continue;
        }
        item->setIcon(
            0, StandardIcon(m_lists.IsImageDirShared(kind, i) ? QStyle::SP_DriveNetIcon : QStyle::SP_DirIcon));
        // PopulateItem reads the path from the item, so it has to be set first.
        item->setData(0, kRolePath, folder.absoluteFilePath());
        PopulateItem(item);
    }
}

// Favourites folders link to their parent by its name. A folder named like the one it sits in
// (ignoring case) would find itself again without end: such a link is not followed, and the
// depth is bounded besides.
void CDirTreeCtrl::PopulateFavorites(QTreeWidgetItem* folder, int depth)
{
    folder->setData(0, kRolePopulated, true);
    if (depth >= kMaxFavoriteDepth)
        return;
    const QString parentLabel = folder->text(0);
    // Entries directly under the root name "Favorites" as their parent. An entry "Oaks" with the
    // parent "Trees" goes under every folder labelled "Trees", whatever the case of the letters.
    const QString parentPath = IsRootItem(folder) ? QString::fromStdU16String(kFavoritesLabel) : parentLabel;
    for (int i = 0; i < m_lists.GetImageDirCount(Favorites); ++i) {
        const QString name = ToQString(*m_lists.GetImageDirName(Favorites, i));
        if (ToQString(*m_lists.GetImageDirPath(Favorites, i)).compare(parentPath, Qt::CaseInsensitive) != 0)
            continue;
        bool loops = false;
        // Compares the name with the folder and its ancestors below the root. With "A" under the
        // root, "B" in "A" and "A" in "B", the branch ends at "B", because a second "A" is
        // refused.
        for (const QTreeWidgetItem* up = folder; up && !loops; up = up->parent())
            loops = !IsRootItem(up) && up->text(0).compare(name, Qt::CaseInsensitive) == 0;
        if (loops || (!IsRootItem(folder) && name.compare(parentLabel, Qt::CaseInsensitive) == 0))
            continue;
        auto* item = new QTreeWidgetItem(folder, { name });
        item->setIcon(0, StandardIcon(QStyle::SP_DirIcon));
        PopulateFavorites(item, depth + 1);
    }
}

// Reads one level of real sub-folders and only probes each child for folders of its own, so a deep
// tree is read a level at a time.
void CDirTreeCtrl::PopulateItem(QTreeWidgetItem* item)
{
    item->setData(0, kRolePopulated, true);
    const QString path = item->data(0, kRolePath).toString();
    if (path.isEmpty() || GetItemKind(item) == Favorites)
        return;
    QDir folder(path);
    const QFileInfoList children
        = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& child : children) {
        auto* entry = new QTreeWidgetItem(item, { child.fileName() });
        entry->setIcon(0, StandardIcon(QStyle::SP_DirIcon));
        entry->setData(0, kRolePath, child.absoluteFilePath());
        // A child with sub-folders gets an arrow although it has no items yet; opening it reads
        // them. One without is marked as read at once.
        if (HasSubFolders(child.absoluteFilePath()))
            entry->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        else
            entry->setData(0, kRolePopulated, true);
    }
    // Replaces the arrow set in advance: a folder whose sub-folders have gone since it was probed
    // loses it.
    item->setChildIndicatorPolicy(
        children.isEmpty() ? QTreeWidgetItem::DontShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Follows the path label by label, expanding the items passed on the way. An empty path selects
// the root itself.
bool CDirTreeCtrl::SelectLabelPath(const CString& path, QTreeWidgetItem* root, bool expandLast)
{
    if (!root)
        return false;
    const QStringList labels = ToQString(path).split(u'\\', Qt::SkipEmptyParts);
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < labels.size(); ++i) {
        QTreeWidgetItem* found = nullptr;
        if (!match) {
            // The first label among the root and the items after it on its level.
            for (int row = m_tree->indexOfTopLevelItem(root); row >= 0 && row < m_tree->topLevelItemCount() && !found;
                 ++row)
                if (m_tree->topLevelItem(row)->text(0) == labels[i])
                    found = m_tree->topLevelItem(row);
        } else {
            // The path may lead below what was read so far, so an unread item is read before its
            // children are compared.
            if (match->childCount() == 0 && !match->data(0, kRolePopulated).toBool())
                PopulateItem(match);
            // The deepest item reached is selected and counts as success. A label missing among
            // existing children gives false instead and leaves the selection alone.
            if (match->childCount() == 0) {
                m_tree->setCurrentItem(match); // no children although labels remain
                return true;
            }
            for (int c = 0; c < match->childCount() && !found; ++c)
                if (match->child(c)->text(0) == labels[i])
                    found = match->child(c);
        }
        if (!found)
            return false;
        match = found;
        if (i + 1 < labels.size() || expandLast)
            match->setExpanded(true);
    }
    if (!match) {
        match = root;
        if (expandLast)
            match->setExpanded(true);
    }
    m_tree->setCurrentItem(match);
    return true;
}

void CDirTreeCtrl::OnSelectionChanged()
{
    if (m_bSuppressSelect)
        return;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    OnSelectItem(selected.front());
    // For the link roots OnSelectItem has just set m_strCurPath to the label, which these
    // comparisons rely on.
    if (m_strCurPath == CString(kEncyclopediaLabel)) {
        if (m_options.openEncyclopedia)
            m_options.openEncyclopedia();
        // This calls the handler again, now for the Gallery root. It also frees the link, so that
        // picking it once more is a new selection.
        m_tree->setCurrentItem(m_roots[GalleryFolders]);
    } else if (m_strCurPath == m_options.webResourcesLabel) {
        if (m_options.openWebResources)
            m_options.openWebResources();
        m_tree->setCurrentItem(m_roots[GalleryFolders]);
    }
}

// Favourites and link roots pass their label, three other roots ask for a default folder, and the
// rest use the path kept on the item. The Gallery root has no path, so it passes an empty one.
void CDirTreeCtrl::OnSelectItem(QTreeWidgetItem* item)
{
    const int kind = GetItemKind(item);
    if (kind == NoKind)
        return;
    const bool root = IsRootItem(item);
    CString path;
    if (kind == Favorites || kind == PhotoSearch || kind == EncyclopediaLink || kind == WebResourcesLink)
        path = FromQString(item->text(0));
    else if (root && (kind == Templates || kind == DocumentCamera || kind == EncyclopediaContent))
        path = m_options.defaultFolder ? m_options.defaultFolder(kind) : CString();
    else
        path = FromQString(item->data(0, kRolePath).toString());
    m_strCurPath = path;
    if (m_pGalleryDoc)
        m_pGalleryDoc->SetFolder(path, kind, GetTopFolderName(item), root);
}

bool CDirTreeCtrl::CanRemoveFolder() const { return m_pGalleryDoc && m_pGalleryDoc->CanRemoveFolder(); }

std::vector<unsigned> CDirTreeCtrl::ContextMenuCommands(int kind)
{
    if (kind == NoKind || kind == PhotoSearch || kind == EncyclopediaLink || kind == EncyclopediaContent
        || kind == WebResourcesLink)
        return {};
    if (kind == Favorites)
        return { kAddFolder, kRemoveFolder };
    return { kAddLinkToFolder, kRemoveLinkToFolder };
}

void CDirTreeCtrl::ShowContextMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_tree->itemAt(position);
    // The kind shown at present decides first: while it has no commands, a click on an item of
    // another kind opens no menu either.
    if (m_pGalleryDoc && ContextMenuCommands(m_pGalleryDoc->GetKind()).empty())
        return;
    // A command is passed on as a bare number without an item, so the clicked item is made the
    // current one before the menu opens.
    if (item && item != m_tree->currentItem())
        m_tree->setCurrentItem(item);
    const std::vector<unsigned> commands = ContextMenuCommands(GetItemKind(m_tree->currentItem()));
    if (commands.empty())
        return;
    QMenu menu(this);
    for (unsigned command : commands) {
        const char* text = command == kAddLinkToFolder ? "Add Link to Folder"
            : command == kRemoveLinkToFolder           ? "Remove Link to Folder"
            : command == kAddFolder                    ? "Add Folder"
                                                       : "Remove Folder";
        QAction* action = menu.addAction(QString::fromLatin1(text));
        // The command is captured by value, because the loop variable is gone when an entry is
        // picked.
        connect(action, &QAction::triggered, this, [this, command] {
            if (m_options.command)
                m_options.command(command);
        });
    }
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

// Hands each file to the lists with the target's label as its new folder. False tells Qt that the
// drop was not taken.
bool CDirTreeCtrl::DropFiles(QTreeWidgetItem* target, const std::vector<CString>& paths)
{
    if (!target || GetItemKind(target) != Favorites || paths.empty())
        return false;
    const CString folder = FromQString(target->text(0));
    for (const CString& path : paths)
        m_lists.MoveFavorite(path, folder);
    // The thumbnail list needs reading again only while it shows favourites.
    if (m_pGalleryDoc && m_pGalleryDoc->GetKind() == Favorites)
        m_pGalleryDoc->Reload(Favorites);
    return true;
}

// Stores the state that BuildTree restores. With newFolder, a kind and a name, the next build
// opens at that folder instead of the current item.
void CDirTreeCtrl::SaveSelection(std::optional<std::pair<int, CString>> newFolder)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    int kind = GetItemKind(item);
    // Nothing is written without a current item, even when newFolder is given, so the earlier
    // settings stay.
    if (!item || kind == NoKind)
        return;
    CString path = GetItemLabelPath(item);
    if (kind == EncyclopediaLink || kind == WebResourcesLink) {
        path = kGalleryLabel;
        kind = GalleryFolders;
    }
    CString folderName = FromQString(item->text(0));
    if (newFolder) {
        kind = newFolder->first;
        folderName = newFolder->second;
        // Favourites nest, so the new name goes under the current item. The other kinds keep
        // theirs directly under the root: Templates with "Forms" gives "Templates\Forms".
        switch (kind) {
        case GalleryFolders:
            path = CString(kGalleryLabel) + u"\\" + folderName;
            break;
        case Favorites:
            path = GetItemLabelPath(item) + u"\\" + folderName;
            break;
        case Templates:
            path = CString(kTemplatesLabel) + u"\\" + folderName;
            break;
        case DocumentCamera:
            path = CString(kDocumentCameraLabel) + u"\\" + folderName;
            break;
        case EncyclopediaContent:
            path = CString(kEncyclopediaContentLabel) + u"\\" + folderName;
            break;
        default:
            break;
        }
    }
    m_settings.WriteString(u"GalleriesSelPath", path);
    m_settings.WriteString(u"GalleriesSelFolder", folderName);
    m_settings.WriteInt(u"GalleriesSelRoot", kind);
    // The root of the new folder counts as expanded even if it is closed now. BuildTree only tests
    // for non-zero, so 1 and 32 mean the same to it.
    auto expanded = [&](int rootKind) {
        if (newFolder && newFolder->first == rootKind)
            return 1;
        return m_roots[rootKind] && m_roots[rootKind]->isExpanded() ? 32 : 0;
    };
    m_settings.WriteInt(u"GalleriesGallExpanded", expanded(GalleryFolders));
    m_settings.WriteInt(u"GalleriesFavExpanded", expanded(Favorites));
    m_settings.WriteInt(u"GalleriesTemplExpanded", expanded(Templates));
    m_settings.WriteInt(u"GalleriesPathLastExpanded", item->isExpanded() ? 32 : 0);
    m_settings.WriteInt(u"GalleriesDocCamExpanded", expanded(DocumentCamera));
    m_settings.WriteInt(u"GalleriesBritannicaContentExpanded", expanded(EncyclopediaContent));
}
