// The registered pen messages bit by bit: what the front end encodes and
// what the capture program decodes, from one table.

#include "common/PenMessageDecoder.h"
#include "frontend/PenMessageEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sets only the fields the rows vary, so the rest of the sample stays as SPenSample makes it.
SPenSample Sample(double x, double y, std::uint32_t kind, std::int32_t deviceFlags)
{
    SPenSample s;
    s.toolId = kind;
    s.x = x;
    s.y = y;
    s.deviceFlags = deviceFlags;
    return s;
}

} // namespace

TEST(PenMessages, CaptureSamplesCarryEighthsKindFlagAndPhase)
{
    // The low 24 bits of each parameter hold a coordinate in eighths as a signed number: -1.5 is
    // -12, or FFFFF4. Fractions are cut toward zero, so 2.99 gives 23 and comes back as 2.875. The
    // range ends at 1048575.875; one eighth more wraps to -1048576. NaN and 1e300 become 0. Above
    // x in wParam come five bits of kind and three of flag: kind 4 with flag -1 gives E4.
    struct Row {
        double x, y;
        std::uint32_t kind;
        std::int32_t deviceFlags;
        std::uint32_t event;
        std::uint32_t wParam, lParam;
        double decodedX, decodedY;
        std::int32_t decodedFlags;
        EPenPhase phase;
    } rows[] = {
        { -1.5, 10, 2, 0, 0x8001, 0x02FFFFF4, 0x20000050, -1.5, 10, 0, EPenPhase::Down },
        { 100, 0.25, 16, 7, 0x8002, 0x30000320, 0x80000002, 100, 0.25, 1, EPenPhase::Move },
        { 0.125, -0.125, 4, -1, 0x8003, 0xE4000001, 0x40FFFFFF, 0.125, -0.125, -1, EPenPhase::Up },
        { 2.99, -2.99, 0, 1, 0x8002, 0x20000017, 0x80FFFFE9, 2.875, -2.875, 1, EPenPhase::Move },
        { -0.0625, 0.0625, 3, 2, 0x8001, 0x03000000, 0x20000000, 0, 0, 0, EPenPhase::Down },
        { 1048575.875, -1048576, 1, 0, 0x8001, 0x017FFFFF, 0x20800000, 1048575.875, -1048576, 0, EPenPhase::Down },
        { 1048576, 0, 1, 0, 0x8001, 0x01800000, 0x20000000, -1048576, 0, 0, EPenPhase::Down }, // wraps
        { std::numeric_limits<double>::quiet_NaN(), 1e300, 2, 0, 0x8002, 0x02000000, 0x80000000, 0, 0, 0,
            EPenPhase::Move },
    };
    for (const auto& r : rows) {
        // The flag does not survive whole: 7 and 1 are both sent as 1, 2 is sent as 0, and -1
        // fills all three bits. decodedFlags is therefore a column of its own.
        const auto params = CPenMessageEncoder::EncodeCapture(Sample(r.x, r.y, r.kind, r.deviceFlags), r.event);
        EXPECT_EQ(params.wParam, r.wParam) << std::hex << r.wParam;
        EXPECT_EQ(params.lParam, r.lParam) << std::hex << r.lParam;

        // lParam arrives sign-extended from 32 bits, as it is posted.
        const auto lParam = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(r.lParam)));
        // The sign extension fills the bits above 32 whenever the move bit is set, and the decoder
        // has to give the same result with them.
        auto decoded = CPenMessageDecoder::DecodeCapture(r.wParam, lParam, false);
        ASSERT_TRUE(decoded) << std::hex << r.wParam;
        EXPECT_EQ(decoded->phase, r.phase);
        EXPECT_EQ(decoded->sample.x, r.decodedX);
        EXPECT_EQ(decoded->sample.y, r.decodedY);
        EXPECT_EQ(decoded->sample.toolId, r.kind);
        EXPECT_EQ(decoded->sample.deviceFlags, r.decodedFlags);
        EXPECT_EQ(decoded->sample.flags, 0u);
        // For a capture sample the screen position starts out equal to the decoded point.
        EXPECT_EQ(decoded->sample.screenX, r.decodedX);
        EXPECT_EQ(decoded->sample.screenY, r.decodedY);
    }
}

