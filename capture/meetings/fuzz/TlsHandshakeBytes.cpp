// Whatever a server sends once it has offered TLS: the client's handshake
// takes it in pieces of any size and must end (done or failed) without
// reading outside what it was given. The first byte sets the piece size.
#include "capture/meetings/SSLConnection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t { data[0] } * 64 + 1;
    ++data;
    --size;
    CSSLConnection client;
    client.Init(u"", 0, 0);
    std::vector<uint8_t> out;
    if (!client.BeginHandshake(u"localhost", out))
        return 0;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        out.clear();
        const auto state = client.ContinueHandshake({ data + at, n }, out);
        if (state == CSSLConnection::EHandshake::Failed)
            break;
        // No certificate can be trusted here, so the handshake never succeeds.
        if (state == CSSLConnection::EHandshake::Done)
            __builtin_trap();
    }
    std::vector<uint8_t> buffer(64);
    if (client.DecryptInPlace(buffer, 0) != 0)
        __builtin_trap();
    return 0;
}
