// Zentor as a real process: two clients over its pipes, simulated strokes
// routed by event mask, settings across a restart, bad requests, shutdown.
#include "ServiceTestClient.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"

#include <gtest/gtest.h>

#include <random>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::servicetest;

namespace {

// 0xDEADBEEF stands for a missing reply or a field the reply does not hold, so a comparison fails
// with a visible value instead of the test reading an empty optional.
std::uint32_t U32(const std::optional<CProtocolBuffer>& reply, size_t offset)
{
    return reply ? reply->U32(offset).value_or(0xDEADBEEF) : 0xDEADBEEF;
}

// Builds the record a pen sample is expected to arrive as. In the terms of Plain below, its wParam
// is 0 and its lParam repeats the port; it carries no calibrated screen position.
SServiceEventRecord Pen(std::uint32_t port, std::uint32_t message, std::uint32_t tool, double x, double y)
{
    SDevicePenData pen;
    pen.toolId = tool;
    pen.x = x;
    pen.y = y;
    // Whole encoded records are compared, so aux too must hold what the simulated receiver sends.
    pen.aux = 0xFFFFFFFF;
    return SServiceEventRecord::Make(port, message, 0, &pen, port, false, 0, 0);
}

SServiceEventRecord Plain(std::uint32_t port, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam)
{
    return SServiceEventRecord::Make(port, message, wParam, nullptr, lParam, false, 0, 0);
}

// Reads records up to and including the first with message until.
std::vector<std::vector<std::uint8_t>> ReadUntil(CServiceTestClient& client, std::uint32_t until)
{
    std::vector<std::vector<std::uint8_t>> records;
    for (;;) {
        std::vector<std::uint8_t> raw;
        auto record = client.ReadEvent(CServiceTestClient::kReadTimeoutMs, &raw);
        // When no record comes, the ones read so far are returned, so the caller's comparison
        // fails and shows what was missing instead of waiting on.
        if (!record)
            return records;
        // The raw bytes are kept rather than the decoded record, so that a comparison covers every
        // byte sent.
        records.push_back(raw);
        if (record->message == until)
            return records;
    }
}

// Turns expected records into the same byte vectors that ReadUntil returns, so the two lists can
// be compared directly.
std::vector<std::vector<std::uint8_t>> Encoded(const std::vector<SServiceEventRecord>& records)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& r : records) {
        auto bytes = r.Encode();
        out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

// Each test runs once per transport. The parameter decides both the service's arguments and how
// the clients connect; the two must agree, so tests take them from Args() and PlainTransport() and
// never set one alone.
class ServiceRoad : public ::testing::TestWithParam<bool> {
protected:
    bool PlainTransport() const { return GetParam(); }
    std::vector<std::string> Args() const
    {
        return PlainTransport() ? std::vector<std::string> { "-debug", "-linux" }
                                : std::vector<std::string> { "-debug" };
    }
    // Lives as long as the test, so services started one after another in it find the same stored
    // settings.
    CServiceSandbox m_sandbox;
};

// Two clients open the same port with different masks, one script plays several kinds of record,
// and each client's whole stream is compared with its own expected list. An extra record fails the
// test as surely as a missing one.
TEST_P(ServiceRoad, TwoClientsGetExactlyTheRecordsTheirMasksAskFor)
{
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    auto front = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(front);
    auto capture = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(capture);
    // Ids follow the order of connecting, so front has to connect before capture.
    EXPECT_EQ(front->Id(), 1u);
    EXPECT_EQ(capture->Id(), 2u);

    const std::uint32_t frontMask[] = { kMaskFrontEnd };
    const std::uint32_t captureMask[] = { kMaskCapture };
    // Both opens are answered before the script is played, so both masks already apply to its
    // first sample.
    ASSERT_EQ(U32(front->Transact(BuildPortRequest(kOpenPort, 3, frontMask)), 4), kStatusSuccess);
    ASSERT_EQ(U32(capture->Transact(BuildPortRequest(kOpenPort, 3, captureMask)), 4), kStatusSuccess);

    // Tool 2 (marker), tool 5 and tool 20, a button, the battery, then 0x8015
    // to mark the end: every mask here wants 0x8015.
    ASSERT_TRUE(service.Pen("port 3\n"
                            "stroke 2 100 200 300 400 3\n"
                            "down 5 10 20\n"
                            "down 20 1 1\n"
                            "button 0x8009 252 0\n"
                            "battery 1 77\n"
                            "message 0x8015 4 5\n"));

    // The stroke's 3 samples run from 100, 200 to 300, 400, so its single move falls halfway, at
    // 200, 300. The down of tool 20 is in neither list, as neither client may receive it.
    const auto button = Plain(3, kButton8009, 252, 0);
    const auto battery = Plain(3, kBattery, 1, 77);
    const auto end = Plain(3, kDeviceMessage8015, 4, 5);
    // Each hears of the other's open.
    auto frontExpected = Encoded(
        { Plain(3, kNoticeService, kNoticePortOpened, 3), Pen(3, kPenDown, 2, 100, 200), Pen(3, kPenMove, 2, 200, 300),
            Pen(3, kPenUp, 2, 300, 400), Pen(3, kPenDown, 5, 10, 20), button, battery, end });
    // 0x00F0FFFF has none of the pen bits: the capture program gets no samples.
    auto captureExpected = Encoded({ Plain(3, kNoticeService, kNoticePortOpened, 3), button, battery, end });
    EXPECT_EQ(ReadUntil(*front, kDeviceMessage8015), frontExpected);
    EXPECT_EQ(ReadUntil(*capture, kDeviceMessage8015), captureExpected);

    // The service has ended before the last records are read, so they must have been written to
    // the pipes before it went.
    EXPECT_EQ(service.StopAndWait(), 0);
    // Each client's last record says its pipe thread ended.
    EXPECT_EQ(front->ReadEvent(), Plain(0, kNoticeClientEnding, kNoticePipeEnding, 0));
}

// Writes one setting of each kind (double word, string, binary), then reads them back from a new
// process in the same sandbox, where nothing the first one held in memory can answer.
TEST_P(ServiceRoad, SettingsWrittenByAClientSurviveARestart)
{
    const std::u16string port = u"PortSettings\\App3_PortNumber";
    const std::u16string version = u"PortSettings\\App3_PortSystemVersion";
    const std::u16string stitch = u"PortSettings\\StitchCalInfo";
    {
        CServiceProcess service(m_sandbox, Args());
        ASSERT_TRUE(service.WaitReady());
        auto client = CServiceTestClient::Connect(PlainTransport());
        ASSERT_TRUE(client);
        EXPECT_EQ(U32(client->Transact(BuildSetDwordSettingRequest(port, 3)), 4), 1u);
        EXPECT_EQ(U32(client->Transact(BuildSetStringSettingRequest(version, u"SIM 1.0")), 4), 1u);
        const std::uint8_t block[] = { 9, 8, 7 };
        EXPECT_EQ(U32(client->Transact(BuildSetBinarySettingRequest(stitch, block)), 4), 1u);
        // The first service must be gone before the next one starts, because a second copy is
        // refused while one runs.
        EXPECT_EQ(service.StopAndWait(), 0);
    }
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    auto client = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Id(), 1u) << "ids start again with a new service";

    auto dword = client->Transact(BuildSettingNameRequest(kGetDwordSetting, port));
    ASSERT_TRUE(dword);
    // Numbers are stored low byte first: the size 12 and the reply code 201 in two bytes each,
    // then the result 1 and the value 3 in four bytes each.
    EXPECT_EQ(dword->Bytes(), (std::vector<std::uint8_t> { 12, 0, 201, 0, 1, 0, 0, 0, 3, 0, 0, 0 }));
    auto text = client->Transact(BuildSettingNameRequest(kGetStringSetting, version));
    ASSERT_TRUE(text);
    // The text starts at byte 12 and its 7 UTF-16 characters take 14 bytes, which makes 26; two
    // more bytes follow it, 28 in all.
    EXPECT_EQ(text->Size(), 2u * 7 + 14);
    EXPECT_EQ(U32(text, 8), 7u);
    EXPECT_EQ(text->Text(12, 7), u"SIM 1.0");
    auto binary = client->Transact(BuildSettingNameRequest(kGetBinarySetting, stitch));
    ASSERT_TRUE(binary);
    // The length 3 stands at byte 8 and the block follows unpadded, so the size is 12 + 3 = 15.
    EXPECT_EQ(binary->Bytes(), (std::vector<std::uint8_t> { 15, 0, 201, 0, 1, 0, 0, 0, 3, 0, 0, 0, 9, 8, 7 }));
    // A string setting stored as a double word is not a string.
    auto wrongType = client->Transact(BuildSettingNameRequest(kGetStringSetting, port));
    ASSERT_TRUE(wrongType);
    // A failed get keeps its full 12 bytes, with both the result and the value 0.
    EXPECT_EQ(wrongType->Bytes(), (std::vector<std::uint8_t> { 12, 0, 201, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Deleting the key takes every port setting.
    EXPECT_EQ(U32(client->Transact(BuildSettingNameRequest(kDeleteSettingKey, u"PortSettings")), 4), 1u);
    EXPECT_EQ(U32(client->Transact(BuildSettingNameRequest(kGetDwordSetting, port)), 4), 0u);
}

// Sends each request as raw bytes, so that malformed ones arrive as written, and compares the
// whole reply. One client serves all the cases, so every answer also shows that the case before it
// left the connection working.
TEST_P(ServiceRoad, EveryBadRequestGetsAReplyAndTheClientGoesOn)
{
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    auto client = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(client);

    // The form of a refusal depends on the request. An unknown code or a short OpenPort gets 87 in
    // 8 bytes, a short GetDwordSetting gets a 12-byte reply of zeros, and an unknown port gives 7,
    // 8 or 0 according to what was asked of it.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> reply;
    } cases[] = {
        { "unknown code", BuildPortRequest(150, 0).Bytes(), { 8, 0, 201, 0, 87, 0, 0, 0 } },
        { "short OpenPort", { 8, 0, 102, 0, 3, 0, 0, 0 }, { 8, 0, 201, 0, 87, 0, 0, 0 } },
        { "short GetDwordSetting", { 8, 0, 126, 0, 65, 0, 0, 0 }, { 12, 0, 201, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "ClosePort of an unknown port", BuildPortRequest(kClosePort, 9).Bytes(), { 8, 0, 201, 0, 7, 0, 0, 0 } },
        { "SetLEDColorMode of an unknown port", BuildSetLEDColorModeRequest(9, { 1, 1, 1, 1 }, 0).Bytes(),
            { 8, 0, 216, 0, 8, 0, 0, 0 } },
        { "GetHardwareFeatures of an unknown port", BuildPortRequest(kGetHardwareFeatures, 9).Bytes(),
            { 12, 0, 208, 0, 8, 0, 0, 0, 0, 0, 0, 0 } },
        { "IsFlashUpgradePossible of an unknown port", BuildPortRequest(kIsFlashUpgradePossible, 9).Bytes(),
            { 8, 0, 201, 0, 0, 0, 0, 0 } },
        { "OpenPort beyond 255", BuildPortRequest(kOpenPort, 256).Bytes(), { 8, 0, 201, 0, 8, 0, 0, 0 } },
    };
    for (auto& c : cases) {
        auto reply = client->TransactRaw(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->Bytes(), c.reply) << c.what;
    }
    if (!PlainTransport()) {
        // Only whole messages have a size without a header to frame them.
        auto tiny = client->TransactRaw({ 3, 0, 102 });
        ASSERT_TRUE(tiny);
        // The message ends before the header's four bytes are complete, yet it gets the same
        // answer as an unknown code.
        EXPECT_EQ(tiny->Bytes(), (std::vector<std::uint8_t> { 8, 0, 201, 0, 87, 0, 0, 0 }));
    }
    // The client still gets normal answers afterwards.
    const std::uint32_t mask[] = { kMaskFrontEnd };
    EXPECT_EQ(U32(client->Transact(BuildPortRequest(kOpenPort, 0, mask)), 4), kStatusSuccess);
    auto info = client->Transact(BuildPortRequest(kGetHardwareInfo, 0));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Size(), 76u);
    EXPECT_EQ(U32(info, 4), kStatusSuccess);
    auto calibration = client->Transact(BuildPortRequest(kGetCalibration, 0));
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->Size(), 2060u) << "an empty calibration goes out at the full size";
    std::vector<std::uint8_t> block(100, 5);
    EXPECT_EQ(U32(client->Transact(BuildSetCalibrationRequest(0, block)), 4), kStatusSuccess);
    calibration = client->Transact(BuildPortRequest(kGetCalibration, 0));
    ASSERT_TRUE(calibration);
    // The block follows 12 bytes of reply: 12 + 100 = 112 once a block of 100 is set, against 12 +
    // 2048 = 2060 while there was none.
    EXPECT_EQ(calibration->Size(), 112u);
    EXPECT_EQ(U32(calibration, 8), 100u);
    // A port object that exists but whose receiver is gone answers 7 without a library call.
    EXPECT_EQ(U32(client->Transact(BuildPortRequest(kOpenPort, 9, mask)), 4), 2u) << "no receiver on port 9";
    // The failed open leaves a port object behind, so the cases above, which need port 9 to be
    // unknown, have to run before it.
    EXPECT_EQ(U32(client->Transact(BuildPortRequest(kGetBoardDimension, 9)), 4), kStatusPortNotOpen);
}

// The second process must end by itself with exit code 1, while the first goes on to serve the
// rest of the test. After that, clients come and go, and the one that stays must not notice.
TEST_P(ServiceRoad, ASecondCopyIsRefusedAndAClientThatLeavesFreesItsPorts)
{
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    CServiceProcess second(m_sandbox, Args());
    ASSERT_TRUE(second.Process());
    EXPECT_EQ(second.Process()->Wait(10000), 1);

    // A client that drops before reading its registration takes nothing from the next one.
    ASSERT_TRUE(CPipeConnection::Connect(kMainPipeName, PipeMode::Message, 1000));
    // The bare connection above was a temporary and is already gone, so this is the next client to
    // register.
    auto stayer = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(stayer);
    const std::uint32_t mask[] = { kMaskFrontEnd };
    ASSERT_EQ(U32(stayer->Transact(BuildPortRequest(kOpenPort, 250, mask)), 4), kStatusSuccess);
    {
        // The block ends with no ClosePort sent by the test, so the service has to cope with a
        // client that simply disappears while another holds the same port.
        auto leaver = CServiceTestClient::Connect(PlainTransport());
        ASSERT_TRUE(leaver);
        ASSERT_EQ(U32(leaver->Transact(BuildPortRequest(kOpenPort, 250, mask)), 4), kStatusSuccess);
    }
    // The stayer keeps its port: strokes still reach it after the other client went away.
    ASSERT_TRUE(service.Pen("port 250\nstroke 0 1 1 2 2 2\n"));
    auto records = ReadUntil(*stayer, kPenUp);
    // A stroke of 2 samples has no move, so the records are the notice of the leaver's open, the
    // down and the up.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(SServiceEventRecord::Decode(records[0].data(), 72)->wParam, kNoticePortOpened);
    EXPECT_EQ(SServiceEventRecord::Decode(records[1].data(), 72)->message, kPenDown);
}

// Plays 300 rounds of random bytes against one service. Each round must end in a reply or a closed
// pipe, and after a hang-up a new client carries on. The fixed seed gives the same bytes on every
// run, so a failing round can be repeated.
TEST_P(ServiceRoad, AnyBytesGetAReplyOrAClosedPipeAndTheServiceLivesOn)
{
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    std::mt19937 rng(2024);
    auto client = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(client);
    int replies = 0, hangUps = 0;
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 299, so some rounds are too short even for a header.
        std::vector<std::uint8_t> bytes(rng() % 300);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        if (bytes.size() >= 4 && rng() % 2) {
            // Mostly real codes, so the handlers see hostile bodies too.
            std::uint16_t code = static_cast<std::uint16_t>(102 + rng() % 33);
            // The code lies between 102 and 134 and goes into bytes 2 and 3, low byte first.
            bytes[2] = static_cast<std::uint8_t>(code);
            bytes[3] = static_cast<std::uint8_t>(code >> 8);
        }
        // This matters only to the plain transport, where input shorter than a header, and about
        // one in eight of the rest, goes out with a bad size.
        bool framed = bytes.size() >= 4 && (!PlainTransport() || rng() % 8);
        if (PlainTransport() && framed) {
            // A byte stream is framed by the header: give it the true size.
            bytes[0] = static_cast<std::uint8_t>(bytes.size());
            // For 299 bytes the two size bytes become 43 and 1, since 1 * 256 + 43 = 299.
            bytes[1] = static_cast<std::uint8_t>(bytes.size() >> 8);
        }
        // Left as they are, random bytes could announce more than is sent, and the service would
        // rightly wait for the rest. A size of 2, less than the header itself, can be refused at
        // once.
        if (PlainTransport() && !framed) {
            bytes.assign({ 2, 0, 102, 0 }); // a size no request can have
        }
        auto reply = client->TransactRaw(bytes);
        if (reply) {
            ++replies;
            continue;
        }
        // No reply: the service must have hung up, not left the client waiting.
        std::uint8_t record[72];
        ssize_t n;
        // Event records sent before the hang-up may still be in the pipe, so they are read past
        // first. Only kClosed then counts as a hang-up; a timeout fails the round.
        do
            n = client->EventPipe().Read(record, sizeof record, CServiceTestClient::kReadTimeoutMs);
        while (n > 0);
        ASSERT_EQ(n, CPipeConnection::kClosed)
            << "round " << round << " (" << bytes.size() << " bytes): no reply and no hang-up";
        ++hangUps;
        client = CServiceTestClient::Connect(PlainTransport());
        ASSERT_TRUE(client) << "round " << round;
    }
    // Without this bound, a service that hung up on every request would pass the loop.
    EXPECT_GT(replies, 200);
    EXPECT_TRUE(service.Process()->IsRunning());
    // A running process is not enough: the service must still register a new client and carry out
    // a request for it.
    auto fresh = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(U32(fresh->Transact(BuildSetDwordSettingRequest(u"Still", 1)), 4), 1u);
}

