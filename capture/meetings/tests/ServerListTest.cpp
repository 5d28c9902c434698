/*
 * Checks the remembered list of meeting servers and the choice made from it, with an in-memory
 * store in place of the real settings. CServerList loads numbered entries of description, address
 * and port, judges edits and saves the list back. CServerSelection works over the same stored
 * entries, matches typed text against them and records the chosen server under the Host or Join
 * keys. The expected row indexes and slot numbers follow from the entries that StoreWithTwoServers
 * puts in.
 */
#include "capture/meetings/ServerList.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerSelection.h"
#include "capture/meetings/tests/MapSettingsStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace kavro::meetings;

namespace {

const std::u16string kBuiltIn = u"Kavro Server";

CMapStore StoreWithTwoServers()
{
    CMapStore store;
    store.strings = { { u"Servers/NoxServer", u"meet.example" }, { u"Servers/HostServerDesc_0", u"Lab" },
        { u"Servers/HostServerAddr_0", u"10.0.0.5" }, { u"Servers/HostServerDesc_1", u"This PC" },
        { u"Servers/HostServerAddr_1", u"127.0.0.1" }, { u"Servers/HostServerDesc_2", u"Room 12" },
        { u"Servers/HostServerAddr_2", u"room12" } };
    store.ints = { { u"Servers/HostServerPort_0", 5001 } };
    return store;
}

} // namespace

TEST(ServerList, LoadsTheBuiltInEntryFirstSkipsThisPcAndSavesWhatIsListed)
{
    CMapStore store = StoreWithTwoServers();
    CServerList list(kBuiltIn);
    list.Load(store);
    const std::vector<SServerEntry> expected { { kBuiltIn, u"meet.example", u"80" }, { u"Lab", u"10.0.0.5", u"5001" },
        { u"Room 12", u"room12", u"80" } };
    EXPECT_EQ(list.Rows(), expected);
    EXPECT_FALSE(list.Remove(0)) << "the built-in entry stays";
    // Row 1 is Lab, because row 0 is the built-in entry. With Lab gone, Room 12 moves from slot 2
    // to slot 0 in the save.
    EXPECT_TRUE(list.Remove(1));
    list.Save(store);
    EXPECT_FALSE(list.Modified());
    EXPECT_EQ(store.strings[u"Servers/HostServerDesc_0"], u"Room 12");
    EXPECT_FALSE(store.strings.count(u"Servers/HostServerDesc_1")) << "the hidden local entry goes with the save";
    EXPECT_EQ(store.ints[u"Servers/NoxServerPort"], 80);

    // An empty store has no address for the built-in server, so not even that row appears.
    CServerList fresh(kBuiltIn);
    CMapStore empty;
    fresh.Load(empty);
    EXPECT_TRUE(fresh.Rows().empty());
}

TEST(ServerList, EntriesNeedADescriptionOfTheirOwnAndARealPort)
{
    CMapStore store = StoreWithTwoServers();
    CServerList list(kBuiltIn);
    list.Load(store);
    // `previous` is the description of the entry being edited and is empty for a new one. A
    // message of 0 means the entry is accepted.
    struct SCase {
        std::u16string previous;
        SServerEntry entry;
        int message;
    } cases[] = {
        { u"", { u"  New", u"host", u"80" }, 0 },
        { u"", { u"   ", u"host", u"80" }, IDS_DESCRIPTION_REQUIRED },
        { u"", { u"Lab", u"host", u"80" }, IDS_DESCRIPTION_EXISTS },
        { u"", { kBuiltIn, u"host", u"80" }, IDS_DESCRIPTION_EXISTS },
        { u"", { u"lab", u"host", u"80" }, 0 }, // descriptions compare exactly
        { u"Lab", { u"Lab", u"host", u"81" }, 0 }, // renamed to itself
        { u"Lab", { u"Room 12", u"host", u"81" }, IDS_DESCRIPTION_EXISTS },
        { u"", { u"New", u"host", u"0" }, IDS_INVALID_PORT },
        { u"", { u"New", u"host", u"65536" }, IDS_INVALID_PORT },
        { u"", { u"New", u"host", u"8o" }, IDS_INVALID_PORT },
        { u"", { u"New", u"host", u"65535" }, 0 },
    };
    for (auto& c : cases) {
        // Copied before the call, so that a failure message shows the description as it was given.
        const std::u16string given = c.entry.description;
        EXPECT_EQ(list.CheckEntry(c.previous, c.entry), c.message)
            << std::string(given.begin(), given.end()) << " " << std::string(c.entry.port.begin(), c.entry.port.end());
    }
}

