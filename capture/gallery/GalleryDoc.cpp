/*
 * Keeps the gallery's current items and fills them from a folder, the favourites or an online
 * photo search. SetFolder stores the selection and Reload restarts the list, whose loader comes
 * back through LoadItems to fill m_items. A photo search takes two passes: the first finds no
 * matching results and starts the search in the background; when that ends, m_results is stored
 * and the loader is started again to take it over. The list, the window and the photo search are
 * not owned here and may be null.
 */
#include "capture/gallery/GalleryDoc.h"
#include "platform/base/QtString.h"

#include "capture/gallery/GalleryLists.h"
#include "platform/system/DesktopHandler.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool EndsWithIgnoringCase(const CString& name, const char16_t* ending)
{
    const int length = static_cast<int>(std::char_traits<char16_t>::length(ending));
    return name.GetLength() >= length && name.Right(length).CompareNoCase(ending) == 0;
}

} // namespace

// The member order in the class matters: m_context is created before m_search and m_pageLookup,
// because PostHere takes its pointer.
CGalleryDoc::CGalleryDoc(const CGalleryLists* lists)
    : m_lists(lists)
    , m_context(std::make_unique<kavro::CThreadCallQueue>())
    , m_search(std::make_unique<kavro::CBackgroundCall<SPhotoResults>>(PostHere()))
    , m_pageLookup(std::make_unique<kavro::CBackgroundCall<CString>>(PostHere()))
{
}

// The returned function holds a plain pointer to the queue, so whatever keeps it must go before
// m_context does.
std::function<void(std::function<void()>)> CGalleryDoc::PostHere()
{
    // Our own queue, not Qt's: the thread checker sees the hand-over under its lock.
    return [context = m_context.get()](std::function<void()> call) { context->Post(std::move(call)); };
}

void CGalleryDoc::SetPhotoSearch(IPhotoSearch* search)
{
    if (search == m_photoSearch)
        return;
    if (m_search->IsRunning() && m_window)
        m_window->ShowSearching(false);
    // What runs with the old one ends, and is waited for, before it may go.
    m_search = std::make_unique<kavro::CBackgroundCall<SPhotoResults>>(PostHere());
    m_pageLookup = std::make_unique<kavro::CBackgroundCall<CString>>(PostHere());
    m_photoSearch = search;
}

// The background work ends first: it may still use the photo search the document was given.
CGalleryDoc::~CGalleryDoc()
{
    m_search.reset();
    m_pageLookup.reset();
}

bool CGalleryDoc::IsSupportedImage(const CString& name)
{
    static const char16_t* const kThree[]
        = { u"bmp", u"gif", u"jpg", u"tif", u"png", u"mng", u"jng", u"ico", u"wmf", u"emf", u"swf", u"flv" };
    static const char16_t* const kFour[] = { u"jpeg", u"tiff", u"wbmp" };
    return std::any_of(
               std::begin(kThree), std::end(kThree), [&](const char16_t* e) { return EndsWithIgnoringCase(name, e); })
        || std::any_of(
            std::begin(kFour), std::end(kFour), [&](const char16_t* e) { return EndsWithIgnoringCase(name, e); });
}

bool CGalleryDoc::IsTemplateFile(const CString& name) { return EndsWithIgnoringCase(name, u"tsb"); }

void CGalleryDoc::SetFolder(const CString& path, int kind, const CString& name, bool isRoot)
{
    // Stored before Reload, since the load it starts reads the path and kind from these members.
    m_strPath = path;
    m_nKind = kind;
    m_strName = name;
    m_bRootShown = isRoot;
    if (m_window)
        m_window->ShowKind(kind);
    Reload(kind);
}

void CGalleryDoc::Reload(int kind)
{
    if (!m_pListView)
        return;
    // New search text starts again at the first page. The test ignores case, and with the same
    // text the page stays, so a reload after NextPage loads that next page.
    if (kind == PhotoSearch && m_window && m_window->SearchFieldText().CompareNoCase(m_strLastSearch) != 0) {
        m_nPage = 0;
        m_nTotal = 0;
    }
    if (kind != PhotoSearch)
        CancelPhotoSearch();
    // The loader stops before the list is emptied, and the search text is stored before it starts
    // again, because LoadPhotoResults reads m_strLastSearch.
    m_pListView->StopLoader();
    m_pListView->Clear();
    if (m_window) {
        m_window->Relayout();
        if (kind == PhotoSearch)
            m_strLastSearch = m_window->SearchFieldText();
    }
    m_pListView->StartLoader(kind);
    m_nCurItem = -1;
}

