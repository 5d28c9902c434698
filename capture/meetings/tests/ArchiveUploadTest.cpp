/*
 * Tests how an archive file is divided into numbered chunks and how an upload runs against a
 * scripted server. The upload connects first, then gets its path and archive id, opens the file
 * and starts. While the test waits, the server's callback records each chunk's header and may
 * reply, and the view keeps the outcome the upload reports. The test can so compare what was sent
 * with what the upload said about it.
 */
#include "capture/meetings/ArchiveUpload.h"

#include "MeetingTestSupport.h"
#include "ScriptedServer.h"
#include "capture/meetings/NetworkSession.h"
#include "common/meetingrecords/NetArchiveMessages.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

TEST(ArchiveUpload, AFileIsCutIntoChunksThatTheSixteenBitCountCanNumber)
{
    // Each block holds 139 bytes less of the file than its size: 1024 - 139 = 885, 2048 - 139 =
    // 1909, 8192 - 139 = 8053. The count is the file size divided by that, rounded up, so 886
    // bytes need 2 chunks. With 885 * 65534 + 1 = 57,997,591 bytes the plan moves to 1909 and
    // needs 30,382 chunks.
    struct SCase {
        uint64_t size;
        int block;
        std::optional<std::pair<uint32_t, uint16_t>> plan; // data bytes of a chunk, chunks
    } cases[] = {
        { 885, 1, std::pair { 885u, uint16_t(1) } },
        { 886, 1, std::pair { 885u, uint16_t(2) } },
        { 2000, 1, std::pair { 885u, uint16_t(3) } },
        { 885ull * 0xFFFE, 1, std::pair { 885u, uint16_t(0xFFFE) } },
        // One byte more than 1 KiB blocks can number: the next block size.
        { 885ull * 0xFFFE + 1, 1, std::pair { 1909u, uint16_t((885ull * 0xFFFE + 1 + 1908) / 1909) } },
        // The largest 8 KiB blocks can number, and one byte more.
        { 8053ull * 0xFFFE, 1, std::pair { 8053u, uint16_t(0xFFFE) } },
        { 8053ull * 0xFFFE + 1, 1, std::nullopt },
        { 0, 1, std::nullopt },
        { archive::kMaxFileSize + 1ull, 8, std::nullopt },
    };
    for (const SCase& c : cases) {
        const auto plan = PlanArchiveChunks(c.size, c.block);
        // Stops the test on a mismatch, so that *c.plan below is read only when it holds a plan.
        ASSERT_EQ(plan.has_value(), c.plan.has_value()) << c.size;
        if (plan) {
            EXPECT_EQ(std::pair(plan->dataLength, plan->count), *c.plan) << c.size;
        }
    }
}

namespace {

struct SUploadView : CArchiveUpload::IView {
    void OnProgress(uint64_t sent, uint64_t) override { progress = sent; }
    void OnWaitingForResult() override { waited = true; }
    void OnFinished(CArchiveUpload::EOutcome o, const std::u16string&) override { outcome = o; }
    uint64_t progress = 0;
    bool waited = false;
    std::optional<CArchiveUpload::EOutcome> outcome;
};

// Collects what the upload passes on. The span only borrows its bytes, so each message is copied
// to outlast the call.
struct SRecipient : IArchiveCommandsRecipient {
    void OnArchiveCommand(std::span<const uint8_t> message) override
    {
        got.emplace_back(message.begin(), message.end());
    }
    std::vector<Bytes> got;
};

Bytes Result(uint8_t status)
{
    SNetMsg162 reply;
    reply.status = status;
    reply.archiveId = 7;
    return reply.Build();
}

} // namespace

