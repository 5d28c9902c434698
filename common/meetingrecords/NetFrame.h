#pragma once
// The frame that carries every meeting message on the TCP stream:
//   "POSTWB HTTP/1.1\r\nContent-Length: <L+3>\r\n\r\n", 0xB0, L (u16
//   big-endian), the L message bytes (type byte first), "\r\n".
// The reader ignores everything up to the marker, so the header, the
// trailer and any garbage between frames are skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kavro::meetings {

constexpr uint8_t kFrameMarker = 0xB0;
// Longest message a receiver keeps; longer frames are read and dropped.
constexpr size_t kMaxMessageLength = 8192;

// Appends the frame of one message to `out`. Messages longer than 65535
// bytes cannot be framed: nothing is appended and the result is false.
bool AppendNetFrame(std::vector<uint8_t>& out, std::span<const uint8_t> message);
std::vector<uint8_t> BuildNetFrame(std::span<const uint8_t> message);

class CNetFrameReader {
public:
    // Gets each complete message (type byte first, L bytes); returning false
    // stops the reading of the rest of the buffer.
    using FrameHandler = std::function<bool(std::span<const uint8_t> message)>;

    // Back to looking for a marker; a new connection starts here.
    void Reset() { m_index = 0; }
    // Feeds received bytes through the reader state, which is kept across
    // calls. Returns how many bytes were consumed: all of them unless the
    // handler stopped the reading.
    size_t Feed(std::span<const uint8_t> bytes, const FrameHandler& onFrame);
    bool InFrame() const { return m_index != 0; }

private:
    uint32_t m_index = 0; // index of the next byte within the frame
    uint16_t m_length = 0;
    uint8_t m_lengthBytes[2] {};
    uint8_t m_message[kMaxMessageLength] {};
};

} // namespace kavro::meetings
