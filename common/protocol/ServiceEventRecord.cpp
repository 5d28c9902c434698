/*
 * Converts pen samples and event records between structs and fixed little-endian images of 32 and
 * 72 bytes. The encoders fill a zeroed CProtocolBuffer at fixed offsets and copy it into an array,
 * so bytes that no field covers go out as zero. A record holds its pen data as one block at +24,
 * which it leaves to SDevicePenData to encode and decode. Make decides which fields may be
 * nonzero, while Decode takes the bytes as they are and does not apply those rules again.
 */
#include "common/protocol/ServiceEventRecord.h"

#include "common/protocol/ProtocolBuffer.h"

#include <algorithm>

namespace kavro::protocol {

std::array<std::uint8_t, kPenDataSize> SDevicePenData::Encode() const
{
    CProtocolBuffer b(kPenDataSize);
    b.PutU32(0, toolId);
    b.PutU32(4, reserved4);
    b.PutDouble(8, x);
    b.PutDouble(16, y);
    b.PutU32(24, aux);
    b.PutU32(28, reserved28);
    std::array<std::uint8_t, kPenDataSize> out {};
    std::copy(b.Bytes().begin(), b.Bytes().end(), out.begin());
    return out;
}

SDevicePenData SDevicePenData::Decode(const std::uint8_t* bytes)
{
    // No size is passed in, so the caller must own 32 readable bytes. The dereferences below then
    // hold, as the last field ends at 28 + 4 = 32.
    CProtocolBuffer b(bytes, kPenDataSize);
    SDevicePenData d;
    d.toolId = *b.U32(0);
    d.reserved4 = *b.U32(4);
    d.x = *b.Double(8);
    d.y = *b.Double(16);
    d.aux = *b.U32(24);
    d.reserved28 = *b.U32(28);
    return d;
}

SServiceEventRecord SServiceEventRecord::Make(std::uint32_t port, std::uint32_t message, std::uint32_t wParam,
    const SDevicePenData* penData, std::uint32_t lParam, bool calibrated, double screenX, double screenY)
{
    SServiceEventRecord r;
    r.port = port;
    r.message = message;
    r.lParam = lParam;
    // A pen message drops the wParam it was given, and without pen data it keeps the zero
    // defaults.
    if (IsPenMessage(message)) {
        r.wParam = 0;
        if (penData)
            r.penData = *penData;
    } else {
        r.wParam = wParam;
    }
    if (calibrated) {
        r.flags = kFlagCalibrated;
        r.screenX = screenX;
        r.screenY = screenY;
    }
    return r;
}

std::array<std::uint8_t, kEventRecordSize> SServiceEventRecord::Encode() const
{
    CProtocolBuffer b(kEventRecordSize);
    b.PutU32(0, port);
    b.PutU32(4, message);
    b.PutU32(8, wParam);
    b.PutU32(12, lParam);
    b.Bytes()[16] = flags; // +17..+23 stay zero
    auto pen = penData.Encode();
    // The 32 pen bytes end at 24 + 32 = 56, where screenX begins.
    b.PutBytes(24, pen.data(), pen.size());
    b.PutDouble(56, screenX);
    b.PutDouble(64, screenY);
    std::array<std::uint8_t, kEventRecordSize> out {};
    std::copy(b.Bytes().begin(), b.Bytes().end(), out.begin());
    return out;
}

std::optional<SServiceEventRecord> SServiceEventRecord::Decode(const std::uint8_t* bytes, size_t size)
{
    // This exact check is what makes the unchecked reads below valid: the last one, screenY,
    // covers +64 to +71.
    if (size != kEventRecordSize)
        return std::nullopt;
    CProtocolBuffer b(bytes, size);
    SServiceEventRecord r;
    r.port = *b.U32(0);
    r.message = *b.U32(4);
    r.wParam = *b.U32(8);
    r.lParam = *b.U32(12);
    r.flags = bytes[16];
    r.penData = SDevicePenData::Decode(bytes + 24);
    r.screenX = *b.Double(56);
    r.screenY = *b.Double(64);
    return r;
}

} // namespace kavro::protocol
