// What a member of a meeting, or a stranger, can make the server do beyond its role.

#include "ServerTestClient.h"

#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "outside/meetingserver/DiscoveryResponder.h"
#include "outside/meetingserver/MeetingServer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace kavro::meetingserver;
using namespace kavro::meetingserver::test;
namespace msg = kavro::meetings::msg;

namespace {

// A meeting "m" with its host and two participants, everyone past the history.
struct SDoorsMeeting {
    explicit SDoorsMeeting(SServerOptions options = {})
        : server(std::move(options))
    {
        server.Listen();
        host = Enter(msg::kHostMeeting, u"host");
        first = Enter(msg::kJoinMeeting, u"first");
        second = Enter(msg::kJoinMeeting, u"second");
    }
    std::unique_ptr<CTestClient> Enter(uint8_t how, const std::u16string& name)
    {
        auto client = std::make_unique<CTestClient>(server.Port());
        client->Send(how == msg::kHostMeeting ? HostMessage(u"m") : JoinMessage(u"m"));
        client->Send(UserInfoMessage(name));
        client->Send({ msg::kParticipantReady });
        EXPECT_TRUE(WaitUntil([&] { return client->Got(msg::kMeetingConnected); }));
        return client;
    }

    CMeetingServer server;
    std::unique_ptr<CTestClient> host, first, second;
};

Bytes ChatToAll(const std::u16string& text)
{
    kavro::meetings::SNetMsg88 chat;
    chat.text = text;
    return chat.Build();
}

bool Connected(const CTestClient& client) { return client.socket.state() == QAbstractSocket::ConnectedState; }

} // namespace

TEST(MeetingServerDoors, WhatOnlyAServerSaysIsNeverPassedOnFromAMember)
{
    // Each of these, relayed, would be obeyed by the others: 13 and 105 end their meeting, 101
    // drops their connection, 99 changes their id, 3 removes a member, 12 their board, 43/44
    // and 129 their download.
    const std::vector<Bytes> forgeries = {
        { msg::kParticipantLeft, 0, 1 },
        { msg::kMeetingData, '9', ' ', '9', 0 },
        { msg::kMeetingEnded },
        { msg::kInitialDownload, '5', 0 },
        { msg::kMeetingConnected },
        { msg::kHostJoinReply, '1', ' ', '1', 0 },
        { msg::kMeetingList, 0, 0 },
        { msg::kClientVersionReply, '1', 0 },
        { msg::kEndedForInactivity, 1 },
        { msg::kServerIgnored },
        { msg::kServerPing },
        { msg::kPageList, 0, 0 },
        { msg::kPageNotPending, 0, 0, 0, 1 },
        { msg::kPageReceiving, 0, 0, 0, 1 },
        { msg::kPageComplete, 0, 0, 0, 1 },
        { msg::kServerIgnored2 },
        { msg::kTlsProbeReply, 1 },
    };
    SDoorsMeeting meeting;
    struct SCase {
        const char* sender;
        CTestClient* from;
        std::vector<CTestClient*> others;
    };
    const SCase cases[] = {
        { "a participant", meeting.first.get(), { meeting.host.get(), meeting.second.get() } },
        { "the host", meeting.host.get(), { meeting.first.get(), meeting.second.get() } },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.sender);
        std::vector<size_t> before;
        for (CTestClient* other : c.others)
            before.push_back(other->received.size());
        for (const Bytes& forged : forgeries)
            c.from->Send(forged);
        // Messages are relayed in order: once this line is in, any forgery would be too.
        c.from->Send(ChatToAll(u"after"));
        for (size_t i = 0; i < c.others.size(); ++i) {
            CTestClient& other = *c.others[i];
            ASSERT_TRUE(WaitUntil([&] { return other.Count(msg::kChat) > 0 || !Connected(other); }));
            EXPECT_TRUE(Connected(other));
            for (size_t at = before[i]; at < other.received.size(); ++at)
                EXPECT_EQ(other.received[at][0], msg::kChat) << "type " << int(other.received[at][0]) << " passed on";
            other.received.clear();
        }
    }
    EXPECT_EQ(meeting.server.MeetingCount(), 1u);
}

namespace {

// The next answer (99's two numbers) to a request; empty when none came.
std::vector<long> Answer(CTestClient& client, const Bytes& request)
{
    const size_t before = client.Count(msg::kHostJoinReply);
    client.Send(request);
    if (!WaitUntil([&] { return client.Count(msg::kHostJoinReply) > before; }))
        return {};
    for (auto it = client.received.rbegin(); it != client.received.rend(); ++it)
        if ((*it)[0] == msg::kHostJoinReply)
            return kavro::meetings::ParseNumberText(*it, 2);
    return {};
}

std::vector<long> JoinAnswer(CTestClient& client, const std::u16string& password)
{
    return Answer(client, JoinMessage(u"locked", password));
}

// Joins from one address, as the capture program makes them (each a connection of its own, and
// a script as many on one connection as it may): the answers.
std::vector<std::vector<long>> JoinsFrom(uint16_t port, const char* address, const std::vector<Bytes>& joins,
    int perConnection = SServerOptions {}.maxClientJoinFailures - 1)
{
    std::vector<std::vector<long>> answers;
    std::unique_ptr<CTestClient> client;
    for (size_t i = 0; i < joins.size(); ++i) {
        if (i % static_cast<size_t>(perConnection) == 0)
            client = std::make_unique<CTestClient>(port, QHostAddress(address));
        answers.push_back(Answer(*client, joins[i]));
    }
    return answers;
}

std::vector<Bytes> Guesses(int n, const std::u16string& name = u"locked")
{
    std::vector<Bytes> joins;
    for (int i = 0; i < n; ++i)
        joins.push_back(JoinMessage(name, u"guess" + QString::number(i).toStdU16String()));
    return joins;
}

} // namespace

