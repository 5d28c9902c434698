#include "MeetingTestSupport.h"
#include "ScriptedServer.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

using CSettings = kavro::meetings::testing::CMemoryMeetingSettings;

class CDisplay : public IConnectionStatusDisplay {
public:
    void ShowStatus(const std::u16string&) override { }
    void SetStatusStep(EConnectionStep, int, int) override { }
    void CloseStatus() override { }
    void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
    void ShowSecurity(bool secure) override { security.push_back(secure); }
    bool AskYesNo(const std::u16string& question) override
    {
        questions.push_back(question);
        return answer;
    }
    std::vector<std::u16string> messages;
    std::vector<bool> security;
    std::vector<std::u16string> questions;
    bool answer = false;
};

class COwner : public INetworkSessionCallbackInterface {
public:
    void OnConnectionLost() override
    {
        ++lost;
        reasonAtLost = session->GetDisconnectReason();
        lostOn = std::this_thread::get_id();
    }
    void OnMeetingEnded(int32_t, bool archived) override
    {
        ++ended;
        lastArchived = archived;
    }
    void OnMeetingListReceived() override { ++lists; }
    void OnPageRequested(int32_t id, int32_t, int32_t, int32_t, int32_t) override { pages.push_back(id); }
    void OnPageListDone() override { ++pageListsDone; }
    void OnSessionMessage(uint8_t type, int32_t, const uint8_t*, const uint16_t*) override { passed.push_back(type); }
    void OnMeetingReady() override { ++ready; }
    CNetworkSession* session = nullptr;
    int lost = 0;
    int ended = 0;
    int lists = 0;
    int pageListsDone = 0;
    int ready = 0;
    int reasonAtLost = -1;
    std::thread::id lostOn;
    bool lastArchived = false;
    std::vector<int32_t> pages;
    std::vector<uint8_t> passed;
};

class NetworkSessionTest : public ::testing::Test {
protected:
    NetworkSessionTest()
        : session((EnsureApplication(), &settings), &display)
    {
        owner.session = &session;
        session.SetCallback(&owner);
    }

    void UseServer(CScriptedServer& server)
    {
        for (const char16_t* name : { u"HostServerPort", u"JoinServerPort" })
            settings.ints[name] = server.Port();
        settings.strings[u"HostServer"] = u"localhost";
        settings.strings[u"JoinServer"] = u"localhost";
        settings.strings[u"Name"] = u"M";
    }

    size_t CountReceived(const CScriptedServer& server, uint8_t type)
    {
        return std::count_if(
            server.received.begin(), server.received.end(), [type](const Bytes& m) { return m[0] == type; });
    }

    CSettings settings;
    CDisplay display;
    COwner owner;
    CNetworkSession session;
};

// A server that logs every client in with the given reply to 102 and lets
// hosts and participants in.
CScriptedServer::Script Login(const char* reply103)
{
    return [reply103](const Bytes& m, CScriptedServer& s) {
        switch (m[0]) {
        case msg::kClientVersion:
            s.Reply(Text(msg::kClientVersionReply, reply103));
            break;
        case msg::kHostMeeting:
        case msg::kJoinMeeting:
            s.Reply(Text(msg::kHostJoinReply, "1 5"));
            break;
        case msg::kBoardSize:
        case msg::kParticipantBoardAck:
            s.Reply(Text(msg::kMeetingData, "800 600 2024 1 31 14 5 9"));
            break;
        default:
            break;
        }
    };
}

TEST_F(NetworkSessionTest, OnlyThisPcHostsOnTheLocalServersPortAndATypedLocalAddressKeepsItsPort)
{
    settings.ints[u"LocalServerPort"] = 80;
    settings.ints[u"HostServerPort"] = 5123;
    settings.strings[u"HostServer"] = u"127.0.0.1";
    struct Case {
        const char16_t* description;
        unsigned port;
    };
    for (const Case& c : { Case { u"This PC", 80 }, Case { u"127.0.0.1:5123", 5123 }, Case { u"Lab", 5123 } }) {
        settings.strings[u"HostServerDesc"] = c.description;
        std::u16string server;
        unsigned port = 0;
        session.GetServerSettings(server, port, true);
        EXPECT_EQ(port, c.port) << QString::fromStdU16String(c.description).toStdString();
        EXPECT_EQ(server, u"127.0.0.1");
    }
}

