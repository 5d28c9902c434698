// The archive of the stand-in server as an unfriendly user of the network meets it, at full size:
// the server runs as its own process, and beside each experiment a client asks for the server's
// version again and again; the longest it waited for an answer (wall time) is printed with the
// server's memory. The meeting port's doors (strangers' reservations, meeting places, crowds of
// idle connections, password checks, a class behind one address, the local server's owner) print
// what a member or a newcomer met beside them. Reports, does not judge.
//   bench_ArchiveDoors [--server PATH] [experiment ...]
// Experiments: floor stranger announce120 stalled80 hashed40 expiry2000 expiry10000 upload120
//              retrieve600 evict1500 idleslots reservations places crowd checks class local
//              (default: all but expiry10000).

#include "capture/meetings/tests/RelliumProcess.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "outside/meetingserver/tests/ServerTestClient.h"
#include "platform/system/testing/BusyThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

using namespace kavro::meetingserver::test;
using namespace kavro::meetings;
using Clock = std::chrono::steady_clock;

namespace {

QString g_server = QStringLiteral(KAVRO_RELLIUM);
constexpr size_t kChunk = 8053;
constexpr std::time_t kDays = 86400;

long StatusKb(qint64 pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

double Mb(long kb) { return double(kb) * 1024 / 1e6; }

// Asks for the server's version as each answer comes; keeps the longest wait.
class CTimedClient {
public:
    explicit CTimedClient(uint16_t port)
        : m_client(port, QHostAddress(), false)
    {
        m_client.onMessage = [this](const Bytes& m) {
            if (m[0] != msg::kClientVersionReply)
                return;
            m_longest = std::max(m_longest, Clock::now() - m_askedAt);
            ++m_answers;
            Ask();
        };
        Ask();
    }
    double LongestMs() const
    {
        // A question still open counts as long as it has waited.
        const auto open = Clock::now() - m_askedAt;
        return std::chrono::duration<double, std::milli>(std::max(m_longest, open)).count();
    }
    void Reset() { m_longest = {}; }

private:
    void Ask()
    {
        m_askedAt = Clock::now();
        m_client.Send(BuildClientVersion());
    }
    CTestClient m_client;
    Clock::time_point m_askedAt;
    Clock::duration m_longest {};
    size_t m_answers = 0;
};

struct SServer {
    explicit SServer(const std::function<void(const QString&)>& prepare = {})
    {
        archive = folder.path() + "/archive";
        if (prepare) {
            QDir().mkpath(archive);
            prepare(archive);
        }
        ok = process.CChildProcess::Start(g_server, { "--port", "0", "--no-discovery", "--archive", archive });
        port = process.WaitForPort("listening on");
        process.WaitForLine("serving archived meetings");
        ok = ok && port;
    }
    qint64 Pid() { return process.Process().processId(); }
    // The host of a meeting with a guest (a member of a meeting with others may upload).
    std::unique_ptr<CTestClient> Member(const std::u16string& meeting, const QHostAddress& from = QHostAddress())
    {
        auto client = std::make_unique<CTestClient>(port, from);
        client->Send(UserInfoMessage(meeting));
        client->Send(HostMessage(meeting));
        WaitUntil([&] { return client->Got(msg::kHostJoinReply); }, 60000);
        guests.push_back(std::make_unique<CTestClient>(port, from));
        guests.back()->Send(JoinMessage(meeting));
        WaitUntil([&] { return guests.back()->Got(msg::kHostJoinReply); }, 60000);
        return client;
    }
    std::vector<std::unique_ptr<CTestClient>> guests;
    QTemporaryDir folder;
    QString archive;
    kavro::meetings::testing::CChildProcess process;
    uint16_t port = 0;
    bool ok = false;
};

SNetMsg160 Announcement(const std::u16string& name, uint8_t mode = archive::kUpload)
{
    SNetMsg160 request;
    request.mode = mode;
    request.publish = 1;
    request.name = name;
    request.expiry = SNetPackedDate::FromTime(std::time(nullptr) + 10 * kDays);
    request.now = SNetPackedDate::FromTime(std::time(nullptr));
    return request;
}

uint32_t Announce(CTestClient& client, const std::u16string& name)
{
    auto accepted = Ask<SNetMsg162>(client, Announcement(name).Build(), msg::kArchiveResult);
    return accepted && archive::IsDone(accepted->status) ? accepted->archiveId : 0;
}

// Sends chunks [from, to) of an upload of `total`; when `pace` is set, a piece at a time while
// the socket drains, so the client's own memory stays small.
void SendChunks(CTestClient& client, uint32_t id, uint32_t total, size_t from, size_t to)
{
    const auto count = static_cast<uint16_t>((total + kChunk - 1) / kChunk);
    SArchiveChunkHeader chunk;
    chunk.archiveId = id;
    chunk.totalSize = total;
    chunk.chunkCount = count;
    for (size_t at = from; at < to; at += kChunk) {
        chunk.index = static_cast<uint16_t>(at / kChunk);
        chunk.offset = static_cast<uint32_t>(at);
        chunk.data.assign(std::min(kChunk, total - at), static_cast<uint8_t>(chunk.index));
        client.Send(chunk.Build());
        if (client.socket.bytesToWrite() > (8 << 20))
            WaitUntil([&] { return client.socket.bytesToWrite() < (1 << 20); }, 600000);
    }
}

bool Drained(CTestClient& client)
{
    return WaitUntil([&] { return client.socket.bytesToWrite() == 0; }, 600000);
}

Bytes Retrieve(uint32_t id, const std::u16string& password)
{
    SNetMsg163 retrieve;
    retrieve.meetingId = id;
    retrieve.password = password;
    return retrieve.Build();
}

// A published meeting archived by a member; its id.
uint32_t ArchiveOne(SServer& server, const std::u16string& name, const std::u16string& password = {})
{
    auto host = server.Member(u"live " + name);
    SNetMsg160 request = Announcement(name, archive::kAtEnd);
    request.password = request.code = password;
    auto accepted = Ask<SNetMsg162>(*host, request.Build(), msg::kArchiveResult);
    if (!accepted || !archive::IsDone(accepted->status))
        return 0;
    host->Send({ msg::kShapeNew, 1, 2, 3 });
    auto archived = Ask<SNetMsg162>(*host, { msg::kEndMeeting }, msg::kArchiveResult);
    return archived && archive::IsDone(archived->status) ? archived->archiveId : 0;
}

// The longest wait of a client alone with the server for a few seconds: the machine's own floor.
void Floor()
{
    SServer server;
    CTimedClient timed(server.port);
    const auto until = Clock::now() + std::chrono::seconds(5);
    WaitUntil([&] { return Clock::now() > until; }, 10000);
    std::printf("floor: a client alone with the server waited at most %.0f ms in 5 s\n", timed.LongestMs());
}

void Stranger()
{
    SServer server;
    CTestClient stranger(server.port);
    auto accepted = Ask<SNetMsg162>(stranger, Announcement(u"not a meeting").Build(), msg::kArchiveResult);
    const bool taken = accepted && archive::IsDone(accepted->status);
    uint8_t last = 0xFF;
    if (taken) {
        const size_t before = stranger.Count(msg::kArchiveResult);
        SendChunks(stranger, accepted->archiveId, 200000, 0, 200000);
        if (WaitUntil([&] { return stranger.Count(msg::kArchiveResult) > before; }, 60000))
            last = Last<SNetMsg162>(stranger, msg::kArchiveResult)->status;
    }
    CTestClient other(server.port);
    auto found = Ask<SNetMsg166>(
        other, SNetMsg165::ByName(u"not a meeting", std::time(nullptr)).Build(), msg::kArchiveQueryReply);
    std::printf("stranger: announcement %s, upload result %d, stored %u meeting(s) of that name\n",
        taken ? "accepted" : "refused", last, found ? found->total : 0);
}

void Large(int uploads, uint32_t announced, size_t sent, const char* what)
{
    SServer server;
    CTimedClient timed(server.port);
    const long before = StatusKb(server.Pid(), "VmRSS");
    std::vector<std::unique_ptr<CTestClient>> members;
    for (int i = 0; i < uploads; ++i) {
        // Each from an address of its own: one address holds no more than its part of the archive.
        members.push_back(server.Member(
            u"m" + std::u16string(1, char16_t(u'a' + i)), QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1))));
        const uint32_t id = Announce(*members.back(), u"upload " + std::u16string(1, char16_t(u'a' + i)));
        if (!id) {
            std::printf("%s: announcement %d refused\n", what, i);
            return;
        }
        SendChunks(*members.back(), id, announced, 0, sent);
    }
    for (auto& member : members)
        Drained(*member);
    // Everything sent has reached the server (its answer to a later request comes after it).
    for (auto& member : members)
        Ask<SNetMsg170>(*member, { msg::kArchiveParametersRequest, 4, 9 }, msg::kArchiveParameters);
    const long after = StatusKb(server.Pid(), "VmRSS");
    const long peak = StatusKb(server.Pid(), "VmHWM");
    std::printf("%s: %d uploads of %u bytes announced, %.0f MiB sent each: server memory %.1f MB before, %.1f MB "
                "after (peak %.1f MB); others waited at most %.0f ms\n",
        what, uploads, announced, double(sent) / (1 << 20), Mb(before), Mb(after), Mb(peak), timed.LongestMs());
}

