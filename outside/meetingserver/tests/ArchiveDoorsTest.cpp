// The archive as an unfriendly user of the network meets it: uploads by strangers, large and
// stalled uploads, requests whose secrets cost the server work, sweeps of expired meetings,
// others' retrieves and idle connections. Each runs on loopback beside a client whose answers
// are timed, with its limits asserted.

#include "ServerTestClient.h"

#include "common/meetingrecords/NetArchiveMessages.h"
#include "outside/meetingserver/MeetingServer.h"
#include "outside/meetingserver/SecretHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace kavro::meetingserver;
using namespace kavro::meetingserver::test;
using namespace kavro::meetings;

namespace {

constexpr std::time_t kDays = 86400;
constexpr size_t kChunk = 8053; // a full chunk of the largest message block

// A client beside the archive's work: it asks for the server's version again as each answer
// comes. The server and the test's clients share one thread, and the archive's slow work is held
// on its worker while the answers are counted: a client that keeps being answered meanwhile
// waits for none of it, however busy the machine. (The 100 ms the server keeps to on a real
// network is measured by bench_ArchiveDoors.)
class CAnsweredClient {
public:
    explicit CAnsweredClient(uint16_t port)
        : m_client(port, QHostAddress(), false)
    {
        m_client.onMessage = [this](const Bytes& m) {
            if (m[0] != msg::kClientVersionReply)
                return;
            ++m_answers;
            // Thousands of answers come: none is kept.
            m_client.received.clear();
            m_client.Send(BuildClientVersion());
        };
        m_client.Send(BuildClientVersion());
    }
    size_t Answers() const { return m_answers; }
    // True once `more` answers came after now.
    bool AnsweredAgain(size_t more)
    {
        const size_t before = m_answers;
        return WaitUntil([&] { return m_answers >= before + more; });
    }

private:
    CTestClient m_client;
    size_t m_answers = 0;
};

// A hold for the archive's worker: work that meets it waits until released (or 30 s).
struct SHold {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> met { 0 };
    std::atomic<bool> timedOut { false }; // nobody released it: it held the thread that asked
    void Meet()
    {
        if (met.fetch_add(1) == 0 && released.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
            timedOut = true;
    }
    void Release()
    {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
    }
};

// The threads the archive's secrets were hashed or checked on; with `hold` the first hashing
// waits until released, as a slow hash would.
struct SHashWatch {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    SHold* hold = nullptr;
    void Install(SArchiveOptions& options)
    {
        options.hashSecret = [this](const std::u16string& secret, int) {
            Seen();
            if (hold)
                hold->Meet();
            return HashSecret(secret, 1000);
        };
        options.checkSecret = [this](const std::u16string& secret, const std::string& hash) {
            Seen();
            return CheckSecret(secret, hash);
        };
    }
    void Seen()
    {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    }
    bool OnlyElsewhere()
    {
        std::lock_guard lock(mutex);
        return !threads.empty() && !threads.count(std::this_thread::get_id());
    }
};

SNetMsg160 Announcement(const std::u16string& name, uint8_t mode = archive::kUpload)
{
    SNetMsg160 request;
    request.mode = mode;
    request.name = name;
    request.expiry = SNetPackedDate::FromTime(std::time(nullptr) + 10 * kDays);
    request.now = SNetPackedDate::FromTime(std::time(nullptr));
    return request;
}

// The chunks of an upload of `total` bytes, whole ones as far as `upTo`; the bytes sent.
size_t SendChunks(CTestClient& client, uint32_t id, uint32_t total, size_t upTo)
{
    size_t sent = 0;
    const auto count = static_cast<uint16_t>((total + kChunk - 1) / kChunk);
    for (size_t at = 0, index = 0; at < upTo; at += kChunk, ++index) {
        SArchiveChunkHeader chunk;
        chunk.archiveId = id;
        chunk.totalSize = total;
        chunk.chunkCount = count;
        chunk.index = static_cast<uint16_t>(index);
        chunk.offset = static_cast<uint32_t>(at);
        chunk.data.assign(std::min(kChunk, total - at), static_cast<uint8_t>(index));
        client.Send(chunk.Build());
        sent += chunk.data.size();
    }
    return sent;
}

Bytes Retrieve(uint32_t id, const std::u16string& password)
{
    SNetMsg163 retrieve;
    retrieve.meetingId = id;
    retrieve.password = password;
    return retrieve.Build();
}

// Files of the folder whose names start with `prefix`: how many, and their bytes.
std::pair<size_t, uint64_t> FilesOf(const QString& folder, const QString& prefix)
{
    std::pair<size_t, uint64_t> found;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (file.fileName().startsWith(prefix)) {
            ++found.first;
            found.second += static_cast<uint64_t>(file.size());
        }
    return found;
}

struct SDoorsFixture {
    explicit SDoorsFixture(const std::function<void(SServerOptions&)>& adjust = {},
        const std::function<void(const QString&)>& prepare = {})
    {
        archive = folder.path() + "/archive";
        if (prepare) {
            QDir().mkpath(archive);
            prepare(archive);
        }
        SServerOptions options;
        options.archiveFolder = archive.toStdString();
        options.archive.hashIterations = 1000;
        if (adjust)
            adjust(options);
        server = std::make_unique<CMeetingServer>(options);
        listening = server->Listen();
    }
    // A connection that hosts a meeting with a guest (so it may upload) under an owner's name.
    std::unique_ptr<CTestClient> Member(
        const std::u16string& meeting, const std::u16string& owner = u"Ann", const QHostAddress& from = {})
    {
        auto client = std::make_unique<CTestClient>(server->Port(), from);
        client->Send(UserInfoMessage(owner));
        client->Send(HostMessage(meeting));
        EXPECT_TRUE(WaitUntil([&] { return client->Got(msg::kHostJoinReply); }));
        guests.push_back(std::make_unique<CTestClient>(server->Port(), from));
        guests.back()->Send(JoinMessage(meeting));
        EXPECT_TRUE(WaitUntil([&] { return guests.back()->Got(msg::kHostJoinReply); }));
        return client;
    }
    // An upload announced and accepted; its id, or 0.
    uint32_t Announce(CTestClient& client, const std::u16string& name)
    {
        auto accepted = Ask<SNetMsg162>(client, Announcement(name).Build(), msg::kArchiveResult);
        return accepted && accepted->status == archive::kDone ? accepted->archiveId : 0;
    }
    // A meeting (published unless told) without password or code, archived by a member; its id.
    uint32_t Archive(const std::u16string& name, const std::u16string& password = {}, bool publish = true)
    {
        auto host = Member(u"live " + name);
        SNetMsg160 request = Announcement(name, archive::kAtEnd);
        request.publish = publish ? 1 : 0;
        request.password = password;
        request.code = password;
        auto accepted = Ask<SNetMsg162>(*host, request.Build(), msg::kArchiveResult);
        if (!accepted || accepted->status != archive::kDone)
            return 0;
        host->Send({ msg::kShapeNew, 1, 2, 3 });
        auto archived = Ask<SNetMsg162>(*host, { msg::kEndMeeting }, msg::kArchiveResult);
        return archived && archived->status == archive::kDone ? archived->archiveId : 0;
    }

