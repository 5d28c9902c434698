/*
 * Drives the application object from InitInstance to ExitInstance with its start-up services
 * replaced by fakes. FakeServices writes a name into FakeLog for nearly each call and can be told
 * to fail, TestApp records the numbered start-up steps and can end the start at one of them, and
 * Messages catches the message boxes. The Startup fixture owns the log and the messages, which
 * outlive the applications made in the test bodies. A test arranges the fake, hands it to a
 * TestApp, sets arguments if needed, calls InitInstance, and compares steps, log, messages and
 * window before and after ExitInstance.
 */
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/resources/Resource.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WndClassRegistry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <map>
#include <string>
#include <vector>

namespace {

// The program's services, faked and recorded in the order the application calls them.
struct FakeLog {
    // Tests clear this between phases, so that a comparison sees only the calls of the phase it is
    // about.
    std::vector<std::string> calls;
    std::string Joined() const
    {
        // Every name is followed by a space, the last one too, so expected strings end in a space:
        // two calls give "slot-off withdraw ".
        std::string all;
        for (auto& c : calls)
            all += c + " ";
        return all;
    }
};

// Answers as a working machine would unless a flag is set. Flags and strings have to be set before
// the object is moved into a TestApp, because the application owns it from then on.
class FakeServices : public IStartupServices {
public:
    explicit FakeServices(FakeLog& log)
        : m_log(log)
    {
    }
    bool oemMissing = false;
    bool publishFails = false;
    bool oleFails = false;
    bool socketsFail = false;
    bool noSlot = false;
    bool deviceServiceFails = false;

