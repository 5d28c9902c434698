/*
 * Drives the meeting server's archive through client connections on a real port, and the store and
 * secret hashing beneath it by direct calls. In the service tests, SArchiveFixture starts a server
 * on a temporary folder; a host client then archives a meeting or uploads a file, and a second
 * client searches, retrieves or deletes it. The numbered messages are the contract under test: 160
 * is answered by 162, 163 by 164, 165 by 166 and 167 by 168, with 161 also answered by 162.
 * Retrieved files come from a separate address that Fetch reads. Each test has its own folder, so
 * no state passes between tests.
 */
#include "ServerTestClient.h"

#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "outside/meetingserver/ArchiveStore.h"
#include "outside/meetingserver/MeetingServer.h"
#include "outside/meetingserver/PrivateFile.h"
#include "outside/meetingserver/SecretHash.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro::meetingserver;
using namespace kavro::meetingserver::test;
using namespace kavro::meetings;

namespace {

constexpr std::time_t kDay = 86400;

// The serial is the second byte, so messages sent in a row differ and a reader can check both
// their order and that none is lost.
Bytes DocumentMessage(uint8_t serial) { return { msg::kShapeNew, serial, 1, 2, 3 }; }

// Gives an acceptable request that expires in ten days. Tests change single fields such as
// publish, period, mode or expiry afterwards, so a refusal can be traced to the field changed.
SNetMsg160 Request(const std::u16string& name, const std::u16string& password, const std::u16string& code)
{
    SNetMsg160 request;
    request.name = name;
    request.password = password;
    request.code = code;
    request.expiry = SNetPackedDate::FromTime(std::time(nullptr) + 10 * kDay);
    request.now = SNetPackedDate::FromTime(std::time(nullptr));
    return request;
}

struct SArchiveFixture {
    // `prepare` may fill the archive folder before the server opens it; `adjust` changes the
    // server's other options.
    explicit SArchiveFixture(SArchiveOptions archive = {}, const std::function<void(const QString&)>& prepare = {},
        const std::function<void(SServerOptions&)>& adjust = {})
    {
        archive.hashIterations = 1000; // the hashing's cost is not what these tests are about
        // The folder has to exist before `prepare` runs, because a test opens index.json for
        // writing in it.
        if (prepare) {
            QDir().mkpath(folder.path() + "/archive");
            prepare(folder.path() + "/archive");
        }
        SServerOptions options;
        options.archiveFolder = folder.path().toStdString() + "/archive";
        options.archive = archive;
        // Runs after the defaults are filled in and before the server is built from them, so
        // `adjust` can override anything set above and the server still sees it.
        if (adjust)
            adjust(options);
        server = std::make_unique<CMeetingServer>(options);
        listening = server->Listen();
    }
    // A meeting with a few messages that its host asked to archive, ended.
    std::optional<SNetMsg162> ArchiveMeeting(const SNetMsg160& request, int messages = 3)
    {
        // Two results of type 162 are involved. The first answers the request; if it is missing or
        // not kDone it is returned at once and the meeting is not ended here, which is how tests
        // see a refusal such as kNameExists. Otherwise the second, sent when the meeting ends,
        // tells whether the archive was really written.
        CTestClient host(server->Port());
        host.Send(HostMessage(u"live"));
        host.Send(UserInfoMessage(u"Ann"));
        host.Send({ msg::kParticipantReady });
        auto accepted = Ask<SNetMsg162>(host, request.Build(), msg::kArchiveResult);
        if (!accepted || accepted->status != archive::kDone)
            return accepted;
        for (int i = 0; i < messages; ++i)
            host.Send(DocumentMessage(static_cast<uint8_t>(i)));
        return Ask<SNetMsg162>(host, { msg::kEndMeeting }, msg::kArchiveResult);
    }
    uint32_t FindByName(CTestClient& client, const std::u16string& name)
    {
        // Returns 0 for no reply, no match and several matches alike. Tests use 0 as "not in the
        // archive", which works because a stored meeting's id is not 0.
        auto found
            = Ask<SNetMsg166>(client, SNetMsg165::ByName(name, std::time(nullptr)).Build(), msg::kArchiveQueryReply);
        return found && found->ids.size() == 1 ? found->ids[0] : 0;
    }
    static Bytes Retrieve(uint32_t id, const std::u16string& password)
    {
        SNetMsg163 retrieve;
        retrieve.meetingId = id;
        retrieve.password = password;
        return retrieve.Build();
    }
    static Bytes Delete(uint32_t id, const std::u16string& code)
    {
        // Deleting is a change request with the kDelete flag, so its answer is a kArchiveResult
        // and not a reply type of its own.
        SNetMsg161 change;
        change.meetingId = id;
        change.flags = archive::kDelete;
        change.code = code;
        return change.Build();
    }