void Hashed()
{
    SServer server;
    CTimedClient timed(server.port);
    std::vector<std::unique_ptr<CTestClient>> members;
    for (int i = 0; i < 4; ++i)
        members.push_back(server.Member(u"h" + std::u16string(1, char16_t(u'a' + i))));
    timed.Reset();
    const std::u16string secret(100, u's');
    const auto start = Clock::now();
    for (int i = 0; i < 40; ++i) {
        SNetMsg160 request = Announcement(u"hashed " + std::u16string(1, char16_t(u'A' + i)));
        request.password = request.code = secret;
        members[i % 4]->Send(request.Build());
    }
    WaitUntil(
        [&] {
            size_t n = 0;
            for (auto& m : members)
                n += m->Count(msg::kArchiveResult);
            return n == 40;
        },
        600000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("hashed40: 40 announcements with 100-character secrets answered in %.2f s; others waited at most "
                "%.0f ms\n",
        seconds, timed.LongestMs());
}

void Expiry(int meetings)
{
    const std::time_t now = std::time(nullptr);
    SServer server([&](const QString& folder) {
        QJsonArray rows;
        for (int id = 1; id <= meetings; ++id) {
            rows.append(QJsonObject { { "id", id }, { "name", QStringLiteral("M%1").arg(id) }, { "owner", "Ann" },
                { "publish", true }, { "archived", qint64(now - 20 * kDays) },
                { "expiry", qint64(id % 2 == 0 ? now - 3 * kDays : now + 3 * kDays) } });
            QFile file(folder + QStringLiteral("/%1.meeting").arg(id));
            file.open(QIODevice::WriteOnly);
            file.write("KavMArc1\0\0\0\0", 12);
        }
        QFile index(folder + "/index.json");
        index.open(QIODevice::WriteOnly);
        index.write(QJsonDocument(QJsonObject { { "next", meetings + 1 }, { "meetings", rows } }).toJson());
    });
    CTimedClient timed(server.port);
    const auto start = Clock::now();
    CTestClient asking(server.port); // an archive request finds the expired ones on an older server
    asking.Send({ msg::kArchiveParametersRequest, 4, 9 });
    // The last expired meeting's file goes last (a cheap look, so this program does not delay the
    // timed client itself).
    const QString last = server.archive + QStringLiteral("/%1.meeting").arg(meetings);
    WaitUntil([&] { return !QFile::exists(last); }, 1200000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double longest = timed.LongestMs();
    const bool swept = QDir(server.archive).entryList(QDir::Files).size() == qsizetype(meetings / 2 + 1);
    std::printf("expiry%d: %d of %d meetings expired, %s in %.2f s; others waited at most %.0f ms\n", meetings,
        meetings / 2, meetings, swept ? "removed" : "NOT removed", seconds, longest);
}

void Upload120()
{
    SServer server;
    constexpr uint32_t kSize = 120u << 20;
    auto member = server.Member(u"u");
    const uint32_t id = Announce(*member, u"five hundred");
    CTimedClient timed(server.port);
    const auto start = Clock::now();
    const size_t before = member->Count(msg::kArchiveResult);
    SendChunks(*member, id, kSize, 0, kSize);
    const bool done = WaitUntil([&] { return member->Count(msg::kArchiveResult) > before; }, 1200000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("upload120: a 120 MiB upload %s (status %d) in %.1f s; server peak %.1f MB; others waited at most "
                "%.0f ms\n",
        done ? "ended" : "did NOT end", done ? Last<SNetMsg162>(*member, msg::kArchiveResult)->status : -1, seconds,
        Mb(StatusKb(server.Pid(), "VmHWM")), timed.LongestMs());
}

void Retrieve600()
{
    for (const int connections : { 1, 60 }) {
        SServer server;
        const uint32_t id = ArchiveOne(server, u"own", u"secret12");
        std::vector<std::unique_ptr<CTestClient>> retrievers;
        for (int i = 0; i < connections; ++i)
            retrievers.push_back(std::make_unique<CTestClient>(server.port));
        CTimedClient timed(server.port);
        const auto start = Clock::now();
        for (int i = 0; i < 600; ++i)
            retrievers[i % connections]->Send(Retrieve(id, u"secret12"));
        auto answered = [&] {
            size_t n = 0;
            for (auto& r : retrievers)
                n += r->Count(msg::kArchiveRetrieveReply);
            return n;
        };
        WaitUntil([&] { return answered() == 600; }, 30000);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("retrieve600 over %d connection(s): %zu of 600 answered in %.1f s; others waited at most %.0f "
                    "ms\n",
            connections, answered(), seconds, timed.LongestMs());
    }
}

void Evict1500()
{
    SServer server;
    const uint32_t id = ArchiveOne(server, u"shared");
    CTestClient owner(server.port);
    std::vector<std::u16string> inUse;
    for (int i = 0; i < 20; ++i)
        if (auto a = Ask<SNetMsg164>(owner, Retrieve(id, u""), msg::kArchiveRetrieveReply); a && a->status == 0)
            inUse.push_back(a->location);
    // Others retrieve from two more addresses, ten at a time per connection.
    std::vector<std::unique_ptr<CTestClient>> others;
    for (int i = 0; i < 150; ++i) {
        others.push_back(std::make_unique<CTestClient>(server.port, QHostAddress(i % 2 ? "127.0.0.2" : "127.0.0.3")));
        for (int j = 0; j < 10; ++j)
            others.back()->Send(Retrieve(id, u""));
    }
    WaitUntil(
        [&] {
            size_t n = 0;
            for (auto& o : others)
                n += o->Count(msg::kArchiveRetrieveReply);
            return n == 1500;
        },
        120000);
    int serving = 0;
    for (const std::u16string& location : inUse)
        serving += Fetch(location).first == 200;
    std::printf("evict1500: after 1,500 retrieves by others, %d of the owner's %zu addresses still served\n", serving,
        inUse.size());
}

void IdleSlots()
{
    SServer server;
    const uint32_t id = ArchiveOne(server, u"wanted");
    CTestClient probe(server.port);
    auto first = Ask<SNetMsg164>(probe, Retrieve(id, u""), msg::kArchiveRetrieveReply);
    const QString where = QString::fromStdU16String(first ? first->location : std::u16string());
    const uint16_t downloadPort = where.section(u'/', 0, 0).section(u':', 1).toUShort();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i / 8)));
        socket->connectToHost(QHostAddress::LocalHost, downloadPort);
        socket->waitForConnected(10000);
        QCoreApplication::processEvents();
        idle.push_back(std::move(socket));
    }
    auto answer = Ask<SNetMsg164>(probe, Retrieve(id, u""), msg::kArchiveRetrieveReply);
    const auto start = Clock::now();
    const int status = answer && answer->status == 0 ? Fetch(answer->location).first : -1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("idleslots: beside 100 idle connections to the download port, a retriever's download got status %d "
                "in %.0f ms\n",
        status, ms);
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The answer (99) to a request to host, or -1 -1.
std::vector<long> HostAnswer(CTestClient& client, const std::u16string& name)
{
    client.Send(HostMessage(name));
    if (!WaitUntil([&] { return client.Got(msg::kHostJoinReply); }, 60000))
        return { -1, -1 };
    std::vector<long> answer = ParseNumberText(*std::find_if(client.received.begin(), client.received.end(),
                                                   [](const Bytes& m) { return m[0] == msg::kHostJoinReply; }),
        2);
    answer.resize(2, 0);
    return answer;
}

