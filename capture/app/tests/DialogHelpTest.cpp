// Each dialog of the program has its help: its Help button where it has one, else F1, opens the
// help book at the page (and the part of the page) about that dialog.

#include "platform/ui/DialogHelp.h"
#include "AppTestSupport.h"
#include "capture/app/HelpWindow.h"
#include "capture/calibration/CalStripDlg.h"
#include "capture/calibration/CalibrationDataWB.h"
#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/OnePodCalibrationDlg.h"
#include "capture/document/ToolSettings.h"
#include "capture/document/WBDocHost.h"
#include "capture/frame/DlgOptions.h"
#include "capture/frame/MarkersPropertiesDlg.h"
#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/dialogs/ArchiveDialogs.h"
#include "capture/meetings/dialogs/DlgHostMeeting.h"
#include "capture/meetings/dialogs/DlgJoinMeeting.h"
#include "capture/meetings/dialogs/RetrieveMeetingSheet.h"
#include "capture/meetings/tests/MapSettingsStore.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <memory>

namespace {

// Stands in for the capture side when a calibration dialog is opened only for its help: the
// transform reports success and leaves the coordinates as they came.
class CQuietCalibrationHost : public ICaptureCalibrationHost {
public:
    void SetCalibrationDialog(HWND) override { }
    bool TransformToBoard(double&, double&) const override { return true; }
};

// The members are built before SetUp runs, so the application has already started when the help
// folder is set. TearDown runs while the application still exists and removes the help window
// before the application is shut down.
class DialogHelp : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KAVRO_HELP_DIR", KAVRO_BIN_DIR "/help", 1); }
    void TearDown() override
    {
        if (CHelpBook* help = CHelpWindow::Current())
            delete help;
        ::unsetenv("KAVRO_HELP_DIR");
    }

    // The page the help window shows after the dialog's Help, or F1 in it: its title and the
    // part of it shown.
    static std::pair<QString, QString> HelpShown(QWidget& dialog, bool byKey)
    {
        // A help window left from the dialog before would make a dialog whose Help does nothing
        // look right, so each call starts without one.
        if (CHelpBook* before = CHelpWindow::Current())
            delete before;
        if (byKey) {
            dialog.show();
            dialog.activateWindow();
            // Key presses go to the active window's focus widget, so the test waits for
            // activation, which the window system grants in its own time. The texts in brackets
            // match no page title and so show up as the reason in the failed comparison.
            if (!QTest::qWaitForWindowActive(&dialog))
                return { QStringLiteral("(the dialog never became active)"), QString() };
            // The key goes to the field with the focus, as from a keyboard, and climbs to the
            // dialog if the field ignores it. With no focus widget the dialog gets it directly.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_F1);
        } else {
            QAbstractButton* help = nullptr;
            // A button without the property yields 0 and is passed over; the control id is
            // compared, not the caption.
            for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
                if (button->property("controlId").toUInt() == ID_HELP)
                    help = button;
            if (!help)
                return { QStringLiteral("(no Help button)"), QString() };
            // click() on a disabled button does nothing, so this case gets its own text rather
            // than appearing as missing help.
            if (!help->isEnabled())
                return { QStringLiteral("(a disabled Help button)"), QString() };
            help->click();
        }
        CHelpBook* shown = CHelpWindow::Current();
        if (!shown || !shown->isVisible())
            return { QStringLiteral("(no help shown)"), QString() };
        // The title comes from the loaded page itself, the part from the address after the #,
        // which is empty when the page is opened at its top.
        std::pair<QString, QString> page { shown->Browser().documentTitle(), shown->Browser().source().fragment() };
        dialog.hide();
        return page;
    }

    // The order matters: the session points the settings at temporary folders before the
    // application reads them, and goes last, once the application has closed.
    CTemporarySession session;
    PartialApp app { 19 };
};

} // namespace

