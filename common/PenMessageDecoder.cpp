/*
 * Unpacks the two message parameters into pen samples by masks and shifts, keeping no state
 * between calls. Both decoders share Phase and Eighths; they differ in that a capture message
 * without a phase is rejected, while a mouse message is decoded regardless.
 */
#include "common/PenMessageDecoder.h"

namespace {

constexpr std::uint32_t kDownBit = 0x20000000;
constexpr std::uint32_t kUpBit = 0x40000000;
constexpr std::uint32_t kMoveBit = 0x80000000;
constexpr std::uint32_t kEraserBit = 0x10000000;
constexpr double kNewerReceiverOffset = 310.0;

} // namespace

std::optional<EPenPhase> CPenMessageDecoder::Phase(std::uint64_t lParam)
{
    // The phase bits lie in the low 32 bits, so the cut loses none of them.
    const auto bits = static_cast<std::uint32_t>(lParam);
    if (bits & kUpBit)
        return EPenPhase::Up;
    if (bits & kMoveBit)
        return EPenPhase::Move;
    if (bits & kDownBit)
        return EPenPhase::Down;
    return std::nullopt;
}

double CPenMessageDecoder::Eighths(std::uint32_t bits)
{
    std::int32_t value = static_cast<std::int32_t>(bits & 0xFFFFFF);
    // Bit 23 is the sign: 0xFFFFF8 becomes -8 and so -1.0.
    if (value & 0x800000)
        value -= 0x1000000;
    return value * 0.125;
}

std::optional<SDecodedCaptureSample> CPenMessageDecoder::DecodeCapture(
    std::uint64_t wParam, std::uint64_t lParam, bool newerReceiver)
{
    auto phase = Phase(lParam);
    if (!phase)
        return std::nullopt;
    const auto w = static_cast<std::uint32_t>(wParam);
    const auto l = static_cast<std::uint32_t>(lParam);
    SDecodedCaptureSample out;
    out.phase = *phase;
    SPenSample& s = out.sample;
    const std::uint32_t top = w >> 29;
    // Only 0 and 1 are kept as flags; every other pattern, not just 111, gives -1.
    s.deviceFlags = top <= 1 ? static_cast<std::int32_t>(top) : -1;
    // The offset applies after scaling: 4000 eighths are 500, or 190 for a newer receiver.
    s.x = Eighths(w) - (newerReceiver ? kNewerReceiverOffset : 0.0);
    s.toolId = (w >> 24) & 0x1F;
    s.y = Eighths(l);
    s.flags = 0;
    s.screenX = s.x;
    s.screenY = s.y;
    return out;
}

SDecodedMousePen CPenMessageDecoder::DecodeMouse(std::uint64_t wParam, std::uint64_t lParam)
{
    const auto w = static_cast<std::uint32_t>(wParam);
    const auto l = static_cast<std::uint32_t>(lParam);
    SDecodedMousePen out;
    // With 0x60000000 the phase is Up, yet both down and up are set below.
    out.phase = Phase(lParam);
    out.x = Eighths(w);
    out.y = Eighths(l);
    out.kind = (w >> 24) & 0x1F;
    out.tag = w >> 29;
    out.eraser = (l & kEraserBit) != 0;
    out.down = (l & kDownBit) != 0;
    out.up = (l & kUpBit) != 0;
    out.move = (l & kMoveBit) != 0;
    return out;
}
