#pragma once
// The library's application object: chooses the library's UI language when
// the library is loaded and keeps the string table of that language.

#include "calibration/UiLanguage.h"
#include "calibration/XmlStringTable.h"

#include <span>
#include <string>

class CCalibrationUIApp {
public:
    // The process-wide object.
    static CCalibrationUIApp& Instance();

    // Chooses the language and loads the built-in string table.
    void InitInstance();
    // The same with an explicit language environment and table (tests).
    void InitInstance(const SUiLanguageEnvironment& environment, std::span<const std::uint8_t> table);

    LanguageId GetUILanguage() const { return m_language; }
    const CXmlStringTable& GetStringTable() const { return m_table; }
    // The text of a string id, empty when the table has none.
    std::u16string GetString(const std::u16string& id) const;

    // The user's language, or a positive "UILanguage" of the product's
    // current-user settings.
    static LanguageId ChooseUILanguage(LanguageId userDefault);
    // The built-in table (every language of the library's texts).
    static std::span<const std::uint8_t> BuiltInStringTable();

private:
    LanguageId m_language = 0;
    CXmlStringTable m_table;
};