TEST(ServerSelection, TheChosenServerIsRememberedAndATypedAddressJoinsTheList)
{
    CMapStore store = StoreWithTwoServers();
    store.strings[u"Board Options/JoinServerDesc"] = u"Lab";
    CServerSelection join(false, false, kBuiltIn);
    join.Init(store);
    // The stored description Lab picks row 1, behind the built-in entry in row 0.
    EXPECT_EQ(join.SelectedIndex(), 1);
    EXPECT_EQ(join.Save(store), (SServerEntry { u"Lab", u"10.0.0.5", u"5001" }));
    EXPECT_EQ(store.strings[u"Board Options/JoinServer"], u"10.0.0.5");
    EXPECT_EQ(store.ints[u"Board Options/JoinServerPort"], 5001);

    // "lab" is no entry: exact matching only, so it is a new server.
    join.SetTypedText(u"lab");
    EXPECT_EQ(join.FindServer(u"lab"), -1);
    join.Save(store);
    // Slots 0 to 2 are taken, the hidden This PC entry included, so the new server goes to slot 3.
    // The typed text serves as both description and address, and the port becomes 80.
    EXPECT_EQ(store.strings[u"Servers/HostServerDesc_3"], u"lab");
    EXPECT_EQ(store.strings[u"Servers/HostServerAddr_3"], u"lab");
    EXPECT_EQ(store.ints[u"Servers/HostServerPort_3"], 80);
    EXPECT_EQ(store.strings[u"Board Options/JoinServerDesc"], u"lab");

    // An address typed in finds its entry.
    join.SetTypedText(u"room12");
    EXPECT_EQ(join.Save(store).description, u"Room 12");

    CServerSelection host(true, true, kBuiltIn);
    host.Init(store);
    EXPECT_EQ(host.CurrentText(), kBuiltIn);
    // Choosing the local host overrides the built-in server that Init selected, and the save then
    // records This PC at 127.0.0.1.
    host.SetLocalHost(true);
    host.Save(store);
    EXPECT_EQ(store.strings[u"Board Options/HostServerDesc"], u"This PC");
    EXPECT_EQ(store.strings[u"Board Options/HostServer"], u"127.0.0.1");
    EXPECT_EQ(store.ints[u"Board Options/HostServerPort"], 80);
}

TEST(ServerSelection, ATypedPortIsKeptForEveryRoad)
{
    struct SCase {
        std::u16string text, address;
        int port;
    };
    const SCase cases[] = {
        { u"127.0.0.1:4567", u"127.0.0.1", 4567 },
        { u"meet.example:443", u"meet.example", 443 },
        { u"[::1]:5000", u"::1", 5000 },
        { u"meet.example", u"meet.example", 80 },
        { u"::1", u"::1", 80 }, // a bare IPv6 address keeps its colons
        { u"meet.example:0", u"meet.example:0", 80 }, // no port: the text stands
        { u"meet.example:http", u"meet.example:http", 80 },
        { u":5000", u":5000", 80 },
    };
    for (const SCase& c : cases) {
        // The port goes in as 80 and is replaced only when the text ends in a usable port. In the
        // rows that expect 80 it is therefore left alone.
        int port = 80;
        EXPECT_EQ(SplitServerAddress(c.text, port), c.address) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(port, c.port) << std::string(c.text.begin(), c.text.end());
    }
    // Host and Join selections save under separate keys, and a typed port has to survive in both.
    for (bool hostValues : { false, true }) {
        CMapStore store = StoreWithTwoServers();
        CServerSelection selection(hostValues, hostValues, kBuiltIn);
        selection.Init(store);
        selection.SetTypedText(u"127.0.0.1:4567");
        // The description keeps the whole typed text, while address and port are stored split.
        EXPECT_EQ(selection.Save(store), (SServerEntry { u"127.0.0.1:4567", u"127.0.0.1", u"4567" }));
        const std::u16string prefix = hostValues ? u"Host" : u"Join";
        EXPECT_EQ(store.strings[u"Board Options/" + prefix + u"Server"], u"127.0.0.1");
        EXPECT_EQ(store.ints[u"Board Options/" + prefix + u"ServerPort"], 4567);
        EXPECT_EQ(store.ints[u"Servers/HostServerPort_3"], 4567);
        // Chosen again from the list, the entry keeps its port.
        CServerSelection again(hostValues, hostValues, kBuiltIn);
        again.Init(store);
        EXPECT_EQ(again.Save(store).port, u"4567");
    }
}