TEST_F(NetworkSessionTest, ClientVersionRepliesDecideTheLogin)
{
    struct Case {
        const char* reply;
        bool host;
        std::vector<int> shownIds; // -1: nothing shown
        bool loggedOn;
    };
    const Case cases[] = {
        { "0 6 1 0", false, { IDS_OLD_VERSION }, false }, { "0 6 0 0", false, { IDS_CLIENT_NOT_SUPPORTED }, false },
        { "0 3 0 0", false, {}, false }, { "1 0 30000 0", true, { IDS_OLD_SERVER_WARNING }, true },
        { "1 0 30100 0", true, {}, true }, { "", false, {}, false }, // no numbers at all reads as refused
    };
    for (const auto& c : cases) {
        CScriptedServer server(Login(c.reply));
        CSettings localSettings;
        CDisplay localDisplay;
        COwner localOwner;
        CNetworkSession s(&localSettings, &localDisplay);
        localOwner.session = &s;
        s.SetCallback(&localOwner);
        localSettings.ints[u"HostServerPort"] = server.Port();
        localSettings.ints[u"JoinServerPort"] = server.Port();
        localSettings.strings[u"HostServer"] = u"localhost";
        localSettings.strings[u"JoinServer"] = u"localhost";
        std::u16string error;
        ASSERT_TRUE(c.host ? s.HostMeeting(error) : s.JoinMeeting(u"M", u"", error)) << c.reply;
        ASSERT_TRUE(WaitFor([&] {
            return localOwner.lost > 0 || localOwner.ready > 0 || CountReceived(server, msg::kParticipantReady) > 0;
        })) << c.reply;
        std::vector<std::u16string> expected;
        for (int id : c.shownIds)
            expected.push_back(LoadMeetingString(id));
        EXPECT_EQ(localDisplay.messages, expected) << c.reply;
        EXPECT_EQ(localOwner.lost == 0, c.loggedOn) << c.reply;
        EXPECT_EQ(s.IsInMeeting(), c.loggedOn) << c.reply;
    }
}

TEST_F(NetworkSessionTest, PagesAreRequestedMasterFirstThenFromTheEnd)
{
    CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
        Login("1 0 30400 0")(m, s);
        if (m[0] == msg::kParticipantReady) {
            SNetMsgPageList list;
            list.pageIds = { 5, -32, 7 };
            s.Reply(list.Build());
        }
        if (m[0] == msg::kPageRequest) {
            Bytes receiving = m;
            receiving[0] = msg::kPageReceiving;
            s.Reply(receiving);
            Bytes complete = m;
            complete[0] = msg::kPageComplete;
            s.Reply(complete);
        }
    });
    UseServer(server);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return owner.pageListsDone == 1; }));
    EXPECT_EQ(owner.pages, (std::vector<int32_t> { 5, -32, 7 }));

    std::vector<int32_t> requested;
    for (int round = 0; round < 3; ++round) {
        const size_t before = CountReceived(server, msg::kPageRequest);
        const bool more = session.RequestNextPage();
        EXPECT_EQ(more, round < 2);
        // While a page is on its way, asking again sends nothing.
        EXPECT_TRUE(session.RequestNextPage());
        ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kPageRequest) == before + 1; }));
        auto request = SNetMsgLong::Parse(server.received.back());
        ASSERT_TRUE(request);
        requested.push_back(static_cast<int32_t>(request->values[0]));
        ASSERT_TRUE(WaitFor(
            [&] { return std::count(owner.passed.begin(), owner.passed.end(), msg::kPageComplete) == round + 1; }));
    }
    EXPECT_EQ(requested, (std::vector<int32_t> { -32, 7, 5 }));
    EXPECT_FALSE(session.RequestNextPage());
    Settle();
    EXPECT_EQ(CountReceived(server, msg::kPageRequest), 3u);
}

TEST_F(NetworkSessionTest, EndsAndPingsFromTheServer)
{
    CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
        Login("1 0 30400 0")(m, s);
        if (m[0] == msg::kParticipantReady) {
            s.Reply({ msg::kServerPing });
            s.Reply({ msg::kServerIgnored, 1, 2 });
            s.Reply({ msg::kEndedForInactivity, 1 });
            // Read only after 105 ended the reading of this buffer's rest.
            s.Reply({ msg::kEndMeeting });
        }
        if (m[0] == msg::kPingReply)
            s.Reply({ msg::kEndMeeting });
    });
    UseServer(server);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kPingReply) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return owner.ended >= 1; }));
    Settle();
    // 104 after 105 does not end the meeting a second time.
    EXPECT_EQ(owner.ended, 1);
    EXPECT_TRUE(owner.lastArchived);
    EXPECT_EQ(session.GetDisconnectReason(), kReasonInactivity);
    EXPECT_TRUE(session.IsMeetingClosed());
    EXPECT_TRUE(owner.passed.empty()
        || std::find(owner.passed.begin(), owner.passed.end(), msg::kServerIgnored) == owner.passed.end());

    // When the server then closes the connection the owner still sees 6.
    server.CloseClient();
    ASSERT_TRUE(WaitFor([&] { return owner.lost == 1; }));
    EXPECT_EQ(owner.reasonAtLost, kReasonInactivity);
}

// The host may end the meeting before the server has sent a participant just let in the
// meeting's data (12): the end (104) and the server's close that follows are the meeting's end,
// not a lost connection, whichever comes first.
TEST_F(NetworkSessionTest, AParticipantLetInHearsTheHostEndTheMeetingBeforeItsDataCame)
{
    for (const bool closeAtOnce : { false, true }) {
        CScriptedServer server([closeAtOnce](const Bytes& m, CScriptedServer& s) {
            switch (m[0]) {
            case msg::kClientVersion:
                s.Reply(Text(msg::kClientVersionReply, "1 0 30400 0"));
                break;
            case msg::kJoinMeeting:
                s.Reply(Text(msg::kHostJoinReply, "1 5"));
                break;
            case msg::kParticipantBoardAck:
                // The host ended the meeting first: no 12 for this participant.
                s.Reply({ msg::kEndMeeting });
                if (closeAtOnce)
                    s.CloseClient();
                break;
            default:
                break;
            }
        });
        CSettings own;
        own.ints[u"JoinServerPort"] = server.Port();
        own.strings[u"JoinServer"] = u"localhost";
        CDisplay shown;
        COwner pupil;
        CNetworkSession participant(&own, &shown);
        pupil.session = &participant;
        participant.SetCallback(&pupil);
        std::u16string error;
        ASSERT_TRUE(participant.JoinMeeting(u"M", u"", error));
        ASSERT_TRUE(WaitFor([&] { return pupil.ended > 0 || pupil.lost > 0; })) << closeAtOnce;
        server.CloseClient();
        ASSERT_TRUE(WaitFor([&] { return pupil.lost > 0; })) << closeAtOnce;
        Settle();
        EXPECT_EQ(pupil.ended, 1) << closeAtOnce;
        EXPECT_EQ(pupil.lost, 1) << closeAtOnce;
        EXPECT_EQ(pupil.reasonAtLost, kReasonHostEnded) << closeAtOnce;
        EXPECT_TRUE(shown.messages.empty())
            << closeAtOnce << " " << QString::fromStdU16String(shown.messages.front()).toStdString();
    }
}

