#pragma once
// Replies on pipe 0 and the registration reply on the main pipe: builders for
// the service, checks and parsers for a client.

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ProtocolBuffer.h"

#include <cstdint>
#include <optional>

namespace kavro::protocol {

// A reply of size bytes with its header written; fields are zero.
CProtocolBuffer MakeReply(std::uint16_t code, size_t size);
// 8 bytes, code 201: one u32 (a status, a bool or a count).
CProtocolBuffer BuildStatusReply(std::uint32_t value);
// The answer to a request that is too short, whose length field outruns the
// message, or that has an unknown code: the
// code's usual reply saying failure (status kStatusBadRequest, or 0 where the
// first field is a bool, found flag or count), or 8/201 with kStatusBadRequest
// for an unknown code. The client always gets a reply and never reads success.
CProtocolBuffer BuildBadRequestReply(std::uint16_t code);

struct SRegistration {
    std::uint32_t clientId = 0;
    std::uint32_t version = 0;
};
CProtocolBuffer BuildRegistrationReply(std::uint32_t clientId);
// nullopt unless 12 bytes with header {12, 213}.
std::optional<SRegistration> ParseRegistrationReply(const std::uint8_t* bytes, size_t size);

// A reply a client may use: at least a header, and the header's size equal to
// the bytes received.
bool IsWellFormedReply(const std::uint8_t* bytes, size_t size);

} // namespace kavro::protocol
