/*
 * Counts nested accesses, so that just the outermost one swaps the store's profile name and puts
 * it back. Single reads and writes open an access through CScope, inside a longer one the caller
 * may hold.
 */
#include "capture/app/GalleryProfileSettings.h"

#include "capture/app/ProfileStore.h"

CGalleryProfileSettings::CGalleryProfileSettings(CProfileStore& store)
    : m_store(store)
{
}

void CGalleryProfileSettings::BeginGalleryAccess()
{
    if (m_depth++ > 0)
        return;
    m_programProfile = m_store.ProfileName();
    m_store.SetProfileName(kProfileName);
}

void CGalleryProfileSettings::EndGalleryAccess()
{
    // An end without a begin is ignored, so the depth stays at zero or above. From depth 2 it
    // drops to 1 and the gallery's name stays in place.
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_store.SetProfileName(m_programProfile);
}

CString CGalleryProfileSettings::ReadString(const char16_t* section, const CString& name)
{
    CScope scope(*this);
    CString value;
    m_store.ReadString(section, name.GetString(), value);
    return value;
}

bool CGalleryProfileSettings::WriteString(const char16_t* section, const CString& name, const CString& text)
{
    CScope scope(*this);
    return m_store.WriteString(section, name.GetString(), text.GetString());
}

bool CGalleryProfileSettings::DeleteSection(const char16_t* section)
{
    CScope scope(*this);
    return m_store.WriteString(section, nullptr, nullptr);
}

bool CGalleryProfileSettings::WriteInt(const char16_t* section, const char16_t* name, int value)
{
    CScope scope(*this);
    return m_store.WriteInt(section, name, value);
}