// A member's 20 MiB upload from an address of its own: its final status and how long it took.
std::pair<int, double> MemberUpload(SServer& server, const QHostAddress& from, const std::u16string& name)
{
    constexpr uint32_t kSize = 20u << 20;
    auto member = server.Member(name, from);
    const auto start = Clock::now();
    const uint32_t id = Announce(*member, name);
    if (!id)
        return { -1, MsSince(start) };
    const size_t before = member->Count(msg::kArchiveResult);
    SendChunks(*member, id, kSize, 0, kSize);
    if (!WaitUntil([&] { return member->Count(msg::kArchiveResult) > before; }, 600000))
        return { -1, MsSince(start) };
    return { Last<SNetMsg162>(*member, msg::kArchiveResult)->status, MsSince(start) };
}

// Members of throwaway meetings announce the largest meeting the archive takes and send a piece
// (the room it would need is not theirs), others announce what they may and then dribble: a
// member's upload and a host's end-of-meeting archive beside them, against alone.
void Reservations()
{
    // Alone and beside them in turns, three rounds: the machine's load moves between rounds.
    std::vector<double> alone, beside;
    std::vector<int> hoards;
    int status = -1;
    bool archived = true;
    double archiveMs = 0, longest = 0;
    for (int round = 0; round < 3; ++round) {
        {
            SServer server;
            alone.push_back(MemberUpload(server, QHostAddress("127.0.2.1"), u"alone").second);
        }
        SServer server;
        CTimedClient timed(server.port);
        std::vector<std::unique_ptr<CTestClient>> strangers;
        hoards.clear();
        for (int i = 0; i < 4; ++i) {
            const bool largest = i < 2;
            strangers.push_back(server.Member(u"throwaway " + std::u16string(1, char16_t(u'a' + i)),
                QHostAddress(QStringLiteral("127.0.3.%1").arg(i + 1))));
            CTestClient& stranger = *strangers.back();
            const uint32_t id = Announce(stranger, u"hoard " + std::u16string(1, char16_t(u'a' + i)));
            const uint32_t size = largest ? archive::kMaxFileSize : 100u << 20;
            SendChunks(stranger, id, size, 0, largest ? kChunk : (1u << 20));
            Ask<SNetMsg170>(stranger, { msg::kArchiveParametersRequest, 4, 9 }, msg::kArchiveParameters);
            hoards.push_back(
                stranger.Count(msg::kArchiveResult) > 1 ? Last<SNetMsg162>(stranger, msg::kArchiveResult)->status : -1);
        }
        timed.Reset();
        const auto [uploaded, ms] = MemberUpload(server, QHostAddress("127.0.2.1"), u"beside");
        status = uploaded;
        beside.push_back(ms);
        const auto start = Clock::now();
        archived = archived && ArchiveOne(server, u"at its end") != 0;
        archiveMs = std::max(archiveMs, MsSince(start));
        longest = std::max(longest, timed.LongestMs());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("reservations: largest announcements answered %d and %d, dribblers' %d and %d (-1: held); a member's "
                "20 MiB upload ended %d in %.0f / %.0f / %.0f ms (alone in turns %.0f / %.0f / %.0f ms; medians %+.0f "
                "ms); a host's archive at its end %s, at most %.0f ms; others waited at most %.0f ms\n",
        hoards[0], hoards[1], hoards[2], hoards[3], status, beside[0], beside[1], beside[2], alone[0], alone[1],
        alone[2], median(beside) - median(alone), archived ? "stored" : "REFUSED", archiveMs, longest);
}

// A hundred connections of one address each ask to host: how many meetings they got, and what a
// host from another address was told, how soon.
void Places()
{
    SServer server;
    std::vector<std::unique_ptr<CTestClient>> hosts;
    int hosted = 0;
    for (int i = 0; i < 100; ++i) {
        hosts.push_back(std::make_unique<CTestClient>(server.port, QHostAddress("127.0.4.1")));
        hosted += HostAnswer(*hosts.back(), u"place " + QString::number(i).toStdU16String()).at(0) == 1;
    }
    CTestClient other(server.port, QHostAddress("127.0.4.2"));
    const auto start = Clock::now();
    const std::vector<long> answer = HostAnswer(other, u"lesson");
    std::printf("places: 100 hosts from one address got %d meetings; a host from another address was told \"%ld %ld\" "
                "in %.0f ms\n",
        hosted, answer.at(0), answer.at(1), MsSince(start));
}

// A thousand silent logged-in connections from ten addresses fill every place beside a running
// meeting: how soon a newcomer from another address is answered, whether the crowd coming back
// gets in again, and what the meeting's members waited.
void Crowd()
{
    SServer server;
    auto host = server.Member(u"lesson", QHostAddress("127.0.5.1"));
    CTimedClient timed(server.port);
    std::vector<std::unique_ptr<CTestClient>> crowd;
    const auto answered = [](CTestClient& c) {
        return WaitUntil(
                   [&] {
                       return c.Got(msg::kClientVersionReply) || c.socket.state() == QAbstractSocket::UnconnectedState;
                   },
                   60000)
            && c.Got(msg::kClientVersionReply);
    };
    for (int address = 0; address < 10; ++address)
        for (int i = 0; i < 100; ++i) {
            crowd.push_back(std::make_unique<CTestClient>(
                server.port, QHostAddress(QStringLiteral("127.0.6.%1").arg(address + 1))));
            answered(*crowd.back());
        }
    timed.Reset();
    const auto start = Clock::now();
    CTestClient newcomer(server.port, QHostAddress("127.0.5.9"));
    const bool in = answered(newcomer);
    const double ms = MsSince(start);
    int back = 0;
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(std::make_unique<CTestClient>(server.port, QHostAddress("127.0.6.1")));
        back += answered(*crowd.back());
    }
    const bool meetingStayed = host->socket.state() == QAbstractSocket::ConnectedState
        && server.guests.back()->socket.state() == QAbstractSocket::ConnectedState;
    const bool newcomerStayed = newcomer.socket.state() == QAbstractSocket::ConnectedState;
    std::printf("crowd: beside 1,000 silent connections from 10 addresses, a newcomer %s in %.0f ms; 100 of the crowd "
                "coming back: %d let in; the meeting's members %s, the newcomer %s; others waited at most %.0f ms\n",
        in ? "was answered" : "was REFUSED", ms, back, meetingStayed ? "stayed" : "were DROPPED",
        newcomerStayed ? "stayed" : "is gone", timed.LongestMs());
}