// A session that never asks for TLS, so that a silent server is silent to the login itself.
class CPlainSession : public CNetworkSession {
public:
    using CNetworkSession::CNetworkSession;

protected:
    bool IsTlsUsable() override { return false; }
};

TEST_F(NetworkSessionTest, ASilentServerIsTriedOnceOnTheFallbackPortThenGivenUp)
{
    struct Case {
        bool firstAnswers;
        bool fallbackAnswers;
        bool fallbackTried;
        bool loggedOn;
    };
    const Case cases[] = {
        { true, true, false, true },
        { false, true, true, true },
        { false, false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firstAnswers << c.fallbackAnswers);
        CScriptedServer first(c.firstAnswers ? Login("1 0 30400 0") : CScriptedServer::Script());
        CScriptedServer fallback(c.fallbackAnswers ? Login("1 0 30400 0") : CScriptedServer::Script());
        CSettings localSettings;
        CDisplay localDisplay;
        COwner localOwner;
        CPlainSession s(&localSettings, &localDisplay);
        localOwner.session = &s;
        s.SetCallback(&localOwner);
        localSettings.ints[u"JoinServerPort"] = first.Port();
        localSettings.strings[u"JoinServer"] = u"localhost";
        s.SetConnectionWatchdog(150);
        s.SetFallbackPort(fallback.Port());
        std::u16string error;
        ASSERT_TRUE(s.JoinMeeting(u"M", u"", error));
        ASSERT_TRUE(WaitFor([&] {
            return localOwner.lost > 0 || CountReceived(first, msg::kParticipantReady) > 0
                || CountReceived(fallback, msg::kParticipantReady) > 0;
        }));
        EXPECT_EQ(CountReceived(fallback, msg::kClientVersion) > 0, c.fallbackTried);
        EXPECT_EQ(s.IsInMeeting(), c.loggedOn);
        EXPECT_FALSE(s.IsWatchdogRunning()) << "an answered or abandoned connection is not watched";
        if (c.loggedOn) {
            EXPECT_EQ(localOwner.lost, 0);
            EXPECT_TRUE(localDisplay.messages.empty());
        } else {
            EXPECT_EQ(localOwner.lost, 1);
            EXPECT_EQ(localDisplay.messages, std::vector<std::u16string> { LoadMeetingString(IDS_SERVER_UNREACHABLE) });
        }
    }
}

TEST_F(NetworkSessionTest, EmptyMeetingListStillReports)
{
    CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
        Login("1 0 30400 0")(m, s);
        if (m[0] == msg::kListMeetings)
            s.Reply(Text(msg::kMeetingList, "0"));
    });
    std::u16string error;
    ASSERT_TRUE(session.QueryMeetingList(u"127.0.0.1", server.Port(), error));
    ASSERT_TRUE(WaitFor([&] { return owner.lists == 1; }));
    std::vector<SMEETING_INFO> list { { u"stale", 1, 1 } };
    session.CopyMeetingList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(owner.lost, 1);
    // The list query's 100 carries one 0 byte.
    ASSERT_GE(server.received.size(), 2u);
    EXPECT_EQ(server.received[1], (Bytes { msg::kListMeetings, 0 }));
}