    bool StartGdiplus() override { return Log("gdiplus", true); }
    void ShutdownGdiplus() override { Log("gdiplus-off"); }
    void LoadLanguage() override { Log("language"); }
    bool CreateOemInfo(CString& missing) override
    {
        // The name is filled in only on failure; the test of failures expects to find it quoted in
        // the message.
        if (oemMissing)
            missing = u"Brand.so";
        return Log("oem", !oemMissing);
    }
    // Strings by id, empty by default. An id that is not in the map yields an empty string, and
    // the application then keeps its own names, as the first test shows.
    std::map<unsigned, CString> oemStrings;
    CString OemString(unsigned id) override
    {
        auto it = oemStrings.find(id);
        return it == oemStrings.end() ? CString() : it->second;
    }
    bool HasOemFeature(unsigned) override { return false; }
    bool Publish() override { return Log("publish", !publishFails); }
    void WithdrawPublication() override { Log("withdraw"); }
    // Logs which kind of handle came, so a null window would show up as a different word in the
    // expected order.
    void PublishMainWindow(HWND window) override { Log(window ? "window" : "no-window"); }
    void NotifyToolPalette() override { Log("palette-notice"); }
    bool InitSockets() override { return Log("sockets", !socketsFail); }
    bool InitOle() override { return Log("ole", !oleFails); }
    int AcquireInstanceSlot() override
    {
        Log("slot");
        // -1 stands for no free slot; 3 is an arbitrary slot that the first test finds again in
        // m_nInstanceSlot.
        return noSlot ? -1 : 3;
    }
    void ReleaseInstanceSlot() override { Log("slot-off"); }
    bool IsOldPaletteRunning() override { return Log("palette?", false); }
    bool CloseOldPalette() override { return false; }
    bool IsVelkApiRunning() override { return Log("velkapi?", false); }
    bool CloseVelkApi() override { return false; }
    bool EnsureDeviceService() override { return Log("device-service", !deviceServiceFails); }
    void CreateDocumentTemplates() override { Log("templates"); }
    void ShowSplash(bool startup) override { Log(startup ? "splash" : "about"); }
    void SetDefaultPrinterLandscape() override { Log("printer"); }
    void RecoverAutoSavedDocuments() override { Log("recover"); }
    void ChooseInitialCaptureMode(CWB2MainFrame&) override { Log("capture-mode"); }
    void RequestDevice() override { Log("request-device"); }

private:
    // Returns the given result, so that an override can record its call and answer it in one
    // expression.
    bool Log(const char* what, bool result = true)
    {
        m_log.calls.emplace_back(what);
        return result;
    }
    // A reference, because the services go away with the application while the log is still read
    // after that.
    FakeLog& m_log;
};

// Ends the start at a chosen step. The steps count from 1, so 0 matches none of them and the start
// runs through.
class TestApp : public CWBApp {
public:
    TestApp(std::unique_ptr<FakeServices> services, int stopAtStep)
        : CWBApp(std::move(services))
        , m_stopAtStep(stopAtStep)
    {
        // Without this argument the order of calls could include the splash; tests about the
        // command line call SetArguments again with their own.
        SetArguments({ u"-nosplash" });
    }
    std::vector<int> steps;

protected:
    bool OnStartupStep(int step) override
    {
        // Recorded before the answer is given, so the step that ended the start is the last entry.
        steps.push_back(step);
        return step != m_stopAtStep;
    }

private:
    int m_stopAtStep;
};

// Takes the place of the message boxes for the lifetime of the object, so no test waits for
// somebody to press a button.
struct Messages {
    std::vector<CString> texts;
    CMessageBox::Responder previous;
    Messages()
    {
        // The responder keeps a pointer to this object, so the destructor has to put the previous
        // one back before the texts are gone.
        previous = CMessageBox::SetResponder([this](const CString& text, UINT) {
            texts.push_back(text);
            return IDOK;
        });
    }
    ~Messages() { CMessageBox::SetResponder(previous); }
};

// Members are destroyed in reverse order: the message responder is put back first, and the
// temporary session goes last, after everything that ran inside it.
class Startup : public ::testing::Test {
protected:
    CTemporarySession session;
    FakeLog log;
    Messages messages;
};

// The reference run: every service succeeds, so all 19 steps are passed and no message appears.
TEST_F(Startup, RunsTheStepsInOrderAndShowsTheFrame)
{
    auto services = std::make_unique<FakeServices>(log);
    TestApp app(std::move(services), 0);
    ASSERT_TRUE(app.InitInstance());
    std::vector<int> all;
    for (int i = 1; i <= 19; ++i)
        all.push_back(i);
    EXPECT_EQ(app.steps, all);
    // Seventeen names for nineteen steps: a step need not call a service. Adding, dropping or
    // moving a service call changes this string.
    EXPECT_EQ(log.Joined(),
        "gdiplus language oem publish sockets ole slot palette? velkapi? device-service templates "
        "window palette-notice printer recover capture-mode request-device ");
    ASSERT_NE(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(app.m_pMainWnd->IsWindowVisible());
    EXPECT_EQ(app.m_pMainWnd->GetClassName(), CString(kMainFrameClassName));
    EXPECT_EQ(CWnd::FindWindow(kMainFrameClassName), app.m_pMainWnd);
    EXPECT_EQ(app.m_pszAppName, CString(u"Tavrin"));
    EXPECT_EQ(app.m_pszRegistryKey, CString(u"Varnok"));
    EXPECT_EQ(app.m_pszProfileName, CString(u"Tavrin"));
    EXPECT_FALSE(app.m_bSplashEnabled);
    EXPECT_EQ(app.m_nInstanceSlot, 3);
    EXPECT_TRUE(messages.texts.empty());

    log.calls.clear();
    app.ExitInstance();
    // The releases run in the opposite order of the acquisitions, which were gdiplus, publish and
    // slot.
    EXPECT_EQ(log.Joined(), "slot-off withdraw gdiplus-off ");
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(CWnd::FindWindow(kMainFrameClassName), nullptr);
    // The class has to be gone as well as the window, since later tests in the same process start
    // the application again.
    EXPECT_FALSE(CWndClassRegistry::Instance().IsRegistered(kMainFrameClassName));
}

// Ends the start at each step in turn and checks that ExitInstance releases what had been acquired
// by then, and nothing else.
TEST_F(Startup, EndingAtAnyStepUndoesExactlyWhatWasDone)
{
    for (int stop = 1; stop <= 19; ++stop) {
        log.calls.clear();
        {
            TestApp app(std::make_unique<FakeServices>(log), stop);
            EXPECT_EQ(app.InitInstance(), FALSE) << stop;
            EXPECT_EQ(app.steps.back(), stop);
            // Drops the calls made during the start, leaving only those of ExitInstance to
            // compare.
            log.calls.clear();
            app.ExitInstance();
            std::string expected;
            // The step is announced before its work is done, so a resource counts as held only
            // when the stop lies beyond its step. Stopping at 10 gives "withdraw gdiplus-off ",
            // stopping at 13 gives the same since the slot is not yet taken, and stopping at 1
            // gives nothing.
            if (stop > 13)
                expected += "slot-off ";
            if (stop > 7)
                expected += "withdraw ";
            if (stop > 1)
                expected += "gdiplus-off ";
            EXPECT_EQ(log.Joined(), expected) << "stopped at " << stop;
            EXPECT_FALSE(CWndClassRegistry::Instance().IsRegistered(kMainFrameClassName)) << stop;
            EXPECT_EQ(CWnd::FindWindow(kMainFrameClassName), nullptr) << stop;
            // Emptied inside the block, so that whatever is logged afterwards can come only from
            // the destructor.
            log.calls.clear();
        }
        // The destructor after ExitInstance releases nothing twice.
        EXPECT_TRUE(log.calls.empty()) << stop;
    }
}

// Separates the failures that end the start from those it survives: missing sockets or a missing
// device service still leave a running program.
TEST_F(Startup, FailuresEndOrContinueWithTheirMessages)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each sets one
        // flag on a fresh fake.
        void (*arrange)(FakeServices&);
        bool started;
        const char16_t* message; // the only message shown, or null
    };
    const Case cases[] = {
        { "oem library missing", [](FakeServices& s) { s.oemMissing = true; }, false,
            u"Cannot load the required library file, 'Brand.so'\nApplication cannot start." },
        { "publication taken", [](FakeServices& s) { s.publishFails = true; }, false, nullptr },
        { "ole", [](FakeServices& s) { s.oleFails = true; }, false,
            u"OLE initialization failed.  Check version of OLE libraries." },
        { "sockets", [](FakeServices& s) { s.socketsFail = true; }, true, u"TCP/IP initialization failed." },
        { "no slot", [](FakeServices& s) { s.noSlot = true; }, false,
            u"Too many instances of the application are running. Maximum of 10 instances are allowed to run "
            u"simultaneously." },
        { "device service", [](FakeServices& s) { s.deviceServiceFails = true; }, true, nullptr },
    };
    for (const auto& c : cases) {
        messages.texts.clear();
        auto services = std::make_unique<FakeServices>(log);
        c.arrange(*services);
        TestApp app(std::move(services), 0);
        EXPECT_EQ(app.InitInstance() != FALSE, c.started) << c.name;
        if (c.message) {
            ASSERT_EQ(messages.texts.size(), 1u) << c.name;
            EXPECT_EQ(messages.texts[0], CString(c.message)) << c.name;
        } else if (std::string(c.name) == "device service") {
            // The table has null for this case, yet a message is expected; only its first 36
            // characters are compared, up to the "T" that begins its second sentence.
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.texts[0].Left(36), CString(u"Cannot start Kavro Device Service. T"));
        } else {
            EXPECT_TRUE(messages.texts.empty()) << c.name;
        }
        // Called after a refused start too, so that nothing is left over for the next case.
        app.ExitInstance();
    }
}

