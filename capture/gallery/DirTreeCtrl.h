#pragma once
// CDirTreeCtrl: the gallery's folder tree. Its top level holds a root per gallery source, the
// second level the folders stored for each source, deeper levels the real sub-folders read as
// they are expanded. Selecting an item tells the gallery model what the thumbnail list shows.
// The selection and the expanded roots are stored when a folder is added or removed and
// restored on every build; files dropped on a favourites folder become favourites there.

#include "capture/gallery/GalleryKind.h"
#include "platform/base/String.h"

#include <QWidget>

#include <functional>
#include <optional>

class CGalleryDoc;
class CGalleryLists;
class QTreeWidget;
class QTreeWidgetItem;

// The program's settings ("Settings" section) the tree keeps its selection in.
class IGalleryTreeSettings {
public:
    virtual ~IGalleryTreeSettings() = default;
    virtual int ReadInt(const char16_t* name, int defaultValue) = 0;
    virtual CString ReadString(const char16_t* name) = 0;
    virtual void WriteInt(const char16_t* name, int value) = 0;
    virtual void WriteString(const char16_t* name, const CString& value) = 0;
};

class CDirTreeCtrl : public QWidget {
public:
    enum Command : unsigned {
        kAddLinkToFolder = 2029,
        kRemoveLinkToFolder = 2028,
        kAddFolder = 2039,
        kRemoveFolder = 2049,
    };
    struct SOptions {
        bool linuxSwitch = false; // only the gallery root
        bool documentCamera = false; // a document camera is there
        CString webResourcesLabel = u"Kavro Web Resources";
        std::function<CString(int kind)> defaultFolder; // the default folder of a kind
        std::function<void()> openEncyclopedia;
        std::function<void()> openWebResources;
        std::function<void(unsigned command)> command; // a context menu command, for the main window
    };

    CDirTreeCtrl(CGalleryLists& lists, IGalleryTreeSettings& settings, SOptions options, QWidget* parent = nullptr);

    void SetGalleryDoc(CGalleryDoc* doc) { m_pGalleryDoc = doc; }
    void BuildTree();
    // After a folder was added or removed.
    void Rebuild() { BuildTree(); }
    void SaveSelection(std::optional<std::pair<int, CString>> newFolder = std::nullopt);
    bool CanRemoveFolder() const;

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* Root(int kind) const;
    int GetItemKind(const QTreeWidgetItem* item) const;
    bool IsRootItem(const QTreeWidgetItem* item) const;
    CString GetItemLabelPath(const QTreeWidgetItem* item) const;
    CString GetTopFolderName(const QTreeWidgetItem* item) const;
    // Selects the item reached from root by the labels of path ("\" between them); false when a
    // label is not found.
    bool SelectLabelPath(const CString& path, QTreeWidgetItem* root, bool expandLast);
    // The context menu's commands for a kind (none for the photo, encyclopaedia and web roots).
    static std::vector<unsigned> ContextMenuCommands(int kind);
    // Files dropped on an item: favourites folders take them as favourites.
    bool DropFiles(QTreeWidgetItem* target, const std::vector<CString>& paths);

private:
    QTreeWidgetItem* AddRoot(int kind, const CString& label, const QIcon& icon);
    void PopulateRoot(QTreeWidgetItem* root);
    void PopulateFavorites(QTreeWidgetItem* folder, int depth);
    void PopulateItem(QTreeWidgetItem* item);
    void RepopulateItem(QTreeWidgetItem* item);
    void OnSelectItem(QTreeWidgetItem* item);
    void OnSelectionChanged();
    void ShowContextMenu(const QPoint& position);

    CGalleryLists& m_lists;
    IGalleryTreeSettings& m_settings;
    SOptions m_options;
    CGalleryDoc* m_pGalleryDoc = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_roots[9] = {};
    CString m_strCurPath;
    bool m_bSuppressSelect = false;
};