    QTemporaryDir folder;
    QString archive;
    std::unique_ptr<CMeetingServer> server;
    bool listening = false;
    std::vector<std::unique_ptr<CTestClient>> guests; // in the members' meetings
};

} // namespace

TEST(ArchiveDoors, AStrangerUploadsNothingWhileAMeetingsMembersAndAnAllowedNetworksMay)
{
    SDoorsFixture f([](SServerOptions& o) { o.archive.uploadNetworks = { { QHostAddress("127.0.0.3"), 32 } }; });
    ASSERT_TRUE(f.listening);
    CTestClient participantHost(f.server->Port());
    participantHost.Send(HostMessage(u"room"));
    ASSERT_TRUE(WaitUntil([&] { return participantHost.Got(msg::kHostJoinReply); }));
    struct SCase {
        const char* who;
        QHostAddress from;
        Bytes before; // what the connection sends first
        bool accepted;
    } cases[] = {
        { "a stranger", QHostAddress(), {}, false },
        { "a stranger with a name", QHostAddress(), UserInfoMessage(u"Eve"), false },
        { "the host of a meeting of nobody else", QHostAddress(), HostMessage(u"own room"), false },
        { "a participant", QHostAddress(), JoinMessage(u"room"), true },
        { "a connection from an allowed network", QHostAddress("127.0.0.3"), {}, true },
    };
    for (const SCase& c : cases) {
        CTestClient client(f.server->Port(), c.from);
        if (!c.before.empty())
            client.Send(c.before);
        auto reply
            = Ask<SNetMsg162>(client, Announcement(QString(c.who).toStdU16String()).Build(), msg::kArchiveResult);
        ASSERT_TRUE(reply) << c.who;
        EXPECT_EQ(reply->status == archive::kDone, c.accepted) << c.who;
        if (!c.accepted) {
            // Its chunks go nowhere: nothing is written, nothing answered.
            SendChunks(client, 1, 200000, 200000);
            client.Send({ msg::kArchiveParametersRequest, 4, 9 });
            ASSERT_TRUE(WaitUntil([&] { return client.Got(msg::kArchiveParameters); })) << c.who;
            EXPECT_EQ(FilesOf(f.archive, ".part-").first, 0u) << c.who;
        }
    }
    // The host of a meeting with others may.
    CTestClient guest(f.server->Port());
    guest.Send(JoinMessage(u"room"));
    ASSERT_TRUE(WaitUntil([&] { return guest.Got(msg::kHostJoinReply); }));
    auto hosts = Ask<SNetMsg162>(participantHost, Announcement(u"room's").Build(), msg::kArchiveResult);
    ASSERT_TRUE(hosts);
    EXPECT_EQ(hosts->status, archive::kDone);
    CTestClient other(f.server->Port());
    auto found = Ask<SNetMsg166>(
        other, SNetMsg165::ByName(u"a stranger", std::time(nullptr)).Build(), msg::kArchiveQueryReply);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->total, 0u);
}

TEST(ArchiveDoors, WithoutAnArchiveItsRequestsAreRefusedAtOnceAndTheLocalEditionSaysWhatItIs)
{
    for (const bool local : { false, true }) {
        SServerOptions options;
        options.localEdition = local;
        CMeetingServer server(options);
        ASSERT_TRUE(server.Listen());
        EXPECT_EQ(server.DownloadPort(), 0);
        CTestClient host(server.Port());
        host.Send(HostMessage(u"m"));
        ASSERT_TRUE(WaitUntil([&] { return host.Got(msg::kClientVersionReply); }));
        const std::vector<long> version = ParseNumberText(host.received.front(), 4);
        ASSERT_EQ(version.size(), 4u);
        EXPECT_EQ(version[3] & 1, local ? 1 : 0) << "the local edition keeps no archive and says so";
        auto refused = Ask<SNetMsg162>(host, Announcement(u"kept", archive::kAtEnd).Build(), msg::kArchiveResult);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, archive::kFailed);
        auto retrieved = Ask<SNetMsg164>(host, Retrieve(1, u""), msg::kArchiveRetrieveReply);
        ASSERT_TRUE(retrieved);
        EXPECT_EQ(retrieved->status, archive::kFailed);
        EXPECT_TRUE(retrieved->location.empty());
        auto found
            = Ask<SNetMsg166>(host, SNetMsg165::ByName(u"kept", std::time(nullptr)).Build(), msg::kArchiveQueryReply);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->total, 0u);
    }
}

