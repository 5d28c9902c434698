/*
 * Picks the language resource library and help file that fit the user, and sets up fonts and
 * layout direction to match. Load turns the requested language, command line and locale into an
 * ordered list of file suffixes, then takes the first library that registers and, separately, the
 * first readable help file. The chosen library's language replaces the requested one, so it must
 * be registered before its config is read or language defaults are applied. Layout direction is
 * shared by the whole process, while library, resource root and fonts belong to each helper. Menu
 * pruning is independent of this path.
 */
#include "common/LanguageHelper.h"

#include "common/GeneralAppConfigCmdLineInfo.h"
#include "platform/base/CodePage.h"
#include "platform/system/Process.h"

#include <QByteArray>
#include <QFile>
#include <QResource>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace KavroLanguageHelper {

namespace {

    // Process-wide, so one helper's Load affects every other. Load only ever turns it on; going
    // back to left-to-right takes SetProcessLayoutRtl(false).
    std::atomic<bool> g_layoutRtl { false };
    // Gives each registration attempt its own resource root, so two helpers' libraries never
    // overlap. Failed attempts use up a number too, so gaps are normal.
    std::atomic<int> g_nextRoot { 0 };

    struct SCode {
        const char16_t* code;
        LANGID id;
    };
    constexpr SCode kCodes[] = {
        { u"fr", 0x40C },
        { u"sp", 0x40A },
        { u"ge", 0x407 },
        { u"it", 0x410 },
        { u"jp", 0x411 },
        { u"chns", 0x804 },
        { u"chnt", 0x404 },
        { u"pt", 0x416 },
        { u"se", 0x41D },
        { u"en", 1033 },
    };

    // Folds ASCII letters only; other characters must match exactly.
    char16_t AsciiLower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; }

    bool EqualNoCase(std::u16string_view a, std::u16string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
            return AsciiLower(x) == AsciiLower(y);
        });
    }

    std::u16string Decimal(unsigned value) { return kavro::Utf8ToUtf16(std::to_string(value)); }

    // Splits the id into its low 10 bits (primary language) and the bits above (sublanguage):
    // 0x80C gives 12 and 2, hence "fr".
    std::u16string SuffixOf(LANGID id) { return LanguageSuffix(id & 0x3FF, id >> 10); }

    // Keeps the first of equal candidates, so a repeat never moves an entry down the search order.
    void Add(std::vector<SLanguageCandidate>& list, LANGID language, std::u16string suffix)
    {
        SLanguageCandidate c { language, std::move(suffix) };
        if (std::find(list.begin(), list.end(), c) == list.end())
            list.push_back(std::move(c));
    }

    // Plain text search: takes what stands between the first pair of quotes after the first match
    // of name, so FontSize="-12" yields -12. Empty quotes give an empty string, not nullopt.
    std::optional<std::u16string> Setting(std::u16string_view text, std::u16string_view name)
    {
        size_t at = text.find(name);
        if (at == std::u16string_view::npos)
            return std::nullopt;
        size_t open = text.find(u'"', at + name.size());
        if (open == std::u16string_view::npos)
            return std::nullopt;
        size_t close = text.find(u'"', open + 1);
        if (close == std::u16string_view::npos)
            return std::nullopt;
        return std::u16string(text.substr(open + 1, close - open - 1));
    }

    // Reads a leading number and stops at the first other character; text without one gives 0.
    int Number(const std::u16string& text)
    {
        std::string narrow = kavro::Utf16ToUtf8(text);
        return std::atoi(narrow.c_str());
    }

    bool Readable(const std::filesystem::path& path)
    {
        // The error_code overload keeps a missing file, the usual case while trying candidates,
        // from throwing.
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
    }

} // namespace