    // Members are destroyed in reverse order, so the server goes first and the folder is removed
    // only after it. Moving `folder` below `server` would delete the files under a live server.
    QTemporaryDir folder;
    std::unique_ptr<CMeetingServer> server;
    // Kept for the test to assert on, since a constructor can't return a failure.
    bool listening = false;
};

} // namespace

TEST(ArchiveService, ArchivesARunningMeetingWhenItEndsAndHandsItOutOnceForItsPassword)
{
    SArchiveFixture f;
    ASSERT_TRUE(f.listening);
    auto archived = f.ArchiveMeeting(Request(u"Budget", u"secret1", u"code12"));
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->status, archive::kDone);

    // A separate connection that took no part in the meeting: knowing the name and password is
    // enough to retrieve it.
    CTestClient other(f.server->Port());
    const uint32_t id = f.FindByName(other, u"Budget");
    ASSERT_NE(id, 0u);
    auto wrong = Ask<SNetMsg164>(other, SArchiveFixture::Retrieve(id, u"secret2"), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, archive::kWrongSecret);
    EXPECT_TRUE(wrong->location.empty());
    auto right = Ask<SNetMsg164>(other, SArchiveFixture::Retrieve(id, u"secret1"), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(right);
    ASSERT_EQ(right->status, archive::kDone);

    auto [status, file] = Fetch(right->location);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(file.size(), right->fileSize);
    std::vector<Bytes> messages;
    EXPECT_TRUE(CMeetingArchiveFile::Read(
        file, [&](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); }));
    // Exact equality: only the three documents sent after the request was accepted are in the
    // file, in sending order, with no join or user messages.
    EXPECT_EQ(messages, (std::vector<Bytes> { DocumentMessage(0), DocumentMessage(1), DocumentMessage(2) }));
    // The address served once.
    EXPECT_EQ(Fetch(right->location).first, 404);

    // The password is kept hashed only.
    QFile index(f.folder.path() + "/archive/index.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray stored = index.readAll();
    EXPECT_FALSE(stored.contains("secret1"));
    EXPECT_FALSE(stored.contains("code12"));
}

