#pragma once
// CKelvraApp: the library's application state, made when the library loads:
// its name ("Recorder"), the registry key of its settings profile, the folder
// of the program that loaded it, and its user-interface language.

#include "recorder/RecorderSettings.h"

#include <QString>

class CKelvraApp {
public:
    static CKelvraApp& Instance();

    const QString& AppName() const { return m_appName; }
    kavro::recorder::CRecorderProfile& Profile() { return m_profile; }
    // The folder of the executable that loaded the library, with a trailing separator.
    const QString& HostFolder() const { return m_hostFolder; }
    // The "UILanguage" of the host type's user key, else its machine key; -1
    // when neither names one above 0. Only English texts exist, so the choice
    // is kept and reported, not applied.
    int SelectLanguage(int hostType);
    int Language() const { return m_language; }

private:
    CKelvraApp();
    QString m_appName;
    QString m_hostFolder;
    kavro::recorder::CRecorderProfile m_profile;
    int m_language = -1;
};
