/*
 * Keeps the gallery's folder lists, favourites and photo search history in memory and mirrors them
 * as numbered string values in the settings stores. Loading fills each kind's list from the shared
 * store first and from the user's store after it. A change edits the vectors in memory and then
 * rewrites the whole folder section, while the search history has its own section and is written
 * separately. Favourites point to their folder by name, so removing a favourites folder takes its
 * favourites with it. SetSharedSettings must come before LoadGallerySettings if shared entries are
 * to appear, because setting the pointer rereads nothing.
 */
#include "capture/gallery/GalleryLists.h"

#include <algorithm>

namespace {

// Prefixes for one kind: entry 2 of the plain gallery folders is stored as the pair n2 and p2.
struct SKeys {
    const char16_t* name;
    const char16_t* path;
};

// The stored value-name prefixes of each kind's folders; null for kinds that store none.
const SKeys* KeysOf(int kind)
{
    static const SKeys gallery { u"n", u"p" }, favorites { u"nf", u"pf" }, templates { u"nt", u"pt" },
        camera { u"dcf", u"pdc" }, content { u"britcf", u"britdc" };
    // A null result also tells ListOf that the kind has no list, so a new stored kind needs a case
    // here, a place in kStoredKinds and an index that fits m_folders.
    switch (kind) {
    case GalleryFolders:
        return &gallery;
    case Favorites:
        return &favorites;
    case Templates:
        return &templates;
    case DocumentCamera:
        return &camera;
    case EncyclopediaContent:
        return &content;
    default:
        return nullptr;
    }
}

// Each kind here must have a case in KeysOf, since the read and write loops dereference its result
// unchecked.
constexpr int kStoredKinds[] = { GalleryFolders, Templates, Favorites, DocumentCamera, EncyclopediaContent };
// Bounds the shared entries read per kind; the user's entries have no such bound and end at the
// first empty value.
constexpr int kMaxSharedEntries = 502;

CString Numbered(const char16_t* prefix, size_t n)
{
    CString name;
    // The cast is needed because %d takes an int from the variable arguments and size_t may be
    // wider.
    name.Format(u"%s%d", prefix, static_cast<int>(n));
    return name;
}

// Builds the path below the shared key: prefix p and number 3 give GalleriesDirectory\p3.
CString SharedName(const char16_t* prefix, size_t n)
{
    return CString(CGalleryLists::kFolderSection) + u"\\" + Numbered(prefix, n);
}

// For these kinds entry 0 is treated as the built-in folder, so inserting something at index 0
// changes which entry gets that treatment.
bool HasBuiltInFolder(int kind) { return kind == GalleryFolders || kind == Templates; }

bool SameIgnoringCase(const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }

CString FileNamePart(const CString& path)
{
    // ReverseFind gives -1 for a separator that is absent, so the larger result is the last
    // separator of either sort: a\b/c.png has them at 1 and 3 and yields c.png. A path with
    // neither yields an empty string.
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return slash < 0 ? CString() : path.Mid(slash + 1);
}

} // namespace

CGalleryLists::CGalleryLists(IGalleryUserSettings& user)
    : m_user(user)
{
}

std::vector<CGalleryLists::SImageDir>* CGalleryLists::ListOf(int kind)
{
    // Indexing is in range because KeysOf is non-null only for kinds 1, 2, 3, 5 and 7, and
    // m_folders has eight slots.
    return KeysOf(kind) ? &m_folders[kind] : nullptr;
}

const std::vector<CGalleryLists::SImageDir>* CGalleryLists::ListOf(int kind) const
{
    return KeysOf(kind) ? &m_folders[kind] : nullptr;
}

void CGalleryLists::LoadGallerySettings()
{
    // The Read helpers don't open gallery access themselves, so they have to run between this call
    // and EndGalleryAccess.
    m_user.BeginGalleryAccess();
    for (int kind : kStoredKinds)
        ReadImageDirectories(kind);
    ReadFavorites();
    ReadSearchHistory();
    m_user.EndGalleryAccess();
}

