/*
 * Covers the text form of a calibration: splitting it into numbers, reading it into a manager and
 * writing it back. A read fails in one of two ways. A malformed string is refused before anything
 * changes, whereas a well-formed string whose pairs give no usable fit replaces the old state and
 * ends uncalibrated, or on a factory calibration for device type 1. The fixture sets a primary
 * screen of 1024 x 768, which decides both the factory block and the rectangle used in place of an
 * empty one.
 */
#include "calibration/CalibrationString.h"
#include "calibration/CalibrationManager.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/FactoryCalibration.h"
#include "calibration/tests/FakeConnection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Widens character by character, which is right for ASCII only. The one test with a character
// outside ASCII uses a char16_t literal instead.
std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// Nine taps of a 1280 x 1024 screen (pen, normalised screen).
constexpr const char* kNinePointText = "42 103 0 0 1280 1024 9 "
                                       "316 358 7584 11221 313 1565 7584 54400 1254 973 32800 32810 "
                                       "2186 377 58016 11221 2182 1570 58016 54400 1253 372 32800 11221 "
                                       "309 967 7584 32810 1258 1560 32800 54400 2181 969 58016 32810";

// Returns the written text, or a marker when the manager refuses. The default capacity of 1000
// leaves room for 999 characters and the closing NUL.
std::string WriteString(CCalibrationManager& m, int capacity = 1000)
{
    // Filled with # so that the end of the text has to come from a NUL the manager wrote itself.
    std::u16string buffer(static_cast<std::size_t>(capacity), u'#');
    if (!m.WriteCalibrationToString(buffer.data(), capacity))
        return "<refused>";
    return Narrow(buffer.c_str());
}

// The screen size is global state. Tests here that fall back to the desktop or to a factory block
// depend on this value, so it is set afresh for each test and emptied afterwards.
class CalibrationStringTest : public ::testing::Test {
protected:
    void SetUp() override { SetStoredDisplayGeometry({ { 0, 0, 1024, 768 }, 1024, 768 }); }
    void TearDown() override { SetStoredDisplayGeometry({}); }
};

TEST_F(CalibrationStringTest, NinePointStringReadsAndWritesBackExactly)
{
    CCalibrationManager m(kNoConnection, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromString(U(kNinePointText)));
    EXPECT_TRUE(m.IsCalibrated());
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
    EXPECT_EQ(WriteString(m), kNinePointText);
    double x, y;
    // This is the pen position of the third pair, so the fit has to return that pair's own screen
    // position.
    ASSERT_TRUE(m.Convert(1254, 973, x, y));
    EXPECT_NEAR(x, 32800, 1e-6);
    EXPECT_NEAR(y, 32810, 1e-6);
}

// Covers the number forms: 11632.6 rounds to 11633, 123456 no longer fits five digits and becomes
// 1.2346e+05, and 0.000125 stays in plain notation. The leading 18 counts 1 + 4 + 1 + 3 * 4
// values.
TEST_F(CalibrationStringTest, PairsAreWrittenWithFiveSignificantDigits)
{
    CCalibrationManager m(kNoConnection, 3, false);
    m.transform->AddPointPair(312.25, 287.5, 7905.4, 11632.6);
    m.transform->AddPointPair(123456, 401, 57712, 11000);
    m.transform->AddPointPair(1250, 0.000125, 32808, 54012);
    m.calibratedRect = { -1280, 0, 0, 1024 };
    EXPECT_EQ(WriteString(m),
        "18 103 -1280 0 0 1024 3 312.25 287.5 7905.4 11633 "
        "1.2346e+05 401 57712 11000 1250 0.000125 32808 54012");
}

TEST_F(CalibrationStringTest, EmbeddedUnitWritesOnlyItsRectangleAndReadsNothing)
{
    FakeConnection device;
    device.featureBits = 1;
    CCalibrationManager m(&device, 3, false);
    ASSERT_TRUE(m.IsEmbeddedCalibrationUnit());
    m.calibratedRect = { 0, 0, 1920, 1080 };
    EXPECT_EQ(WriteString(m), "5 103 0 0 1920 1080");
    // Reading answers true without using the string: the rectangle stays at 1920 x 1080 and does
    // not become the 1280 x 1024 of the text.
    EXPECT_TRUE(m.ReadCalibrationFromString(U(kNinePointText)));
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1920, 1080 }));

    // With true as the third argument the manager treats the same device as a unit without an
    // embedded table.
    CCalibrationManager ignoring(&device, 3, true);
    EXPECT_FALSE(ignoring.IsEmbeddedCalibrationUnit());
}

