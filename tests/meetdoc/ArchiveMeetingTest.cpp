/*
 * Runs archive round trips against a real Rellium server process: a document hosts or saves a
 * meeting, the archive takes it, and it is then retrieved by name and, in some tests, downloaded
 * and compared. SArchivePerson is installed as the program's dialogs, so the document calls into
 * it where a person would be asked; a test sets `answer` beforehand and reads the recorded calls
 * afterwards. SRetrievePage does the same for CArchiveExchange. Replies arrive through the event
 * loop, which WaitFor keeps turning, so a check on server results has to come after a wait. The
 * fixture gives a test its own server and folders, so archived names do not carry over between
 * tests.
 */
#include "DocMeetingSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/MeetingArchiveRequests.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/meetings/ArchiveDownload.h"
#include "capture/meetings/ArchiveExchange.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/ArchiveUpload.h"
#include "capture/meetings/dialogs/ArchiveUploadDialogs.h"
#include "common/meetingrecords/NetArchiveMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

// In seconds, to be added to std::time values: 10 * kDay is 864000.
constexpr std::time_t kDay = 86400;

// The person at the archive dialogs: fills the record as told and waits for replies as the
// count-down dialog would.
struct SArchivePerson : IMeetingDialogs, IArchiveCommandsRecipient {
    bool RunHostDialog(IServerSettingsStore&) override { return false; }
    bool RunJoinDialog(IServerSettingsStore&, CString&, CString&) override { return false; }
    void RunServersDialog(IServerSettingsStore&) override { }
    void ShowChat(CWBDoc&) override { }
    bool IsChatShown() const override { return false; }
    bool RunArchiveDialog(CArchiveCommandsSender&, SMeetingRecord& record) override
    {
        // Counted before the limit is checked, so a cancelled dialog counts as well.
        ++dialogs;
        // Noted before `record` is overwritten below, so `offered` keeps the name the program
        // proposed and not the one the test answers with.
        offered.push_back(record.name);
        if (dialogs > dialogsAllowed)
            return false; // Cancel
        record = answer;
        return true;
    }
    EArchiveWait WaitForArchiveReply(
        CArchiveCommandsSender& sender, uint8_t type, int, int prompt, std::vector<uint8_t>& reply) override
    {
        // The type has to be set before this object becomes the recipient, because
        // OnArchiveCommand drops messages whose first byte differs from it.
        awaited = type;
        prompts.push_back(prompt);
        // A reply left from an earlier wait would end this one at once.
        got.clear();
        // Replies go to this object only during the wait. The earlier recipient is put back after
        // a time-out too, since the result is kept in `arrived` and not returned straight away.
        IArchiveCommandsRecipient* before = sender.SetRecipient(this);
        const bool arrived = WaitFor([&] { return !got.empty(); });
        sender.SetRecipient(before);
        // After a time-out `got` is still empty, so the caller's `reply` is emptied as well.
        reply = got;
        return arrived ? EArchiveWait::kReply : EArchiveWait::kTimedOut;
    }
    std::optional<CString> AskArchiveName(const CString&, const CString& suggested) override
    {
        ++renames;
        // Takes the server's suggestion unchanged, so the meeting is stored under exactly the name
        // the server proposed.
        return suggested;
    }
    void OnArchiveCommand(std::span<const uint8_t> message) override
    {
        // Reads the first byte without a size check, so a message must not be empty. If the
        // awaited type comes twice, the later message replaces the earlier one.
        if (message[0] == awaited)
            got.assign(message.begin(), message.end());
    }
    bool RunArchiveServerDialog(IServerSettingsStore&, CArchiveUpload& upload) override
    {
        std::u16string error;
        // When the connection cannot be opened, the && skips the wait and the dialog counts as
        // cancelled; the error text is not kept.
        return upload.OpenConnection(error) && WaitFor([&] { return upload.IsConnected(); });
    }
    void RunArchiveUpload(CArchiveUpload& upload) override
    {
        if (throughWindow) {
            // The program's own upload window, its messages written down instead of shown.
            CArchiveMtgOfflineProgress window(upload);
            // Both sinks are set before exec(), which returns only when the window is done, so
            // messages told during the upload are caught. A message without a link is stored with
            // an empty second part, which lets a test tell the two kinds apart.
            window.SetMessageSink([this](QWidget*, const QString& text) { links.push_back({ text, QString() }); });
            window.SetLinkMessageSink([this](QWidget*, const QString& text, const QString& link) {
                links.push_back({ text, link });
            });
            window.exec();
            uploaded = window.Outcome();
            return;
        }
        // `outcome` stays empty until OnFinished, so the wait below can tell an unfinished upload
        // from one that ended in failure.
        struct SView : CArchiveUpload::IView {
            void OnFinished(CArchiveUpload::EOutcome o, const std::u16string&) override { outcome = o; }
            std::optional<CArchiveUpload::EOutcome> outcome;
        } view;
        // A file that cannot be opened leaves `uploaded` as it was, so a test that expects
        // kArchived fails on it.
        if (upload.OpenFile() != 0)
            return;
        upload.Start(view);
        if (WaitFor([&] { return view.outcome.has_value(); }))
            uploaded = view.outcome;
    }
    void ShowLinkMessage(const CString& message, const CString& link, const CString& caption) override
    {
        links.push_back({ QString::fromStdU16String(message.str()), QString::fromStdU16String(link.str()) });
        captions.push_back(QString::fromStdU16String(caption.str()));
    }
    bool throughWindow = false;
    std::vector<std::pair<QString, QString>> links; // the messages told, with their web address
    std::vector<QString> captions;
    std::optional<CArchiveUpload::EOutcome> uploaded;
    std::vector<int> prompts;
    // Written over the program's record by RunArchiveDialog, so it must be set before the archive
    // is asked for.
    SMeetingRecord answer;
    uint8_t awaited = 0;
    std::vector<uint8_t> got;
    int dialogs = 0;
    int dialogsAllowed = 1000; // the person cancels the dialog after this many
    std::vector<std::u16string> offered; // the names the dialog came up with
    int renames = 0;
};

