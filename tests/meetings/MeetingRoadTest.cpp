#include "RoadSupport.h"

#include "capture/meetings/MeetingStrings.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

// GoogleTest builds this fixture anew for each test, so meeting names and user ids start fresh
// every time. Participants are locals of the test bodies and are gone before m_server is
// destroyed.
class MeetingRoad : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on
    // m_server.port.
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "Rellium did not start"; }

    // Returns as soon as the request is under way, not when the server has accepted it; a caller
    // that needs the meeting must wait for "ready" first. A refusal comes later as "lost", which
    // lets the same helper serve the name-in-use case.
    std::unique_ptr<SParticipant> Host(
        const std::u16string& name, const std::u16string& password = {}, bool publish = false)
    {
        auto p = std::make_unique<SParticipant>(m_server.port);
        p->settings.Set(u"Name", name);
        p->settings.Set(u"PublishMtgName", publish ? 1 : 0);
        p->settings.Set(u"MyName", u"Host");
        if (!password.empty()) {
            p->settings.Set(u"UsePassword", 1);
            p->settings.SetSecret(u"Password", password);
        }
        std::u16string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return the participant.
        EXPECT_TRUE(p->session.HostMeeting(error)) << std::string(error.begin(), error.end());
        return p;
    }

    // Name and password go in as arguments here, while a host takes them from its settings. As
    // with Host, true means only that the attempt began: "pagesdone" marks a completed join and
    // "lost" a refused one.
    std::unique_ptr<SParticipant> Join(const std::u16string& name, const std::u16string& password = {})
    {
        auto p = std::make_unique<SParticipant>(m_server.port);
        p->settings.Set(u"MyName", u"Guest");
        std::u16string error;
        EXPECT_TRUE(p->session.JoinMeeting(name, password, error));
        return p;
    }

    CRelliumProcess m_server;
};

// A new shape; its id's high half names its maker, the host (user 1) unless told.
Bytes ShapeMessage(uint16_t maker = 1)
{
    SNetMsg16 shape;
    // Maker 1 gives 0x00010007 and maker 2 gives 0x00020007. The braces widen the maker to 32
    // unsigned bits before the shift, so that a high maker number cannot run into the sign bit of
    // an int.
    shape.objectId = (uint32_t { maker } << 16) | 7;
    shape.pageId = 3;
    shape.layerId = 0;
    shape.shapeKind = 2;
    shape.endPoints = { 10, 20, 300, 400 };
    return shape.Build();
}