TEST(MeetingServerDoors, OnePupilsTypingLocksNoClassmateOutBehindTheirSharedAddress)
{
    CMeetingServer server(SServerOptions {});
    ASSERT_TRUE(server.Listen());
    CTestClient host(server.Port());
    kavro::meetings::SNetMsgHost lesson;
    lesson.meetingName = u"locked";
    lesson.password = u"s3cret";
    ASSERT_EQ(Answer(host, lesson.Build()), (std::vector<long> { 1, 1 }));
    // One pupil types a wrong password again and again on one connection, until the server
    // closes it; ten classmates each type it wrong once.
    const int slips = SServerOptions {}.maxClientJoinFailures;
    CTestClient typist(server.Port(), QHostAddress("127.0.0.2"));
    for (int i = 0; i < slips; ++i)
        typist.Send(JoinMessage(u"locked", u"s3crte"));
    EXPECT_TRUE(WaitUntil([&] { return !Connected(typist); }));
    for (const std::vector<long>& answer : JoinsFrom(server.Port(), "127.0.0.2", Guesses(10), 1))
        EXPECT_EQ(answer, (std::vector<long> { 0, 2 }));
    // The class's next pupil joins.
    CTestClient pupil(server.Port(), QHostAddress("127.0.0.2"));
    EXPECT_EQ(JoinAnswer(pupil, u"s3cret").at(0), 1);
}

TEST(MeetingServerDoors, ASweepOfPasswordsOrNamesFromOneAddressIsStopped)
{
    const std::vector<long> refused { 0, 2 };
    SServerOptions options;
    options.maxJoinFailures = 12;
    options.maxAddressJoinFailures = 20;
    struct SCase {
        const char* what;
        std::vector<Bytes> sweep;
        std::chrono::milliseconds lockout;
        bool rightAfterwards;
    };
    std::vector<Bytes> names;
    for (int i = 0; i < options.maxAddressJoinFailures; ++i)
        names.push_back(JoinMessage(u"maybe " + QString::number(i).toStdU16String(), u"s3cret"));
    const SCase cases[] = {
        { "fewer guesses than the address may make", Guesses(options.maxJoinFailures - 1), std::chrono::minutes(1),
            true },
        { "a sweep of the password: even the right one is refused from there", Guesses(options.maxJoinFailures),
            std::chrono::minutes(1), false },
        { "a sweep of names: the running meeting is refused from there", names, std::chrono::minutes(1), false },
        { "once the lock-out passed, the right password joins", Guesses(options.maxJoinFailures),
            std::chrono::milliseconds(0), true },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        options.joinLockout = c.lockout;
        CMeetingServer server(options);
        ASSERT_TRUE(server.Listen());
        CTestClient host(server.Port());
        kavro::meetings::SNetMsgHost meeting;
        meeting.meetingName = u"locked";
        meeting.password = u"s3cret";
        ASSERT_EQ(Answer(host, meeting.Build()), (std::vector<long> { 1, 1 }));

        for (const std::vector<long>& answer : JoinsFrom(server.Port(), "127.0.0.3", c.sweep))
            ASSERT_EQ(answer.at(0), 0);
        CTestClient after(server.Port(), QHostAddress("127.0.0.3"));
        EXPECT_EQ(JoinAnswer(after, u"s3cret"), (c.rightAfterwards ? std::vector<long> { 1, 2 } : refused));
        // Another computer is not locked out by the sweep.
        CTestClient other(server.Port(), QHostAddress("127.0.0.4"));
        EXPECT_EQ(JoinAnswer(other, u"s3cret").at(0), 1);
    }
}

TEST(MeetingServerDoors, AConnectionThatKeepsGuessingMeetingPasswordsIsClosed)
{
    SServerOptions options;
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    CTestClient host(server.Port());
    ASSERT_EQ(Answer(host, HostMessage(u"locked")), (std::vector<long> { 1, 1 }));
    CTestClient guesser(server.Port());
    for (int i = 0; i < options.maxClientJoinFailures; ++i)
        guesser.Send(JoinMessage(u"locked", u"guess"));
    ASSERT_TRUE(WaitUntil([&] { return !Connected(guesser); }));
    EXPECT_LE(guesser.Count(msg::kHostJoinReply), static_cast<size_t>(options.maxClientJoinFailures));
    EXPECT_TRUE(Connected(host));
}

namespace {

using Chat = kavro::meetings::SNetMsg88;

Bytes ChatLine(const std::u16string& text, uint16_t sender, uint16_t addressee = Chat::kToAll, uint8_t flags = 0)
{
    Chat chat;
    chat.text = text;
    chat.sender = sender;
    chat.addressee = addressee;
    chat.flags = flags;
    return chat.Build();
}

// The chat lines a client got, in order.
std::vector<Chat> Lines(const CTestClient& client)
{
    std::vector<Chat> lines;
    for (const Bytes& m : client.received)
        if (m[0] == msg::kChat)
            if (auto line = Chat::Parse(m))
                lines.push_back(*line);
    return lines;
}

std::vector<std::u16string> Texts(const CTestClient& client)
{
    std::vector<std::u16string> texts;
    for (const Chat& line : Lines(client))
        texts.push_back(line.text);
    return texts;
}

// Sends a document message all the others get after whatever the sender sent before it.
bool Through(CTestClient& from, std::initializer_list<CTestClient*> others, uint8_t serial)
{
    const Bytes marker { 16, serial };
    from.Send(marker);
    return WaitUntil([&] {
        for (CTestClient* other : others)
            if (std::find(other->received.begin(), other->received.end(), marker) == other->received.end())
                return false;
        return true;
    });
}

} // namespace

