/*
 * Pins the wire format of requests, replies, event records, event masks and pipe names with
 * literal sizes, offsets and bytes. Requests are mostly built, compared at fixed offsets and then
 * passed to the decoder, so a mistake made alike in builder and decoder still shows against the
 * literals. Malformed requests are made by patching a well-formed message and are followed through
 * to their failure reply. A change to a layout therefore has to be made here too, and it breaks
 * clients that use the old one.
 */
#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceEventRecord.h"
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kavro::protocol;

namespace {

// A field outside the message yields a marker value that no expectation here uses, so the check
// fails instead of dereferencing an empty optional.
std::uint32_t U32At(const CProtocolBuffer& b, size_t offset) { return b.U32(offset).value_or(0xDEADBEEF); }

} // namespace

TEST(Protocol, EveryPortRequestHasItsSizeHeaderAndArgumentOffsets)
{
    // Port requests: the port at +4, then u32 arguments from +8.
    struct Case {
        // Passed to the builder, looked up in the layout table and expected at +2 of the message.
        std::uint16_t code;
        size_t size;
        // The number of u32 values after the port; in each row size equals 8 + 4 * arguments.
        size_t arguments;
    } cases[] = {
        { kOpenPort, 12, 1 },
        { kClosePort, 8, 0 },
        { kGetHardwareInfo, 12, 1 },
        { kIsFlashUpgradePossible, 12, 1 },
        { kGetCountsPerMeter, 8, 0 },
        { kDiagnoseHardware, 12, 1 },
        { kBeginFlashUpgrade, 12, 1 },
        { kCheckFlashUpgradeStatus, 12, 1 },
        { kSetPodLocation, 12, 1 },
        { kGetCalibration, 8, 0 },
        { kSetMouseMode, 12, 1 },
        { kEnumCalibTable, 12, 1 },
        { kSetResolution, 12, 1 },
        { kSetCalibrationMode, 12, 1 },
        { kSetCalibrationParams, 16, 2 },
        { kGetNumCalibrationPoints, 8, 0 },
        { kGetCalibrationPointGUIPosition, 12, 1 },
        { kComputeCalibration, 12, 1 },
        { kGetHardwareFeatures, 12, 1 },
        { kIsPortCalibrated, 8, 0 },
        { kGetCalibratedRect, 8, 0 },
        { kGetBoardDimension, 8, 0 },
        { kSetScreenSize, 16, 2 },
        { kSetLEDFlag, 12, 1 },
    };
    // The two values share no byte, so swapped arguments or a wrong byte order would show.
    const std::uint32_t args[] = { 0x11223344, 0x55667788 };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The span is cut to the row's count, so a row with no arguments passes an empty span.
        auto b = BuildPortRequest(c.code, 247, std::span(args, c.arguments));
        // A wrong size ends the whole test here, as the offsets checked next would mean little.
        ASSERT_EQ(b.Size(), c.size);
        EXPECT_EQ(FindRequestLayout(c.code)->requestSize, c.size);
        // An optional is compared with a plain value, so a missing field counts as unequal.
        EXPECT_EQ(b.U16(0), c.size);
        EXPECT_EQ(b.U16(2), c.code);
        EXPECT_EQ(U32At(b, 4), 247u);
        auto r = DecodeServiceRequest(b.Data(), b.Size());
        EXPECT_EQ(r.problem, RequestProblem::None);
        EXPECT_EQ(r.port, 247u);
        for (size_t i = 0; i < c.arguments; ++i) {
            EXPECT_EQ(U32At(b, 8 + 4 * i), args[i]);
            EXPECT_EQ(r.args[i], args[i]);
        }
    }
}