// The capacity counts the closing NUL. A text that does not fit is refused as a whole and never
// cut short, because a shortened list of pairs could not be read back.
TEST_F(CalibrationStringTest, TooSmallBufferIsLeftUntouched)
{
    CCalibrationManager m(kNoConnection, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromString(U(kNinePointText)));
    const std::string full = WriteString(m);
    EXPECT_EQ(WriteString(m, 100), "<refused>");
    // Exactly the text and its NUL fit; one less does not.
    EXPECT_EQ(WriteString(m, static_cast<int>(full.size()) + 1), full);
    EXPECT_EQ(WriteString(m, static_cast<int>(full.size())), "<refused>");
    std::u16string buffer(10, u'#');
    // Claims five of the ten characters. Neither a partial text nor a terminator may appear, so
    // the buffer must still be all # signs.
    EXPECT_FALSE(m.WriteCalibrationToString(buffer.data(), 5));
    EXPECT_EQ(buffer, std::u16string(10, u'#'));
    EXPECT_FALSE(m.WriteCalibrationToString(nullptr, 100));
}

// The string is checked as a whole before the manager changes, so a bad value far into the pairs
// still leaves the earlier calibration working. Apart from the empty, five-token and comma cases,
// the strings have at least the six tokens required, so their refusal is due to the content.
TEST_F(CalibrationStringTest, MalformedStringsAreRefusedAndChangeNothing)
{
    const char* cases[] = {
        "",
        "5 103 0 0 1280", // five tokens
        "5 103 0 0 1280 1024x", // not a number
        "42 103 0 0 1280 1024 9 12x 358", // a bad pair value
        "5 102 0 0 1280 1024", // another format version
        "5 -103 0 0 1280 1024",
        "5 103 0 0 1280 1e",
        "5 103 0 0 1280 --1",
        "5 103 0 0 1280 .",
        "5 103 0 0 1280 nan",
        "5 103 0 0 1280 inf",
        "5 103 0 0 1280 1e999", // not finite
        "5 103 99999999999 0 1280 1024", // rectangle beyond 32 bits
        "5 103 0 0 1280 99999999999999999999",
        "5,103,0,0,1280,1024",
    };
    for (const char* text : cases) {
        CCalibrationManager m(kNoConnection, 3, false);
        ASSERT_TRUE(m.ReadCalibrationFromString(U(kNinePointText)));
        const std::string before = WriteString(m);
        EXPECT_FALSE(m.ReadCalibrationFromString(U(text))) << text;
        EXPECT_TRUE(m.IsCalibrated()) << text;
        EXPECT_EQ(WriteString(m), before) << text;
    }
    // Uses a new manager with no calibration, as the two reads below test nothing but the refusal.
    CCalibrationManager m(kNoConnection, 3, false);
    EXPECT_FALSE(m.ReadCalibrationFromString(static_cast<const char16_t*>(nullptr)));
    // A digit outside ASCII is not a number of this format.
    EXPECT_FALSE(m.ReadCalibrationFromString(u"5 103 0 0 1280 \u0661"));
}

// Shows what a token holds: value is the full number, integer its leading whole part, and
// isInteger tells whether that part is the entire token. 1E+3 has value 1000 but integer 1, so
// code that wants a whole number must check isInteger first.
TEST_F(CalibrationStringTest, BlanksAndNumberFormsThatAreAccepted)
{
    const auto tokens = CCalibrationString::Tokenize(u"  +5\t103  -0.5 .25 1E+3 7.  ");
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 6u);
    EXPECT_EQ((*tokens)[0].integer, 5);
    EXPECT_EQ((*tokens)[2].value, -0.5);
    EXPECT_EQ((*tokens)[2].integer, 0);
    EXPECT_EQ((*tokens)[3].value, 0.25);
    EXPECT_EQ((*tokens)[4].value, 1000);
    EXPECT_EQ((*tokens)[4].integer, 1); // the leading integer part
    EXPECT_FALSE((*tokens)[4].isInteger);
    EXPECT_EQ((*tokens)[5].value, 7);
    EXPECT_TRUE((*tokens)[1].isInteger);
}

