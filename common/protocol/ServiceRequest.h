#pragma once
// Requests on a client's pipe 0: the service's decoder, which checks every
// field against the bytes received, and the builders a client uses.

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ProtocolBuffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::protocol {

enum class RequestProblem {
    None,
    Short, // fewer bytes than the code's request needs (or no header at all)
    UnknownCode, // not a request code
    // 122, 124, 129: the length field counts more than the message carries.
    // The request is refused whole, so nothing the client never sent is stored.
    LengthBeyondMessage,
};

struct SServiceRequest {
    std::uint16_t code = 0;
    RequestProblem problem = RequestProblem::None;
    const SRequestLayout* layout = nullptr; // null for an unknown code
    std::uint32_t port = 0;
    std::array<std::uint32_t, 4> args {}; // the u32 fields after the port (+8, +12, +16, +20); 123: the value
    std::int32_t colour = 0; // 216: +24
    std::u16string name; // setting requests: at most 99 units, up to its NUL
    std::u16string text; // 122, 129: the n units sent, at most 999 of them
    std::vector<std::uint8_t> data; // 112, 124: the first n bytes, n clamped to the field
};

// Decodes one request of size bytes (the message as received; the header's
// own size field is not trusted).
SServiceRequest DecodeServiceRequest(const std::uint8_t* bytes, size_t size);

// Builders. Sizes and offsets are those the service expects.
CProtocolBuffer BuildPortRequest(std::uint16_t code, std::uint32_t port, std::span<const std::uint32_t> args = {});
CProtocolBuffer BuildSetLEDColorModeRequest(
    std::uint32_t port, const std::array<std::uint32_t, 4>& flags, std::int32_t colour);
CProtocolBuffer BuildSetCalibrationRequest(std::uint32_t port, std::span<const std::uint8_t> block);
// 125, 126, 127, 133, 134: only the name. Names longer than 99 units are cut.
CProtocolBuffer BuildSettingNameRequest(std::uint16_t code, std::u16string_view name);
CProtocolBuffer BuildSetDwordSettingRequest(std::u16string_view name, std::uint32_t value);
// At most 1000 bytes are sent.
CProtocolBuffer BuildSetBinarySettingRequest(std::u16string_view name, std::span<const std::uint8_t> bytes);
// A text longer than 999 units is sent as the empty text (n = 0).
CProtocolBuffer BuildSetStringSettingRequest(std::u16string_view name, std::u16string_view text);
// nullopt for a calibration string longer than 999 units, which cannot be sent whole.
std::optional<CProtocolBuffer> BuildSetPortCalibrationStringRequest(std::uint32_t port, std::u16string_view text);

} // namespace kavro::protocol