TEST(MeetingServerDoors, AChatLineShowsItsRealSenderReachesOnlyItsAddresseeAndOnlyTheHostTurnsTheChatOff)
{
    SDoorsMeeting meeting;
    CTestClient& host = *meeting.host;
    CTestClient& first = *meeting.first;
    CTestClient& second = *meeting.second;
    const uint16_t hostId = 1, firstId = 2, secondId = 3;

    // A line that claims to be the host's shows under its real sender.
    first.Send(ChatLine(u"I am the teacher", hostId));
    ASSERT_TRUE(Through(first, { &host, &second }, 1));
    for (CTestClient* other : { &host, &second }) {
        ASSERT_EQ(Lines(*other).size(), 1u);
        EXPECT_EQ(Lines(*other)[0].sender, firstId);
    }

    // A line to one person reaches that person, not the others nor a late joiner.
    first.Send(ChatLine(u"just for you", firstId, secondId));
    ASSERT_TRUE(Through(first, { &host, &second }, 2));
    EXPECT_EQ(Texts(second), (std::vector<std::u16string> { u"I am the teacher", u"just for you" }));
    EXPECT_EQ(Texts(host), (std::vector<std::u16string> { u"I am the teacher" }));
    auto late = meeting.Enter(msg::kJoinMeeting, u"late");
    EXPECT_EQ(Texts(*late), (std::vector<std::u16string> { u"I am the teacher" }));

    // A participant cannot turn the chat off for everyone...
    first.Send(ChatLine(u"", firstId, Chat::kToAll, Chat::kChatDisabled));
    first.Send(ChatLine(u"still on", firstId));
    ASSERT_TRUE(Through(first, { &host, &second }, 3));
    EXPECT_EQ(Lines(host).size(), 2u);
    EXPECT_EQ(Lines(host).back().text, u"still on");

    // ...the host can, and then the participants' lines go nowhere until it is on again.
    host.Send(ChatLine(u"", hostId, Chat::kToAll, Chat::kChatDisabled));
    ASSERT_TRUE(Through(host, { &first, &second }, 4));
    EXPECT_EQ(Lines(second).back().flags & Chat::kChatDisabled, Chat::kChatDisabled);
    first.Send(ChatLine(u"while off", firstId));
    ASSERT_TRUE(Through(first, { &host, &second }, 5));
    host.Send(ChatLine(u"", hostId, Chat::kToAll, Chat::kChatEnabled));
    ASSERT_TRUE(Through(host, { &first, &second }, 6));
    first.Send(ChatLine(u"on again", firstId));
    ASSERT_TRUE(Through(first, { &host, &second }, 7));
    EXPECT_EQ(Texts(host), (std::vector<std::u16string> { u"I am the teacher", u"still on", u"on again" }));
}

TEST(MeetingServerDoors, ParticipantsThatStopReadingTogetherHoldNoMoreThanTheServersLimit)
{
    // Each stays far below the limit of one client; together they pass the server's.
    SServerOptions options;
    options.backlogShare = 1u << 20;
    options.backlogTotalLimit = 3u << 20;
    SDoorsMeeting meeting(options);
    std::vector<std::unique_ptr<CTestClient>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(meeting.Enter(msg::kJoinMeeting, u"stalled"));
        stalled.back()->ReadAtMost(stalled.back()->received.size());
        stalled.back()->socket.setReadBufferSize(64 << 10); // and its socket takes no more either
    }
    ASSERT_EQ(meeting.server.ConnectionCount(), 7u);
    // 32 MB: more than the sockets' own buffers take for each stalled participant.
    size_t sent = 0;
    for (uint32_t i = 0; i < 4000; ++i, ++sent) {
        Bytes message(8000, uint8_t(i));
        message[0] = 16;
        meeting.host->Send(message);
        if (i % 500 == 499) {
            ASSERT_TRUE(Through(*meeting.host, { meeting.first.get(), meeting.second.get() }, uint8_t(i / 500)));
        }
    }
    ASSERT_TRUE(Through(*meeting.host, { meeting.first.get(), meeting.second.get() }, 0xFF));
    // The server's side of each stalled connection is closed (theirs hears it only once they read).
    EXPECT_TRUE(WaitUntil([&] { return meeting.server.ConnectionCount() == 3; }))
        << "stalled participants were kept, holding what was sent for them";
    EXPECT_LE(meeting.server.QueuedBytes(), options.backlogTotalLimit + options.backlogShare);
    // Those who read got everything and are still there.
    for (CTestClient* reader : { meeting.first.get(), meeting.second.get() }) {
        EXPECT_TRUE(Connected(*reader));
        EXPECT_EQ(reader->Count(16), sent + 9);
    }
}

namespace {

// A searcher at one loopback address; counts the answers it got.
struct SSearcher {
    explicit SSearcher(const char* address) { socket.bind(QHostAddress(QString::fromLatin1(address)), 0); }
    void Ask(uint16_t port, int times)
    {
        for (int i = 0; i < times; ++i)
            socket.writeDatagram(QByteArray("ARE_U_KAVRO_SERVER"), QHostAddress::LocalHost, port);
    }
    // Answers waiting now (all sent before the last one another searcher waited for).
    int Take()
    {
        int n = 0;
        while (socket.hasPendingDatagrams())
            n += socket.receiveDatagram().data().startsWith("Kavro Server=") ? 1 : 0;
        return n;
    }
    QUdpSocket socket;
};

} // namespace