TEST(ArchiveService, ALoneHostsMeetingEndedForInactivityTellsItsHostTheArchivesResultBeforeTheEnd)
{
    // The capture program reads nothing after 105: the archive's result comes before it, and 105
    // says whether the meeting was archived.
    struct SCase {
        const char* what;
        bool asks;
        uint64_t quotaBytes;
        std::optional<uint8_t> result; // the 162 before 105
        bool archived;
    } cases[] = {
        { "archived", true, 1ull << 30, archive::kDone, true },
        { "too large for the archive", true, 16, archive::kNoSpace, false },
        { "not asked for", false, 1ull << 30, std::nullopt, false },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The server reads this variable through the clock lambda, so time stands still until the
        // test moves it. It is declared before the fixture so that it outlives the server holding
        // the reference.
        auto now = std::chrono::steady_clock::now();
        SArchiveFixture f({}, {}, [&](SServerOptions& o) {
            o.clock = [&] { return now; };
            o.lonelyMeetingLimit = std::chrono::milliseconds(40); // looked at every 10 ms
            // Far above the 40 ms the clock will move, so this limit can't be what ends the
            // meeting.
            o.idleLimit = std::chrono::hours(1);
            // A quota of 16 bytes doesn't stop the request from being accepted below; the lack of
            // space shows only in the result sent when the meeting ends.
            o.archiveLimits.quotaBytes = c.quotaBytes;
        });
        ASSERT_TRUE(f.listening);
        CTestClient host(f.server->Port());
        host.Send(HostMessage(u"live"));
        host.Send(UserInfoMessage(u"Ann"));
        host.Send({ msg::kParticipantReady });
        if (c.asks)
            ASSERT_EQ(Ask<SNetMsg162>(host, Request(u"Quiet", u"pw", u"").Build(), msg::kArchiveResult)->status,
                archive::kDone);
        host.Send(DocumentMessage(1));
        // A round trip before counting: the replies to the setup are then in `received`, and what
        // comes after `before` belongs to the ending.
        ASSERT_TRUE(Ask<SNetMsgMeetingList>(host, { msg::kListMeetings, 0 }, msg::kMeetingList));
        const size_t before = host.received.size();
        // Exactly the limit and not beyond it, so the meeting must end when the limit is reached.
        now += std::chrono::milliseconds(40);
        ASSERT_TRUE(WaitUntil([&] { return host.socket.state() == QAbstractSocket::UnconnectedState; }));
        // Collects the type byte of whatever arrived after the clock moved. The comparisons below
        // are exact, so an extra message or a swapped order fails as well.
        std::vector<uint8_t> told;
        for (size_t i = before; i < host.received.size(); ++i)
            told.push_back(host.received[i][0]);
        if (c.result) {
            ASSERT_EQ(told, (std::vector<uint8_t> { msg::kArchiveResult, msg::kEndedForInactivity }));
            EXPECT_EQ(Last<SNetMsg162>(host, msg::kArchiveResult)->status, *c.result);
        } else {
            ASSERT_EQ(told, std::vector<uint8_t> { msg::kEndedForInactivity });
        }
        EXPECT_EQ(SNetMsgInactivityEnd::Parse(host.received.back()).archived, c.archived);
        // Checks the flag in 105 against the archive itself: the name can be found exactly when
        // the host was told it was archived.
        CTestClient other(f.server->Port());
        EXPECT_EQ(f.FindByName(other, u"Quiet") != 0, c.archived);
    }
}

TEST(ArchiveService, RefusesWhatTheArchiveDoesNotAllow)
{
    SArchiveOptions options;
    // Three failures lock a meeting. For "Later" they are the empty code in the table below, then
    // wrong1 and wrong2, so code12 is already refused. Dropping the table's empty-code case would
    // leave only two failures and break the last loop.
    options.maxFailures = 3;
    SArchiveFixture f(options);
    ASSERT_TRUE(f.listening);
    SNetMsg160 later = Request(u"Later", u"", u"code12");
    // Access starts in two days, well inside the ten-day expiry, so the meeting is stored and can
    // be found but not retrieved yet.
    later.period.SetFrom(std::time(nullptr) + 2 * kDay);
    ASSERT_EQ(f.ArchiveMeeting(later)->status, archive::kDone);
    ASSERT_EQ(f.ArchiveMeeting(Request(u"Open", u"", u""))->status, archive::kDone);
    // A second meeting of the same name gets a free name suggested.
    auto duplicate = f.ArchiveMeeting(Request(u"Open", u"", u""));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->status, archive::kNameExists);
    EXPECT_EQ(duplicate->suggestedName, u"Open (2)");
    SNetMsg160 tooLong = Request(u"Long", u"", u"");
    // Only the expiry differs from an acceptable request: 400 days ahead instead of ten.
    tooLong.expiry = SNetPackedDate::FromTime(std::time(nullptr) + 400 * kDay);
    EXPECT_EQ(f.ArchiveMeeting(tooLong)->status, archive::kFailed);

    CTestClient other(f.server->Port());
    const uint32_t laterId = f.FindByName(other, u"Later");
    const uint32_t openId = f.FindByName(other, u"Open");
    ASSERT_TRUE(laterId && openId);
    // The cases share one server and run in order. "Open" takes one wrong password, which is below
    // the lock limit, and is deleted last because no later case could use it.
    struct SCase {
        const char* what;
        Bytes request;
        uint8_t status;
    } cases[] = {
        { "before its access period", SArchiveFixture::Retrieve(laterId, u""), archive::kNotAvailableNow },
        { "a password where none is set", SArchiveFixture::Retrieve(openId, u"guess"), archive::kWrongSecret },
        { "deleting without a code", SArchiveFixture::Delete(laterId, u""), archive::kWrongSecret },
        // Its owner chose no code: change and delete ask for none.
        { "deleting what has no code", SArchiveFixture::Delete(openId, u""), archive::kDone },
    };
    for (const SCase& c : cases) {
        // The first byte of a message is its type, and it decides which reply to wait for: 164 for
        // a retrieval, 162 for a deletion.
        const uint8_t type = c.request[0] == msg::kArchiveRetrieve ? msg::kArchiveRetrieveReply : msg::kArchiveResult;
        // The client is reused, so an earlier reply of the same type may already be there. Waiting
        // for the count to grow keeps Last from reading the previous case's answer.
        const size_t before = other.Count(type);
        other.Send(c.request);
        ASSERT_TRUE(WaitUntil([&] { return other.Count(type) > before; })) << c.what;
        const uint8_t status = type == msg::kArchiveResult ? Last<SNetMsg162>(other, type)->status
                                                           : Last<SNetMsg164>(other, type)->status;
        EXPECT_EQ(status, c.status) << c.what;
    }
    // Three wrong codes lock the meeting: then even the right one is refused for a while.
    for (const char16_t* code : { u"wrong1", u"wrong2", u"code12" })
        EXPECT_EQ(Ask<SNetMsg162>(other, SArchiveFixture::Delete(laterId, code), msg::kArchiveResult)->status,
            archive::kWrongSecret);
    // The locked meeting is refused but still there, while "Open" went with the table's last case.
    EXPECT_EQ(f.FindByName(other, u"Later"), laterId);
    EXPECT_EQ(f.FindByName(other, u"Open"), 0u);
}

