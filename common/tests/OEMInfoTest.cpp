/*
 * Checks COEMInfo, which takes strings, numbers, pictures and optional entry points from a
 * replaceable library and falls back when the library or an entry is absent. The library comes
 * from an explicit path or from the registry, and a variant with a language suffix may be picked.
 * An application id shifts the string id that is asked first. The strings found this way also fill
 * the product name inserts in program texts.
 */
#include "common/OEMInfo.h"

#include "platform/system/RegistryStore.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include "platform/base/CodePage.h"

#include <fstream>

namespace {

const std::u16string kRichLibrary = kavro::Utf8ToUtf16(std::string(KAVRO_TEST_OEM_DIR) + "/libRichOEM.so");
constexpr std::uint16_t kFrench = 1036;

// Widens byte by byte, so it is meant for ASCII text only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace

TEST(OEMInfo, WithoutAnyLibraryEveryLookupFallsBack)
{
    CSessionTestDirectory dir;
    COEMInfo oem(kFrench, -1, U16((dir.Path() / "libOEMInfo.so").string()));
    EXPECT_FALSE(oem.HasLibrary());
    // The flag concerns a library named in the registry; a missing explicit path does not set it.
    EXPECT_FALSE(oem.IsRegistryLibraryMissing());
    std::u16string text = u"kept";
    EXPECT_FALSE(oem.LoadString(5001, text));
    EXPECT_EQ(text, u"kept");
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(oem.LoadBitmap(200, bytes));
    EXPECT_FALSE(oem.LoadIcon(1));
    EXPECT_EQ(oem.GetNumber(5042), 0u);
    EXPECT_FALSE(oem.HasFeature(0x8000));
    SOEMEventInfo info;
    // Starts at 9 to show that the call clears the result even when no library handles the event.
    int result = 9;
    EXPECT_FALSE(oem.OnEventEx(&info, &result));
    EXPECT_EQ(result, 0);
    int w = 0, h = 0;
    EXPECT_FALSE(oem.GetBoardDimension(&w, &h));
}

TEST(OEMInfo, SampleLibraryRenamesOneProductAndSwitchesTheUpdateCheckOff)
{
    CSessionTestDirectory dir;
    COEMInfo oem(1033, 3, U16(KAVRO_SAMPLE_OEM));
    ASSERT_TRUE(oem.HasLibrary());
    EXPECT_EQ(oem.LibraryName(), U16(KAVRO_SAMPLE_OEM));
    std::u16string text;
    EXPECT_TRUE(oem.LoadString(5001, text)) << "asked for 9001 first (OEM application id 3), then 5001";
    EXPECT_EQ(text, u"Sample Board Studio");
    EXPECT_TRUE(oem.HasFeature(0x8000));
    EXPECT_FALSE(oem.HasFeature(0x40000 | 0x800000));
    EXPECT_FALSE(oem.GetBoardDimension(nullptr, nullptr)) << "an entry the library lacks";

    oem.SetProductNameDefaults({ u"Capture", u"Front", u"Third", u"Fourth", u"Fifth", u"Sixth" });
    // The first insert comes from the library's string 5001 and the second from the defaults,
    // since the library renames only one product.
    text = u"About %1 and %2";
    EXPECT_TRUE(oem.SubstituteProductNames(text));
    EXPECT_EQ(text, u"About Sample Board Studio and Front");
}

TEST(OEMInfo, OemApplicationIdDecidesWhichIdIsAskedFirst)
{
    CSessionTestDirectory dir;
    {
        COEMInfo plain(kFrench, -1, kRichLibrary);
        ASSERT_TRUE(plain.HasLibrary());
        std::u16string text;
        ASSERT_TRUE(plain.LoadString(5001, text));
        EXPECT_EQ(text, u"Plain board") << "no atom: only the plain id";
    }
    // The id is registered for the session and wins over the 3 given to the constructor below. Id
    // 2 adds 3000, so 5072 is asked as 8072 first; id 3 adds 4000, which turns 5001 into 9001.
    EXPECT_TRUE(RegisterOEMAppId(2));
    EXPECT_FALSE(RegisterOEMAppId(3)) << "the first program's id stays";
    EXPECT_EQ(FindOEMAppId(), 2);
    COEMInfo oem(kFrench, 3, kRichLibrary);
    std::u16string text;
    ASSERT_TRUE(oem.LoadString(5001, text));
    EXPECT_EQ(text, u"Board for app 2");
    ASSERT_TRUE(oem.LoadString(5072, text));
    EXPECT_EQ(text, u"Sixth") << "8072 is missing, so 5072 answers";
}

TEST(OEMInfo, NumbersPicturesAndEntryPoints)
{
    CSessionTestDirectory dir;
    COEMInfo oem(kFrench, -1, kRichLibrary);
    ASSERT_TRUE(oem.HasLibrary());
    EXPECT_TRUE(oem.LibraryName().ends_with(u"libRichOEM_1036.so")) << "found by its language suffix";
    // An id the library does not have, such as 9999, reads as 0.
    const std::pair<std::uint32_t, std::uint32_t> numbers[] = {
        { 7001, 1 },
        { 7002, 8388608 },
        { 7003, 12 },
        { 9999, 0 },
    };
    for (auto [id, value] : numbers)
        EXPECT_EQ(oem.GetNumber(id), value) << id;
    std::u16string text;
    EXPECT_TRUE(oem.LoadString(7004, text));
    EXPECT_LT(text.size(), 1024u) << "a length beyond the buffer is not believed";

    std::vector<std::uint8_t> picture;
    ASSERT_TRUE(oem.LoadBitmap(200, picture));
    EXPECT_EQ(picture.size(), 7u);
    // Icons and bitmaps are looked up separately, so a bitmap's id does not answer for an icon.
    EXPECT_FALSE(oem.LoadIcon(200));

    SOEMEventInfo info;
    info.event = 4;
    info.x = 120;
    int result = 0;
    // The event structure goes both ways: the library reads it and may write to it, while its
    // answer comes back in result.
    ASSERT_TRUE(oem.OnEventEx(&info, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(info.x, -120) << "the library may move the point";
    int w = 0, h = 0;
    EXPECT_TRUE(oem.GetBoardDimension(&w, &h));
    EXPECT_EQ(w, 1800);
}

TEST(OEMInfo, RegistryNamesALibraryNextToTheProgramByLanguage)
{
    CSessionTestDirectory dir;
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.SetString(u"SOFTWARE\\Varnok\\OEMInfo", u"OEMDllName", u"libRichOEM.so"));
    COEMInfo oem(kFrench, -1);
    EXPECT_TRUE(oem.HasLibrary());
    EXPECT_FALSE(oem.IsRegistryLibraryMissing());

    ASSERT_TRUE(machine.SetString(u"SOFTWARE\\Varnok\\OEMInfo", u"OEMDllName", u"libNoSuchOEM.so"));
    // A new object is needed here, because the first one was built while the registry still named
    // the other library.
    COEMInfo missing(kFrench, -1);
    EXPECT_FALSE(missing.HasLibrary());
    EXPECT_TRUE(missing.IsRegistryLibraryMissing());
}

TEST(OEMInfo, BrokenLibraryIsIgnored)
{
    CSessionTestDirectory dir;
    auto broken = dir.Path() / "libBroken.so";
    // The literal is split because a hex escape takes every hex digit that follows, and the E
    // would become part of it.
    std::ofstream(broken) << "\x7f"
                             "ELF but not really a library";
    COEMInfo oem(1033, -1, U16(broken.string()));
    EXPECT_FALSE(oem.HasLibrary());
    std::u16string text;
    EXPECT_FALSE(oem.LoadString(5001, text));
}

// Texts 5001 and 5072 come from the library for inserts 1 and 6, while 2 and 3 use the defaults.
// The first two cases keep their insert and report no change. A doubled percent sign becomes a
// single one, and the !s! after an insert is removed with it.
TEST(OEMInfo, ProductNameSubstitution)
{
    CSessionTestDirectory dir;
    COEMInfo oem(kFrench, -1, kRichLibrary);
    oem.SetProductNameDefaults({ u"One", u"Two", u"Three", u"Four", u"Five", u"Six" });
    struct Case {
        std::u16string text;
        bool changed;
        std::u16string after;
    } cases[] = {
        { u"&1 Recent %1 file", false, u"&1 Recent %1 file" },
        { u"Open lesson.qsa with %1", false, u"Open lesson.qsa with %1" },
        { u"No inserts", false, u"No inserts" },
        { u"%6 here", true, u"Sixth here" },
        { u"%1 at 100%% and %2", true, u"Plain board at 100% and Two" },
        { u"&Help on %3!s!", true, u"&Help on Three" },
    };
    for (auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(oem.SubstituteProductNames(text), c.changed) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(text, c.after);
    }
    // Supplies the program's own strings by id. A string loaded this way has its inserts replaced
    // before it is returned, and an unknown id gives an empty text.
    oem.SetProgramStrings([](std::uint32_t id) -> std::optional<std::u16string> {
        if (id == 3904)
            return u"%1 needs the service";
        return std::nullopt;
    });
    std::u16string out;
    EXPECT_EQ(oem.LoadSubstitutedString(out, 3904), u"Plain board needs the service");
    EXPECT_EQ(oem.LoadSubstitutedString(out, 1), u"");
}