TEST_F(NetworkSessionTest, HostileServerBytesNeverCrashTheSession)
{
    std::mt19937 random(7);
    for (int run = 0; run < 30; ++run) {
        Bytes junk(1 + random() % 3000);
        for (auto& b : junk)
            b = static_cast<uint8_t>(random());
        // Seed the junk with frames that look right but hold short or lying
        // records.
        const std::vector<Bytes> odd = {
            { msg::kPageList, 0xFF, 0xFF, 0, 0 },
            { msg::kMeetingList, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', 0, 'a' },
            { msg::kMeetingData },
            { msg::kHostJoinReply, '1' },
            { msg::kPageComplete, 1 },
            { msg::kPageReceiving },
            { msg::kTlsProbeReply },
        };
        const Bytes& pick = odd[random() % odd.size()];
        Bytes frame = BuildNetFrame(pick);
        junk.insert(junk.begin() + static_cast<long>(random() % junk.size()), frame.begin(), frame.end());

        CScriptedServer server([&junk](const Bytes& m, CScriptedServer& s) {
            Login("1 0 30400 0")(m, s);
            if (m[0] == msg::kParticipantReady) {
                s.Raw(junk);
                s.CloseClient();
            }
        });
        CSettings localSettings;
        COwner localOwner;
        CNetworkSession s(&localSettings, nullptr);
        localOwner.session = &s;
        s.SetCallback(&localOwner);
        localSettings.ints[u"JoinServerPort"] = server.Port();
        localSettings.strings[u"JoinServer"] = u"127.0.0.1";
        std::u16string error;
        ASSERT_TRUE(s.JoinMeeting(u"M", u"", error));
        ASSERT_TRUE(WaitFor([&] { return localOwner.lost == 1; })) << run;
        Settle();
        EXPECT_EQ(localOwner.lost, 1) << run;
        EXPECT_FALSE(s.IsInMeeting());
    }
}

TEST_F(NetworkSessionTest, QueueSurvivesASlowServerAndKeepsFramesWhole)
{
    CScriptedServer server(Login("1 0 30400 0"));
    UseServer(server);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 1; }));
    server.SetReading(false);
    const size_t before = server.received.size();

    // Far more than the socket buffers hold: the kernel refuses part of it
    // and the rest waits in the queue for the next write readiness.
    std::vector<Bytes> sent;
    for (int i = 0; i < 600; ++i) {
        Bytes m(8000, static_cast<uint8_t>(i));
        m[0] = 64;
        m[1] = static_cast<uint8_t>(i >> 8);
        m[2] = static_cast<uint8_t>(i);
        ASSERT_TRUE(session.SendMessage(m, true, error));
        sent.push_back(std::move(m));
    }
    ASSERT_TRUE(WaitFor([&] { return session.QueuedBytes() > 0; }));
    server.SetReading(true);
    ASSERT_TRUE(WaitFor([&] {
        server.SetReading(true);
        return server.received.size() == before + sent.size();
    }));
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(server.received[before + i], sent[i]) << i;
    EXPECT_EQ(session.QueuedBytes(), 0u);

    // Messages no receiver keeps are refused, and the connection stays.
    EXPECT_FALSE(session.SendMessage(Bytes(kMaxMessageLength + 1, 64), true, error));
    EXPECT_EQ(error, kSendErrorText);
    EXPECT_TRUE(session.IsInMeeting());
}

TEST_F(NetworkSessionTest, SendsFromTwoThreadsNeverInterleaveFrames)
{
    CScriptedServer server(Login("1 0 30400 0"));
    UseServer(server);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 1; }));
    const size_t before = server.received.size();
    auto message = [](uint8_t who, int i) {
        Bytes m(300 + i, who);
        m[0] = 50;
        return m;
    };
    std::thread worker([&] {
        std::u16string workerError;
        for (int i = 0; i < 200; ++i)
            session.SendMessage(message(1, i), true, workerError);
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(session.SendMessage(message(2, i), true, error));
        if (i % 20 == 0)
            QCoreApplication::processEvents();
    }
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return server.received.size() == before + 400; }));
    int fromWorker = 0;
    for (size_t i = before; i < server.received.size(); ++i) {
        const Bytes& m = server.received[i];
        // Every message arrives whole: one sender's bytes throughout.
        ASSERT_TRUE(std::all_of(m.begin() + 1, m.end(), [&](uint8_t b) { return b == m[1]; }));
        fromWorker += m[1] == 1;
    }
    EXPECT_EQ(fromWorker, 200);
}

TEST_F(NetworkSessionTest, ASendFromAnotherThreadOnALostConnectionHandsTheFailureToTheOwner)
{
    CScriptedServer server(Login("1 0 30400 0"));
    UseServer(server);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 1; }));
    session.Disconnect(); // quietly: no callback yet
    const size_t shownBefore = display.messages.size();

    bool sent = true;
    std::u16string workerError;
    std::thread worker([&] { sent = session.SendMessage(Bytes(10, 50), true, workerError); });
    worker.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(workerError, kLostConnectionText);
    EXPECT_EQ(owner.lost, 0) << "nothing of the owner's may run on the sender's thread";

    ASSERT_TRUE(WaitFor([&] { return owner.lost == 1; }));
    EXPECT_EQ(owner.lostOn, std::this_thread::get_id());
    EXPECT_EQ(display.messages.size(), shownBefore);

    // A failure handed over for a connection that has been replaced since is dropped.
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 2; }));
    session.Disconnect();
    std::thread late([&] { session.SendMessage(Bytes(10, 50), true, workerError); });
    late.join();
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 3; }));
    EXPECT_TRUE(session.IsInMeeting());
    EXPECT_EQ(owner.lost, 1);
}

TEST_F(NetworkSessionTest, NetworkDumpHoldsEveryOutgoingMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CScriptedServer server(Login("1 0 30400 0"));
    UseServer(server);
    const std::string base = dir.filePath("net").toStdString();
    session.EnableNetworkDump(std::u16string(base.begin(), base.end()));
    EXPECT_EQ(session.DumpPath(), base + ".kvnwd");
    display.answer = true; // the server has no TLS: yes, send the password in clear
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"pw", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kParticipantReady) == 1; }));
    session.Disconnect();

    std::ifstream in(session.DumpPath(), std::ios::binary);
    Bytes dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> records;
    for (size_t pos = 0; pos + 8 <= dump.size();) {
        const uint32_t length
            = dump[pos + 4] | dump[pos + 5] << 8 | dump[pos + 6] << 16 | uint32_t(dump[pos + 7]) << 24;
        ASSERT_LE(pos + 8 + length, dump.size());
        records.emplace_back(
            dump.begin() + static_cast<long>(pos + 8), dump.begin() + static_cast<long>(pos + 8 + length));
        pos += 8 + length;
    }
    // Exactly the messages the server got, unframed, in order: the question
    // for TLS (which the scripted server answers itself), then the rest.
    std::vector<Bytes> expected { Bytes { msg::kTlsProbe } };
    expected.insert(expected.end(), server.received.begin(), server.received.end());
    EXPECT_EQ(records, expected);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1], BuildClientVersion());
}

