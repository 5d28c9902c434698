#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) as the proxy tunnel needs it for
// Basic credentials. Decoding drops the whitespace bytes 7..13 and 32,
// reads "=" as zero bits and decodes a short last group from what is there.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::meetings {

class Base64Coder {
public:
    void Encode(std::string_view text);
    void Encode(std::span<const uint8_t> bytes);
    void Decode(std::string_view text);
    const std::string& GetEncoded() const { return m_encoded; }
    const std::vector<uint8_t>& GetDecoded() const { return m_decoded; }

    static bool IsWhitespace(uint8_t b) { return (b >= 7 && b <= 13) || b == 32; }

private:
    std::string m_encoded;
    std::vector<uint8_t> m_decoded;
};

} // namespace kavro::meetings