TEST(MeetingServerDoors, ForgedSearchesGetFewAnswersSoTheServerCannotBeTurnedOnAnotherComputer)
{
    using Clock = CDiscoveryResponder::Clock;
    Clock::time_point now = Clock::now();
    CDiscoveryResponder responder(QString(200, u'x'), 4242);
    responder.SetClock([&] { return now; });
    ASSERT_TRUE(responder.Listen(QHostAddress::LocalHost, 0));
    const uint16_t port = responder.Port();
    // Each round: probes from one address, then one from another, whose answer shows the
    // responder has taken them all.
    int marker = 0;
    auto round = [&](SSearcher& from, int probes) {
        from.Ask(port, probes);
        SSearcher last(("127.0.1." + std::to_string(++marker)).c_str());
        last.Ask(port, 1);
        EXPECT_TRUE(WaitUntil([&] { return last.socket.hasPendingDatagrams(); }));
        return from.Take();
    };
    SSearcher victim("127.0.0.2");
    EXPECT_EQ(round(victim, 20), 8) << "a burst to one address";
    EXPECT_EQ(round(victim, 5), 0) << "nothing more at once";
    now += std::chrono::seconds(1);
    EXPECT_EQ(round(victim, 5), 2) << "two a second after it";

    // Many addresses together get no more than the answers of a second in all: 100, less the
    // victim's 2 and the last marker's of this second. The responder takes the probes waiting
    // in one go, so all of them are answered or not before the clock moves again.
    std::vector<std::unique_ptr<SSearcher>> many;
    for (int i = 3; i < 18; ++i)
        many.push_back(std::make_unique<SSearcher>(("127.0.0." + std::to_string(i)).c_str()));
    for (auto& searcher : many)
        searcher->Ask(port, 8);
    int answered = 0;
    auto take = [&] {
        for (auto& searcher : many)
            answered += searcher->Take();
        return answered;
    };
    ASSERT_TRUE(WaitUntil([&] { return take() >= 97; }));
    now += std::chrono::seconds(1);
    SSearcher last("127.0.2.1");
    last.Ask(port, 1);
    ASSERT_TRUE(WaitUntil([&] { return last.socket.hasPendingDatagrams(); }));
    EXPECT_EQ(take(), 97);
}

TEST(MeetingServerDoors, OnlyTheHostsRecordCarriesTheHostsMark)
{
    using Info = kavro::meetings::SNetMsgUserInfo;
    SDoorsMeeting meeting;
    auto claim = [](const std::u16string& name, bool host) {
        Info info;
        info.name = name;
        info.address = u"Room 4";
        info.host = host;
        return info.Build();
    };
    // A participant claims the mark; the host leaves it out of its record.
    meeting.first->Send(claim(u"first", true));
    meeting.host->Send(claim(u"host", false));
    auto marks = [](const CTestClient& client) {
        std::map<uint16_t, bool> host;
        for (const Bytes& m : client.received)
            if (m[0] == msg::kUserInfo)
                if (auto info = Info::Parse(m))
                    host[info->userId] = info->host;
        return host;
    };
    ASSERT_TRUE(WaitUntil([&] {
        return std::count_if(meeting.second->received.begin(), meeting.second->received.end(), [](const Bytes& m) {
            return m[0] == msg::kUserInfo;
        }) >= 4;
    }));
    EXPECT_EQ(marks(*meeting.second), (std::map<uint16_t, bool> { { 1, true }, { 2, false } }));
    // A newcomer is told the same.
    auto late = meeting.Enter(msg::kJoinMeeting, u"late");
    EXPECT_EQ(marks(*late), (std::map<uint16_t, bool> { { 1, true }, { 2, false }, { 3, false } }));
}

namespace {

Bytes ShapeOf(uint32_t objectId, uint8_t type = msg::kShapeNew)
{
    kavro::meetings::SNetMsg16 shape;
    shape.type = type;
    shape.objectId = objectId;
    shape.pageId = 0x00010001;
    return shape.Build();
}

Bytes PointerOf(uint32_t userId)
{
    kavro::meetings::SNetMsg147 pointer;
    pointer.userId = userId;
    pointer.pointerKind = 1;
    return pointer.Build();
}

Bytes Deleting(std::vector<uint32_t> objectIds)
{
    kavro::meetings::SNetMsgObjectsDeleted deleted;
    deleted.pageId = 0x00010001;
    deleted.objectIds = std::move(objectIds);
    return deleted.Build();
}

size_t Copies(const CTestClient& client, const Bytes& message)
{
    return static_cast<size_t>(std::count(client.received.begin(), client.received.end(), message));
}

} // namespace