TEST(ArchiveService, OnlyTheHolderOfTheCodeDeletesAndTheSearchListsOnlyPublishedMeetings)
{
    SArchiveFixture f;
    ASSERT_TRUE(f.listening);
    SNetMsg160 hidden = Request(u"Hidden", u"", u"code12");
    SNetMsg160 shown = Request(u"Shown", u"", u"");
    shown.publish = 1;
    ASSERT_EQ(f.ArchiveMeeting(hidden)->status, archive::kDone);
    ASSERT_EQ(f.ArchiveMeeting(shown)->status, archive::kDone);

    CTestClient other(f.server->Port());
    // No name is given to narrow the search, so publishing is what separates the two meetings.
    // "Hidden" is left out here, yet the exact-name search further down still finds it.
    SNetMsg165 all;
    all.flags = archive::kByName | archive::kNameContains;
    auto found = Ask<SNetMsg166>(other, all.Build(), msg::kArchiveQueryReply);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->ids.size(), 1u);
    SNetMsg167 attributes;
    // The second id is meant to match no meeting; asking for it must not keep the row of the real
    // one from coming back.
    attributes.ids = { found->ids[0], found->ids[0] + 100 };
    auto row = Ask<SNetMsg168>(other, attributes.Build(), msg::kArchiveAttributes);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, u"Shown");
    // The owner is the name the host gave in its user info message, not a field of the archive
    // request.
    EXPECT_EQ(row->owner, u"Ann");

    const uint32_t hiddenId = f.FindByName(other, u"Hidden");
    ASSERT_NE(hiddenId, 0u);
    // One wrong code is refused without locking the meeting under the default options, so the
    // right code works straight afterwards.
    EXPECT_EQ(Ask<SNetMsg162>(other, SArchiveFixture::Delete(hiddenId, u"wrong1"), msg::kArchiveResult)->status,
        archive::kWrongSecret);
    EXPECT_EQ(Ask<SNetMsg162>(other, SArchiveFixture::Delete(hiddenId, u"code12"), msg::kArchiveResult)->status,
        archive::kDone);
    EXPECT_EQ(f.FindByName(other, u"Hidden"), 0u);
    EXPECT_FALSE(QFile::exists(f.folder.path() + "/archive/" + QString::number(hiddenId) + ".meeting"));
}

