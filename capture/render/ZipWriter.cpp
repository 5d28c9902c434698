/*
 * Builds a zip archive in one growing byte array, writing numbers low byte first. AddFile appends
 * an entry's local header, name and data, and keeps the same facts in m_entries. Finish repeats
 * those facts as the central directory, adds the end record, and hands the array over. The fields
 * that both write must agree, since readers find an entry through the directory and then read its
 * local header.
 */
#include "capture/render/ZipWriter.h"

#include <zlib.h>

#include <limits>

namespace {

void Put16(QByteArray& out, uint32_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 goes out as the bytes 50 4B 03 04.
void Put32(QByteArray& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Raw deflate (no zlib header), as zip stores it.
bool Deflate(const QByteArray& data, QByteArray& out)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the largest size the result can have, so one call with Z_FINISH is
    // enough; the buffer is cut to total_out afterwards.
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// 1 January 2020, 00:00, in DOS date and time.
constexpr uint16_t kDosTime = 0;
// Seven bits of years since 1980, four of month, five of day: 40, 1 and 1 give 0x5021.
constexpr uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

} // namespace

// The returns of false come before the first write to m_bytes, so a refused entry leaves the
// archive as it was.
bool CZipWriter::AddFile(const QString& name, const QByteArray& data, bool compress)
{
    constexpr qsizetype kLimit = std::numeric_limits<int32_t>::max();
    if (data.size() >= kLimit || m_bytes.size() >= kLimit)
        return false;
    SEntry entry;
    entry.name = name.toUtf8();
    entry.size = static_cast<uint32_t>(data.size());
    // Taken over the plain data even when the entry is deflated, as the format asks.
    entry.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    entry.offset = static_cast<uint32_t>(m_bytes.size());
    QByteArray body = data;
    if (compress) {
        QByteArray deflated;
        if (!Deflate(data, deflated))
            return false;
        body = deflated;
        entry.method = 8;
    }
    entry.compressedSize = static_cast<uint32_t>(body.size());

    Put32(m_bytes, 0x04034b50);
    Put16(m_bytes, 20); // version needed
    Put16(m_bytes, 0x0800); // names in UTF-8
    Put16(m_bytes, entry.method);
    Put16(m_bytes, kDosTime);
    Put16(m_bytes, kDosDate);
    Put32(m_bytes, entry.crc);
    Put32(m_bytes, entry.compressedSize);
    Put32(m_bytes, entry.size);
    Put16(m_bytes, static_cast<uint32_t>(entry.name.size()));
    // No extra field, so the data follows the name at once: a first entry "mimetype" has its data
    // at byte 30 + 8 = 38.
    Put16(m_bytes, 0);
    m_bytes.append(entry.name);
    m_bytes.append(body);
    m_entries.push_back(entry);
    return true;
}

QByteArray CZipWriter::Finish()
{
    // Must be read before the loop appends. One stored entry "a" of one byte ends at 30 + 1 + 1 =
    // 32, which is the offset; its directory record takes 46 + 1 = 47 bytes.
    const uint32_t directoryOffset = static_cast<uint32_t>(m_bytes.size());
    for (const SEntry& entry : m_entries) {
        Put32(m_bytes, 0x02014b50);
        Put16(m_bytes, 20); // made by
        Put16(m_bytes, 20); // needed
        Put16(m_bytes, 0x0800);
        Put16(m_bytes, entry.method);
        Put16(m_bytes, kDosTime);
        Put16(m_bytes, kDosDate);
        Put32(m_bytes, entry.crc);
        Put32(m_bytes, entry.compressedSize);
        Put32(m_bytes, entry.size);
        Put16(m_bytes, static_cast<uint32_t>(entry.name.size()));
        Put16(m_bytes, 0); // extra
        Put16(m_bytes, 0); // comment
        Put16(m_bytes, 0); // disk
        Put16(m_bytes, 0); // internal attributes
        Put32(m_bytes, 0); // external attributes
        Put32(m_bytes, entry.offset);
        m_bytes.append(entry.name);
    }
    const uint32_t directorySize = static_cast<uint32_t>(m_bytes.size()) - directoryOffset;
    Put32(m_bytes, 0x06054b50);
    Put16(m_bytes, 0);
    Put16(m_bytes, 0);
    Put16(m_bytes, static_cast<uint32_t>(m_entries.size()));
    Put16(m_bytes, static_cast<uint32_t>(m_entries.size()));
    Put32(m_bytes, directorySize);
    Put32(m_bytes, directoryOffset);
    Put16(m_bytes, 0);
    QByteArray result;
    result.swap(m_bytes);
    m_entries.clear();
    return result;
}
