#pragma once
// CGalleryLists: the gallery folders of each kind, the favourites and the photo search history
// that the program keeps for the whole run, and their stored forms. Folder entries live either
// in the user's own settings or, for folders shared by everyone on the computer (the built-in
// gallery and templates folders among them), in the device service's shared settings; a start
// without the service uses the user's settings alone.

#include "capture/gallery/GalleryKind.h"
#include "platform/base/String.h"

#include <optional>
#include <vector>

// The user's settings under the gallery's own profile name.
class IGalleryUserSettings {
public:
    virtual ~IGalleryUserSettings() = default;
    // Called around every read or write of the lists (the profile name is switched there).
    virtual void BeginGalleryAccess() { }
    virtual void EndGalleryAccess() { }
    virtual CString ReadString(const char16_t* section, const CString& name) = 0;
    virtual bool WriteString(const char16_t* section, const CString& name, const CString& text) = 0;
    virtual bool DeleteSection(const char16_t* section) = 0;
};

// The settings the device service keeps for every user; value names are paths below a key.
class IGallerySharedSettings {
public:
    virtual ~IGallerySharedSettings() = default;
    virtual std::optional<CString> ReadString(const CString& name) = 0;
    virtual bool WriteString(const CString& name, const CString& text) = 0;
    virtual bool DeleteKey(const CString& name) = 0;
};

class CGalleryLists {
public:
    struct SImageDir {
        CString strName;
        // The folder; for a favourites folder the name of its parent favourites folder.
        CString strPath;
        bool bShared = false;
    };
    struct SFavorite {
        CString strName;
        CString strPath;
        CString strFolder;
    };

    // user must outlive the lists; shared may be null (no device service) and change later.
    explicit CGalleryLists(IGalleryUserSettings& user);
    void SetSharedSettings(IGallerySharedSettings* shared) { m_shared = shared; }
    // Started with the "linux" switch: every folder goes to the user's settings.
    void SetEverythingPerUser(bool perUser) { m_everythingPerUser = perUser; }

    void LoadGallerySettings();
    void SaveGalleryDirectories();

    // Kinds 1, 2, 3 and 5; an index below 0 appends.
    void AddImageDirectory(int kind, const CString& name, const CString& path, int index, bool shared);
    void RemoveImageDirectory(int kind, int index);
    void RemoveImageDirectoryByName(int kind, const CString& name);
    int GetImageDirCount(int kind) const;
    const CString* GetImageDirName(int kind, int index) const;
    const CString* GetImageDirPath(int kind, int index) const;
    bool IsImageDirShared(int kind, int index) const;

    void InsertFavorite(const CString& path, const CString& folder, int index);
    bool FindFavoriteName(int kind, const CString& path, CString& folder) const;
    bool RemoveFavorite(int kind, const CString& path);
    // A file is a favourite at most once, in the folder it was last put in.
    void MoveFavorite(const CString& path, const CString& folder);
    const std::vector<SFavorite>& GetFavorites() const { return m_favorites; }

    // False when the text is there already (compared ignoring case); else it becomes the first.
    bool AddSearchHistory(const CString& text);
    bool IsNewSearchTerm(const CString& text) const;
    void ClearSearchHistory();
    const std::vector<CString>& SearchHistory() const { return m_searchHistory; }

    static constexpr const char16_t* kFolderSection = u"GalleriesDirectory";
    static constexpr const char16_t* kSearchSection = u"SearchHistory";

private:
    std::vector<SImageDir>* ListOf(int kind);
    const std::vector<SImageDir>* ListOf(int kind) const;
    void ReadImageDirectories(int kind);
    void WriteImageDirectories(int kind);
    void ReadFavorites();
    void WriteFavorites();
    void ReadSearchHistory();
    void WriteSearchHistory();
    bool GoesToSharedSettings(int kind, size_t index, const SImageDir& entry) const;

    IGalleryUserSettings& m_user;
    IGallerySharedSettings* m_shared = nullptr;
    bool m_everythingPerUser = false;
    std::vector<SImageDir> m_folders[8]; // by kind; kinds 1, 2, 3, 5 and 7 are used
    std::vector<SFavorite> m_favorites;
    std::vector<CString> m_searchHistory; // most recent first
};
