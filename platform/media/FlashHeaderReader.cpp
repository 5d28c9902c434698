/*
 * Finds the frame rectangle of an SWF movie, or the video size of an FLV movie, from as few bytes
 * as possible. The public functions accept either bytes in memory or a path; both routes end in
 * ParseSwf or ParseFlv, the latter reaching its data through a ReadAt callback. ParseSwf reads bit
 * fields, inflating a little first when the body is compressed, while ParseFlv walks the tags and
 * hands script data to CMetadataParser. A true result means only that the signature matched: when
 * no size can be read, the header keeps the values the caller put there.
 */
#include "platform/media/FlashHeaderReader.h"

#include "platform/base/Exceptions.h"
#include "platform/base/File.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The frame rectangle takes at most 5 + 4 × 31 bits.
constexpr size_t kFrameRectangleBytes = 17;
// Metadata beyond this is not read: real metadata is a few hundred bytes.
constexpr uint32_t kMaxScriptBytes = 1 << 20;
// Bounds the walk through a file that carries no usable metadata.
constexpr int kMaxTags = 10000;
// ParseValue calls itself for nested arrays, so this caps the stack that input can consume.
constexpr int kMaxNesting = 16;
// Enough of an SWF file for its header, read from disk.
constexpr size_t kSwfPrefixBytes = 64 * 1024;

// Reads bytes at an offset from a movie held in memory or in a file.
using ReadAt = std::function<bool(uint64_t offset, uint8_t* out, size_t count)>;

// The caller guarantees that the bytes are readable. Four is the most that fits the result; bytes
// 01 02 03 give 0x010203.
uint32_t BigEndian(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// Most significant bit first, as SWF packs its rectangle.
class CBitReader {
public:
    // Keeps a view only, so the bytes must outlive the reader.
    explicit CBitReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    // Gives nothing once the data runs out, even if some of the bits were there. Asking for zero
    // bits succeeds with 0.
    std::optional<uint32_t> Unsigned(int bits)
    {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_bit / 8 >= m_bytes.size())
                return std::nullopt;
            value = value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return value;
    }
    // Two's complement of the given width. Flipping the sign bit and subtracting it extends the
    // sign: for 5 bits, 11111 is 31, 31 ^ 16 is 15, and 15 - 16 is -1.
    std::optional<int32_t> Signed(int bits)
    {
        const auto raw = Unsigned(bits);
        // Zero bits must leave here, since the shift below would be by -1.
        if (!raw || bits == 0)
            return raw ? std::optional<int32_t>(0) : std::nullopt;
        const uint32_t sign = 1u << (bits - 1);
        return static_cast<int32_t>((*raw ^ sign) - sign);
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_bit = 0;
};

// Inflates the start of a compressed movie's body: just what the rectangle needs.
std::vector<uint8_t> InflatePrefix(std::span<const uint8_t> compressed, size_t wanted)
{
    std::vector<uint8_t> out(wanted);
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<size_t>(compressed.size(), UINT32_MAX));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Inflation stops when the output is full, normally long before the stream ends, so Z_OK is
    // the usual result. Z_BUF_ERROR means no further progress was possible; whatever came out is
    // still used.
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return {};
    // Short input yields fewer bytes than wanted. Trimming keeps the zero filling from being read
    // as part of the rectangle.
    out.resize(produced);
    return out;
}