// Follows one meeting through its whole life: login, the exchange of user data, relay in both
// directions, and the end by the host. The later steps build on the ids and sessions of the
// earlier ones.
TEST_F(MeetingRoad, HostAndParticipantMeetAndExchangeMessagesByteExactly)
{
    auto host = Host(u"Design review", u"s3cret");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    // The whole record is compared, so a missing, repeated or reordered call fails, as does an
    // extra one. This works because no guest has joined yet to add further calls.
    EXPECT_EQ(host->owner.calls, (std::vector<std::string> { "connected", "loggedin", "userid", "upload", "ready" }));
    EXPECT_EQ(host->owner.userId, 1);
    EXPECT_EQ(host->display.steps,
        (std::vector<EConnectionStep> { EConnectionStep::Connecting, EConnectionStep::Established,
            EConnectionStep::Sending, EConnectionStep::InMeeting }));
    EXPECT_TRUE(host->session.IsInMeeting());
    EXPECT_FALSE(host->session.IsMeetingClosed());

    auto guest = Join(u"Design review", u"s3cret");
    ASSERT_TRUE(WaitFor([&] { return guest->owner.Called("pagesdone"); }));
    EXPECT_EQ(guest->owner.userId, 2);
    // The participant takes the host's board size.
    EXPECT_EQ(guest->owner.receivedBoard.right, 1280);
    EXPECT_EQ(guest->owner.receivedBoard.bottom, 800);
    EXPECT_NE(guest->owner.startTime, 0u);

    // Each learns who the other is.
    ASSERT_TRUE(
        WaitFor([&] { return guest->owner.LastOfType(msg::kUserInfo) && host->owner.LastOfType(msg::kUserInfo); }));
    // The wait above needs both messages, since the two directions arrive independently of each
    // other. LastOfType gives null until a message of that type has come, so it may be
    // dereferenced only after that wait.
    auto hostInfo = SNetMsgUserInfo::Parse(*guest->owner.LastOfType(msg::kUserInfo));
    ASSERT_TRUE(hostInfo);
    EXPECT_EQ(hostInfo->name, u"Host");
    EXPECT_TRUE(hostInfo->host);
    EXPECT_EQ(hostInfo->userId, 1);
    auto guestInfo = SNetMsgUserInfo::Parse(*host->owner.LastOfType(msg::kUserInfo));
    ASSERT_TRUE(guestInfo);
    EXPECT_EQ(guestInfo->name, u"Guest");
    EXPECT_FALSE(guestInfo->host);

    // Relay both ways, byte for byte, including a message of the largest size.
    std::u16string error;
    const Bytes shape = ShapeMessage();
    ASSERT_TRUE(host->session.SendMessage(shape, true, error));
    SNetMsgChunkHeader chunk;
    chunk.pageId = 0x00020001;
    // Header and data together must make exactly kMaxMessageLength. The assertion on big.size()
    // below confirms that kMinSize accounts for everything Build adds around the data.
    chunk.data.resize(kMaxMessageLength - SNetMsgChunkHeader::kMinSize);
    // 31 is odd, so the low byte takes all 256 values before it repeats: i = 9 gives 279, stored
    // as 23. Lost or shifted bytes inside the block therefore show up in the comparison.
    for (size_t i = 0; i < chunk.data.size(); ++i)
        chunk.data[i] = static_cast<uint8_t>(i * 31);
    const Bytes big = chunk.Build();
    ASSERT_EQ(big.size(), kMaxMessageLength);
    SNetMsg88 chat;
    chat.sender = 2;
    chat.text = u"Caf\u00e9 at noon?";
    const Bytes chatBytes = chat.Build();
    ASSERT_TRUE(guest->session.SendMessage(big, true, error));
    ASSERT_TRUE(guest->session.SendMessage(chatBytes, true, error));

    // The guest sent the big message before the chat line on the same connection. Once the chat
    // has arrived the big one must be there too, which is why it is asserted below without a wait
    // of its own.
    ASSERT_TRUE(WaitFor([&] { return guest->owner.LastOfType(msg::kShapeNew) && host->owner.LastOfType(msg::kChat); }));
    EXPECT_EQ(*guest->owner.LastOfType(msg::kShapeNew), shape);
    ASSERT_TRUE(host->owner.LastOfType(msg::kFileChunk64));
    EXPECT_EQ(*host->owner.LastOfType(msg::kFileChunk64), big);
    EXPECT_EQ(*host->owner.LastOfType(msg::kChat), chatBytes);
    EXPECT_EQ(SNetMsg88::Parse(*host->owner.LastOfType(msg::kChat))->text, u"Caf\u00e9 at noon?");
    EXPECT_FALSE(host->owner.lengthMismatch || guest->owner.lengthMismatch);

    // The host ends the meeting: the participant hears it and the server
    // then closes its connection; the reason stays "host ended".
    ASSERT_TRUE(host->session.EndSession());
    // Checked without a wait: EndSession must have reported "closing" and set the reason by the
    // time it returns. The guest hears of the end over the network and needs WaitFor.
    EXPECT_EQ(host->owner.Count("closing"), 1u);
    EXPECT_EQ(host->session.GetDisconnectReason(), kReasonUserEnded);
    EXPECT_EQ(host->owner.reasonAtLost, kReasonUserEnded);
    ASSERT_TRUE(WaitFor([&] { return guest->owner.Called("lost"); }));
    EXPECT_EQ(guest->owner.Count("ended"), 1u);
    EXPECT_EQ(guest->owner.reasonAtLost, kReasonHostEnded);
    EXPECT_FALSE(guest->session.IsInMeeting());
}

