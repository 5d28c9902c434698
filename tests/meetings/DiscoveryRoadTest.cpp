// A search for meeting servers answered by the stand-in server. Probes go to
// loopback only, never to a broadcast address.
#include "RoadSupport.h"

#include "capture/meetings/ServerDiscovery.h"

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

TEST(DiscoveryRoad, ASearchFindsTheServerOnceWithItsNameAddressAndMeetingPort)
{
    CRelliumProcess server;
    ASSERT_TRUE(server.Start({ "--discovery-port", "0", "--name", "Room 12" }));
    const QString answering = server.WaitForLine("answering searches on");
    const auto discoveryPort = static_cast<uint16_t>(answering.section(':', -1).toUInt());
    ASSERT_NE(discoveryPort, 0);

    std::vector<SDiscoveredServer> reported;
    CAskSocket discovery([&](const SDiscoveredServer& found) { reported.push_back(found); }, discoveryPort);
    ASSERT_TRUE(discovery.Open());
    // Asked twice in one search (as by the broadcast and a directed probe), listed once.
    discovery.Search({ "127.0.0.1", "127.0.0.1" });
    ASSERT_TRUE(WaitFor([&] { return !reported.empty(); }));
    Settle();
    const SDiscoveredServer expected { "Room 12", "127.0.0.1", std::to_string(server.port) };
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], expected);
    EXPECT_EQ(discovery.Found(), reported);

    // A new search starts from an empty list.
    reported.clear();
    discovery.Search({ "127.0.0.1" });
    EXPECT_TRUE(discovery.Found().empty());
    ASSERT_TRUE(WaitFor([&] { return !reported.empty(); }));
    EXPECT_EQ(discovery.Found().size(), 1u);
}