TEST(NetworkSessionText, DumpNamesProxyRequestsAndReplies)
{
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CMeetingTransport::DumpFileName(std::nullopt, 1706709909), "Dump 2024-01-31 14-05-09.kvnwd");
    EXPECT_EQ(CMeetingTransport::DumpFileName(u"/x/net", 0), "/x/net.kvnwd");
    EXPECT_EQ(CMeetingTransport::DumpFileName(u"/x/net.bin", 0), "/x/net.bin");
    unsetenv("TZ");
    tzset();

    const std::string head = "CONNECT board.example:443 HTTP/1.0\r\nUser-Agent: Kavro\r\nHost: board.example\r\n"
                             "Content-Length: 0\r\nPragma: no-cache\r\nProxy-Connection: Keep-Alive\r\n";
    struct RequestCase {
        std::u16string id;
        std::u16string password;
        std::string authorization;
    };
    const RequestCase requests[] = {
        { u"", u"", "" },
        { u"bob", u"", "Proxy-Authorization: Basic Ym9iOg==\r\n" },
        { u"Aladdin", u"open sesame", "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" },
        { u"", u"pw", "Proxy-Authorization: Basic OnB3\r\n" },
    };
    for (const auto& c : requests)
        EXPECT_EQ(CMeetingTransport::BuildProxyConnectRequest(u"board.example", c.id, c.password),
            head + c.authorization + "\r\n");

    struct ReplyCase {
        std::string reply;
        bool found;
        int code;
        std::string status;
    };
    const ReplyCase replies[] = {
        { "HTTP/1.1 200 Connection established\r\n\r\n", true, 200, "200 Connection established" },
        { "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", true, 407,
            "407 Proxy Authentication Required" },
        { "junk HTTP/1.0   502 Bad Gateway", true, 502, "502 Bad Gateway" },
        { "HTTP/1.1\r\n", false, 0, "" },
        { "\xB0\x00\x01\x0D", false, 0, "" },
    };
    for (const auto& c : replies) {
        int code = 0;
        std::string status;
        EXPECT_EQ(CMeetingTransport::ParseProxyReply(c.reply, code, status), c.found) << c.reply;
        if (c.found) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(status, c.status);
        }
    }
}

// A session that tries TLS whatever the platform says, to walk the probe
// steps.
class CTlsWantingSession : public CNetworkSession {
public:
    using CNetworkSession::CNetworkSession;

protected:
    bool IsTlsUsable() override { return true; }
};