// A hundred connections of each of 1 and 5 addresses, and 95 of each of 10 (within the server's
// 1,000), ask for a meeting with its password: how long a bystander's retrieve waits beside them,
// against alone.
void Checks()
{
    for (const int addresses : { 1, 5, 10 }) {
        const int each = std::min(100, 950 / addresses);
        SServer server;
        const uint32_t crowds = ArchiveOne(server, u"crowd's", u"crowd pw");
        const uint32_t own = ArchiveOne(server, u"own", u"own pw");
        // The one alone comes from another address than the bystander's: the worker serves first
        // the address that used it least of late.
        CTestClient first(server.port, QHostAddress("127.0.7.201"));
        CTestClient bystander(server.port, QHostAddress("127.0.7.200"));
        auto retrieve = [&](CTestClient& client) {
            const auto start = Clock::now();
            const size_t before = client.Count(msg::kArchiveRetrieveReply);
            client.Send(Retrieve(own, u"own pw"));
            WaitUntil([&] { return client.Count(msg::kArchiveRetrieveReply) > before; }, 120000);
            return MsSince(start);
        };
        const double alone = retrieve(first);
        std::vector<std::unique_ptr<CTestClient>> crowd;
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < each; ++i) {
                crowd.push_back(
                    std::make_unique<CTestClient>(server.port, QHostAddress(QStringLiteral("127.0.7.%1").arg(a + 1))));
                crowd.back()->Send(Retrieve(crowds, u"crowd pw"));
            }
        // Timed once the server has taken the crowd in (each was answered its login): what is
        // left is the crowd's checks on the worker.
        for (auto& c : crowd)
            WaitUntil([&] { return c->Got(msg::kClientVersionReply); }, 120000);
        const double beside = retrieve(bystander);
        const double again = retrieve(bystander);
        std::printf("checks: beside %d retrieves from each of %d address(es), a bystander's retrieve was answered in "
                    "%.0f ms, its next at once in %.0f ms (%.0f ms alone)\n",
            each, addresses, beside, again, alone);
    }
}

