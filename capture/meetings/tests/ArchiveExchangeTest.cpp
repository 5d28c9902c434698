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
    std::vector<std::u16string> messages;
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
