#pragma once
// CMeetingSettingsStore: the program's settings (its profile in the user's registry hive, through
// the application object) as the meeting session and the meeting dialogs read and write them.
// Secrets go through CSecretProtector and are never stored as plain text.

#include "capture/meetings/ServerList.h"

class CMeetingSettingsStore : public kavro::meetings::IServerSettingsStore {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override;
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override;
    std::u16string ReadProtectedString(const std::u16string& section, const std::u16string& name) override;
    void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override;
    void WriteInt(const std::u16string& section, const std::u16string& name, int value) override;
    void WriteProtectedString(
        const std::u16string& section, const std::u16string& name, const std::u16string& secret) override;
    void DeleteSection(const std::u16string& section) override;
};

// Makes the program's settings and meeting windows those of its documents (once, at start-up).
void InstallMeetingSettings();
