// CWBApp: the gallery's folder lists, favourites and search history.

#include "capture/app/WBApp.h"
#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/gallery/GalleryDialogBar1.h"
#include "capture/gallery/SplitFrame.h"

namespace {

// Answers the gallery's lookups by kind and index from m_galleryLists, and stores the search bar's
// type in the gallery profile. A kind outside the five accepted here gets a count of 0 or a null
// pointer without the lists being asked. The favourites lookups test the index themselves; the
// folder name and path lookups pass it on to the lists.
bool HasFolderList(int kind)
{
    return kind == GalleryFolders || kind == Favorites || kind == Templates || kind == DocumentCamera
        || kind == EncyclopediaContent;
}

} // namespace

int CWBApp::GetImageDirCount(int kind) const { return HasFolderList(kind) ? m_galleryLists.GetImageDirCount(kind) : 0; }

const CString* CWBApp::GetImageDirName(int kind, int index) const
{
    return HasFolderList(kind) ? m_galleryLists.GetImageDirName(kind, index) : nullptr;
}

const CString* CWBApp::GetImageDirPath(int kind, int index) const
{
    return HasFolderList(kind) ? m_galleryLists.GetImageDirPath(kind, index) : nullptr;
}

std::optional<bool> CWBApp::IsImageDirShared(int kind, int index) const
{
    // Narrower than HasFolderList: Favorites and EncyclopediaContent have lists but get no answer
    // here. An empty result therefore means "no such folder or not applicable", which callers must
    // keep apart from false.
    if (kind != GalleryFolders && kind != Templates && kind != DocumentCamera)
        return std::nullopt;
    if (index < 0 || index >= m_galleryLists.GetImageDirCount(kind))
        return std::nullopt;
    return m_galleryLists.IsImageDirShared(kind, index);
}

const CString* CWBApp::GetFavoriteName(int index) const
{
    const auto& favorites = m_galleryLists.GetFavorites();
    // With three favourites, indexes 0 to 2 give a pointer and -1 or 3 gives null.
    return index >= 0 && size_t(index) < favorites.size() ? &favorites[size_t(index)].strName : nullptr;
}

const CString* CWBApp::GetFavoritePath(int index) const
{
    const auto& favorites = m_galleryLists.GetFavorites();
    return index >= 0 && size_t(index) < favorites.size() ? &favorites[size_t(index)].strPath : nullptr;
}

const CString* CWBApp::GetFavoriteFolder(int index) const
{
    const auto& favorites = m_galleryLists.GetFavorites();
    return index >= 0 && size_t(index) < favorites.size() ? &favorites[size_t(index)].strFolder : nullptr;
}

void CWBApp::SaveFlickrSearchType()
{
    // Without a main frame, gallery window or search bar there is nothing to read, and the stored
    // value stays as it was.
    CSplitFrame* window = m_mainFrame ? m_mainFrame->Gallery().Window() : nullptr;
    if (!window || !window->SearchBar())
        return;
    m_galleryProfile.WriteInt(u"Settings", u"FlickrSearchType", window->SearchBar()->SearchType());
}
