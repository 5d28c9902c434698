/*
 * Feeds XML string tables to the loader from memory, from a temporary file and from the
 * application's built-in resource, then checks the status code, the chosen language and the
 * looked-up texts. Small helpers wrap language blocks in a root element and encode the result as
 * bytes. The last tests go through the application class, which adds a language setting from the
 * registry and fills product names into the texts. Their fixture points the registry at a fresh
 * directory, so settings of the account running the tests play no part.
 */
#include "calibration/XmlStringTable.h"
#include "calibration/CalibrationUIApp.h"

#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The user's language comes first and the system's second; 0x0409 is 1033, English (United
// States).
constexpr SUiLanguageEnvironment kEnglishSystem { 0x0409, 0x0409 };

std::vector<std::uint8_t> Bytes(std::string_view s) { return { s.begin(), s.end() }; }

// Writes each code unit low byte first, so U+00E9 becomes E9 00; with mark set, FF FE goes in
// front.
std::vector<std::uint8_t> Utf16(std::u16string_view s, bool mark)
{
    std::vector<std::uint8_t> out;
    if (mark)
        out = { 0xFF, 0xFE };
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// The root declares a default namespace, so the loader has to recognise the elements inside one.
std::string Table(std::string_view blocks)
{
    return "<?xml version=\"1.0\"?>\n<StringTable xmlns=\"urn:test\">" + std::string(blocks) + "</StringTable>";
}

// The leading comment checks that comments between blocks are skipped, unlike other elements,
// which end the walk over the blocks.
constexpr const char* kEnFr = "<!-- first --><Language Id=\"en\"><String Id=\"Greeting\" Value=\"Hello\"/></Language>"
                              "<Language Id=\"fr\"><String Id=\"Greeting\" Value=\"Bonjour\"/></Language>";

// Requests may be decimal ids or short codes. 3084 is 0x0C0C; its low ten bits, 0x0C, equal those
// of 0x040C (1036), which is how it reaches the French block.
TEST(XmlStringTable, ChoosesTheLanguageThroughIdsAndCodes)
{
    struct Case {
        const char16_t* requested;
        // In the last case neither the request nor the user language, both Japanese, has a block,
        // so the system's French is chosen although an English block is present.
        SUiLanguageEnvironment environment;
        // 2052 (0x0804) and 1028 (0x0404) share the primary language 0x04, so the full id has to
        // tell chns from chnt. Both cases list the blocks in the same order, which rules out a
        // pick by position.
        const char* blocks;
        const char16_t* chosen;
    } cases[] = {
        { u"1036", kEnglishSystem, kEnFr, u"fr" }, // no block 1036; its code is fr
        { u"fr", kEnglishSystem, kEnFr, u"fr" },
        { u"3084", kEnglishSystem, kEnFr, u"fr" }, // French (Canada) by its primary language
        { u"1031", kEnglishSystem, kEnFr, u"en" }, // no German: the system's language
        { u"", { 0x0407, 0x0409 }, "<Language Id=\"en\"/><Language Id=\"ge\"/>", u"ge" },
        { u"", { 0x0407, 0x0409 }, "<Language Id=\"en\"/><Language Id=\"1031\"/>", u"1031" },
        { u"1062", kEnglishSystem, "<Language Id=\"en\"/><Language Id=\"1062\"/>", u"1062" },
        { u"2052", kEnglishSystem, "<Language Id=\"chnt\"/><Language Id=\"chns\"/>", u"chns" },
        { u"1028", kEnglishSystem, "<Language Id=\"chnt\"/><Language Id=\"chns\"/>", u"chnt" },
        { u"1041", { 0x0411, 0x040C }, "<Language Id=\"fr\"/><Language Id=\"en\"/>", u"fr" },
    };
    for (const auto& c : cases) {
        CXmlStringTable table;
        EXPECT_EQ(table.LoadFromBytes(Bytes(Table(c.blocks)), c.requested, c.environment), 0);
        EXPECT_EQ(table.GetChosenLanguage(), c.chosen) << c.blocks;
    }
}

TEST(XmlStringTable, EmptyRequestTriesTheUserLanguageFirst)
{
    // 0x0407 appears as 1031 and then as the code ge, ahead of the system's 0x0409 as 1033 and en.
    // Repeated candidates are part of the expected list, so removing duplicates would fail this
    // test.
    const auto candidates = CXmlStringTable::LanguageCandidates(u"", { 0x0407, 0x0409 });
    const std::vector<std::u16string> expected = { u"1031", u"1031", u"1031", u"ge", u"1033", u"1033", u"en", u"en" };
    EXPECT_EQ(candidates, expected);
}

TEST(XmlStringTable, ValuesKeepTheirOrderAndEscapes)
{
    CXmlStringTable table;
    // The space inside the character reference is the one difference from the document loaded
    // next.
    ASSERT_EQ(table.LoadFromBytes(Bytes(Table("<Language Id=\"en\">"
                                              "<String Id=\"Two\" Value=\"a\\nb\\tc\\\\x\\\"/>"
                                              "<!-- a note --><String Id=\"Two\" Value=\"second\"/>"
                                              "<String Id=\"Amp\" Value=\"&lt;&amp;&#x e9;\"/></Language>")),
                  u"en", kEnglishSystem),
        4); // a malformed character reference spoils the whole document
    // Loading into the same object again shows that an earlier failure does not stick.
    ASSERT_EQ(table.LoadFromBytes(Bytes(Table("<Language Id=\"en\">"
                                              "<String Id=\"Two\" Value=\"a\\nb\\tc\\\\x\\\"/>"
                                              "<!-- a note --><String Id=\"Two\" Value=\"second\"/>"
                                              "<String Id=\"Amp\" Value=\"&lt;&amp;&#xe9;\"/></Language>")),
                  u"en", kEnglishSystem),
        0);
    // Only \n and \t are escapes; other backslashes stay, and the first of two equal ids wins.
    EXPECT_EQ(table.Lookup(u"Two"), std::u16string(u"a\nb\tc\\\\x\\"));
    // The two named entities and the hexadecimal reference decode to three characters.
    EXPECT_EQ(table.Lookup(u"Amp"), std::u16string(u"<&\u00e9"));
    // A missing id gives no value, which callers can tell apart from an empty text.
    EXPECT_EQ(table.Lookup(u"Missing"), std::nullopt);
}

TEST(XmlStringTable, EncodingsOfTheResource)
{
    const std::string text = Table(kEnFr);
    // Widening char by char is correct because this text is pure ASCII.
    const std::u16string wide(text.begin(), text.end());
    std::vector<std::uint8_t> utf8Marked = { 0xEF, 0xBB, 0xBF };
    utf8Marked.insert(utf8Marked.end(), text.begin(), text.end());
    // The last form has no byte order mark and starts with 3C 00, so the zero bytes are what sets
    // it apart from UTF-8.
    const std::vector<std::uint8_t> forms[] = { Bytes(text), utf8Marked, Utf16(wide, true), Utf16(wide, false) };
    for (const auto& bytes : forms) {
        CXmlStringTable table;
        EXPECT_EQ(table.LoadFromBytes(bytes, u"fr", kEnglishSystem), 0);
        EXPECT_EQ(table.Lookup(u"Greeting"), std::u16string(u"Bonjour"));
    }
}

TEST(XmlStringTable, FailuresLeaveAnEmptyTable)
{
    // Status 5 is for empty input, 4 for input that is not one well-formed document, and 6 for a
    // document without a usable language block. The block named de gives 6 because the request and
    // both environment languages are English.
    struct Case {
        std::string bytes;
        int status;
    } cases[] = {
        { "", 5 },
        { "<StringTable><Language Id=\"en\">", 4 },
        { "not xml at all", 4 },
        { "<a/><b/>", 4 },
        { Table("<Language Id=\"de\"><String Id=\"Greeting\" Value=\"x\"/></Language>"), 6 },
        // The walk ends at the first child that is not a language block.
        { Table("<Other/><Language Id=\"en\"><String Id=\"Greeting\" Value=\"x\"/></Language>"), 6 },
    };
    for (const auto& c : cases) {
        CXmlStringTable table;
        // A good table is loaded first, so the failed lookup below proves that the second load
        // discarded the old texts and did not merely add none.
        table.LoadFromBytes(Bytes(Table(kEnFr)), u"en", kEnglishSystem);
        EXPECT_EQ(table.LoadFromBytes(Bytes(c.bytes), u"en", kEnglishSystem), c.status) << c.bytes;
        EXPECT_EQ(table.Lookup(u"Greeting"), std::nullopt) << c.bytes;
    }
}

TEST(XmlStringTable, ResourceFileIsRead)
{
    const std::string text = Table(kEnFr);
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    const std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("kavro-strings-" + std::to_string(getpid()) + ".xml");
    {
        const std::vector<std::uint8_t> bytes = Utf16(std::u16string(text.begin(), text.end()), true);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Closing flushes the buffered bytes, so this has to happen before Load opens the file.
        std::fclose(file);
    }
    CXmlStringTable table;
    const std::string narrow = path.string();
    EXPECT_EQ(table.Load(std::u16string(narrow.begin(), narrow.end()), u"1036", kEnglishSystem), 0);
    EXPECT_EQ(table.Lookup(u"Greeting"), std::u16string(u"Bonjour"));
    std::filesystem::remove(path);
}

TEST(XmlStringTable, MissingResourceLooksUpNothing)
{
    CXmlStringTable table;
    // A table that was never loaded reports 2, while a file that cannot be opened gives 3 below;
    // neither is confused with the 5 for empty data.
    EXPECT_EQ(table.GetStatus(), 2);
    EXPECT_EQ(table.Load(u"/nonexistent/strings.xml", u"en", kEnglishSystem), 3);
    EXPECT_EQ(table.Lookup(u"Servicename"), std::nullopt);
}

TEST(CalibrationUIApp, EveryBuiltInLanguageHasEveryEnglishText)
{
    CXmlStringTable english;
    ASSERT_EQ(english.LoadFromBytes(CCalibrationUIApp::BuiltInStringTable(), u"en", kEnglishSystem), 0);
    // The raw table still holds the %1 placeholder; the product name is filled in later, by the
    // application's GetString.
    EXPECT_EQ(english.Lookup(u"CalibTapCalibrPoint"),
        std::u16string(u"Using the %1 Stylus, tap each highlighted target.\n"
                       u"Press Esc to cancel calibration."));
    // GetLanguages lists the blocks of the whole document, not just the chosen one, so one English
    // load is enough to drive the loop.
    for (const std::u16string& language : english.GetLanguages()) {
        CXmlStringTable table;
        ASSERT_EQ(table.LoadFromBytes(CCalibrationUIApp::BuiltInStringTable(), language, kEnglishSystem), 0);
        // Without this check, a fallback to English would let the lookups below pass for a
        // language that was never selected.
        EXPECT_EQ(table.GetChosenLanguage(), language);
        // The ids are listed by hand, so a text added to the resource is not covered until its id
        // is added here.
        for (const char16_t* id : { u"Servicename", u"CalibDisplBtnMsg", u"CalibEmbedCalibrError",
                 u"CalibTapCalibrPoint", u"CalibStoring", u"CalibExtCalibration", u"CalibExtPressCalibrPoint" })
            EXPECT_TRUE(table.Lookup(id).has_value()) << std::string(language.begin(), language.end());
    }
}

// Gives each test its own registry directory, so settings written by one test are not seen by
// another.
class UiLanguageSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, which is why this is a writable array and
        // not a pointer to a literal.
        char dirTemplate[] = "/tmp/kavro-uilang-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        // setenv copies the string, so the variable stays valid after this local array is gone.
        setenv("KAVRO_REGISTRY_DIR", dirTemplate, 1);
    }
    void TearDown() override
    {
        unsetenv("KAVRO_REGISTRY_DIR");
        std::filesystem::remove_all(m_dir);
    }
    // Builds a new store for each call, so the fixture holds none open when the directory is
    // removed.
    kavro::CRegistryStore User() { return kavro::CRegistryStore(kavro::RegistryRoot::CurrentUser); }
    std::filesystem::path m_dir;
};

