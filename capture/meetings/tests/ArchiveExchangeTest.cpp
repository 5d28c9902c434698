#include "capture/meetings/ArchiveExchange.h"
#include "capture/meetings/EndedSessions.h"

#include "MeetingTestSupport.h"
#include "ScriptedServer.h"
#include "capture/meetings/MeetingStrings.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

struct SPage : CArchiveExchange::IPage {
    void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
    void OnFinished() override { ++finished; }
    bool AllowSecretInClearText(const std::u16string& question) override
    {
        questions.push_back(question);
        return answer;
    }
    std::vector<std::u16string> messages;
    std::vector<std::u16string> questions;
    bool answer = false;
    int finished = 0;
};

} // namespace

// No server is set, so every attempt fails before it leaves the computer: the person is told
// why once and the page gets its commands back once.
TEST(ArchiveExchange, ACommandWhoseConnectionFailsAtOnceSaysWhyAndEndsOnce)
{
    EnsureApplication();
    const std::function<void(CArchiveExchange&)> commands[] = {
        [](CArchiveExchange& e) { e.Search(SNetMsg165 {}); },
        [](CArchiveExchange& e) { e.Retrieve(u"Weekly", u""); },
        [](CArchiveExchange& e) { e.Delete(7u, u"Weekly", u"code12"); },
        [](CArchiveExchange& e) { e.Change(std::nullopt, std::nullopt, u"Weekly", u"code12"); },
    };
    CMemoryMeetingSettings settings;
    for (size_t i = 0; i < std::size(commands); ++i) {
        SPage page;
        CArchiveExchange exchange(&settings, page);
        commands[i](exchange);
        // And again on the same exchange, as the person may.
        commands[i](exchange);
        EXPECT_FALSE(exchange.IsRunning()) << i;
        EXPECT_EQ(page.finished, 2) << i;
        EXPECT_EQ(page.messages, std::vector<std::u16string>(2, LoadMeetingString(IDS_SERVER_UNREACHABLE))) << i;
    }
}

// An exchange ends its session from inside the session's own calls, and may then show a message
// box, whose nested loop must not delete the session under the call; the loop that ended it does.
// An owner that goes before any loop turns takes its ended sessions with it (the sanitizers' leak
// check sees that).
TEST(ArchiveExchange, EndedSessionsOutliveANestedLoopAndGoWithTheLoopThatEndedThemOrTheirOwner)
{
    EnsureApplication();
    CEndedSessions ended;
    QTimer::singleShot(0, [&] {
        ended.Add(std::make_unique<CNetworkSession>());
        QEventLoop nested;
        QTimer::singleShot(0, &nested, &QEventLoop::quit);
        nested.exec();
        EXPECT_EQ(ended.Count(), 1);
    });
    QEventLoop outer;
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, &outer, &QEventLoop::quit); });
    outer.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ended.Count(), 0);

    CEndedSessions gone;
    gone.Add(std::make_unique<CNetworkSession>());
    EXPECT_EQ(gone.Count(), 1);
}

// Over a connection that is not encrypted an archive password or security code goes only after
// the person agreed to a question that says so; without a secret nothing is asked, and a no
// sends nothing of the command at all.
TEST(ArchiveExchange, ASecretGoesToAPlainServerOnlyAfterTheQuestionIsAnsweredYes)
{
    EnsureApplication();
    struct SCase {
        const char* what;
        std::function<void(CArchiveExchange&)> command;
        bool secret;
        uint8_t first; // the command's first message to the server
    } cases[] = {
        { "retrieve with a password", [](CArchiveExchange& e) { e.Retrieve(u"Weekly", u"secret1"); }, true,
            msg::kArchiveQuery },
        { "retrieve without one", [](CArchiveExchange& e) { e.Retrieve(u"Weekly", u""); }, false, msg::kArchiveQuery },
        { "delete by id", [](CArchiveExchange& e) { e.Delete(7u, u"Weekly", u"code12"); }, true, msg::kArchiveChange },
        { "delete by name", [](CArchiveExchange& e) { e.Delete(std::nullopt, u"Weekly", u"code12"); }, true,
            msg::kArchiveQuery },
        { "change", [](CArchiveExchange& e) { e.Change(std::nullopt, std::nullopt, u"Weekly", u"code12"); }, true,
            msg::kArchiveQuery },
    };
    for (const SCase& c : cases) {
        for (const bool yes : { false, true }) {
            CScriptedServer server([](const Bytes& m, CScriptedServer& s) {
                if (m[0] == msg::kClientVersion)
                    s.Reply(Text(msg::kClientVersionReply, "1 0 30400 0"));
            });
            CMemoryMeetingSettings settings;
            settings.strings[u"JoinServer"] = u"localhost";
            settings.ints[u"JoinServerPort"] = server.Port();
            SPage page;
            page.answer = yes;
            CArchiveExchange exchange(&settings, page);
            exchange.SetTimeLimits(60000, 60000);
            c.command(exchange);
            const auto sentFirst = [&] {
                return std::any_of(
                    server.received.begin(), server.received.end(), [&](const Bytes& m) { return m[0] == c.first; });
            };
            ASSERT_TRUE(WaitFor([&] { return sentFirst() || page.finished > 0; })) << c.what << yes;
            Settle();
            EXPECT_EQ(page.questions.size(), c.secret ? 1u : 0u) << c.what << yes;
            const bool goesOn = yes || !c.secret;
            EXPECT_EQ(sentFirst(), goesOn) << c.what << yes;
            EXPECT_EQ(exchange.IsRunning(), goesOn) << c.what << yes;
            // A no ends the command quietly: the person chose.
            EXPECT_EQ(page.finished, goesOn ? 0 : 1) << c.what << yes;
            EXPECT_TRUE(page.messages.empty()) << c.what << yes;
            // Nothing of the archive left (the session's own login messages did).
            for (const Bytes& m : server.received)
                EXPECT_TRUE(goesOn || m[0] < msg::kArchiveRequest || m[0] > msg::kArchiveChunk)
                    << c.what << " sent " << int(m[0]);
        }
    }
}
