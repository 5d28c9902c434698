#pragma once
// The file of a meeting the server archived while it ran: the meeting's
// document messages in the order the meeting saw them. The server writes it;
// the capture program reads it back into a document. A saved document that
// was uploaded instead keeps its own format: the magic tells them apart.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kavro::meetings {

class CMeetingArchiveFile {
public:
    static constexpr uint8_t kMagic[8] = { 'K', 'a', 'v', 'M', 'A', 'r', 'c', '1' };

    // Starts a file; messages are appended one by one, each behind its
    // 16-bit big-endian length, and the count is set by Finish.
    CMeetingArchiveFile();
    void Append(std::span<const uint8_t> message);
    std::vector<uint8_t> Finish();

    static bool HasMagic(std::span<const uint8_t> file);
    // Hands each message to `each` in order. False when the file is not one
    // of these or is cut short or over-long; the messages before the fault
    // have been handed on.
    static bool Read(std::span<const uint8_t> file, const std::function<void(std::span<const uint8_t>)>& each);

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_count = 0;
};

} // namespace kavro::meetings
