/*
 * Drives the dialogs for servers, meetings and subnets through their named controls, as a person
 * would, and checks the result, the messages and the settings left behind. A dialog reads its
 * CMapStore when it is built and writes to it when it is accepted, so a test fills the store first
 * and reads it back last. Where messages matter, a sink collects them in shown, which loops clear
 * before the next case. The join and search tests run a real server process on loopback and wait
 * for its answers, since those arrive some time after the call that asks.
 */
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "capture/meetings/dialogs/DlgAutoSearchServer.h"
#include "capture/meetings/dialogs/DlgConfigSubnet.h"
#include "capture/meetings/dialogs/DlgHostMeeting.h"
#include "capture/meetings/dialogs/DlgJoinMeeting.h"
#include "capture/meetings/dialogs/DlgServers.h"
#include "capture/meetings/dialogs/tests/DialogTesting.h"
#include "capture/meetings/tests/MapSettingsStore.h"
#include "capture/meetings/tests/RelliumProcess.h"
#include "platform/system/testing/EventWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kavro::meetings;
using namespace kavro::meetings::dialogtesting;

namespace {

const std::u16string kBuiltIn = u"Kavro Server";

} // namespace

TEST(ServerDialogs, AnEntryIsRefusedUntilItHasAFreeDescriptionAndARealPort)
{
    CMapStore store;
    // After loading, two descriptions are taken: the built-in one, whose address is under
    // NoxServer, and Lab, the first numbered entry.
    store.strings = { { u"Servers/NoxServer", u"meet.example" }, { u"Servers/HostServerDesc_0", u"Lab" } };
    CServerList list(kBuiltIn);
    list.Load(store);
    CDlgAddServer dialog(&list, { u"", u"", u"80" }, u"");
    std::vector<int> shown;
    dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
    // One dialog serves all four cases, so a refusal must leave it open and usable. The built-in
    // name counts as taken just like Lab, and 70000 is above 65535, the highest port.
    struct SCase {
        const char* description;
        const char* port;
        int message;
    } cases[] = {
        { "", "80", IDS_DESCRIPTION_REQUIRED },
        { "Lab", "80", IDS_DESCRIPTION_EXISTS },
        { "Kavro Server", "80", IDS_DESCRIPTION_EXISTS },
        { "Room 12", "70000", IDS_INVALID_PORT },
    };
    NamedControl<QLineEdit>(dialog, "IDC_SERVER_ADDR")->setText("room12.example");
    for (const auto& c : cases) {
        shown.clear();
        NamedControl<QLineEdit>(dialog, "IDC_SERVER_DESC")->setText(c.description);
        NamedControl<QLineEdit>(dialog, "IDC_SERVER_PORT")->setText(c.port);
        NamedControl<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(shown, std::vector<int> { c.message }) << c.description;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "closed despite " << c.description;
    }
    // The leading spaces are not kept: the entry below has the description as Room 12.
    NamedControl<QLineEdit>(dialog, "IDC_SERVER_DESC")->setText("  Room 12");
    NamedControl<QLineEdit>(dialog, "IDC_SERVER_PORT")->setText("5001");
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entry(), (SServerEntry { u"Room 12", u"room12.example", u"5001" }));
    EXPECT_EQ(NamedControl<QLineEdit>(dialog, "IDC_SERVER_DESC")->property("controlId").toInt(), 1025);
}

