#include "capture/meetings/ArchiveExchange.h"

#include "MeetingTestSupport.h"
#include "ScriptedServer.h"
#include "capture/meetings/MeetingStrings.h"

#include <gtest/gtest.h>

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