// A retrieve page that only records what it is told.
struct SRetrievePage : CArchiveExchange::IPage {
    void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
    void OnReadyToDownload(const std::u16string& where, uint32_t bytes) override
    {
        // A non-empty `location` is what the fixture's Retrieve takes as success; a refused
        // retrieve leaves it empty.
        location = where;
        size = bytes;
    }
    void OnFinished() override { ++finished; }
    // The stand-in server is not encrypted: the person agrees to send the password in clear.
    bool AllowSecretInClearText(const std::u16string&) override
    {
        ++clearTextQuestions;
        return true;
    }
    std::vector<std::u16string> messages;
    int clearTextQuestions = 0;
    std::u16string location;
    uint32_t size = 0;
    // A count and not a flag, so that Retrieve can tell a new finish from an earlier one on the
    // same page.
    int finished = 0;
};

// What a browser gets at a web address ("http://host:port/path"): the status, 0 for no answer.
int WebStatus(const QString& address)
{
    const QUrl url(address);
    QTcpSocket socket;
    // Port 80 is used when the address names none.
    socket.connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    if (!socket.waitForConnected(10000))
        return 0;
    // An HTTP/1.0 request without keep-alive has the server close the connection after its answer,
    // so the wait below can take the disconnect as the end of the reply.
    socket.write("GET " + url.path().toLatin1() + " HTTP/1.0\r\nHost: " + url.host().toLatin1() + "\r\n\r\n");
    QByteArray all;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { all += socket.readAll(); });
    WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    // Picks up bytes that came in with the close and were not yet read by the handler.
    all += socket.readAll();
    // In "HTTP/1.1 200 OK" the first nine characters are the version and a space, so mid(9, 3) is
    // "200". Anything that does not start like an HTTP answer gives 0.
    return all.startsWith("HTTP/1.") ? all.mid(9, 3).toInt() : 0;
}

