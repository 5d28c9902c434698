/*
 * Checks how a language choice becomes an ordered list of file name suffixes, and how
 * CLanguageHelper uses it to find a resource bundle and a help file. A bundle can bring a font and
 * a layout direction; without one, defaults for the language apply. The layout direction belongs
 * to the whole process, so the tests that load a helper reset it before and after. The switch
 * parser, the configuration parser and the menu pruning are tested on their own.
 */
#include "common/LanguageHelper.h"

#include "common/GeneralAppConfigCmdLineInfo.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace KavroLanguageHelper;

namespace {

std::vector<std::u16string> Suffixes(const std::vector<SLanguageCandidate>& list)
{
    std::vector<std::u16string> out;
    for (const auto& c : list)
        out.push_back(c.suffix);
    return out;
}

// The first field is the user's language and the second the system's. 0x407 is 1031, the number
// that appears in the German suffixes.
const SLanguageEnvironment kGerman { 0x407, 0x407 };
const SLanguageEnvironment kEnglish { 1033, 1033 };

} // namespace

// Each language gives its number first and then its short name. 0xC0A is 3082; 1034 (0x40A)
// follows as the same primary language with sublanguage 1, and then sp. The bare name with no
// suffix comes after English.
TEST(LanguageCandidates, OrderOfPreference)
{
    struct Case {
        const char* what;
        std::vector<std::u16string> commandLine;
        LANGID language;
        SLanguageEnvironment environment;
        std::vector<std::u16string> suffixes;
    } cases[] = {
        { "switch fr on a German system", { u"/lang=fr" }, 0, kGerman,
            { u"_fr", u"_1036", u"_1031", u"_ge", u"_en", u"" } },
        { "switch 1041", { u"-lang:1041" }, 0, kEnglish, { u"_1041", u"_jp", u"_1033", u"_en", u"" } },
        { "English user, no switch", {}, 0, kGerman, { u"_1033", u"_en", u"", u"_1031", u"_ge" } },
        { "stored Spanish setting", { u"document.wbd" }, 0xC0A, kEnglish,
            { u"_3082", u"_1034", u"_sp", u"_1033", u"_en", u"" } },
    };
    // The English user: the plain name comes before any system-language candidate.
    cases[2].environment = { 1033, 0x407 };
    for (const auto& c : cases) {
        std::vector<SLanguageCandidate> list;
        BuildLanguageCandidates(list, c.language, c.commandLine, c.environment);
        EXPECT_EQ(Suffixes(list), c.suffixes) << c.what;
    }
}

TEST(LanguageCodes, SwitchCodesSuffixesAndLocales)
{
    // Names match in any case and numbers are decimal, so 1041 gives 0x411. A number with a
    // trailing letter, an unknown name, an empty text and 0 all give 0.
    const std::pair<std::u16string, LANGID> codes[] = {
        { u"FR", 0x40C },
        { u"chns", 0x804 },
        { u"Chnt", 0x404 },
        { u"1041", 0x411 },
        { u"12x", 0 },
        { u"ar", 0 },
        { u"", 0 },
        { u"0", 0 },
    };
    for (const auto& [code, id] : codes)
        EXPECT_EQ(LanguageCode(code), id) << std::string(code.begin(), code.end());
    // The arguments are the two parts of a language id, primary and sublanguage: 0x804 splits into
    // 4 and 2, 0x404 into 4 and 1. A language without a short name gives an empty suffix.
    EXPECT_EQ(LanguageSuffix(4, 2), u"chns");
    EXPECT_EQ(LanguageSuffix(4, 1), u"chnt");
    EXPECT_EQ(LanguageSuffix(1, 1), u"ar");
    EXPECT_EQ(LanguageSuffix(19, 1), u"");
    EXPECT_EQ(LanguageIdOfLocale("de_DE.UTF-8"), 0x407);
    EXPECT_EQ(LanguageIdOfLocale("zh_TW.UTF-8"), 0x404);
    EXPECT_EQ(LanguageIdOfLocale("C"), 0);
}

TEST(LanguageSwitch, EveryFormGivesTheSameValue)
{
    for (const char16_t* param : { u"lang=fr", u"LANG:fr", u"lang-fr", u"langfr" }) {
        CGeneralAppConfigCmdLineInfo info;
        info.ParseParam(param, true, true);
        EXPECT_TRUE(info.HasLanguage());
        EXPECT_EQ(info.Language(), u"fr");
    }
    CGeneralAppConfigCmdLineInfo none;
    // One parameter shares only its first letter with the switch and the other stops one letter
    // short, so neither may count as a language.
    none.ParseCommandLine({ u"-linux", u"lan" });
    EXPECT_FALSE(none.HasLanguage());
}