// Plays the proxy (answers CONNECT with 200) and then the meeting server.
class CProxyAndServer {
public:
    explicit CProxyAndServer(uint8_t probeAnswer)
        : server(
            [probeAnswer](const Bytes& m, CScriptedServer& s) {
                if (m[0] == msg::kTlsProbe)
                    s.Reply({ msg::kTlsProbeReply, probeAnswer });
                else if (m[0] == msg::kStartTls)
                    s.CloseClient(); // offered, then the handshake fails
                else if (m[0] == msg::kListMeetings)
                    s.Reply(Text(msg::kMeetingList, "0"));
                else
                    Login("1 0 30400 0")(m, s);
            },
            CScriptedServer::EProbe::ToScript)
    {
    }
    void AnswerConnect()
    {
        WaitFor([&] { return server.rawReceived.size() >= 4; });
        server.Raw(Bytes {
            'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '2', '0', '0', ' ', 'O', 'K', '\r', '\n', '\r', '\n' });
    }
    CScriptedServer server;
};

TEST(NetworkSessionTls, ThroughATunnelARefusedProbeGoesOnPlainAndAFailedSwitchEnds)
{
    EnsureApplication();
    for (uint8_t answer : { uint8_t { 0 }, uint8_t { 1 } }) {
        CProxyAndServer peer(answer);
        CSettings settings;
        settings.ints[u"UseProxyServer"] = 1;
        settings.strings[u"ProxyServerAddr"] = u"127.0.0.1";
        settings.ints[u"ProxyServerPort"] = peer.server.Port();
        COwner owner;
        CTlsWantingSession session(&settings, nullptr);
        owner.session = &session;
        session.SetCallback(&owner);
        std::u16string error;
        ASSERT_TRUE(session.QueryMeetingList(u"meet.example", 80, error));
        peer.AnswerConnect();
        ASSERT_TRUE(WaitFor([&] { return owner.lists == 1 || owner.lost > 0; })) << int(answer);
        EXPECT_EQ(owner.lists, answer ? 0 : 1) << int(answer);
        EXPECT_EQ(owner.lost, 1) << int(answer); // a list ends its connection too
        // The CONNECT names port 443; then the probe. A server that offers
        // TLS gets the switch (176), and once that fails nothing follows in
        // clear.
        const std::string raw(peer.server.rawReceived.begin(), peer.server.rawReceived.end());
        EXPECT_EQ(raw.rfind("CONNECT meet.example:443 HTTP/1.0\r\n", 0), 0u);
        std::vector<uint8_t> types;
        for (const auto& m : peer.server.received)
            types.push_back(m[0]);
        std::vector<uint8_t> expected { msg::kTlsProbe };
        if (answer)
            expected.push_back(msg::kStartTls);
        else
            expected.insert(expected.end(), { msg::kClientVersion, msg::kListMeetings });
        EXPECT_EQ(types, expected) << int(answer);
    }
}

// Through a proxy the tunnel asks for the server's own port (a server on the usual port 80 on the
// TLS port), and a proxy that refuses the tunnel is said to have refused that server and port.
TEST(NetworkSessionProxy, TheTunnelAsksForTheServersOwnPortAndARefusalNamesIt)
{
    EnsureApplication();
    const struct {
        unsigned port;
        unsigned asked;
    } cases[] = { { 5150, 5150 }, { 443, 443 }, { 80, 443 } };
    for (const auto& c : cases) {
        CProxyAndServer proxy(0);
        CSettings settings;
        settings.ints[u"UseProxyServer"] = 1;
        settings.strings[u"ProxyServerAddr"] = u"127.0.0.1";
        settings.ints[u"ProxyServerPort"] = proxy.server.Port();
        CDisplay display;
        COwner owner;
        CTlsWantingSession session(&settings, &display);
        owner.session = &session;
        session.SetCallback(&owner);
        std::u16string error;
        ASSERT_TRUE(session.QueryMeetingList(u"meet.example", c.port, error)) << c.port;
        const auto raw = [&] { return std::string(proxy.server.rawReceived.begin(), proxy.server.rawReceived.end()); };
        ASSERT_TRUE(WaitFor([&] { return raw().find("\r\n\r\n") != std::string::npos; })) << c.port;
        EXPECT_EQ(raw().rfind("CONNECT meet.example:" + std::to_string(c.asked) + " HTTP/1.0\r\n", 0), 0u) << raw();
        const std::string refusal = "HTTP/1.0 403 Access violation\r\n\r\n";
        proxy.server.Raw(Bytes(refusal.begin(), refusal.end()));
        ASSERT_TRUE(WaitFor([&] { return owner.lost > 0; })) << c.port;
        ASSERT_EQ(display.messages.size(), 1u) << c.port;
        EXPECT_EQ(display.messages[0],
            CMeetingTransport::ProxyRefusalText(u"meet.example", c.asked, u"403 Access violation"));
        EXPECT_NE(display.messages[0].find(u"meet.example on port " + QString::number(c.asked).toStdU16String()),
            std::u16string::npos);
    }
}

TEST(NetworkSessionTls, EveryPortAsksForTlsAndAServerWithoutItGoesOnInClearOnTheSameConnection)
{
    EnsureApplication();
    CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
        Login("1 0 30400 0")(m, s);
        if (m[0] == msg::kListMeetings)
            s.Reply(Text(msg::kMeetingList, "0"));
    });
    COwner owner;
    CTlsWantingSession session(nullptr, nullptr);
    owner.session = &session;
    session.SetCallback(&owner);
    std::u16string error;
    ASSERT_TRUE(session.QueryMeetingList(u"127.0.0.1", server.Port(), error));
    ASSERT_TRUE(WaitFor([&] { return owner.lists == 1 || owner.lost > 0; }));
    EXPECT_EQ(owner.lists, 1);
    // The question came first; after its "no" the login followed on the
    // same connection, not on a second one.
    EXPECT_EQ(server.probes, 1);
    EXPECT_EQ(server.connections, 1);
    ASSERT_FALSE(server.received.empty());
    EXPECT_EQ(server.received[0], BuildClientVersion());
}

// A server on a port other than 80 that offers TLS or not; the switch, once
// asked for, fails (it has no certificate).
class CProbeAnsweringServer {
public:
    CProbeAnsweringServer()
        : server(
            [this](const Bytes& m, CScriptedServer& s) {
                if (m[0] == msg::kTlsProbe)
                    s.Reply({ msg::kTlsProbeReply, offers });
                else if (m[0] == msg::kStartTls)
                    s.CloseClient();
                else if (m[0] == msg::kListMeetings)
                    s.Reply(Text(msg::kMeetingList, "0"));
                else
                    Login("1 0 30400 0")(m, s);
            },
            CScriptedServer::EProbe::ToScript)
    {
    }
    size_t ClearTextLogins() const
    {
        return std::count_if(
            server.received.begin(), server.received.end(), [](const Bytes& m) { return m[0] == msg::kClientVersion; });
    }
    uint8_t offers = 0;
    CScriptedServer server;
};