// Two thousand bytes in 1 KiB blocks: 885, 885 and 230 bytes at 0, 885 and 1770. What the server
// says while chunks still go decides whether the upload goes on.
TEST(ArchiveUpload, TheFileLeavesInOrderedChunksAndTheServersAnswerEndsTheUpload)
{
    EnsureApplication();
    using EOutcome = CArchiveUpload::EOutcome;
    struct SCase {
        const char* label;
        std::optional<uint8_t> atFirst; // the server's 162 after the first chunk
        std::optional<uint8_t> atLast;
        EOutcome outcome;
        std::optional<size_t> chunks; // unchecked where they may all have gone before the answer
        size_t passedOn; // 162s the recipient sees
    } cases[] = {
        { "archived", std::nullopt, archive::kDone, EOutcome::kArchived, 3, 0 },
        { "refused midway", archive::kFailed, std::nullopt, EOutcome::kRefused, std::nullopt, 0 },
        { "no room", std::nullopt, archive::kNoSpace, EOutcome::kNoSpace, 3, 0 },
        { "no answer", std::nullopt, std::nullopt, EOutcome::kNoResponse, 3, 0 },
    };
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray bytes(2000, '\0');
    // The pattern repeats every 256 bytes and 885 is no multiple of 256, so swapping the two full
    // chunks would change the joined bytes compared at the end.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    file.write(bytes);
    // The upload opens the file by name and would miss bytes still held in this object's buffer.
    file.flush();
    for (const SCase& c : cases) {
        // Declared before the server, whose callback refers to it, so that it is destroyed after
        // the server.
        std::vector<SArchiveChunkHeader> chunks;
        CScriptedServer server([&](const Bytes& m, CScriptedServer& s) {
            if (m[0] == msg::kClientVersion)
                s.Reply(Text(msg::kClientVersionReply, "1 0 30000 0"));
            if (m[0] != msg::kArchiveChunk)
                return;
            chunks.push_back(*SArchiveChunkHeader::Parse(m));
            const auto& chunk = chunks.back();
            // Only chunk 0 and the last one, index 2 of 3, can draw an answer; the middle one gets
            // none.
            const auto answer = chunk.index == 0      ? c.atFirst
                : chunk.index + 1 == chunk.chunkCount ? c.atLast
                                                      : std::nullopt;
            if (answer)
                s.Reply(Result(*answer));
        });
        CMemoryMeetingSettings settings;
        settings.strings[u"HostServer"] = u"127.0.0.1";
        settings.ints[u"HostServerPort"] = server.Port();
        CArchiveUpload upload(&settings);
        // The "no answer" case ends only when this limit runs out, so it also sets how long that
        // case takes.
        upload.SetResponseLimit(300);
        SRecipient recipient;
        upload.Sender().SetRecipient(&recipient);
        std::u16string error;
        ASSERT_TRUE(upload.OpenConnection(error)) << c.label;
        ASSERT_TRUE(WaitFor([&] { return upload.IsConnected(); })) << c.label;
        upload.SetFilePath(file.fileName().toStdU16String());
        upload.SetArchiveId(7);
        ASSERT_EQ(upload.OpenFile(), 0);
        SUploadView view;
        upload.Start(view);
        ASSERT_TRUE(WaitFor([&] { return view.outcome.has_value(); })) << c.label;
        EXPECT_EQ(*view.outcome, c.outcome) << c.label;
        EXPECT_EQ(recipient.got.size(), c.passedOn) << c.label;
        if (!c.chunks)
            continue;
        // The loop below indexes three chunks, so any other count has to stop the test here.
        ASSERT_EQ(chunks.size(), *c.chunks) << c.label;
        EXPECT_TRUE(view.waited) << c.label;
        EXPECT_EQ(view.progress, 2000u) << c.label;
        QByteArray joined;
        const uint32_t offsets[] = { 0, 885, 1770 };
        const size_t lengths[] = { 885, 885, 230 };
        for (uint16_t i = 0; i < 3; ++i) {
            EXPECT_EQ(chunks[i].archiveId, 7u);
            EXPECT_EQ(chunks[i].totalSize, 2000u);
            EXPECT_EQ(chunks[i].chunkCount, 3);
            EXPECT_EQ(chunks[i].index, i);
            EXPECT_EQ(chunks[i].offset, offsets[i]);
            EXPECT_EQ(chunks[i].data.size(), lengths[i]);
            joined.append(reinterpret_cast<const char*>(chunks[i].data.data()), qsizetype(chunks[i].data.size()));
        }
        EXPECT_EQ(joined, bytes) << c.label;
    }
}
