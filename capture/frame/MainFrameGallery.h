#pragma once
// CMainFrameGallery: what the main window keeps of the gallery: the item model shared by the folder
// tree, the thumbnail list and the gallery window of the document window, the links to those
// views, the gallery flag (whether the gallery column is shown), the photo search client, and the
// work of the main window's gallery commands: pictures onto the page (as objects or as the
// background), templates into the document, favourites, folders and the deletion of templates.

#include "capture/gallery/DirTreeCtrl.h"
#include "capture/gallery/GListView.h"
#include "capture/gallery/GalleryDoc.h"
#include "capture/gallery/SplitFrame.h"

#include <QImage>
#include <QPointer>
#include <QProgressDialog>

#include <functional>
#include <memory>
#include <vector>

class CFlickrClient;
class CGalleryLists;
class CWB2MainFrame;
class CWBDoc;
class IGalleryUserSettings;

class CMainFrameGallery {
public:
    explicit CMainFrameGallery(CWB2MainFrame& frame);
    ~CMainFrameGallery();
    CMainFrameGallery(const CMainFrameGallery&) = delete;
    CMainFrameGallery& operator=(const CMainFrameGallery&) = delete;

    CGalleryDoc& Doc() { return m_doc; }
    CGalleryLists& Lists() { return *m_lists; }
    IGalleryTreeSettings& TreeSettings() { return *m_treeSettings; }
    // The folder tree's options: the default folders, the "linux" switch, the camera folders.
    CDirTreeCtrl::SOptions TreeOptions() const;

    // The document window's gallery views, bound to the model; null pointers when they go.
    void AttachViews(CDirTreeCtrl* tree, CGListView* list, CSplitFrame* window);
    CDirTreeCtrl* Tree() const { return m_tree; }
    CGListView* List() const { return m_list; }
    CSplitFrame* Window() const { return m_window; }

    // The gallery flag: the document window shows its gallery column while it is set.
    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }

    // The lists are read once the window exists (and the device service's shared settings are
    // there when it runs), then written back so older forms move where they belong.
    void LoadSettings();
    void EnsureSettingsLoaded()
    {
        if (!m_loaded)
            LoadSettings();
    }

    // --- the commands' work
    // The kind shown and the number of selected items (0 without a list).
    int ShownKind() const { return m_doc.GetKind(); }
    int SelectedCount() const { return m_list ? m_doc.GetSelectedCount() : 0; }
    bool IsLinuxSwitch() const;
    // Pictures (files, or photo addresses, which are downloaded first) onto the current page of the
    // active document: as objects, or the one picture as the page's background. False when
    // nothing was placed. Photos are downloaded in the background (a progress window with Cancel
    // shows when that takes a moment) and placed when they are there: true then means started.
    bool AddImages(const std::vector<CString>& paths, bool asBackground);
    // Whether photos are being downloaded for the gallery's commands.
    bool IsDownloading() const { return m_downloads->IsRunning(); }
    // A picture in memory (a camera frame) onto the current page in the same two ways.
    bool AddPicture(const QImage& picture, bool asBackground);
    // Templates of the gallery: their pages into the current page, or as new pages.
    bool AddTemplates(const std::vector<CString>& paths, bool asNewPages);
    // The selection into the top favourites folder.
    void AddToFavorites(const std::vector<CString>& paths);
    // Deletes the selected templates after the person confirms.
    void DeleteTemplates();
    // The Delete key in the gallery: the folder with the tree focused, the favourites or templates
    // with the list focused. True when the gallery had the focus.
    bool OnDeleteKey();
    // Whether the keyboard focus is in the gallery's tree or list, and whether Delete has
    // something to remove there (the folder of the tree, the chosen templates or favourites).
    bool HasFocus() const;
    bool CanDeleteWhereFocused() const;

    // The default folder of a kind under the person's documents folder; empty for other kinds.
    static CString DefaultFolder(int kind);
    // The gallery shows templates installed with the program (beside it): the person may use
    // them, not delete them.
    bool ShowsProgramsOwnTemplates() const;
    // Where a page dropped on the gallery's templates is saved: the folder shown when the person
    // may write there, else the person's own template folder (made when missing), never the
    // program's templates installed beside it.
    CString TemplateFolderForSaving() const;
    // Replaces the delete-templates confirmation (tests): true to delete.
    std::function<bool()> confirmDeleteTemplates;

private:
    CWBDoc* ActiveDoc() const;
    void RedrawPage();
    // Photo addresses become downloaded files in the photo folder, in the background; failed
    // downloads drop out. use gets the files (at once when there is nothing to download); false
    // when there is nothing at all.
    bool WithLocalFiles(const std::vector<CString>& paths, std::function<void(const std::vector<CString>&)> use);
    bool PlaceImages(const std::vector<CString>& files, bool asBackground);
    bool SetBackgroundFromBytes(const std::vector<uint8_t>& bytes);

    CWB2MainFrame& m_frame;
    std::unique_ptr<IGalleryUserSettings> m_ownUserSettings;
    std::unique_ptr<CGalleryLists> m_ownLists;
    CGalleryLists* m_lists = nullptr;
    std::unique_ptr<IGalleryTreeSettings> m_treeSettings;
    std::unique_ptr<class IGallerySharedSettings> m_sharedSettings;
    CGalleryDoc m_doc;
    std::unique_ptr<CFlickrClient> m_photoSearch;
    QPointer<CDirTreeCtrl> m_tree;
    QPointer<CGListView> m_list;
    QPointer<CSplitFrame> m_window;
    std::unique_ptr<QObject> m_context; // the download window's connections end with it
    std::unique_ptr<kavro::CThreadCallQueue> m_calls; // where downloaded photos come back
    std::unique_ptr<kavro::CBackgroundCall<std::vector<CString>>> m_downloads; // after the context
    QPointer<QProgressDialog> m_downloadProgress;
    bool m_shown = false;
    bool m_loaded = false;
};