TEST(ServerDialogs, TheListKeepsItsBuiltInEntryAndSavesOnlyWhenChanged)
{
    CMapStore store;
    store.strings = { { u"Servers/NoxServer", u"meet.example" } };
    {
        // The inner block ends this dialog before the next one reads the same store, so the second
        // starts from what the first left there.
        CDlgServers dialog(store, kBuiltIn, u"");
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        EXPECT_FALSE(NamedControl<QPushButton>(dialog, "IDC_REMOVE_SERVER")->isEnabled());
        EXPECT_FALSE(NamedControl<QPushButton>(dialog, "IDC_EDIT_SERVER")->isEnabled());
        NamedControl<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "an unchanged list closes as cancelled";
    }
    {
        CDlgServers dialog(store, kBuiltIn, u"");
        // Stands in for the dialog that asks for an entry; without it the click on Add would wait
        // for a person.
        dialog.SetEntryEditor([](const SServerEntry&, const std::u16string&) {
            return std::optional<SServerEntry>({ u"Lab", u"10.0.0.5", u"5001" });
        });
        std::vector<int> shown;
        dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
        // The same description as the entry just added but another address and port: the refusal
        // goes by the description, and the list stays at two rows.
        dialog.SetServerSearch([] { return std::optional<SServerEntry>({ u"Lab", u"10.0.0.9", u"80" }); });
        NamedControl<QPushButton>(dialog, "IDC_ADD_SERVER")->click();
        ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
        EXPECT_TRUE(NamedControl<QPushButton>(dialog, "IDC_REMOVE_SERVER")->isEnabled());
        NamedControl<QPushButton>(dialog, "IDC_SEARCH_SERVER")->click();
        EXPECT_EQ(shown, std::vector<int> { IDS_DESCRIPTION_EXISTS }) << "a found server under a taken name";
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
        NamedControl<QPushButton>(dialog, "IDC_SELECT")->click();
        EXPECT_TRUE(dialog.Selected());
        EXPECT_EQ(dialog.ChosenDescription(), u"Lab");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Numbering starts at 0 with the first added entry, because the built-in one is not among the
    // numbered ones. The port was entered as text and is stored as a number.
    EXPECT_EQ(store.strings[u"Servers/HostServerDesc_0"], u"Lab");
    EXPECT_EQ(store.ints[u"Servers/HostServerPort_0"], 5001);
}

namespace {

// The stand-in server on loopback, on ports it picks; its meeting and search ports.
struct SRellium {
    explicit SRellium(const QString& name)
    {
        // Port 0 lets the system pick a free one, so runs do not collide. If the start fails both
        // strings stay empty, which is what the tests assert on before going further.
        if (process.Start({ "--discovery-port", "0", "--name", name })) {
            meetingPort = QString::number(process.port);
            discoveryPort = QString::number(process.WaitForPort("answering searches on"));
        }
    }
    kavro::meetings::testing::CRelliumProcess process;
    QString meetingPort, discoveryPort;
};

bool WaitForServerDialog(const std::function<bool()>& done) { return kavro::tests::WaitUntil(done, 15000); }

// Receives the hosting session's callbacks. The test waits for ready; steps gathers the others in
// order and is printed if ready does not come, to show how far the session got.
class CReadyOwner : public INetworkSessionCallbackInterface {
public:
    void OnMeetingReady() override { ready = true; }
    void OnConnected() override { steps += "connected "; }
    void OnLoggedIn(bool) override { steps += "loggedin "; }
    void OnConnectionLost() override { steps += "lost "; }
    std::string steps;
    void GetBoardRect(SSessionRect& rect) override { rect = { 0, 0, 1280, 800 }; }
    bool ready = false;
};

} // namespace

TEST(ServerDialogs, TheJoinDialogListsPublishedMeetingsAndKeepsThePasswordOutOfTheSettings)
{
    SRellium rellium("Room 12");
    ASSERT_FALSE(rellium.meetingPort.isEmpty());
    CMapStore hostSettings;
    // The hosting side has its own store, so the guest's settings checked later cannot come from
    // here. Both ports are the one the server picked, and PublishMtgName puts the meeting in the
    // list that the join dialog fetches.
    hostSettings.strings = { { u"Board Options/HostServer", u"127.0.0.1" }, { u"Board Options/Name", u"<Team> talk" },
        { u"Board Options/MyName", u"Host" } };
    hostSettings.ints = { { u"Board Options/HostServerPort", rellium.meetingPort.toInt() },
        { u"Board Options/PublishMtgName", 1 }, { u"Board Options/LocalServerPort", rellium.meetingPort.toInt() } };
    CReadyOwner owner;
    CNetworkSession host(&hostSettings);
    host.SetCallback(&owner);
    std::u16string error;
    // A true result means that hosting has begun; the meeting can be relied on when
    // OnMeetingReady() arrives, hence the wait that follows.
    ASSERT_TRUE(host.HostMeeting(error));
    ASSERT_TRUE(WaitForServerDialog([&] { return owner.ready; })) << owner.steps << host.GetDisconnectReason();

    CMapStore store;
    // The built-in entry points at the test server. The dialog asks it on opening, so the list
    // fills without a click on Refresh.
    store.strings = { { u"Servers/NoxServer", u"127.0.0.1" } };
    store.ints = { { u"Servers/NoxServerPort", rellium.meetingPort.toInt() } };
    CDlgJoinMeeting dialog(store, kBuiltIn);
    std::vector<QString> shown;
    dialog.SetMessageSink([&](QWidget*, const QString& text) { shown.push_back(text); });
    ASSERT_TRUE(WaitForServerDialog([&] { return dialog.List()->topLevelItemCount() > 0; }));
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0), "<Team> talk");

    NamedControl<QPushButton>(dialog, "IDOK")->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdU16String(), LoadMeetingString(IDS_ENTER_MEETING_NAME));

    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    EXPECT_EQ(NamedControl<QLineEdit>(dialog, "IDC_MEETING_NAME")->text(), "<Team> talk");
    NamedControl<QLineEdit>(dialog, "IDC_MY_NAME")->clear();
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].toStdU16String(), LoadMeetingString(IDS_ENTER_YOUR_NAME));

    NamedControl<QLineEdit>(dialog, "IDC_MY_NAME")->setText("Guest");
    NamedControl<QLineEdit>(dialog, "IDC_PASSWORD")->setText("secret99");
    if (const char* shot = std::getenv("KAVRO_SCREENSHOT_DIR")) {
        dialog.show();
        dialog.grab().save(QString(shot) + "/join-meeting.png");
    }
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.MeetingName(), "<Team> talk");
    EXPECT_EQ(dialog.Password(), "secret99");
    EXPECT_EQ(store.strings[u"Board Options/MyName"], u"Guest");
    EXPECT_EQ(store.strings[u"Board Options/JoinServer"], u"127.0.0.1");
    EXPECT_EQ(store.ints[u"Board Options/JoinServerPort"], rellium.meetingPort.toInt());
    // Goes through the stored strings whatever their key, so a password saved under an unexpected
    // name is found too.
    for (const auto& [name, value] : store.strings)
        EXPECT_NE(value, u"secret99") << "the password was stored under " << std::string(name.begin(), name.end());
    host.EndSession();
}