// Two members announce uploads of 500 MB and send on: what the server holds of them is never
// more than its cap; the rest is in their temporary files.
TEST(ArchiveDoors, TwoLargeUploadsHoldNoMoreThanTheCapInMemoryAndGoToTheDisk)
{
    constexpr size_t kConnectionCap = 128 << 10, kTotalCap = 192 << 10;
    constexpr uint32_t kAnnounced = 500'000'000;
    constexpr size_t kSent = 2 << 20;
    SDoorsFixture f([](SServerOptions& o) {
        o.archive.connectionInFlight = kConnectionCap;
        o.archive.totalInFlight = kTotalCap;
        o.archiveLimits.ownerQuotaBytes = 1ull << 30;
        o.archiveLimits.unfinishedBytes = o.archiveLimits.unfinishedBytesPerAddress = 1ull << 30;
    });
    ASSERT_TRUE(f.listening);
    CAnsweredClient other(f.server->Port());
    std::unique_ptr<CTestClient> members[] = { f.Member(u"one", u"Ann"), f.Member(u"two", u"Bob") };
    uint64_t sent = 0;
    for (auto& member : members) {
        const uint32_t id = f.Announce(*member, member == members[0] ? u"big" : u"bigger");
        ASSERT_NE(id, 0u);
        sent += SendChunks(*member, id, kAnnounced, kSent);
    }
    const size_t before = other.Answers();
    const CArchiveService& archive = *f.server->Archive();
    ASSERT_TRUE(
        WaitUntil([&] { return archive.InFlight() == 0 && FilesOf(f.archive, ".part-").second == sent; }, 60000));
    EXPECT_GT(other.Answers(), before); // answered while the uploads went to the disk
    EXPECT_EQ(FilesOf(f.archive, ".part-").first, 2u);
    EXPECT_LE(archive.PeakInFlight(), kTotalCap);
    EXPECT_LE(archive.PeakConnectionInFlight(), kConnectionCap);
    // Given up (the connections close), the bytes leave the disk too.
    for (auto& member : members)
        member.reset();
    EXPECT_TRUE(WaitUntil([&] { return FilesOf(f.archive, ".part-").first == 0; }));
}

// The disk is slow (its worker held by the index write of the sweep at start): two members'
// uploads wait within their caps, none of their bytes is written on the thread that relays
// meetings, and others are answered meanwhile; once the disk is back every byte lands.
TEST(ArchiveDoors, UploadsWaitForASlowDiskWithinTheirCapsBesideAnsweredClients)
{
    constexpr size_t kConnectionCap = 64 << 10, kTotalCap = 96 << 10;
    constexpr uint32_t kAnnounced = 1 << 20;
    constexpr size_t kSent = 512 << 10;
    const std::time_t now = std::time(nullptr);
    SHold hold;
    SDoorsFixture f(
        [&](SServerOptions& o) {
            o.archive.connectionInFlight = kConnectionCap;
            o.archive.totalInFlight = kTotalCap;
            o.archiveIndexWriteWatch = [&] { hold.Meet(); };
        },
        [&](const QString& folder) {
            // Expired while the server was down: it goes at start, with one index write.
            const QJsonArray meetings { QJsonObject { { "id", 1 }, { "name", "Old" }, { "owner", "Ann" },
                { "publish", true }, { "archived", qint64(now - 20 * kDays) }, { "expiry", qint64(now - kDays) } } };
            QFile file(folder + "/1.meeting");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("KavMArc1\0\0\0\0", 12);
            QFile index(folder + "/index.json");
            ASSERT_TRUE(index.open(QIODevice::WriteOnly));
            index.write(QJsonDocument(QJsonObject { { "next", 2 }, { "meetings", meetings } }).toJson());
        });
    const auto releaseFirst = qScopeGuard([&] { hold.Release(); }); // before the server waits for its worker
    ASSERT_TRUE(f.listening);
    ASSERT_TRUE(WaitUntil([&] { return hold.met > 0; }));
    CAnsweredClient other(f.server->Port());
    std::unique_ptr<CTestClient> members[] = { f.Member(u"one", u"Ann"), f.Member(u"two", u"Bob") };
    uint64_t sent = 0;
    for (auto& member : members) {
        const uint32_t id = f.Announce(*member, member == members[0] ? u"slow" : u"slower");
        ASSERT_NE(id, 0u);
        sent += SendChunks(*member, id, kAnnounced, kSent);
    }
    const CArchiveService& archive = *f.server->Archive();
    ASSERT_TRUE(WaitUntil([&] { return archive.InFlight() > 0; }));
    EXPECT_TRUE(other.AnsweredAgain(50));
    EXPECT_EQ(FilesOf(f.archive, ".part-").second, 0u);
    EXPECT_LE(archive.PeakInFlight(), kTotalCap);
    EXPECT_LE(archive.PeakConnectionInFlight(), kConnectionCap);
    hold.Release();
    EXPECT_FALSE(hold.timedOut);
    EXPECT_TRUE(
        WaitUntil([&] { return archive.InFlight() == 0 && FilesOf(f.archive, ".part-").second == sent; }, 60000));
    EXPECT_FALSE(QFile::exists(f.archive + "/1.meeting"));
}

// Three members send part of an upload each and stop. The bytes wait on the disk, not in the
// server's memory, and the room they hold is what arrived and a window, not what they announced:
// a fourth upload still fits in an archive their announcements would fill.
TEST(ArchiveDoors, StalledUploadsWaitOnTheDiskHoldingOnlyTheRoomOfWhatArrived)
{
    constexpr size_t kCap = 256 << 10;
    constexpr uint32_t kAnnounced = 150u << 20;
    constexpr size_t kSent = 1 << 20;
    SDoorsFixture f([](SServerOptions& o) {
        o.archive.connectionInFlight = o.archive.totalInFlight = kCap;
        o.archiveLimits.quotaBytes = 3ull * kAnnounced;
        o.archiveLimits.unfinishedBytes = o.archiveLimits.unfinishedBytesPerAddress = 3ull * kAnnounced;
    });
    ASSERT_TRUE(f.listening);
    std::vector<std::unique_ptr<CTestClient>> members;
    uint64_t sent = 0;
    for (const char16_t* name : { u"one", u"two", u"three" }) {
        members.push_back(f.Member(name, name));
        const uint32_t id = f.Announce(*members.back(), name);
        ASSERT_NE(id, 0u);
        sent += SendChunks(*members.back(), id, kAnnounced, kSent);
    }
    const CArchiveService& archive = *f.server->Archive();
    ASSERT_TRUE(
        WaitUntil([&] { return archive.InFlight() == 0 && FilesOf(f.archive, ".part-").second == sent; }, 60000));
    EXPECT_LE(archive.PeakInFlight(), kCap);
    auto fourth = f.Member(u"four", u"four");
    const uint32_t id = f.Announce(*fourth, u"four");
    ASSERT_NE(id, 0u);
    const size_t before = fourth->Count(msg::kArchiveResult);
    SendChunks(*fourth, id, 3 * kChunk, 3 * kChunk);
    ASSERT_TRUE(WaitUntil([&] { return fourth->Count(msg::kArchiveResult) > before; }));
    EXPECT_EQ(Last<SNetMsg162>(*fourth, msg::kArchiveResult)->status, archive::kDone);
}