TEST(MeetingServerDoors, AParticipantDrawsAndPointsInItsOwnNameOnlyAndChangesOthersObjectsOnlyWithTheRight)
{
    // The host is user 1, the participants 2 and 3; an object id's high half is its maker.
    SDoorsMeeting meeting;
    CTestClient& host = *meeting.host;
    CTestClient& first = *meeting.first;
    CTestClient& second = *meeting.second;
    const uint32_t hostsShape = 0x00010001;
    host.Send(ShapeOf(hostsShape));
    uint8_t serial = 0;
    ASSERT_TRUE(Through(host, { &first, &second }, ++serial));

    struct SCase {
        const char* what;
        Bytes message;
        bool passes;
    };
    size_t forged = 0;
    const auto check = [&](const SCase& c) {
        SCOPED_TRACE(c.what);
        const size_t before = Copies(second, c.message);
        first.Send(c.message);
        ASSERT_TRUE(Through(first, { &second }, ++serial));
        EXPECT_EQ(Copies(second, c.message), before + (c.passes ? 1 : 0));
        forged += c.passes ? 0 : 1;
    };
    const SCase mayAnnotate[] = {
        { "its own new shape", ShapeOf(0x00020001), true },
        { "a new shape in the host's name", ShapeOf(0x00010002), false },
        { "a new shape in another participant's name", ShapeOf(0x00030001), false },
        { "a change to the host's shape", ShapeOf(hostsShape, msg::kShapeChanged), true },
        { "a change to a shape of the host's nobody made", ShapeOf(0x00010009, msg::kShapeChanged), false },
        { "its own pointer", PointerOf(2), true },
        { "the host's pointer", PointerOf(1), false },
        { "deleting its own shape and the host's", Deleting({ 0x00020001, hostsShape }), true },
    };
    for (const SCase& c : mayAnnotate)
        check(c);

    // The host takes the first participant's right away.
    kavro::meetings::SNetMsgByteShort right;
    right.type = msg::kAnnotationRight;
    right.byteValue = 0;
    right.shortValue = 2;
    host.Send(right.Build());
    ASSERT_TRUE(Through(host, { &first, &second }, ++serial));
    const SCase mayNot[] = {
        { "without the right, a change to the host's shape", ShapeOf(hostsShape, msg::kShapeChanged), false },
        { "without the right, deleting the host's shape", Deleting({ hostsShape }), false },
        // Nor its own work: a late joiner, reading the history, could not tell it from the host's.
        { "without the right, its own shape", ShapeOf(0x00020002), false },
        { "without the right, a change to its own shape", ShapeOf(0x00020001, msg::kShapeChanged), false },
        { "without the right, deleting its own shape", Deleting({ 0x00020001 }), false },
    };
    for (const SCase& c : mayNot)
        check(c);

    // The host's document holds objects of every earlier participant: whatever it names passes.
    const Bytes hostsOld = ShapeOf(0x00070004);
    host.Send(hostsOld);
    ASSERT_TRUE(Through(host, { &second }, ++serial));
    EXPECT_EQ(Copies(second, hostsOld), 1u);
    EXPECT_EQ(meeting.server.ForgedMessages(), forged);
    // A late joiner's history holds what was passed on and nothing that was dropped.
    auto late = meeting.Enter(msg::kJoinMeeting, u"late");
    EXPECT_EQ(Copies(*late, ShapeOf(0x00010002)), 0u);
    EXPECT_EQ(Copies(*late, ShapeOf(0x00020001)), 1u);
}

TEST(MeetingServerDoors, AskingForAMeetingThatDoesNotRunCountsAsAWrongPassword)
{
    SServerOptions options;
    options.maxJoinFailures = options.maxClientJoinFailures - 2; // within one connection's refusals
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    CTestClient host(server.Port());
    kavro::meetings::SNetMsgHost unlisted;
    unlisted.meetingName = u"unlisted";
    unlisted.password = u"s3cret";
    ASSERT_EQ(Answer(host, unlisted.Build()), (std::vector<long> { 1, 1 }));

    // The person is told which was wrong, as clients show it.
    CTestClient asker(server.Port());
    EXPECT_EQ(Answer(asker, JoinMessage(u"unlistes", u"s3cret")), (std::vector<long> { 0, 3 }));
    EXPECT_EQ(Answer(asker, JoinMessage(u"unlisted", u"s3creT")), (std::vector<long> { 0, 2 }));

    // Counted alike: an address that asked too often for a name is locked out of it, and a
    // connection that keeps asking for names goes, whether they run or not.
    CTestClient prober(server.Port(), QHostAddress("127.0.0.3"));
    for (int i = 0; i < options.maxJoinFailures; ++i)
        ASSERT_EQ(JoinAnswer(prober, u"pw"), (std::vector<long> { 0, 3 })); // "locked" does not run
    CTestClient laterHost(server.Port());
    kavro::meetings::SNetMsgHost locked;
    locked.meetingName = u"locked";
    locked.password = u"pw";
    ASSERT_EQ(Answer(laterHost, locked.Build()), (std::vector<long> { 1, 1 }));
    EXPECT_EQ(JoinAnswer(prober, u"pw"), (std::vector<long> { 0, 2 }));
    CTestClient other(server.Port(), QHostAddress("127.0.0.5"));
    EXPECT_EQ(JoinAnswer(other, u"pw"), (std::vector<long> { 1, 2 }));
    CTestClient guesser(server.Port(), QHostAddress("127.0.0.4"));
    for (int i = 0; i < options.maxClientJoinFailures; ++i)
        guesser.Send(JoinMessage(u"maybe " + std::u16string(1, u'a' + i), u"s3cret"));
    ASSERT_TRUE(WaitUntil([&] { return !Connected(guesser); }));
    EXPECT_TRUE(Connected(host));
}