// Each refusal must show exactly one text, report the loss with kReasonError and leave the session
// outside the meeting. The first host stays alive throughout, since its meeting is what the wrong
// passwords and the taken name run into.
TEST_F(MeetingRoad, RefusedRequestsShowTheirMessages)
{
    auto host = Host(u"Weekly", u"pw");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    // The server offers no TLS: the password went only after a yes.
    EXPECT_EQ(host->display.questions, (std::vector<std::u16string> { LoadMeetingString(IDS_PASSWORD_IN_CLEAR) }));

    struct Case {
        const char* what;
        // A function and not a finished participant, so that each request starts only when its
        // turn in the loop comes.
        std::function<std::unique_ptr<SParticipant>()> start;
        int expectedText;
    };
    // A missing password is expected to give the same text as a wrong one. The last case hosts
    // "Weekly" without a password and is still refused, because the name alone decides.
    const Case cases[] = {
        { "wrong password", [&] { return Join(u"Weekly", u"nope"); }, IDS_WRONG_PASSWORD },
        { "missing password", [&] { return Join(u"Weekly"); }, IDS_WRONG_PASSWORD },
        { "no such meeting", [&] { return Join(u"Monthly", u"pw"); }, IDS_NO_SUCH_MEETING },
        { "name in use", [&] { return Host(u"Weekly"); }, IDS_MEETING_NAME_IN_USE },
    };
    for (const auto& c : cases) {
        auto p = c.start();
        ASSERT_TRUE(WaitFor([&] { return p->owner.Called("lost"); })) << c.what;
        EXPECT_EQ(p->display.messages, (std::vector<std::u16string> { LoadMeetingString(c.expectedText) })) << c.what;
        EXPECT_EQ(p->owner.reasonAtLost, kReasonError) << c.what;
        EXPECT_FALSE(p->owner.Called("pagesdone")) << c.what;
        EXPECT_FALSE(p->session.IsInMeeting()) << c.what;
        // A refused session is expected to answer 80 here, whatever port the participant was built
        // with.
        EXPECT_EQ(p->session.GetServerPort(), 80u) << c.what;
    }
    // A meeting without a password lets anyone in.
    auto open = Host(u"Open house");
    ASSERT_TRUE(WaitFor([&] { return open->owner.Called("ready"); }));
    auto guest = Join(u"Open house");
    EXPECT_TRUE(WaitFor([&] { return guest->owner.Called("pagesdone"); }));
}

// Three meetings run at once, and the two hosted with publish set must be listed. All three have
// to be ready before the query, or a short list could merely mean that a host was late.
TEST_F(MeetingRoad, ListShowsPublishedMeetingsOnly)
{
    auto published = Host(u"Public talk", u"", true);
    auto locked = Host(u"Board meeting", u"k", true);
    auto hidden = Host(u"Private", u"", false);
    ASSERT_TRUE(WaitFor([&] {
        return published->owner.Called("ready") && locked->owner.Called("ready") && hidden->owner.Called("ready");
    }));

    SParticipant lister(m_server.port);
    std::u16string error;
    ASSERT_TRUE(lister.session.QueryMeetingList(u"127.0.0.1", m_server.port, error));
    ASSERT_TRUE(WaitFor([&] { return lister.owner.Called("list"); }));
    // List mode shows no status and does not report OnConnected.
    EXPECT_FALSE(lister.owner.Called("connected"));
    EXPECT_EQ(lister.display.shown, 0);
    std::vector<SMEETING_INFO> meetings;
    ASSERT_TRUE(lister.session.CopyMeetingList(meetings));
    ASSERT_EQ(meetings.size(), 2u);
    // Keyed by name so that the test does not depend on the order in which the server lists the
    // meetings.
    std::map<std::u16string, SMEETING_INFO> byName;
    for (const auto& m : meetings)
        byName[m.name] = m;
    // Looking up an absent key with operator[] would insert an empty record, so both names are
    // checked first. Otherwise a missing meeting would look like one with wrong flags.
    ASSERT_TRUE(byName.count(u"Public talk") && byName.count(u"Board meeting"));
    EXPECT_EQ(byName[u"Public talk"].listed, 1);
    EXPECT_EQ(byName[u"Board meeting"].marked, 1);
    EXPECT_FALSE(lister.session.IsInMeeting());
}