TEST(ServerDialogs, TheSearchDialogListsAServerOnThisMachineAndHandsItBack)
{
    SRellium rellium("Room <12> & co");
    const QString meetingPort = rellium.meetingPort, discoveryPort = rellium.discoveryPort;
    ASSERT_FALSE(discoveryPort.isEmpty());

    CDlgAutoSearchServer dialog(nullptr, nullptr, static_cast<std::uint16_t>(discoveryPort.toUInt()));
    dialog.SetProbeTargets({ "127.0.0.1" }); // never a broadcast from a test
    EXPECT_FALSE(NamedControl<QPushButton>(dialog, "IDOK")->isEnabled());
    ASSERT_TRUE(dialog.Search());
    // The result of this wait is not used: on a timeout the count below fails and reports the
    // number of rows found.
    kavro::tests::WaitUntil([&] { return dialog.List()->topLevelItemCount() != 0; }, 10000);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 1);
    EXPECT_TRUE(NamedControl<QPushButton>(dialog, "IDOK")->isEnabled());
    if (const char* shot = std::getenv("KAVRO_SCREENSHOT_DIR")) {
        dialog.show();
        dialog.grab().save(QString(shot) + "/search-servers.png");
    }
    // No row was selected by the test, so finding a server is enough for OK to hand one back. The
    // port returned is the one for meetings, which the dialog can have learned from the answer
    // alone, as it was given the search port.
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ServerName(), "Room <12> & co");
    EXPECT_EQ(dialog.ServerAddress(), "127.0.0.1");
    EXPECT_EQ(dialog.ServerPort(), meetingPort);
}

