#pragma once
// The named record shapes that several message types share; the caller
// chooses the type byte.

#include "common/meetingrecords/NetRecord.h"

#include <array>

namespace kavro::meetings {

struct SNetMsgShort : SNetRecord<SNetMsgShort> {
    static constexpr size_t kMinSize = 3;
    uint8_t type = 0;
    uint16_t value = 0;
    template <class Io> void Fields(Io& io) { io.u16(value); }
};

struct SNetMsgByteShort : SNetRecord<SNetMsgByteShort> {
    static constexpr size_t kMinSize = 4;
    uint8_t type = 0;
    uint8_t byteValue = 0;
    uint16_t shortValue = 0;
    template <class Io> void Fields(Io& io)
    {
        io.u8(byteValue);
        io.u16(shortValue);
    }
};

// N big-endian 32-bit values after the type byte.
template <size_t N> struct SNetMsgLongs : SNetRecord<SNetMsgLongs<N>> {
    static constexpr size_t kMinSize = 1 + 4 * N;
    uint8_t type = 0;
    std::array<uint32_t, N> values {};
    template <class Io> void Fields(Io& io)
    {
        for (auto& v : values)
            io.u32(v);
    }
};

using SNetMsgLong = SNetMsgLongs<1>;
using SNetMsgPair = SNetMsgLongs<2>;
using SNetMsgLong2 = SNetMsgPair;
using SNetMsgTriple = SNetMsgLongs<3>;
using SNetMsgPair4 = SNetMsgLongs<4>;
using SNetMsgPair6 = SNetMsgLongs<6>;
using SNetMsgPair8 = SNetMsgLongs<8>;

struct SNetMsgPair6Ex : SNetRecord<SNetMsgPair6Ex> {
    static constexpr size_t kMinSize = 30;
    uint8_t type = 0;
    std::array<uint32_t, 6> values {};
    uint8_t byteValue = 0;
    uint32_t lastValue = 0;
    template <class Io> void Fields(Io& io)
    {
        for (auto& v : values)
            io.u32(v);
        io.u8(byteValue);
        io.u32(lastValue);
    }
};

// A message that is only its type byte (1, 11, 13, 33, 34, 104, 112, ...).
inline std::vector<uint8_t> BuildTypeOnly(uint8_t type) { return { type }; }

} // namespace kavro::meetings