class ArchiveMeeting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the tests can rely on a
        // started server and valid folders.
        ASSERT_TRUE(m_folder.isValid());
        // Saved meetings come from this computer's programs.
        ASSERT_TRUE(m_server.Start({ "--archive", m_folder.path(), "--uploads-from", "127.0.0.1" }))
            << "Rellium did not start";
        IMeetingDialogs::Install(&m_person);
        ASSERT_TRUE(m_cache.isValid());
        // Sends downloads to a folder of the test's own. The subfolder is not created here;
        // Download checks that the file ends up in it.
        qputenv("KAVRO_CACHE_DIR", (m_cache.path() + "/cache").toUtf8());
    }
    void TearDown() override
    {
        // The installed pointer leads to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        IMeetingDialogs::Install(nullptr);
        qunsetenv("KAVRO_CACHE_DIR");
    }

    // An empty password means none is required. The security code stays required in either case,
    // so a test that wants neither must clear codeRequired itself.
    static SMeetingRecord Record(const std::u16string& name, const std::u16string& password)
    {
        SMeetingRecord record;
        record.name = name;
        record.passwordRequired = !password.empty();
        record.password = password;
        record.codeRequired = true;
        record.code = u"code12";
        record.expiry = std::time(nullptr) + 10 * kDay;
        return record;
    }

    // Retrieves a meeting by name into the page; true when its file is ready.
    bool Retrieve(SRetrievePage& page, const std::u16string& name, const std::u16string& password)
    {
        // The reader never joins a meeting; only its settings are used, to lead the exchange to
        // the server.
        SDocParticipant reader(m_server.port, u"Rita");
        CArchiveExchange exchange(static_cast<IServerSettingsStore*>(&reader.settings), page);
        // Read before the request goes out, so even a finish reported at once is counted.
        // `location` is not cleared here: a page that has already succeeded once would report
        // success again, so pass a new page or one that has only been refused.
        const int before = page.finished;
        exchange.Retrieve(name, password);
        return WaitFor([&] { return page.finished > before; }) && !page.location.empty();
    }

    // Retrieves a meeting by name and downloads its file into `bytes`; the file goes after.
    void Download(const std::u16string& name, const std::u16string& password, QByteArray& bytes)
    {
        SRetrievePage page;
        ASSERT_TRUE(Retrieve(page, name, password));
        // Three states: no value while the download runs, an empty string when it failed,
        // otherwise the file's path.
        std::optional<std::string> path;
        CArchiveDownload download(nullptr, [&](CArchiveDownload::EResult result, const std::string& file) {
            path = result == CArchiveDownload::kDone ? file : std::string();
        });
        download.Start(page.location, page.size);
        ASSERT_TRUE(WaitFor([&] { return path.has_value(); }));
        ASSERT_FALSE(path->empty());
        // The person's own file, in the person's cache folder.
        const QFileInfo info(QString::fromStdString(*path));
        EXPECT_EQ(info.absolutePath(), m_cache.path() + "/cache");
        struct stat st { };
        ASSERT_EQ(::stat(path->c_str(), &st), 0);
        // The mask keeps the permission bits together with setuid, setgid and sticky, so the check
        // passes only for plain read and write by the owner.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile file(QString::fromStdString(*path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        file.remove();
    }

    // Members are destroyed in reverse order, so the server object goes before the folder its
    // archive lies in is removed.
    QTemporaryDir m_folder;
    QTemporaryDir m_cache;
    CRelliumProcess m_server;
    SArchivePerson m_person;
};

TEST_F(ArchiveMeeting, AMeetingArchivedWhileItRanIsRetrievedInAnotherProgramPageForPage)
{
    SDocParticipant host(m_server.port, u"Hannah");
    CWBDoc& h = *host.doc;
    h.AppendNewPage();
    h.AppendNewPage();
    // Drawn before the meeting is hosted, unlike the two strokes further down, so the archive must
    // hold both what the meeting started with and what was added while it ran.
    DrawStroke(h, 0, CWBDoc::kStrokeBoard, 0xFF0000, 10, 20, 40);
    host.settings.Set(u"Name", u"Quarterly");
    CString error;
    ASSERT_TRUE(h.Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().IsUploadFinished(); }));

    m_person.answer = Record(u"Quarterly review", u"secret1");
    h.Meeting().Archive().ArchiveMeeting();
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.host.shown.empty());
    EXPECT_EQ(host.host.shown.back().first, unsigned(IDS_ARCHIVE_WILL_ARCHIVE));
    EXPECT_TRUE(h.Meeting().Archive().IsArchiveRequested());
    // What is drawn after the request is part of the meeting too.
    DrawStroke(h, 2, CWBDoc::kStrokeMouse, 0x0000FF, 30, 40, 25);
    DrawStroke(h, 1, CWBDoc::kStrokeBoard, 0x00FF00, 5, 5, 60);
    const auto pages = Snapshot(h);
    // Ending the meeting waits for the server's result and tells it, with the archive's web address.
    h.Meeting().EndMeeting();
    // That wait ran inside EndMeeting through WaitForArchiveReply, so the result is already
    // recorded here and the checks need no WaitFor.
    EXPECT_EQ(m_person.prompts.back(), int(IDS_ARCHIVE_WAITING_AT_END));
    ASSERT_EQ(m_person.links.size(), 1u);
    EXPECT_TRUE(m_person.links[0].first.contains(u"Quarterly review")) << m_person.links[0].first.toStdString();
    EXPECT_TRUE(m_person.links[0].first.endsWith(u"using the following URL:"));
    const QString web = QStringLiteral("http://127.0.0.1:%1/Kavro").arg(m_server.port);
    EXPECT_EQ(m_person.links[0].second, web);
    EXPECT_EQ(WebStatus(web), 200) << "the address leads to the archive's page";
    // Only ShowLinkMessage fills `captions`, so this also shows which way the message came.
    EXPECT_EQ(m_person.captions, std::vector<QString> { "Archive Meeting" });
    EXPECT_FALSE(h.Meeting().Archive().IsArchiveRequested());
    ASSERT_TRUE(QFile::exists(m_folder.path() + "/index.json"));

    QByteArray bytes;
    ASSERT_NO_FATAL_FAILURE(Download(u"Quarterly review", u"secret1", bytes));

    SDocParticipant reader(m_server.port, u"Rita");
    ASSERT_TRUE(reader.doc->Meeting().LoadArchivedMeeting(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()))));
    // Compares page and object ids, types, layers, and each stroke's colour, width and rounded
    // points, so loading has to keep the ids as well as the drawing.
    EXPECT_EQ(Snapshot(*reader.doc), pages);
    EXPECT_EQ(reader.doc->GetPageCount(), 3);
    EXPECT_FALSE(reader.doc->IsInMeeting());
}