// Covers joining late, leaving, and a host that disappears. The shape is sent before anyone has
// joined, so the first guest can get it only if the server kept it.
TEST_F(MeetingRoad, ParticipantsComeAndGo)
{
    auto host = Host(u"Class");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    std::u16string error;
    const Bytes shape = ShapeMessage();
    ASSERT_TRUE(host->session.SendMessage(shape, true, error));

    // A late joiner gets what happened before it came.
    auto first = Join(u"Class");
    ASSERT_TRUE(WaitFor([&] { return first->owner.LastOfType(msg::kShapeNew) != nullptr; }));
    EXPECT_EQ(*first->owner.LastOfType(msg::kShapeNew), shape);
    auto second = Join(u"Class");
    ASSERT_TRUE(WaitFor([&] { return second->owner.Called("pagesdone"); }));
    ASSERT_TRUE(WaitFor([&] { return host->owner.messages.size() >= 2; }));

    // A participant that leaves is announced to the others with message 3.
    const int32_t leaverId = second->owner.userId;
    second->session.EndSession();
    EXPECT_FALSE(second->owner.Called("closing")); // only an accepted host sends 104
    EXPECT_EQ(second->owner.reasonAtLost, kReasonUserEnded);
    ASSERT_TRUE(WaitFor([&] {
        return host->owner.LastOfType(msg::kParticipantLeft) && first->owner.LastOfType(msg::kParticipantLeft);
    }));
    auto left = SNetMsgShort::Parse(*host->owner.LastOfType(msg::kParticipantLeft));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value, leaverId);

    // The host vanishes without ending: the server ends the meeting with 13
    // and the participant's owner sees "meeting ended" when the connection
    // drops.
    host.reset();
    ASSERT_TRUE(WaitFor([&] { return first->owner.Called("lost"); }));
    // The reason tells the two endings apart: a host that calls EndSession leaves its guests with
    // kReasonHostEnded, as in the first test, and one that just vanishes leaves them with
    // kReasonMeetingEnded.
    EXPECT_EQ(first->owner.reasonAtLost, kReasonMeetingEnded);
    EXPECT_EQ(first->owner.Count("ended"), 1u);
    EXPECT_EQ(first->owner.Count("lost"), 1u);
}

TEST_F(MeetingRoad, ServerGoneMidMeetingIsReportedOnce)
{
    auto host = Host(u"Fragile");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    m_server.Stop();
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("lost"); }));
    // The wait above stops at the first "lost". This pause gives a second report time to show
    // itself before the count is taken.
    Settle();
    EXPECT_EQ(host->owner.Count("lost"), 1u);
    EXPECT_EQ(host->owner.reasonAtLost, kReasonServerClosed);
    std::u16string error;
    // Once the connection is lost, sending must fail at once and fill in the error text, even
    // though the session object still exists.
    EXPECT_FALSE(host->session.SendMessage(ShapeMessage(), true, error));
    EXPECT_EQ(error, kLostConnectionText);
}

// Needs no server, hence no fixture. HostMeeting still returns true, since a refused connect is
// not yet a failure of the session; after the attempts are used up there must be one message and
// one "lost" in all, not one for each attempt.
TEST(MeetingConnect, RefusedConnectsAreRetriedFromATimerThenReported)
{
    const uint16_t closedPort = FreePort();
    SParticipant p(closedPort);
    p.session.SetConnectRetryDelay(10);
    p.settings.Set(u"Name", u"x");
    std::u16string error;
    // Under way at first; the refusals come from the event loop.
    ASSERT_TRUE(p.session.HostMeeting(error));
    ASSERT_TRUE(WaitFor([&] { return p.owner.Called("lost"); }));
    EXPECT_EQ(p.display.messages, (std::vector<std::u16string> { LoadMeetingString(IDS_SERVER_UNREACHABLE) }));
    EXPECT_EQ(p.owner.Count("lost"), 1u);
    EXPECT_FALSE(p.owner.Called("connected"));
}