// Members announce uploads larger than the archive gives one address, or send a little and
// dribble: what an upload holds grows with what arrives (and a window), within caps per address
// and in all, so a member's upload and a host's end-of-meeting archive still find their room.
TEST(ArchiveDoors, ReservationsGrowWithWhatArrivesWithinCapsSoOthersStillArchive)
{
    // With the defaults, two members announcing the largest meeting the archive takes.
    {
        SDoorsFixture f;
        ASSERT_TRUE(f.listening);
        std::vector<std::unique_ptr<CTestClient>> hoarders;
        for (const char* from : { "127.0.0.2", "127.0.0.3" }) {
            hoarders.push_back(f.Member(u"throwaway " + QString(from).toStdU16String(), u"Eve", QHostAddress(from)));
            const uint32_t id = f.Announce(*hoarders.back(), u"hoard " + QString(from).toStdU16String());
            ASSERT_NE(id, 0u);
            SendChunks(*hoarders.back(), id, archive::kMaxFileSize, kChunk);
            ASSERT_TRUE(WaitUntil([&] { return hoarders.back()->Count(msg::kArchiveResult) == 2; }));
            EXPECT_EQ(Last<SNetMsg162>(*hoarders.back(), msg::kArchiveResult)->status, archive::kNoSpace);
        }
        auto member = f.Member(u"lesson", u"Ann", QHostAddress("127.0.0.4"));
        const uint32_t id = f.Announce(*member, u"saved lesson");
        ASSERT_NE(id, 0u);
        SendChunks(*member, id, 2 * kChunk, 2 * kChunk);
        ASSERT_TRUE(WaitUntil([&] { return member->Count(msg::kArchiveResult) == 2; }));
        EXPECT_EQ(Last<SNetMsg162>(*member, msg::kArchiveResult)->status, archive::kDone);
        EXPECT_NE(f.Archive(u"lesson at its end"), 0u);
    }
    // At small sizes, uploads in turn, each kept open: the chunks each sends, of how many.
    constexpr uint64_t kWindow = 2 * kChunk;
    SDoorsFixture f([&](SServerOptions& o) {
        o.archive.uploadWindow = kWindow;
        o.archiveLimits.unfinishedBytesPerAddress = 10 * kChunk;
        o.archiveLimits.unfinishedBytes = 12 * kChunk;
    });
    ASSERT_TRUE(f.listening);
    struct SCase {
        const char* what;
        const char* from;
        uint32_t chunks; // announced
        uint32_t sent;
        uint8_t status; // 0xFF: no answer yet
    };
    const SCase cases[] = {
        { "more than one address may hold", "127.0.0.2", 11, 1, archive::kNoSpace },
        { "one that dribbles holds what came and a window", "127.0.0.2", 8, 1, 0xFF },
        { "the same address holds no more than its part", "127.0.0.2", 8, 8, archive::kNoSpace },
        { "another address dribbles too", "127.0.0.3", 8, 1, 0xFF },
        { "a member's upload beside them", "127.0.0.4", 6, 6, archive::kDone },
        { "all unfinished ones hold no more than their part", "127.0.0.5", 8, 8, archive::kNoSpace },
    };
    std::vector<std::unique_ptr<CTestClient>> uploaders;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        uploaders.push_back(f.Member(u"room " + QString::number(uploaders.size()).toStdU16String(),
            u"owner " + QString::number(uploaders.size()).toStdU16String(), QHostAddress(c.from)));
        CTestClient& uploader = *uploaders.back();
        const uint32_t id = f.Announce(uploader, QString(c.what).toStdU16String());
        ASSERT_NE(id, 0u);
        SendChunks(uploader, id, c.chunks * kChunk, c.sent * kChunk);
        // The answer to a later request comes after any answer to the chunks.
        ASSERT_TRUE(Ask<SNetMsg170>(uploader, { msg::kArchiveParametersRequest, 4, 9 }, msg::kArchiveParameters));
        if (c.status == 0xFF) {
            EXPECT_EQ(uploader.Count(msg::kArchiveResult), 1u) << "only the announcement was answered";
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return uploader.Count(msg::kArchiveResult) == 2; }));
        EXPECT_EQ(Last<SNetMsg162>(uploader, msg::kArchiveResult)->status, c.status);
    }
    EXPECT_NE(f.Archive(u"the host's at its end"), 0u);
}

TEST(ArchiveDoors, AnUploadThatGetsNothingForItsIdleLimitIsGivenUp)
{
    SDoorsFixture f([](SServerOptions& o) { o.archive.uploadIdle = std::chrono::milliseconds(200); });
    ASSERT_TRUE(f.listening);
    auto member = f.Member(u"m");
    const uint32_t id = f.Announce(*member, u"stalled");
    ASSERT_NE(id, 0u);
    const size_t before = member->Count(msg::kArchiveResult);
    SendChunks(*member, id, 3 * kChunk, kChunk);
    ASSERT_TRUE(WaitUntil([&] { return member->Count(msg::kArchiveResult) > before; }));
    EXPECT_EQ(Last<SNetMsg162>(*member, msg::kArchiveResult)->status, archive::kFailed);
    EXPECT_TRUE(WaitUntil([&] { return FilesOf(f.archive, ".part-").first == 0; }));
}

