#pragma once
// CGalleryDoc: the items of whatever the gallery's folder tree has selected: the picture and
// movie files of a folder, the favourites of a favourites folder, the templates of a folder, or
// one page of online photo results. One instance is shared by the folder tree, the gallery
// window, the thumbnail list and the photo search.

#include "capture/gallery/GalleryKind.h"
#include "platform/base/String.h"
#include "platform/system/BackgroundCall.h"
#include "platform/system/ThreadCallQueue.h"
#include "platform/ui/Document.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class CGalleryLists;

// One gallery item.
struct SImgFileInfo {
    CString strFile; // file name (folders), full path (favourites) or image address (photos)
    CString strTitle; // photos only
    CString strPhotoId; // photos only
    CString strSpare;
};

// What the model needs of the thumbnail list that shows its items.
class IGalleryItemList {
public:
    virtual ~IGalleryItemList() = default;
    virtual void StopLoader() = 0;
    // Scrolls to the first item and empties the list.
    virtual void Clear() = 0;
    // Starts loading the items of the kind (the loader calls LoadItems).
    virtual void StartLoader(int kind) = 0;
    virtual std::vector<int> SelectedIndices() const = 0;
    virtual void TakeFocus() { }
};

// What the model needs of the gallery window around the list.
class IGalleryWindowState {
public:
    virtual ~IGalleryWindowState() = default;
    virtual void ShowKind(int kind) = 0;
    virtual CString SearchFieldText() const = 0;
    virtual int SearchType() const = 0; // full text or tags only
    virtual void Relayout() = 0;
    // The range of results shown: first and last (1-based) of total.
    virtual void ShowResultRange(int first, int last, int total) = 0;
    // While a photo search runs: the window says so and offers to cancel it.
    virtual void ShowSearching(bool searching) { (void)searching; }
};

// One page of online photo results.
class IPhotoSearch {
public:
    virtual ~IPhotoSearch() = default;
    // Fills items, the page count and the total; false when the search failed. Blocks the
    // calling thread, never the user interface's (CGalleryDoc runs it in the background); a
    // cancel ends the fetch.
    virtual bool Search(const CString& text, int searchType, int page, int pageSize, std::vector<SImgFileInfo>& items,
        int& pageCount, int& total, const kavro::CHelperCancel* cancel)
        = 0;
    // The web page of a photo; empty when there is none. Blocks as Search does.
    virtual CString GetPhotoPageUrl(const CString& photoId, const kavro::CHelperCancel* cancel) = 0;
};

class CGalleryDoc : public CDocument {
public:
    explicit CGalleryDoc(const CGalleryLists* lists = nullptr);
    ~CGalleryDoc() override;

    void SetListView(IGalleryItemList* list) { m_pListView = list; }
    void SetWindowState(IGalleryWindowState* window) { m_window = window; }
    // A search under way with the previous one ends first (and is waited for: it uses it).
    void SetPhotoSearch(IPhotoSearch* search);

    // The folder tree's selection changed.
    void SetFolder(const CString& path, int kind, const CString& name, bool isRoot);
    void Reload(int kind);
    // Called by the list's loader.
    void LoadItems(int kind);

    // A photo search runs in the background; its results fill the list when they come.
    bool IsSearching() const { return m_search->IsRunning(); }
    void CancelPhotoSearch();

    bool NextPage();
    bool PreviousPage();
    bool FirstPage();
    bool LastPage();

    int GetSelectedCount() const;
    int GetSingleSelectedPhotoIndex() const;
    const std::vector<CString>& GetSelectedPaths();
    bool HasCurrentItem() const { return m_nCurItem >= 0 && static_cast<size_t>(m_nCurItem) < m_items.size(); }
    void SetCurrentItem(int index) { m_nCurItem = index; }
    bool CanRemoveFolder() const;
    // Shows the folder of the selected item, or a photo's web page (once the service named it,
    // in the background), with the desktop's handler.
    void OpenFileLocation();

    CString GetFolderPath() const { return m_strPath; }
    CString GetSearchText() const { return m_strLastSearch; }
    int GetKind() const { return m_nKind; }
    const std::vector<SImgFileInfo>& Items() const { return m_items; }
    int Page() const { return m_nPage; }
    int PageCount() const { return m_nPageCount; }
    int Total() const { return m_nTotal; }

    // Picture and movie files the gallery lists, by the last three or four characters.
    static bool IsSupportedImage(const CString& name);
    static bool IsTemplateFile(const CString& name);
    // Puts the name in front of the first item that differs from it, ignoring case.
    void AddItem(const CString& name);

private:
    void LoadFolder();
    void LoadFavorites();
    void LoadPhotoResults();
    void StartPhotoSearch(int searchType);

    struct SPhotoResults {
        CString text;
        int searchType = 0;
        int page = 0;
        int pageSize = 0;
        std::vector<SImgFileInfo> items;
        int pageCount = 1;
        int total = 0;
        bool Answer(const CString& t, int type, int p, int size) const
        {
            return text == t && searchType == type && page == p && pageSize == size;
        }
    };
    std::function<void(std::function<void()>)> PostHere();

    const CGalleryLists* m_lists;
    IGalleryItemList* m_pListView = nullptr;
    IGalleryWindowState* m_window = nullptr;
    IPhotoSearch* m_photoSearch = nullptr;

    int m_nCurItem = -1;
    CString m_strLastSearch;
    bool m_bRootShown = false;
    int m_nKind = NoKind;
    CString m_strPath;
    CString m_strName;
    std::vector<SImgFileInfo> m_items;
    std::vector<CString> m_selectedPaths;
    int m_nPage = 0;
    int m_nPageSize = 50;
    int m_nPageCount = 1;
    int m_nTotal = 500;

    std::optional<SPhotoResults> m_results; // of the last search, until the list takes them
    std::unique_ptr<kavro::CThreadCallQueue> m_context; // where the results come back
    std::unique_ptr<kavro::CBackgroundCall<SPhotoResults>> m_search; // after the context
    std::unique_ptr<kavro::CBackgroundCall<CString>> m_pageLookup; // a photo's web page
};