// Stopping at step 13 is enough, since the names and the settings are in place by then.
TEST_F(Startup, OemNamesTheProgramAndItsSettingsKeyButNotTheProfile)
{
    auto services = std::make_unique<FakeServices>(log);
    services->oemStrings[5001] = u"Brand Board";
    services->oemStrings[5006] = u"BrandCo";
    TestApp app(std::move(services), 13);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_pszAppName, CString(u"Brand Board"));
    EXPECT_EQ(app.m_pszRegistryKey, CString(u"BrandCo"));
    EXPECT_EQ(app.m_pszProfileName, CString(u"Tavrin"));
    app.ExitInstance();
    // The path shows both halves of the rule: "BrandCo" comes from the fake's string 5006, while
    // "Tavrin" below it is the unchanged profile name.
    kavro::CRegistryStore hive(session.UserHive());
    EXPECT_EQ(hive.GetDword(u"Software\\BrandCo\\Tavrin\\Settings", u"AntiAlias"), 1u);
    // The default key must not appear even for a moment's writing before the brand's name is
    // known.
    EXPECT_FALSE(hive.KeyExists(u"Software\\Varnok"));
}

TEST_F(Startup, ACommandLineDocumentIsReadAndOneThatCannotBeReadIsRefusedBeforeTheProgramShows)
{
    auto readable = session.Root() / "lesson.qsa";
    ASSERT_TRUE(WriteTestDocument(readable, 3));
    std::ofstream(session.Root() / "notes.qsa") << "a text file with a document's name";
    // The same file opened directly gives the page count that the application's document is
    // compared with.
    CWBDoc written;
    ASSERT_TRUE(written.OnOpenDocument(CString::FromUtf8(readable.string())));
    // Cut short inside its first page: named damaged, not merely unopened.
    std::string bytes;
    {
        std::ifstream whole(readable, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(whole), {});
    }
    // Twenty bytes past the start of the first "CPage". Were that found at 100, the file would be
    // cut to 120 bytes and the message would have to say 120.
    const size_t cut = bytes.find("CPage") + 20;
    std::ofstream(session.Root() / "cut.qsa", std::ios::binary) << bytes.substr(0, cut);
    const std::u16string cutShort = u"The file is damaged: it ends after "
        + CString::FromUtf8(std::to_string(cut)).str()
        + u" bytes, in the middle of its content. It may have been cut short while it was copied or saved.";

    struct Case {
        std::string file;
        const char16_t* reason; // null: the document opens
    };
    // The third file is never created, yet its type is refused rather than its absence reported,
    // so the type is looked at first. The second has the right ending but the wrong content and
    // gets the same words.
    const Case cases[] = {
        { readable.string(), nullptr },
        { (session.Root() / "notes.qsa").string(), u"This file type is not supported." },
        { (session.Root() / "notes.txt").string(), u"This file type is not supported." },
        { (session.Root() / "missing.qsa").string(), u"File not found." },
        { (session.Root() / "cut.qsa").string(), cutShort.c_str() },
    };
    for (const Case& c : cases) {
        const CString file = CString::FromUtf8(c.file);
        messages.texts.clear();
        TestApp app(std::make_unique<FakeServices>(log), 0);
        app.SetArguments({ file });
        // The program starts either way: with the document, or after saying why not with a new one.
        ASSERT_TRUE(app.InitInstance()) << c.file;
        ASSERT_NE(app.GetDocument(), nullptr) << c.file;
        EXPECT_TRUE(app.GetMainFrame()->GetWidget()->isVisible()) << c.file;
        if (!c.reason) {
            EXPECT_TRUE(messages.texts.empty()) << c.file;
            // The pages have to be waited for before they are counted, although InitInstance has
            // already returned.
            ASSERT_TRUE(WaitForDocumentPages(*app.GetDocument()));
            EXPECT_EQ(app.GetDocument()->GetPageCount(), written.GetPageCount());
            EXPECT_EQ(app.GetDocument()->GetPathName(), file);
        } else {
            ASSERT_EQ(messages.texts.size(), 1u) << c.file;
            EXPECT_EQ(messages.texts[0], u"\"" + file + u"\" cannot be opened.\n\n" + c.reason) << c.file;
            // A refused file leaves a new document behind: one page, no path that a later save
            // could write to, and no entry among the recent files.
            EXPECT_EQ(app.GetDocument()->GetPageCount(), 1) << c.file;
            EXPECT_TRUE(app.GetDocument()->GetPathName().IsEmpty()) << c.file;
            for (const CString& recent : app.RecentFiles())
                EXPECT_NE(recent, file) << c.file;
        }
        app.ExitInstance();
    }
}