void CGalleryDoc::LoadItems(int kind)
{
    if (kind == Favorites)
        LoadFavorites();
    else if (kind == PhotoSearch)
        LoadPhotoResults();
    else
        LoadFolder();
}

void CGalleryDoc::AddItem(const CString& name)
{
    // The name keeps its letters: file names here tell upper from lower case.
    const auto differs = std::find_if(m_items.begin(), m_items.end(),
        [&name](const SImgFileInfo& item) { return item.strFile.CompareNoCase(name) != 0; });
    // Adding a and then b gives b, a. Adding A to a list of just a finds no item that differs, so
    // it goes to the end; equal names are not dropped.
    m_items.insert(differs, SImgFileInfo { name, {}, {}, {} });
}

void CGalleryDoc::LoadFolder()
{
    m_items.clear();
    // QDir takes an empty path as the current directory, so that case is ruled out first and the
    // list stays empty.
    if (m_nKind == NoKind || m_strPath.IsEmpty())
        return;
    const QDir folder(ToQString(m_strPath));
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        const CString name = FromQString(entry.fileName());
        if (m_nKind == Templates ? IsTemplateFile(name) : IsSupportedImage(name))
            AddItem(name);
    }
}

void CGalleryDoc::LoadFavorites()
{
    m_items.clear();
    if (!m_lists)
        return;
    // m_strPath names the favourites folder here. Each item gets the favourite's own path, so
    // GetSelectedPaths puts no folder in front of it.
    for (const CGalleryLists::SFavorite& favorite : m_lists->GetFavorites())
        if (favorite.strFolder == m_strPath && IsSupportedImage(favorite.strPath))
            AddItem(favorite.strPath);
}

void CGalleryDoc::LoadPhotoResults()
{
    m_items.clear();
    if (m_strLastSearch.IsEmpty() || !m_photoSearch) {
        CancelPhotoSearch();
        return;
    }
    const int searchType = m_window ? m_window->SearchType() : 0;
    // Results count only if text, type, page and page size all still match. A failed search still
    // carries its query, so it is taken here as an empty page and does not start the same search
    // again.
    if (!m_results || !m_results->Answer(m_strLastSearch, searchType, m_nPage, m_nPageSize)) {
        StartPhotoSearch(searchType);
        return;
    }
    m_items = std::move(m_results->items);
    m_nPageCount = m_results->pageCount;
    m_nTotal = m_results->total;
    m_results.reset();
    // Pages count from 0 and the range from 1: page 2 with 50 per page gives 101 to 150.
    if (m_window)
        m_window->ShowResultRange(m_nPage * m_nPageSize + 1, m_nPageSize * (m_nPage + 1), m_nTotal);
    if (m_nTotal > 0 && m_pListView)
        m_pListView->TakeFocus();
}

void CGalleryDoc::StartPhotoSearch(int searchType)
{
    // The worker gets a copy of the query, so it does not read the document's members, which may
    // change meanwhile.
    SPhotoResults query { m_strLastSearch, searchType, m_nPage, m_nPageSize, {}, m_nPageCount, m_nTotal };
    IPhotoSearch* search = m_photoSearch;
    if (m_window)
        m_window->ShowSearching(true);
    m_search->Start(
        [search, query](const kavro::CHelperCancel& cancel) {
            SPhotoResults results = query;
            // A failed search leaves the counts as they were; its items stay empty.
            search->Search(results.text, results.searchType, results.page, results.pageSize, results.items,
                results.pageCount, results.total, &cancel);
            return results;
        },
        [this](SPhotoResults results) {
            if (m_window)
                m_window->ShowSearching(false);
            // Stored before StartLoader, as LoadPhotoResults looks for it there. If another kind
            // is selected by now, the list is not started.
            m_results = std::move(results);
            // The list loads again and takes the results, with their thumbnails.
            if (m_nKind == PhotoSearch && m_pListView)
                m_pListView->StartLoader(PhotoSearch);
        });
}

void CGalleryDoc::CancelPhotoSearch()
{
    if (!m_search->IsRunning())
        return;
    m_search->Cancel();
    if (m_window)
        m_window->ShowSearching(false);
}

