// The front end's small readers and rules: the calibration extents of a
// stored calibration text, which device interfaces are receivers, the
// registrations of pen-aware windows, and message inserts.

#include "frontend/CalibrationExtents.h"
#include "frontend/DeviceInterfacePath.h"
#include "frontend/FrontendStrings.h"
#include "frontend/HidUevent.h"
#include "frontend/PenTargetList.h"
#include "frontend/SerialPorts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Widening char by char keeps the digits and spaces of these ASCII texts as they are; a text with
// other characters would need a real conversion. An empty text still reaches the reader as a view
// of length 0, unlike the null pointer checked at the end of the test.
std::optional<std::uint32_t> Extents(const char* text)
{
    const std::string narrow(text);
    const std::u16string wide(narrow.begin(), narrow.end());
    const std::u16string_view view(wide);
    return CalibrationExtentsLParam(&view);
}

} // namespace

// The result packs two halves: the low word is half the width, the high word half the height. In
// the first text, groups of four follow the seven leading numbers, each beginning with a pen
// position: x runs 1000 to 9000 and y 1000 to 5000, so 8000 / 2 = 4000 goes low and 4000 / 2 =
// 2000 goes high.
TEST(CalibrationExtents, StoredTextsGiveHalfTheSpanOfTheTappedPenPositions)
{
    const struct {
        const char* text;
        std::optional<std::uint32_t> lParam;
    } cases[] = {
        // Pen x 1000..9000, pen y 1000..5000 on a wide monitor: half 4000 by half 2000.
        { "42 103 0 0 1920 1080 9 1000 1000 1 1 9000 1000 2 2 5000 5000 3 3", (2000u << 16) | 4000u },
        // Taller than wide on a wide monitor: the larger extent becomes the width.
        { "42 103 0 0 1920 1080 9 1000 1000 1 1 2000 9000 2 2 1500 5000 3 3", (500u << 16) | 4000u },
        // On a tall monitor the extents stay as they are.
        { "42 103 0 0 1080 1920 9 1000 1000 1 1 2000 9000 2 2 1500 5000 3 3", (4000u << 16) | 500u },
        // Six to ten numbers: no pairs, the initial extents halved and cut to 16 bits.
        { "1 2 3 4 5 6", 0xFFFFFFFFu },
        { "1 2 3 4 5 6 7 8 9 10", 0xFFFFFFFFu },
        { "1 2 3 4 5", std::nullopt },
        { "1 2 x 4 5 6 7", std::nullopt },
        { "1 2 3.5e 4 5 6 7", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Extents(c.text), c.lParam) << c.text;
    // A missing text and an unreadable one differ: null gives the value 0, while an empty, too
    // short or malformed text gives no value.
    EXPECT_EQ(CalibrationExtentsLParam(nullptr), 0u) << "no stored text: extents 0 x 0";
}

// The bus, vendor and product parts decide the kind, in upper or lower case. The same vendor and
// product under USB instead of HID is ignored, and so is a name that breaks off after its prefix.
TEST(DeviceInterfacePath, OnlyReceiversOfOursAndOfTheOtherFormsCount)
{
    using K = EDeviceInterfaceKind;
    const struct {
        const char16_t* name;
        K kind;
    } cases[] = {
        { u"\\\\?\\HID#VID_2650&PID_1313#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
            K::ReceiverClosingSlots },
        { u"\\\\?\\hid#vid_2650&pid_1200#7&1a2b&0&0000#{guid}", K::Receiver },
        { u"\\\\?\\HID#VID_2650&PID_1515#7&1a2b#{guid}", K::Ignored },
        { u"\\\\?\\HID#VID_1B28&PID_0001#x#{guid}", K::OtherForm },
        { u"\\\\?\\HID#VID_0409&PID_02E3#x#{guid}", K::OtherForm },
        { u"\\\\?\\USB#VID_2650&PID_1313#x#{guid}", K::Ignored },
        { u"\\\\?\\HID#VID_046D&PID_C077#x#{guid}", K::Ignored },
        { u"\\\\?", K::Ignored },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyDeviceInterface(c.name), c.kind) << QString::fromUtf16(c.name).toStdString();
    // The device path is the interface name without its leading prefix and closing class id, with
    // each # turned into a backslash and the letters raised, so 7&1a becomes 7&1A.
    EXPECT_EQ(DeviceInterfacePath(u"\\\\?\\HID#VID_2650&PID_1313#7&1a#{g}"), u"HID\\VID_2650&PID_1313\\7&1A");
}

TEST(PenTargetList, RegistrationsLastWhileThePingIsAnswered)
{
    CPenTargetList list;
    EXPECT_TRUE(list.AddTarget(0x10));
    EXPECT_FALSE(list.AddTarget(0x10)) << "listed once";
    EXPECT_TRUE(list.AddTarget(0x20));
    // Of several registered windows the latest one is the pen target, here 0x20 after 0x10.
    EXPECT_EQ(list.PenTarget(), 0x20u);
    list.AddTagged(0x30, 2);
    // Tagging a window again neither adds an entry nor replaces the tag: 0x30 keeps 2.
    list.AddTagged(0x30, 5);
    ASSERT_EQ(list.Tagged().size(), 1u);
    EXPECT_EQ(list.Tagged()[0].second, 2);
    list.SetToolChange(true);

    // A registration counts as an answer for the first tick. That tick uses it up, so the second
    // one, with no answer in between, drops the targets, the tags and the tool change switch
    // together.
    EXPECT_TRUE(list.OnKeepAliveTick()) << "kept alive by the registration: ping the target";
    EXPECT_EQ(list.Targets().size(), 2u);
    EXPECT_FALSE(list.OnKeepAliveTick()) << "nobody answered within the minute";
    EXPECT_FALSE(list.HasTargets());
    EXPECT_TRUE(list.Tagged().empty());
    EXPECT_FALSE(list.ToolChange());
    EXPECT_EQ(list.PenTarget(), 0u);
}

TEST(FrontendStrings, InsertsReplaceNumberedArgumentsAndTheirTypes)
{
    EXPECT_EQ(FormatFrontendString(frontend_strings::kComPort, { "5" }), QStringLiteral("COM5"));
    // Arguments count from 1, so the empty first entry merely holds its place and %2 takes "1". A
    // type such as !d! disappears with its number, and %% becomes a single percent sign.
    EXPECT_EQ(FormatInserts(QStringLiteral("%2!d!, %3!d! and %4 (100%%)"), { {}, "1", "-1", "x" }),
        QStringLiteral("1, -1 and x (100%)"));
    // A number without an argument stays in the text as written.
    EXPECT_EQ(FormatInserts(QStringLiteral("%1 and %2"), { "a" }), QStringLiteral("a and %2"));
    EXPECT_EQ(SerialPortNumber(u"com12"), 12);
    EXPECT_EQ(SerialPortNumber(u"LPT1x"), 0);
}

TEST(HidUevent, KernelNoticesOfHidDevicesBecomeInterfaceNames)
{
    // Each line ends in a zero byte, as in the kernel's messages. The zeros are part of the data,
    // so the length passed on comes from the string's size and not from a search for the first
    // zero.
    auto notice = [](std::initializer_list<const char*> lines) {
        std::string bytes;
        for (const char* line : lines)
            bytes += std::string(line) + '\0';
        return ParseHidUevent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    auto added = notice({ "add@/devices/usb1/1-1/0003:2650:1313.0005", "ACTION=add",
        "DEVPATH=/devices/usb1/1-1/0003:2650:1313.0005", "SUBSYSTEM=hid", "HID_ID=0003:00002650:00001313" });
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->added);
    EXPECT_EQ(ClassifyDeviceInterface(added->InterfaceName()), EDeviceInterfaceKind::ReceiverClosingSlots);

    auto removed = notice({ "remove@/x/0003:1B28:0001.0001", "ACTION=remove", "DEVPATH=/x/0003:1B28:0001.0001",
        "SUBSYSTEM=hid", "HID_ID=0003:00001B28:00000001" });
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->added);
    EXPECT_EQ(ClassifyDeviceInterface(removed->InterfaceName()), EDeviceInterfaceKind::OtherForm);

    // These are turned down in order: another subsystem, an action other than add or remove, a
    // vendor number of nine hex digits that overflows 32 bits, and an id without its product part.
    EXPECT_FALSE(notice({ "add@/x", "ACTION=add", "SUBSYSTEM=input", "HID_ID=0003:00002650:00001313" }));
    EXPECT_FALSE(notice({ "change@/x", "ACTION=change", "SUBSYSTEM=hid", "HID_ID=0003:00002650:00001313" }));
    EXPECT_FALSE(notice({ "add@/x", "ACTION=add", "SUBSYSTEM=hid", "HID_ID=0003:123456789:1" }));
    EXPECT_FALSE(notice({ "add@/x", "ACTION=add", "SUBSYSTEM=hid", "HID_ID=0003:0001" }));
    EXPECT_FALSE(ParseHidUevent(nullptr, 0));
}