// One pupil types the password wrong five times and ten classmates once each, all behind one
// address: what the next pupil's right password gets.
void Class()
{
    SServer server;
    CTestClient teacher(server.port);
    SNetMsgHost lesson;
    lesson.meetingName = u"Lesson";
    lesson.password = u"right one";
    teacher.Send(lesson.Build());
    WaitUntil([&] { return teacher.Got(msg::kHostJoinReply); }, 60000);
    const QHostAddress school("127.0.8.1");
    CTestClient typist(server.port, school);
    for (int i = 0; i < 5; ++i)
        typist.Send(JoinMessage(u"Lesson", u"rigth one"));
    WaitUntil([&] { return typist.Count(msg::kHostJoinReply) == 5; }, 60000);
    std::vector<std::unique_ptr<CTestClient>> slips;
    for (int i = 0; i < 10; ++i) {
        slips.push_back(std::make_unique<CTestClient>(server.port, school));
        slips.back()->Send(JoinMessage(u"Lesson", u"right 1"));
        WaitUntil([&] { return slips.back()->Got(msg::kHostJoinReply); }, 60000);
    }
    CTestClient pupil(server.port, school);
    pupil.Send(JoinMessage(u"Lesson", u"right one"));
    WaitUntil([&] { return pupil.Got(msg::kHostJoinReply); }, 60000);
    std::vector<long> answer = ParseNumberText(pupil.received.back(), 2);
    answer.resize(2, -1);
    std::printf("class: after 15 wrong passwords behind the school's address, the next pupil was told \"%ld %ld\"\n",
        answer.at(0), answer.at(1));
}

