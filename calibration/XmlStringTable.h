#pragma once
// The multi-language string table of the calibration library and the
// control-panel item: one XML document holding every language; one language
// block is chosen and kept in memory.

#include "calibration/UiLanguage.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CXmlStringTable {
public:
    enum Status {
        Loaded = 0,
        NotLoaded = 2,
        ResourceMissing = 3,
        ParseFailed = 4,
        EmptyResource = 5,
        NoLanguage = 6,
    };

    // Loads the table from a resource file (a Qt resource path such as
    // ":/calibration/strings.xml", or a file) for the requested language
    // (a decimal language id, a code, or empty for the user's language).
    int Load(const std::u16string& resourcePath, const std::u16string& language);
    int Load(
        const std::u16string& resourcePath, const std::u16string& language, const SUiLanguageEnvironment& environment);
    // The same from the resource's bytes.
    int LoadFromBytes(
        std::span<const std::uint8_t> bytes, const std::u16string& language, const SUiLanguageEnvironment& environment);

    std::optional<std::u16string> Lookup(const std::u16string& id) const;

    int GetStatus() const { return m_status; }
    const std::vector<std::u16string>& GetLanguages() const { return m_languages; }
    const std::u16string& GetChosenLanguage() const { return m_chosen; }

    // The ids tried for a requested language, in order.
    static std::vector<std::u16string> LanguageCandidates(
        const std::u16string& requested, const SUiLanguageEnvironment& environment);

private:
    void Clear();

    int m_status = NotLoaded;
    std::vector<std::u16string> m_languages;
    std::u16string m_chosen;
    std::vector<std::pair<std::u16string, std::u16string>> m_strings;
};