TEST(MeetingServerDoors, AConnectionSilentOutsideAMeetingIsClosedAndTheMeetingsMembersStay)
{
    SServerOptions options;
    options.idleLimit = std::chrono::milliseconds(300);
    SDoorsMeeting meeting(options);
    // Logged in after the members last spoke, and silent since.
    CTestClient idle(meeting.server.Port());
    ASSERT_TRUE(WaitUntil([&] { return idle.Got(msg::kClientVersionReply); }));
    ASSERT_TRUE(WaitUntil([&] { return !Connected(idle); }));
    EXPECT_TRUE(Connected(*meeting.host));
    EXPECT_TRUE(Connected(*meeting.first));
    EXPECT_TRUE(Connected(*meeting.second));
}

TEST(MeetingServerDoors, AnAddressKeepsAFewDozenLoggedInOutsideAMeetingAndItsSilentestGivesWay)
{
    auto now = std::chrono::steady_clock::now();
    SServerOptions options;
    options.clock = [&] { return now; };
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    const QHostAddress school("127.0.0.2");
    // A lesson behind the school's address: its members are no crowd, and neither is a connection
    // not logged in yet (its own limit closes it).
    CTestClient teacher(server.Port(), school);
    ASSERT_EQ(Answer(teacher, HostMessage(u"lesson")).at(0), 1);
    CTestClient pupil(server.Port(), school);
    ASSERT_EQ(Answer(pupil, JoinMessage(u"lesson")).at(0), 1);
    CTestClient unknown(server.Port(), school, false);
    CTestClient elsewhere(server.Port(), QHostAddress("127.0.0.3"));
    const auto logIn = [&] {
        now += std::chrono::milliseconds(1);
        auto client = std::make_unique<CTestClient>(server.Port(), school);
        EXPECT_TRUE(WaitUntil([&] { return client->Got(msg::kClientVersionReply); }));
        return client;
    };
    std::vector<std::unique_ptr<CTestClient>> waiting;
    for (size_t i = 0; i < options.maxWaitingPerAddress; ++i)
        waiting.push_back(logIn());
    // The first speaks again: the second is now the one silent the longest.
    now += std::chrono::milliseconds(1);
    ASSERT_TRUE(Ask<kavro::meetings::SNetMsgMeetingList>(*waiting[0], { msg::kListMeetings, 0 }, msg::kMeetingList));
    const size_t kept = 4 + options.maxWaitingPerAddress;
    ASSERT_EQ(server.ConnectionCount(), kept);
    for (size_t gone = 1; gone <= 2; ++gone) {
        waiting.push_back(logIn());
        EXPECT_TRUE(WaitUntil([&] { return !Connected(*waiting[gone]); })) << gone;
        EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == kept; })) << gone;
    }
    for (size_t i = 0; i < waiting.size(); ++i)
        EXPECT_EQ(Connected(*waiting[i]), i != 1 && i != 2) << i;
    for (const CTestClient* stays : { &teacher, &pupil, &unknown, &elsewhere })
        EXPECT_TRUE(Connected(*stays));
}

TEST(MeetingServerDoors, TheRightToChangeOthersObjectsFollowsTheHostsLockForEveryoneAndForNewcomers)
{
    SDoorsMeeting meeting;
    CTestClient& host = *meeting.host;
    const uint32_t hostsShape = 0x00010001;
    host.Send(ShapeOf(hostsShape));
    uint8_t serial = 0;
    ASSERT_TRUE(Through(host, { meeting.first.get(), meeting.second.get() }, ++serial));
    const auto lockAll = [&](bool allowed) {
        kavro::meetings::SNetMsgByte lock;
        lock.type = msg::kAnnotationLock;
        lock.value = allowed ? 1 : 0;
        host.Send(lock.Build());
    };
    // Whether a change from this participant to the host's shape reaches the second one.
    const auto changes = [&](CTestClient& from, uint8_t angle) {
        Bytes change = ShapeOf(hostsShape, msg::kShapeChanged);
        change[16] = angle; // its angle's low byte: each change its own
        from.Send(change);
        EXPECT_TRUE(Through(from, { meeting.second.get() }, ++serial));
        return Copies(*meeting.second, change) == 1;
    };

    lockAll(false);
    ASSERT_TRUE(Through(host, { meeting.second.get() }, ++serial));
    EXPECT_FALSE(changes(*meeting.first, 1));
    // A newcomer asks for the right in its record, and is held to the lock too.
    auto late = meeting.Enter(msg::kJoinMeeting, u"late");
    EXPECT_FALSE(changes(*late, 2));
    lockAll(true);
    ASSERT_TRUE(Through(host, { meeting.second.get() }, ++serial));
    EXPECT_TRUE(changes(*meeting.first, 3));
    EXPECT_TRUE(changes(*late, 4));
    EXPECT_EQ(meeting.server.ForgedMessages(), 2u);
}

namespace {

Bytes RecordAsking(const std::u16string& name, bool toAnnotate)
{
    kavro::meetings::SNetMsgUserInfo info;
    info.name = name;
    info.kind = toAnnotate ? info.kAnnotates : 'V';
    return info.Build();
}

Bytes RightOf(uint16_t userId, bool allowed)
{
    kavro::meetings::SNetMsgByteShort right;
    right.type = msg::kAnnotationRight;
    right.byteValue = allowed ? 1 : 0;
    right.shortValue = userId;
    return right.Build();
}

Bytes RightToAll(bool allowed)
{
    kavro::meetings::SNetMsgByte lock;
    lock.type = msg::kAnnotationLock;
    lock.value = allowed ? 1 : 0;
    return lock.Build();
}

// The kind letter of the last record of `userId` the client was given (0: none).
uint8_t KindSeen(const CTestClient& client, uint16_t userId)
{
    uint8_t kind = 0;
    for (const Bytes& m : client.received)
        if (m[0] == msg::kUserInfo)
            if (auto info = kavro::meetings::SNetMsgUserInfo::Parse(m); info && info->userId == userId)
                kind = info->kind;
    return kind;
}

} // namespace