// Accepts a short code in any ASCII case or a decimal id, so "FR" and "1036" both give 0x40C. Zero
// means not recognised.
LANGID LanguageCode(std::u16string_view text)
{
    for (const auto& c : kCodes)
        if (EqualNoCase(text, c.code))
            return c.id;
    // One decimal number and nothing after it.
    if (text.empty() || text.size() > 5)
        return 0;
    // Five digits at most reach this loop, so the sum cannot overflow; 65536 to 99999 are turned
    // down by the range check at the end.
    unsigned value = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9')
            return 0;
        value = value * 10 + (ch - u'0');
    }
    return value <= 0xFFFF ? static_cast<LANGID>(value) : 0;
}

std::u16string LanguageSuffix(std::uint16_t primary, std::uint16_t sub)
{
    switch (primary) {
    case 12:
        return u"fr";
    case 10:
        return u"sp";
    case 7:
        return u"ge";
    case 16:
        return u"it";
    case 17:
        return u"jp";
    case 4:
        // 0x804 and 0x1004 have sublanguages 2 and 4 and give "chns"; 0x404 and 0xC04 have 1 and 3
        // and give "chnt".
        return sub == 2 || sub == 4 ? u"chns" : u"chnt";
    case 22:
        return u"pt";
    case 29:
        return u"se";
    case 9:
        return u"en";
    case 1:
        return u"ar";
    default:
        return u"";
    }
}

LANGID LanguageIdOfLocale(std::string_view locale)
{
    // Drops encoding and modifier: "de_AT.UTF-8" becomes "de_AT" and matches exactly, while
    // "de_LU" falls through to the entry for "de".
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    struct SLocale {
        const char* name;
        LANGID id;
    };
    static constexpr SLocale exact[] = {
        { "en_GB", 0x809 },
        { "fr_CA", 0xC0C },
        { "pt_PT", 0x816 },
        { "zh_TW", 0x404 },
        { "zh_HK", 0xC04 },
        { "zh_CN", 0x804 },
        { "zh_SG", 0x1004 },
        { "de_AT", 0xC07 },
        { "de_CH", 0x807 },
    };
    for (const auto& l : exact)
        if (name == l.name)
            return l.id;
    static constexpr SLocale byLanguage[] = {
        { "en", 0x409 },
        { "fr", 0x40C },
        { "de", 0x407 },
        { "es", 0x40A },
        { "it", 0x410 },
        { "ja", 0x411 },
        { "zh", 0x804 },
        { "pt", 0x416 },
        { "sv", 0x41D },
        { "ar", 0x401 },
        { "he", 0x40D },
        { "nl", 0x413 },
        { "ko", 0x412 },
        { "ru", 0x419 },
        { "pl", 0x415 },
        { "da", 0x406 },
        { "fi", 0x40B },
        { "nb", 0x414 },
    };
    std::string_view language = name.substr(0, name.find('_'));
    for (const auto& l : byLanguage)
        if (language == l.name)
            return l.id;
    return 0;
}

SLanguageEnvironment SLanguageEnvironment::FromLocale()
{
    LANGID id = 0;
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            // The first non-empty variable decides even if its locale is unknown: with LC_ALL=C
            // the result is 1033, whatever LANG says.
            id = LanguageIdOfLocale(value);
            break;
        }
    }
    if (id == 0)
        id = 1033;
    return { id, id };
}

void BuildLanguageCandidates(std::vector<SLanguageCandidate>& list, LANGID language)
{
    BuildLanguageCandidates(list, language, ProcessCommandLine(), SLanguageEnvironment::FromLocale());
}

