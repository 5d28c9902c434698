/*
 * Packs pen samples into the two 32-bit numbers of a posted message, keeping no state between
 * calls. Every coordinate passes through Eighths, whose 24-bit mask keeps negative or large values
 * out of the bits ORed in above.
 */
#include "frontend/PenMessageEncoder.h"

#include <cmath>

std::uint32_t CPenMessageEncoder::Eighths(double value)
{
    const double scaled = std::trunc(value * 8.0);
    // 2^63: the first value a signed 64-bit integer cannot hold.
    if (!(std::fabs(scaled) < 9223372036854775808.0))
        return 0;
    // Goes through a signed integer because converting a negative double straight to unsigned is
    // undefined. For example, -1.5 becomes -12 and then 0xFFFFF4.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)) & 0xFFFFFF;
}

std::uint32_t CPenMessageEncoder::PhaseBit(std::uint32_t event)
{
    switch (event) {
    case kPenDownEvent:
        return kDownBit;
    case kPenMoveEvent:
        return kMoveBit;
    case kPenUpEvent:
        return kUpBit;
    default:
        return 0;
    }
}

SPenMessageParams CPenMessageEncoder::EncodeCapture(const SPenSample& sample, std::uint32_t event)
{
    // Only bit 0 of real flags survives: 3 gives 0x20000000, and 2 gives 0.
    const std::uint32_t flagBits
        = sample.deviceFlags == -1 ? 0xE0000000u : (static_cast<std::uint32_t>(sample.deviceFlags) & 1u) << 29;
    return { Eighths(sample.x) | (sample.toolId & 0x1F) << 24 | flagBits, Eighths(sample.y) | PhaseBit(event) };
}

SPenMessageParams CPenMessageEncoder::EncodeMouse(
    double x, double y, std::uint32_t kind, std::int32_t tag, std::uint32_t phaseBit, bool eraser)
{
    return { Eighths(x) | (kind & 0x1F) << 24 | (static_cast<std::uint32_t>(tag) & 7u) << 29,
        Eighths(y) | (eraser ? kEraserBit : 0u) | phaseBit };
}

SPenMessageParams CPenMessageEncoder::EncodeToolChange(std::uint32_t kind, bool press)
{
    return { (kind & 0x1F) << 24, press ? kDownBit : kUpBit };
}