// The host's Archive dialog offers the meeting's own name; its password and security code go to
// a server that is not encrypted only after the host agreed to a question that says so (a no goes
// back to the dialog), and the server's acceptance comes as news, not as a warning.
TEST_F(ArchiveMeeting, TheArchiveDialogOffersTheMeetingsNameAndAsksBeforeSecretsGoInClearText)
{
    SDocParticipant host(m_server.port, u"Hannah");
    host.settings.Set(u"Name", u"Quarterly");
    CString error;
    ASSERT_TRUE(host.doc->Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
    // The question about secrets in clear depends on this: over TLS the rest of the test would
    // have nothing to check.
    ASSERT_FALSE(host.doc->Meeting().GetSession().IsTlsUp());

    m_person.answer = Record(u"Quarterly", u"secret1");
    // The first dialog is answered, the "no" brings up a second, and 2 > 1 cancels that one; hence
    // two dialogs counted below.
    m_person.dialogsAllowed = 1;
    host.host.yesNoAnswer = false;
    host.doc->Meeting().Archive().ArchiveMeeting();
    ASSERT_FALSE(m_person.offered.empty());
    EXPECT_EQ(m_person.offered.front(), u"Quarterly");
    // Asked, refused, back to the dialog, which the person cancelled: nothing went out.
    EXPECT_EQ(host.host.asked, std::vector<unsigned> { unsigned(IDS_ARCHIVE_SECRET_IN_CLEAR) });
    EXPECT_EQ(m_person.dialogs, 2);
    EXPECT_TRUE(m_person.prompts.empty());
    EXPECT_FALSE(host.doc->Meeting().Archive().IsArchiveRequested());

    host.host.yesNoAnswer = true;
    // Without the reset the count would already be past dialogsAllowed and the next dialog would
    // be cancelled at once.
    m_person.dialogs = 0;
    host.doc->Meeting().Archive().ArchiveMeeting();
    EXPECT_EQ(host.host.asked.size(), 2u);
    EXPECT_TRUE(host.doc->Meeting().Archive().IsArchiveRequested());
    // Only ShowInformation fills `informed`; a plain ShowMessage would show up in `shown` alone.
    EXPECT_EQ(host.host.informed, std::vector<unsigned> { unsigned(IDS_ARCHIVE_WILL_ARCHIVE) });

    // Without a password or a code there is nothing to ask about.
    m_person.answer = Record(u"Quarterly", u"");
    m_person.answer.codeRequired = false;
    // Takes back the request made just above, so IsArchiveRequested turns false again.
    m_person.answer.revoke = true;
    m_person.dialogs = 0;
    host.doc->Meeting().Archive().ArchiveMeeting();
    EXPECT_EQ(host.host.asked.size(), 2u);
    EXPECT_FALSE(host.doc->Meeting().Archive().IsArchiveRequested());
    EXPECT_EQ(host.host.informed.back(), unsigned(IDS_ARCHIVE_REVOKED));
    host.doc->Meeting().EndMeeting();
}

// Each case has a single reason to be refused. "Locked" is available from time 0 but gets a wrong
// password; "Tomorrow" gets the right one but opens in two days, well before the ten-day expiry
// that Record sets.
TEST_F(ArchiveMeeting, ARetrieveIsRefusedForAWrongPasswordAndBeforeItsAccessPeriod)
{
    struct SCase {
        std::u16string name;
        std::time_t from;
        std::u16string typed;
        int message;
    } cases[] = {
        { u"Locked", 0, u"guess12", IDS_ARCHIVE_WRONG_SECRET },
        { u"Tomorrow", std::time(nullptr) + 2 * kDay, u"secret1", IDS_ARCHIVE_NOT_AVAILABLE_NOW },
    };
    for (const SCase& c : cases) {
        SDocParticipant host(m_server.port, u"Hannah");
        host.settings.Set(u"Name", c.name);
        CString error;
        ASSERT_TRUE(host.doc->Meeting().HostMeeting(error));
        ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
        m_person.answer = Record(c.name, u"secret1");
        m_person.answer.availableFrom = c.from;
        host.doc->Meeting().Archive().ArchiveMeeting();
        ASSERT_TRUE(host.doc->Meeting().Archive().IsArchiveRequested());
        host.doc->Meeting().EndMeeting();
    }
    for (const SCase& c : cases) {
        SRetrievePage page;
        // A "not found" answer is taken as asking too early and is tried again. Messages are
        // cleared on every try so that the last one belongs to the current attempt.
        ASSERT_TRUE(WaitFor([&] {
            page.messages.clear();
            return !Retrieve(page, c.name, c.typed) && !page.messages.empty()
                && page.messages.back() != LoadArchiveString(IDS_ARCHIVE_NOT_FOUND);
        }));
        const std::u16string expected = LoadArchiveString(c.message);
        // Only the first 40 characters have to match; substr takes a shorter text whole.
        EXPECT_EQ(page.messages.back().substr(0, 40), expected.substr(0, 40))
            << QString::fromStdU16String(c.name).toStdString();
        EXPECT_TRUE(page.location.empty());
    }
}

TEST_F(ArchiveMeeting, ANameTheArchiveHoldsIsChangedToTheServersSuggestion)
{
    for (int i = 0; i < 2; ++i) {
        SDocParticipant host(m_server.port, u"Hannah");
        // The meetings' own names differ, so the clash on "Weekly" arises in the archive and not
        // between the meetings.
        host.settings.Set(u"Name", i ? u"Second" : u"First");
        CString error;
        ASSERT_TRUE(host.doc->Meeting().HostMeeting(error));
        ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
        m_person.answer = Record(u"Weekly", u"");
        host.doc->Meeting().Archive().ArchiveMeeting();
        ASSERT_TRUE(host.doc->Meeting().Archive().IsArchiveRequested());
        host.doc->Meeting().EndMeeting();
        // The first meeting must be in the archive before the second asks, or the name would still
        // be free and no rename would happen.
        if (i == 0) {
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(m_folder.path() + "/index.json"); }));
        }
    }
    // The second asked once, was told of the taken name and sent again without the dialog.
    EXPECT_EQ(m_person.dialogs, 2);
    EXPECT_EQ(m_person.renames, 1);
    SRetrievePage page;
    EXPECT_TRUE(WaitFor([&] { return Retrieve(page, u"Weekly (2)", u""); }));
}

