/*
 * Checks the framing put around each message on a connection: BuildNetFrame wraps a message in an
 * HTTP-like header, a 0xB0 marker and a two-byte big-endian length, and CNetFrameReader takes it
 * out again. The tests join such frames into streams, feed them in pieces and compare what reaches
 * the handler. The reader keeps its state between Feed calls, so a frame may arrive in parts, and
 * Reset must come before the bytes of a new connection.
 */
#include "common/meetingrecords/NetFrame.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavro::meetings;
using Bytes = std::vector<uint8_t>;

namespace {

struct SCollector {
    std::vector<Bytes> messages;
    CNetFrameReader reader;
    size_t Feed(std::span<const uint8_t> bytes)
    {
        // The handler copies each message so that it outlives the bytes passed to Feed, and
        // returns true so that reading goes on to the next frame in the same buffer.
        return reader.Feed(bytes, [this](std::span<const uint8_t> m) {
            messages.emplace_back(m.begin(), m.end());
            return true;
        });
    }
};

// The pattern makes lost or shifted bytes show, and it puts the marker value inside longer
// messages: at index 25 it gives 25 * 7 + 1 = 176, which is 0xB0.
Bytes Message(size_t length, uint8_t type)
{
    Bytes m(length);
    for (size_t i = 0; i < length; ++i)
        m[i] = static_cast<uint8_t>(i * 7 + 1);
    if (length)
        m[0] = type;
    return m;
}

} // namespace

TEST(NetFrame, FrameBytesAreExact)
{
    Bytes frame = BuildNetFrame(Bytes { 102, 'x' });
    std::string text(frame.begin(), frame.end());
    // The size 45 is passed because the literal holds a 0 byte, where a plain C string would end.
    // Content-Length 5 counts the marker, the two length bytes and the two message bytes, but not
    // the closing line break.
    EXPECT_EQ(text, std::string("POSTWB HTTP/1.1\r\nContent-Length: 5\r\n\r\n\xB0\x00\x02\x66x\r\n", 45));
    // One byte more than the 16-bit length field can state.
    Bytes tooLong(65536, 1);
    EXPECT_TRUE(BuildNetFrame(tooLong).empty());
}

TEST(NetFrame, SplitsAtEveryBoundaryAreReassembled)
{
    const Bytes first = Message(40, 46);
    const Bytes second = Message(3, 13);
    Bytes stream = BuildNetFrame(first);
    Bytes more = BuildNetFrame(second);
    stream.insert(stream.end(), more.begin(), more.end());
    for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
        // Starting cut2 at cut1 also feeds an empty middle piece, which must change nothing.
        for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 5) {
            SCollector c;
            c.Feed(std::span(stream).subspan(0, cut1));
            c.Feed(std::span(stream).subspan(cut1, cut2 - cut1));
            c.Feed(std::span(stream).subspan(cut2));
            ASSERT_EQ(c.messages.size(), 2u) << cut1 << "/" << cut2;
            EXPECT_EQ(c.messages[0], first);
            EXPECT_EQ(c.messages[1], second);
            EXPECT_FALSE(c.reader.InFrame());
        }
    }
    // One byte per receive.
    SCollector single;
    for (uint8_t b : stream)
        single.Feed(std::span(&b, 1));
    EXPECT_EQ(single.messages.size(), 2u);
}

TEST(NetFrame, OddFramesAreDroppedAndReadingGoesOn)
{
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<size_t> deliveredLengths;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::string header = "POSTWB HTTP/1.1\r\nContent-Length: 12\r\n\r\n";
    Bytes oversized = { 0xB0, 0x23, 0x28 }; // 9000
    Bytes body(9000, 0x41);
    // Comparing lengths is enough to tell which frames got through. A length of 0 still consumes
    // one byte as the type, here 0x0D, and delivers nothing.
    const Case cases[] = {
        { "garbage and a header without marker",
            cat({ Bytes(header.begin(), header.end()), { 1, 2, 3 }, BuildNetFrame(Message(5, 2)) }), { 5 } },
        { "9000 bytes consumed and dropped", cat({ oversized, body, BuildNetFrame(Message(4, 3)) }), { 4 } },
        { "exactly 8192 bytes kept", cat({ BuildNetFrame(Message(8192, 44)), BuildNetFrame(Message(1, 13)) }),
            { 8192, 1 } },
        { "length 0 ends with its type byte", cat({ { 0xB0, 0, 0, 0x0D }, BuildNetFrame(Message(2, 9)) }), { 2 } },
        { "marker inside a message is data", cat({ BuildNetFrame(Bytes { 88, 0xB0, 0xB0 }) }), { 3 } },
    };
    for (const auto& c : cases) {
        SCollector collector;
        collector.Feed(c.stream);
        std::vector<size_t> lengths;
        for (const auto& m : collector.messages)
            lengths.push_back(m.size());
        EXPECT_EQ(lengths, c.deliveredLengths) << c.what;
    }
}

TEST(NetFrame, HandlerStopsTheBufferAndResetStartsOver)
{
    Bytes stream = BuildNetFrame(Message(3, 13));
    Bytes next = BuildNetFrame(Message(3, 50));
    stream.insert(stream.end(), next.begin(), next.end());
    CNetFrameReader reader;
    int seen = 0;
    // Returning false ends this Feed at once, so the count of used bytes stays short of the second
    // frame's end.
    size_t used = reader.Feed(stream, [&](std::span<const uint8_t>) {
        ++seen;
        return false;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_LT(used, stream.size());

    // A connection lost in the middle of a frame must not glue the next
    // connection's bytes onto it.
    SCollector c;
    Bytes partial = BuildNetFrame(Message(100, 46));
    // Half of the 145 bytes is 72: the 40 header bytes, the marker, the length and 29 of the 100
    // message bytes, so the reader is left waiting for the rest.
    partial.resize(partial.size() / 2);
    c.Feed(partial);
    EXPECT_TRUE(c.reader.InFrame());
    c.reader.Reset();
    c.Feed(BuildNetFrame(Message(6, 2)));
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0], Message(6, 2));
}