TEST(MeetingServerDoors, AParticipantsRecordSentAgainNeverGivesItBackARightTheHostTookAway)
{
    SDoorsMeeting meeting;
    CTestClient& host = *meeting.host;
    CTestClient& first = *meeting.first; // user 2
    CTestClient& second = *meeting.second;
    const uint32_t hostsShape = 0x00010001;
    host.Send(ShapeOf(hostsShape));
    uint8_t serial = 0;
    ASSERT_TRUE(Through(host, { &first, &second }, ++serial));
    uint8_t angle = 0;
    // Whether the first participant may change the host's shape, as the server holds it.
    const auto changes = [&] {
        Bytes change = ShapeOf(hostsShape, msg::kShapeChanged);
        change[16] = ++angle;
        first.Send(change);
        EXPECT_TRUE(Through(first, { &second }, ++serial));
        return Copies(second, change) == 1;
    };

    struct SStep {
        const char* what;
        bool fromHost;
        Bytes message;
        uint8_t kindSeen; // the letter the others see in the first participant's record
        bool mayChange;
    };
    const SStep steps[] = {
        { "asked again while it holds the right", false, RecordAsking(u"first", true), 'W', true },
        { "the host takes the right away", true, RightOf(2, false), 'W', false },
        { "asked again without the right", false, RecordAsking(u"first", true), 'V', false },
        { "the host gives it back", true, RightOf(2, true), 'V', true },
        { "asked again with the right", false, RecordAsking(u"first", true), 'W', true },
        { "given up in its record", false, RecordAsking(u"first", false), 'V', false },
        { "asked again after giving it up", false, RecordAsking(u"first", true), 'V', false },
        { "the host lets everyone annotate", true, RightToAll(true), 'V', true },
        { "asked again after that", false, RecordAsking(u"first", true), 'W', true },
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        CTestClient& from = step.fromHost ? host : first;
        from.Send(step.message);
        ASSERT_TRUE(Through(from, { &second }, ++serial));
        EXPECT_EQ(KindSeen(second, 2), step.kindSeen);
        EXPECT_EQ(changes(), step.mayChange);
    }

    // Newcomers get what the host's rule for newcomers says, whatever their record asks; the
    // host's own record passes as it was sent.
    host.Send(RightToAll(false));
    host.Send(RecordAsking(u"host", true));
    ASSERT_TRUE(Through(host, { &second }, ++serial));
    auto late = meeting.Enter(msg::kJoinMeeting, u"late"); // user 4, asking for the right
    ASSERT_TRUE(Through(*late, { &second }, ++serial));
    EXPECT_EQ(KindSeen(second, 4), 'V');
    EXPECT_EQ(KindSeen(*late, 1), 'W');
    host.Send(RecordAsking(u"host", false));
    ASSERT_TRUE(Through(host, { &second }, ++serial));
    EXPECT_EQ(KindSeen(second, 1), 'V');
}

TEST(MeetingServerDoors, AParticipantChangesAPagesBackgroundOnlyWithTheRight)
{
    // A background names no maker the receivers could judge it by, so the server does.
    SDoorsMeeting meeting;
    CTestClient& host = *meeting.host;
    CTestClient& first = *meeting.first; // user 2
    CTestClient& second = *meeting.second;
    uint8_t serial = 0;
    const auto background = [](uint8_t type, uint8_t serial) {
        kavro::meetings::SNetMsgChunkHeader chunk;
        chunk.type = type;
        chunk.pageId = 0x00010001;
        chunk.data = { serial };
        return chunk.Build();
    };
    const uint8_t types[] = { msg::kFileChunk64, msg::kFileChunk65, msg::kObjectEdit66, msg::kPictureProps };
    struct SCase {
        const char* what;
        bool fromHost;
        bool passes;
    };
    const SCase cases[] = {
        { "from a participant that may annotate", false, true },
        { "from one whose right the host took away", false, false },
        { "from the host", true, true },
    };
    size_t forged = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.passes) {
            host.Send(RightOf(2, false));
            ASSERT_TRUE(Through(host, { &second }, ++serial));
        }
        CTestClient& from = c.fromHost ? host : first;
        for (uint8_t type : types) {
            SCOPED_TRACE(int(type));
            const Bytes message = background(type, ++serial);
            from.Send(message);
            ASSERT_TRUE(Through(from, { &second }, ++serial));
            EXPECT_EQ(Copies(second, message), c.passes ? 1u : 0u);
            forged += c.passes ? 0 : 1;
        }
    }
    EXPECT_EQ(meeting.server.ForgedMessages(), forged);
}

TEST(MeetingServerDoors, OneAddressHostsAFewMeetingsAndLeavesTheOthersTheirPlaces)
{
    const SServerOptions options;
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    std::vector<std::unique_ptr<CTestClient>> hosts;
    int hosted = 0;
    for (int i = 0; i < options.maxMeetings; ++i) {
        hosts.push_back(std::make_unique<CTestClient>(server.Port(), QHostAddress("127.0.0.2")));
        const std::vector<long> answer = Answer(*hosts.back(), HostMessage(u"m" + QString::number(i).toStdU16String()));
        ASSERT_EQ(answer.size(), 2u);
        if (answer[0] == 1)
            ++hosted;
        else
            EXPECT_EQ(answer[1], 5) << "refused as a full server";
    }
    EXPECT_EQ(hosted, options.maxMeetingsPerAddress);
    CTestClient other(server.Port(), QHostAddress("127.0.0.3"));
    EXPECT_EQ(Answer(other, HostMessage(u"lesson")), (std::vector<long> { 1, 1 }));
}