// A damaged picture does not keep the document from opening, unlike a file cut short; the person
// is told once the window is there.
TEST_F(Startup, ACommandLineDocumentWithDamagedPicturesTellsOfThemOverTheShownWindow)
{
    // A document with one picture, its PNG signature spoilt in the file.
    const auto png = session.Root() / "one.png";
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
    const auto file = session.Root() / "damaged.qsa";
    {
        CWBDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.AppendNewPage();
        ASSERT_TRUE(document.InsertPictureFiles({ CString::FromUtf8(png.string()) }, 100, 100, -1));
        ASSERT_TRUE(document.OnSaveDocument(CString::FromUtf8(file.string())));
    }
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The eight bytes that open every PNG file, used to find the picture inside the saved
    // document.
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
    ASSERT_NE(at, bytes.end());
    // Overwritten in place with as many bytes, so the length and all positions in the file stay
    // the same and only the picture is unreadable.
    std::fill_n(at, signature.size(), 'x');
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    TestApp app(std::make_unique<FakeServices>(log), 0);
    app.SetArguments({ CString::FromUtf8(file.string()) });
    std::vector<bool> windowShown;
    // Replaces the fixture's responder for this test, because it also has to note whether the
    // window was visible when the message came.
    const auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        messages.texts.push_back(text);
        windowShown.push_back(app.GetMainFrame() && app.GetMainFrame()->GetWidget()->isVisible());
        return IDOK;
    });
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(WaitForDocumentPages(*app.GetDocument()));
    EXPECT_EQ(app.GetDocument()->GetPathName(), CString::FromUtf8(file.string()));
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(20000);
    // WaitForMoreEvents sleeps until something happens; the timer makes sure that something does,
    // so the loop ends after 20 seconds at the latest.
    while (messages.texts.empty() && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].Left(17), CString(u"Some pictures in "));
    EXPECT_NE(messages.texts[0].Find(u"damaged"), -1);
    // Exactly one message, and the window was visible at that moment.
    EXPECT_EQ(windowShown, std::vector<bool> { true });
    // The responder refers to local variables of this test, so it is taken out before they go.
    CMessageBox::SetResponder(previous);
    app.ExitInstance();
}

// Covers the ways a value can be written: joined to its switch, after a space in the same
// argument, or as the next argument. Stopping at step 6 shows that they are read early.
TEST_F(Startup, CommandLineValuesReachTheApplication)
{
    TestApp app(std::make_unique<FakeServices>(log), 6);
    app.SetArguments(
        { u"/maxmetafile300", u"/blocksize9", u"/bgrpixels 1200", u"/linux", u"/dumpoutputnwdata", u"net.dump" });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_nMaxMetafile, 300);
    // Given as 9 and kept as 8: the block size is adjusted, not taken as it stands.
    EXPECT_EQ(app.m_nBlockSize, 8);
    EXPECT_EQ(app.m_nBgrPixels, 1200);
    EXPECT_TRUE(app.m_bLinux);
    EXPECT_TRUE(app.m_bNetworkDump);
    EXPECT_EQ(app.m_strDumpFile, CString(u"net.dump"));
    app.ExitInstance();
}

} // namespace