TEST_P(ServiceRoad, AClientThatReadsLateGetsEveryRecordInOrder)
{
    // The slow client reads only once the quick one has had the last record: by then its pipe
    // is full and the rest waits in its queue, written as the pipe takes it.
    CServiceProcess service(m_sandbox, Args());
    ASSERT_TRUE(service.WaitReady());
    auto quick = CServiceTestClient::Connect(PlainTransport());
    auto slow = CServiceTestClient::Connect(PlainTransport());
    ASSERT_TRUE(quick && slow);
    const std::uint32_t mask[] = { kMaskFrontEnd };
    ASSERT_EQ(U32(quick->Transact(BuildPortRequest(kOpenPort, 0, mask)), 4), kStatusSuccess);
    ASSERT_EQ(U32(slow->Transact(BuildPortRequest(kOpenPort, 0, mask)), 4), kStatusSuccess);
    constexpr int kMoves = 3000; // more than either pipe holds, fewer than a queue keeps
    std::string script = "port 0\n";
    // Each move carries its own index as x, so the reader can tell a lost or misplaced record from
    // x alone.
    for (int i = 0; i < kMoves; ++i)
        script += "move 0 " + std::to_string(i) + " 0\n";
    script += "message 0x8015 4 5\n";
    ASSERT_TRUE(service.Pen(script));
    // The order matters: the quick client is read to its last record before the slow one is read
    // at all.
    for (auto* client : { quick.get(), slow.get() }) {
        const auto records = ReadUntil(*client, kDeviceMessage8015);
        int moves = 0;
        bool ordered = true;
        for (const auto& raw : records) {
            const auto record = SServiceEventRecord::Decode(raw.data(), raw.size());
            // The first move must have x 0, the next 1, and so on. Counting stops at the first
            // mismatch: with 0, 1, 3 the third move compares 3 with 2, ordered turns false and
            // moves stays at 3, so both checks below fail.
            if (record && record->message == kPenMove)
                ordered = ordered && record->penData.x == moves++;
        }
        EXPECT_EQ(moves, kMoves) << (client == slow.get() ? "slow" : "quick");
        EXPECT_TRUE(ordered) << (client == slow.get() ? "slow" : "quick");
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // came.
        ASSERT_FALSE(records.empty());
        // ReadUntil also returns when no more records come, so the last one has to be checked to
        // know that the stream was read to its end.
        EXPECT_EQ(
            SServiceEventRecord::Decode(records.back().data(), records.back().size())->message, kDeviceMessage8015);
    }
}

// False runs the tests over message pipes and true with "-linux"; the lambda puts Message or Plain
// in the test names in place of an index.
INSTANTIATE_TEST_SUITE_P(Transports, ServiceRoad, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Plain" : "Message"; });

} // namespace