void CGalleryLists::SaveGalleryDirectories()
{
    m_user.BeginGalleryAccess();
    // Clearing first keeps a shortened list from growing back: after going from three entries to
    // two, an old n3 and p3 would otherwise still be read as a third entry.
    m_user.DeleteSection(kFolderSection);
    if (m_shared)
        m_shared->DeleteKey(kFolderSection);
    for (int kind : kStoredKinds)
        WriteImageDirectories(kind);
    WriteFavorites();
    m_user.EndGalleryAccess();
}

// Replaces the kind's list with the shared entries followed by the user's. The kind must be one of
// kStoredKinds, as both lookups are dereferenced without a check.
void CGalleryLists::ReadImageDirectories(int kind)
{
    std::vector<SImageDir>& list = *ListOf(kind);
    const SKeys& keys = *KeysOf(kind);
    list.clear();
    bool builtInFromShared = false;
    if (m_shared) {
        for (size_t n = 1; n <= kMaxSharedEntries; ++n) {
            const auto name = m_shared->ReadString(SharedName(keys.name, n));
            const auto path = m_shared->ReadString(SharedName(keys.path, n));
            // A missing value and an empty one both end the shared list, so entries behind a gap
            // in the numbering are not reached.
            if (!name || !path || name->IsEmpty() || path->IsEmpty())
                break;
            list.push_back({ *name, *path, true });
            // Remembered so that the user's list can be checked below for its own copy of the
            // built-in folder.
            if (n == 1 && HasBuiltInFolder(kind))
                builtInFromShared = true;
        }
    }
    const bool sharedRead = !list.empty();
    for (size_t n = 1;; ++n) {
        const CString name = m_user.ReadString(kFolderSection, Numbered(keys.name, n));
        const CString path = m_user.ReadString(kFolderSection, Numbered(keys.path, n));
        // There is no stored count; the first pair with an empty half marks the end.
        if (name.IsEmpty() || path.IsEmpty())
            break;
        // A per-user list that still starts with the built-in folder is a stale copy of it.
        if (n == 1 && builtInFromShared && HasBuiltInFolder(kind) && SameIgnoringCase(name, list.front().strName))
            break;
        list.push_back({ name, path, n == 1 && HasBuiltInFolder(kind) && !sharedRead });
    }
}

// The first gallery or templates folder counts as shared even when its own flag is false. The
// per-user switch overrides both conditions.
bool CGalleryLists::GoesToSharedSettings(int kind, size_t index, const SImageDir& entry) const
{
    return (entry.bShared || (index == 0 && HasBuiltInFolder(kind))) && !m_everythingPerUser;
}

void CGalleryLists::WriteImageDirectories(int kind)
{
    const std::vector<SImageDir>& list = *ListOf(kind);
    const SKeys& keys = *KeysOf(kind);
    // Each store is numbered on its own from 1. With a shared A, a user's B and a shared C, the
    // shared store gets A as 1 and C as 2, and the user's store gets B as 1; the next load then
    // lists A, C, B.
    size_t sharedCount = 1, userCount = 1;
    for (size_t i = 0; i < list.size(); ++i) {
        const SImageDir& entry = list[i];
        if (GoesToSharedSettings(kind, i, entry)) {
            // Without the service the shared entries stay as the service keeps them; the
            // user's own entries after them are still written.
            if (!m_shared)
                continue;
            m_shared->WriteString(SharedName(keys.name, sharedCount), entry.strName);
            m_shared->WriteString(SharedName(keys.path, sharedCount), entry.strPath);
            ++sharedCount;
        } else {
            m_user.WriteString(kFolderSection, Numbered(keys.name, userCount), entry.strName);
            m_user.WriteString(kFolderSection, Numbered(keys.path, userCount), entry.strPath);
            ++userCount;
        }
    }
}