TEST_F(DialogHelp, EachDialogsHelpOpensThePageAboutIt)
{
    // These must equal the titles inside the help pages; renaming a page there means changing it
    // here.
    const QString meetings = QStringLiteral("Meetings: sharing a document with others");
    const QString archive = QStringLiteral("Archived meetings");
    const QString options = QStringLiteral("The Options sheet");
    const QString capture = QStringLiteral("Setting up capture from the board");
    CMapStore store;
    // The sender reports each message as sent without sending it, enough for a dialog that is only
    // asked for its help.
    kavro::meetings::CArchiveCommandsSender sender([](const std::vector<uint8_t>&) { return true; });
    kavro::meetings::SMeetingRecord record;
    CToolSettings tools;
    CQuietCalibrationHost host;
    CCalibrationDataWB geometry;

    // A row holds a recipe for the dialog, not the dialog, so that one exists at a time and only
    // while its row is checked.
    struct SCase {
        const char* dialog;
        std::function<std::unique_ptr<QWidget>()> make; // a dialog of Qt's, owned here
        std::function<void(QWidget&)> prepare; // the page of a sheet, say
        bool byKey;
        QString title;
        QString part;
    };
    // The inner lambda copies the index, because it runs long after the call that made it has
    // returned.
    auto sheetPage
        = [](int index) { return [index](QWidget& sheet) { sheet.findChild<QTabWidget*>()->setCurrentIndex(index); }; };
    const SCase cases[] = {
        { "Share Meeting", [&] { return std::make_unique<CDlgHostMeeting>(store, u"This PC"); }, {}, false, meetings,
            "share" },
        { "Share Meeting by F1", [&] { return std::make_unique<CDlgHostMeeting>(store, u"This PC"); }, {}, true,
            meetings, "share" },
        { "Join Meeting", [&] { return std::make_unique<CDlgJoinMeeting>(store, u"This PC"); }, {}, false, meetings,
            "join" },
        { "Archive Meeting", [&] { return std::make_unique<CArchiveMeetingDlg>(sender, record); }, {}, false, archive,
            "archive" },
        { "Retrieve, Recent Meetings",
            [&] {
                // Messages of the sheet go into an empty sink; a message box here would wait for
                // an answer nobody gives.
                auto sheet = std::make_unique<CRetrieveMeetingSheet>(store, nullptr);
                sheet->SetMessageSink([](QWidget*, const QString&) {});
                return sheet;
            },
            {}, true, archive, "retrieve" },
        { "Retrieve, By Meeting Name",
            [&] {
                auto sheet = std::make_unique<CRetrieveMeetingSheet>(store, nullptr);
                sheet->SetMessageSink([](QWidget*, const QString&) {});
                sheet->ShowPage(CRetrieveMeetingSheet::kByName);
                return sheet;
            },
            {}, true, archive, "by-name" },
        { "Options, Preferences",
            [&] {
                // The application adds its pages before the tab is chosen in prepare; the other
                // order would leave no such tab to select.
                auto sheet = std::make_unique<CDlgOptions>(*IWBDocHost::ProgramMeetingSettings());
                app.AddOptionsPages(*sheet);
                return sheet;
            },
            sheetPage(0), false, options, "preferences" },
        { "Options, Proxy Server",
            [&] {
                auto sheet = std::make_unique<CDlgOptions>(*IWBDocHost::ProgramMeetingSettings());
                app.AddOptionsPages(*sheet);
                return sheet;
            },
            [](QWidget& sheet) {
                // The tab is found by its caption, so the row does not depend on how many pages
                // come before it.
                auto& tabs = static_cast<CDlgOptions&>(sheet).Tabs();
                for (int i = 0; i < tabs.count(); ++i)
                    if (tabs.tabText(i) == QStringLiteral("Proxy Server"))
                        tabs.setCurrentIndex(i);
            },
            false, options, "proxy" },
        { "Sleeve Settings", [&] { return std::make_unique<CMarkersPropertiesDlg>(tools, nullptr, &store); }, {}, false,
            QStringLiteral("Writing on the board with the pen"), "sleeves" },
    };
    for (const SCase& c : cases) {
        std::unique_ptr<QWidget> dialog = c.make();
        if (c.prepare)
            c.prepare(*dialog);
        // One call covers both roads, the button and the key, so both must lead to the same title
        // and part.
        const auto [title, part] = HelpShown(*dialog, c.byKey);
        EXPECT_EQ(title, c.title) << c.dialog;
        EXPECT_EQ(part, c.part) << c.dialog;
    }

    // The calibration dialogs have no Help button: F1 gives their page.
    const struct {
        const char* dialog;
        std::function<std::unique_ptr<CDialog>()> make;
        UINT templateId;
        QString title;
        QString part;
    } windows[] = {
        { "Capture Calibration",
            [&] { return std::make_unique<COnePodCalibrationDlg>(&geometry, false, false, nullptr, false, &host); },
            COnePodCalibrationDlg::kTemplateId, capture, "wizard" },
        { "Shortcut Strip", [&] { return std::make_unique<CCalStripDlg>(0, 0, 3000, 2000, 0, 0, 0, 0, false, &host); },
            CCalStripDlg::kTemplateId, QStringLiteral("The shortcut strip"), "" },
    };
    for (const auto& w : windows) {
        std::unique_ptr<CDialog> dialog = w.make();
        // These dialogs get their window from Create with the template id, so it has to succeed
        // before GetWidget is asked for.
        ASSERT_TRUE(dialog->Create(w.templateId)) << w.dialog;
        const auto [title, part] = HelpShown(*dialog->GetWidget(), true);
        EXPECT_EQ(title, w.title) << w.dialog;
        EXPECT_EQ(part, w.part) << w.dialog;
        // The window goes while its dialog object still exists; the object follows at the end of
        // the round.
        dialog->DestroyWindow();
    }
}

