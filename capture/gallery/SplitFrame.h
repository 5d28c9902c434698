#pragma once
// CSplitFrame: the gallery window: a tool bar (add or remove a folder, add the selection as
// objects or as the background), the thumbnail list or, until the photo service's licence is
// accepted, its notice, the size-and-view bar, and for online photos the search bar or the
// accept bar. It carries out the gallery's folder, favourite and template operations.

#include "capture/gallery/GalleryDoc.h"

#include <QWidget>

#include <functional>
#include <optional>

class CDirTreeCtrl;
class CGalleryDialogBar;
class CGalleryDialogBar1;
class CGalleryLists;
class CGListView;
class IGalleryTreeSettings;
class QAction;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QToolBar;

class CSplitFrame : public QWidget, public IGalleryWindowState {
public:
    enum Command : unsigned {
        kStopLoading = 32771,
        kAddAsObject = 32772,
        kAddFolder = 32773,
        kRemoveFolder = 32774,
        kAddAsBackground = 32775,
        kAcceptLicence = 1450,
    };

    CSplitFrame(CGalleryDoc& doc, CGalleryLists& lists, IGalleryTreeSettings& settings, QWidget* parent = nullptr);
    ~CSplitFrame() override;

    void SetTree(CDirTreeCtrl* tree) { m_pTree = tree; }
    void SetLinuxSwitch(bool on) { m_linuxSwitch = on; }
    CGListView* ListView() const { return m_pListView; }
    CGalleryDialogBar* SizeBar() const { return m_sizeBar; }
    CGalleryDialogBar1* SearchBar() const { return m_searchBar; }
    bool IsAcceptBarShown() const;
    bool IsNoticeShown() const;
    QAction* CommandAction(unsigned command) const;
    // Stores the search type and lets go of the model and the settings, which may go before
    // this window.
    void ReleaseModel();
    // Enables the tool bar's commands for the current selection.
    void UpdateCommands();

    // IGalleryWindowState
    void ShowKind(int kind) override { ShowBarsForKind(kind); }
    CString SearchFieldText() const override;
    int SearchType() const override;
    void Relayout() override { }
    void ShowResultRange(int first, int last, int total) override;
    void ShowSearching(bool searching) override;

    void ShowBarsForKind(int kind);
    void ShowAcceptBar(bool show);
    void AcceptLicence();
    void OnThumbnailSize(int position);
    void SetDetailsView(bool details);
    void RunSearch(bool fromHistory);
    // Add or remove a folder; the dialog and the question can be answered by a test.
    void AddFolder();
    void RemoveFolder();
    void RemoveGalleryItems(int kind, const std::vector<CString>& paths, bool ask);
    // 0 not found, -1 unreadable, 2 a folder, 1 a file.
    static int GetPathType(const CString& path);

    // Replaces the add-folder dialog (tests): fills name, location and share, true for OK.
    using FolderAsker = std::function<bool(int mode, CString& name, CString& location, bool& share)>;
    void SetFolderAsker(FolderAsker asker) { m_folderAsker = std::move(asker); }

private:
    CGalleryDoc& m_doc;
    CGalleryLists& m_lists;
    IGalleryTreeSettings& m_settings;
    CDirTreeCtrl* m_pTree = nullptr;
    QToolBar* m_toolBar = nullptr;
    CGalleryDialogBar* m_sizeBar = nullptr;
    CGalleryDialogBar1* m_searchBar = nullptr;
    QWidget* m_acceptBar = nullptr;
    QStackedWidget* m_panes = nullptr;
    CGListView* m_pListView = nullptr;
    QTextBrowser* m_pTextView = nullptr;
    bool m_bPhotoTermsAccepted = false;
    bool m_linuxSwitch = false;
    bool m_modelReleased = false;
    FolderAsker m_folderAsker;
};
