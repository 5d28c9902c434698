#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"

#include <gtest/gtest.h>

using namespace kavro::meetings;
using Bytes = std::vector<uint8_t>;

TEST(ArchiveRecords, ARevocationKeepsTheRequestsLengthWithZerosAfterTheMode)
{
    SNetMsg160 request;
    request.publish = 1;
    request.name = u"Budget";
    request.password = u"secret";
    request.code = u"";
    request.expiry = SNetPackedDate::FromTime(std::time(nullptr));
    const Bytes full = request.Build();
    EXPECT_EQ(full.size(), 30u + 6 + 6);
    const Bytes revoke = request.BuildRevoke();
    ASSERT_EQ(revoke.size(), full.size());
    EXPECT_EQ((Bytes { revoke[0], revoke[1], revoke[2] }), (Bytes { 160, 1, 0xFF }));
    EXPECT_TRUE(std::all_of(revoke.begin() + 3, revoke.end(), [](uint8_t b) { return b == 0; }));
    auto back = SNetMsg160::Parse(full);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, u"Budget");
    EXPECT_EQ(back->password, u"secret");
    EXPECT_EQ(back->Build(), full);
}

TEST(ArchiveRecords, RecordsHaveTheirWireLayout)
{
    SArchiveChunkHeader chunk;
    chunk.archiveId = 0x01020304;
    chunk.totalSize = 0x0A0B0C0D;
    chunk.chunkCount = 2;
    chunk.index = 1;
    chunk.offset = 885;
    chunk.data = { 9, 8 };
    EXPECT_EQ(
        chunk.Build(), (Bytes { 171, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0, 2, 0, 1, 0, 0, 3, 0x75, 0, 2, 9, 8 }));
    EXPECT_EQ(archive::ChunkDataLength(1) + 19, 904u);

    SNetMsg161 del;
    del.meetingId = 7;
    del.flags = archive::kDelete;
    del.code = u"abc";
    EXPECT_EQ(del.Build(), (Bytes { 161, 0, 0, 0, 7, 0x80, 0, 'a', 'b', 'c', 0 }));
    auto short161 = SNetMsg161::Parse(del.Build());
    ASSERT_TRUE(short161);
    EXPECT_FALSE(short161->full);
    SNetMsg161 change = del;
    change.flags = archive::kNameChanged;
    change.full = true;
    change.newName = u"New";
    EXPECT_EQ(change.Build().size(), 36u + 3 + 3); // the code and the new name
    auto full161 = SNetMsg161::Parse(change.Build());
    ASSERT_TRUE(full161 && full161->full);
    EXPECT_EQ(full161->newName, u"New");

    SNetMsg162 exists;
    exists.status = archive::kNameExists;
    exists.suggestedName = u"B (2)";
    EXPECT_EQ(SNetMsg162::Parse(exists.Build())->suggestedName, u"B (2)");
    // Other statuses carry no name; a bare 162 of 6 bytes reads.
    EXPECT_EQ(SNetMsg162::Parse(Bytes { 162, 4, 0, 0, 0, 9 })->archiveId, 9u);

    SNetMsg165 query = SNetMsg165::ByName(u"M", std::time(nullptr));
    const Bytes q = query.Build();
    EXPECT_EQ(q.size(), 25u + 1);
    EXPECT_EQ((Bytes { q[1], q[2], q[3], q[4] }), (Bytes { 0x01, 0x01, 0, 0 }));
}

TEST(ArchiveRecords, UntrustedRepliesAreBoundedByTheirMessage)
{
    struct SCase {
        const char* what;
        Bytes message;
        size_t ids; // ids a 166 yields, or SIZE_MAX when it must not parse
    } cases[] = {
        { "a count beyond the message is clamped", { 166, 0, 0, 0, 250, 0, 0, 0, 250, 0, 0, 0, 1 }, 1 },
        { "no ids", { 166, 0, 0, 0, 0, 0, 0, 0, 0 }, 0 },
        { "too short", { 166, 0, 0, 0 }, SIZE_MAX },
    };
    for (const SCase& c : cases) {
        auto parsed = SNetMsg166::Parse(c.message);
        if (c.ids == SIZE_MAX)
            EXPECT_FALSE(parsed) << c.what;
        else
            EXPECT_EQ(parsed ? parsed->ids.size() : SIZE_MAX, c.ids) << c.what;
    }
    // A chunk that claims more data than it carries is refused whole.
    EXPECT_FALSE(SArchiveChunkHeader::Parse(Bytes { 171, 0, 0, 0, 1, 0, 0, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 1 }));
    // A 170 shorter than 11 bytes has the periods and no text; a longer text length is clamped.
    auto shortParameters = SNetMsg170::Parse(Bytes { 170, 0, 30, 0, 90 });
    ASSERT_TRUE(shortParameters);
    EXPECT_EQ(shortParameters->maximumDays, 90);
    EXPECT_TRUE(shortParameters->conditions.empty());
    auto clamped = SNetMsg170::Parse(Bytes { 170, 0, 30, 0, 90, 0, 0, 0, 0, 0xFF, 0xFF, 'o', 'k' });
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->conditions, u"ok");
    // A 168 whose name runs to the end has no room for the rest.
    EXPECT_FALSE(SNetMsg168::Parse(Bytes(60, 'x')));
}

// A 168 is 39 bytes besides its two texts: a meeting with a one-letter name and no owner (one
// uploaded from a file) is 40 bytes long and must be listed like any other.
TEST(ArchiveRecords, TheShortestAttributesReplyReads)
{
    struct SCase {
        std::u16string name;
        std::u16string owner;
    } cases[] = { { u"", u"" }, { u"M", u"" }, { u"", u"O" }, { u"Lesson", u"Teacher" } };
    for (const SCase& c : cases) {
        SNetMsg168 reply;
        reply.meetingId = 42;
        reply.name = c.name;
        reply.owner = c.owner;
        reply.passwordRequired = 1;
        reply.fileSize = 1234;
        const Bytes bytes = reply.Build();
        ASSERT_EQ(bytes.size(), 39 + c.name.size() + c.owner.size());
        auto back = SNetMsg168::Parse(bytes);
        ASSERT_TRUE(back) << bytes.size();
        EXPECT_EQ(back->meetingId, 42u);
        EXPECT_EQ(back->name, c.name);
        EXPECT_EQ(back->owner, c.owner);
        EXPECT_EQ(back->passwordRequired, 1);
        EXPECT_EQ(back->fileSize, 1234u);
    }
    // Shorter than that, the fixed fields do not fit.
    EXPECT_FALSE(SNetMsg168::Parse(Bytes(38, 0)));
}

TEST(MeetingArchiveFile, GivesBackItsMessagesAndStopsAtAFault)
{
    CMeetingArchiveFile writer;
    writer.Append(Bytes { 16, 1 });
    writer.Append(Bytes { 58, 2, 3 });
    const Bytes file = writer.Finish();
    std::vector<Bytes> read;
    auto collect = [&](std::span<const uint8_t> m) { read.emplace_back(m.begin(), m.end()); };
    EXPECT_TRUE(CMeetingArchiveFile::Read(file, collect));
    EXPECT_EQ(read, (std::vector<Bytes> { { 16, 1 }, { 58, 2, 3 } }));
    for (size_t cut : { size_t { 0 }, size_t { 5 }, file.size() - 1 }) {
        read.clear();
        EXPECT_FALSE(CMeetingArchiveFile::Read(std::span(file).first(cut), collect)) << cut;
    }
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_FALSE(CMeetingArchiveFile::Read(longer, collect));
}
