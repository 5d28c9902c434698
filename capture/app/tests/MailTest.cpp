// Mail: a recording stand-in of xdg-email first on the PATH shows the argument vector and the
// attachments the commands hand over; invitations are composed from their templates.
#include "capture/app/DlgSendAs.h"
#include "capture/app/DlgSendToKindle.h"
#include "capture/app/MailCommands.h"
#include "capture/app/MailJob.h"
#include "capture/app/MeetingInvitation.h"
#include "capture/app/OnlineLinks.h"
#include "capture/app/ProfileStore.h"
#include "capture/document/WBDoc.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/render/GdiplusSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/system/testing/EventWait.h"
#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using kavro::tests::WaitUntil;

// Puts a stand-in xdg-email first on the PATH that records its arguments (NUL-separated), the
// permissions of each attachment's folder, and a copy of each attachment.
class CMailStandIn {
public:
    // exitCode -1: the stand-in keeps running, as a mail program that waits for its composer.
    explicit CMailStandIn(int exitCode = 0)
        : m_oldPath(qgetenv("PATH"))
    {
        // The name must be exactly this, because the program is looked up by name along the PATH.
        const QString script = m_bin.filePath("xdg-email");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // A NUL after each argument keeps spaces and line breaks inside a mail body intact. The
        // variable prev holds the argument before, so a file is copied just when it follows
        // --attach. The done mark is written after the loop, so once it exists the records are
        // complete. Then the script either exits with the given code or turns into a long sleep.
        file.write("#!/bin/sh\n"
                   "prev=\n"
                   "for a in \"$@\"; do\n"
                   "  printf '%s\\0' \"$a\" >> \"$MAIL_RECORD/args\"\n"
                   "  if [ \"$prev\" = --attach ]; then\n"
                   "    stat -c %a \"$(dirname \"$a\")\" >> \"$MAIL_RECORD/modes\"; cp \"$a\" \"$MAIL_RECORD/\"\n"
                   "  fi\n"
                   "  prev=$a\n"
                   "done\n"
                   "touch \"$MAIL_RECORD/done\"\n"
            + (exitCode < 0 ? QByteArray("exec sleep 60\n") : "exit " + QByteArray::number(exitCode) + "\n"));
        // The text must be on disk before the script is run.
        file.close();
        // A newly written file has no execute permission, and without it the PATH search would
        // pass the script over.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH stays behind the new folder, since the script itself needs stat, dirname,
        // cp, touch and sleep.
        qputenv("PATH", m_bin.path().toUtf8() + ":" + m_oldPath);
        // The script inherits this variable through the environment and learns from it where to
        // write.
        qputenv("MAIL_RECORD", m_record.path().toUtf8());
    }
    ~CMailStandIn()
    {
        qputenv("PATH", m_oldPath);
        CMailJob::RemoveKeptFolders();
    }
    // Gives the recorded arguments in order, or an empty list if the script has not written any
    // yet.
    QStringList Arguments() const
    {
        QFile file(m_record.filePath("args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
        // The NUL after the last argument leaves an empty piece at the end: "a", NUL, "b", NUL
        // splits into "a", "b" and "".
        arguments.removeLast();
        return arguments;
    }
    // One line of octal permissions per attachment, such as "700", in the order they were
    // attached.
    QString Modes() const
    {
        QFile file(m_record.filePath("modes"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The size of a missing file is 0, so this is true just when a copy arrived and has content.
    bool Received(const QString& name) const { return QFileInfo(m_record.filePath(name)).size() > 0; }
    bool Ran() const { return QFileInfo::exists(m_record.filePath("done")); }

private:
    // Filled in the initializer list, before the constructor body changes the PATH.
    QByteArray m_oldPath;
    QTemporaryDir m_bin;
    QTemporaryDir m_record;
};

class MailTest : public ::testing::Test {
protected:
    MailTest()
        : doc(&host)
    {
        GdiplusStartupOnce();
        // This board size is what a mailed picture measures when no image size is set.
        host.boardWidth = 800;
        host.boardHeight = 600;
        doc.OnNewDocument();
        // The new document already has page 1, so these become pages 2 to 5. Their strokes run
        // from (100, 100) to x = 300, 350, 400 and 450 at y = 200, which lets a picture be told
        // apart by how far its line reaches.
        for (int i = 0; i < 4; ++i) {
            doc.AppendNewPage();
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 10, 0x0000FF, 100, 100);
            stroke->AddPoint(300 + i * 50, 200);
            doc.GetCurrentPage()->GetObjects().Add(stroke);
            doc.GetCurrentPage()->ShowAllObjects();
        }
        // Two dots on purpose: the attachment names below start with "Notes", the part before the
        // first one.
        doc.SetTitle(u"Notes.v2.wbd");
        CMailCommands::SRunners runners;
        runners.message = [this](unsigned id, const QString&) { messages.push_back(id); };
        runners.handOverEnded = [this](bool handedOver) { handOvers.push_back(handedOver); };
        // SetRunners returns the runners it replaces. They are kept so the destructor can put them
        // back, because the new ones capture this fixture.
        previous = CMailCommands::SetRunners(runners);
    }
    ~MailTest() override { CMailCommands::SetRunners(previous); }

    // Sends through the Send dialog with a format and pages from..to.
    bool Send(int format, int from, int to, const CProfileStore* settings = nullptr)
    {
        // Takes the current runners out, so that the dialog's answer can be added without losing
        // the recorders for messages and hand-overs.
        CMailCommands::SRunners runners = CMailCommands::SetRunners({});
        runners.sendAs = [&](CDlgSendAs& dialog) {
            FindDialogControl<QComboBox>(dialog, 1123)->setCurrentIndex(format);
            // Chooses the page range, whose two ends go into the fields 1025 and 1104.
            FindDialogControl<QRadioButton>(dialog, 1103)->setChecked(true);
            FindDialogControl<QLineEdit>(dialog, 1025)->setText(QString::number(from));
            FindDialogControl<QLineEdit>(dialog, 1104)->setText(QString::number(to));
            // The dialog is not run here: accept just sets the result that the runner passes back.
            dialog.accept();
            return dialog.result();
        };
        CMailCommands::SetRunners(runners);
        // True says that the hand-over has started. Whether the mail program took the mail comes
        // later, through handOverEnded.
        return CMailCommands::SendByMail(doc, nullptr, settings);
    }

    // Whether the hand-over handed the mail over, once it ended.
    bool HandedOver()
    {
        EXPECT_TRUE(WaitUntil([&] { return !handOvers.empty(); }));
        // After a timeout the list is still empty, and back() on an empty vector is undefined.
        const bool last = !handOvers.empty() && handOvers.back();
        // Emptied so that a second send in the same test waits for its own end and not for this
        // one.
        handOvers.clear();
        return last;
    }

    // Declared before doc, which holds a pointer to it and so must be destroyed first.
    doc_test::CFakeHost host;
    CWBDoc doc;
    std::vector<unsigned> messages;
    std::vector<bool> handOvers;
    CMailCommands::SRunners previous;
};

TEST_F(MailTest, PagesGoAsNumberedPicturesFromAPrivateFolder)
{
    CMailStandIn standIn;
    ASSERT_TRUE(Send(CDlgSendAs::kJpeg, 3, 5));
    ASSERT_TRUE(HandedOver());
    const QStringList arguments = standIn.Arguments();
    // One --utf8 and three pairs of --attach and a path: 1 + 3 * 2 = 7.
    ASSERT_EQ(arguments.size(), 7) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments[0], "--utf8");
    QStringList names;
    for (int i = 1; i < 7; i += 2) {
        EXPECT_EQ(arguments[i], "--attach");
        names << QFileInfo(arguments[i + 1]).fileName();
        EXPECT_TRUE(standIn.Received(names.back())) << names.back().toStdString();
    }
    // The numbers count the pictures from 1; they are not the page numbers 3 to 5.
    EXPECT_EQ(names, (QStringList { "Notes001.JPG", "Notes002.JPG", "Notes003.JPG" }));
    // Just the owner may enter the folder. The script notes it once per attachment, hence three
    // lines.
    EXPECT_EQ(standIn.Modes(), "700\n700\n700\n");
    // The folder stays for the mail program until the program ends.
    const QString folder = QFileInfo(arguments[2]).absolutePath();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    CMailJob::RemoveKeptFolders();
    EXPECT_FALSE(QFileInfo(folder).exists());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MailTest, MailedPicturesTakeTheImageSizeSettingsOrThePagesOwnSize)
{
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    struct Case {
        const char16_t* fraction; // null: not set
        QSize expected;
    };
    // The case without settings has to come first, because both share one store and the second
    // writes to it.
    for (const Case& c : { Case { nullptr, QSize(800, 600) }, Case { u"0.5", QSize(400, 300) } }) {
        if (c.fraction) {
            settings.WriteString(u"Settings", u"SaveAsImageWidth", c.fraction);
            settings.WriteString(u"Settings", u"SaveAsImageHeight", c.fraction);
        }
        CMailStandIn standIn;
        ASSERT_TRUE(Send(CDlgSendAs::kJpeg, 2, 2, &settings));
        ASSERT_TRUE(HandedOver());
        const QStringList arguments = standIn.Arguments();
        ASSERT_EQ(arguments.size(), 3) << arguments.join(' ').toStdString();
        // 0.5 of 800 by 600 is 400 by 300.
        EXPECT_EQ(QImage(arguments[2]).size(), c.expected);
    }
}

TEST_F(MailTest, SendingTheDocumentKeepsItsModifiedFlag)
{
    // Both states matter: writing the copy for the mail must neither clear a set flag nor set a
    // cleared one.
    for (const bool modified : { true, false }) {
        CMailStandIn standIn;
        doc.SetModifiedFlag(modified);
        ASSERT_TRUE(Send(CDlgSendAs::kDocument, 1, doc.GetPageCount()));
        ASSERT_TRUE(HandedOver());
        EXPECT_EQ(doc.IsModified(), modified);
        const QStringList arguments = standIn.Arguments();
        ASSERT_EQ(arguments.size(), 3);
        EXPECT_EQ(QFileInfo(arguments[2]).fileName(), "Notes.wbd");
        EXPECT_TRUE(standIn.Received("Notes.wbd"));
        // The document has never been saved, and the mailed copy must not become its file.
        EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
}

TEST_F(MailTest, SelectedPagesAreThoseChosenInThePageListForSendAndKindle)
{
    // Pages 2 and 4 chosen in the page list; page 4's stroke reaches further right than page 3's.
    doc.SetChosenPagesSource([] { return std::vector<int> { 4, 2 }; });
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    // Stops one short of the end, so that there is a path to read after each --attach.
    auto attachedPictures = [](const QStringList& arguments) {
        std::vector<QImage> pictures;
        for (int i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "--attach")
                pictures.push_back(QImage(arguments[i + 1]));
        return pictures;
    };
    // Page 4's line ends at (400, 200), so at x = 390 it is at y = 100 + 290 / 300 * 100, about
    // 197, and the pixel is red. Page 2's line ends at x = 300 and leaves that pixel alone.
    auto reachesFarRight
        = [](const QImage& page) { return qRed(page.pixel(390, 197)) > 150 && qBlue(page.pixel(390, 197)) < 100; };

    CMailCommands::SRunners runners = CMailCommands::SetRunners({});
    runners.sendAs = [](CDlgSendAs& dialog) {
        FindDialogControl<QComboBox>(dialog, 1123)->setCurrentIndex(CDlgSendAs::kJpeg);
        // Chooses the selected pages, in place of the range that 1103 stands for; the Kindle
        // dialog uses the same id.
        FindDialogControl<QRadioButton>(dialog, 1102)->setChecked(true);
        dialog.accept();
        return dialog.result();
    };
    runners.kindle = [](CDlgSendToKindle& dialog) {
        FindDialogControl<QLineEdit>(dialog, 1479)->setText("reader@example.com");
        FindDialogControl<QComboBox>(dialog, 1482)->setCurrentIndex(1); // JPEG
        FindDialogControl<QRadioButton>(dialog, 1102)->setChecked(true);
        dialog.accept();
        return dialog.result();
    };
    CMailCommands::SetRunners(runners);
    for (const bool kindle : { false, true }) {
        CMailStandIn standIn;
        ASSERT_TRUE(kindle ? CMailCommands::SendToKindle(doc, settings) : CMailCommands::SendByMail(doc));
        ASSERT_TRUE(HandedOver());
        const std::vector<QImage> pictures = attachedPictures(standIn.Arguments());
        // The source names 4 before 2, yet the pictures are expected in page order.
        ASSERT_EQ(pictures.size(), 2u) << standIn.Arguments().join('|').toStdString();
        EXPECT_FALSE(reachesFarRight(pictures[0])) << "page 2 first";
        EXPECT_TRUE(reachesFarRight(pictures[1])) << "then page 4";
    }
}

TEST_F(MailTest, AMailProgramThatFailsOrIsMissingIsReportedAndLeavesNoFiles)
{
    {
        CMailStandIn failing(1);
        // The send still returns true, because the mail program did start; its exit code 1 shows
        // up later as a failed hand-over and one message.
        ASSERT_TRUE(Send(CDlgSendAs::kPicturePdf, 1, 2));
        EXPECT_FALSE(HandedOver());
        EXPECT_EQ(messages, (std::vector<unsigned> { CMailCommands::kIdsMailFailed }));
        const QStringList arguments = failing.Arguments();
        // Two pages but one attachment: the PDF format puts them into a single file.
        ASSERT_EQ(arguments.size(), 3);
        EXPECT_FALSE(QFileInfo(QFileInfo(arguments[2]).absolutePath()).exists());
    }
    messages.clear();
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // With an empty folder as the whole PATH, no xdg-email can be found.
    qputenv("PATH", empty.path().toUtf8());
    bool asked = false;
    CMailCommands::SRunners runners = CMailCommands::SetRunners({});
    runners.sendAs = [&](CDlgSendAs&) {
        asked = true;
        return int(QDialog::Accepted);
    };
    CMailCommands::SetRunners(runners);
    EXPECT_FALSE(CMailCommands::SendByMail(doc));
    qputenv("PATH", path);
    // The missing program is noticed before the dialog opens, so the user fills in nothing in
    // vain.
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages, (std::vector<unsigned> { CMailCommands::kIdsMailUnavailable }));
}

TEST_F(MailTest, KindleMailGoesToTheEnteredAddressWithItsNote)
{
    CMailStandIn standIn;
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    CMailCommands::SRunners runners = CMailCommands::SetRunners({});
    runners.kindle = [](CDlgSendToKindle& dialog) {
        FindDialogControl<QLineEdit>(dialog, 1479)->setText("reader@example.com");
        FindDialogControl<QComboBox>(dialog, 1482)->setCurrentIndex(CDlgSendToKindle::kFormatPdf);
        dialog.accept();
        return dialog.result();
    };
    CMailCommands::SetRunners(runners);
    ASSERT_TRUE(CMailCommands::SendToKindle(doc, settings));
    ASSERT_TRUE(HandedOver());
    const QStringList arguments = standIn.Arguments();
    // The subject is at 2, the note at 4, the file at 6, and the address comes last without an
    // option before it.
    ASSERT_EQ(arguments.size(), 8) << arguments.join('|').toStdString();
    EXPECT_EQ(arguments[1], "--subject");
    EXPECT_EQ(arguments[2], "Kindle");
    EXPECT_TRUE(arguments[4].startsWith("<Note: You do not need"));
    EXPECT_EQ(QFileInfo(arguments[6]).fileName(), "Notes.PDF");
    EXPECT_EQ(arguments[7], "reader@example.com");
}

TEST_F(MailTest, TheProgramGoesOnWhileTheMailProgramTakesItsTimeAndCancelStopsTheWait)
{
    // A negative code makes the script sleep after it has recorded its arguments, so the hand-over
    // cannot end by itself within the test.
    CMailStandIn slow(-1);
    // Passed as the parent, so that the progress dialog can be found among its children.
    QWidget window;
    CMailCommands::SRunners runners = CMailCommands::SetRunners({});
    runners.sendAs = [](CDlgSendAs& dialog) {
        dialog.accept();
        return dialog.result();
    };
    CMailCommands::SetRunners(runners);
    ASSERT_TRUE(CMailCommands::SendByMail(doc, &window));
    // Back while the mail program still has the mail: the hand-over is under way.
    ASSERT_TRUE(WaitUntil([&] { return slow.Ran(); }));
    EXPECT_TRUE(handOvers.empty());
    auto* progress = window.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // A cancel ends the hand-over as not handed over, but without the message that a failure
    // brings.
    EXPECT_FALSE(HandedOver());
    EXPECT_TRUE(messages.empty()) << "a cancel is no failure";
    // The mail program may be reading the attachments: they stay until the program ends.
    const QStringList arguments = slow.Arguments();
    ASSERT_FALSE(arguments.isEmpty());
    // No recipient was given, so the last argument is an attachment.
    EXPECT_TRUE(QFileInfo(QFileInfo(arguments.back()).absolutePath()).isDir());
}

TEST_F(MailTest, TheProgressWindowIsGoneBeforeAFailureIsTold)
{
    // The failure's message box runs the event loop: a progress window still waiting to show
    // itself came up over it, saying the mail was still being handed over.
    CMailStandIn failing(1);
    QWidget window;
    // Starts as true, so the test also fails if the message runner is never called.
    bool progressPending = true;
    CMailCommands::SRunners runners = CMailCommands::SetRunners({});
    runners.sendAs = [](CDlgSendAs& dialog) {
        dialog.accept();
        return dialog.result();
    };
    // Replaces the fixture's recorder, so it has to note the id itself for the check below.
    runners.message = [&](unsigned id, const QString&) {
        messages.push_back(id);
        // A QProgressDialog shows itself by a timer after a delay, so a hidden one with an active
        // timer could still appear over the message. No dialog at all counts as gone.
        const auto* progress = window.findChild<QProgressDialog*>();
        progressPending = progress && progress->isVisible();
        if (progress)
            for (const QTimer* timer : progress->findChildren<QTimer*>())
                progressPending = progressPending || timer->isActive();
    };
    runners.handOverEnded = [this](bool handedOver) { handOvers.push_back(handedOver); };
    CMailCommands::SetRunners(runners);
    ASSERT_TRUE(CMailCommands::SendByMail(doc, &window));
    EXPECT_FALSE(HandedOver());
    EXPECT_EQ(messages, (std::vector<unsigned> { CMailCommands::kIdsMailFailed }));
    EXPECT_FALSE(progressPending);
}

TEST(MailTitle, IsTheTitleUpToItsFirstDot)
{
    // A dot at the very start does not cut, or ".hidden" would leave nothing. A slash becomes "~",
    // and an empty title falls back to "Meeting".
    const std::pair<const char*, const char*> cases[]
        = { { "Notes.v2.wbd", "Notes" }, { ".hidden", ".hidden" }, { "a/b.wbd", "a~b" }, { "", "Meeting" } };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(CMailCommands::MailTitle(title), expected) << title;
}

TEST(MeetingInvitation, EscapesUrlComponents)
{
    // Characters up to U+00FF become % and two hex digits, higher ones %u and four. So U+00E9
    // gives %E9 and not the two bytes of its UTF-8 form.
    const std::pair<QString, QString> cases[] = { { "Team-A.1@x_*", "Team-A.1@x_*" }, { "a b&c", "a%20b%26c" },
        { QString::fromUtf16(u"caf\u00e9"), "caf%E9" }, { QString::fromUtf16(u"\u20ac"), "%u20AC" }, { "", "" } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CMeetingInvitation::EscapeUrlComponent(text), expected) << text.toStdString();
}

TEST(MeetingInvitation, BlocksKeepTheirBranchAndHeadersGiveTheSubject)
{
    // Here %1 is the name, %7 the server, %8 the port and %9 the time; the !d! and !s! after a
    // number are format marks that must vanish, and %% gives one percent sign. The second block
    // has no #else, so it leaves nothing behind when the server is not local.
    const QString text = "#SUBJECT=Meeting at %9\n#other=x\nBody %1\n#if localserver\nhere\n#else\nthere\n#endif\n"
                         "#if localserver\nagain\n#endif\nend %% %8!d! %7!s!\n";
    SInvitationFacts facts;
    facts.myName = "Ann %2";
    facts.meetingTime = "10:00:00 +0100";
    facts.server = "10.0.0.5";
    facts.port = 4000;
    for (const bool local : { true, false }) {
        facts.localServer = local;
        const QString formatted = CMeetingInvitation::Format(text, facts);
        // Asked for in lower case though the template writes #SUBJECT: the case of a header name
        // does not matter.
        EXPECT_EQ(CMeetingInvitation::TakeHeader(formatted, "subject"), "Meeting at 10:00:00 +0100");
        // An absent header gives an empty string, while an empty name, as used below, gives the
        // body without its header lines.
        EXPECT_EQ(CMeetingInvitation::TakeHeader(formatted, "missing"), "");
        // A value is never read as a template: "%2" in the name stays as written.
        EXPECT_EQ(CMeetingInvitation::TakeHeader(formatted, QString()),
            local ? "Body Ann %2\nhere\nagain\nend % 4000 10.0.0.5\n" : "Body Ann %2\nthere\nend % 4000 10.0.0.5\n");
    }
}

// Settings in memory by section and name.
class CMemoryStore : public kavro::meetings::IServerSettingsStore {
public:
    // A missing entry leaves value untouched, so a default the caller put there stands.
    void ReadInt(const std::u16string& s, const std::u16string& n, int& value) override
    {
        if (auto it = ints.find(s + u"/" + n); it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string& s, const std::u16string& n, std::u16string& value) override
    {
        if (auto it = strings.find(s + u"/" + n); it != strings.end())
            value = it->second;
    }
    // Shares the map with the plain strings, so a test can set a password like any other entry. A
    // missing one gives an empty string.
    std::u16string ReadProtectedString(const std::u16string& s, const std::u16string& n) override
    {
        auto it = strings.find(s + u"/" + n);
        return it == strings.end() ? std::u16string() : it->second;
    }
    void WriteString(const std::u16string& s, const std::u16string& n, const std::u16string& v) override
    {
        strings[s + u"/" + n] = v;
    }
    void WriteInt(const std::u16string& s, const std::u16string& n, int v) override { ints[s + u"/" + n] = v; }
    void WriteProtectedString(const std::u16string& s, const std::u16string& n, const std::u16string& v) override
    {
        strings[s + u"/" + n] = v;
    }
    void DeleteSection(const std::u16string&) override { }
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> strings;
};

// Hands the document a settings store that the test can fill. The store is a member, so the host
// has to outlive the document that uses it.
class CSettingsHost : public doc_test::CFakeHost {
public:
    kavro::meetings::IServerSettingsStore* GetMeetingSettings() override { return &store; }
    CMemoryStore store;
};

TEST(SendInvitation, LeavesThePasswordOutUnlessAskedAndMailsTheTemplate)
{
    QTemporaryDir templates;
    {
        QFile file(templates.filePath("Invitation.409.txt"));
        file.open(QIODevice::WriteOnly);
        // %1 is the sender, %2 the link to join, %5 the meeting name and %6 the password, whose
        // line stays just when the password is included.
        file.write("#SUBJECT=Join %5\nFrom %1: %2\n#if password\nPassword %6\n#endif\n");
    }
    CSettingsHost host;
    // Keys are the section and the name joined by a slash, as CMemoryStore builds them.
    host.store.strings = { { u"Board Options/MyName", u"Ann" }, { u"Board Options/Name", u"Team A" },
        { u"Board Options/Password", u"s3cret!" }, { u"Board Options/JoinServer", u"meet.example.org" } };
    host.store.ints = { { u"Board Options/UsePassword", 1 }, { u"Board Options/JoinServerPort", 4000 } };
    CWBDoc doc(&host);
    doc.OnNewDocument();

    for (const bool include : { false, true }) {
        CMailStandIn standIn;
        std::vector<unsigned> messages;
        CMailCommands::SRunners runners;
        // Accepts the language that the dialog proposes; the templates folder holds a single file.
        runners.language = [](CSelectMeetingInvLangDlg& dialog) {
            dialog.accept();
            return dialog.result();
        };
        runners.includePassword = [include] { return include; };
        runners.message = [&](unsigned id, const QString&) { messages.push_back(id); };
        std::vector<bool> handOvers;
        runners.handOverEnded = [&](bool handedOver) { handOvers.push_back(handedOver); };
        const CMailCommands::SRunners previous = CMailCommands::SetRunners(runners);
        const bool sent = CMailCommands::SendInvitation(doc, host.store, templates.path());
        ASSERT_TRUE(sent) << include;
        ASSERT_TRUE(WaitUntil([&] { return !handOvers.empty(); }));
        CMailCommands::SetRunners(previous);
        EXPECT_TRUE(handOvers.front());
        const QStringList arguments = standIn.Arguments();
        // One --utf8, then two options with their values: the subject at 2 and the body at 4.
        ASSERT_EQ(arguments.size(), 5) << arguments.join('|').toStdString();
        EXPECT_EQ(arguments[2], "Join Team A");
        // The space in "Team A" is escaped for the link. The key stays in the link even when the
        // password is left out, just with nothing after it.
        const QString join = "From Ann: http://meet.example.org:4000/autojoin.html?meet=Team%20A&key=";
        // The same password appears in two forms: "!" is escaped as %21 in the link but stands as
        // typed in the text line.
        EXPECT_EQ(arguments[4], include ? join + "s3cret%21\nPassword s3cret!\n" : join + "\n") << include;
        EXPECT_TRUE(messages.empty());
    }
}

TEST(SendInvitation, CarriesTheClientDownloadAddressOfTheOnlineLinks)
{
    CSettingsHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // No links file here: the reseller's download address, else the program's own.
    struct Case {
        const char16_t* reseller;
        const char* expected;
    };
    for (const Case& c : { Case { u"https://reseller.example/get", "https://reseller.example/get" },
             Case { nullptr, "https://www.kavro.invalid/downloads/" } }) {
        // The callback looks up a text by its id, and 5012 is the reseller's address. An empty
        // answer for it leads to the program's own address.
        COnlineLinks::Instance().Initialize(
            [&](unsigned id) { return id == 5012 && c.reseller ? CString(c.reseller) : CString(); }, 0);
        EXPECT_EQ(CMailCommands::GatherFacts(doc, host.store, false).downloadAddress.toStdString(), c.expected);
    }
    // The instance is shared by the whole process, so the callback of this test is replaced before
    // others run.
    COnlineLinks::Instance().Initialize({}, 0);
}

} // namespace