TEST(NetworkSessionTls, AServerHeldToTlsIsLeftRatherThanHeardInClearText)
{
    EnsureApplication();
    struct Case {
        const char* what;
        bool offeredBefore; // a first connection saw the server offer TLS
        bool required; // "RequireSecureConnection"
        bool held;
    };
    const Case cases[] = {
        { "never offered, not required", false, false, false },
        { "offered once before", true, false, true },
        { "every server must be secure", false, true, true },
    };
    for (const auto& c : cases) {
        CProbeAnsweringServer peer;
        CSettings settings;
        if (c.required)
            settings.ints[u"RequireSecureConnection"] = 1;
        const std::u16string key = u"127.0.0.1:" + QString::number(peer.server.Port()).toStdU16String();
        if (c.offeredBefore) {
            peer.offers = 1;
            COwner first;
            CTlsWantingSession session(&settings, nullptr);
            first.session = &session;
            session.SetCallback(&first);
            std::u16string error;
            ASSERT_TRUE(session.QueryMeetingList(u"127.0.0.1", peer.server.Port(), error)) << c.what;
            ASSERT_TRUE(WaitFor([&] { return first.lost > 0; })) << c.what;
            EXPECT_EQ(settings.written[u"Secure Servers/" + key], 1) << c.what;
            peer.offers = 0; // now a man in the middle says "no TLS here"
        }
        CDisplay display;
        COwner owner;
        CTlsWantingSession session(&settings, &display);
        owner.session = &session;
        session.SetCallback(&owner);
        std::u16string error;
        ASSERT_TRUE(session.QueryMeetingList(u"127.0.0.1", peer.server.Port(), error)) << c.what;
        ASSERT_TRUE(WaitFor([&] { return owner.lists > 0 || owner.lost > 0; })) << c.what;
        EXPECT_EQ(owner.lists, c.held ? 0 : 1) << c.what;
        EXPECT_EQ(peer.ClearTextLogins(), c.held ? 0u : 1u) << c.what;
        const bool explained = std::any_of(display.messages.begin(), display.messages.end(),
            [](const std::u16string& t) { return t.find(u"secure connection") != t.npos; });
        EXPECT_EQ(explained, c.held) << c.what;
    }
}

// A list query to 127.0.0.1: directly to `direct` on its own port, or through a proxy that plays
// the server at `port`; the server answers the TLS probe with `offers` (a switch asked for fails).
struct SReached {
    bool loggedIn = false;
    size_t clearTextLogins = 0;
};

SReached ReachServer(
    CSettings& settings, CProbeAnsweringServer* direct, unsigned port, uint8_t offers, bool thisPc = false)
{
    SReached reached;
    COwner owner;
    CDisplay display;
    CTlsWantingSession session(&settings, &display);
    owner.session = &session;
    session.SetCallback(&owner);
    std::u16string error;
    const auto logins = [](const CScriptedServer& server) {
        return static_cast<size_t>(std::count_if(server.received.begin(), server.received.end(),
            [](const Bytes& m) { return m[0] == msg::kClientVersion; }));
    };
    if (!direct) {
        CProxyAndServer peer(offers);
        settings.ints[u"UseProxyServer"] = 1;
        settings.strings[u"ProxyServerAddr"] = u"127.0.0.1";
        settings.ints[u"ProxyServerPort"] = peer.server.Port();
        if (!session.QueryMeetingList(u"127.0.0.1", port, error))
            return reached;
        peer.AnswerConnect();
        WaitFor([&] { return owner.lists > 0 || owner.lost > 0; });
        settings.ints[u"UseProxyServer"] = 0;
        reached.clearTextLogins = logins(peer.server);
    } else {
        direct->offers = offers;
        const size_t before = direct->ClearTextLogins();
        // The archive of "This PC" is reached as a join's server is.
        settings.strings[u"JoinServer"] = u"127.0.0.1";
        settings.strings[u"JoinServerDesc"] = thisPc ? LoadMeetingString(IDS_THIS_PC) : u"Lab";
        settings.ints[thisPc ? u"LocalServerPort" : u"JoinServerPort"] = direct->server.Port();
        if (!session.ConnectToServer(error, false))
            return reached;
        WaitFor([&] { return session.IsServerInfoReceived() || owner.lost > 0; });
        reached.loggedIn = session.IsServerInfoReceived();
        reached.clearTextLogins = direct->ClearTextLogins() - before;
        return reached;
    }
    reached.loggedIn = owner.lists > 0;
    return reached;
}