// Announcements whose password and code are long and must be hashed: the hashing is done away
// from the thread that relays meetings, so a hash that takes long (held here) keeps nobody else
// waiting, and the announcements are answered once it is done.
TEST(ArchiveDoors, HashedAnnouncementsLeaveOtherClientsAnswered)
{
    SHold hold;
    SHashWatch watch;
    watch.hold = &hold;
    SDoorsFixture f([&](SServerOptions& o) { watch.Install(o.archive); });
    const auto releaseFirst = qScopeGuard([&] { hold.Release(); }); // before the server waits for its worker
    ASSERT_TRUE(f.listening);
    CAnsweredClient other(f.server->Port());
    auto member = f.Member(u"m");
    ASSERT_TRUE(WaitUntil([&] { return member->Got(msg::kHostJoinReply); }));
    const std::u16string secret(100, u'x');
    constexpr size_t kAnnouncements = 10;
    for (size_t i = 0; i < kAnnouncements; ++i) {
        SNetMsg160 request = Announcement(u"hashed " + std::u16string(1, char16_t(u'a' + i)));
        request.password = request.code = secret;
        member->Send(request.Build());
    }
    // Counted while the first hash is held: others are answered, the announcements wait.
    ASSERT_TRUE(WaitUntil([&] { return hold.met > 0; }));
    EXPECT_TRUE(other.AnsweredAgain(50));
    EXPECT_EQ(member->Count(msg::kArchiveResult), 0u);
    hold.Release();
    EXPECT_FALSE(hold.timedOut);
    ASSERT_TRUE(WaitUntil([&] { return member->Count(msg::kArchiveResult) == kAnnouncements; }, 60000));
    EXPECT_EQ(Last<SNetMsg162>(*member, msg::kArchiveResult)->status, archive::kDone);
    EXPECT_TRUE(watch.OnlyElsewhere());
}

// One connection retrieves its own meeting with the right password again and again: its
// answers come at its rate, its password is checked away from the thread that relays meetings,
// and others are answered meanwhile.
TEST(ArchiveDoors, RetrievesKeepToTheirRateAndLeaveOtherClientsAnswered)
{
    constexpr int kBurst = 5;
    constexpr double kRate = 10;
    constexpr size_t kRetrieves = 30;
    SHashWatch watch;
    SDoorsFixture f([&](SServerOptions& o) {
        watch.Install(o.archive);
        o.archive.requestBurst = kBurst;
        o.archive.requestsPerSecond = kRate;
    });
    ASSERT_TRUE(f.listening);
    const uint32_t id = f.Archive(u"own", u"secret1");
    ASSERT_NE(id, 0u);
    CAnsweredClient other(f.server->Port());
    CTestClient retriever(f.server->Port());
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kRetrieves; ++i)
        retriever.Send(Retrieve(id, u"secret1"));
    ASSERT_TRUE(WaitUntil([&] { return retriever.Count(msg::kArchiveRetrieveReply) > kBurst; }));
    const size_t before = other.Answers();
    ASSERT_TRUE(WaitUntil([&] { return retriever.Count(msg::kArchiveRetrieveReply) == kRetrieves; }, 60000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Last<SNetMsg164>(retriever, msg::kArchiveRetrieveReply)->status, archive::kDone);
    // Counted: the burst at once, then no more than the rate; others answered in between.
    EXPECT_GE(took, (kRetrieves - kBurst - 1) / kRate);
    EXPECT_GT(other.Answers(), before + 20);
    EXPECT_TRUE(watch.OnlyElsewhere());
}

// Twenty connections of one address ask for a meeting with its password while the worker checks
// the first: that address has no more than its few checks on the worker, the rest wait with their
// connections, and a bystander's check comes next, not after all of theirs.
TEST(ArchiveDoors, PasswordChecksTakeTurnsByAddressSoABystanderWaitsForNoCrowd)
{
    constexpr size_t kCrowd = 20;
    SHold hold;
    std::mutex mutex;
    std::vector<std::u16string> checked;
    size_t perAddress = 0;
    SDoorsFixture f([&](SServerOptions& o) {
        perAddress = o.archive.checksPerAddress;
        o.archive.checkSecret = [&](const std::u16string& secret, const std::string& hash) {
            {
                std::lock_guard lock(mutex);
                checked.push_back(secret);
            }
            hold.Meet();
            return CheckSecret(secret, hash);
        };
    });
    const auto releaseFirst = qScopeGuard([&] { hold.Release(); }); // before the server waits for its worker
    ASSERT_TRUE(f.listening);
    const uint32_t crowds = f.Archive(u"crowd's", u"crowd's pw");
    const uint32_t own = f.Archive(u"bystander's", u"own pw");
    ASSERT_NE(crowds, 0u);
    ASSERT_NE(own, 0u);
    std::vector<std::unique_ptr<CTestClient>> crowd;
    for (size_t i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<CTestClient>(f.server->Port(), QHostAddress("127.0.0.2")));
        crowd.back()->Send(Retrieve(crowds, u"crowd's pw"));
        if (i == 0) {
            ASSERT_TRUE(WaitUntil([&] { return hold.met > 0; }));
        }
    }
    const CArchiveService& archive = *f.server->Archive();
    ASSERT_TRUE(WaitUntil([&] { return archive.WaitingChecks() == kCrowd - perAddress; }));
    EXPECT_EQ(archive.PendingChecks(QHostAddress("127.0.0.2")), perAddress);
    CTestClient bystander(f.server->Port(), QHostAddress("127.0.0.3"));
    bystander.Send(Retrieve(own, u"own pw"));
    ASSERT_TRUE(WaitUntil([&] { return archive.PendingChecks(QHostAddress("127.0.0.3")) == 1; }));
    hold.Release();
    EXPECT_FALSE(hold.timedOut);
    ASSERT_TRUE(WaitUntil([&] { return bystander.Got(msg::kArchiveRetrieveReply); }));
    EXPECT_EQ(Last<SNetMsg164>(bystander, msg::kArchiveRetrieveReply)->status, archive::kDone);
    for (auto& c : crowd)
        ASSERT_TRUE(WaitUntil([&] { return c->Got(msg::kArchiveRetrieveReply); }));
    std::lock_guard lock(mutex);
    const auto at = std::find(checked.begin(), checked.end(), u"own pw") - checked.begin();
    // The one held, then the bystander's.
    EXPECT_EQ(at, 1) << "the bystander's check waited for the crowd's";
    EXPECT_EQ(checked.size(), kCrowd + 1);
}

