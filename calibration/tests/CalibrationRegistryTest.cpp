/*
 * Checks that a calibration written to a profile store can be read back, and that damaged or
 * incomplete values are refused. Most tests use a store in memory, installed globally by the
 * fixture, where values can be inspected, overwritten or made to fail. A transform unit stores its
 * rectangle, a pair count and one text value per coordinate, while an embedded unit stores just
 * the rectangle. The last test repeats the round trip through a registry hive on disk and opens
 * that hive separately to see what was written.
 */
#include "calibration/CalibrationManager.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/RegistryProfileStore.h"
#include "calibration/tests/FakeConnection.h"
#include "calibration/tests/MemoryProfileStore.h"

#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Uses whole numbers of at most five digits, which come through the text form of the stored values
// without rounding.
constexpr const char16_t* kStoredNinePoint = u"42 103 0 0 1280 1024 9 "
                                             u"316 358 7584 11221 313 1565 7584 54400 1254 973 32800 32810 "
                                             u"2186 377 58016 11221 2182 1570 58016 54400 1253 372 32800 11221 "
                                             u"309 967 7584 32810 1258 1560 32800 54400 2181 969 58016 32810";

// The manager finds its store through a global pointer, so SetUp must run before a test reads or
// writes, and TearDown clears the pointer before the store member is destroyed.
class CalibrationRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetCalibrationProfileStore(&store); }
    void TearDown() override { SetCalibrationProfileStore(nullptr); }

    // Looks a value up by its full path. The result is null when the value is missing and also
    // when it is stored as a number, so a non-null result proves the type as well. The pointer
    // leads into the map and is valid until that entry is removed.
    std::u16string* String(const char16_t* name)
    {
        auto it = store.values.find(u"Vendor\\Profile\\Calib\\" + std::u16string(name));
        return it == store.values.end() ? nullptr : std::get_if<std::u16string>(&it->second);
    }
    CCalibrationManager Calibrated()
    {
        CCalibrationManager m(kNoConnection, 3, false);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a manager cannot do.
        EXPECT_TRUE(m.ReadCalibrationFromString(kStoredNinePoint));
        return m;
    }

    MemoryProfileStore store;
};

