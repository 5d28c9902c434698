/*
 * Decodes requests from raw bytes and builds the same messages for a client. Decoding goes from
 * header to layout lookup to minimum size, and then reads the fields that belong to the code; the
 * first failed check sets problem and returns. The builders size the buffer first, fill in the
 * fields and write the header from the buffer's size. Both sides share the name field, 200 bytes
 * from +4, so a change to an offset must be made in both.
 */
#include "common/protocol/ServiceRequest.h"

#include <algorithm>

namespace kavro::protocol {

namespace {

    constexpr size_t kNameOffset = 4;
    constexpr size_t kAfterName = kNameOffset + 2 * kSettingNameUnits; // 204

    void PutName(CProtocolBuffer& b, std::u16string_view name)
    {
        // Cutting at 99 units leaves room for the NUL in the 100-unit field, so PutText cannot run
        // into the value at +204.
        name = name.substr(0, kMaxSettingNameLength);
        b.PutText(kNameOffset, name); // the rest of wchar[100] stays zero
    }

    // Whether a message of size bytes holds count units of unitSize bytes from
    // offset on. The terminating NUL a sender adds is not required.
    bool Carries(size_t size, size_t offset, std::uint32_t count, size_t unitSize)
    {
        // The offset is tested first so that size - offset cannot wrap, and the product is taken
        // in 64 bits so that a huge count cannot wrap to a small one. With size 214 and offset
        // 212, 500 units need 1000 bytes where 2 remain, so the answer is false.
        return offset <= size && static_cast<std::uint64_t>(count) * unitSize <= size - offset;
    }

} // namespace

SServiceRequest DecodeServiceRequest(const std::uint8_t* bytes, size_t size)
{
    SServiceRequest r;
    if (size < kHeaderSize) {
        r.problem = RequestProblem::Short;
        return r;
    }
    CProtocolBuffer in(bytes, size);
    r.code = *in.U16(2);
    r.layout = FindRequestLayout(r.code);
    if (!r.layout) {
        r.problem = RequestProblem::UnknownCode;
        return r;
    }
    // The dereferences at fixed offsets below rely on this check and on requestSize covering those
    // offsets. Lower a layout's size and they may read an empty optional.
    if (size < r.layout->requestSize) {
        r.problem = RequestProblem::Short;
        return r;
    }

    switch (r.code) {
    case kSetStringSetting: {
        r.name = in.Text(kNameOffset, kMaxSettingNameLength);
        std::uint32_t n = *in.U32(208);
        if (!Carries(size, 212, n, 2)) {
            r.problem = RequestProblem::LengthBeyondMessage;
            return r;
        }
        // The clamp comes after the carry check: 1000 units that were really sent are cut to 999,
        // while 1000 claimed but not sent are refused above.
        r.text = in.Text(212, std::min<size_t>(n, kMaxSettingTextLength));
        break;
    }
    case kSetDwordSetting:
        r.name = in.Text(kNameOffset, kMaxSettingNameLength);
        r.args[0] = *in.U32(kAfterName);
        break;
    case kSetBinarySetting: {
        r.name = in.Text(kNameOffset, kMaxSettingNameLength);
        std::uint32_t n = *in.U32(kAfterName);
        if (!Carries(size, 208, n, 1)) {
            r.problem = RequestProblem::LengthBeyondMessage;
            return r;
        }
        r.data = in.Slice(208, std::min<size_t>(n, kMaxSettingBinarySize));
        break;
    }
    case kGetStringSetting:
    case kGetDwordSetting:
    case kGetBinarySetting:
    case kDeleteSettingKey:
    case kDeleteSettingValue:
        r.name = in.Text(kNameOffset, kMaxSettingNameLength);
        break;
    case kSetPortCalibrationString: {
        r.port = *in.U32(8);
        std::uint32_t n = *in.U32(12);
        if (!Carries(size, 16, n, 2)) {
            r.problem = RequestProblem::LengthBeyondMessage;
            return r;
        }
        r.text = in.Text(16, std::min<size_t>(n, kMaxCalibrationStringLength));
        break;
    }
    case kSetCalibration: {
        r.port = *in.U32(4);
        // An excessive length is clamped here, not refused: 70000 becomes 2048, and Slice limits
        // it again to the bytes present.
        size_t n = std::min<size_t>(*in.U32(8), kCalibrationBlockSize);
        r.data = in.Slice(12, n);
        break;
    }
    default:
        // Port requests: port, then as many u32 arguments as the layout holds.
        r.port = *in.U32(4);
        // A 12-byte layout gives one argument: i = 0 ends at 12, while i = 1 would end at 16.
        // Bytes sent beyond the layout are not taken as arguments.
        for (size_t i = 0; i < r.args.size() && 8 + 4 * i + 4 <= r.layout->requestSize; ++i)
            r.args[i] = *in.U32(8 + 4 * i);
        if (r.code == kSetLEDColorMode)
            r.colour = *in.I32(24);
        break;
    }
    return r;
}

CProtocolBuffer BuildPortRequest(std::uint16_t code, std::uint32_t port, std::span<const std::uint32_t> args)
{
    const SRequestLayout* layout = FindRequestLayout(code);
    // An unknown code still gives a message, 8 bytes long, with room for the header and port but
    // no arguments.
    CProtocolBuffer b(layout ? layout->requestSize : 8);
    b.PutU32(4, port);
    // Arguments that do not fit are dropped, since writing them would grow the message past its
    // layout.
    for (size_t i = 0; i < args.size() && 8 + 4 * i + 4 <= b.Size(); ++i)
        b.PutU32(8 + 4 * i, args[i]);
    b.PutHeader(code);
    return b;
}

CProtocolBuffer BuildSetLEDColorModeRequest(
    std::uint32_t port, const std::array<std::uint32_t, 4>& flags, std::int32_t colour)
{
    // The header is already written here, so the colour must lie within the layout's size. The
    // four flags fill +8 to +23.
    CProtocolBuffer b = BuildPortRequest(kSetLEDColorMode, port, flags);
    b.PutI32(24, colour);
    return b;
}

CProtocolBuffer BuildSetCalibrationRequest(std::uint32_t port, std::span<const std::uint8_t> block)
{
    // The message has its full size even for a short block; the length at +8 tells how many of the
    // bytes count.
    CProtocolBuffer b(12 + kCalibrationBlockSize);
    size_t n = std::min(block.size(), kCalibrationBlockSize);
    b.PutU32(4, port);
    b.PutU32(8, static_cast<std::uint32_t>(n));
    b.PutBytes(12, block.data(), n);
    b.PutHeader(kSetCalibration);
    return b;
}

CProtocolBuffer BuildSettingNameRequest(std::uint16_t code, std::u16string_view name)
{
    CProtocolBuffer b(kAfterName);
    PutName(b, name);
    b.PutHeader(code);
    return b;
}

CProtocolBuffer BuildSetDwordSettingRequest(std::u16string_view name, std::uint32_t value)
{
    CProtocolBuffer b(208);
    PutName(b, name);
    b.PutU32(kAfterName, value);
    b.PutHeader(kSetDwordSetting);
    return b;
}

CProtocolBuffer BuildSetBinarySettingRequest(std::u16string_view name, std::span<const std::uint8_t> bytes)
{
    CProtocolBuffer b(208 + kMaxSettingBinarySize);
    size_t n = std::min(bytes.size(), kMaxSettingBinarySize);
    PutName(b, name);
    b.PutU32(kAfterName, static_cast<std::uint32_t>(n));
    b.PutBytes(208, bytes.data(), n);
    b.PutHeader(kSetBinarySetting);
    return b;
}

CProtocolBuffer BuildSetStringSettingRequest(std::u16string_view name, std::u16string_view text)
{
    // The text is replaced as a whole, so a cut-off value is not stored as if it were complete.
    if (text.size() > kMaxSettingTextLength)
        text = {};
    // 212 bytes precede the text and 2 hold its NUL, so four units make 222 bytes.
    CProtocolBuffer b(2 * text.size() + 214);
    PutName(b, name);
    b.PutU32(204, 0);
    b.PutU32(208, static_cast<std::uint32_t>(text.size()));
    b.PutText(212, text);
    b.PutHeader(kSetStringSetting);
    return b;
}

std::optional<CProtocolBuffer> BuildSetPortCalibrationStringRequest(std::uint32_t port, std::u16string_view text)
{
    if (text.size() > kMaxCalibrationStringLength)
        return std::nullopt;
    CProtocolBuffer b(2 * text.size() + 18);
    b.PutU16(4, 0); // an empty name field of one unit
    b.PutU32(8, port);
    b.PutU32(12, static_cast<std::uint32_t>(text.size()));
    b.PutText(16, text);
    b.PutHeader(kSetPortCalibrationString);
    return b;
}

} // namespace kavro::protocol