// 2000 meetings, 1000 of them past their expiry: the sweep removes them in one index write, made
// on the archive's worker; held there, nobody waits for it, and no file goes before the index
// that no longer names it.
TEST(ArchiveDoors, AnExpirySweepOfAThousandMeetingsWritesTheIndexOnceBesideAnsweredClients)
{
    constexpr int kMeetings = 2000;
    const std::time_t now = std::time(nullptr);
    SHold hold;
    std::atomic<int> indexWrites { 0 };
    SDoorsFixture f(
        [&](SServerOptions& o) {
            o.archiveIndexWriteWatch = [&] {
                ++indexWrites;
                hold.Meet();
            };
        },
        [&](const QString& folder) {
            QJsonArray meetings;
            for (int id = 1; id <= kMeetings; ++id) {
                const bool expired = id % 2 == 0;
                meetings.append(QJsonObject { { "id", id }, { "name", QStringLiteral("M%1").arg(id) },
                    { "owner", "Ann" }, { "publish", true }, { "archived", qint64(now - 20 * kDays) },
                    { "expiry", qint64(expired ? now - 3 * kDays : now + 3 * kDays) } });
                QFile file(folder + QStringLiteral("/%1.meeting").arg(id));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("KavMArc1\0\0\0\0", 12);
            }
            QFile index(folder + "/index.json");
            ASSERT_TRUE(index.open(QIODevice::WriteOnly));
            index.write(QJsonDocument(QJsonObject { { "next", kMeetings + 1 }, { "meetings", meetings } }).toJson());
        });
    const auto releaseFirst = qScopeGuard([&] { hold.Release(); }); // before the server waits for its worker
    ASSERT_TRUE(f.listening);
    CAnsweredClient other(f.server->Port());
    CTestClient asking(f.server->Port()); // any archive request may find the expired ones
    asking.Send({ msg::kArchiveParametersRequest, 4, 9 });
    const QString lastExpired = f.archive + QStringLiteral("/%1.meeting").arg(kMeetings);
    ASSERT_TRUE(WaitUntil([&] { return hold.met > 0; }));
    EXPECT_TRUE(other.AnsweredAgain(50));
    EXPECT_TRUE(QFile::exists(lastExpired));
    hold.Release();
    EXPECT_FALSE(hold.timedOut);
    // The last expired meeting's file goes last.
    ASSERT_TRUE(
        WaitUntil([&] { return !QFile::exists(lastExpired) && f.server->Archive()->PendingWork() == 0; }, 120000));
    EXPECT_EQ(FilesOf(f.archive, "").first, size_t(kMeetings / 2 + 1));
    EXPECT_EQ(indexWrites, 1);
    QFile index(f.archive + "/index.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(index.readAll()).object().value("meetings").toArray().size(), kMeetings / 2);
}

// A retriever's twenty addresses in use outlive 1,500 retrieves by others: the table refuses
// further addresses rather than give away those it gave.
TEST(ArchiveDoors, AddressesInUseOutliveOthersRetrieves)
{
    SDoorsFixture f([](SServerOptions& o) {
        o.archive.requestBurst = 100000;
        o.downloads.maxOffers = 100;
    });
    ASSERT_TRUE(f.listening);
    const uint32_t id = f.Archive(u"shared");
    ASSERT_NE(id, 0u);
    CTestClient owner(f.server->Port());
    std::vector<std::u16string> inUse;
    for (int i = 0; i < 20; ++i) {
        auto answer = Ask<SNetMsg164>(owner, Retrieve(id, u""), msg::kArchiveRetrieveReply);
        ASSERT_TRUE(answer && answer->status == archive::kDone);
        inUse.push_back(answer->location);
    }
    size_t refused = 0;
    for (const char* from : { "127.0.0.2", "127.0.0.3" }) {
        CTestClient other(f.server->Port(), QHostAddress(from));
        for (int i = 0; i < 750; ++i)
            other.Send(Retrieve(id, u""));
        ASSERT_TRUE(WaitUntil([&] { return other.Count(msg::kArchiveRetrieveReply) == 750; }, 60000)) << from;
        for (const Bytes& m : other.received)
            refused += m[0] == msg::kArchiveRetrieveReply && SNetMsg164::Parse(m)->status != archive::kDone;
    }
    EXPECT_LE(f.server->Downloads()->LiveOffers(), 100u);
    EXPECT_GE(refused, 1500u - 100u);
    for (const std::u16string& location : inUse)
        EXPECT_EQ(Fetch(location).first, 200);
}

// Connections to the download port that never ask for anything take every slot; a retriever's
// download still gets one, at once.
TEST(ArchiveDoors, IdleConnectionsHoldNoDownloadSlot)
{
    SDoorsFixture f([](SServerOptions& o) { o.downloads.requestLimit = std::chrono::minutes(5); });
    ASSERT_TRUE(f.listening);
    const uint32_t id = f.Archive(u"wanted");
    ASSERT_NE(id, 0u);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int address = 2; address < 12; ++address)
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)));
            socket->connectToHost(QHostAddress::LocalHost, f.server->DownloadPort());
            const size_t open = f.server->Downloads()->OpenDownloads();
            // The server takes each in before the next comes.
            ASSERT_TRUE(WaitUntil([&] { return f.server->Downloads()->OpenDownloads() > open || open == 64; }));
            idle.push_back(std::move(socket));
        }
    ASSERT_TRUE(WaitUntil([&] { return f.server->Downloads()->OpenDownloads() == 64; }));
    CTestClient retriever(f.server->Port());
    auto answer = Ask<SNetMsg164>(retriever, Retrieve(id, u""), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(answer && answer->status == archive::kDone);
    const auto [status, body] = Fetch(answer->location);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body.size(), answer->fileSize);
}

