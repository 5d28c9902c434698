#pragma once
// The gallery's lists in the program's settings store, under the gallery's own profile name
// ("Ostrel"): each access switches the store's profile name to it and back to the program's,
// so the program's own settings are read again from its own profile afterwards.

#include "capture/gallery/GalleryLists.h"

class CProfileStore;

class CGalleryProfileSettings : public IGalleryUserSettings {
public:
    static constexpr const char16_t* kProfileName = u"Ostrel";

    explicit CGalleryProfileSettings(CProfileStore& store);

    void BeginGalleryAccess() override;
    void EndGalleryAccess() override;
    CString ReadString(const char16_t* section, const CString& name) override;
    bool WriteString(const char16_t* section, const CString& name, const CString& text) override;
    bool DeleteSection(const char16_t* section) override;
    bool WriteInt(const char16_t* section, const char16_t* name, int value);

private:
    // Switches to the gallery's profile for one access unless a longer access holds it.
    class CScope {
    public:
        explicit CScope(CGalleryProfileSettings& owner)
            : m_owner(owner)
        {
            m_owner.BeginGalleryAccess();
        }
        ~CScope() { m_owner.EndGalleryAccess(); }

    private:
        CGalleryProfileSettings& m_owner;
    };

    CProfileStore& m_store;
    CString m_programProfile;
    int m_depth = 0;
};
