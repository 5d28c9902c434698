#pragma once
// CGListView: the gallery's thumbnail list. It shows the items of the gallery model as
// thumbnails (or as a list of names), names first, then the thumbnails one by one from a loader
// job of the program's job system: pictures from their files, movies as a placeholder, online
// photos downloaded. The loader works on its own copy of the items and hands each finished
// thumbnail back to the user-interface thread through the list's call queue, so the model is never
// read while it changes; templates are drawn from their first page in such a call, as only that
// thread reads documents. Selected items are dragged out as a file list, added to the page by
// double-click, or handled through the context menu.

#include "capture/gallery/GalleryDoc.h"
#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QMimeData;

class CGListView : public QWidget, public IGalleryItemList {
public:
    // Commands of the context menu, handled by the main window.
    enum Command : unsigned {
        kAddAsObject = 2016,
        kAddAsBackground = 2036,
        kAddToFavorites = 2018,
        kOpenFileLocation = 2040,
        kRemoveFromFavorites = 2019,
        kDeleteTemplate = 2050,
        kDeleteTemplates = 2056,
        kAddToNewPage = 2017,
        kAddToCurrentPage = 2015,
    };

    explicit CGListView(CGalleryDoc& doc, QWidget* parent = nullptr);
    ~CGListView() override;

    // How pictures the list cannot read itself are made: templates (documents) on the
    // user-interface thread, photos on a worker of the job system.
    using TemplateRenderer = std::function<QImage(const QString& path, QSize cell)>;
    using PhotoDownloader = std::function<bool(const SImgFileInfo& item, QImage& image, int sizeCode)>;
    void SetTemplateRenderer(TemplateRenderer renderer) { m_templateRenderer = std::move(renderer); }
    void SetPhotoDownloader(PhotoDownloader downloader) { m_photoDownloader = std::move(downloader); }
    // The main window adds the selection to the page (as objects or as the background), or runs
    // a command on it.
    void SetAddHandler(std::function<void(const std::vector<CString>& paths, bool asBackground)> handler);
    void SetCommandHandler(std::function<void(unsigned command)> handler);
    // Whether the items shown are the program's own (the templates installed with it), which its
    // menu offers for no deletion.
    void SetProgramsOwnCheck(std::function<bool()> check) { m_programsOwn = std::move(check); }

    void Load(int kind);
    void RefreshIfShowing(int kind);
    void SetThumbnailSize(int size);
    int WaitLoader();
    void ClearList(int count);
    void SetDetailsMode(bool on);
    void AddSelection(bool asBackground);
    void ScrollToTop();
    bool IsLoading() const { return m_bLoading; }

    // The search bar's page buttons.
    void OnNextPage();
    void OnPreviousPage();
    void OnFirstPage();
    void OnLastPage();

    // IGalleryItemList
    void StopLoader() override { WaitLoader(); }
    void Clear() override;
    void StartLoader(int kind) override { Load(kind); }
    std::vector<int> SelectedIndices() const override;
    void TakeFocus() override;
    // Stops the loader and lets go of the model, which may go before this list.
    void ReleaseModel();

    // The large thumbnail cell (shared by every list) and the photo rendition that fits it.
    static QSize LargeCell();
    static int GetPhotoSizeCode();
    // A picture drawn into a cell: kept in proportion and centred on the cell's grey, or stretched
    // over it; "Bad Image" on the cell as it was when there is no picture.
    static void RenderThumbnail(QImage& cell, const QImage* picture, bool keepAspect);
    // The label of an item of a kind.
    static QString ItemLabel(const SImgFileInfo& item, int kind);
    // The context menu's commands for a kind and a selection size, in menu order (0 separator).
    // The program's own templates (builtIn) are offered for no deletion.
    static std::vector<unsigned> ContextMenuCommands(int kind, int selectedCount, bool builtIn = false);
    // The drag payload of paths: a file list for folders, addresses for photos.
    static QMimeData* MakeDragData(const std::vector<CString>& paths);

    QListWidget* List() const { return m_list; }

private:
    void FillItems();
    void RunLoader(const kavro::CJobControl& control, int generation, int kind, const std::vector<SImgFileInfo>& items,
        const QString& folder, QSize cell, int photoSize);
    void SetThumbnail(int generation, int index, const QImage& large, const QImage& small);
    void RenderTemplate(int generation, int index, const QString& path, QSize cell);
    void LoaderDone(int generation);
    void ShowContextMenu(const QPoint& position);

    CGalleryDoc& m_doc;
    QListWidget* m_list = nullptr;
    kavro::CJobSystem::CHandle m_loader;
    // Finished thumbnails on their way to the user-interface thread.
    kavro::CThreadCallQueue m_calls;
    std::atomic<bool> m_bLoading { false };
    int m_generation = 0;
    int m_nThumbSize = -1;
    bool m_detailsMode = false;
    bool m_modelReleased = false;
    TemplateRenderer m_templateRenderer;
    PhotoDownloader m_photoDownloader;
    std::function<void(const std::vector<CString>&, bool)> m_addHandler;
    std::function<void(unsigned)> m_commandHandler;
    std::function<bool()> m_programsOwn;
};
