/*
 * Passes reads and writes of settings to the application object, which is looked up afresh on each
 * call. Without an application a read leaves the caller's value as it was and a write does
 * nothing. The protected variants are layered on the plain string methods, so a secret takes the
 * same road as other text and differs just in what is stored.
 */
#include "capture/frame/MeetingSettingsStore.h"

#include "capture/document/WBDocHost.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MeetingDialogs.h"
#include "capture/meetings/SecretProtector.h"

void CMeetingSettingsStore::ReadInt(const std::u16string& section, const std::u16string& name, int& value)
{
    if (IMainFrameApp* app = MainFrameApp())
        app->ReadIntSetting(section.c_str(), name.c_str(), value);
}

void CMeetingSettingsStore::ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value)
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    // The caller's value goes in as the starting text, so it remains the result if the application
    // leaves the text alone.
    CString text(value.c_str());
    app->ReadStringSetting(section.c_str(), name.c_str(), text);
    value = text.str();
}

std::u16string CMeetingSettingsStore::ReadProtectedString(const std::u16string& section, const std::u16string& name)
{
    std::u16string stored;
    ReadString(section, name, stored);
    if (stored.empty())
        return {};
    // Narrowing unit by unit undoes the widening in WriteProtectedString, and loses nothing for
    // ASCII text.
    std::string ascii(stored.begin(), stored.end());
    return kavro::meetings::CSecretProtector().Unprotect(ascii);
}

void CMeetingSettingsStore::WriteString(
    const std::u16string& section, const std::u16string& name, const std::u16string& value)
{
    if (IMainFrameApp* app = MainFrameApp())
        app->WriteStringSetting(section.c_str(), name.c_str(), value.c_str());
}

void CMeetingSettingsStore::WriteInt(const std::u16string& section, const std::u16string& name, int value)
{
    if (IMainFrameApp* app = MainFrameApp())
        app->WriteIntSetting(section.c_str(), name.c_str(), value);
}

void CMeetingSettingsStore::WriteProtectedString(
    const std::u16string& section, const std::u16string& name, const std::u16string& secret)
{
    // An empty secret is stored as nothing; a secret that cannot be protected is not stored.
    std::string stored = secret.empty() ? std::string() : kavro::meetings::CSecretProtector().Protect(secret);
    WriteString(section, name, std::u16string(stored.begin(), stored.end()));
}

void CMeetingSettingsStore::DeleteSection(const std::u16string& section)
{
    // As with MFC's WriteProfileString, a null entry name stands for the whole section.
    if (IMainFrameApp* app = MainFrameApp())
        app->WriteStringSetting(section.c_str(), nullptr, nullptr);
}

void InstallMeetingSettings()
{
    // Static objects outlive this call, so the pointers handed out below stay valid.
    static CMeetingSettingsStore store;
    static CMeetingDialogs dialogs;
    IWBDocHost::SetProgramMeetingSettings(&store);
    IMeetingDialogs::Install(&dialogs);
}