TEST(Protocol, SettingAndBlockRequestsMatchTheirByteLayouts)
{
    // These 28 units are well under the 99-unit limit, so the name must come back uncut.
    const std::u16string name = u"PortSettings\\App3_PortNumber";
    struct Case {
        const char* what;
        std::function<CProtocolBuffer()> build;
        std::uint16_t code;
        size_t size;
        // Checks what is particular to one request, on both the raw message and the decoded form.
        // It is null for requests that carry nothing but a name.
        std::function<void(const CProtocolBuffer&, const SServiceRequest&)> check;
    } cases[] = {
        { "SetStringSetting", [&] { return BuildSetStringSettingRequest(name, u"COM3"); }, kSetStringSetting,
            2 * 4 + 214,
            [](auto& b, auto& r) {
                EXPECT_EQ(U32At(b, 204), 0u);
                EXPECT_EQ(U32At(b, 208), 4u);
                EXPECT_EQ(b.U16(212), u'C');
                // The four units take +212 to +219, which puts the NUL at +220 and the end of the
                // message at 222.
                EXPECT_EQ(b.U16(220), 0); // the NUL is sent
                EXPECT_EQ(r.text, u"COM3");
            } },
        { "SetDwordSetting", [&] { return BuildSetDwordSettingRequest(name, 0xCAFEF00D); }, kSetDwordSetting, 208,
            [](auto& b, auto& r) {
                EXPECT_EQ(U32At(b, 204), 0xCAFEF00Du);
                EXPECT_EQ(r.args[0], 0xCAFEF00Du);
            } },
        { "SetBinarySetting",
            [&] {
                std::vector<std::uint8_t> bytes(10, 0xAB);
                return BuildSetBinarySettingRequest(name, bytes);
            },
            kSetBinarySetting, 1208,
            [](auto& b, auto& r) {
                EXPECT_EQ(U32At(b, 204), 10u);
                EXPECT_EQ(b.Bytes()[208], 0xAB);
                // The first byte after the ten sent must still be zero, although the message runs
                // on to 1208.
                EXPECT_EQ(b.Bytes()[218], 0);
                EXPECT_EQ(r.data, std::vector<std::uint8_t>(10, 0xAB));
            } },
        { "GetStringSetting", [&] { return BuildSettingNameRequest(kGetStringSetting, name); }, kGetStringSetting, 204,
            nullptr },
        { "GetDwordSetting", [&] { return BuildSettingNameRequest(kGetDwordSetting, name); }, kGetDwordSetting, 204,
            nullptr },
        { "GetBinarySetting", [&] { return BuildSettingNameRequest(kGetBinarySetting, name); }, kGetBinarySetting, 204,
            nullptr },
        { "DeleteSettingKey", [&] { return BuildSettingNameRequest(kDeleteSettingKey, name); }, kDeleteSettingKey, 204,
            nullptr },
        { "DeleteSettingValue", [&] { return BuildSettingNameRequest(kDeleteSettingValue, name); }, kDeleteSettingValue,
            204, nullptr },
        { "SetPortCalibrationString", [&] { return *BuildSetPortCalibrationStringRequest(3, u"1;2;3"); },
            kSetPortCalibrationString, 2 * 5 + 18,
            [](auto& b, auto& r) {
                // The single NUL unit of the empty name, in front of the port at +8.
                EXPECT_EQ(b.U16(4), 0);
                EXPECT_EQ(U32At(b, 8), 3u);
                EXPECT_EQ(U32At(b, 12), 5u);
                EXPECT_EQ(b.U16(16), u'1');
                EXPECT_EQ(r.port, 3u);
                EXPECT_EQ(r.text, u"1;2;3");
            } },
        { "SetCalibration",
            [&] {
                std::vector<std::uint8_t> block(100, 7);
                return BuildSetCalibrationRequest(5, block);
            },
            kSetCalibration, 2060,
            [](auto& b, auto& r) {
                EXPECT_EQ(U32At(b, 8), 100u);
                // The decoder must return the 100 bytes counted at +8, not the 2048 the message
                // has room for.
                EXPECT_EQ(r.data.size(), 100u);
            } },
        { "SetLEDColorMode",
            [&] {
                return BuildSetLEDColorModeRequest(2, { 1, 0, 1, 0 }, -5);
            },
            kSetLEDColorMode, 28,
            [](auto& b, auto& r) {
                EXPECT_EQ(U32At(b, 8), 1u);
                EXPECT_EQ(U32At(b, 20), 0u);
                // Read as signed at the offset right after the four flags, so a negative colour
                // must keep its sign.
                EXPECT_EQ(b.I32(24), -5);
                EXPECT_EQ(r.args, (std::array<std::uint32_t, 4> { 1, 0, 1, 0 }));
                EXPECT_EQ(r.colour, -5);
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = c.build();
        ASSERT_EQ(b.Size(), c.size);
        EXPECT_EQ(b.U16(0), c.size);
        EXPECT_EQ(b.U16(2), c.code);
        auto r = DecodeServiceRequest(b.Data(), b.Size());
        ASSERT_EQ(r.problem, RequestProblem::None);
        // These three codes have no name to compare: one has an empty name unit at +4, the other
        // two have the port there.
        if (c.code != kSetPortCalibrationString && c.code != kSetCalibration && c.code != kSetLEDColorMode) {
            EXPECT_EQ(b.U16(4), u'P');
            // The name takes 56 bytes from +4, so its NUL is expected at +60.
            EXPECT_EQ(b.U16(4 + 2 * name.size()), 0);
            EXPECT_EQ(r.name, name);
        }
        if (c.check)
            c.check(b, r);
    }
}

TEST(Protocol, TooLongTextsAreSentAsTheyMustBe)
{
    // 1200 units exceed the limit of 999, so the message must equal in size the one built from an
    // empty text: 214 bytes with a count of 0.
    auto longText = BuildSetStringSettingRequest(u"A", std::u16string(1200, u'x'));
    EXPECT_EQ(longText.Size(), 214u);
    EXPECT_EQ(U32At(longText, 208), 0u);
    EXPECT_EQ(BuildSetStringSettingRequest(u"A", u"").Size(), 214u);
    // One unit over the limit is enough to get no message at all, unlike the string setting above.
    EXPECT_FALSE(BuildSetPortCalibrationStringRequest(1, std::u16string(1000, u'1')));
    // The builder cuts the name before sending, so the message stays valid and only the name gets
    // shorter.
    auto longName = BuildSettingNameRequest(kGetDwordSetting, std::u16string(150, u'n'));
    EXPECT_EQ(DecodeServiceRequest(longName.Data(), longName.Size()).name.size(), 99u);
}

TEST(Protocol, DecoderClampsLengthsToTheirFieldOnlyWhereTheMessageCarriesTheBytes)
{
    // A text that fills its message exactly needs no NUL.
    auto text = BuildSetStringSettingRequest(u"N", u"abc");
    // The message has 220 bytes, 8 of them from +212 on. A count of 4 uses them all, once the NUL
    // at +218 is overwritten with the fourth letter.
    text.PutU32(208, 4);
    text.PutU16(218, u'd');
    EXPECT_EQ(DecodeServiceRequest(text.Data(), text.Size()).text, u"abcd");

    // More units than the field holds, all of them sent: the first 999 count.
    auto longText = BuildSetStringSettingRequest(u"N", std::u16string(999, u'x'));
    std::vector<std::uint8_t> bytes = longText.Bytes();
    // The message grows from 2212 to 2214 bytes, so 2002 follow +212 and the 2000 that 1000 units
    // need are carried. The count is then accepted and the text limited to 999.
    bytes.resize(bytes.size() + 2, 'y');
    // The copied header still says 2212, which does no harm because the decoder goes by the size
    // it is passed.
    CProtocolBuffer longer(bytes.data(), bytes.size());
    longer.PutU32(208, 1000);
    EXPECT_EQ(DecodeServiceRequest(longer.Data(), longer.Size()).text.size(), 999u);

    // A name without its NUL stops at 99 units.
    auto name = BuildSettingNameRequest(kGetDwordSetting, u"");
    // Fills the whole 200-byte field and leaves no NUL, so only the decoder's own limit can end
    // the name.
    for (size_t i = 0; i < 100; ++i)
        name.PutU16(4 + 2 * i, u'z');
    EXPECT_EQ(DecodeServiceRequest(name.Data(), name.Size()).name, std::u16string(99, u'z'));

    auto block = BuildSetCalibrationRequest(1, std::vector<std::uint8_t>(5, 1));
    // A calibration length is clamped, not refused. The message has its full 2048 data bytes even
    // though the block given had 5.
    block.PutU32(8, 70000);
    EXPECT_EQ(DecodeServiceRequest(block.Data(), block.Size()).data.size(), 2048u);
}

// Each row takes a well-formed request and overwrites its count alone, so the count is the one
// thing that can cause the refusal.
TEST(Protocol, LengthFieldsBeyondTheMessageMakeTheRequestMalformed)
{
    // The rows include counts just past the limit. Three units plus the NUL leave 8 bytes, so 5
    // units, or 10 bytes, are too many; the binary request has 1000 data bytes, so 1001 is one too
    // many. The largest u32 tests that the size calculation does not wrap.
    struct Case {
        const char* what;
        CProtocolBuffer request;
        // Where the request keeps its count: +208 for a string, +204 for binary data and +12 for a
        // calibration string.
        size_t lengthOffset;
        std::uint32_t length;
    } cases[] = {
        { "122, n = 500 in 214 bytes", BuildSetStringSettingRequest(u"N", u""), 208, 500 },
        { "122, one unit too many", BuildSetStringSettingRequest(u"N", u"abc"), 208, 5 },
        { "124, n = 1001", BuildSetBinarySettingRequest(u"B", std::vector<std::uint8_t>(5, 1)), 204, 1001 },
        { "124, n = 0xFFFFFFFF", BuildSetBinarySettingRequest(u"B", {}), 204, 0xFFFFFFFF },
        { "129, n = 100000 in 18 bytes", *BuildSetPortCalibrationStringRequest(1, u""), 12, 100000 },
        { "129, n = 0xFFFFFFFF", *BuildSetPortCalibrationStringRequest(1, u"12"), 12, 0xFFFFFFFF },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.request.PutU32(c.lengthOffset, c.length);
        auto r = DecodeServiceRequest(c.request.Data(), c.request.Size());
        EXPECT_EQ(r.problem, RequestProblem::LengthBeyondMessage);
        // The decoder returns before it fills either field, so no part of a refused value can be
        // stored.
        EXPECT_TRUE(r.text.empty());
        EXPECT_TRUE(r.data.empty());
        // The value is 0 and not 87, because these codes answer with a flag for which zero means
        // failure.
        EXPECT_EQ(BuildBadRequestReply(r.code).Bytes(), (std::vector<std::uint8_t> { 8, 0, 201, 0, 0, 0, 0, 0 }));
    }
}

TEST(Protocol, ShortAndUnknownRequestsGetTheirCodesFailureReply)
{
    // Walks the layout table itself, so a request added there is covered without a change here.
    for (auto* layout = RequestLayoutsBegin(); layout != RequestLayoutsEnd(); ++layout) {
        SCOPED_TRACE(layout->operation);
        // One byte less than the layout needs, with the code still readable, so the size check is
        // what refuses it.
        std::vector<std::uint8_t> bytes(layout->requestSize - 1, 0);
        bytes[2] = static_cast<std::uint8_t>(layout->code);
        bytes[3] = static_cast<std::uint8_t>(layout->code >> 8);
        EXPECT_EQ(DecodeServiceRequest(bytes.data(), bytes.size()).problem, RequestProblem::Short);
        auto reply = BuildBadRequestReply(layout->code);
        EXPECT_EQ(reply.Size(), layout->replySize);
        EXPECT_EQ(reply.U16(0), layout->replySize);
        EXPECT_EQ(reply.U16(2), layout->replyCode);
        // A client that reads clientReadSize bytes must have room for the whole failure reply.
        EXPECT_LE(layout->replySize, layout->clientReadSize);
        EXPECT_EQ(U32At(reply, 4), layout->kind == ReplyKind::Flag ? 0u : kStatusBadRequest)
            << "a failure must never read as success";
    }
    // Three bytes are less than a header, so the request is refused as short before its code is
    // read.
    const std::uint8_t three[] = { 3, 0, 102 };
    EXPECT_EQ(DecodeServiceRequest(three, 3).problem, RequestProblem::Short);
    // 150 has no layout, so the builder falls back to 8 bytes and the decoder refuses the code,
    // not the size.
    auto unknown = BuildPortRequest(150, 0);
    EXPECT_EQ(DecodeServiceRequest(unknown.Data(), unknown.Size()).problem, RequestProblem::UnknownCode);
    auto reply = BuildBadRequestReply(150);
    // Size 8, code 201 and status 87, each with its low byte first.
    EXPECT_EQ(reply.Bytes(), (std::vector<std::uint8_t> { 8, 0, 201, 0, 87, 0, 0, 0 }));
}

TEST(Protocol, ReplyLayoutsOfTheTable)
{
    // The two sizes differ for the string and binary getters: the table's reply has 12 bytes,
    // while the client reads up to 2012 or 1012.
    struct Case {
        std::uint16_t code;
        std::uint16_t replyCode;
        std::uint16_t replySize;
        std::uint16_t clientReads;
    } cases[] = {
        { kOpenPort, 201, 8, 8 },
        { kGetHardwareInfo, 202, 76, 76 },
        { kIsFlashUpgradePossible, 201, 8, 8 },
        { kGetCountsPerMeter, 203, 24, 24 },
        { kDiagnoseHardware, 204, 20, 20 },
        { kCheckFlashUpgradeStatus, 205, 32, 32 },
        { kGetCalibration, 214, 2060, 2060 },
        { kEnumCalibTable, 206, 20, 20 },
        { kGetCalibrationPointGUIPosition, 207, 40, 40 },
        { kGetHardwareFeatures, 208, 12, 12 },
        { kGetStringSetting, 201, 12, 2012 },
        { kGetDwordSetting, 201, 12, 12 },
        { kGetBinarySetting, 201, 12, 1012 },
        { kGetCalibratedRect, 201, 24, 24 },
        { kGetBoardDimension, 215, 24, 24 },
        { kSetLEDColorMode, 216, 8, 8 },
        { kSetLEDFlag, 216, 8, 8 },
    };
    for (auto& c : cases) {
        auto* layout = FindRequestLayout(c.code);
        // Stops the test on a missing layout, since the lines below dereference the pointer.
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->replyCode, c.replyCode) << c.code;
        EXPECT_EQ(layout->replySize, c.replySize) << c.code;
        EXPECT_EQ(layout->clientReadSize, c.clientReads) << c.code;
    }
    // Pins the number of entries, so a request added to or lost from the table is noticed here.
    EXPECT_EQ(RequestLayoutsEnd() - RequestLayoutsBegin(), 35);
}

TEST(Protocol, RegistrationReplyIsTwelveExactBytes)
{
    auto reply = BuildRegistrationReply(0x01020304);
    // After the size and code come the id with its low byte first, 4, 3, 2, 1, and the version 0,
    // 1, 0, 0, which is 256.
    EXPECT_EQ(reply.Bytes(), (std::vector<std::uint8_t> { 12, 0, 213, 0, 4, 3, 2, 1, 0, 1, 0, 0 }));
    auto parsed = ParseRegistrationReply(reply.Data(), reply.Size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->clientId, 0x01020304u);
    EXPECT_EQ(parsed->version, 256u);
    EXPECT_FALSE(ParseRegistrationReply(reply.Data(), 11));
    // The size stays right and the code alone changes, so the parser must reject it by its code.
    reply.PutU16(2, 201);
    EXPECT_FALSE(ParseRegistrationReply(reply.Data(), reply.Size()));
    EXPECT_TRUE(IsWellFormedReply(BuildStatusReply(1).Data(), 8));
    // The header says 8 while 7 bytes are reported as received, as with a reply cut short.
    EXPECT_FALSE(IsWellFormedReply(BuildStatusReply(1).Data(), 7));
}

TEST(Protocol, EventRecordIsByteExact)
{
    // The opaque fields hold distinct bytes, so a swap between them or a wrong byte order shows up
    // in the expected image.
    SDevicePenData pen { 2, 0xA1A2A3A4, 1.5, -2.0, 0xFFFFFFFF, 0xB1B2B3B4 };
    // The wParam is nonzero on purpose: the expected bytes have 0 there because this is a pen
    // message.
    auto record = SServiceEventRecord::Make(3, kPenMove, 0x12345678, &pen, 0x9ABCDEF0, true, 100.0, 200.0);
    auto bytes = record.Encode();
    const std::uint8_t expected[72] = {
        3, 0, 0, 0, // port
        0x02, 0x80, 0, 0, // message
        0, 0, 0, 0, // wParam is 0 for pen samples
        0xF0, 0xDE, 0xBC, 0x9A, // lParam
        1, 0, 0, 0, // flags, three zero bytes
        0, 0, 0, 0, // zero
        2, 0, 0, 0, 0xA4, 0xA3, 0xA2, 0xA1, // tool id, opaque
        0, 0, 0, 0, 0, 0, 0xF8, 0x3F, // pen x 1.5
        0, 0, 0, 0, 0, 0, 0, 0xC0, // pen y -2.0
        0xFF, 0xFF, 0xFF, 0xFF, 0xB4, 0xB3, 0xB2, 0xB1, // aux, opaque
        0, 0, 0, 0, 0, 0, 0x59, 0x40, // screen x 100.0
        0, 0, 0, 0, 0, 0, 0x69, 0x40, // screen y 200.0
    };
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), std::begin(expected)));
    // Compares the whole decoded record, so a field that Encode writes and Decode forgets would
    // fail here.
    EXPECT_EQ(SServiceEventRecord::Decode(bytes.data(), bytes.size()), record);
    // One byte short of 72 must give no record at all, not a partly filled one.
    EXPECT_FALSE(SServiceEventRecord::Decode(bytes.data(), 71));

    // Other messages keep their wParam and carry no pen data; uncalibrated ones no screen position.
    auto notice = SServiceEventRecord::Make(3, kNoticeService, kNoticePortOpened, &pen, 3, false, 5.0, 6.0);
    EXPECT_EQ(notice.wParam, kNoticePortOpened);
    EXPECT_EQ(notice.penData, SDevicePenData {});
    EXPECT_EQ(notice.flags, 0);
    EXPECT_EQ(notice.screenX, 0.0);
}