TEST(ServerDialogs, TheShareDialogChecksNamesAndPasswordAndStoresThePasswordProtected)
{
    CMapStore store;
    // 25 characters are more than a meeting name may have, so the dialog opens with an empty field
    // instead of the stored name.
    store.strings = { { u"Servers/NoxServer", u"meet.example" }, { u"Board Options/Name", std::u16string(25, u'x') },
        { u"Board Options/MyName", u"Ann" } };
    CDlgHostMeeting dialog(store, kBuiltIn);
    std::vector<int> shown;
    dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
    EXPECT_TRUE(NamedControl<QLineEdit>(dialog, "IDC_MEETING_NAME")->text().isEmpty()) << "a stored name too long";
    NamedControl<QRadioButton>(dialog, "IDC_MY_PC")->setChecked(true);
    NamedControl<QCheckBox>(dialog, "IDC_USE_PASSWORD")->setChecked(true);
    // Each refused row spoils one field and keeps the others valid, so its message can have one
    // cause. The five letters of short are too few and the seven of secret9 are enough. The
    // accepted row comes last because it closes the dialog.
    struct SCase {
        const char* meeting;
        const char* myName;
        const char* password;
        const char* confirm;
        const char* port;
        int message; // 0: accepted
    } cases[] = {
        { "", "Ann", "secret9", "secret9", "80", IDS_ENTER_MEETING_NAME },
        { "Talk", "", "secret9", "secret9", "80", IDS_ENTER_YOUR_NAME },
        { "Talk", "Ann", "secret9", "secret8", "80", IDS_PASSWORDS_DIFFER },
        { "Talk", "Ann", "short", "short", "80", IDS_PASSWORD_TOO_SHORT },
        { "Talk", "Ann", "secret9", "secret9", "0", IDS_INVALID_PORT },
        { "Talk", "Ann", "secret9", "secret9", "8080", 0 },
    };
    for (const auto& c : cases) {
        shown.clear();
        NamedControl<QLineEdit>(dialog, "IDC_MEETING_NAME")->setText(c.meeting);
        NamedControl<QLineEdit>(dialog, "IDC_MY_NAME")->setText(c.myName);
        NamedControl<QLineEdit>(dialog, "IDC_PASSWORD")->setText(c.password);
        NamedControl<QLineEdit>(dialog, "IDC_CONFIRM")->setText(c.confirm);
        NamedControl<QLineEdit>(dialog, "IDC_LOCAL_PORT")->setText(c.port);
        NamedControl<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(shown, c.message ? std::vector<int> { c.message } : std::vector<int> {}) << c.meeting << c.password;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(store.strings[u"Board Options/Name"], u"Talk");
    EXPECT_EQ(store.secrets[u"Board Options/Password"], u"secret9");
    for (const auto& [name, value] : store.strings)
        EXPECT_NE(value, u"secret9") << "the password was stored as plain text";
    EXPECT_EQ(store.ints[u"Board Options/LocalServerPort"], 8080);
    EXPECT_EQ(store.strings[u"Board Options/HostServerDesc"], u"This PC");
    EXPECT_EQ(store.strings[u"Board Options/HostServer"], u"127.0.0.1");
}

TEST(ServerDialogs, TheSubnetListTakesOnlyWholeAddressesAndIsStoredOnOk)
{
    CMapStore store;
    // Entry 1 has an address but no mask. Reading stops there, so entry 2 is not loaded although
    // it is complete, and one row remains.
    store.strings = { { u"Subnet/HostServer0", u"10.1.2.3" }, { u"Subnet/Subnet0", u"255.255.0.0" },
        { u"Subnet/HostServer1", u"192.168.5.7" }, { u"Subnet/HostServer2", u"172.16.0.1" },
        { u"Subnet/Subnet2", u"255.255.0.0" } };
    CDlgConfigSubnet dialog(store);
    std::vector<int> shown;
    dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
    auto* list = NamedControl<QTreeWidget>(dialog, "IDC_SUBNET_LIST");
    ASSERT_EQ(list->topLevelItemCount(), 1) << "the list ends at the entry without a mask";
    // A refused pair adds no row: a part missing, an empty address, 300 above the 255 a part can
    // hold, or a short mask. With the one loaded row, the two accepted pairs make three.
    struct SCase {
        const char* address;
        const char* mask;
        int message;
    } cases[] = {
        { "10.1.2", "255.0.0.0", IDS_INVALID_IP_ADDRESS }, { "", "255.0.0.0", IDS_INVALID_IP_ADDRESS },
        { "10.1.2.300", "255.0.0.0", IDS_INVALID_IP_ADDRESS }, { "10.9.9.9", "255.255", IDS_INVALID_SUBNET_MASK },
        { "10.9.9.9", "255.0.0.0", 0 }, { "10.9.9.9", "255.0.0.0", 0 }, // the same pair twice is kept twice
    };
    for (const auto& c : cases) {
        shown.clear();
        NamedControl<QLineEdit>(dialog, "IDC_SUBNET_ADDRESS")->setText(c.address);
        NamedControl<QLineEdit>(dialog, "IDC_SUBNET_MASK")->setText(c.mask);
        NamedControl<QPushButton>(dialog, "IDC_ADD_SUBNET")->click();
        EXPECT_EQ(shown, c.message ? std::vector<int> { c.message } : std::vector<int> {}) << c.address;
    }
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Removing the loaded row leaves the two added ones, which are numbered again from 0 on
    // saving. Indexes 0 and 1 are then in use, and the old HostServer2 must be gone from the
    // store.
    list->setCurrentItem(list->topLevelItem(0));
    NamedControl<QPushButton>(dialog, "IDC_REMOVE_SUBNET")->click();
    NamedControl<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(store.strings[u"Subnet/HostServer0"], u"10.9.9.9");
    EXPECT_EQ(store.strings[u"Subnet/Subnet1"], u"255.0.0.0");
    EXPECT_FALSE(store.strings.count(u"Subnet/HostServer2")) << "entries after the gap go with the save";
}

TEST(ServerDialogs, TheJoinDialogSaysInItsListWhyTheServerItAskedAtOpeningDidNotAnswer)
{
    // A port nobody listens on.
    quint16 closedPort = 0;
    {
        // Listening briefly gets a free port from the system; the end of the block closes it, so
        // connecting to that port fails.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    CMapStore store;
    store.strings = { { u"Servers/NoxServer", u"127.0.0.1" } };
    store.ints = { { u"Servers/NoxServerPort", closedPort } };
    std::vector<QString> shown;
    CDlgJoinMeeting dialog(store, kBuiltIn);
    // With no pause between attempts, retrying does not use up the time the wait below allows.
    dialog.Session().SetConnectRetryDelay(0);
    dialog.SetMessageSink([&](QWidget*, const QString& text) { shown.push_back(text); });
    ASSERT_TRUE(WaitForServerDialog([&] { return dialog.List()->topLevelItemCount() > 0; }));
    EXPECT_TRUE(shown.empty()) << "a box for a server the person did not choose";
    const QTreeWidgetItem* why = dialog.List()->topLevelItem(0);
    EXPECT_FALSE(why->text(0).isEmpty());
    // The row holds an explanation, so it must not be possible to pick it as if it were a meeting.
    EXPECT_FALSE(why->flags() & Qt::ItemIsSelectable);
    // The reason is longer than the list is wide at the dialog's starting size: it must be
    // read whole in the list, on as many lines as it takes, not cut off after a few words.
    dialog.show();
    QApplication::processEvents(); // the view lays out its rows once it is shown
    QTreeWidget* list = dialog.List();
    const int width = list->columnWidth(0);
    // Measures the text wrapped to the column's width; the height of 10000 is just room enough not
    // to limit the result.
    const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, why->text(0));
    // Checks the premise: if the text fitted on one line, the height check below would prove
    // nothing about wrapping.
    EXPECT_GT(list->fontMetrics().horizontalAdvance(why->text(0)), width) << "the case no longer shows the fault";
    EXPECT_GE(list->visualItemRect(why).height(), needed.height());
    // Wrapping happens between words, so a single word wider than the column would still stick out
    // and be cut off.
    EXPECT_LE(needed.width(), width);

    // Asked again by the person, the same answer is shown to them.
    dialog.List()->clear();
    // The list was emptied first, so the row compared at the end comes from this request and not
    // from the one made at opening.
    NamedControl<QPushButton>(dialog, "IDC_REFRESH")->click();
    ASSERT_TRUE(WaitForServerDialog([&] { return !shown.empty(); }));
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0), shown.back());
}
