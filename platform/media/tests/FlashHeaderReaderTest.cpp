/*
 * Builds small SWF and FLV files byte by byte and checks what ReadSwfHeader and ReadFlvHeader take
 * from them. Swf packs a rectangle bit by bit and can compress what follows the first eight bytes;
 * Flv wraps pairs written by the Put helpers into a script tag behind an audio tag. The tests then
 * spoil, cut or nest these bytes. The return value says whether the file was recognised, while a
 * size that was not found stays zero.
 */
#include "platform/media/FlashHeaderReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An SWF file: signature, version, length, then the frame rectangle in twips.
Bytes Swf(bool compressed, int xMin, int xMax, int yMin, int yMax)
{
    const int bits = 16;
    std::vector<bool> stream;
    auto put = [&stream](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            stream.push_back((value >> i) & 1);
    };
    put(bits, 5);
    // Masking keeps the two's complement of a negative edge: -200 goes in as 0xFF38, to be read
    // back as a signed value.
    for (int v : { xMin, xMax, yMin, yMax })
        put(static_cast<uint32_t>(v) & 0xFFFF, bits);
    // Five bits for the field width plus four 16-bit values make 69 bits, rounded up to 9 bytes;
    // with 20 zero bytes the body is 29 bytes long.
    Bytes body((stream.size() + 7) / 8 + 20, 0); // rectangle, then some frame data
    for (size_t i = 0; i < stream.size(); ++i)
        if (stream[i])
            body[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    Bytes file = { static_cast<uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 10 };
    // Counts the eight header bytes and the body before packing, so both kinds say 8 + 29 = 37,
    // lowest byte first.
    const uint32_t length = static_cast<uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(length >> (8 * i)));
    if (compressed) {
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        Bytes packed(size);
        compress(packed.data(), &size, body.data(), static_cast<uLong>(body.size()));
        packed.resize(size);
        body = packed;
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void PutBig(Bytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutName(Bytes& out, const std::string& name)
{
    PutBig(out, static_cast<uint32_t>(name.size()), 2);
    out.insert(out.end(), name.begin(), name.end());
}
void PutNumber(Bytes& out, const std::string& name, double value)
{
    PutName(out, name);
    out.push_back(0);
    const auto raw = std::bit_cast<uint64_t>(value);
    // PutBig takes 32 bits, so the double goes out in two halves, high half first: 320 becomes 40
    // 74 00 00, then four zero bytes.
    PutBig(out, static_cast<uint32_t>(raw >> 32), 4);
    PutBig(out, static_cast<uint32_t>(raw), 4);
}

// An FLV file: header, an audio tag, then a script tag whose "onMetaData" array holds the pairs.
Bytes Flv(const Bytes& pairs)
{
    Bytes file = { 'F', 'L', 'V', 1, 5 };
    PutBig(file, 9, 4);
    auto tag = [&file](uint8_t type, const Bytes& data) {
        // Written as 0 even after the audio tag, so the way to the script tag is given by the data
        // size alone.
        PutBig(file, 0, 4); // previous tag size
        file.push_back(type);
        PutBig(file, static_cast<uint32_t>(data.size()), 3);
        PutBig(file, 0, 4); // time stamp and extension
        PutBig(file, 0, 3); // stream
        file.insert(file.end(), data.begin(), data.end());
    };
    tag(8, Bytes(7, 0xAA));
    Bytes script = { 2 };
    PutName(script, "onMetaData");
    script.push_back(8);
    // The count stays 3 whatever the pairs hold (two in one case, none in another); the empty name
    // and the 9 below mark the real end.
    PutBig(script, 3, 4);
    script.insert(script.end(), pairs.begin(), pairs.end());
    PutName(script, "");
    script.push_back(9);
    tag(18, script);
    return file;
}

} // namespace

TEST(FlashHeaderReader, SwfFramesAreMeasuredPlainOrCompressed)
{
    struct SCase {
        const char* what;
        Bytes file;
        bool ok;
        float x, y, width, height;
    };
    Bytes truncated = Swf(false, 0, 11000, 0, 8000);
    // Ten bytes leave the header whole but just 16 of the rectangle's 69 bits: still an SWF, with
    // no size to give.
    truncated.resize(10);
    Bytes otherSignature = Swf(false, 0, 11000, 0, 8000);
    otherSignature[0] = 'Z';
    // Twenty twips make a pixel: 11000 / 20 = 550. With edges at -200 and 1800 the origin is -10
    // and the width 2000 / 20 = 100.
    const SCase cases[] = {
        { "plain", Swf(false, 0, 11000, 0, 8000), true, 0, 0, 550, 400 },
        { "compressed", Swf(true, 0, 11000, 0, 8000), true, 0, 0, 550, 400 },
        { "negative origin", Swf(false, -200, 1800, -100, 300), true, -10, -5, 100, 20 },
        { "rectangle cut short", truncated, true, 0, 0, 0, 0 },
        { "another signature", otherSignature, false, 0, 0, 0, 0 },
        { "too short for a header", Bytes { 'F', 'W', 'S' }, false, 0, 0, 0, 0 },
    };
    for (const SCase& c : cases) {
        SFlashMovieHeader header;
        EXPECT_EQ(ReadSwfHeader(c.file, header), c.ok) << c.what;
        EXPECT_FLOAT_EQ(header.originX, c.x) << c.what;
        EXPECT_FLOAT_EQ(header.originY, c.y) << c.what;
        EXPECT_FLOAT_EQ(header.width, c.width) << c.what;
        EXPECT_FLOAT_EQ(header.height, c.height) << c.what;
    }
}

TEST(FlashHeaderReader, FlvMetadataGivesTheVideoSize)
{
    Bytes sized, dateFirst, withoutSize, stringFirst, caseBlind;
    PutNumber(sized, "width", 320);
    PutNumber(sized, "height", 240);
    PutNumber(sized, "duration", 12);

    PutName(dateFirst, "creationdate");
    // A date takes ten bytes after its type; skipping any other number would lose the width behind
    // it.
    dateFirst.push_back(11);
    dateFirst.insert(dateFirst.end(), 10, 0);
    PutNumber(dateFirst, "width", 640);
    PutNumber(dateFirst, "height", 360);

    PutNumber(withoutSize, "duration", 12);
    PutName(withoutSize, "stereo");
    withoutSize.push_back(1);
    withoutSize.push_back(1);

    PutName(stringFirst, "encoder");
    stringFirst.push_back(2);
    PutName(stringFirst, "Lavf");
    PutNumber(stringFirst, "Width", 176);
    PutNumber(stringFirst, "HEIGHT", 144);

    struct SCase {
        const char* what;
        Bytes file;
        float width, height;
    };
    const SCase cases[] = {
        { "width and height first", Flv(sized), 320, 240 },
        { "a date before the width", Flv(dateFirst), 640, 360 },
        { "no size in the metadata", Flv(withoutSize), 0, 0 },
        { "names compared ignoring case, after a string", Flv(stringFirst), 176, 144 },
    };
    for (const SCase& c : cases) {
        SFlashMovieHeader header;
        EXPECT_TRUE(ReadFlvHeader(c.file, header)) << c.what;
        EXPECT_FLOAT_EQ(header.width, c.width) << c.what;
        EXPECT_FLOAT_EQ(header.height, c.height) << c.what;
    }
    SFlashMovieHeader header;
    EXPECT_FALSE(ReadFlvHeader(Bytes { 'F', 'L', 'X', 1, 5, 0, 0, 0, 9 }, header));
}

TEST(FlashHeaderReader, MetadataCutShortOrNestedWithoutEndIsBounded)
{
    Bytes pairs;
    PutNumber(pairs, "width", 320);
    // An array inside an array inside ... far deeper than metadata ever goes.
    for (int i = 0; i < 1000; ++i) {
        // Each level adds 8 bytes and no end marker. The height written after the loop lies in the
        // innermost array, so it must not be taken as the video's.
        PutName(pairs, "a");
        pairs.push_back(8);
        PutBig(pairs, 1, 4);
    }
    PutNumber(pairs, "height", 240);
    SFlashMovieHeader header;
    EXPECT_TRUE(ReadFlvHeader(Flv(pairs), header));
    EXPECT_FLOAT_EQ(header.height, 0);

    Bytes cut = Flv(Bytes());
    // Takes away the end marker and the last byte of the array's count, while the tag still claims
    // its full size.
    cut.resize(cut.size() - 4);
    EXPECT_TRUE(ReadFlvHeader(cut, header));
}

TEST(FlashHeaderReader, FilesAreReadFromDisk)
{
    QTemporaryDir folder;
    const auto write = [&folder](const char* name, const Bytes& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // The QFile closes as the lambda returns, so the bytes are on disk before a reader opens
        // the path.
        return CString::FromUtf8(file.fileName().toStdString());
    };
    Bytes pairs;
    PutNumber(pairs, "width", 320);
    PutNumber(pairs, "height", 240);
    SFlashMovieHeader swf, flv, missing;
    EXPECT_TRUE(ReadSwfHeader(write("movie.swf", Swf(true, 0, 11000, 0, 8000)), swf));
    EXPECT_FLOAT_EQ(swf.width, 550);
    EXPECT_TRUE(ReadFlvHeader(write("video.flv", Flv(pairs)), flv));
    EXPECT_FLOAT_EQ(flv.height, 240);
    EXPECT_FALSE(ReadSwfHeader(CString::FromUtf8(folder.filePath("none.swf").toStdString()), missing));
}