// 205 published meetings, one a minute, each half a minute into its minute: a search by archive
// date counts every match, lists at most 200 in the order asked, and takes the upper bound's
// whole minute.
TEST(ArchiveService, ASearchByDateCountsEveryMatchAndListsTwoHundredInTheOrderAsked)
{
    // 1 March 2026, 09:00 local time: tm_year counts from 1900 and tm_mon from 0, and -1 lets
    // mktime work out daylight saving. Starting on a whole minute matters, since the 30 seconds
    // added below must fall inside the minute.
    std::tm nine {};
    nine.tm_year = 2026 - 1900;
    nine.tm_mon = 2;
    nine.tm_mday = 1;
    nine.tm_hour = 9;
    nine.tm_isdst = -1;
    const std::time_t base = std::mktime(&nine);
    // Writes the index before the server loads it, which gives 205 meetings with chosen archive
    // times without running any of them.
    SArchiveFixture f({}, [&](const QString& folder) {
        QJsonArray meetings;
        for (int id = 1; id <= 205; ++id)
            meetings.append(QJsonObject { { "id", id }, { "name", QStringLiteral("M%1").arg(id) }, { "owner", "Ann" },
                { "publish", true }, { "archived", qint64(base + id * 60 + 30) } });
        QFile index(folder + "/index.json");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // `next` is one above the highest id used, 205.
        index.write(QJsonDocument(QJsonObject { { "next", 206 }, { "meetings", meetings } }).toJson());
    });
    ASSERT_TRUE(f.listening);
    CTestClient client(f.server->Port());
    // Meeting n was archived 30 seconds after minute(n), so minute numbers and ids can be compared
    // directly in the table.
    auto minute = [&](int n) { return SNetPackedDate::FromTime(base + n * 60); };
    // From 09:10 to 09:20 gives meetings 10 to 20, which is 11; M20 was archived at 09:20:30 and
    // counts only because the last minute is taken whole. Latest first, 200 rows run from 205 down
    // to 6; earliest first, from 1 to 200. A default date leaves that side open.
    struct SCase {
        const char* what;
        SNetPackedDate from, to;
        uint8_t descending;
        uint32_t total, first, last;
    } cases[] = {
        { "minutes 10 to 20", minute(10), minute(20), 0, 11, 10, 20 },
        { "all, latest first", SNetPackedDate {}, SNetPackedDate {}, 1, 205, 205, 6 },
        { "all, earliest first", minute(0), SNetPackedDate {}, 0, 205, 1, 200 },
    };
    for (const SCase& c : cases) {
        SNetMsg165 query;
        query.flags = archive::kByDate;
        query.sortKey = 3;
        query.descending = c.descending;
        query.from = c.from;
        query.to = c.to;
        auto found = Ask<SNetMsg166>(client, query.Build(), msg::kArchiveQueryReply);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->total, c.total) << c.what;
        // The total is not cut with the list: 11 matches give 11 ids, while 205 matches give 200
        // ids and a total of 205.
        ASSERT_EQ(found->ids.size(), std::min<size_t>(c.total, 200)) << c.what;
        EXPECT_EQ(found->ids.front(), c.first) << c.what;
        EXPECT_EQ(found->ids.back(), c.last) << c.what;
    }
}