// The server a capture program starts for its own meeting, its secret on standard input: what a
// stranger's host and end requests got, and how soon the server ended with its owner's meeting.
void Local()
{
    kavro::meetings::testing::CChildProcess process;
    process.Start(g_server, { "--port", "0", "--no-discovery", "--end-with-meeting", "--owner-from-stdin" });
    SNetMsgLocalOwner owner;
    for (size_t i = 0; i < SNetMsgLocalOwner::kSecretSize; ++i)
        owner.secret[i] = static_cast<uint8_t>(i * 7 + 1);
    process.Process().write(
        QByteArray(reinterpret_cast<const char*>(owner.secret), sizeof owner.secret).toHex() + "\n");
    process.Process().closeWriteChannel();
    const uint16_t port = process.WaitForPort("listening on");
    CTestClient stranger(port);
    const long first = HostAnswer(stranger, u"first").at(0);
    CTestClient host(port);
    host.Send(owner.Build());
    const long own = HostAnswer(host, u"lesson").at(0);
    CTestClient second(port);
    const long later = HostAnswer(second, u"anything").at(0);
    second.Send({ msg::kEndMeeting });
    Ask<SNetMsgMeetingList>(second, { msg::kListMeetings, 0 }, msg::kMeetingList);
    const bool running
        = process.Process().state() == QProcess::Running && host.socket.state() == QAbstractSocket::ConnectedState;
    const auto start = Clock::now();
    host.Send({ msg::kEndMeeting });
    const bool ended = WaitUntil([&] { return process.Process().state() == QProcess::NotRunning; }, 10000);
    std::printf("local: a stranger's host before the owner %ld, the owner's %ld, a second host %ld; after the "
                "stranger's end the meeting %s; the server %s %.0f ms after its owner's end\n",
        first, own, later, running ? "went on" : "was ENDED", ended ? "ended" : "did NOT end", MsSince(start));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            g_server = QString::fromLocal8Bit(argv[++i]);
        else
            chosen.push_back(arg);
    }
    const std::map<std::string, std::function<void()>> experiments = {
        { "floor", Floor },
        { "stranger", Stranger },
        { "announce120", [] { Large(2, 120u << 20, 64u << 20, "announce120"); } },
        { "stalled80", [] { Large(3, 80u << 20, 60u << 20, "stalled80"); } },
        { "hashed40", Hashed },
        { "expiry2000", [] { Expiry(2000); } },
        { "expiry10000", [] { Expiry(10000); } },
        { "upload120", Upload120 },
        { "retrieve600", Retrieve600 },
        { "evict1500", Evict1500 },
        { "idleslots", IdleSlots },
        { "reservations", Reservations },
        { "places", Places },
        { "crowd", Crowd },
        { "checks", Checks },
        { "class", Class },
        { "local", Local },
    };
    if (chosen.empty())
        for (const auto& [name, run] : experiments)
            if (name != "expiry10000")
                chosen.push_back(name);
    std::printf("archive doors against %s (load %s)\n", qPrintable(g_server), kavro::bench::MachineLoad().c_str());
    for (const std::string& name : chosen) {
        auto it = experiments.find(name);
        if (it == experiments.end()) {
            std::printf("no experiment %s\n", name.c_str());
            return 2;
        }
        it->second();
        std::fflush(stdout);
    }
    return 0;
}