bool ParseSwf(std::span<const uint8_t> bytes, SFlashMovieHeader& header)
{
    if (bytes.size() < 8 || (bytes[0] != 'F' && bytes[0] != 'C') || bytes[1] != 'W' || bytes[2] != 'S')
        return false;
    // Declared outside the branch because body may point into it until the last bit is read.
    std::vector<uint8_t> inflated;
    // The first 8 bytes are never compressed, even in a 'C' movie.
    std::span<const uint8_t> body = bytes.subspan(8);
    if (bytes[0] == 'C') {
        inflated = InflatePrefix(body, kFrameRectangleBytes);
        body = inflated;
    }
    CBitReader bits(body);
    // The first 5 bits give the width of each of the four fields that follow, in the order xMin,
    // xMax, yMin, yMax.
    const auto fieldBits = bits.Unsigned(5);
    if (!fieldBits)
        return true;
    const auto xMin = bits.Signed(static_cast<int>(*fieldBits));
    const auto xMax = bits.Signed(static_cast<int>(*fieldBits));
    const auto yMin = bits.Signed(static_cast<int>(*fieldBits));
    const auto yMax = bits.Signed(static_cast<int>(*fieldBits));
    // All four are checked before the header is touched, so it is never half filled.
    if (!xMin || !xMax || !yMin || !yMax)
        return true;
    // Twips to pixels.
    header.originX = static_cast<float>(*xMin / 20.0);
    header.originY = static_cast<float>(*yMin / 20.0);
    // With xMin 0 and xMax 11000, the width is 550 pixels.
    header.width = static_cast<float>((static_cast<int64_t>(*xMax) - *xMin) / 20.0);
    header.height = static_cast<float>((static_cast<int64_t>(*yMax) - *yMin) / 20.0);
    return true;
}

// Name/value pairs of video metadata (AMF0), looking for "width" and "height".
class CMetadataParser {
public:
    CMetadataParser(std::span<const uint8_t> data, double& width, double& height)
        : m_data(data)
        , m_width(width)
        , m_height(height)
    {
    }

    // Pairs until the data ends or a value of a kind we do not read.
    void ParsePairs(int depth)
    {
        // Both results must start at 0, which stands for "not found yet".
        while (m_at < m_data.size() && !Found()) {
            std::u16string name;
            if (!ReadName(name) || !ParseValue(name, depth))
                return;
        }
    }

private:
    bool Found() const { return m_width != 0 && m_height != 0; }

    bool Take(size_t count, const uint8_t*& p)
    {
        // m_at never passes the end, so the subtraction cannot wrap, whereas m_at + count might. A
        // failed call leaves the position unchanged.
        if (count > m_data.size() - m_at)
            return false;
        p = m_data.data() + m_at;
        m_at += count;
        return true;
    }

    bool ReadName(std::u16string& name)
    {
        const uint8_t* p = nullptr;
        if (!Take(2, p))
            return false;
        const uint32_t length = BigEndian(p, 2);
        // Steps over the whole name, even when only part of it is kept below, so the value is read
        // from the right place.
        if (!Take(length, p))
            return false;
        // Only the first 255 characters of a name count.
        for (uint32_t i = 0; i < std::min<uint32_t>(length, 255); ++i)
            name.push_back(static_cast<char16_t>(p[i]));
        return true;
    }

    // Folds only A to Z in the name; the wanted text must already be lower case.
    static bool NameIs(const std::u16string& name, std::u16string_view wanted)
    {
        return name.size() == wanted.size()
            && std::equal(name.begin(), name.end(), wanted.begin(),
                [](char16_t a, char16_t b) { return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b; });
    }

    // Consumes one value, storing it if it is a number with a wanted name, at whatever depth.
    // False ends the whole parse, because the position can no longer be trusted to be at the start
    // of a pair.
    bool ParseValue(const std::u16string& name, int depth)
    {
        const uint8_t* p = nullptr;
        if (!Take(1, p))
            return false;
        switch (*p) {
        case 0: { // number
            if (!Take(8, p))
                return false;
            const uint64_t raw = static_cast<uint64_t>(BigEndian(p, 4)) << 32 | BigEndian(p + 4, 4);
            const double value = std::bit_cast<double>(raw);
            if (NameIs(name, u"width"))
                m_width = value;
            else if (NameIs(name, u"height"))
                m_height = value;
            return true;
        }
        case 1: // boolean
            return Take(1, p);
        case 2: { // string
            if (!Take(2, p))
                return false;
            return Take(BigEndian(p, 2), p);
        }
        case 8: { // ECMA array: a count, then pairs up to an empty name and the end marker
            if (depth >= kMaxNesting || !Take(4, p))
                return false;
            // The count just skipped is not relied on; the end marker closes the array. Leaving
            // early once both sizes are found strands the position inside it, which is harmless as
            // the callers stop too.
            while (!Found()) {
                std::u16string inner;
                if (!ReadName(inner))
                    return false;
                if (inner.empty() && m_at < m_data.size() && m_data[m_at] == 9) {
                    ++m_at;
                    return true;
                }
                if (!ParseValue(inner, depth + 1))
                    return false;
            }
            return true;
        }
        case 11: // date: a number and a time zone
            return Take(10, p);
        // The length of an unknown kind is unknown, so nothing after it can be located.
        default:
            return false;
        }
    }

