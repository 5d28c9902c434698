// The options sheet over the program's own settings store: what OK stores, what a refusing
// page keeps from being stored, and the proxy password's protected form.

#include "capture/document/WBDocHost.h"
#include "capture/frame/DlgOptions.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MeetingSettingsStore.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/OptionsServerPage.h"
#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// Drives the options dialog through its own controls and checks what reaches an application object
// that keeps settings in two maps, one for numbers and one for strings. The fixture owns that
// application, the settings store and the list of reported message ids. The tests type into
// controls found by object name, click a button and then read the maps. The store is built without
// being given the application, yet its writes must arrive there, so both live side by side in the
// fixture.
class SettingsApp : public CWinApp, public IMainFrameApp {
public:
    std::map<std::u16string, int> ints;
    std::map<std::u16string, CString> strings;
    bool OpenDocumentFromFrame(const CString&) override { return false; }
    bool SaveModified(CWBDoc&) override { return true; }
    std::vector<UINT> GetRemovedMenuCommands() const override { return {}; }
    const std::vector<CString>& RecentFiles() const override { return m_recent; }
    // A name that was never written leaves the caller's value as it came in, so a default set
    // beforehand survives and is also what is returned. The first argument is ignored: entries are
    // told apart by name alone.
    int ReadIntSetting(const char16_t*, const char16_t* name, int& value) const override
    {
        if (auto it = ints.find(name); it != ints.end())
            value = it->second;
        return value;
    }
    bool WriteIntSetting(const char16_t*, const char16_t* name, int value) override
    {
        ints[name] = value;
        return true;
    }
    void ReadStringSetting(const char16_t*, const char16_t* name, CString& value) const override
    {
        if (auto it = strings.find(name); it != strings.end())
            value = it->second;
    }
    bool WriteStringSetting(const char16_t*, const char16_t* name, const char16_t* text) override
    {
        // A null name stores nothing but still reports success. A null text is kept as an empty
        // string, so the entry exists afterwards and a map holding it is not empty.
        if (name)
            strings[name] = CString(text ? text : u"");
        return true;
    }

private:
    std::vector<CString> m_recent;
};

// Searches all descendants, not just direct children. A missing name is recorded as a failure with
// the name in the message, but the null still goes back to the caller; the tests use the result at
// once, so the name must exist.
template <class T> T* Control(QWidget& parent, const char* name)
{
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Each test gets a new fixture, so the maps and the message list start empty.
class OptionsSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it made over the X characters, so this must be a writable array;
        // afterwards it holds the real path.
        char pattern[] = "/tmp/kopt.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ::setenv("KAVRO_REGISTRY_DIR", pattern, 1);
    }
    void TearDown() override
    {
        ::unsetenv("KAVRO_REGISTRY_DIR");
        // With an error code the removal reports a failure there instead of throwing out of the
        // teardown.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    // The page's messages are recorded instead of shown.
    void Quiet(CDlgOptions& sheet)
    {
        // The sink holds on to the fixture, so a sheet must not outlive it; the sheets here are
        // locals of the test bodies and go first.
        sheet.ServerPage().SetMessageSink([this](QWidget*, int id) { shown.push_back(id); });
    }
    // The port is passed as text so that a test can also type something that is not a number.
    void TypeManualProxy(CDlgOptions& sheet, const char* port)
    {
        QWidget& page = sheet.ServerPage();
        Control<QCheckBox>(page, "IDC_USE_PROXY")->setChecked(true);
        Control<QLineEdit>(page, "IDC_PROXY_ADDRESS")->setText("proxy.lan");
        Control<QLineEdit>(page, "IDC_PROXY_PORT")->setText(port);
        Control<QLineEdit>(page, "IDC_PROXY_USER")->setText("jo");
        Control<QLineEdit>(page, "IDC_PROXY_PASSWORD")->setText("s3cret");
    }

    // Declared before the store, so it is constructed first and destroyed last.
    SettingsApp app;
    CMeetingSettingsStore store;
    std::vector<int> shown;
    std::filesystem::path m_folder;
};

