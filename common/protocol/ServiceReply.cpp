/*
 * Builds the service's replies and checks those a client receives. The builders get a zeroed
 * buffer of the final size from MakeReply, which writes the header at once, so fields added later
 * must stay inside that size or the header would no longer match. The two checks compare the
 * header's size with the bytes received before a field is used.
 */
#include "common/protocol/ServiceReply.h"

namespace kavro::protocol {

CProtocolBuffer MakeReply(std::uint16_t code, size_t size)
{
    CProtocolBuffer b(size);
    b.PutHeader(code);
    return b;
}

CProtocolBuffer BuildStatusReply(std::uint32_t value)
{
    CProtocolBuffer b = MakeReply(kReplyStatus, 8);
    b.PutU32(4, value);
    return b;
}

CProtocolBuffer BuildBadRequestReply(std::uint16_t code)
{
    const SRequestLayout* layout = FindRequestLayout(code);
    if (!layout)
        return BuildStatusReply(kStatusBadRequest);
    CProtocolBuffer b = MakeReply(layout->replyCode, layout->replySize);
    // A Flag reply keeps its zero first field, because a nonzero status there would read as
    // success.
    if (layout->kind != ReplyKind::Flag)
        b.PutU32(4, kStatusBadRequest); // 111 keeps n = 0 at +8
    return b;
}

CProtocolBuffer BuildRegistrationReply(std::uint32_t clientId)
{
    CProtocolBuffer b = MakeReply(kReplyRegistration, kRegistrationReplySize);
    b.PutU32(4, clientId);
    b.PutU32(8, kProtocolVersion);
    return b;
}

std::optional<SRegistration> ParseRegistrationReply(const std::uint8_t* bytes, size_t size)
{
    if (size != kRegistrationReplySize)
        return std::nullopt;
    CProtocolBuffer in(bytes, size);
    if (*in.U16(0) != kRegistrationReplySize || *in.U16(2) != kReplyRegistration)
        return std::nullopt;
    return SRegistration { *in.U32(4), *in.U32(8) };
}

bool IsWellFormedReply(const std::uint8_t* bytes, size_t size)
{
    if (size < kHeaderSize)
        return false;
    // The size is stored low byte first: 12, 0 gives 12.
    return static_cast<size_t>(bytes[0] | (bytes[1] << 8)) == size;
}

} // namespace kavro::protocol