// No meeting is hosted here. The document's saved file itself goes up through
// RunArchiveServerDialog and RunArchiveUpload, so the download must equal it byte for byte, not
// just page for page.
TEST_F(ArchiveMeeting, ASavedMeetingIsUploadedToTheArchiveAndRetrievedAsTheSameFile)
{
    SDocParticipant owner(m_server.port, u"Hannah");
    CWBDoc& d = *owner.doc;
    d.AppendNewPage();
    DrawStroke(d, 0, CWBDoc::kStrokeBoard, 0xFF0000, 10, 20, 900); // several chunks
    DrawStroke(d, 1, CWBDoc::kStrokeMouse, 0x0000FF, 30, 40, 25);
    const QString saved = m_folder.path() + "/Lecture.kvr";
    ASSERT_TRUE(d.OnSaveDocument(CString(saved.toStdU16String())));
    d.SetPathName(CString(saved.toStdU16String()));
    m_person.answer = Record(u"Lecture", u"secret1");

    m_person.throughWindow = true;
    d.Meeting().Archive().ArchiveSavedMeeting();
    ASSERT_EQ(m_person.uploaded, CArchiveUpload::EOutcome::kArchived);
    // The upload window tells it with the archive's web address under its text.
    ASSERT_EQ(m_person.links.size(), 1u);
    EXPECT_TRUE(m_person.links[0].first.startsWith(u"The meeting has been successfully archived on the server."));
    EXPECT_EQ(m_person.links[0].second, QStringLiteral("http://127.0.0.1:%1/Kavro").arg(m_server.port));

    QByteArray retrieved;
    ASSERT_NO_FATAL_FAILURE(Download(u"Lecture", u"secret1", retrieved));
    QFile original(saved);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(retrieved, original.readAll());
}

