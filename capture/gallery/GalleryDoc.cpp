#include "capture/gallery/GalleryDoc.h"
#include "platform/base/QtString.h"

#include "capture/gallery/GalleryLists.h"
#include "platform/system/DesktopHandler.h"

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

CGalleryDoc::CGalleryDoc(const CGalleryLists* lists)
    : m_lists(lists)
{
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
    if (kind == PhotoSearch && m_window && m_window->SearchFieldText().CompareNoCase(m_strLastSearch) != 0) {
        m_nPage = 0;
        m_nTotal = 0;
    }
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
    m_items.insert(differs, SImgFileInfo { name, {}, {}, {} });
}

void CGalleryDoc::LoadFolder()
{
    m_items.clear();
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
    for (const CGalleryLists::SFavorite& favorite : m_lists->GetFavorites())
        if (favorite.strFolder == m_strPath && IsSupportedImage(favorite.strPath))
            AddItem(favorite.strPath);
}

void CGalleryDoc::LoadPhotoResults()
{
    m_items.clear();
    if (m_strLastSearch.IsEmpty() || !m_photoSearch)
        return;
    const int searchType = m_window ? m_window->SearchType() : 0;
    m_photoSearch->Search(m_strLastSearch, searchType, m_nPage, m_nPageSize, m_items, m_nPageCount, m_nTotal);
    if (m_window)
        m_window->ShowResultRange(m_nPage * m_nPageSize + 1, m_nPageSize * (m_nPage + 1), m_nTotal);
    if (m_nTotal > 0 && m_pListView)
        m_pListView->TakeFocus();
}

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
        const CString page = m_photoSearch->GetPhotoPageUrl(m_items[static_cast<size_t>(index)].strPhotoId);
        if (!page.IsEmpty())
            kavro::OpenWithDesktopHandler(page.ToUtf8());
        return;
    }
    if (GetSelectedCount() != 1)
        return;
    const std::vector<CString>& paths = GetSelectedPaths();
    if (paths.empty())
        return;
    const int slash = paths.front().ReverseFind(u'/');
    if (slash > 0)
        kavro::OpenWithDesktopHandler(paths.front().Left(slash).ToUtf8());
}