TEST(KavroConfig, FirstOccurrenceWinsAndTheMarkerIsNeeded)
{
    auto config = ParseKavroConfig(u"<KavroConfig><a DlgFontSize=\"-9\"/><b FontSize=\"-14\"/></KavroConfig>");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->fontSize, u"-9") << "plain substring search finds it inside DlgFontSize";
    EXPECT_FALSE(config->layout);
    EXPECT_FALSE(ParseKavroConfig(u"FontSize=\"10\""));
    // A value without its closing quote counts as absent, but the block itself is still accepted.
    auto unterminated = ParseKavroConfig(u"<KavroConfig> Layout=\"rtl");
    ASSERT_TRUE(unterminated);
    EXPECT_FALSE(unterminated->layout);
}

TEST(LanguageHelper, BundleFoundByLanguageAppliesItsConfiguration)
{
    CSessionTestDirectory dir;
    auto program = dir.Path() / "Tavrin";
    // The bundle is named by number and the help file by short name, so the two must be looked up
    // separately. 1036 is 0x40C, the language passed to Load.
    std::filesystem::copy_file(KAVRO_TEST_LANGUAGE_BUNDLE, dir.Path() / "Tavrin_1036.rcc");
    std::ofstream(dir.Path() / "Tavrin_fr.chm") << "help";
    SetProcessLayoutRtl(false);

    CLanguageHelper helper;
    helper.SetBaseName(u"Tavrin");
    helper.Load(u"", 0x40C, program, {}, kGerman);
    EXPECT_EQ(helper.ResourceLibrary(), dir.Path() / "Tavrin_1036.rcc");
    EXPECT_EQ(helper.GetLanguage(), 1036);
    EXPECT_TRUE(helper.GetHelpFile().ends_with(u"Tavrin_fr.chm"));
    EXPECT_TRUE(helper.LoadResource(u"XML/KavroConfig"));
    // The block has a face but its only font size is DlgFontSize's: the first
    // match of "FontSize". Both present, so the first font follows the block.
    EXPECT_EQ(helper.FirstFont(), (SFontSpec { -9, u"Tahoma", 177 }));
    // The reset above means that the right-to-left layout can only come from the bundle.
    EXPECT_TRUE(IsProcessLayoutRtl());
    SetProcessLayoutRtl(false);
}

TEST(LanguageHelper, WithoutBundleTheLanguageDefaultsApply)
{
    CSessionTestDirectory dir;
    struct Case {
        LANGID language;
        SFontSpec first;
        bool rtl;
    } cases[] = {
        { 0x407, { -10, u"Arial", 0 }, false },
        { 0x804, { -12, u"\u00CB\u00CE\u00CC\u00E5", 134 }, false },
        { 0x404, { -12, u"\u00CB\u00CE\u00CC\u00E5", 136 }, false },
        { 0x40D, { -12, u"Arial", 0 }, true },
        { 0x413, { -12, u"Arial", 0 }, false },
    };
    for (const auto& c : cases) {
        // Load may leave the process right-to-left, as the 0x40D case does, and that would spoil
        // the 0x413 case after it.
        SetProcessLayoutRtl(false);
        CLanguageHelper helper;
        helper.Load(u"", c.language, dir.Path() / "Tavrin", {}, kEnglish);
        EXPECT_TRUE(helper.ResourceLibrary().empty());
        EXPECT_EQ(helper.GetLanguage(), c.language) << "the language stays as chosen";
        EXPECT_EQ(helper.FirstFont(), c.first) << c.language;
        EXPECT_EQ(IsProcessLayoutRtl(), c.rtl) << c.language;
        EXPECT_EQ(helper.GetHelpFile(), u"");
    }
    SetProcessLayoutRtl(false);
}

TEST(MenuPruning, RemovedCommandsEmptySubmenusAndStraySeparators)
{
    auto item = [](std::uint32_t id) { return SMenuItem { id, false, false, {} }; };
    SMenuItem separator { 0, true, false, {} };
    SMenuItem emptied { 0, false, true, { item(20), item(21) } };
    // Removing 20 and 21 empties the submenu, which then goes too, and 2 is removed by its id. The
    // separators are then leading, doubled or trailing, so only item 1 is left.
    std::vector<SMenuItem> menu { separator, item(1), separator, separator, emptied, item(2), separator };
    const std::uint32_t removed[] = { 20, 21, 2 };
    DeleteMenuCommands(&menu, removed, 3);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].id, 1u);

    // A null list or a count of 0 leaves the menu alone, including its separator.
    std::vector<SMenuItem> untouched { item(1), separator, item(2) };
    DeleteMenuCommands(&untouched, nullptr, 3);
    DeleteMenuCommands(&untouched, removed, 0);
    EXPECT_EQ(untouched.size(), 3u);
}