TEST_F(ArchiveMeeting, TheShareDialogsArchiveBoxAsksForTheArchiveOnceTheMeetingIsShared)
{
    for (const bool box : { true, false }) {
        // Set back for each round, because the count is compared with 1 or 0 below.
        m_person.dialogs = 0;
        SDocParticipant host(m_server.port, u"Hannah");
        host.settings.Set(u"Name", box ? u"Boxed" : u"Unboxed");
        host.settings.Set(u"ArchiveMeetingSrv", box ? 1 : 0);
        m_person.answer = Record(box ? u"Boxed" : u"Unboxed", u"");
        CString error;
        ASSERT_TRUE(host.doc->Meeting().HostMeeting(error));
        ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
        // The request is made once the session's call has returned: after the next turn of
        // the event loop.
        bool turned = false;
        // The turn matters most for the unticked box: without it the check for "not requested"
        // would pass before a request could have been made.
        QTimer::singleShot(0, [&] { turned = true; });
        ASSERT_TRUE(WaitFor([&] { return turned; }));
        // Waiting for a request with the box unticked would only run into the time-out.
        if (box) {
            EXPECT_TRUE(WaitFor([&] { return host.doc->Meeting().Archive().IsArchiveRequested(); }));
        }
        EXPECT_EQ(host.doc->Meeting().Archive().IsArchiveRequested(), box);
        EXPECT_EQ(m_person.dialogs, box ? 1 : 0);
        host.doc->Meeting().EndMeeting();
    }
    SRetrievePage page;
    EXPECT_TRUE(Retrieve(page, u"Boxed", u""));
}

TEST_F(ArchiveMeeting, ALostConnectionToAMeetingToBeArchivedAsksToArchiveItFromTheDocument)
{
    // The server is gone before it heard the meeting end, so it archives nothing: the host's
    // program asks to archive the document instead (the saved-meeting road), once the person has
    // been told of the loss, and only for a meeting that was to be archived.
    for (const bool requested : { true, false }) {
        // Built anew in each round, after the restart at the loop's end, so it takes the port of
        // the server now running.
        SDocParticipant host(m_server.port, u"Hannah");
        host.settings.Set(u"Name", requested ? u"Lost archived" : u"Lost plain");
        CString error;
        ASSERT_TRUE(host.doc->Meeting().HostMeeting(error)) << error.ToUtf8();
        ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
        if (requested) {
            m_person.answer = Record(u"Lost archived", u"secret1");
            host.doc->Meeting().Archive().ArchiveMeeting();
            ASSERT_TRUE(host.doc->Meeting().Archive().IsArchiveRequested());
        }
        m_server.Stop();
        ASSERT_TRUE(WaitFor([&] { return !host.doc->IsInMeeting(); }));
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        ASSERT_TRUE(WaitFor([&] { return turned; }));
        const auto& commands = host.host.commands;
        // Counted rather than compared as a whole list, so other commands the document runs do not
        // matter: exactly one for the meeting to be archived, none for the plain one.
        EXPECT_EQ(
            std::count(commands.begin(), commands.end(), unsigned(CWBDoc::kCmdArchiveLostMeeting)), requested ? 1 : 0);
        EXPECT_FALSE(host.doc->Meeting().Archive().IsArchiveRequested());
        // Gives the next round a server to host on, with the same archive folder and arguments as
        // in SetUp.
        ASSERT_TRUE(m_server.Start({ "--archive", m_folder.path(), "--uploads-from", "127.0.0.1" }));
    }
}

} // namespace