TEST_F(CalibrationRegistryTest, WrittenValuesReadBackIntoTheSameCalibration)
{
    CCalibrationManager written = Calibrated();
    // The profile comes first and the vendor second here, but the stored path starts with the
    // vendor: Vendor\Profile\Calib.
    ASSERT_TRUE(written.WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
    ASSERT_NE(String(u"CalibratedMonitor"), nullptr);
    // The text starts with the version 103 and has no leading count, unlike the calibration
    // string.
    EXPECT_EQ(*String(u"CalibratedMonitor"), u"103 0 0 1280 1024");
    ASSERT_NE(String(u"CalibPt_2_X_Kavro"), nullptr);
    // Pairs are numbered from 0, so index 2 is the third pair, with pen x 1254, and index 8 is the
    // last one, with screen y 32810.
    EXPECT_EQ(*String(u"CalibPt_2_X_Kavro"), u"1254");
    EXPECT_EQ(*String(u"CalibPt_8_Y_Screen"), u"32810");
    EXPECT_EQ(std::get<std::uint32_t>(store.values.at(u"Vendor\\Profile\\Calib\\NumCalibPts")), 9u);

    CCalibrationManager read(kNoConnection, 3, false);
    ASSERT_TRUE(read.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
    EXPECT_EQ(read.GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
    double ax, ay, bx, by;
    ASSERT_TRUE(written.Convert(777, 888, ax, ay));
    ASSERT_TRUE(read.Convert(777, 888, bx, by));
    // Exact equality holds because both managers fit the same numbers; a value rounded on its way
    // through the store could show up here.
    EXPECT_EQ(ax, bx);
    EXPECT_EQ(ay, by);
}

// A refused write must not leave a partial section behind, so the store has to be completely
// empty.
TEST_F(CalibrationRegistryTest, UncalibratedManagerWritesNothing)
{
    CCalibrationManager m(kNoConnection, 3, false);
    EXPECT_FALSE(m.WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
    EXPECT_TRUE(store.values.empty());
}

// The store fails in the middle of the pairs. What was already written has to be removed again,
// since leftover pairs or a rectangle could be taken for a calibration by a later read.
TEST_F(CalibrationRegistryTest, FailedWriteLeavesTheSectionWithoutCalibration)
{
    CCalibrationManager first = Calibrated();
    store.writesBeforeFailure = 6; // the rectangle and five pair values
    EXPECT_FALSE(first.WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
    for (const auto& [path, value] : store.values)
        EXPECT_EQ(path.find(u"CalibPt_"), std::u16string::npos);
    EXPECT_EQ(String(u"CalibratedMonitor"), nullptr);
}

TEST_F(CalibrationRegistryTest, LegacyValuesAreRead)
{
    // Writing straight to the store needs the location first, because WriteNumber takes only a
    // section and a name. The vendor comes first in this call.
    store.SetLocation(u"Vendor", u"Profile");
    const std::uint32_t pairs[9][4]
        = { { 316, 358, 7584, 11221 }, { 313, 1565, 7584, 54400 }, { 1254, 973, 32800, 32810 },
              { 2186, 377, 58016, 11221 }, { 2182, 1570, 58016, 54400 }, { 1253, 372, 32800, 11221 },
              { 309, 967, 7584, 32810 }, { 1258, 1560, 32800, 54400 }, { 2181, 969, 58016, 32810 } };
    // With the prefix and a digit from 1 these give X1PX and X1PY for the pen, then Y1PX and Y1PY
    // for the screen. The first pair is stored as X1PX = 316, X1PY = 358, Y1PX = 7584 and Y1PY =
    // 11221.
    const char16_t* suffixes[4] = { u"PX", u"PY", u"PX", u"PY" };
    for (int i = 0; i < 9; ++i)
        for (int v = 0; v < 4; ++v) {
            // Adding i to the character '1' gives a single digit, which is enough for the nine
            // pairs used here.
            std::u16string name = (v < 2 ? u"X" : u"Y") + std::u16string(1, char16_t(u'1' + i)) + suffixes[v];
            store.WriteNumber(u"Calib", name, pairs[i][v]);
        }
    store.WriteString(u"Calib", u"CalibratedMonitor", u"103 0 0 1280 1024");

    CCalibrationManager m(kNoConnection, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
    double x, y;
    ASSERT_TRUE(m.Convert(1254, 973, x, y));
    EXPECT_NEAR(x, 32800, 1e-6);
    EXPECT_NEAR(y, 32810, 1e-6);
}

// Damages one value at a time in an otherwise good section, so a refusal can be put down to that
// value. The rectangle text needs version 103 and four whole numbers; a pair value needs exactly
// one number.
TEST_F(CalibrationRegistryTest, MalformedValuesLeaveTheManagerUncalibrated)
{
    struct Case {
        const char16_t* name;
        const char16_t* value;
        bool calibrated;
    } cases[] = {
        { u"CalibPt_4_Y_Screen", u" 54400 ", true }, // blanks around one number are fine
        { u"CalibPt_4_Y_Screen", u"54400 1", false },
        { u"CalibPt_4_Y_Screen", u"5e4x", false },
        { u"CalibPt_4_Y_Screen", u"", false },
        { u"CalibratedMonitor", u"103 0 0 1280", false },
        { u"CalibratedMonitor", u"102 0 0 1280 1024", false },
        { u"CalibratedMonitor", u"103 0 0 1280.5 1024", false },
    };
    for (const auto& c : cases) {
        store.values.clear();
        ASSERT_TRUE(Calibrated().WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
        // Relies on the location that the write just above has set, since no SetLocation call is
        // made here.
        store.WriteString(u"Calib", c.name, c.value);
        CCalibrationManager m(kNoConnection, 3, false);
        EXPECT_EQ(m.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"), c.calibrated)
            << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
        double x, y;
        // The return value alone is not enough: after a refused read the manager must also decline
        // to convert.
        EXPECT_EQ(m.Convert(1000, 1000, x, y), c.calibrated);
    }
}

// The pairs themselves are intact, so the count is the sole reason to refuse. Taken at its word,
// it would send the reader after more than four thousand million values.
TEST_F(CalibrationRegistryTest, ImplausiblePairCountIsRefused)
{
    ASSERT_TRUE(Calibrated().WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
    store.WriteNumber(u"Calib", u"NumCalibPts", 0xFFFFFFFFu);
    CCalibrationManager m(kNoConnection, 3, false);
    EXPECT_FALSE(m.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
}

TEST_F(CalibrationRegistryTest, EmbeddedUnitStoresOnlyItsRectangle)
{
    FakeConnection device;
    device.featureBits = 1;
    // The device needs a table of this size, because an embedded unit becomes calibrated by
    // matching a rectangle to a table.
    device.tableKeys = { CCalibrationManager::EmbeddedTableKey(1280, 1024) };
    CCalibrationManager m(&device, 3, false);
    m.OnDisplayChange(1280, 1024);
    ASSERT_TRUE(m.WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));
    // One value in the whole store means the rectangle was written without a pair count or pairs.
    EXPECT_EQ(store.values.size(), 1u);

    CCalibrationManager read(&device, 3, false);
    EXPECT_TRUE(read.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
    EXPECT_EQ(read.embeddedWidth, 1280u);

    // Without the value the primary screen's size is looked up.
    store.values.clear();
    SetStoredDisplayGeometry({ { 0, 0, 1280, 1024 }, 1280, 1024 });
    CCalibrationManager fallback(&device, 3, false);
    EXPECT_TRUE(fallback.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
    SetStoredDisplayGeometry({});
}

// The default store: the current user's registry hive.
TEST(CalibrationRegistryHive, CalibrationSurvivesInTheUserHive)
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array; afterwards
    // it holds the real directory name.
    char dirTemplate[] = "/tmp/kavro-calibration-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    // Set before the profile store is created, so that the hive ends up in the temporary directory
    // and not among the user's own settings.
    setenv("KAVRO_REGISTRY_DIR", dirTemplate, 1);

    CCalibrationManager written(kNoConnection, 3, false);
    ASSERT_TRUE(written.ReadCalibrationFromString(kStoredNinePoint));
    CRegistryProfileStore hive;
    SetCalibrationProfileStore(&hive);
    ASSERT_TRUE(written.WriteCalibrationToRegistry(u"Profile", u"Vendor", u"Calib"));

    // Opens the hive file independently of the profile store. This proves that the values reached
    // the disk and shows that they lie below Software.
    kavro::CRegistryStore user(std::filesystem::path(dirTemplate) / "user.hive");
    EXPECT_EQ(user.GetString(u"Software\\Vendor\\Profile\\Calib", u"CalibratedMonitor"),
        std::u16string(u"103 0 0 1280 1024"));
    EXPECT_EQ(user.GetDword(u"Software\\Vendor\\Profile\\Calib", u"NumCalibPts"), 9u);

    CCalibrationManager read(kNoConnection, 3, false);
    EXPECT_TRUE(read.ReadCalibrationFromRegistry(u"Profile", u"Vendor", u"Calib"));
    // Cleared before hive goes out of scope, as the global pointer would otherwise refer to a
    // destroyed object.
    SetCalibrationProfileStore(nullptr);
    std::filesystem::remove_all(dirTemplate);
}

} // namespace