// Too small and too large are treated differently: 1e-400 reads as zero, while 1e999 is refused as
// not finite. 2e-324 also becomes zero because it lies below half of the smallest double, which is
// about 4.9e-324.
TEST_F(CalibrationStringTest, NumbersTooSmallForADoubleReadAsTheNearestValue)
{
    const struct {
        const char* token;
        double value;
    } cases[] = {
        { "1e-400", 0.0 }, { "-1e-400", -0.0 }, { "2e-324", 0.0 }, { "0.00001e-99999999999999", 0.0 },
        { "1e-310", 1e-310 }, // still representable
    };
    for (const auto& c : cases) {
        const auto tokens = CCalibrationString::Tokenize(U(c.token));
        ASSERT_TRUE(tokens) << c.token;
        EXPECT_EQ((*tokens)[0].value, c.value) << c.token;
        // Zero and minus zero compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit((*tokens)[0].value), std::signbit(c.value)) << c.token;
    }
    // A whole string with such a pair value is read, not refused.
    std::string text = kNinePointText;
    // Replaces just the 316, the first pen x. The number of tokens stays at 42, and the pair is
    // not all zeros, so it does not end the list.
    text.replace(text.find("316 358"), 3, "1e-400");
    CCalibrationManager m(kNoConnection, 3, false);
    EXPECT_TRUE(m.ReadCalibrationFromString(U(text)));
    EXPECT_TRUE(m.IsCalibrated());
}

// A read that reaches the pairs and fails ends uncalibrated, or on the
// factory calibration for the partner receiver (device type 1).
struct UncalibratedCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* text;
};

// Inherits the 1024 x 768 screen from CalibrationStringTest and adds the parameter, so each bad
// string runs as a test of its own.
class FallbackTest : public CalibrationStringTest, public ::testing::WithParamInterface<UncalibratedCase> { };

// Feeds the same string to two devices. Type 2 must end uncalibrated with the outputs untouched,
// while for type 1 the read succeeds because nine factory pairs take the place of the bad ones.
TEST_P(FallbackTest, EndsUncalibratedOrOnTheFactoryCalibration)
{
    const UncalibratedCase& c = GetParam();
    {
        FakeConnection other;
        other.deviceType = 2;
        CCalibrationManager m(&other, 3, false);
        EXPECT_FALSE(m.ReadCalibrationFromString(U(c.text)));
        EXPECT_FALSE(m.IsCalibrated());
        double x = -1, y = -1;
        EXPECT_FALSE(m.Convert(500, 500, x, y));
        EXPECT_EQ(x, -1);
    }
    {
        FakeConnection partner;
        partner.deviceType = 1;
        CCalibrationManager m(&partner, 3, false);
        EXPECT_TRUE(m.ReadCalibrationFromString(U(c.text)));
        // 1024 x 768 takes block 1.
        const auto& block = CFactoryCalibration::GetBlock(1);
        ASSERT_EQ(m.transform->GetPointCount(), 9);
        for (int i = 0; i < 9; ++i) {
            double px, py, sx, sy;
            m.transform->GetPointPair(i, px, py, sx, sy);
            // Checking the first and the last number of each pair is enough to notice pairs in the
            // wrong order or from another block.
            EXPECT_EQ(px, block[static_cast<std::size_t>(i)].penX);
            EXPECT_EQ(sy, block[static_cast<std::size_t>(i)].screenY);
        }
    }
}

// Each string fails for its own reason: no pairs; two where three are needed; an all-zero pair
// that ends the list after the first; a second tap 20 and 10 units from the first, which is
// dropped as too close and leaves two; and three taps on one line.
INSTANTIATE_TEST_SUITE_P(CalibrationString, FallbackTest,
    ::testing::Values(UncalibratedCase { "NoPairs", "5 103 0 0 1280 1024" },
        UncalibratedCase { "TwoPairs", "14 103 0 0 1280 1024 2 100 100 1 1 1000 1000 2 2" },
        UncalibratedCase { "ZeroPairStops", "18 103 0 0 1280 1024 3 100 100 1 1 0 0 0 0 1000 2000 3 3" },
        UncalibratedCase { "DuplicatedTap", "18 103 0 0 1280 1024 3 100 100 1 1 120 110 2 2 1000 2000 3 3" },
        UncalibratedCase { "Collinear", "18 103 0 0 1280 1024 3 100 100 1 1 600 600 2 2 1100 1100 3 3" }),
    [](const auto& info) { return std::string(info.param.name); });

