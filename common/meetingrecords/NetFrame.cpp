/*
 * Wraps a message for a byte stream and finds messages again on the receiving side. Feed works
 * byte by byte on state held in the reader, so a frame may be split across calls at any point;
 * m_index says which part of the frame the next byte belongs to.
 */
#include "common/meetingrecords/NetFrame.h"

#include <string>

namespace kavro::meetings {

bool AppendNetFrame(std::vector<uint8_t>& out, std::span<const uint8_t> message)
{
    if (message.size() > 0xFFFF)
        return false;
    const size_t length = message.size();
    // The declared length counts the marker, two length bytes and message, not the trailing CRLF:
    // 5 message bytes give 8.
    std::string header = "POSTWB HTTP/1.1\r\nContent-Length: " + std::to_string(length + 3) + "\r\n\r\n";
    out.reserve(out.size() + header.size() + 3 + length + 2);
    out.insert(out.end(), header.begin(), header.end());
    out.push_back(kFrameMarker);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), message.begin(), message.end());
    out.push_back('\r');
    out.push_back('\n');
    return true;
}

std::vector<uint8_t> BuildNetFrame(std::span<const uint8_t> message)
{
    std::vector<uint8_t> frame;
    // A message too long to frame leaves the vector empty.
    AppendNetFrame(frame, message);
    return frame;
}

size_t CNetFrameReader::Feed(std::span<const uint8_t> bytes, const FrameHandler& onFrame)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        if (m_index == 0) {
            if (b == kFrameMarker)
                m_index = 1;
            continue;
        }
        if (m_index <= 2) {
            m_lengthBytes[m_index - 1] = b;
            if (++m_index == 3)
                m_length = static_cast<uint16_t>(m_lengthBytes[0] << 8 | m_lengthBytes[1]);
            continue;
        }
        // Message byte (index - 3); the type byte is message byte 0.
        const uint32_t pos = m_index - 3;
        // Bytes past the buffer are still counted, so an oversized frame is consumed to its end
        // and not searched for markers.
        if (pos < kMaxMessageLength)
            m_message[pos] = b;
        ++m_index;
        const uint32_t taken = pos + 1;
        if (taken < m_length)
            continue;
        // Complete. A frame of length 0 ends with its type byte and is
        // dropped, as is one longer than a receiver keeps.
        m_index = 0;
        if (m_length == 0 || m_length > kMaxMessageLength)
            continue;
        // The span points into m_message, which later frames overwrite, so a handler must copy
        // what it keeps. m_index is already 0, so after a stop the rest can be fed from the
        // returned offset.
        if (!onFrame(std::span<const uint8_t>(m_message, m_length)))
            return i + 1;
    }
    return bytes.size();
}

} // namespace kavro::meetings