TEST(MeetingServerDoors, AMeetingOfALoneHostThatCarriesNothingEndsAndTheOthersGoOn)
{
    auto now = std::chrono::steady_clock::now();
    SServerOptions options;
    options.clock = [&] { return now; };
    options.lonelyMeetingLimit = std::chrono::milliseconds(40); // looked at every 10 ms
    options.idleLimit = std::chrono::hours(1);
    CMeetingServer server(options);
    ASSERT_TRUE(server.Listen());
    struct SCase {
        const char* what;
        bool participant;
        Bytes later; // what its host sends just before the limit
        bool ends;
    };
    const SCase cases[] = {
        { "with a participant, both silent", true, {}, false },
        { "alone, drawing", false, ShapeOf(0x00010001), false },
        { "alone, saying only that it is there", false, { msg::kKeepAlive }, true },
        { "alone and silent", false, {}, true },
    };
    std::vector<std::unique_ptr<CTestClient>> hosts;
    std::vector<std::unique_ptr<CTestClient>> participants;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::u16string name = u"m" + QString::number(i).toStdU16String();
        hosts.push_back(std::make_unique<CTestClient>(server.Port()));
        ASSERT_EQ(Answer(*hosts.back(), HostMessage(name)).at(0), 1);
        if (cases[i].participant) {
            participants.push_back(std::make_unique<CTestClient>(server.Port()));
            ASSERT_EQ(Answer(*participants.back(), JoinMessage(name)).at(0), 1);
        }
    }
    now += options.lonelyMeetingLimit - std::chrono::milliseconds(1);
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].later.empty()) {
            hosts[i]->Send(cases[i].later);
            // Taken by the server once the list that follows it is answered.
            ASSERT_TRUE(
                Ask<kavro::meetings::SNetMsgMeetingList>(*hosts[i], { msg::kListMeetings, 0 }, msg::kMeetingList));
        }
    now += std::chrono::milliseconds(1);
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].ends) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_TRUE(WaitUntil([&] { return !Connected(*hosts[i]); }));
            EXPECT_TRUE(hosts[i]->Got(msg::kEndedForInactivity));
        }
    EXPECT_EQ(server.MeetingCount(), 2u);
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].ends) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_TRUE(Connected(*hosts[i]));
            EXPECT_FALSE(hosts[i]->Got(msg::kEndedForInactivity));
        }
}

namespace {

Bytes OwnerSecret(uint8_t fill)
{
    kavro::meetings::SNetMsgLocalOwner owner;
    std::fill(std::begin(owner.secret), std::end(owner.secret), fill);
    return owner.Build();
}

} // namespace

TEST(MeetingServerDoors, TheServerStartedForItsOwnersMeetingTakesThatMeetingAloneAndEndsWithItAlone)
{
    const std::vector<long> full { 0, 5 };
    for (const bool withSecret : { true, false }) {
        SCOPED_TRACE(withSecret ? "started by a capture program, with its secret" : "started by hand");
        SServerOptions options;
        options.endWithMeeting = true;
        if (withSecret)
            options.ownerSecret.assign(kavro::meetings::SNetMsgLocalOwner::kSecretSize, 0x5A);
        int ended = 0;
        options.ended = [&] { ++ended; };
        CMeetingServer server(options);
        ASSERT_TRUE(server.Listen());
        CTestClient owner(server.Port());
        CTestClient stranger(server.Port());
        if (withSecret) {
            // Before the owner comes, a stranger hosts nothing, with a guessed secret or without.
            EXPECT_EQ(Answer(stranger, HostMessage(u"first")), full);
            stranger.Send(OwnerSecret(0x5B));
            EXPECT_EQ(Answer(stranger, HostMessage(u"first")), full);
            owner.Send(OwnerSecret(0x5A));
        }
        EXPECT_EQ(Answer(owner, HostMessage(u"lesson")), (std::vector<long> { 1, 1 }));
        // A second host is refused, whatever it brings; its end request, a participant's and a
        // participant leaving stop nothing.
        CTestClient second(server.Port());
        if (withSecret)
            second.Send(OwnerSecret(0x5A));
        EXPECT_EQ(Answer(second, HostMessage(u"anything")), full);
        second.Send({ msg::kEndMeeting });
        auto guest = std::make_unique<CTestClient>(server.Port());
        EXPECT_EQ(Answer(*guest, JoinMessage(u"lesson")).at(0), 1);
        guest->Send({ msg::kEndMeeting });
        ASSERT_TRUE(Ask<kavro::meetings::SNetMsgMeetingList>(*guest, { msg::kListMeetings, 0 }, msg::kMeetingList));
        guest.reset();
        ASSERT_TRUE(Ask<kavro::meetings::SNetMsgMeetingList>(second, { msg::kListMeetings, 0 }, msg::kMeetingList));
        ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 3; }));
        EXPECT_FALSE(server.Ended());
        EXPECT_EQ(server.MeetingCount(), 1u);
        EXPECT_TRUE(Connected(owner));
        // The owner's end is the server's.
        owner.Send({ msg::kEndMeeting });
        EXPECT_TRUE(WaitUntil([&] { return ended == 1; }));
        EXPECT_TRUE(server.Ended());
    }
}
