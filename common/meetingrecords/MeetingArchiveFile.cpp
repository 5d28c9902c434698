/*
 * Packs messages into one byte archive and reads them back. The layout is the magic, a 32-bit
 * count and then each message behind a 16-bit length, all big-endian; the count is filled in by
 * Finish.
 */
#include "common/meetingrecords/MeetingArchiveFile.h"

#include <algorithm>

namespace kavro::meetings {

namespace {

    constexpr size_t kHeaderSize = sizeof CMeetingArchiveFile::kMagic + 4;

} // namespace

CMeetingArchiveFile::CMeetingArchiveFile()
{
    m_bytes.assign(std::begin(kMagic), std::end(kMagic));
    m_bytes.resize(kHeaderSize, 0);
}

void CMeetingArchiveFile::Append(std::span<const uint8_t> message)
{
    // The length field holds at most 65535 and Read refuses a length of 0, so such messages are
    // dropped and not counted.
    if (message.empty() || message.size() > 0xFFFF)
        return;
    // A message of 300 bytes (0x012C) gets the length bytes 01 2C.
    m_bytes.push_back(static_cast<uint8_t>(message.size() >> 8));
    m_bytes.push_back(static_cast<uint8_t>(message.size()));
    m_bytes.insert(m_bytes.end(), message.begin(), message.end());
    ++m_count;
}

std::vector<uint8_t> CMeetingArchiveFile::Finish()
{
    for (int i = 0; i < 4; ++i)
        m_bytes[sizeof kMagic + i] = static_cast<uint8_t>(m_count >> (24 - 8 * i));
    return std::move(m_bytes);
}

bool CMeetingArchiveFile::HasMagic(std::span<const uint8_t> file)
{
    return file.size() >= kHeaderSize && std::equal(std::begin(kMagic), std::end(kMagic), file.begin());
}

bool CMeetingArchiveFile::Read(std::span<const uint8_t> file, const std::function<void(std::span<const uint8_t>)>& each)
{
    if (!HasMagic(file))
        return false;
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count = (count << 8) | file[sizeof kMagic + i];
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes the file's end, so this subtraction cannot wrap.
        if (file.size() - at < 2)
            return false;
        const size_t length = (size_t { file[at] } << 8) | file[at + 1];
        at += 2;
        if (length == 0 || file.size() - at < length)
            return false;
        // Messages are handed on as they are read, so a false result can follow some calls.
        each(file.subspan(at, length));
        at += length;
    }
    return at == file.size();
}

} // namespace kavro::meetings
