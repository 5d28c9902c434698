/*
 * Checks both halves of finding servers on the local network: reading the datagrams servers answer
 * with, and working out the addresses that probes go to. The first test feeds raw text through
 * Parse to ParseDiscoveryAnswer. The second fills CSubnets, a settings object backed by a map, and
 * compares the target list built from it.
 */
#include "capture/meetings/ServerDiscovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kavro::meetings;

namespace {

// The parser gets a view into the caller's string, not a copy. Its length is passed along, so a
// zero byte inside the text does not cut it short.
std::optional<SDiscoveredServer> Parse(const std::string& text)
{
    return ParseDiscoveryAnswer({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() });
}

class CSubnets : public IMeetingSettings {
public:
    void ReadInt(const std::u16string&, const std::u16string&, int&) override { }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        // A missing entry leaves value as the caller set it.
        if (auto it = values.find(section + u"/" + name); it != values.end())
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }
    std::map<std::u16string, std::u16string> values;
};

} // namespace

TEST(ServerDiscovery, AnswersGiveNameAndPortAndAnythingMalformedIsDropped)
{
    struct SCase {
        std::string datagram;
        bool listed;
        const char* name;
        const char* port;
    } cases[] = {
        { "Kavro Server=Room 12:80", true, "Room 12", "80" }, { "Kavro Server=Alpha:5001\r\n", true, "Alpha", "5001" },
        { std::string("Kavro Server=Zero:81\0trailing", 29), true, "Zero", "81" },
        { "Kavro Server=<b>Lab</b>:65535", true, "<b>Lab</b>", "65535" }, { "Kavro Server=Alpha", false, "", "" },
        { "Kavro Server=Alpha:0", false, "", "" }, { "Kavro Server=Alpha:65536", false, "", "" },
        { "Kavro Server=Alpha:80x", false, "", "" }, { "Kavro Server=Alpha:", false, "", "" },
        { "Kavro Server=:80", false, "", "" }, { "Some Server=Alpha:80", false, "", "" },
        { "Kavro Server=" + std::string(240, 'n') + ":80", true, "", "80" },
        { "Kavro Server=" + std::string(250, 'n') + ":80", false, "", "" }, // over 256 bytes
    };
    for (const auto& c : cases) {
        auto found = Parse(c.datagram);
        ASSERT_EQ(found.has_value(), c.listed) << c.datagram;
        // An empty expected name means the name is not compared. The row with 240 letters relies
        // on this: 13 + 240 + 3 makes exactly 256 bytes, which is still accepted, while 250
        // letters make 266.
        if (found && *c.name) {
            EXPECT_EQ(found->name, c.name);
        }
        if (found) {
            EXPECT_EQ(found->port, c.port);
        }
    }
}

TEST(ServerDiscovery, ProbesGoToTheLimitedBroadcastAndEachListedSubnetUpToTheFirstGap)
{
    EXPECT_EQ(DirectedBroadcastAddress("10.1.2.3", "255.255.0.0"), "10.1.255.255");
    EXPECT_EQ(DirectedBroadcastAddress("192.168.5.7", "255.255.255.0"), "192.168.5.255");
    EXPECT_EQ(DirectedBroadcastAddress("192.168.5", "255.255.255.0"), "");
    EXPECT_EQ(DirectedBroadcastAddress("192.168.5.300", "255.255.255.0"), "");

    CSubnets settings;
    settings.values = { { u"Subnet/HostServer0", u"10.1.2.3" }, { u"Subnet/Subnet0", u"255.255.0.0" },
        { u"Subnet/HostServer1", u"192.168.5.7" }, { u"Subnet/Subnet1", u"255.255.255.0" } };
    EXPECT_EQ(DiscoveryProbeTargets(&settings),
        (std::vector<std::string> { "255.255.255.255", "10.1.255.255", "192.168.5.255" }));
    // Entry 1 keeps its host but loses its mask. Entry 2 is complete, yet it is not reached
    // because the list stops at the gap.
    settings.values.erase(u"Subnet/Subnet1");
    settings.values[u"Subnet/HostServer2"] = u"172.16.0.1";
    settings.values[u"Subnet/Subnet2"] = u"255.255.0.0";
    EXPECT_EQ(DiscoveryProbeTargets(&settings), (std::vector<std::string> { "255.255.255.255", "10.1.255.255" }))
        << "an entry with an empty mask ends the list";
}
