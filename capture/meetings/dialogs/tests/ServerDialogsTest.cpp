#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "capture/meetings/dialogs/DlgAutoSearchServer.h"
#include "capture/meetings/dialogs/DlgServers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

using namespace kavro::meetings;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "capture_meeting_dialogs_tests";
    static char* argv[] = { name, nullptr };
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

template <typename T> T* Control(QWidget& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
}

class CMapStore : public IServerSettingsStore {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override
    {
        if (auto it = ints.find(section + u"/" + name); it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        if (auto it = strings.find(section + u"/" + name); it != strings.end())
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }
    void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override
    {
        strings[section + u"/" + name] = value;
    }
    void WriteInt(const std::u16string& section, const std::u16string& name, int value) override
    {
        ints[section + u"/" + name] = value;
    }
    void DeleteSection(const std::u16string& section) override
    {
        std::erase_if(strings, [&](const auto& v) { return v.first.starts_with(section + u"/"); });
        std::erase_if(ints, [&](const auto& v) { return v.first.starts_with(section + u"/"); });
    }
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, int> ints;
};

const std::u16string kBuiltIn = u"Kavro Server";

} // namespace

TEST(ServerDialogs, AnEntryIsRefusedUntilItHasAFreeDescriptionAndARealPort)
{
    EnsureApplication();
    CMapStore store;
    store.strings = { { u"Servers/NoxServer", u"meet.example" }, { u"Servers/HostServerDesc_0", u"Lab" } };
    CServerList list(kBuiltIn);
    list.Load(store);
    CDlgAddServer dialog(&list, { u"", u"", u"80" }, u"");
    std::vector<int> shown;
    dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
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
    Control<QLineEdit>(dialog, "IDC_SERVER_ADDR")->setText("room12.example");
    for (const auto& c : cases) {
        shown.clear();
        Control<QLineEdit>(dialog, "IDC_SERVER_DESC")->setText(c.description);
        Control<QLineEdit>(dialog, "IDC_SERVER_PORT")->setText(c.port);
        Control<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(shown, std::vector<int> { c.message }) << c.description;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "closed despite " << c.description;
    }
    Control<QLineEdit>(dialog, "IDC_SERVER_DESC")->setText("  Room 12");
    Control<QLineEdit>(dialog, "IDC_SERVER_PORT")->setText("5001");
    Control<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entry(), (SServerEntry { u"Room 12", u"room12.example", u"5001" }));
    EXPECT_EQ(Control<QLineEdit>(dialog, "IDC_SERVER_DESC")->property("controlId").toInt(), 1025);
}

TEST(ServerDialogs, TheListKeepsItsBuiltInEntryAndSavesOnlyWhenChanged)
{
    EnsureApplication();
    CMapStore store;
    store.strings = { { u"Servers/NoxServer", u"meet.example" } };
    {
        CDlgServers dialog(store, kBuiltIn, u"");
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        EXPECT_FALSE(Control<QPushButton>(dialog, "IDC_REMOVE_SERVER")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(dialog, "IDC_EDIT_SERVER")->isEnabled());
        Control<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "an unchanged list closes as cancelled";
    }
    {
        CDlgServers dialog(store, kBuiltIn, u"");
        dialog.SetEntryEditor([](const SServerEntry&, const std::u16string&) {
            return std::optional<SServerEntry>({ u"Lab", u"10.0.0.5", u"5001" });
        });
        std::vector<int> shown;
        dialog.SetMessageSink([&](QWidget*, int id) { shown.push_back(id); });
        dialog.SetServerSearch([] { return std::optional<SServerEntry>({ u"Lab", u"10.0.0.9", u"80" }); });
        Control<QPushButton>(dialog, "IDC_ADD_SERVER")->click();
        ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
        EXPECT_TRUE(Control<QPushButton>(dialog, "IDC_REMOVE_SERVER")->isEnabled());
        Control<QPushButton>(dialog, "IDC_SEARCH_SERVER")->click();
        EXPECT_EQ(shown, std::vector<int> { IDS_DESCRIPTION_EXISTS }) << "a found server under a taken name";
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
        Control<QPushButton>(dialog, "IDC_SELECT")->click();
        EXPECT_TRUE(dialog.Selected());
        EXPECT_EQ(dialog.ChosenDescription(), u"Lab");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(store.strings[u"Servers/HostServerDesc_0"], u"Lab");
    EXPECT_EQ(store.ints[u"Servers/HostServerPort_0"], 5001);
}

TEST(ServerDialogs, TheSearchDialogListsAServerOnThisMachineAndHandsItBack)
{
    EnsureApplication();
    QProcess server;
    server.start(QStringLiteral(KAVRO_BIN_DIR "/Rellium"),
        { "--port", "0", "--discovery-port", "0", "--name", "Room <12> & co" });
    ASSERT_TRUE(server.waitForStarted(10000));
    QString meetingPort, discoveryPort;
    QDeadlineTimer deadline(10000);
    while (discoveryPort.isEmpty() && !deadline.hasExpired() && server.waitForReadyRead(200)) {
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            (line.contains("listening on") ? meetingPort : discoveryPort) = line.section(':', -1);
        }
    }
    ASSERT_FALSE(discoveryPort.isEmpty());

    CDlgAutoSearchServer dialog(nullptr, nullptr, static_cast<std::uint16_t>(discoveryPort.toUInt()));
    dialog.SetProbeTargets({ "127.0.0.1" }); // never a broadcast from a test
    EXPECT_FALSE(Control<QPushButton>(dialog, "IDOK")->isEnabled());
    ASSERT_TRUE(dialog.Search());
    while (dialog.List()->topLevelItemCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 1);
    EXPECT_TRUE(Control<QPushButton>(dialog, "IDOK")->isEnabled());
    if (const char* shot = std::getenv("KAVRO_SCREENSHOT_DIR")) {
        dialog.show();
        dialog.grab().save(QString(shot) + "/search-servers.png");
    }
    Control<QPushButton>(dialog, "IDOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ServerName(), "Room <12> & co");
    EXPECT_EQ(dialog.ServerAddress(), "127.0.0.1");
    EXPECT_EQ(dialog.ServerPort(), meetingPort);
    server.terminate();
    server.waitForFinished(5000);
}