TEST(ArchiveDoors, ConnectionsAreCappedInAllAndPerAddressAndThoseThatNeverLogInGo)
{
    SDoorsFixture f([](SServerOptions& o) {
        o.maxConnections = 5;
        o.maxConnectionsPerAddress = 3;
        o.loginLimit = std::chrono::milliseconds(300);
    });
    ASSERT_TRUE(f.listening);
    struct SCase {
        const char* from;
        bool kept;
    } cases[] = {
        { "127.0.0.2", true }, { "127.0.0.2", true }, { "127.0.0.2", true },
        { "127.0.0.2", false }, // a fourth from one address
        { "127.0.0.3", true }, { "127.0.0.3", true }, { "127.0.0.4", false }, // a sixth in all
    };
    std::vector<std::unique_ptr<CTestClient>> clients;
    for (const SCase& c : cases) {
        clients.push_back(std::make_unique<CTestClient>(f.server->Port(), QHostAddress(c.from)));
        CTestClient& client = *clients.back();
        // Each hosts a meeting: a meeting's members never make room for a newcomer.
        client.Send(HostMessage(u"room " + QString::number(clients.size()).toStdU16String()));
        // Kept connections are answered; others are closed without a word.
        ASSERT_TRUE(WaitUntil([&] {
            return client.Got(msg::kClientVersionReply) || client.socket.state() == QAbstractSocket::UnconnectedState;
        })) << c.from;
        EXPECT_EQ(client.Got(msg::kClientVersionReply), c.kept) << c.from;
    }
    clients.clear();
    ASSERT_TRUE(WaitUntil([&] { return f.server->ConnectionCount() == 0; }));
    CTestClient silent(f.server->Port(), QHostAddress(), false);
    CTestClient talking(f.server->Port());
    EXPECT_TRUE(WaitUntil([&] { return silent.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(talking.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(talking.Got(msg::kClientVersionReply));
}

// A crowd of silent logged-in connections from a few addresses fills every place: someone from
// another address still gets in at once, the crowd coming back takes only its own kind's places,
// and a running meeting goes on.
TEST(ArchiveDoors, ACrowdOfSilentConnectionsKeepsNobodyOutAndMeetingsGoOn)
{
    constexpr size_t kPlaces = 30, kPerAddress = 10;
    SDoorsFixture f([](SServerOptions& o) {
        o.maxConnections = kPlaces;
        o.maxConnectionsPerAddress = kPerAddress;
    });
    ASSERT_TRUE(f.listening);
    auto host = f.Member(u"lesson");
    CTestClient pupil(f.server->Port());
    pupil.Send(JoinMessage(u"lesson"));
    pupil.Send(UserInfoMessage(u"pupil"));
    ASSERT_TRUE(WaitUntil([&] { return pupil.Got(msg::kHostJoinReply); }));
    const auto answered = [](CTestClient& client) {
        return WaitUntil([&] {
            return client.Got(msg::kClientVersionReply) || client.socket.state() == QAbstractSocket::UnconnectedState;
        }) && client.Got(msg::kClientVersionReply);
    };
    std::vector<std::unique_ptr<CTestClient>> crowd;
    for (size_t i = 0; f.server->ConnectionCount() < kPlaces; ++i) {
        const QString from = QStringLiteral("127.0.0.%1").arg(2 + i / kPerAddress);
        crowd.push_back(std::make_unique<CTestClient>(f.server->Port(), QHostAddress(from)));
        ASSERT_TRUE(answered(*crowd.back())) << i;
    }
    CTestClient newcomer(f.server->Port(), QHostAddress("127.0.0.9"));
    EXPECT_TRUE(answered(newcomer)) << "someone new was kept out";
    for (int i = 0; i < 5; ++i) {
        crowd.push_back(std::make_unique<CTestClient>(f.server->Port(), QHostAddress("127.0.0.2")));
        EXPECT_TRUE(answered(*crowd.back())) << "the crowd comes back, " << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return f.server->ConnectionCount() == kPlaces; }));
    for (CTestClient* stays : { host.get(), &pupil, &newcomer })
        EXPECT_EQ(stays->socket.state(), QAbstractSocket::ConnectedState);
    // The meeting still carries what its host draws.
    const Bytes shape { msg::kShapeNew, 1, 2, 3 };
    host->Send(shape);
    EXPECT_TRUE(WaitUntil([&] { return std::count(pupil.received.begin(), pupil.received.end(), shape) == 1; }));
}

// The web address shown with an archived meeting leads to the archive's page on the meeting port:
// the published meetings (their names as text, never as markup), not the others; any other path
// there is not found, and a server without an archive has no page.
TEST(ArchiveDoors, TheMeetingPortServesTheArchivesPageAtItsWebAddress)
{
    SDoorsFixture f;
    ASSERT_TRUE(f.listening);
    ASSERT_NE(f.Archive(u"<b>Maths</b> & more"), 0u);
    ASSERT_NE(f.Archive(u"unlisted", u"secret1", false), 0u);
    const std::u16string server = u"127.0.0.1:" + QString::number(f.server->Port()).toStdU16String();
    const auto [status, body] = Fetch(server + u"/Kavro");
    EXPECT_EQ(status, 200);
    const std::string page(body.begin(), body.end());
    EXPECT_NE(page.find("&lt;b&gt;Maths&lt;/b&gt; &amp; more"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>Maths"), std::string::npos);
    EXPECT_EQ(page.find("unlisted"), std::string::npos);
    EXPECT_EQ(Fetch(server + u"/Kavro/other").first, 404);
    // The port goes on taking meetings.
    CTestClient client(f.server->Port());
    EXPECT_TRUE(WaitUntil([&] { return client.Got(msg::kClientVersionReply); }));

    CMeetingServer plain(SServerOptions {});
    ASSERT_TRUE(plain.Listen());
    EXPECT_EQ(Fetch(u"127.0.0.1:" + QString::number(plain.Port()).toStdU16String() + u"/Kavro").first, 404);
}

TEST(ArchiveDoors, AnOwnerKeepsNoMoreThanItsQuota)
{
    SDoorsFixture f([](SServerOptions& o) {
        o.archiveLimits.ownerMaxArchives = 2;
        o.archiveLimits.ownerQuotaBytes = 4 * kChunk;
    });
    ASSERT_TRUE(f.listening);
    auto upload = [&](const std::u16string& owner, const std::u16string& name, uint32_t size) {
        auto member = f.Member(u"room " + name, owner);
        auto accepted = Ask<SNetMsg162>(*member, Announcement(name).Build(), msg::kArchiveResult);
        if (!accepted || accepted->status != archive::kDone)
            return accepted ? accepted->status : uint8_t(0xFF);
        const size_t before = member->Count(msg::kArchiveResult);
        SendChunks(*member, accepted->archiveId, size, size);
        if (!WaitUntil([&] { return member->Count(msg::kArchiveResult) > before; }))
            return uint8_t(0xFF);
        return Last<SNetMsg162>(*member, msg::kArchiveResult)->status;
    };
    struct SCase {
        const char16_t* owner;
        const char16_t* name;
        uint32_t size;
        uint8_t status;
    } cases[] = {
        { u"Ann", u"first", 5 * kChunk, archive::kNoSpace }, // more than the owner may keep
        { u"Ann", u"second", 2 * kChunk, archive::kDone }, { u"Ann", u"third", 2 * kChunk, archive::kDone },
        { u"Ann", u"fourth", 10, archive::kNoSpace }, // more meetings than the owner may keep
        { u"Bob", u"fifth", 2 * kChunk, archive::kDone }, // another owner's room
    };
    for (const SCase& c : cases)
        EXPECT_EQ(upload(c.owner, c.name, c.size), c.status) << QString::fromStdU16String(c.name).toStdString();
}

TEST(ArchiveDoors, TheArchiveFolderAndItsFilesAreTheServersAlone)
{
    SDoorsFixture f({}, [](const QString& folder) {
        // What an older server left: a world-readable folder, index and meeting, and a half-written file.
        ::chmod(folder.toUtf8().constData(), 0755);
        for (const char* name : { "/index.json", "/1.meeting", "/.part-crashed" }) {
            QFile file(folder + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(std::string(name) == "/index.json" ? R"({"next":2,"meetings":[{"id":1,"name":"Old"}]})" : "x");
            file.setPermissions(
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        }
    });
    ASSERT_TRUE(f.listening);
    ASSERT_NE(f.Archive(u"new"), 0u);
    auto mode = [&](const QString& name) {
        struct stat st { };
        return ::stat((f.archive + name).toUtf8().constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    EXPECT_EQ(mode(""), 0700u);
    for (const char* name : { "/index.json", "/1.meeting", "/2.meeting" })
        EXPECT_EQ(mode(name), 0600u) << name;
    EXPECT_FALSE(QFile::exists(f.archive + "/.part-crashed"));
}

// With a certificate the server hands a download address only to a client whose connection is
// encrypted, and serves the file over TLS only: the address, which is all a fetch needs, never
// crosses the network in clear.
TEST(ArchiveDoors, WithACertificateDownloadsTravelOverTlsAndNeverToAClearConnection)
{
    SDoorsFixture f([](SServerOptions& o) {
        o.tlsCertificates = QSslCertificate::fromPath(KAVRO_TEST_DATA_DIR "/server.pem");
        QFile key(KAVRO_TEST_DATA_DIR "/server.key");
        if (key.open(QIODevice::ReadOnly))
            o.tlsKey = QSslKey(key.readAll(), QSsl::Ec);
    });
    ASSERT_TRUE(f.listening);
    ASSERT_TRUE(f.server->OffersTls());
    const uint32_t id = f.Archive(u"secure");
    ASSERT_NE(id, 0u);

    CTestClient clear(f.server->Port());
    auto refused = Ask<SNetMsg164>(clear, Retrieve(id, u""), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->status, archive::kDone);
    EXPECT_TRUE(refused->location.empty());

    CTestClient secure(f.server->Port());
    ASSERT_TRUE(WaitUntil([&] { return secure.Got(msg::kClientVersionReply); }));
    secure.Send({ msg::kStartTls });
    QSslConfiguration config = secure.socket.sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    secure.socket.setSslConfiguration(config);
    secure.socket.startClientEncryption();
    ASSERT_TRUE(WaitUntil([&] { return secure.socket.isEncrypted(); }));
    auto answer = Ask<SNetMsg164>(secure, Retrieve(id, u""), msg::kArchiveRetrieveReply);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, archive::kDone);

    // In clear the download port answers nothing a browser could take for the file.
    EXPECT_NE(Fetch(answer->location).first, 200);
    const QString where = QString::fromStdU16String(answer->location);
    QSslSocket fetch;
    fetch.setSslConfiguration(config);
    fetch.connectToHostEncrypted(where.section(u':', 0, 0), where.section(u':', 1).section(u'/', 0, 0).toUShort());
    ASSERT_TRUE(WaitUntil([&] { return fetch.isEncrypted(); }));
    EXPECT_EQ(fetch.peerCertificate(), QSslCertificate::fromPath(KAVRO_TEST_DATA_DIR "/server.pem").value(0));
    fetch.write("GET /" + where.section(u'/', 1).toLatin1() + " HTTP/1.0\r\n\r\n");
    QByteArray all;
    QObject::connect(&fetch, &QSslSocket::readyRead, [&] { all += fetch.readAll(); });
    ASSERT_TRUE(WaitUntil([&] { return fetch.state() == QAbstractSocket::UnconnectedState; }));
    all += fetch.readAll();
    EXPECT_TRUE(all.startsWith("HTTP/1.0 200"));
    EXPECT_EQ(static_cast<uint32_t>(all.size() - all.indexOf("\r\n\r\n") - 4), answer->fileSize);
}
