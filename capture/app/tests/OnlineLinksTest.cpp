// The online links, the update check and the Software Updates page, against the stand-in of the
// maker's web site on loopback; and the opening of links, which only ever hands a web address to
// the desktop's browser as one argument.
#include "capture/app/OnlineLinks.h"
#include "capture/app/CheckAppVersionSchedDlg.h"
#include "capture/app/OnlineLinkRequest.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/VersionCheck.h"
#include "platform/base/QtString.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/DialogControl.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

using kavro::tests::WaitUntil;

QString Text(const CString& text) { return ToQString(text); }

} // namespace

// The stand-in site (its own program, as the user-interface thread waits for the links file)
// serving a copy of its pages from a folder of the test's own.
class StandInSite {
public:
    // Blocks until the program has printed one full line and takes the port from what follows the
    // first space. A line without a number there leaves the port at 0. Lines printed after this
    // one are left for Requests to read.
    explicit StandInSite(const QString& root)
    {
        m_process.start(QStringLiteral(KAVRO_BIN_DIR "/KavroWebSite"), { "--root", root });
        EXPECT_TRUE(WaitUntil([&] { return m_process.canReadLine(); })) << "the site prints its port";
        m_port = QString::fromLatin1(m_process.readLine()).trimmed().section(u' ', 1).toUShort();
    }
    // Waits for the process to end, so that once site.reset() returns nothing listens on the port
    // any more. The tests of a missing site rely on that.
    ~StandInSite()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    quint16 Port() const { return m_port; }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // The paths asked for so far.
    QStringList Requests()
    {
        // Takes over only the lines that have already arrived and adds them to those of earlier
        // calls. It does not wait for the site's output, so a test that has just caused a request
        // polls this through WaitUntil.
        while (m_process.canReadLine())
            m_requests << QString::fromUtf8(m_process.readLine()).trimmed().section(u' ', 1);
        return m_requests;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QStringList m_requests;
};

// Gives each test its own copy of the pages, its own site process and its own settings hive.
// COnlineLinks is one instance for the whole program, so both the constructor and the destructor
// call Initialize to keep one test's links from showing up in another.
class SiteTest : public ::testing::Test {
protected:
    SiteTest()
    {
        const QDir source(QStringLiteral(KAVRO_BIN_DIR "/website"));
        // The pages are copied because tests overwrite them, links.txt for one; the built website
        // folder stays as it is for the next test.
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), QDir(root.path()).filePath(name));
        site.emplace(root.path());
        settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (hive.path() + "/user.hive").toStdString());
        ::setenv("KAVRO_ONLINE_LINKS_URL", (site->BaseUrl() + "links.txt").toUtf8().constData(), 1);
        COnlineLinks::Instance().Initialize({}, 0);
    }
    ~SiteTest() override
    {
        ::unsetenv("KAVRO_ONLINE_LINKS_URL");
        COnlineLinks::Instance().Initialize({}, 0);
    }
    // The file is closed when this returns, so the site reads the complete new content on the next
    // request. The assertion leaves just this helper, not the calling test.
    void Write(const char* name, const QByteArray& bytes)
    {
        QFile file(QDir(root.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Turns the callback of StartVersionCheck into a return value by running events until the
    // answer arrives. The result is empty if the wait gives up, so callers assert on it before
    // looking inside.
    std::optional<CVersionCheck::SAnswer> Check(CVersionCheck& check)
    {
        std::optional<CVersionCheck::SAnswer> answer;
        check.StartVersionCheck([&](const CVersionCheck::SAnswer& a) { answer = a; });
        EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }));
        return answer;
    }
    CString Stored(const char16_t* name)
    {
        CString value;
        settings.ReadString(u"VersionInfo", name, value);
        return value;
    }

    // Members are destroyed in reverse order: the settings go before the hive folder that holds
    // their file, and the site process ends before the root folder it serves is deleted.
    QTemporaryDir root, hive;
    std::optional<StandInSite> site;
    CProfileStore settings;
};