TEST_F(UiLanguageSettingTest, SettingOverridesTheUserLanguage)
{
    // With no setting in the registry, the language passed in comes back unchanged.
    EXPECT_EQ(CCalibrationUIApp::ChooseUILanguage(0x0409), 0x0409);
    // This key is the second choice: its 1031 counts as long as the other key does not exist.
    ASSERT_TRUE(User().SetDword(u"Software\\Varnok\\FennowWS", u"UILanguage", 1031));
    EXPECT_EQ(CCalibrationUIApp::ChooseUILanguage(0x0409), 1031);
    // The first key wins once it exists, even without the value.
    ASSERT_TRUE(User().CreateKey(u"Software\\Varnok\\FennowIA"));
    // The 1031 under the second key is still there, but the result falls back to the argument and
    // not to that key.
    EXPECT_EQ(CCalibrationUIApp::ChooseUILanguage(0x0409), 0x0409);
    ASSERT_TRUE(User().SetDword(u"Software\\Varnok\\FennowIA", u"UILanguage", 1036));
    EXPECT_EQ(CCalibrationUIApp::ChooseUILanguage(0x0409), 1036);
    // A stored 0 is treated as no choice, so the user language applies again.
    ASSERT_TRUE(User().SetDword(u"Software\\Varnok\\FennowIA", u"UILanguage", 0));
    EXPECT_EQ(CCalibrationUIApp::ChooseUILanguage(0x0409), 0x0409);

    ASSERT_TRUE(User().SetDword(u"Software\\Varnok\\FennowIA", u"UILanguage", 1036));
    CCalibrationUIApp app;
    app.InitInstance(kEnglishSystem, CCalibrationUIApp::BuiltInStringTable());
    // The setting also wins when the application starts with an English environment, and the texts
    // below follow it.
    EXPECT_EQ(app.GetUILanguage(), 1036);
    EXPECT_EQ(app.GetString(u"CalibStoring"), u"Enregistrement de l'étalonnage... Veuillez patienter...");
    // The application turns a missing text into an empty string, where the table itself reports no
    // value.
    EXPECT_EQ(app.GetString(u"NoSuchText"), u"");
}

TEST_F(UiLanguageSettingTest, TheStylusTextsNameTheProductsThroughTheProductNamesInEveryLanguage)
{
    struct Case {
        LanguageId language;
        const char16_t* text;
    };
    // The expected texts have the product name in place of %1, including inside the German
    // compound word.
    const Case cases[] = {
        { 0x0409, u"Using the Kavro Stylus, tap each highlighted target.\nPress Esc to cancel calibration." },
        { 0x040C,
            u"Avec le stylet Kavro, touchez chaque cible en surbrillance.\nAppuyez sur Échap pour annuler "
            u"l'étalonnage." },
        { 0x0407, u"Tippen Sie mit dem Kavro-Stift auf jedes hervorgehobene Ziel.\nEsc bricht die Kalibrierung ab." },
    };
    for (const Case& c : cases) {
        CCalibrationUIApp app;
        // The system language stays English, so French and German texts can come only from the
        // user language; the fresh registry holds no setting to override it.
        app.InitInstance({ c.language, 0x0409 }, CCalibrationUIApp::BuiltInStringTable());
        EXPECT_EQ(app.GetString(u"CalibTapCalibrPoint"), c.text) << c.language;
    }
}

} // namespace