TEST(ArchiveService, TakesAnUploadInOrderedChunksAndRefusesAChunkOutOfPlace)
{
    SArchiveOptions options;
    // Allows uploads from the loopback network, which is where the test's client connects from.
    options.uploadNetworks = { { QHostAddress::LocalHost, 8 } };
    SArchiveFixture f(options);
    ASSERT_TRUE(f.listening);
    const size_t length = archive::ChunkDataLength(1);
    // Two full chunks and a last one of 10 bytes, so the short final chunk is covered too.
    Bytes file(2 * length + 10);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 7);
    // Each upload uses a new connection. A first 162 accepts the request and gives the archiveId
    // that the chunks must carry; a second one reports the outcome, either after the last chunk or
    // once a chunk is refused.
    auto upload = [&](bool skipOne) {
        CTestClient client(f.server->Port());
        SNetMsg160 request = Request(skipOne ? u"Bad" : u"Saved", u"", u"");
        request.mode = archive::kUpload;
        auto accepted = Ask<SNetMsg162>(client, request.Build(), msg::kArchiveResult);
        EXPECT_TRUE(accepted && accepted->status == archive::kDone);
        // Taken after the acceptance and before the first chunk, so the wait below ends on the
        // second result only.
        const size_t before = client.Count(msg::kArchiveResult);
        for (uint16_t i = 0; i < 3; ++i) {
            // Leaves out the middle chunk: chunk 2 then arrives with offset 2 * length when only
            // the first `length` bytes have been sent.
            if (skipOne && i == 1)
                continue;
            SArchiveChunkHeader chunk;
            chunk.archiveId = accepted->archiveId;
            chunk.totalSize = static_cast<uint32_t>(file.size());
            chunk.chunkCount = 3;
            chunk.index = i;
            chunk.offset = static_cast<uint32_t>(i * length);
            // The end is capped at the file's size: for i = 2 the range would run to 3 * length,
            // but stops at 2 * length + 10.
            chunk.data.assign(file.begin() + i * length, file.begin() + std::min(file.size(), (i + 1) * length));
            client.Send(chunk.Build());
        }
        EXPECT_TRUE(WaitUntil([&] { return client.Count(msg::kArchiveResult) > before; }));
        return Last<SNetMsg162>(client, msg::kArchiveResult)->status;
    };
    EXPECT_EQ(upload(false), archive::kDone);
    EXPECT_EQ(upload(true), archive::kFailed);

    CTestClient other(f.server->Port());
    const uint32_t id = f.FindByName(other, u"Saved");
    auto retrieved = Ask<SNetMsg164>(other, SArchiveFixture::Retrieve(id, u""), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(retrieved && retrieved->status == archive::kDone);
    EXPECT_EQ(Fetch(retrieved->location).second, file);
    // A failed upload leaves no entry behind that a search could find.
    EXPECT_EQ(f.FindByName(other, u"Bad"), 0u);
}

TEST(ArchiveStore, KeepsItsMeetingsAcrossARestart)
{
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    uint32_t id = 0;
    {
        // The inner scope destroys this store before the second one opens the same folder, so what
        // `again` finds can only have come from disk.
        CArchiveStore store(path);
        ASSERT_TRUE(store.Load());
        SArchivedMeeting m;
        m.name = u"Kept";
        m.passwordHash = HashSecret(u"secret1", 1000);
        m.id = id = store.NewId();
        m.size = 3;
        ASSERT_NE(id, 0u);
        // The file is written before the entry is inserted, and its three bytes agree with m.size.
        ASSERT_TRUE(CPrivateFile::WriteWhole(path, store.FilePath(id), Bytes { 1, 2, 3 }));
        // Stays empty if the callback is not called, which differs from being called with false.
        // It is checked right after Insert, so the callback must have run by the time Insert
        // returns.
        std::optional<bool> stored;
        store.Insert(m, [&](bool ok) { stored = ok; });
        ASSERT_EQ(stored, true);
    }
    CArchiveStore again(path);
    ASSERT_TRUE(again.Load());
    const SArchivedMeeting* m = again.Find(id, std::time(nullptr));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, u"Kept");
    EXPECT_EQ(m->size, 3u);
    EXPECT_TRUE(CheckSecret(u"secret1", m->passwordHash));
    EXPECT_FALSE(CheckSecret(u"secret2", m->passwordHash));
    // Ids go on rising after a restart, so a new meeting can't take the id, and with it the file
    // name, of a stored one.
    EXPECT_GT(again.NewId(), id);
}

TEST(SecretHash, MatchesOnlyItsSecretAndRejectsMalformedHashes)
{
    // CheckSecret gets only the secret and this text, so the text has to carry the salt and
    // iteration count itself.
    const std::string hash = HashSecret(u"p\u00e4ss1", 1000);
    EXPECT_NE(hash, HashSecret(u"p\u00e4ss1", 1000)); // salted
    EXPECT_TRUE(CheckSecret(u"p\u00e4ss1", hash));
    EXPECT_FALSE(CheckSecret(u"pass1", hash));
    EXPECT_TRUE(CheckSecret(u"", ""));
    EXPECT_FALSE(CheckSecret(u"x", ""));
    // Each string breaks one thing: a count of zero, digits that are not hexadecimal, another
    // scheme's name, and three fields instead of four. They must be refused as hashes and not
    // treated like a missing one.
    for (const char* bad : { "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$10$zz$00", "md5$1$00$00", "pbkdf2-sha256$10$00" })
        EXPECT_FALSE(CheckSecret(u"", bad)) << bad;
}