TEST(MeetingConnect, RefusedConnectsThenAServerThatAppears)
{
    const uint16_t port = FreePort();
    SParticipant p(port);
    // Long enough to leave a gap between two attempts in which the listener below can open the
    // port.
    p.session.SetConnectRetryDelay(200);
    std::u16string error;
    ASSERT_TRUE(p.session.QueryMeetingList(u"127.0.0.1", port, error));
    // A server comes up on that port while the session is between attempts.
    QTcpServer late;
    // Listening is tried again until it works, in case the port is not free at once. The
    // isListening test comes first so that listen is not called on a server that already listens.
    ASSERT_TRUE(WaitFor([&] { return late.isListening() || late.listen(QHostAddress::LocalHost, port); }, 5000));
    // "lost" also ends the wait, so a session that gave up too early fails at the next line and
    // not by timeout.
    ASSERT_TRUE(WaitFor([&] { return late.hasPendingConnections() || p.owner.Called("lost"); }));
    EXPECT_FALSE(p.owner.Called("lost"));
    // The socket belongs to the QTcpServer as its child and is deleted with it, so the test must
    // not delete it.
    QTcpSocket* peer = late.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    auto framed = [](const Bytes& message) {
        QByteArray bytes;
        for (uint8_t b : BuildNetFrame(message))
            bytes.append(static_cast<char>(b));
        return bytes;
    };
    // The first thing on the new connection is the framed question for TLS;
    // after a "no", a framed 102 follows on the same connection.
    const QByteArray probe = framed(Bytes { msg::kTlsProbe });
    // Bytes may arrive in pieces, so the wait is for at least the expected length. Comparing
    // everything read then also catches bytes sent too early: nothing may follow the probe before
    // its reply.
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= probe.size(); }));
    EXPECT_EQ(peer->readAll(), probe);
    peer->write(framed(Bytes { msg::kTlsProbeReply, 0 }));
    const QByteArray login = framed(BuildClientVersion());
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= login.size(); }));
    EXPECT_EQ(peer->readAll(), login);
}

TEST_F(MeetingRoad, ServerShrugsOffHostileClients)
{
    // Short and lying records, frames over the limit and plain garbage from
    // several connections; a real meeting must still work afterwards.
    const std::vector<Bytes> odd = {
        BuildClientVersion(),
        { msg::kHostMeeting },
        { msg::kJoinMeeting, 'a' },
        { msg::kHostMeeting, 'x', 0, 0 },
        { msg::kBoardSize },
        { msg::kUserInfo, 0 },
        { msg::kParticipantReady },
        { msg::kEndMeeting },
        { 200, 1, 2, 3 },
    };
    // Each round is a separate connection sending the same records and then a pattern shifted by
    // c: for i = 2 the byte is 6 in round 0 and 7 in round 1.
    for (int c = 0; c < 4; ++c) {
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, m_server.port);
        ASSERT_TRUE(raw.waitForConnected(10000));
        QByteArray bytes;
        for (const auto& m : odd)
            for (uint8_t b : BuildNetFrame(m))
                bytes.append(static_cast<char>(b));
        bytes.append(QByteArray("\xB0\xFF\xFF", 3));
        bytes.append(QByteArray(70000, '\xB0'));
        for (int i = 0; i < 5000; ++i)
            bytes.append(static_cast<char>((i * 131 + c) & 0xFF));
        raw.write(bytes);
        raw.flush();
        // Gives the server time to read what was sent. abort drops the connection at once, and
        // without this pause much of the input might never be handled.
        Settle();
        raw.abort();
    }
    auto host = Host(u"After the storm");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    auto guest = Join(u"After the storm");
    ASSERT_TRUE(WaitFor([&] { return guest->owner.Called("pagesdone"); }));
    std::u16string error;
    // The guest puts its own id into the shape's object id, as the maker of a shape does; the
    // default would name the host.
    ASSERT_TRUE(guest->session.SendMessage(ShapeMessage(static_cast<uint16_t>(guest->owner.userId)), true, error));
    ASSERT_TRUE(WaitFor([&] { return host->owner.LastOfType(msg::kShapeNew) != nullptr; }));
    EXPECT_EQ(m_server.Process().state(), QProcess::Running);
}

// The owner is told beforehand to fail its upload, so the host gets through login but never to
// "ready". The loss must come without a message on the display.
TEST_F(MeetingRoad, FailedUploadEndsTheHostSilently)
{
    auto p = std::make_unique<SParticipant>(m_server.port);
    p->settings.Set(u"Name", u"Half done");
    p->owner.uploadResult = false;
    std::u16string error;
    ASSERT_TRUE(p->session.HostMeeting(error));
    ASSERT_TRUE(WaitFor([&] { return p->owner.Called("lost"); }));
    EXPECT_TRUE(p->display.messages.empty());
    EXPECT_FALSE(p->owner.Called("ready"));
    // The server ended the meeting with its host: nobody can join it.
    auto late = Join(u"Half done");
    // The participant p still exists here, so the refusal shows that the meeting ended with the
    // failed upload and not with the destruction of its host.
    ASSERT_TRUE(WaitFor([&] { return late->owner.Called("lost"); }));
    EXPECT_EQ(late->display.messages, (std::vector<std::u16string> { LoadMeetingString(IDS_NO_SUCH_MEETING) }));
}