// A server that once offered TLS is held to it by its address and port, whatever road reaches it
// later: directly, or through a proxy's tunnel. Another port of the same address may be another
// server. An older entry of the name alone still holds the server on the usual port.
TEST(NetworkSessionTls, AServerIsHeldToTlsByItsAddressAndPortOnEveryRoad)
{
    EnsureApplication();
    enum ERoad { kDirect, kOtherServer, kProxy, kProxyOnPort80 };
    enum EOlder { kNone, kName, kNameAndPort }; // an entry an older program wrote
    struct Case {
        const char* what;
        EOlder older;
        std::optional<ERoad> offeredOn; // where it offered TLS first; none: never
        ERoad later;
        bool held;
    };
    const Case cases[] = {
        { "offered directly, later through a proxy", kNone, kDirect, kProxy, true },
        { "offered through a proxy, later directly", kNone, kProxy, kDirect, true },
        { "offered directly, later another server on another port", kNone, kDirect, kOtherServer, false },
        { "never offered, through a proxy", kNone, std::nullopt, kProxy, false },
        { "an older entry of its name, on the usual port", kName, std::nullopt, kProxyOnPort80, true },
        { "an older entry of its name, on a port of its own", kName, std::nullopt, kDirect, false },
        { "an older entry of its address and port", kNameAndPort, std::nullopt, kDirect, true },
    };
    for (const auto& c : cases) {
        CProbeAnsweringServer server;
        CProbeAnsweringServer other;
        const std::u16string port = QString::number(server.server.Port()).toStdU16String();
        CSettings settings;
        if (c.older == kName)
            settings.ints[u"127.0.0.1"] = 1;
        if (c.older == kNameAndPort)
            settings.ints[u"127.0.0.1:" + port] = 1;
        const auto reach = [&](ERoad road, uint8_t offers) {
            switch (road) {
            case kDirect:
                return ReachServer(settings, &server, 0, offers);
            case kOtherServer:
                return ReachServer(settings, &other, 0, offers);
            case kProxy:
                return ReachServer(settings, nullptr, server.server.Port(), offers);
            case kProxyOnPort80:
                break;
            }
            return ReachServer(settings, nullptr, 80, offers);
        };
        if (c.offeredOn) {
            const SReached first = reach(*c.offeredOn, 1);
            EXPECT_EQ(first.clearTextLogins, 0u) << c.what;
            EXPECT_EQ(settings.written[u"Secure Servers/127.0.0.1:" + port], 1) << c.what;
            EXPECT_EQ(settings.written.count(u"Secure Servers/127.0.0.1"), 0u) << c.what << ": by its port too";
        }
        // Now something answers for the server that it has no TLS.
        const SReached later = reach(c.later, 0);
        EXPECT_EQ(later.loggedIn, !c.held) << c.what;
        EXPECT_EQ(later.clearTextLogins, c.held ? 0u : 1u) << c.what;
    }
}

// The meeting server this computer starts ("This PC", always 127.0.0.1) is none of the servers
// remembered for TLS, whatever they were reached as: it is neither held to their TLS nor
// remembered itself.
TEST(NetworkSessionTls, TheServerThisComputerStartsIsNeverTakenForARememberedOne)
{
    EnsureApplication();
    CProbeAnsweringServer local;
    const std::u16string port = QString::number(local.server.Port()).toStdU16String();
    CSettings settings;
    // A TLS meeting on a server reached as 127.0.0.1, remembered by an older program and by this one.
    settings.ints[u"127.0.0.1"] = 1;
    settings.ints[u"127.0.0.1:" + port] = 1;
    const SReached plain = ReachServer(settings, &local, 0, 0, true);
    EXPECT_TRUE(plain.loggedIn);
    EXPECT_EQ(plain.clearTextLogins, 1u);
    settings.ints.clear();
    ReachServer(settings, &local, 0, 1, true);
    EXPECT_TRUE(settings.written.empty()) << "its offer is not remembered";
}

TEST_F(NetworkSessionTest, AMeetingPasswordGoesInClearTextOnlyAfterTheQuestionIsAnsweredYes)
{
    CScriptedServer server(Login("1 0 30400 0"));
    UseServer(server);
    struct Case {
        const char* what;
        std::u16string password;
        bool answer;
        bool asked;
        bool sent;
    };
    const Case cases[] = {
        { "no password", u"", false, false, true },
        { "password, yes", u"secret", true, true, true },
        { "password, no", u"secret", false, true, false },
    };
    for (const auto& c : cases) {
        display.questions.clear();
        display.security.clear();
        display.answer = c.answer;
        const int lostBefore = owner.lost;
        const size_t joinsBefore = CountReceived(server, msg::kJoinMeeting);
        std::u16string error;
        ASSERT_TRUE(session.JoinMeeting(u"M", c.password, error)) << c.what;
        ASSERT_TRUE(WaitFor([&] {
            return CountReceived(server, msg::kJoinMeeting) > joinsBefore || owner.lost > lostBefore;
        })) << c.what;
        EXPECT_EQ(display.questions.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(display.security, std::vector<bool> { false }) << c.what; // shown as not secure
        EXPECT_EQ(CountReceived(server, msg::kJoinMeeting), joinsBefore + (c.sent ? 1 : 0)) << c.what;
        if (c.sent) {
            const auto join = std::find_if(server.received.rbegin(), server.received.rend(),
                [](const Bytes& m) { return m[0] == msg::kJoinMeeting; });
            const auto parsed = SNetMsgJoin::Parse(*join);
            ASSERT_TRUE(parsed) << c.what;
            EXPECT_EQ(parsed->password, c.password) << c.what;
        } else {
            EXPECT_FALSE(session.IsOpen()) << c.what;
        }
        session.EndSession();
        WaitFor([&] { return owner.lost > lostBefore; });
    }
}

} // namespace

TEST_F(NetworkSessionTest, ALoggedInSessionTellsTheServerItIsThereWhileItWaits)
{
    // The server logs the session in and leaves its join unanswered, as it stays while the
    // person answers a question between requests: the session's keep-alives go on meanwhile,
    // so a server that closes silent connections outside meetings keeps this one.
    CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
        if (m[0] == msg::kClientVersion)
            s.Reply(Text(msg::kClientVersionReply, "1 0 30400 0"));
    });
    UseServer(server);
    session.SetKeepAliveInterval(20);
    std::u16string error;
    ASSERT_TRUE(session.JoinMeeting(u"M", u"", error));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(server, msg::kKeepAlive) >= 3; }));
    // None before the login.
    ASSERT_FALSE(server.received.empty());
    EXPECT_EQ(server.received.front()[0], msg::kClientVersion);
}