// Builds the search order from most to least specific. For 0x80C it starts "_2060", "_1036",
// "_fr", then come the system language's names, "_en" and the bare name.
void BuildLanguageCandidates(std::vector<SLanguageCandidate>& list, LANGID language,
    const std::vector<std::u16string>& commandLine, const SLanguageEnvironment& environment)
{
    list.clear();
    CGeneralAppConfigCmdLineInfo info;
    info.ParseCommandLine(commandLine);
    LANGID l = info.HasLanguage() ? LanguageCode(info.Language()) : language;
    if (l == 0)
        l = environment.userDefault;
    // The text is used as typed, even if LanguageCode does not know it: "xx" is tried as "_xx"
    // under the user's default language.
    if (info.HasLanguage())
        Add(list, l, u"_" + info.Language());
    Add(list, l, u"_" + Decimal(l));
    // Sublanguage 1 of the same primary language stands in for a regional variant: 0x80C becomes
    // 0x40C.
    Add(list, l, u"_" + Decimal((l & 0x3FF) | 0x400));
    Add(list, l, u"_" + SuffixOf(l));
    // For 1033 the unsuffixed file counts as its own language, so it is tried before the system
    // language.
    if (l == 1033)
        Add(list, 1033, u"");
    LANGID s = environment.systemDefault;
    Add(list, s, u"_" + Decimal(s));
    Add(list, s, u"_" + Decimal((s & 0x3FF) | 0x400));
    Add(list, s, u"_" + SuffixOf(s));
    Add(list, 1033, u"_en");
    Add(list, 1033, u"");
}

// Returns nullopt only when the exact opening tag is absent; a setting that is not found just
// stays empty.
std::optional<SKavroConfig> ParseKavroConfig(std::u16string_view text)
{
    if (text.find(u"<KavroConfig>") == std::u16string_view::npos)
        return std::nullopt;
    SKavroConfig config;
    config.fontSize = Setting(text, u"FontSize");
    config.fontFaceName = Setting(text, u"FontFaceName");
    config.dlgFontSize = Setting(text, u"DlgFontSize");
    config.dlgFontFaceName = Setting(text, u"DlgFontFaceName");
    config.layout = Setting(text, u"Layout");
    config.charset = Setting(text, u"Charset");
    return config;
}

