#pragma once
// The user-interface language and its resource bundle. The suite's programs
// keep their language resources in bundles next to the program file, one per
// language ("<program><suffix>.rcc", Qt binary resources), and their help in
// "<base name><suffix>.chm". This component picks the language (the "lang"
// switch, the stored setting, the user's and the system's defaults), tries the
// candidate suffixes in order, makes the first bundle that loads the program's
// resource source (its resources appear under ResourceRoot()), and applies
// the bundle's font and layout configuration or the language's defaults.
// Without a bundle the resources built into the program serve.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KavroLanguageHelper {

using LANGID = std::uint16_t; // primary language in the low 10 bits, sublanguage above

struct SLanguageCandidate {
    LANGID language = 0;
    std::u16string suffix;
    bool operator==(const SLanguageCandidate&) const = default;
};

struct SFontSpec {
    int height = 0;
    std::u16string face;
    int charset = 0;
    bool operator==(const SFontSpec&) const = default;
};

// The user's and the system's default languages.
struct SLanguageEnvironment {
    LANGID userDefault = 1033;
    LANGID systemDefault = 1033;
    // From LC_ALL, LC_MESSAGES or LANG (English when unknown).
    static SLanguageEnvironment FromLocale();
};

// The id of a switch code ("fr", "sp", "ge", "it", "jp", "chns", "chnt", "pt",
// "se", "en", without regard to case) or of a non-zero decimal number; 0 else.
LANGID LanguageCode(std::u16string_view text);
// The file-name suffix name of a language ("fr", "chns", ...); empty for
// languages without one.
std::u16string LanguageSuffix(std::uint16_t primary, std::uint16_t sub);
// The id of a POSIX locale name ("de_DE.UTF-8" is 0x407); 0 when unknown.
LANGID LanguageIdOfLocale(std::string_view locale);

// Fills list with the candidates for language, in order of preference and
// without repeats. The first form reads this process's command line and locale.
void BuildLanguageCandidates(std::vector<SLanguageCandidate>& list, LANGID language);
void BuildLanguageCandidates(std::vector<SLanguageCandidate>& list, LANGID language,
    const std::vector<std::u16string>& commandLine, const SLanguageEnvironment& environment);

// The settings of a bundle's "KavroConfig" block: each the text between the two
// double quotes after the name's first occurrence.
struct SKavroConfig {
    std::optional<std::u16string> fontSize, fontFaceName, dlgFontSize, dlgFontFaceName, layout, charset;
    bool HasAny() const { return fontSize || fontFaceName || dlgFontSize || dlgFontFaceName || layout || charset; }
};
// nullopt when the text holds no "<KavroConfig>".
std::optional<SKavroConfig> ParseKavroConfig(std::u16string_view text);

// A menu as the pruning sees it (the window layer maps its menus to it).
struct SMenuItem {
    std::uint32_t id = 0;
    bool separator = false;
    bool hasSubmenu = false;
    std::vector<SMenuItem> submenu;
};
// Deletes the items whose command id is in ids, submenus left empty, and
// separators that would be doubled, first or last.
void DeleteMenuCommands(std::vector<SMenuItem>* menu, const std::uint32_t* ids, int count);

// The process default layout (right-to-left for Arabic and Hebrew, or when a
// bundle asks for it).
bool IsProcessLayoutRtl();
void SetProcessLayoutRtl(bool rtl);

class CLanguageHelper {
public:
    CLanguageHelper();
    ~CLanguageHelper();
    CLanguageHelper(const CLanguageHelper&) = delete;
    CLanguageHelper& operator=(const CLanguageHelper&) = delete;

    void SetBaseName(std::u16string name) { m_baseName = std::move(name); }
    // Finds and activates the bundle and help file; an empty libraryName means
    // the program's own name, language -1 keeps the current language.
    void Load(std::u16string_view libraryName, std::int32_t language);
    // The same for a given program path, command line and environment.
    void Load(std::u16string_view libraryName, std::int32_t language, const std::filesystem::path& programPath,
        const std::vector<std::u16string>& commandLine, const SLanguageEnvironment& environment);

    LANGID GetLanguage() const { return m_language; }
    const std::u16string& GetHelpFile() const { return m_helpFile; }
    const SFontSpec& FirstFont() const { return m_firstFont; }
    const SFontSpec& SecondFont() const { return m_secondFont; }
    // The bundle that loaded, empty when none did.
    const std::filesystem::path& ResourceLibrary() const { return m_library; }
    // Where the bundle's resources appear (":/kavro-language-<n>"), empty without one.
    const std::u16string& ResourceRoot() const { return m_root; }
    // A resource of the bundle by its path inside it ("XML/KavroConfig").
    std::optional<std::vector<std::uint8_t>> LoadResource(std::u16string_view path) const;

private:
    void ApplyLanguageDefaults();

    std::u16string m_baseName = u"Pindrel";
    std::u16string m_helpFile;
    SFontSpec m_firstFont;
    SFontSpec m_secondFont;
    LANGID m_language = 0;
    std::filesystem::path m_library;
    std::u16string m_root;
};

} // namespace KavroLanguageHelper