TEST(VersionTexts, AreComparedNumberByNumberThenBySuffix)
{
    const struct {
        const char16_t* current;
        const char16_t* available;
        bool older;
    } cases[] = {
        { u"2.5.1.119", u"2.5.1.120", true },
        { u"2.5.2.0", u"2.5.1.999", false },
        { u"2.5.1.120", u"2.5.1.120", false },
        { u"2.5.1.120 beta", u"2.5.1.120", true },
        { u"2.5.1.120", u"2.5.1.120 beta", false },
        { u"2.5.1.120 a", u"2.5.1.120 b", true },
        { u"2.5.1.120 b", u"2.5.1.120 a", false },
        { u"3.0", u"3.0.0.1", true },
        { u"10.0", u"9.99", false },
        // '-' belongs to the number's digits, '+' begins the suffix.
        { u"1-2.0", u"1.0", false },
        { u"1.0+local", u"1.0", true },
        { u"1.0", u"99999999999999999999999.0", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOlderVersion(CString(c.current), CString(c.available)), c.older)
            << Text(CString(c.current)).toStdString() << " against " << Text(CString(c.available)).toStdString();
    // Blanks around the numbers and dots are dropped, the parts that are not given become 0, and
    // the suffix loses its surrounding blanks.
    const SVersionText beta = ParseVersionText(u" 3 . 0 beta ");
    EXPECT_EQ(beta.numbers, (std::array<long long, 4> { 3, 0, 0, 0 }));
    EXPECT_EQ(beta.suffix, u"beta");
}

TEST(VersionPage, TheVersionIsTheMarkedTextUpToTheTagAndNothingImplausibleIsTaken)
{
    const CString marker(u"Last Version Number:");
    // The first marker wins, even if a later one names a higher version. A reply of 1 and a
    // hundred zeros is refused although it is all digits. For the read limit, the marker is 20
    // bytes long: after 49980 blanks it ends exactly at byte 50000 and the number lies outside,
    // while after 49970 blanks the whole text ends at byte 49994 and is found.
    const struct {
        std::string reply;
        const char16_t* found;
    } cases[] = {
        { "<p>Last Version Number: 2.5.1.120<br></p>", u"2.5.1.120" },
        { "x\r\nLast Version Number:\t3.0 beta \r\nLast Version Number: 4.0", u"3.0 beta" },
        { "Version: 2.0", u"" },
        { "Last Version Number: <b>2.0</b>", u"" },
        { "Last Version Number: javascript:alert(1)", u"" },
        { "Last Version Number: 1" + std::string(100, '0'), u"" },
        // Only the first 50000 bytes are read.
        { std::string(49980, ' ') + "Last Version Number: 7.0", u"" },
        { std::string(49970, ' ') + "Last Version Number: 7.0", u"7.0" },
    };
    // The failure text is cut to 60 characters because two of the replies are nearly 50000 bytes
    // long.
    for (const auto& c : cases)
        EXPECT_EQ(FindVersionInReply(c.reply, marker), CString(c.found)) << c.reply.substr(0, 60);
}

// A frequency of zero or less is due even right after a check, and a metered link overrules every
// frequency tried here. The limit lies between 1000 and 1001: with the last check at -1 about
// 20000 days have passed, yet 1001 is not due. A last check in the future is not due either.
TEST(VersionCheckSchedule, IsDueByWholeUtcDaysAndNeverOnAMeteredLink)
{
    constexpr std::int64_t day = 86400;
    // One hour into day 20000. The case 19995 * day - 1 is the last second of day 19994, six day
    // numbers earlier, which is one short of the seven asked for.
    const std::int64_t now = 20000 * day + 3600;
    const struct {
        int frequency;
        std::int64_t last;
        bool metered;
        bool due;
    } cases[] = {
        { 0, now, false, true },
        { -5, now, false, true },
        { 1001, -1, false, false },
        { 1000, -1, false, true },
        { 7, now - 6 * day, false, false },
        { 7, now - 7 * day, false, true },
        // Late on the sixth day before is still six whole days.
        { 7, 19995 * day - 1, false, false },
        { 7, now + 2 * day, false, false },
        { 7, -1, true, false },
        { 0, -1, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVersionCheckDue(c.frequency, c.last, now, c.metered), c.due)
            << c.frequency << " days, last " << c.last << (c.metered ? ", metered" : "");
}

// The text mixes plain keys with keys that carry a language number. For 1031 the numbered PCFAQ
// line wins over the plain one above it, PCDOWNLOAD falls back to its plain form, and
// PCONLINESUPPORT stays empty because it exists only for 1033. In the read-limit case at the end,
// 9995 blanks leave room for just the four bytes PCFA, so the key is never complete.
TEST(OnlineLinksFile, EachKeyTakesTheFirstLanguageFormFoundAndEndsAtMarkupOrTheLine)
{
    const std::string text = "<pre>PCFAQ: http://any.example/faq<br>\n"
                             "PCFAQ1031:   http://de.example/faq <b>x</b>\n"
                             "PCONLINESUPPORT1033: http://us.example/support\r\n"
                             "PCDOWNLOAD:http://any.example/dl\n"
                             "PC_CAP_LASTVERSION1031: 2.0.0.0\n"
                             "PC_CAP_UPDATE:\n</pre>";
    // The same language given twice yields one form, so no key is searched for twice.
    const std::vector<std::uint16_t> forms = COnlineLinks::LanguageForms(0, 1031, 1031);
    EXPECT_EQ(forms, (std::vector<std::uint16_t> { 1031 }));
    const COnlineLinks::Values values = COnlineLinks::Parse(text, forms);
    EXPECT_EQ(values[COnlineLinks::kFaq], CString(u"http://de.example/faq"));
    EXPECT_EQ(values[COnlineLinks::kOnlineSupport], CString());
    EXPECT_EQ(values[COnlineLinks::kDownload], CString(u"http://any.example/dl"));
    EXPECT_EQ(values[COnlineLinks::kLastVersion], CString(u"2.0.0.0"));
    EXPECT_EQ(values[COnlineLinks::kUpdate], CString());
    // An English user gets the no-language form; the form of another sub-language is tried
    // through its primary language.
    EXPECT_EQ(COnlineLinks::Parse(text, COnlineLinks::LanguageForms(0, 1033, 0))[COnlineLinks::kFaq],
        CString(u"http://any.example/faq"));
    // 2055 is 0x0807: primary language 0x07 with sub-language 2. The same primary language with
    // the default sub-language 1 gives 0x0407, which is 1031, and that is tried straight after the
    // exact form.
    EXPECT_EQ(COnlineLinks::LanguageForms(2055, 0, 1033), (std::vector<std::uint16_t> { 2055, 1031, 1033 }));
    // Nothing after the first 9999 bytes is read.
    EXPECT_EQ(COnlineLinks::Parse(std::string(9995, ' ') + "PCFAQ: http://late.example/", forms)[COnlineLinks::kFaq],
        CString());
}

TEST_F(SiteTest, TheLinksComeFromTheSiteAndTheUpdateCheckStoresItsVersion)
{
    COnlineLinks& links = COnlineLinks::Instance();
    // The interface reads the file through a request, which waits without holding it up.
    COnlineLinkRequest request;
    bool read = false;
    request.Request([&] { read = true; });
    ASSERT_TRUE(WaitUntil([&] { return read; }));
    EXPECT_EQ(Text(links.GetOnlineSupportLink()), site->BaseUrl() + "support.html");
    EXPECT_EQ(Text(links.GetSoftwareUpdateLink()), site->BaseUrl() + "download.html");
    EXPECT_EQ(Text(links.GetInvitationDownloadLink()), site->BaseUrl() + "download.html");
    EXPECT_EQ(Text(links.GetWebResourcesLink()), site->BaseUrl() + "resources.html");
    EXPECT_EQ(Text(links.GetEncyclopediaLink()), site->BaseUrl() + "encyclopaedia.html");
    // The site reports a request on its own output, which can arrive later than the answer to the
    // request itself, hence the wait before the list is compared.
    ASSERT_TRUE(WaitUntil([&] { return !site->Requests().isEmpty(); }));
    EXPECT_EQ(site->Requests(), QStringList { "links.txt" }) << "the file is read once";

    // No text lookup is passed, so unlike the test further down no address of a version page is
    // offered, and the version has to come from the links already read.
    CVersionCheck check(settings, {});
    // A fixed clock makes the stored check time predictable. It does not move afterwards, so the
    // last line of the test sees zero whole days since the check. The value still fits the int
    // that ReadInt fills.
    check.clock = [] { return std::int64_t(1'800'000'000); };
    const auto answer = Check(check);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, CVersionCheck::SAnswer::kStored);
    EXPECT_EQ(Stored(u"LastAvailableVersionStr"), CString(u"1.1.0.0"));
    int checkedOn = 0;
    settings.ReadInt(u"VersionInfo", u"LastVersionCheckedOn", checkedOn);
    EXPECT_EQ(checkedOn, 1'800'000'000);
    // Checked just now: the start-up rule waits its seven days.
    EXPECT_FALSE(check.StartVersionCheckIfDue({}));
}

// A site that takes the connection and never answers: a read of it ends only by its time limit
// or a cancel.
class SilentSiteTest : public ::testing::Test {
protected:
    // Listens on a free port chosen by the system. The connection is completed by the system's
    // listen queue, so a client gets through even though no code here accepts it or replies.
    SilentSiteTest()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        ::setenv("KAVRO_ONLINE_LINKS_URL",
            QStringLiteral("http://127.0.0.1:%1/links.txt").arg(server.serverPort()).toUtf8().constData(), 1);
        COnlineLinks::Instance().Initialize({}, 0);
    }
    ~SilentSiteTest() override
    {
        ::unsetenv("KAVRO_ONLINE_LINKS_URL");
        COnlineLinks::Instance().Initialize({}, 0);
    }
    QTcpServer server;
};

TEST_F(SilentSiteTest, TheInterfaceThreadNeverWaitsForTheLinksFile)
{
    // Asked on the interface thread, a link is what is known now: here the program's own.
    EXPECT_EQ(Text(COnlineLinks::Instance().GetOnlineSupportLink()), "https://www.kavro.invalid/support/");
    bool timedOut = false;
    // A wait of 0 ms merely looks for a connection that is already there, so this fails if asking
    // for the link had started a read.
    EXPECT_FALSE(server.waitForNewConnection(0, &timedOut)) << "nothing was read while the interface waited";
    EXPECT_FALSE(COnlineLinks::Instance().IsDownloaded());
}

TEST_F(SilentSiteTest, ARequestShowsItsWaitLeavesTheProgramFreeAndCancelDropsIt)
{
    int ran = 0;
    {
        // The inner block matters: leaving it destroys the request while its second wait is still
        // running, which is what the checks after the block are about.
        COnlineLinkRequest request;
        request.Request([&] { ++ran; });
        EXPECT_TRUE(request.IsWaiting());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor) << "the program stays usable";
        // The read reaches the site while this thread goes on with its events.
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        // The socket belongs to the server, so it outlives the request and can show below when the
        // client hangs up.
        QTcpSocket* reader = server.nextPendingConnection();
        ASSERT_TRUE(WaitUntil([&] { return request.ProgressWindow() && request.ProgressWindow()->isVisible(); }));
        EXPECT_FALSE(request.ProgressWindow()->isModal());
        // Guarded pointer, because the request gives up the window on cancel and the test has to
        // notice its deletion without touching freed memory.
        const QPointer<QProgressDialog> window = request.ProgressWindow();
        EXPECT_EQ(ran, 0);

        // The window's Cancel drops the request and ends the read at once, long before its limit.
        request.ProgressWindow()->findChild<QPushButton*>()->click();
        // These two hold directly after the click, with no events run in between: the cancel takes
        // effect within the button's handler. The closing of the connection is seen through the
        // event loop and therefore gets a wait.
        EXPECT_FALSE(request.IsWaiting());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return reader->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(request.ProgressWindow(), nullptr);
        // The window goes, and no window of the wait is left to take the focus.
        EXPECT_FALSE(window && window->isVisible());
        EXPECT_TRUE(WaitUntil([&] {
            // Qt holds back deletions asked for with deleteLater until control returns to the
            // outer event loop, which does not happen inside a test, so they are delivered by hand
            // here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        }));

        // A second request waits again; the request's end drops it too.
        request.Request([&] { ++ran; });
        EXPECT_TRUE(request.IsWaiting());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Gives a callback that might still be queued the chance to run, so that the count of 0 means
    // it was really dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(COnlineLinks::Instance().IsDownloaded());
}

TEST_F(SiteTest, RequestsRunOnceTheFileIsReadOrItsReadFailed)
{
    struct Case {
        const char* what;
        // Runs after Initialize, so each case starts with the file unread and then changes the
        // surroundings. The expected link is a function too, as it may be asked for only while the
        // site still exists.
        std::function<void()> before;
        std::function<QString()> expected;
        bool atOnce;
    };
    // The order counts: the second case ends the site for good, so a case that needs an answer has
    // to come before it. The third removes the address as well, and its callbacks run inside
    // Request itself.
    const Case cases[] = {
        { "the site answers", [] {}, [&] { return site->BaseUrl() + "support.html"; }, false },
        { "no site: the program's own link", [&] { site.reset(); },
            [] { return QStringLiteral("https://www.kavro.invalid/support/"); }, false },
        { "no address: nothing to read", [] { ::unsetenv("KAVRO_ONLINE_LINKS_URL"); },
            [] { return QStringLiteral("https://www.kavro.invalid/support/"); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COnlineLinks::Instance().Initialize({}, 0);
        c.before();
        COnlineLinkRequest request;
        std::vector<QString> links;
        // Two requests made during one read both run, in order, once.
        for (int i = 0; i < 2; ++i)
            request.Request([&] { links.push_back(Text(COnlineLinks::Instance().GetOnlineSupportLink())); });
        // While a read is under way nothing may have run yet; with nothing to read both links are
        // there already.
        EXPECT_EQ(links.empty(), !c.atOnce);
        ASSERT_TRUE(WaitUntil([&] { return !request.IsWaiting(); }));
        EXPECT_EQ(links, (std::vector<QString> { c.expected(), c.expected() }));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(SiteTest, WithoutAVersionInTheLinksTheVersionPageIsReadOrTheFailureSaysWhy)
{
    Write("links.txt", "PCONLINESUPPORT: http://site.invalid/support.html\n");
    Write("empty.html", "<p>nothing here</p>");
    QString page = site->BaseUrl() + "version.html";
    // The lookup refers to the variable page, so assigning a new address to it redirects the next
    // check without building a new CVersionCheck.
    CVersionCheck check(settings, [&](unsigned id) { return id == 5013 ? FromQString(page) : CString(); });
    auto answer = Check(check);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, CVersionCheck::SAnswer::kStored);
    EXPECT_EQ(Stored(u"LastAvailableVersionStr"), CString(u"1.1.0.0"));
    EXPECT_TRUE(WaitUntil([&] { return site->Requests().contains("version.html"); }));

    // A page without the marker stores nothing.
    settings.WriteString(u"VersionInfo", u"LastAvailableVersionStr", u"1.0.5.0");
    page = site->BaseUrl() + "empty.html";
    answer = Check(check);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, CVersionCheck::SAnswer::kNoVersion);
    EXPECT_EQ(Stored(u"LastAvailableVersionStr"), CString(u"1.0.5.0"));

    // A site that is not there: the connection failed.
    page = QStringLiteral("http://127.0.0.1:%1/version.html").arg(site->Port());
    // The address had to be built first, since Port cannot be asked once the site object is gone.
    site.reset();
    answer = Check(check);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, CVersionCheck::SAnswer::kFailed);
    EXPECT_EQ(answer->errorCode, 12029);
    EXPECT_EQ(Text(VersionCheckErrorText(answer->errorCode)), "The attempt to connect to the server failed.");
}

// Walks the page through its states in order: never checked, checking after the click, then the
// result with the stored version. After that it applies each schedule choice in turn and reads the
// setting back.
TEST_F(SiteTest, TheSoftwareUpdatesPageChecksNowAndStoresItsSchedule)
{
    CVersionCheck check(settings, {});
    CCheckAppVersionSchedDlg page(settings, check);
    EXPECT_EQ(FindDialogControl<QLabel>(page, 1929)->text(), "1.0.0.0");
    EXPECT_EQ(FindDialogControl<QLabel>(page, 1197)->text(), "<unknown>");
    EXPECT_TRUE(FindDialogControl<QRadioButton>(page, 1935)->isChecked()) << "every 7 days by default";
    EXPECT_EQ(FindDialogControl<QLineEdit>(page, 1937)->text(), "7");
    // Never checked: the status says so in the page's own words.
    EXPECT_TRUE(page.StatusText().endsWith(QStringLiteral("(click Check Version Now)")))
        << page.StatusText().toStdString();

    FindDialogControl<QPushButton>(page, 1938)->click();
    // The click only starts the check. This text is there before any event runs, and the answer
    // replaces it later.
    EXPECT_TRUE(page.StatusText().startsWith("Contacting the "));
    ASSERT_TRUE(WaitUntil([&] { return page.StatusText().startsWith("You are not using the latest version"); }))
        << page.StatusText().toStdString();
    EXPECT_EQ(FindDialogControl<QLabel>(page, 1197)->text(), "1.1.0.0");
    EXPECT_NE(FindDialogControl<QLabel>(page, 1198)->text(), "<unknown>");

    std::vector<CString> messages;
    // Message boxes are answered by this function, so a refused input is recorded instead of
    // halting the test with a window. The earlier responder is put back at the end, because this
    // one refers to a local list.
    auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    // Radio 1935 stores the typed days and refuses text that is not a number or is negative, with
    // one message. 1936 stores 10000 and 1934 stores 0, both without looking at the days field.
    const struct {
        int radio;
        const char* days;
        std::optional<int> stored;
    } cases[] = { { 1935, "0", 0 }, { 1935, "5000", 5000 }, { 1935, "12", 12 }, { 1936, "x", 10000 }, { 1934, "", 0 },
        { 1935, "x", std::nullopt }, { 1935, "-3", std::nullopt } };
    for (const auto& c : cases) {
        // None of the cases stores 77, so reading 77 back proves that a refused Apply left the
        // setting alone.
        settings.WriteInt(u"VersionInfo", u"CheckVersionsFreq", 77);
        FindDialogControl<QRadioButton>(page, c.radio)->setChecked(true);
        FindDialogControl<QLineEdit>(page, 1937)->setText(QString::fromLatin1(c.days));
        messages.clear();
        EXPECT_EQ(page.Apply(false), c.stored.has_value()) << c.radio << " " << c.days;
        int stored = 0;
        settings.ReadInt(u"VersionInfo", u"CheckVersionsFreq", stored);
        EXPECT_EQ(stored, c.stored.value_or(77)) << c.radio << " " << c.days;
        EXPECT_EQ(messages.size(), c.stored ? 0u : 1u);
    }
    CMessageBox::SetResponder(previous);
}

TEST(OpenWithShell, HandsOnlyWebAddressesToTheDesktopAsOneArgument)
{
    // A stand-in desktop opener that writes down the arguments it was given, one a line.
    QTemporaryDir bin;
    const QString log = bin.filePath("opened");
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes to a .part file and renames it when done, so the log exists only once it
    // is complete. Each argument gets its own line; an address split in two would show up as two
    // lines.
    opener.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + ".part'; done\nmv '" + log
        + ".part' '" + log + "'\n")
                     .toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old path: the script is found first, and mv is still found
    // behind it.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    std::vector<CString> messages;
    auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    for (const char16_t* refused : { u"file:///etc/passwd", u"javascript:alert(1)", u"-e /bin/sh", u"ftp://h.example/",
             u"http://", u"mailto:a@b.example", u"" }) {
        EXPECT_FALSE(OpenWithShell(CString(refused))) << Text(CString(refused)).toStdString();
    }
    // One message for each of the seven refused texts. They include an address without a host, a
    // text that would read as an option, and the empty text.
    EXPECT_EQ(messages.size(), 7u);
    EXPECT_TRUE(OpenWithShell(CString(u"https://h.example/a;$(touch%20x)'x'")));
    // OpenWithShell returns without waiting for the opener to finish, so the log is waited for.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(log); }));
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "https://h.example/a;$(touch%20x)'x'\n");
    EXPECT_FALSE(QFile::exists(bin.filePath("x")));
    CMessageBox::SetResponder(previous);
    qputenv("PATH", path);
}

// Where no handler runs, or the handler opens nothing, the person learns why instead of
// waiting for a browser that never comes.
TEST(OpenWithShell, SaysWhyWhenNoBrowserOpensThePage)
{
    const struct {
        const char* what;
        const char* opener; // the stand-in's script; null: none is installed
        // What OpenWithShell returns: true as soon as an opener could be started, even if that
        // opener then fails. The failure is told by a later message.
        bool started;
        const char* why;
    } cases[] = {
        { "no opener installed", nullptr, false,
            "\"xdg-open\" is not installed (Debian's package xdg-utils provides it)." },
        { "no program set for web pages", "#!/bin/sh\nexit 3\n", true,
            "no program on this computer is set to open it." },
        { "the browser failed", "#!/bin/sh\nexit 4\n", true, "the program set to open it failed." },
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir bin;
        if (c.opener) {
            QFile opener(bin.filePath("xdg-open"));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write(c.opener);
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The path is replaced, not extended, so that an opener installed on the computer cannot
        // be found. The scripts manage without it, as they name /bin/sh in full and use just the
        // shell's own exit.
        qputenv("PATH", bin.path().toUtf8());
        std::vector<CString> messages;
        auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        EXPECT_EQ(OpenWithShell(CString(u"https://h.example/help")), c.started);
        // When the opener did start, the message comes only after it has ended with its exit code,
        // so events have to run until then.
        EXPECT_TRUE(WaitUntil([&] { return !messages.empty(); }));
        // Path and responder are restored before the assertion below, which leaves the test on
        // failure; otherwise later tests would run with an empty path and a responder that refers
        // to a list already destroyed.
        qputenv("PATH", path);
        CMessageBox::SetResponder(previous);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(Text(messages[0]),
            QStringLiteral("No web browser could be started to open https://h.example/help: ") + c.why);
    }
}