// Reads triples of name, path and folder, stopping at the first one with an empty part. Gallery
// access must already be open.
void CGalleryLists::ReadFavorites()
{
    m_favorites.clear();
    for (size_t n = 1;; ++n) {
        SFavorite favorite { m_user.ReadString(kFolderSection, Numbered(u"nfav", n)),
            m_user.ReadString(kFolderSection, Numbered(u"pfav", n)),
            m_user.ReadString(kFolderSection, Numbered(u"ffav", n)) };
        if (favorite.strName.IsEmpty() || favorite.strPath.IsEmpty() || favorite.strFolder.IsEmpty())
            break;
        m_favorites.push_back(std::move(favorite));
    }
}

// Doesn't remove old values itself; it relies on SaveGalleryDirectories having deleted the section
// that favourites share with the folder lists.
void CGalleryLists::WriteFavorites()
{
    for (size_t i = 0; i < m_favorites.size(); ++i) {
        m_user.WriteString(kFolderSection, Numbered(u"nfav", i + 1), m_favorites[i].strName);
        m_user.WriteString(kFolderSection, Numbered(u"pfav", i + 1), m_favorites[i].strPath);
        m_user.WriteString(kFolderSection, Numbered(u"ffav", i + 1), m_favorites[i].strFolder);
    }
}

void CGalleryLists::ReadSearchHistory()
{
    m_searchHistory.clear();
    for (size_t n = 1;; ++n) {
        CString text = m_user.ReadString(kSearchSection, Numbered(u"sh", n));
        if (text.IsEmpty())
            break;
        m_searchHistory.push_back(std::move(text));
    }
}

// Opens gallery access itself, unlike the other Write helpers, because it is called on its own and
// not from SaveGalleryDirectories.
void CGalleryLists::WriteSearchHistory()
{
    m_user.BeginGalleryAccess();
    // Deleting first lets an empty history clear the stored one, as the loop then writes nothing.
    m_user.DeleteSection(kSearchSection);
    for (size_t i = 0; i < m_searchHistory.size(); ++i)
        m_user.WriteString(kSearchSection, Numbered(u"sh", i + 1), m_searchHistory[i]);
    m_user.EndGalleryAccess();
}

void CGalleryLists::AddImageDirectory(int kind, const CString& name, const CString& path, int index, bool shared)
{
    // Encyclopedia content has a stored list but can't be added to here. The kinds let through all
    // have a list, so the dereference below is valid.
    if (kind != GalleryFolders && kind != Favorites && kind != Templates && kind != DocumentCamera)
        return;
    std::vector<SImageDir>& list = *ListOf(kind);
    SImageDir entry { name, path, shared };
    // An index equal to the size appends as well: with three entries, both -1 and 3 put the new
    // one last.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        list.push_back(std::move(entry));
    else
        list.insert(list.begin() + index, std::move(entry));
    SaveGalleryDirectories();
}

// An index out of range or a kind that can't be edited erases nothing, but the lists are still
// saved.
void CGalleryLists::RemoveImageDirectory(int kind, int index)
{
    std::vector<SImageDir>* list = ListOf(kind);
    if (list && index >= 0 && static_cast<size_t>(index) < list->size()
        && (kind == GalleryFolders || kind == Templates || kind == DocumentCamera || kind == Favorites)) {
        if (kind == Favorites) {
            const CString folder = (*list)[static_cast<size_t>(index)].strName;
            // Favourites know their folder only by its name, so they are dropped here before the
            // folder entry goes; the comparison ignores case.
            std::erase_if(m_favorites, [&folder](const SFavorite& f) { return SameIgnoringCase(f.strFolder, folder); });
        }
        list->erase(list->begin() + index);
    }
    SaveGalleryDirectories();
}

void CGalleryLists::RemoveImageDirectoryByName(int kind, const CString& name)
{
    const std::vector<SImageDir>* list = ListOf(kind);
    if (!list)
        return;
    // This match is exact, including case, and where names repeat the first entry is the one
    // removed.
    const auto found
        = std::find_if(list->begin(), list->end(), [&name](const SImageDir& d) { return d.strName == name; });
    if (found != list->end())
        RemoveImageDirectory(kind, static_cast<int>(found - list->begin()));
}