void DeleteMenuCommands(std::vector<SMenuItem>* menu, const std::uint32_t* ids, int count)
{
    if (!menu || !ids || count <= 0)
        return;
    // Submenus are pruned first, so one left without entries is already empty when its parent item
    // is tested below. An item with a submenu is judged by that alone, never by its id.
    std::set<std::uint32_t> removed(ids, ids + count);
    for (auto& item : *menu)
        if (item.hasSubmenu)
            DeleteMenuCommands(&item.submenu, ids, count);
    auto& items = *menu;
    // Running backwards keeps the indexes still to be visited valid after an erase.
    for (size_t i = items.size(); i-- > 0;) {
        const auto& item = items[i];
        bool drop = item.hasSubmenu ? item.submenu.empty() : (!item.separator && removed.count(item.id) != 0);
        if (drop)
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Removing commands can leave separators side by side or at the end. Going from the end, A,
    // sep, sep, B becomes A, sep, B, and A, sep, sep becomes A.
    for (size_t i = items.size(); i-- > 0;) {
        if (!items[i].separator)
            continue;
        bool nextIsSeparator = i + 1 < items.size() && items[i + 1].separator;
        if (nextIsSeparator || i == 0 || i + 1 == items.size())
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool IsProcessLayoutRtl() { return g_layoutRtl; }
void SetProcessLayoutRtl(bool rtl) { g_layoutRtl = rtl; }

CLanguageHelper::CLanguageHelper()
    : m_firstFont { -12, u"Arial", 0 }
    , m_secondFont { -10, u"MS Sans Serif", 0 }
{
}

CLanguageHelper::~CLanguageHelper()
{
    // m_library is set only after a successful registration. Unregistering needs the same file and
    // root as registering did; substr(1) drops the colon that only resource file names carry.
    if (!m_library.empty())
        QResource::unregisterResource(
            QString::fromStdString(m_library.string()), QString::fromStdU16String(m_root.substr(1)));
}

void CLanguageHelper::Load(std::u16string_view libraryName, std::int32_t language)
{
    Load(libraryName, language, kavro::CurrentExecutablePath(), ProcessCommandLine(),
        SLanguageEnvironment::FromLocale());
}

// Passing -1 keeps the current language. A library already registered by an earlier Load stays in
// use, while the help file is searched for afresh.
void CLanguageHelper::Load(std::u16string_view libraryName, std::int32_t language,
    const std::filesystem::path& programPath, const std::vector<std::u16string>& commandLine,
    const SLanguageEnvironment& environment)
{
    m_helpFile.clear();
    auto folder = programPath.parent_path();
    std::string file = libraryName.empty() ? programPath.stem().string() : kavro::Utf16ToUtf8(libraryName);
    if (language != -1)
        m_language = static_cast<LANGID>(language);
    std::vector<SLanguageCandidate> candidates;
    BuildLanguageCandidates(candidates, m_language, commandLine, environment);

    std::string base = kavro::Utf16ToUtf8(m_baseName);
    for (const auto& c : candidates) {
        // Library and help file are matched independently and may come from different candidates,
        // so the search goes on until both are found.
        if (!m_library.empty() && !m_helpFile.empty())
            break;
        std::string suffix = kavro::Utf16ToUtf8(c.suffix);
        if (m_library.empty()) {
            auto path = folder / (file + suffix + ".rcc");
            std::u16string root = u":/kavro-language-" + kavro::Utf8ToUtf16(std::to_string(g_nextRoot++));
            if (Readable(path)
                && QResource::registerResource(
                    QString::fromStdString(path.string()), QString::fromStdU16String(root.substr(1)))) {
                m_library = path;
                m_root = root;
                // ApplyLanguageDefaults must follow the language actually loaded, which may be a
                // fallback.
                m_language = c.language;
            }
        }
        if (m_helpFile.empty()) {
            auto help = folder / (base + suffix + ".chm");
            if (Readable(help))
                m_helpFile = kavro::Utf8ToUtf16(help.string());
        }
    }

    // Without a registered library LoadResource returns nullopt, and the language defaults apply.
    std::optional<SKavroConfig> config;
    if (auto bytes = LoadResource(u"XML/KavroConfig"))
        config = ParseKavroConfig(
            kavro::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    if (config && config->HasAny()) {
        // Size and face count only as a pair; a missing charset becomes 0. Once a config passes
        // HasAny the language defaults are skipped, so a config with just a layout leaves the
        // fonts as they were.
        if (config->fontSize && config->fontFaceName)
            m_firstFont
                = { Number(*config->fontSize), *config->fontFaceName, config->charset ? Number(*config->charset) : 0 };
        if (config->layout && EqualNoCase(*config->layout, u"RTL"))
            SetProcessLayoutRtl(true);
    } else {
        ApplyLanguageDefaults();
    }
}

void CLanguageHelper::ApplyLanguageDefaults()
{
    std::uint16_t primary = m_language & 0x3FF;
    std::uint16_t sub = m_language >> 10;
    switch (primary) {
    case 1: // Arabic
    case 13: // Hebrew
        SetProcessLayoutRtl(true);
        break;
    case 4:
        m_firstFont = { -12, u"\u00CB\u00CE\u00CC\u00E5", sub == 2 || sub == 4 ? 134 : 136 };
        break;
    case 7:
    case 10:
    case 12:
        // Only height and face are set here; the charset keeps its earlier value.
        m_firstFont.height = -10;
        m_firstFont.face = u"Arial";
        break;
    case 17:
        // The literal is split because the b that follows is a hex digit and would otherwise be
        // read as part of the \x83 escape.
        m_firstFont = { -12,
            kavro::AnsiToUtf16("\x82l\x82r \x83S\x83V\x83"
                               "b\x83N"),
            128 };
        m_secondFont.height = -10;
        m_secondFont.charset = 128;
        m_secondFont.face = m_firstFont.face;
        break;
    default:
        break;
    }
}

// Returns a copy of the bytes, which stays valid after the library is unregistered. An empty
// resource gives an empty vector, a missing one nullopt.
std::optional<std::vector<std::uint8_t>> CLanguageHelper::LoadResource(std::u16string_view path) const
{
    if (m_root.empty())
        return std::nullopt;
    QFile file(QString::fromStdU16String(m_root + u"/" + std::u16string(path)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace KavroLanguageHelper