TEST_F(OptionsSheet, OkStoresTheProxySettingsWithThePasswordOnlyProtected)
{
    {
        // This sheet is gone at the end of the block, so the second one below can get its values
        // only from the store.
        CDlgOptions sheet(store);
        Quiet(sheet);
        EXPECT_EQ(sheet.windowTitle(), "Options");
        EXPECT_EQ(sheet.Tabs().tabText(0), "Proxy Server");
        EXPECT_EQ(sheet.Tabs().tabText(1), "Secure Connections");
        TypeManualProxy(sheet, "3128");
        // click() runs the connected handlers before it returns, so the result can be read on the
        // next line without an event loop.
        Control<QPushButton>(sheet, "IDOK")->click();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(app.ints[u"UseProxyServer"], 1);
    EXPECT_EQ(app.ints[u"ProxyServerPort"], 3128);
    EXPECT_EQ(app.strings[u"ProxyServerAddr"], CString(u"proxy.lan"));
    EXPECT_EQ(app.strings[u"ProxyServerAuthenticationId"], CString(u"jo"));
    const CString stored = app.strings[u"ProxyServerAuthenticationPswd"];
    // Checked first because an empty string would also pass the search for the typed password.
    EXPECT_FALSE(stored.IsEmpty());
    EXPECT_EQ(stored.str().find(u"s3cret"), std::u16string::npos);

    // The next sheet shows what was stored, the password unprotected.
    CDlgOptions again(store);
    EXPECT_EQ(Control<QLineEdit>(again.ServerPage(), "IDC_PROXY_PASSWORD")->text(), "s3cret");
    EXPECT_EQ(Control<QLineEdit>(again.ServerPage(), "IDC_PROXY_PORT")->text(), "3128");
    EXPECT_TRUE(Control<QCheckBox>(again.ServerPage(), "IDC_USE_PROXY")->isChecked());
}

TEST_F(OptionsSheet, AStoredPasswordThatDoesNotUnprotectReadsAsEmpty)
{
    // Plain text, as a careless earlier writer might have left it, and Base64 of nonsense.
    for (const char16_t* stored : { u"s3cret", u"c2VjcmV0IHRoYXQgd2FzIG5ldmVyIHByb3RlY3RlZA==" }) {
        app.strings[u"ProxyServerAuthenticationPswd"] = CString(stored);
        // Built after the entry is replaced: the fields are already filled from the store when the
        // constructor returns.
        CDlgOptions sheet(store);
        EXPECT_TRUE(Control<QLineEdit>(sheet.ServerPage(), "IDC_PROXY_PASSWORD")->text().isEmpty());
    }
}

TEST_F(OptionsSheet, ARefusingPageComesToTheFrontAndNothingBehindItIsStored)
{
    struct SCase {
        const char* port;
        bool otherPageAccepts;
        const char* front; // the page shown when the sheet stays open; null when it closes
    };
    // 70000 is above 65535, the highest port number, and "80 x" has text after its digits, so the
    // server page refuses both. 8080 is a good port, so in the last case only the added page can
    // refuse.
    const SCase cases[] = {
        { "70000", true, "Proxy Server" },
        { "80 x", true, "Proxy Server" },
        { "8080", false, "Preferences" },
    };
    for (const SCase& c : cases) {
        // The fixture is shared by all the rounds of this loop, so what one case left behind must
        // go before the next.
        app.ints.clear();
        app.strings.clear();
        shown.clear();
        CDlgOptions sheet(store);
        Quiet(sheet);
        int applied = 0;
        auto* other = new QLabel("other");
        // Counts how often the page is asked. One call is expected in each case, also where the
        // server page is the one that refuses, so an accepting page in front does not end the
        // round.
        sheet.AddPage(other, "Preferences", [&] {
            ++applied;
            return c.otherPageAccepts;
        });
        EXPECT_EQ(sheet.Tabs().tabText(0), "Preferences");
        TypeManualProxy(sheet, c.port);
        // Starts on the page that will not refuse: Preferences at 0 for the two bad ports, Proxy
        // Server at 1 for 8080. The sheet has to switch tabs itself to pass the check below.
        sheet.Tabs().setCurrentIndex(c.otherPageAccepts ? 0 : 1);
        Control<QPushButton>(sheet, "IDOK")->click();
        EXPECT_NE(sheet.result(), QDialog::Accepted) << c.port;
        EXPECT_EQ(sheet.Tabs().tabText(sheet.Tabs().currentIndex()), c.front) << c.port;
        EXPECT_EQ(applied, 1);
        // Holds for the bad ports too, where the page in front had already accepted.
        EXPECT_TRUE(app.ints.empty() && app.strings.empty()) << c.port;
        EXPECT_EQ(shown,
            c.otherPageAccepts ? std::vector<int> { kavro::meetings::IDS_PROXY_PORT_RANGE } : std::vector<int> {});
    }
}

TEST_F(OptionsSheet, CancelStoresNothing)
{
    CDlgOptions sheet(store);
    Quiet(sheet);
    // A valid port, so that only Cancel can account for the empty maps.
    TypeManualProxy(sheet, "3128");
    Control<QPushButton>(sheet, "IDCANCEL")->click();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(app.ints.empty() && app.strings.empty());
}

TEST_F(OptionsSheet, EveryPageTitleShowsWhenTheSheetOpens)
{
    // The program's pages go in front of the meeting pages; with all five the last title was
    // hidden behind scroll arrows.
    CDlgOptions sheet(store);
    // Three pages added to the sheet's own two make the five counted below.
    for (const char* caption : { "Preferences", "Image Size", "Software Updates" })
        sheet.AddPage(new QWidget, QString::fromLatin1(caption), [] { return true; });
    // Shown before measuring, so that the tab bar has been laid out at its real size.
    sheet.show();
    const QTabBar* bar = sheet.Tabs().tabBar();
    ASSERT_EQ(bar->count(), 5);
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
}

} // namespace