int CGalleryLists::GetImageDirCount(int kind) const
{
    const std::vector<SImageDir>* list = ListOf(kind);
    return list ? static_cast<int>(list->size()) : 0;
}

// The pointer leads into the list itself, so adding, removing or loading folders can leave it
// dangling; copy the string to keep it. Null means no such kind or index.
const CString* CGalleryLists::GetImageDirName(int kind, int index) const
{
    const std::vector<SImageDir>* list = ListOf(kind);
    return list && index >= 0 && static_cast<size_t>(index) < list->size()
        ? &(*list)[static_cast<size_t>(index)].strName
        : nullptr;
}

const CString* CGalleryLists::GetImageDirPath(int kind, int index) const
{
    const std::vector<SImageDir>* list = ListOf(kind);
    return list && index >= 0 && static_cast<size_t>(index) < list->size()
        ? &(*list)[static_cast<size_t>(index)].strPath
        : nullptr;
}

bool CGalleryLists::IsImageDirShared(int kind, int index) const
{
    const std::vector<SImageDir>* list = ListOf(kind);
    return list && index >= 0 && static_cast<size_t>(index) < list->size()
        && (*list)[static_cast<size_t>(index)].bShared;
}

// Doesn't look for an existing entry with the same path; MoveFavorite does that before calling
// here.
void CGalleryLists::InsertFavorite(const CString& path, const CString& folder, int index)
{
    SFavorite favorite { FileNamePart(path), path, folder };
    if (index < 0 || static_cast<size_t>(index) >= m_favorites.size())
        m_favorites.push_back(std::move(favorite));
    else
        m_favorites.insert(m_favorites.begin() + index, std::move(favorite));
    SaveGalleryDirectories();
}

// Leaves folder untouched when it returns false, so callers should go by the result and not by the
// string.
bool CGalleryLists::FindFavoriteName(int kind, const CString& path, CString& folder) const
{
    if (kind != Favorites)
        return false;
    for (const SFavorite& favorite : m_favorites)
        if (SameIgnoringCase(favorite.strPath, path)) {
            folder = favorite.strFolder;
            return true;
        }
    return false;
}

bool CGalleryLists::RemoveFavorite(int kind, const CString& path)
{
    if (kind != Favorites)
        return false;
    // Paths are compared ignoring case, and the first match alone is removed.
    const auto found = std::find_if(m_favorites.begin(), m_favorites.end(),
        [&path](const SFavorite& favorite) { return SameIgnoringCase(favorite.strPath, path); });
    if (found == m_favorites.end())
        return false;
    m_favorites.erase(found);
    SaveGalleryDirectories();
    return true;
}

// Takes the favourite out of its old folder and appends it at the end of the list; a path that
// isn't a favourite yet is simply added.
void CGalleryLists::MoveFavorite(const CString& path, const CString& folder)
{
    CString current;
    if (FindFavoriteName(Favorites, path, current))
        RemoveFavorite(Favorites, path);
    InsertFavorite(path, folder, -1);
}

bool CGalleryLists::IsNewSearchTerm(const CString& text) const
{
    return std::none_of(m_searchHistory.begin(), m_searchHistory.end(),
        [&text](const CString& stored) { return SameIgnoringCase(stored, text); });
}

bool CGalleryLists::AddSearchHistory(const CString& text)
{
    if (!IsNewSearchTerm(text))
        return false;
    // Front insertion keeps the newest term first, and it is stored as sh1. A repeated term was
    // turned away above, so it keeps its old position.
    m_searchHistory.insert(m_searchHistory.begin(), text);
    WriteSearchHistory();
    return true;
}

void CGalleryLists::ClearSearchHistory()
{
    m_searchHistory.clear();
    WriteSearchHistory();
}