// Sends each kind of host-only message from a guest first and expects silence, then sends two of
// them from the host and expects delivery. The second half shows that the silence was due to the
// sender and not to malformed messages.
TEST_F(MeetingRoad, OnlyTheHostsRightsDismissalsAndPageChangesArePassedOn)
{
    auto host = Host(u"Guarded");
    ASSERT_TRUE(WaitFor([&] { return host->owner.Called("ready"); }));
    auto mallory = Join(u"Guarded");
    auto other = Join(u"Guarded");
    ASSERT_TRUE(WaitFor([&] { return mallory->owner.Called("pagesdone") && other->owner.Called("pagesdone"); }));
    ASSERT_TRUE(WaitFor([&] { return other->owner.LastOfType(msg::kUserInfo) != nullptr; }));

    // A participant's own right, a dismissal, a lock, the presenter's page and page changes:
    // none of them reaches anyone. Its chat line, sent after them, does.
    const auto right = [](uint8_t allowed, uint16_t userId) {
        SNetMsgByteShort message;
        message.type = msg::kAnnotationRight;
        message.byteValue = allowed;
        message.shortValue = userId;
        return message.Build();
    };
    const auto pageMessage = [](uint8_t type) {
        SNetMsgPair message;
        message.type = type;
        message.values = { 0x00010000, 0xFFFFFFFF };
        return message.Build();
    };
    const auto pageSize = [](uint32_t pageId) {
        SNetMsgPair4 message;
        message.type = msg::kPageSize;
        message.values = { 0, pageId, 40, 30 };
        return message.Build();
    };
    SNetMsgUserIdList dismiss;
    // Names the other guest and the host, user 1. Had it been obeyed, the other guest would not
    // still be in the meeting at the end of the test.
    dismiss.userIds = { static_cast<uint32_t>(other->owner.userId), 1 };
    const uint8_t lock[] = { msg::kAnnotationLock, 0 };
    const std::vector<Bytes> hostOnly = { right(1, static_cast<uint16_t>(mallory->owner.userId)), dismiss.Build(),
        Bytes(std::begin(lock), std::end(lock)), pageMessage(msg::kSyncPage), pageMessage(msg::kPageAdded),
        pageMessage(msg::kPageDeleted), pageMessage(msg::kPageCleared), pageMessage(msg::kPageMoved),
        pageSize(0x00010000) };
    std::u16string error;
    // Sending succeeds for the guest: its own session does not hold these messages back, so they
    // are stopped further along the way.
    for (const Bytes& message : hostOnly)
        ASSERT_TRUE(mallory->session.SendMessage(message, true, error));
    SNetMsg88 chat;
    chat.sender = static_cast<uint16_t>(mallory->owner.userId);
    chat.text = u"after";
    ASSERT_TRUE(mallory->session.SendMessage(chat.Build(), true, error));
    // The chat line works as a marker. It follows the host-only messages on the same connection,
    // so once it is there, anything passed on before it would have arrived too, and absence can be
    // checked without a fixed delay.
    ASSERT_TRUE(WaitFor([&] { return other->owner.LastOfType(msg::kChat) && host->owner.LastOfType(msg::kChat); }));
    for (const Bytes& message : hostOnly) {
        EXPECT_EQ(other->owner.LastOfType(message[0]), nullptr) << int(message[0]);
        EXPECT_EQ(host->owner.LastOfType(message[0]), nullptr) << int(message[0]);
    }

    // The same from the host is passed on.
    const Bytes granted = right(1, static_cast<uint16_t>(other->owner.userId));
    const Bytes resized = pageSize(0x00010000);
    // The loop above showed that the other guest has no message of these types yet, so the first
    // to arrive must be the host's.
    for (const Bytes& message : { granted, resized }) {
        ASSERT_TRUE(host->session.SendMessage(message, true, error));
        ASSERT_TRUE(WaitFor([&] { return other->owner.LastOfType(message[0]) != nullptr; })) << int(message[0]);
        EXPECT_EQ(*other->owner.LastOfType(message[0]), message);
    }
    EXPECT_TRUE(other->session.IsInMeeting());
}

} // namespace