// Checks which events a client's mask lets through. The front-end mask takes pen samples of the
// listed kinds up to 16, while the capture mask takes none of the pen samples listed but does take
// buttons and battery events. The narrow mask takes pen kinds 0 and 3 and the buttons, but not
// kinds 4, 5 or above.
TEST(Protocol, EventMasksFollowTheMaskTable)
{
    struct Case {
        std::uint32_t message;
        // The pen kind for pen messages; the rows for other messages pass 0.
        std::uint32_t tool;
        bool frontEnd; // mask 0x00FFFFFF
        bool capture; // mask 0x00F0FFFF
        bool penOnly; // mask 0x00010000
    } cases[] = {
        { kPenDown, 0, true, false, true },
        { kPenMove, 3, true, false, true },
        { kPenUp, 4, true, false, false },
        { kPenDown, 14, true, false, false },
        { kPenDown, 16, true, false, false },
        { kPenMove, 5, true, false, false },
        { kPenMove, 12, true, false, false },
        { kPenMove, 13, true, false, false },
        { kPenMove, 17, false, false, false },
        { kPenMove, 20, false, false, false },
        { kBattery, 0, true, true, false },
        { kDeviceMessage8006, 0, true, true, false },
        { kDeviceLost, 0, true, true, false },
        { kButton8008, 0, true, true, true },
        { kButton8009, 0, true, true, true },
        { kButton800A, 0, true, true, true },
        { kDeviceMessage8015, 0, true, true, false },
        { kDeviceMessage8016, 0, false, false, false },
        { kDeviceMessage8005, 0, false, false, false },
        { 0x800B, 0, false, false, false },
        { 0x8014, 0, false, false, false },
    };
    for (auto& c : cases) {
        // The hex setting stays on in a stream, so it is switched back before the tool number is
        // printed.
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " tool " << std::dec << c.tool);
        EXPECT_EQ(MaskWantsEvent(kMaskFrontEnd, c.message, c.tool), c.frontEnd);
        EXPECT_EQ(MaskWantsEvent(kMaskCapture, c.message, c.tool), c.capture);
        EXPECT_EQ(MaskWantsEvent(0x00010000, c.message, c.tool), c.penOnly);
    }
    // Bit 24 lies outside the three masks above, which is why each of them refuses this message.
    EXPECT_TRUE(MaskWantsEvent(0x01000000, kDeviceMessage8016, 0));
}

TEST(Protocol, ClientPipeNames)
{
    // The client id and pipe number are written in plain decimal. The largest u32 shows that the
    // id is treated as unsigned, as a signed one would print as -1.
    EXPECT_EQ(MakeClientPipeName(1, 0), "\\\\.\\pipe\\KavroDeviceService-Client1pipe0");
    EXPECT_EQ(MakeClientPipeName(4294967295u, 1), "\\\\.\\pipe\\KavroDeviceService-Client4294967295pipe1");
}