// A string of a grid of taps, pen units 100 apart mapped to screen units of one (no pair all
// zeros, which would end the read).
std::string GridString(int columns, int rows)
{
    // Pairs go column by column, and the steps of 100 pen units are wide enough that none is
    // refused as too close to another.
    std::string pairs;
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= rows; ++r)
            pairs += " " + std::to_string(c * 100) + " " + std::to_string(r * 100) + " " + std::to_string(c) + " "
                + std::to_string(r);
    const int n = columns * rows;
    // The count in front covers the version, four edges, the pair count and four values per pair:
    // 6 + 4 * 81 = 330 for a 9 x 9 grid.
    return std::to_string(6 + 4 * n) + " 103 0 0 1280 1024 " + std::to_string(n) + pairs;
}

TEST_F(CalibrationStringTest, EveryPairTheServiceCanCarryIsTaken)
{
    // 81 pairs in the 999 characters the service stores and reads back.
    const std::string text = GridString(9, 9);
    // The 9 x 9 grid has 24 characters before the pairs and 12 per pair, 24 + 81 * 12 = 996 in
    // total.
    ASSERT_LE(text.size(), kavro::protocol::kMaxCalibrationStringLength);
    CCalibrationManager m(kNoConnection, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromString(U(text)));
    EXPECT_EQ(m.transform->GetPointCount(), 81);
    double x, y;
    // Lies halfway between taps on both axes. The grid divides pen units by 100, so 450 and 250
    // must give 4.5 and 2.5.
    ASSERT_TRUE(m.Convert(450, 250, x, y));
    EXPECT_NEAR(x, 4.5, 1e-6);
    EXPECT_NEAR(y, 2.5, 1e-6);
    EXPECT_EQ(WriteString(m), text);
    // The shortest pair is four one-digit numbers with a blank before each, eight characters in
    // all. The pair limit times eight must therefore cover the text left after the first seven
    // characters.
    EXPECT_GE(
        CCalibrationTransform::kMaxPointPairs * 8, static_cast<int>(kavro::protocol::kMaxCalibrationStringLength) - 7)
        << "no string the service carries holds more pairs than a transform takes";

    // More pairs than any string of the service's length can hold are no calibration of ours.
    const std::string tooMany = GridString(13, 10);
    // 13 x 10 makes 130 pairs. The string is well formed, so this is not the refusal that changes
    // nothing: the 81 pairs read earlier are gone afterwards.
    EXPECT_FALSE(m.ReadCalibrationFromString(U(tooMany)));
    EXPECT_FALSE(m.IsCalibrated());
}

// Without pairs the manager ends uncalibrated, but the rectangle has already been taken over by
// then. The results of the reads are ignored because just the rectangle matters here.
TEST_F(CalibrationStringTest, NoPairsKeepsTheRectangle)
{
    CCalibrationManager m(kNoConnection, 3, false);
    m.ReadCalibrationFromString(u"5 103 0 0 1280 1024");
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
    // An empty rectangle stands for the desktop.
    m.ReadCalibrationFromString(u"5 103 0 0 0 0");
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1024, 768 }));
}

// Sizes without a block of their own, such as 1920 x 1080, get block 1. The comparison respects
// orientation: 600 x 800 does not count as 800 x 600.
TEST(FactoryCalibration, BlockFollowsThePrimaryScreenSize)
{
    struct {
        int w, h, block;
    } cases[] = { { 800, 600, 0 }, { 1280, 1024, 2 }, { 1600, 1200, 3 }, { 1024, 768, 1 }, { 1920, 1080, 1 },
        { 600, 800, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(CFactoryCalibration::BlockForScreen(c.w, c.h), c.block) << c.w << "x" << c.h;
}

} // namespace