// Pages run from 0 to m_nPageCount - 1. True means the page changed; the items stay as they are
// until a reload. With 3 pages, page 1 moves to 2, and from 2 the answer is false.
bool CGalleryDoc::NextPage()
{
    if (m_nPage < m_nPageCount - 1) {
        ++m_nPage;
        return true;
    }
    m_nPage = m_nPageCount - 1;
    return false;
}

bool CGalleryDoc::PreviousPage()
{
    if (m_nPage < 1) {
        m_nPage = 0;
        return false;
    }
    --m_nPage;
    return true;
}

bool CGalleryDoc::FirstPage()
{
    if (m_nPage == 0)
        return false;
    m_nPage = 0;
    return true;
}

bool CGalleryDoc::LastPage()
{
    const bool changed = m_nPage < m_nPageCount - 1;
    m_nPage = m_nPageCount - 1;
    return changed;
}

int CGalleryDoc::GetSelectedCount() const
{
    return m_pListView ? static_cast<int>(m_pListView->SelectedIndices().size()) : 0;
}

int CGalleryDoc::GetSingleSelectedPhotoIndex() const
{
    if (m_nKind != PhotoSearch || !m_pListView)
        return -1;
    const std::vector<int> selected = m_pListView->SelectedIndices();
    return selected.size() == 1 ? selected.front() : -1;
}

// The result is the member m_selectedPaths, rebuilt by each call, so a caller that wants to keep
// it must copy it. Indices outside the items are skipped.
const std::vector<CString>& CGalleryDoc::GetSelectedPaths()
{
    m_selectedPaths.clear();
    if (m_nKind == NoKind || !m_pListView)
        return m_selectedPaths;
    for (int index : m_pListView->SelectedIndices()) {
        if (index < 0 || static_cast<size_t>(index) >= m_items.size())
            continue;
        const SImgFileInfo& item = m_items[static_cast<size_t>(index)];
        if (m_nKind == Favorites || m_nKind == PhotoSearch) {
            m_selectedPaths.push_back(item.strFile);
        } else {
            CString path = m_strPath;
            // Adds a slash only where it is missing: /pics gives /pics/a.jpg, and / gives /a.jpg.
            if (path.IsEmpty() || path[path.GetLength() - 1] != u'/')
                path += u'/';
            m_selectedPaths.push_back(path + item.strFile);
        }
    }
    return m_selectedPaths;
}

bool CGalleryDoc::CanRemoveFolder() const
{
    if (m_bRootShown || m_strName.IsEmpty())
        return false;
    // The first folder listed for a kind cannot be removed; it is matched by name alone.
    // Favourites folders are exempt.
    if (m_nKind != Favorites && m_lists) {
        const CString* first = m_lists->GetImageDirName(m_nKind, 0);
        if (first && *first == m_strName)
            return false;
    }
    return true;
}

void CGalleryDoc::OpenFileLocation()
{
    if (m_nKind == PhotoSearch) {
        const int index = GetSingleSelectedPhotoIndex();
        if (index < 0 || m_items[static_cast<size_t>(index)].strPhotoId.IsEmpty() || !m_photoSearch)
            return;
        IPhotoSearch* search = m_photoSearch;
        // The id is copied, since m_items may be loaded anew before the lookup runs.
        m_pageLookup->Start([search, id = m_items[static_cast<size_t>(index)].strPhotoId](
                                const kavro::CHelperCancel& cancel) { return search->GetPhotoPageUrl(id, &cancel); },
            [](CString page) {
                if (!page.IsEmpty())
                    kavro::OpenWithDesktopHandler(page.ToUtf8(), [page](const QString& why) {
                        AfxMessageBox(CString(u"The photo's web page could not be opened: ")
                                + CString(why.toStdU16String()) + CString(u"\n\n") + page,
                            MB_OK | MB_ICONWARNING);
                    });
            });
        return;
    }
    if (GetSelectedCount() != 1)
        return;
    const std::vector<CString>& paths = GetSelectedPaths();
    if (paths.empty())
        return;
    const int slash = paths.front().ReverseFind(u'/');
    // Cut at the last slash: /pics/cats/a.jpg opens /pics/cats. A file directly under / has its
    // slash at 0, and nothing is opened.
    if (slash > 0) {
        const CString folder = paths.front().Left(slash);
        kavro::OpenWithDesktopHandler(folder.ToUtf8(), [folder](const QString& why) {
            AfxMessageBox(CString(u"The folder could not be opened: ") + CString(why.toStdU16String())
                    + CString(u"\n\n") + folder,
                MB_OK | MB_ICONWARNING);
        });
    }
}