// Every page of the book is reached from its contents, and every link and part a page or a
// dialog names is there: a teacher following them never meets a missing page.
TEST_F(DialogHelp, EveryPageOfTheBookIsReachedAndEveryLinkLeadsSomewhere)
{
    // Reads the book's files directly, without the help window, and walks them as a graph that
    // starts at the contents page.
    const QDir book(QStringLiteral(KAVRO_BIN_DIR "/help"));
    // The first group is the page, the second the part if there is one: href="a.html#b" gives
    // a.html and b. A link that is only a part, such as "#b", does not match and is not followed.
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)(?:#([^\"]+))?\""));
    // A file that cannot be opened reads as empty text, so the check for empty pages below also
    // catches missing ones.
    auto text = [&](const QString& page) {
        QFile file(book.filePath(page));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // A link without a part needs nothing more than the page; with one, the page must hold an
    // element with exactly that id.
    auto hasPart = [&](const QString& page, const QString& part) {
        return part.isEmpty() || text(page).contains(QStringLiteral("id=\"%1\"").arg(part));
    };
    QStringList reached { QStringLiteral("index.html") };
    // The list grows while it is walked, so the size is read anew each round and the page's name
    // is copied: appending may move the elements. A page is added once, which ends the walk even
    // where pages link to each other in a circle.
    for (int i = 0; i < reached.size(); ++i) {
        const QString page = reached[i];
        const QString html = text(page);
        ASSERT_FALSE(html.isEmpty()) << page.toStdString() << " is missing";
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const auto found = m.next();
            // A link counts from the folder of the page it stands on. Cleaning the path gives each
            // page a single name: from index.html, "./a.html" becomes "a.html", the form the list
            // is searched for.
            const QString target = QDir::cleanPath(QFileInfo(page).path() + u'/' + found.captured(1));
            EXPECT_TRUE(QFileInfo::exists(book.filePath(target)))
                << page.toStdString() << " -> " << target.toStdString();
            EXPECT_TRUE(hasPart(target, found.captured(2)))
                << page.toStdString() << " -> " << target.toStdString() << "#" << found.captured(2).toStdString();
            // The devices' book is the front end's own, reached from its programs.
            if (!reached.contains(target) && !target.startsWith(QStringLiteral("devices/")))
                reached << target;
        }
    }
    // The opposite direction: a page file in the book's own folder that the walk did not meet is
    // an orphan.
    for (const QString& page : book.entryList({ QStringLiteral("*.html") }, QDir::Files))
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is reached from no page";
    // The pages the dialogs open.
    for (UINT templateId :
        { 172u, 173u, 311u, 417u, 418u, 412u, 413u, 32841u, 249u, 322u, 171u, 481u, 487u, 347u, 486u, 238u, 302u }) {
        // A topic is the template id above a common base. Ending up at the contents page counts as
        // a failure here, since these dialogs are to have a page of their own.
        const QString page = CHelpWindow::PageOfTopic(HID_BASE_RESOURCE + templateId);
        const QString file = page.section(u'#', 0, 0);
        EXPECT_NE(page, QStringLiteral("index.html")) << templateId;
        EXPECT_TRUE(QFileInfo::exists(book.filePath(file))) << templateId;
        // The text after the # is the part; with no # it is empty and hasPart accepts it.
        EXPECT_TRUE(hasPart(file, page.section(u'#', 1))) << page.toStdString();
    }
}