TEST(PenMessages, DecoderReadsPhaseInItsOrderAndShiftsNewerReceivers)
{
    // With several phase bits set, up wins over move and move over down: 60 and C0 in the top byte
    // give Up, A0 gives Move. Flag fields of 2 and 4 both read as -1. A newer receiver moves x by
    // -310, so -1 becomes -311.
    struct Row {
        std::uint32_t wParam, lParam;
        bool newer;
        bool decoded;
        EPenPhase phase;
        double x;
        std::int32_t flags;
    } rows[] = {
        { 0x00FFFFF8, 0x20000000, false, true, EPenPhase::Down, -1.0, 0 },
        { 0x00FFFFF8, 0x20000000, true, true, EPenPhase::Down, -311.0, 0 },
        { 0x00000008, 0x60000000, false, true, EPenPhase::Up, 1.0, 0 },
        { 0x00000008, 0xA0000000, false, true, EPenPhase::Move, 1.0, 0 },
        { 0x00000008, 0xC0000000, false, true, EPenPhase::Up, 1.0, 0 },
        { 0x40000008, 0x20000000, false, true, EPenPhase::Down, 1.0, -1 },
        { 0x80000008, 0x20000000, false, true, EPenPhase::Down, 1.0, -1 },
        { 0x00000008, 0x1F000000, false, false, EPenPhase::Down, 0, 0 },
    };
    for (const auto& r : rows) {
        auto decoded = CPenMessageDecoder::DecodeCapture(r.wParam, r.lParam, r.newer);
        // Bits below the three phase bits do not count as a phase: 1F000000 gives no sample at
        // all. The ASSERT comes before the dereferences further down.
        ASSERT_EQ(decoded.has_value(), r.decoded) << std::hex << r.lParam;
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->phase, r.phase) << std::hex << r.lParam;
        EXPECT_EQ(decoded->sample.x, r.x);
        EXPECT_EQ(decoded->sample.deviceFlags, r.flags);
    }
}

TEST(PenMessages, MouseAndToolChangeMessagesCarryTagEraserAndKind)
{
    // The tag uses the three bits that hold the flag in a capture sample, and the eraser adds
    // 10000000 to lParam. In the first row 640.5 * 8 = 5124 = 1404 hex, and tag 9 keeps only its
    // low three bits, so 1 and kind 6 make 26.
    struct Row {
        double x, y;
        std::uint32_t kind;
        std::int32_t tag;
        std::uint32_t phaseBit;
        bool eraser;
        std::uint32_t wParam, lParam;
        EPenPhase phase;
    } rows[] = {
        { 640.5, 480.25, 6, 9, CPenMessageEncoder::kDownBit, false, 0x26001404, 0x20000F02, EPenPhase::Down },
        { 1, 2, 4, -1, CPenMessageEncoder::kMoveBit, true, 0xE4000008, 0x90000010, EPenPhase::Move },
        { 0, 0, 14, 0, CPenMessageEncoder::kUpBit, true, 0x0E000000, 0x50000000, EPenPhase::Up },
    };
    for (const auto& r : rows) {
        const auto params = CPenMessageEncoder::EncodeMouse(r.x, r.y, r.kind, r.tag, r.phaseBit, r.eraser);
        EXPECT_EQ(params.wParam, r.wParam) << std::hex << r.wParam;
        EXPECT_EQ(params.lParam, r.lParam) << std::hex << r.lParam;
        // Decodes what was just encoded, so this half checks the round trip; the comparisons above
        // pin the bits themselves.
        const SDecodedMousePen decoded = CPenMessageDecoder::DecodeMouse(params.wParam, params.lParam);
        EXPECT_EQ(decoded.phase, r.phase);
        EXPECT_EQ(decoded.x, r.x);
        EXPECT_EQ(decoded.y, r.y);
        EXPECT_EQ(decoded.kind, r.kind);
        // Tags come back unsigned and cut to three bits: 9 returns as 1 and -1 as 7.
        EXPECT_EQ(decoded.tag, static_cast<std::uint32_t>(r.tag) & 7u);
        EXPECT_EQ(decoded.eraser, r.eraser);
        EXPECT_EQ(decoded.down, r.phaseBit == CPenMessageEncoder::kDownBit);
        EXPECT_EQ(decoded.up, r.phaseBit == CPenMessageEncoder::kUpBit);
        EXPECT_EQ(decoded.move, r.phaseBit == CPenMessageEncoder::kMoveBit);
    }
    // A tap in one message: a pen-aware window handles both, where a capture sample takes the up.
    const auto tap = CPenMessageDecoder::DecodeMouse(0, CPenMessageEncoder::kDownBit | CPenMessageEncoder::kUpBit);
    EXPECT_TRUE(tap.down && tap.up && !tap.move);
    EXPECT_EQ(tap.phase, EPenPhase::Up);
    // No phase bit: no phase, but the point (and the eraser bit) is read, for the cursor.
    const auto still = CPenMessageDecoder::DecodeMouse(0x00000050, 0x10000028);
    EXPECT_EQ(still.phase, std::nullopt);
    EXPECT_FALSE(still.down || still.up || still.move);
    EXPECT_EQ(still.x, 10.0);
    EXPECT_EQ(still.y, 5.0);
    EXPECT_TRUE(still.eraser);
    // A tool change carries no point. True is sent with the down bit and false with the up bit.
    EXPECT_EQ(CPenMessageEncoder::EncodeToolChange(5, true), (SPenMessageParams { 0x05000000, 0x20000000 }));
    // The kind is cut to five bits, so 33 is sent as 1.
    EXPECT_EQ(CPenMessageEncoder::EncodeToolChange(33, false), (SPenMessageParams { 0x01000000, 0x40000000 }));
}