    std::span<const uint8_t> m_data;
    size_t m_at = 0;
    double& m_width;
    double& m_height;
};

bool ParseFlv(const ReadAt& readAt, SFlashMovieHeader& header)
{
    std::array<uint8_t, 15> head {};
    if (!readAt(0, head.data(), 9) || std::memcmp(head.data(), "FLV", 3) != 0)
        return false;
    // The file header states where the tags begin.
    uint64_t position = BigEndian(head.data() + 5, 4);
    for (int tag = 0; tag < kMaxTags; ++tag) {
        // Each read covers the 4-byte size of the previous tag plus the 11-byte header of this
        // one, hence type at index 4 and data size at 5. Failing here is the normal end of the
        // file.
        if (!readAt(position, head.data(), head.size()))
            return true;
        const uint8_t type = head[4];
        const uint32_t dataSize = BigEndian(head.data() + 5, 3);
        if (dataSize == 0)
            return true;
        if (type == 18) {
            std::vector<uint8_t> data(std::min(dataSize, kMaxScriptBytes));
            // Script data starts with a string, marker 2. Dropping the marker lets the parser
            // treat that string as a name and the array after it as its value.
            if (readAt(position + head.size(), data.data(), data.size()) && !data.empty() && data[0] == 2) {
                // Fresh for each tag, so a width from one is never paired with a height from
                // another.
                double width = 0, height = 0;
                CMetadataParser(std::span<const uint8_t>(data).subspan(1), width, height).ParsePairs(0);
                if (width != 0 && height != 0) {
                    header.originX = header.originY = 0;
                    header.width = static_cast<float>(width);
                    header.height = static_cast<float>(height);
                    // The size is known: the rest of a long video need not be walked.
                    return true;
                }
            }
        }
        // Advances by the full size, even if less of the script was read.
        position += head.size() + dataSize;
    }
    return true;
}

// The returned function holds a view, not a copy: the bytes must outlive it.
ReadAt MemoryReader(std::span<const uint8_t> bytes)
{
    return [bytes](uint64_t offset, uint8_t* out, size_t count) {
        // Testing the offset first keeps the subtraction from wrapping.
        if (offset > bytes.size() || count > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, count);
        return true;
    };
}

} // namespace

bool ReadSwfHeader(std::span<const uint8_t> bytes, SFlashMovieHeader& header) { return ParseSwf(bytes, header); }

bool ReadFlvHeader(std::span<const uint8_t> bytes, SFlashMovieHeader& header)
{
    return ParseFlv(MemoryReader(bytes), header);
}

bool ReadSwfHeader(const CString& path, SFlashMovieHeader& header)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        std::vector<uint8_t> prefix(static_cast<size_t>(std::min<ULONGLONG>(file.GetLength(), kSwfPrefixBytes)));
        // Cut to what was actually read, so that a short read is not parsed as zeros.
        prefix.resize(file.Read(prefix.data(), static_cast<UINT>(prefix.size())));
        return ParseSwf(prefix, header);
    } catch (const CException&) {
        return false;
    }
}

bool ReadFlvHeader(const CString& path, SFlashMovieHeader& header)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        const ULONGLONG length = file.GetLength();
        return ParseFlv(
            [&file, length](uint64_t offset, uint8_t* out, size_t count) {
                // Out of range is an ordinary false, which ends the tag walk; an exception would
                // turn the whole result into false.
                if (offset > length || count > length - offset)
                    return false;
                file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
                return file.Read(out, static_cast<UINT>(count)) == count;
            },
            header);
    } catch (const CException&) {
        return false;
    }
}
