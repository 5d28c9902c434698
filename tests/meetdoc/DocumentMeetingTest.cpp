/*
 * Runs whole meeting documents against a meeting server and checks that they end up in the same
 * state. The fixture starts a server per test; Host and Join build participants, each with its own
 * document, settings and recorded messages, connected through that server's port. A test then acts
 * on one document, and WaitFor polls until the effect shows in another, mostly by comparing
 * Snapshot results through Converged. Where nothing is supposed to happen, a test sends a chat
 * line as a marker or lets time pass with Settle before it looks. Hosting has to be finished
 * before anyone joins, and a test that needs the pages has to wait for them after Join. One test
 * talks to a scripted server instead, because it depends on the exact order and timing of the
 * server's replies.
 */
#include "DocMeetingSupport.h"

#include "capture/document/DocumentPageList.h"
#include "capture/document/DocumentReplay.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/tests/ScriptedServer.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBShape.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/resources/Resource.h"
#include "capture/view/WB2View.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

// Red sits in the lowest byte and blue in the third, the layout that IsColour takes apart:
// 0x0000FF gives red 255, and 0xFF0000 shifted right by 16 gives blue 255.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// Compares the whole text and returns the first match, so messages that a test wants to tell apart
// need different texts. The result points at the message the document holds and is null when there
// is none yet, which lets the waits call this again and again until the message has come.
const SUserMessage* FindChat(const CWBDoc& doc, const std::u16string& text)
{
    for (const SUserMessage& m : doc.Meeting().GetUserMessages())
        if (m.text.str() == text)
            return &m;
    return nullptr;
}

// A page view over a document, as the program's document window shows it.
struct SPageView {
    explicit SPageView(CWBDoc& doc)
        : view(std::make_unique<CWB2View>(&doc))
    {
        // The widget is brought to its size and pending events are handled before the layout is
        // asked for, so that the layout works with the final size. Both page views in a test get
        // the same size, so the same client point means the same place in each.
        view->CreateView(nullptr, CRect(0, 0, 808, 608));
        view->GetWidget()->resize(808, 608);
        QCoreApplication::processEvents();
        view->LayOutInClient();
    }
    // The window is destroyed here, before the unique_ptr frees the view. The view was given a
    // pointer to the document, so declare an SPageView after the participant it shows: locals die
    // in reverse order, and the view then goes first.
    ~SPageView() { view->DestroyWindow(); }
    QRgb Pixel(POINT client) const
    {
        // Handles pending events first, so that changes which came in over the meeting are applied
        // before the picture is taken. The grabbed image is indexed with client coordinates as
        // they are, which fits a device pixel ratio of 1.
        QCoreApplication::processEvents();
        return view->GetWidget()->grab().toImage().pixel(client.x, client.y);
    }
    void Click(int x, int y)
    {
        // Press and release carry the same point, x in the low word and y in the high word, so the
        // view sees a click without any drag between the two.
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(x, y));
        view->SendMessage(0x0202, 0, MAKELPARAM(x, y));
    }
    std::unique_ptr<CWB2View> view;
};

bool IsColour(QRgb pixel, uint32_t colourRef)
{
    // Drawing may shift a channel slightly, so a difference of up to 8 counts as equal. Against
    // 0x0000FF a pixel of 250, 5, 0 is off by 5, 5 and 0 and matches; one of 240, 0, 0 is off by
    // 15 in red and does not.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    return near(qRed(pixel), colourRef & 0xFF) && near(qGreen(pixel), (colourRef >> 8) & 0xFF)
        && near(qBlue(pixel), (colourRef >> 16) & 0xFF);
}

// GoogleTest builds a new fixture object for each test, so every test has a server of its own and
// meeting names need not differ between tests. The participants are locals of the test body and
// are gone before m_server is destroyed, so they can still take their leave of a running server.
class DocumentMeeting : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test tries to connect
    // through the port of a server that did not come up.
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "Rellium did not start"; }

    // Returns a participant that already shares its document under the given name. The name goes
    // into the settings first, because HostMeeting gets no name as an argument. Waiting for the
    // upload means that whoever joins next finds the document on the server. The checks are EXPECT
    // and not ASSERT since ASSERT can only be used in functions that return void; a failure is
    // recorded and the test goes on.
    std::unique_ptr<SDocParticipant> Host(const std::u16string& meeting)
    {
        auto p = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
        p->settings.Set(u"Name", meeting);
        CString error;
        EXPECT_TRUE(p->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().IsUploadFinished(); }));
        return p;
    }

    std::unique_ptr<SDocParticipant> Join(const std::u16string& meeting, const std::u16string& name = u"Gero")
    {
        auto p = std::make_unique<SDocParticipant>(m_server.port, name);
        CString error;
        EXPECT_TRUE(p->doc->Meeting().JoinMeeting(CString(meeting.c_str()), CString(), error)) << error.ToUtf8();
        // Knowing who the host is does not mean that the pages have arrived. Tests that read or
        // change pages wait for Converged afterwards.
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().GetParticipants().HostId().has_value(); }));
        return p;
    }

    static bool Converged(SDocParticipant& a, SDocParticipant& b)
    {
        // Equal snapshots alone are not enough: the two documents may match for a moment while a
        // packet that will change one of them still stands in a queue. Both queues must be empty
        // as well.
        return a.doc->Meeting().GetQueuedPacketCount() == 0 && b.doc->Meeting().GetQueuedPacketCount() == 0
            && Snapshot(*a.doc) == Snapshot(*b.doc);
    }

    CRelliumProcess m_server;
};

TEST_F(DocumentMeeting, TwoDocumentsConvergeAfterEditsOnBothSides)
{
    auto host = Host(u"Design review");
    CWBDoc& h = *host->doc;
    // Drawn before the guest exists, so this stroke reaches it with the download of the shared
    // document; the strokes further down travel while both are connected.
    DrawStroke(h, 0, CWBDoc::kStrokeMouse, kRed, 100, 100, 40);

    auto guest = Join(u"Design review");
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); })) << Snapshot(h) << "\nvs" << Snapshot(g);
    // The guest holds the host's page (its id, not the guest's own first page) and follows it.
    EXPECT_EQ(g.GetPageCount(), 1);
    EXPECT_TRUE(g.Meeting().IsFollowingPresenter());
    EXPECT_FALSE(g.CanAddPages());

    // The host adds pages and draws on them, strokes of every kind, one of a single point.
    h.AppendNewPage();
    h.AppendNewPage();
    // Page indexes count from zero: after two appended pages the document has the indexes 0, 1 and
    // 2. The last argument is the length of the stroke in points, so that strokes of 300, 12, 5
    // and 1 points are covered.
    DrawStroke(h, 1, CWBDoc::kStrokeBoard, kBlue, 50, 60, 300);
    DrawStroke(h, 2, CWBDoc::kStrokeHighlighter, kRed, 10, 10, 12);
    DrawStroke(h, 2, CWBDoc::kStrokeEraser, 0, 30, 30, 5);
    DrawStroke(h, 2, CWBDoc::kStrokeMouse, kBlue, 400, 300, 1);
    // User id 1 is the host's. The guest must have it in its list of participants as well as hold
    // the same pages.
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().GetParticipants().Find(1) != nullptr && Converged(*host, *guest); }))
        << Snapshot(h) << "\nvs" << Snapshot(g);

    // Once allowed, the guest draws on the page the host shows; its stroke keeps the guest's id.
    ASSERT_TRUE(LetAnnotate(h, g));
    // The upper 16 bits of an object id are the user id of its maker and the lower 16 number the
    // object, so two participants can draw at once without choosing the same id. For a user id of
    // 2 the ids lie between 0x00020000 and 0x0002FFFF, and shifting right by 16 gives 2 again.
    const uint16_t guestId = g.GetUserId();
    const int shown = g.GetCurrentPageIndex();
    CWBStroke* guestStroke = DrawStroke(g, shown, CWBDoc::kStrokeMouse, kRed, 200, 220, 500);
    EXPECT_EQ(guestStroke->GetObjectId() >> 16, guestId);

    // The host moves, deletes and clears pages; the guest follows every step.
    h.MovePage(0, -1, false);
    h.GoToPage(0, false, true, false);
    h.DeleteCurrentPage(true);
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); })) << Snapshot(h) << "\nvs" << Snapshot(g);
    // Three pages less the deleted one leave two. The count of objects below makes sure that the
    // two documents do not agree merely because both have become empty.
    EXPECT_EQ(g.GetPageCount(), 2);
    EXPECT_EQ(g.GetCurrentPageId(), h.GetCurrentPageId());
    EXPECT_GT(CountObjects(g), 0u);
    // The list records the messages put before the person, so an empty one means that none of
    // these steps led to a complaint on either side.
    EXPECT_TRUE(host->host.shown.empty());
    EXPECT_TRUE(guest->host.shown.empty());
}

TEST_F(DocumentMeeting, ShapesDrawnAndChangedByTheHostAppearOnTheGuestsPage)
{
    auto host = Host(u"Shapes");
    auto guest = Join(u"Shapes");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); }));

    CPage* page = h.GetCurrentPage();
    SShapeStyle style;
    style.kind = SShapeStyle::kRectangle;
    style.lineColour = kBlue;
    style.lineWidth = 5;
    auto* shape = new CWBShape(h.NewObjectId(), 100, 120, style);
    shape->SetStartPoint(100, 120);
    shape->SetEndPoint(400, 300);
    // The rectangle is worked out from the two ends, so it is refreshed whenever an end has
    // changed and before the record is built from the shape.
    shape->UpdateRectFromEndpoints();
    page->AddObject(shape, false, 0, -1);
    const auto sent = SObjectRecords::Shape(*shape, 16, static_cast<uint32_t>(page->GetPageId()));
    h.SendPacket(sent.data(), static_cast<int>(sent.size()), true);
    const uint32_t id = shape->GetObjectId();
    // Looks the shape up afresh on each call instead of keeping a pointer, because the guest may
    // not have it yet and a later change may touch its objects. The result is null if the page or
    // the object is missing, or if the object is of another type.
    auto guestShape = [&]() -> CWBShape* {
        CPage* shown = g.GetPageById(page->GetPageId());
        return shown ? dynamic_cast<CWBShape*>(shown->FindObjectById(id)) : nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return guestShape() != nullptr; }));
    EXPECT_EQ(guestShape()->GetStyle().kind, SShapeStyle::kRectangle);
    EXPECT_EQ(guestShape()->GetStartPoint(), CPoint(100, 120));
    EXPECT_EQ(guestShape()->GetEndPoint(), CPoint(400, 300));

    // A change keeps the shape and takes its new style and ends.
    style.lineColour = kRed;
    shape->SetStyle(style);
    shape->SetEndPoint(500, 350);
    shape->UpdateRectFromEndpoints();
    const auto changed = SObjectRecords::Shape(*shape, 17, static_cast<uint32_t>(page->GetPageId()));
    h.SendPacket(changed.data(), static_cast<int>(changed.size()), true);
    // Style and ends travel in one record, so once the new colour is there the new end point can
    // be checked without another wait. Equal object counts then show that the change was applied
    // to the existing shape and did not add a second one.
    ASSERT_TRUE(WaitFor([&] { return guestShape() && guestShape()->GetStyle().lineColour == kRed; }));
    EXPECT_EQ(guestShape()->GetEndPoint(), CPoint(500, 350));
    EXPECT_EQ(CountObjects(g), CountObjects(h));
}

TEST_F(DocumentMeeting, APictureFilePlacedOnThePageReachesTheOthers)
{
    auto host = Host(u"Pictures");
    auto guest = Join(u"Pictures");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); }));

    // As Objects > Add Image, a gallery picture or a dropped file places it.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 30));
    const QString path
        = QDir(QDir::tempPath())
              .filePath(QStringLiteral("kavro-meeting-picture-%1.png").arg(QCoreApplication::applicationPid()));
    // The process id in the file name keeps test programs that run at the same time from
    // overwriting each other's picture. The file is removed straight after the insertion, so the
    // document has to send the picture from its own data and cannot go back to the file.
    ASSERT_TRUE(image.save(path, "PNG"));
    ASSERT_TRUE(h.InsertPictureFiles({ CString::FromUtf8(path.toStdString()) }, 300, 200, -1));
    QFile::remove(path);
    // A newly placed object goes to the end of the page's list, so the last entry is the picture.
    // Its id is what the guest's copy is searched for.
    const CWBObject* placed = h.GetCurrentPage()->GetObjects().GetAt(h.GetCurrentPage()->GetObjectCount() - 1);
    ASSERT_TRUE(WaitFor([&] {
        const CPage* shown = g.GetPageById(h.GetCurrentPageId());
        return shown && shown->FindObjectById(placed->GetObjectId()) != nullptr;
    }));
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); })) << Snapshot(h) << "\nvs" << Snapshot(g);
    EXPECT_EQ(g.GetPageById(h.GetCurrentPageId())->FindObjectById(placed->GetObjectId())->GetRect(), placed->GetRect());
}

TEST_F(DocumentMeeting, ABackgroundAParticipantMayGiveReachesTheHostAsTheOthers)
{
    auto host = Host(u"Backgrounds");
    auto guest = Join(u"Backgrounds");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); }));
    // Sharing locks annotation for the participants, so the guest needs the right first. The wait
    // matters: the guest's own document must have learned of it before it sets a background.
    h.Meeting().UnlockAnnotations();
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().CanAnnotate(); }));

    // As a gallery background or a file dropped as one: the host's copy takes it as every
    // other copy does, so that the meeting's pages stay the same everywhere (a background
    // travels without an object id: each copy numbers its own).
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(qRgb(30, 200, 30));
    ASSERT_TRUE(g.SetPageBackground(model_test::Encode(image, "PNG")));
    const int pageId = g.GetCurrentPageId();
    // Asks for a background that holds a picture, since the image data may be there before it has
    // one. Converged is not used here, as the ids of the two backgrounds need not agree.
    ASSERT_TRUE(WaitFor([&] {
        const CPage* page = h.GetPageById(pageId);
        return page && page->GetBackgroundImageData() != nullptr && page->GetBackgroundImageData()->HasPicture();
    }));
}

TEST_F(DocumentMeeting, LateJoinerReceivesAHundredPageDocument)
{
    // Not made with Host(), which shares at once. Here the pages and strokes have to exist before
    // the meeting starts, so that they go up with the document as a whole.
    auto host = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
    CWBDoc& h = *host->doc;
    // The new document already has one page, so the loop starts at 1 and adds 99 to make a
    // hundred.
    for (int i = 1; i < 100; ++i)
        h.AppendNewPage();
    // Every page gets one stroke with numbers of its own, so that pages which were swapped or
    // repeated would show up in the snapshots. Page index 7, for instance, is odd and gets a mouse
    // stroke with 7, 14 and 57.
    for (int i = 0; i < 100; ++i)
        DrawStroke(h, i, i % 2 ? CWBDoc::kStrokeMouse : CWBDoc::kStrokeBoard, kBlue, i, 2 * i, 50 + i);
    host->settings.Set(u"Name", u"Hundred pages");
    CString error;
    ASSERT_TRUE(h.Meeting().HostMeeting(error));
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().IsUploadFinished(); }));
    // Sharing gives the pages and objects ids that carry the host's user id.
    EXPECT_EQ(h.GetAllPages().front()->GetObjects().GetAt(0)->GetObjectId() >> 16, 1u);

    // The newcomer shows the progress of its download: a hundred steps at most, then closed.
    struct SProgress : IMeetingDialogs {
        bool RunHostDialog(IServerSettingsStore&) override { return false; }
        bool RunJoinDialog(IServerSettingsStore&, CString&, CString&) override { return false; }
        void RunServersDialog(IServerSettingsStore&) override { }
        void ShowChat(CWBDoc&) override { }
        bool IsChatShown() const override { return false; }
        void BeginInitialDataProgress(CWBDoc&, int range) override { ranges.push_back(range); }
        void StepInitialDataProgress() override { ++steps; }
        void EndInitialDataProgress() override { ++ended; }
        std::vector<int> ranges;
        int steps = 0;
        int ended = 0;
    } progress;
    // Has to be installed before the join, because the download begins there. The dialogs are held
    // as a plain pointer to a local object, so it is taken out again before that object goes out
    // of scope.
    IMeetingDialogs::Install(&progress);
    auto guest = Join(u"Hundred pages");
    // A hundred pages take longer than the other documents here, so this wait is given a limit of
    // its own.
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); }, 60000))
        << h.GetPageCount() << " pages against " << guest->doc->GetPageCount();
    IMeetingDialogs::Install(nullptr);
    EXPECT_EQ(guest->doc->GetPageCount(), 100);
    EXPECT_EQ(CountObjects(*guest->doc), 100u);
    // The range is announced once, as 100. The number of steps is checked only between 90 and 101,
    // so the test does not depend on how the data happens to be split on arrival, and closing the
    // progress more than once is accepted.
    EXPECT_EQ(progress.ranges, std::vector<int> { 100 });
    EXPECT_GE(progress.steps, 90);
    EXPECT_LE(progress.steps, 101);
    EXPECT_GE(progress.ended, 1);
}

TEST_F(DocumentMeeting, ChatTravelsBothWaysAndToOneRecipient)
{
    auto host = Host(u"Talk");
    auto guest = Join(u"Talk");
    auto third = Join(u"Talk", u"Ilse");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    CWBDoc& t = *third->doc;
    // All three must be in the host's list before the first line is sent, so that it is delivered
    // as live chat.
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().GetParticipants().All().size() == 3; }));

    // The arguments are the text, whether it goes to everyone, whether it has priority, the user
    // ids of the recipients if it does not go to everyone, and a switch for the chat: -1 leaves it
    // as it is, 0 turns it off and 1 turns it on.
    h.Meeting().SendUserMessage(u"Welcome, all", true, false, {}, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(g, u"Welcome, all") && FindChat(t, u"Welcome, all"); }));
    const SUserMessage& welcome = *FindChat(g, u"Welcome, all");
    EXPECT_EQ(welcome.sender, CString(u"Hannah"));
    EXPECT_EQ(welcome.recipient, CString(u"[ALL]"));
    EXPECT_FALSE(welcome.own);
    EXPECT_TRUE(FindChat(h, u"Welcome, all")->own);

    // A priority message from the guest to the host alone: the third participant never sees it.
    g.Meeting().SendUserMessage(u"Question for you", false, true, { 1 }, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(h, u"Question for you") != nullptr; }));
    const SUserMessage& question = *FindChat(h, u"Question for you");
    EXPECT_EQ(question.sender, CString(u"Gero"));
    EXPECT_EQ(question.recipient, CString(u"Hannah"));
    EXPECT_TRUE(question.priority);
    EXPECT_FALSE(question.own);
    EXPECT_TRUE(FindChat(g, u"Question for you")->own);
    // That a message does not come cannot be waited for as an event. By now the host has it; some
    // more time is allowed to pass so that a copy wrongly sent to the third participant would have
    // arrived too.
    Settle();
    EXPECT_EQ(FindChat(t, u"Question for you"), nullptr);

    // Joins are noted in the chat of those already there.
    bool noted = false;
    // Notices made by the program itself stand in the same list as the chat, under the sender
    // "*****". Only the name is searched for, so the wording around it may change.
    for (const SUserMessage& m : h.Meeting().GetUserMessages())
        noted = noted || (m.sender == CString(u"*****") && m.text.str().find(u"Ilse") != std::u16string::npos);
    EXPECT_TRUE(noted);

    // The host turns the chat off for everyone, itself included, and on again: its own panel
    // shows what the others got.
    h.Meeting().SendUserMessage(CString(), true, false, {}, 0);
    EXPECT_TRUE(h.Meeting().IsChatDisabled());
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().IsChatDisabled() && t.Meeting().IsChatDisabled(); }));
    h.Meeting().SendUserMessage(CString(), true, false, {}, 1);
    EXPECT_FALSE(h.Meeting().IsChatDisabled());
    ASSERT_TRUE(WaitFor([&] { return !g.Meeting().IsChatDisabled() && !t.Meeting().IsChatDisabled(); }));
}

TEST_F(DocumentMeeting, AChatTurnedOffIsOnAgainOnEverySideOnceTheMeetingEnds)
{
    auto host = Host(u"Quiet");
    auto guest = Join(u"Quiet");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    h.Meeting().SendUserMessage(CString(), true, false, {}, 0);
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().IsChatDisabled(); }));
    h.Meeting().EndMeeting();
    // The host's own state is checked without waiting, since ending the meeting resets it within
    // the call. The guest learns of the end over the network, so there the test waits until it is
    // out of the meeting.
    EXPECT_FALSE(h.Meeting().IsChatDisabled());
    ASSERT_TRUE(WaitFor([&] { return !g.IsInMeeting(); }));
    EXPECT_FALSE(g.Meeting().IsChatDisabled());
}

// The join dialog as the person fills it in, try after try; then Cancel.
struct SJoinAnswers : IMeetingDialogs {
    bool RunHostDialog(IServerSettingsStore&) override { return false; }
    bool RunJoinDialog(IServerSettingsStore&, CString& meeting, CString& password) override
    {
        // Each run of the dialog uses up the front entry. Once none is left the dialog answers as
        // if cancelled, so a join that asks again after a refusal comes to an end instead of
        // repeating the same answer.
        if (tries.empty())
            return false;
        meeting = CString(tries.front().first.c_str());
        password = CString(tries.front().second.c_str());
        tries.erase(tries.begin());
        return true;
    }
    void RunServersDialog(IServerSettingsStore&) override { }
    void ShowChat(CWBDoc&) override { }
    bool IsChatShown() const override { return false; }
    std::vector<std::pair<std::u16string, std::u16string>> tries;
};

TEST_F(DocumentMeeting, AJoinTheServerRefusesLeavesTheParticipantsDocumentAsItWas)
{
    // Set up by hand because the password settings must be in place before the meeting is shared.
    // The host draws a stroke too, so that its document differs from the guest's and a partial
    // takeover would be noticed.
    auto host = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
    host->settings.Set(u"Name", u"Closed");
    host->settings.Set(u"UsePassword", 1);
    host->settings.SetSecret(u"Password", u"secret");
    DrawStroke(*host->doc, 0, CWBDoc::kStrokeMouse, kBlue, 40, 40, 12);
    CString error;
    ASSERT_TRUE(host->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return host->doc->Meeting().IsUploadFinished(); }));

    SDocParticipant guest(m_server.port, u"Gero");
    CWBDoc& g = *guest.doc;
    DrawStroke(g, 0, CWBDoc::kStrokeMouse, kRed, 10, 10, 20);
    // Set on purpose: the document must still count as modified after a refused join, or the
    // person could close it without being asked about unsaved work.
    g.SetModifiedFlag(true);
    const auto before = Snapshot(g);
    const CString title = g.GetTitle();
    SJoinAnswers person;
    IMeetingDialogs::Install(&person);
    struct SCase {
        const char* what;
        std::u16string meeting, password;
    };
    for (const SCase& c :
        { SCase { "wrong password", u"Closed", u"guess" }, SCase { "no such meeting", u"Elsewhere", u"" } }) {
        // The messages of the previous try are cleared, so that the wait below is ended only by
        // the refusal of this one.
        guest.display.messages.clear();
        person.tries = { { c.meeting, c.password } };
        g.ExecuteCommand(CWBDoc::kCmdJoinMeeting);
        // Not being in a meeting is also true before the join has got anywhere, so the message is
        // the part that shows the refusal has arrived. Only then does it mean something that the
        // document is unchanged.
        ASSERT_TRUE(WaitFor([&] { return !g.IsInMeeting() && !guest.display.messages.empty(); })) << c.what;
        EXPECT_EQ(Snapshot(g), before) << c.what;
        EXPECT_TRUE(g.IsModified()) << c.what;
        EXPECT_EQ(g.GetTitle(), title) << c.what;
    }
    // Let in: the document starts over and takes the meeting's pages.
    person.tries = { { u"Closed", u"secret" } };
    g.ExecuteCommand(CWBDoc::kCmdJoinMeeting);
    IMeetingDialogs::Install(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, guest); })) << Snapshot(g);
    // The document now holds the meeting's pages and no longer belongs to the file or title it had
    // before, so a later save cannot go over the person's own file by its old path.
    EXPECT_TRUE(g.GetPathName().IsEmpty());
    EXPECT_NE(g.GetTitle(), title);
}

// Who is there when a participant joins is no news to it, however the server's notes of them and
// the meeting's history come in; who joins after it is. Played by a scripted server, so that the
// notes of those present are applied well before the history begins.
TEST(LateJoinerChat, ThoseAlreadyThereAreNotNoticedAsJoiningAndALaterNewcomerIs)
{
    namespace scripted = kavro::meetings::testing;
    // Builds the server's note about one participant. The same kind of note serves for those
    // already present and for a later newcomer; the difference the guest must notice lies only in
    // when it arrives.
    const auto noteOf = [](uint16_t id, const char16_t* name, bool host) {
        SNetMsgUserInfo info;
        info.userId = id;
        info.name = name;
        info.host = host;
        return info.Build();
    };
    // The first byte of a message is its type, and each reply leads the guest to its next message:
    // version, join, board, then its own note, which is answered with the two people present.
    // Other messages get no answer. The replies go through the parameter s, because the variable
    // server is still being constructed when this function is handed over.
    scripted::CScriptedServer server([&](const scripted::Bytes& m, scripted::CScriptedServer& s) {
        switch (m[0]) {
        case msg::kClientVersion:
            s.Reply(scripted::Text(msg::kClientVersionReply, "1 0 30400 0"));
            break;
        case msg::kJoinMeeting:
            s.Reply(scripted::Text(msg::kHostJoinReply, "1 3"));
            break;
        case msg::kParticipantBoardAck:
            s.Reply(scripted::Text(msg::kMeetingData, "800 600 2026 3 1 9 30 0"));
            break;
        case msg::kUserInfo: // the newcomer's own note: the server answers with those present
            s.Reply(noteOf(1, u"Hannah", true));
            s.Reply(noteOf(2, u"Ilse", false));
            break;
        default:
            break;
        }
    });
    SDocParticipant guest(server.Port(), u"Gero");
    CWBDoc& g = *guest.doc;
    CString error;
    ASSERT_TRUE(g.Meeting().JoinMeeting(CString(u"Class"), CString(), error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().GetParticipants().All().size() == 3; }));
    Settle(); // applied, and the pump idle, long before the history comes
    // The history is held back until now, and is empty. From the connected message on, the guest
    // has caught up with the meeting, and further notes are about people who really join.
    server.Reply(scripted::Text(msg::kInitialDownload, "0"));
    server.Reply({ msg::kMeetingConnected });
    const auto notices = [&] {
        std::vector<std::u16string> texts;
        for (const SUserMessage& m : g.Meeting().GetUserMessages())
            if (m.sender == CString(u"*****"))
                texts.push_back(m.text.str());
        return texts;
    };
    Settle();
    // The streamed text is evaluated only if the check fails, which means the list has an entry,
    // so front() is not called on an empty list.
    EXPECT_TRUE(notices().empty()) << "first notice: " << CString(notices().front().c_str()).ToUtf8();
    server.Reply(noteOf(4, u"Jonas", false));
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().GetParticipants().All().size() == 4; }));
    // The notice is expected as soon as the list has four people, without another wait: both come
    // from applying the same note. Comparing the whole list also shows that no late notice about
    // Hannah or Ilse slipped in.
    EXPECT_EQ(notices(), std::vector<std::u16string> { u"Participant Jonas has joined the meeting" });
}

TEST_F(DocumentMeeting, TheHostHearsOfTheSessionSoItsStatusWindowCanEndIt)
{
    auto host = Host(u"Told");
    // The first entry is the session reported when the meeting was shared. Destroying the document
    // must add a second, null entry; the recording host object outlives the document, so it can
    // still be read afterwards.
    ASSERT_EQ(host->host.sessions.size(), 1u);
    EXPECT_EQ(host->host.sessions[0], &host->doc->Meeting().GetSession());
    host->doc.reset();
    ASSERT_EQ(host->host.sessions.size(), 2u);
    EXPECT_EQ(host->host.sessions[1], nullptr) << "a window must not keep a session that is gone";
}

TEST_F(DocumentMeeting, TheShareDialogsInvitationBoxComposesTheInvitationOnceTheMeetingIsShared)
{
    // The second round, with the box cleared, shows that the command depends on the setting and is
    // not simply sent with every shared meeting.
    for (const bool box : { true, false }) {
        SDocParticipant host(m_server.port, u"Hannah");
        host.settings.Set(u"Name", box ? u"Invited" : u"Uninvited");
        host.settings.Set(u"SendInvitation", box ? 1 : 0);
        CString error;
        ASSERT_TRUE(host.doc->Meeting().HostMeeting(error)) << error.ToUtf8();
        ASSERT_TRUE(WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }));
        // The command runs once the session's call has returned: after the next turn of the loop.
        bool turned = false;
        // A timer of zero fires on a turn of the event loop after this one. Without it the round
        // with the box cleared would look too early and pass even if the command were still to
        // come.
        QTimer::singleShot(0, [&] { turned = true; });
        ASSERT_TRUE(WaitFor([&] { return turned; }));
        // Counts how often the command was passed to the host window. Waiting for more than zero
        // and then asking for exactly one finds both a missing and a repeated invitation.
        const auto sent = [&] { return std::count(host.host.commands.begin(), host.host.commands.end(), 1713u); };
        if (box) {
            EXPECT_TRUE(WaitFor([&] { return sent() > 0; }));
        }
        EXPECT_EQ(sent(), box ? 1 : 0);
        host.doc->Meeting().EndMeeting();
    }
}

TEST_F(DocumentMeeting, ObjectsOfAParticipantWithoutAnnotationRightAreDropped)
{
    auto host = Host(u"Locked");
    auto guest = Join(u"Locked");
    CWBDoc& h = *host->doc;
    CWBDoc& g = *guest->doc;
    const uint16_t guestId = g.GetUserId();
    // The host must know the guest before it can judge its messages by its rights, and equal
    // documents give a known start with no objects on either side.
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().GetParticipants().Find(guestId) && Converged(*host, *guest); }));
    // Sharing locks annotation for everyone but the host.
    EXPECT_FALSE(g.Meeting().CanAnnotate());
    EXPECT_TRUE(h.Meeting().IsAnnotationLockedForAll());

    // A participant that sends anyway (its view bypassed) changes nothing at the host. The
    // server passes one sender's messages on in order, so once the chat line sent after the
    // stroke is applied, the whole stroke has been judged.
    DrawStroke(g, g.GetCurrentPageIndex(), CWBDoc::kStrokeMouse, kRed, 5, 5, 30);
    g.Meeting().SendUserMessage(u"Drawn without the right", true, false, {}, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(h, u"Drawn without the right") != nullptr; }));
    EXPECT_EQ(CountObjects(h), 0u);

    // Host-only messages from a participant are refused by the host: a participant cannot
    // hand itself the right or dismiss the host.
    SNetMsgUserIdList dismiss;
    // User id 1 is the host, so this is a participant's attempt to dismiss the host.
    dismiss.userIds = { 1 };
    const auto dismissal = dismiss.Build();
    g.SendPacket(dismissal.data(), static_cast<int>(dismissal.size()), true);
    SNetMsgByteShort self;
    self.type = msg::kAnnotationRight;
    // A value of 1 grants the right and the short value names the user it is for, here the sender
    // itself. Both messages are built as bytes and sent directly, since the document's own
    // commands are not what is being tested.
    self.byteValue = 1;
    self.shortValue = guestId;
    const auto bytes = self.Build();
    g.SendPacket(bytes.data(), static_cast<int>(bytes.size()), true);
    g.Meeting().SendUserMessage(u"Asked for the host's say", true, false, {}, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(h, u"Asked for the host's say") != nullptr; }));
    EXPECT_TRUE(h.IsInMeeting());
    EXPECT_FALSE(h.Meeting().GetParticipants().Find(guestId)->mayAnnotate);

    // Allowed by the host, the same participant's strokes arrive.
    h.Meeting().SendUserAnnotationRight(guestId, true);
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().CanAnnotate(); }));
    DrawStroke(g, g.GetCurrentPageIndex(), CWBDoc::kStrokeMouse, kRed, 5, 5, 30);
    // Waits for the first stroke to arrive and then checks again after a pause, so that the
    // earlier stroke, had it only been delayed, would be counted too.
    ASSERT_TRUE(WaitFor([&] { return CountObjects(h) == 1; }));
    Settle();
    EXPECT_EQ(CountObjects(h), 1u);
    // The stroke the host refused is still in the guest's own copy, next to the accepted one. From
    // here on the two documents differ, which is why this test counts objects and does not use
    // Converged.
    EXPECT_EQ(CountObjects(g), 2u);

    // Locking and unlocking for everyone reaches the participant's own right.
    h.Meeting().LockAnnotations();
    ASSERT_TRUE(WaitFor([&] { return !g.Meeting().CanAnnotate(); }));
    h.Meeting().UnlockAnnotations();
    ASSERT_TRUE(WaitFor([&] { return g.Meeting().CanAnnotate(); }));
    // The right has to reach the page's layer and the document's meeting state as well as the
    // meeting object; drawing would stay blocked if one of them were left behind.
    EXPECT_FALSE(g.GetCurrentPage()->IsCurrentLayerBlocked(true, true));
    EXPECT_TRUE(g.GetMeetingState().canAnnotate);
}

TEST_F(DocumentMeeting, OnlyTheHostResizesTheOthersPagesAndALateComerGetsTheHostsSizes)
{
    auto host = Host(u"Sizes");
    auto guest = Join(u"Sizes");
    auto other = Join(u"Sizes", u"Mallory");
    CWBDoc& h = *host->doc;
    ASSERT_TRUE(WaitFor([&] {
        return h.Meeting().GetParticipants().Find(guest->doc->GetUserId())
            && h.Meeting().GetParticipants().Find(other->doc->GetUserId()) && Converged(*host, *guest)
            && Converged(*host, *other);
    }));
    // Pages are numbered from 1 here, while the page indexes used for drawing start at 0. The
    // messages carry the page's id, which is neither of the two.
    const int pageId = h.GetPageByNumber(1)->GetPageId();
    // A page's stored size, absent when the document has no such page.
    const auto sizeOf = [](CWBDoc& doc, int id) -> std::optional<std::pair<int, int>> {
        const CPage* page = doc.GetPageById(id);
        if (!page)
            return std::nullopt;
        return std::pair { page->GetWidth(false), page->GetHeight(false) };
    };
    // One size message and whether the others are expected to take it. The order of the rows
    // matters: the last two repeat a participant's attempt after the host has set both sizes, so
    // they also show that the host's sizes are not overwritten.
    struct SCase {
        const char* what;
        SDocParticipant* sender;
        int pageId;
        int width, height;
        bool applied; // by the others
    };
    // Sent as bytes, as a participant whose program was changed would, or whose own board
    // size or template would otherwise resize everyone's page.
    const SCase cases[] = {
        { "a participant, a page", other.get(), pageId, 111, 222, false },
        { "a participant, the master page", other.get(), CPage::kMasterPageId, 333, 444, false },
        { "the host, a page", host.get(), pageId, 1234, 567, true },
        { "the host, the master page", host.get(), CPage::kMasterPageId, 890, 765, true },
        { "a participant after the host", other.get(), pageId, 99, 88, false },
        { "a participant, the master page the host sized", other.get(), CPage::kMasterPageId, 77, 66, false },
    };
    // Gives each row a chat text of its own, since FindChat looks for the exact text and would
    // otherwise find the line of an earlier row. The number is added to the character '0', so the
    // marks stay digits for up to ten rows.
    int row = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SDocParticipant*> receivers;
        // The sender is left out: the test is about what the others accept, not about the sender's
        // own copy.
        for (SDocParticipant* p : { host.get(), guest.get(), other.get() })
            if (p != c.sender)
                receivers.push_back(p);
        std::vector<std::optional<std::pair<int, int>>> before;
        // Read anew for every row, because a refused size must leave what the earlier rows made of
        // it. In the fifth row that is 1234 by 567 from the third. An absent page is kept as an
        // empty value and has to stay absent.
        for (SDocParticipant* p : receivers)
            before.push_back(sizeOf(*p->doc, c.pageId));
        SNetMsgPair4 size;
        size.type = msg::kPageSize;
        // The order is a zero, the page's id, the width and the height.
        size.values
            = { 0, static_cast<uint32_t>(c.pageId), static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height) };
        const Bytes bytes = size.Build();
        c.sender->doc->SendPacket(bytes.data(), static_cast<int>(bytes.size()), true);
        // One sender's messages are passed on and applied in order: once its next chat line is
        // in, the size has been judged.
        const std::u16string mark = u"after row " + std::u16string(1, char16_t(u'0' + row++));
        c.sender->doc->Meeting().SendUserMessage(mark.c_str(), true, false, {}, -1);
        for (size_t i = 0; i < receivers.size(); ++i) {
            CWBDoc& r = *receivers[i]->doc;
            ASSERT_TRUE(WaitFor([&] { return FindChat(r, mark) != nullptr; }));
            if (c.applied)
                EXPECT_EQ(sizeOf(r, c.pageId), std::make_optional(std::pair { c.width, c.height })) << i;
            else
                EXPECT_EQ(sizeOf(r, c.pageId), before[i]) << i;
        }
    }
    EXPECT_TRUE(h.IsInMeeting());

    // A newcomer reads the meeting's history: the host's sizes, as those who were there have them.
    auto late = Join(u"Sizes", u"Lena");
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *late); }));
    for (int id : { pageId, static_cast<int>(CPage::kMasterPageId) })
        EXPECT_EQ(sizeOf(*late->doc, id), sizeOf(*guest->doc, id)) << id;
    // Also compared with the numbers themselves. The participant's 99 by 88 was sent after the
    // host's size, so a newcomer that simply took the latest size would end up with the wrong one.
    EXPECT_EQ(sizeOf(*late->doc, pageId), std::make_optional(std::pair { 1234, 567 }));
}

TEST_F(DocumentMeeting, ARefusedSendIsToldOnceAndTheMeetingGoesOn)
{
    auto host = Host(u"Refusals");
    auto guest = Join(u"Refusals");
    CWBDoc& h = *host->doc;
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *guest); }));
    // No receiver keeps a message this long, so the session refuses it, again and again.
    std::vector<uint8_t> tooLong(9000, 0);
    // The first byte makes it a chat message, so it is its length and not an unknown type that
    // gets it refused.
    tooLong[0] = msg::kChat;
    for (int i = 0; i < 5; ++i)
        h.SendPacket(tooLong.data(), static_cast<int>(tooLong.size()), true);
    // Five refusals, one message to the person. It is checked at once, because the refusal is
    // reported within SendPacket and does not depend on the server.
    EXPECT_EQ(host->host.shown.size(), 1u);
    // What fits still goes.
    h.Meeting().SendUserMessage(u"Still here", true, false, {}, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(*guest->doc, u"Still here") != nullptr; }));
    EXPECT_TRUE(h.IsInMeeting());
}

TEST_F(DocumentMeeting, ParticipantsWatchTheHostsReplayAndGetBackTheRightsTheyHad)
{
    auto host = Host(u"Replay");
    auto allowed = Join(u"Replay");
    auto locked = Join(u"Replay", u"Ilse");
    CWBDoc& h = *host->doc;
    CWBDoc& a = *allowed->doc;
    CWBDoc& l = *locked->doc;
    const uint16_t allowedId = a.GetUserId();
    const uint16_t lockedId = l.GetUserId();
    ASSERT_TRUE(WaitFor(
        [&] { return h.Meeting().GetParticipants().Find(allowedId) && h.Meeting().GetParticipants().Find(lockedId); }));
    // One participant gets the right and the other stays locked, so that the end of the replay has
    // two different states to restore.
    h.Meeting().SendUserAnnotationRight(allowedId, true);
    for (int i = 0; i < 3; ++i)
        DrawStroke(h, 0, CWBDoc::kStrokeMouse, kRed, 40 + 60 * i, 100, 20);
    ASSERT_TRUE(
        WaitFor([&] { return a.Meeting().CanAnnotate() && Converged(*host, *allowed) && Converged(*host, *locked); }));

    // PlayStop starts the replay when it stands and stops it when it plays. Rewinding first makes
    // it begin at position 0, with the three strokes drawn above still to come.
    h.Replay().Rewind();
    h.Replay().PlayStop();
    ASSERT_TRUE(h.Replay().IsPlaying());
    // The timer's step is called directly instead of waiting for real time. Two calls bring the
    // position from 0 to 2 of 3 strokes, so the page is seen in the middle of the replay and not
    // at its end.
    h.Replay().OnTimer();
    h.Replay().OnTimer();
    const int hostId = h.GetCurrentPageId();
    ASSERT_TRUE(WaitFor([&] {
        const CPage* page = a.GetPageById(hostId);
        return page && page->GetReplayPosition() == 2 && !a.Meeting().CanAnnotate();
    })) << "the participant follows the replay and cannot draw meanwhile";

    h.Replay().PlayStop();
    EXPECT_FALSE(h.Replay().IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return a.Meeting().CanAnnotate(); }));
    // Drawing shows the page whole again, here and at the participants.
    DrawStroke(h, 0, CWBDoc::kStrokeMouse, kBlue, 300, 300, 20);
    // Equal snapshots are not enough here, since the participant's page could hold all the strokes
    // and still be shown at an earlier replay position.
    ASSERT_TRUE(WaitFor([&] { return Converged(*host, *allowed) && !a.GetPageById(hostId)->Replay().IsBeforeEnd(); }));
    EXPECT_FALSE(l.Meeting().CanAnnotate()) << "a participant locked before the replay stays locked";
    EXPECT_FALSE(h.Meeting().GetParticipants().Find(lockedId)->mayAnnotate);
    EXPECT_TRUE(h.Meeting().GetParticipants().Find(allowedId)->mayAnnotate);
}

TEST_F(DocumentMeeting, ANewcomerIsListedWithTheRightItHasAfterOneParticipantWasAllowed)
{
    auto host = Host(u"Newcomer");
    auto first = Join(u"Newcomer");
    CWBDoc& h = *host->doc;
    CWBDoc& f = *first->doc;
    const uint16_t firstId = f.GetUserId();
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().GetParticipants().Find(firstId) != nullptr; }));
    h.Meeting().SendUserAnnotationRight(firstId, true);
    // The single right must have taken effect before the next participant joins, because the test
    // is about what a newcomer gets after that.
    ASSERT_TRUE(WaitFor([&] { return f.Meeting().CanAnnotate(); }));

    // The meeting stays locked for those who come later, and every list says so.
    auto later = Join(u"Newcomer", u"Ilse");
    CWBDoc& l = *later->doc;
    const uint16_t laterId = l.GetUserId();
    // Waits until each side lists whom it is asked about below. Find returns null for a
    // participant that is not listed yet, and its result is used without a further check.
    ASSERT_TRUE(WaitFor([&] {
        return h.Meeting().GetParticipants().Find(laterId) && f.Meeting().GetParticipants().Find(laterId)
            && Converged(*host, *later) && l.Meeting().GetParticipants().Find(firstId);
    }));
    EXPECT_FALSE(l.Meeting().CanAnnotate());
    EXPECT_FALSE(h.Meeting().GetParticipants().Find(laterId)->mayAnnotate);
    EXPECT_FALSE(f.Meeting().GetParticipants().Find(laterId)->mayAnnotate);
    EXPECT_TRUE(l.Meeting().GetParticipants().Find(firstId)->mayAnnotate);

    // Once everyone is allowed, a newcomer is too.
    h.Meeting().UnlockAnnotations();
    // Unlocking reaches those present first; only then does another participant join, so its right
    // can come only from the state of the meeting and not from a message sent to it.
    ASSERT_TRUE(WaitFor([&] { return l.Meeting().CanAnnotate(); }));
    auto last = Join(u"Newcomer", u"Jonas");
    const uint16_t lastId = last->doc->GetUserId();
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().GetParticipants().Find(lastId) && Converged(*host, *last); }));
    EXPECT_TRUE(last->doc->Meeting().CanAnnotate());
    EXPECT_TRUE(h.Meeting().GetParticipants().Find(lastId)->mayAnnotate);
}

TEST_F(DocumentMeeting, AParticipantIsToldOnceThatTheHostEndedTheMeeting)
{
    auto host = Host(u"Ending");
    auto guest = Join(u"Ending");
    // The person reads the message while the server closes the connection.
    guest->host.whileShown = [&] { WaitFor([&] { return !guest->doc->Meeting().GetSession().IsInMeeting(); }); };
    host->doc->Meeting().EndMeeting();
    // Leaving the meeting and losing the connection are two events, and each of them could give
    // rise to a message. Both must be over before the messages are counted, or a second one could
    // come after the count.
    ASSERT_TRUE(WaitFor([&] { return !guest->doc->IsInMeeting(); }));
    // The connection's end may still be on its way: wait until the session is down too.
    ASSERT_TRUE(WaitFor([&] { return !guest->doc->Meeting().GetSession().IsInMeeting(); }));
    // Adds one for each message with this exact text; other messages are left out of the count.
    int told = 0;
    for (const auto& [id, text] : guest->host.shown)
        told += text == u"The meeting has ended.";
    EXPECT_EQ(told, 1);
    for (const auto& [id, text] : host->host.shown)
        EXPECT_NE(text, u"The meeting has ended.") << "the host ended it itself";
}

// Closing the window of a hosted meeting ends it for everyone: only once the host agrees. A guest's
// window closes without the question.
TEST_F(DocumentMeeting, ClosingTheHostsWindowEndsTheMeetingOnlyAfterTheHostAgrees)
{
    auto host = Host(u"Closing");
    auto guest = Join(u"Closing");
    const std::u16string question = u"This will end the current meeting.";
    // The recorded host window answers the question with Cancel. CanCloseFrame then has to return
    // false and must not have touched the meeting.
    host->host.okCancelAnswer = false;
    EXPECT_FALSE(host->doc->CanCloseFrame());
    ASSERT_EQ(host->host.shown.size(), 1u);
    EXPECT_EQ(host->host.shown.back().second, question);
    EXPECT_TRUE(host->doc->IsInMeeting()) << "cancelled: the meeting goes on";
    EXPECT_TRUE(guest->doc->IsInMeeting());

    // The guest is still in the meeting when it is asked, so it is not the lack of a meeting that
    // lets its window close.
    EXPECT_TRUE(guest->doc->CanCloseFrame());
    EXPECT_TRUE(guest->host.shown.empty()) << "a guest is not asked";

    host->host.okCancelAnswer = true;
    // Agreeing ends the meeting within CanCloseFrame itself, so the host's state can be checked at
    // once; the guest hears of it over the network. The count of two shows that the question was
    // put again and the earlier Cancel was not remembered.
    EXPECT_TRUE(host->doc->CanCloseFrame());
    EXPECT_EQ(host->host.shown.size(), 2u);
    EXPECT_FALSE(host->doc->IsInMeeting());
    ASSERT_TRUE(WaitFor([&] { return !guest->doc->IsInMeeting(); }));
}

TEST_F(DocumentMeeting, APointerMovedInOneProgramShowsInTheOthersPageViewInItsColour)
{
    auto host = Host(u"Pointers");
    auto guest = Join(u"Pointers");
    // The views come after the participants, so they are destroyed first, while their documents
    // still exist.
    SPageView hostView(*host->doc);
    SPageView guestView(*guest->doc);
    // A pointer can only show in the other view if both show the same page, so this is checked
    // before any pixel is looked at.
    ASSERT_EQ(guest->doc->GetCurrentPageId(), host->doc->GetCurrentPageId());
    // The colour follows from the user id of the pointer's owner, so the expected value can be
    // worked out here without asking either view.
    const uint32_t colour = CMeetingParticipants::Colour(host->doc->GetUserId());

    hostView.view->SelectTool(CWB2View::kPointer);
    // Where the arrow shows in the guest's view, a little behind its tip (it points right).
    const auto arrowBody = [&] {
        POINT at = guestView.view->MapPageToClient(hostView.view->GetPointerPosition());
        return POINT { at.x - 20, at.y };
    };
    hostView.Click(300, 200);
    const POINT first = arrowBody();
    ASSERT_TRUE(WaitFor([&] { return IsColour(guestView.Pixel(first), colour); }));

    // Moved: the arrow leaves its old place in the other view.
    hostView.Click(600, 450);
    // Calculated again after the click, because arrowBody reads the host's present pointer
    // position. The earlier point is kept in first, to check that white page shows there again.
    const POINT second = arrowBody();
    ASSERT_TRUE(WaitFor([&] { return IsColour(guestView.Pixel(second), colour); }));
    EXPECT_EQ(guestView.Pixel(first), qRgb(255, 255, 255));

    // Hidden: gone from the other view.
    hostView.view->ExecuteCommand(tavrin_res::ID_POINTER_HIDE);
    ASSERT_TRUE(WaitFor([&] { return guestView.Pixel(second) == qRgb(255, 255, 255); }));
    // A hidden pointer keeps its entry, with kind -1. If the entry were removed, at() would throw
    // here.
    EXPECT_EQ(guest->doc->Meeting().GetPointers().at(host->doc->GetUserId()).kind, -1);
}

TEST_F(DocumentMeeting, CaptionAndDurationCountFromTheMeetingsStartOnEverySide)
{
    // 1 March 2026, 09:30 local time; the steady ticks of the two programs differ.
    const int64_t wall = QDateTime(QDate(2026, 3, 1), QTime(9, 30)).toSecsSinceEpoch();
    // Seconds on each program's steady clock. They start far apart, so a duration calculated by
    // taking one program's tick from the other's would come out plainly wrong.
    int64_t hostTick = 100'000;
    int64_t guestTick = 5'000;
    auto host = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
    host->settings.Set(u"Name", u"Clock");
    // The first function gives the time of day and the second the steady tick. Both read hostTick
    // by reference, so the test moves time on by changing that variable. The clock has to be set
    // before HostMeeting, or the meeting's start would be taken from the real time.
    host->doc->Meeting().SetClock({ [&] { return wall + (hostTick - 100'000); }, [&] { return hostTick; } });
    EXPECT_EQ(host->doc->Meeting().GetMeetingCaption(host->doc->GetTitle()), host->doc->GetTitle())
        << "outside a meeting the title alone";
    CString error;
    ASSERT_TRUE(host->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return host->doc->Meeting().IsUploadFinished(); }));
    hostTick += 3600; // the participant comes an hour later

    auto guest = std::make_unique<SDocParticipant>(m_server.port, u"Gero");
    // At tick 5000 the guest's time of day is already an hour past the start. With the start
    // received from the server this must give 01:00:00 at once, although the guest's own tick has
    // not moved.
    guest->doc->Meeting().SetClock({ [&] { return wall + 3600 + (guestTick - 5'000); }, [&] { return guestTick; } });
    ASSERT_TRUE(guest->doc->Meeting().JoinMeeting(CString(u"Clock"), CString(), error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return guest->doc->Meeting().GetDurationText() == CString(u" Duration: 01:00:00"); }))
        << guest->doc->Meeting().GetDurationText().ToUtf8();

    const QLocale locale;
    const QString date = locale.toString(QDate(2026, 3, 1), QLocale::ShortFormat);
    for (auto* side : { host.get(), guest.get() }) {
        const QString caption
            = QString::fromStdU16String(side->doc->Meeting().GetMeetingCaption(side->doc->GetTitle()).str());
        const QString says
            = side == host.get() ? QStringLiteral(" - Shared as Clock  ") : QStringLiteral(" - Connected to Clock  ");
        EXPECT_TRUE(caption.startsWith(QString::fromStdU16String(side->doc->GetTitle().str()) + says + date + " - "))
            << caption.toStdString();
        // Only the minutes are looked for, as the way the hour is written depends on the locale.
        EXPECT_TRUE(caption.contains(QStringLiteral("30"))) << "the start's minutes: " << caption.toStdString();
    }

    // A day, two hours, three minutes and four seconds in.
    hostTick = 100'000 + 93'784;
    // The guest joined 3600 seconds in, so its own tick has to advance by 93784 - 3600 = 90184.
    // 93784 is 26 times 3600 with 184 left over, that is 3 minutes and 4 seconds; the hours run on
    // past 24 and do not turn into days.
    guestTick = 5'000 + 93'784 - 3600;
    EXPECT_EQ(host->doc->Meeting().GetDurationText(), CString(u" Duration: 26:03:04"));
    EXPECT_EQ(guest->doc->Meeting().GetDurationText(), CString(u" Duration: 26:03:04"));

    guest->doc->Meeting().EndMeeting();
    EXPECT_TRUE(guest->doc->Meeting().GetDurationText().IsEmpty());
    EXPECT_EQ(guest->doc->Meeting().GetMeetingCaption(guest->doc->GetTitle()), guest->doc->GetTitle());
}

TEST_F(DocumentMeeting, ALateComerSeesTheChatAtTheTimesItWasWritten)
{
    const int64_t wall = QDateTime(QDate(2026, 3, 1), QTime(9, 30)).toSecsSinceEpoch();
    int64_t hostTick = 100'000;
    int64_t guestTick = 5'000;
    auto host = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
    host->settings.Set(u"Name", u"Late chat");
    host->doc->Meeting().SetClock({ [&] { return wall + (hostTick - 100'000); }, [&] { return hostTick; } });
    CString error;
    ASSERT_TRUE(host->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return host->doc->Meeting().IsUploadFinished(); }));
    // One there from the start: the host tells it its clock, which the meeting's history keeps.
    auto first = Join(u"Late chat", u"Ilse");
    ASSERT_TRUE(WaitFor([&] { return host->doc->Meeting().GetParticipants().All().size() == 2; }));
    // The line is written one minute in, so its time must be wall + 60 wherever it is read.
    hostTick += 60;
    host->doc->Meeting().SendUserMessage(u"Welcome", true, false, {}, -1);
    ASSERT_TRUE(WaitFor([&] { return FindChat(*first->doc, u"Welcome") != nullptr; }));
    hostTick += 3600; // the participant comes an hour later

    auto guest = std::make_unique<SDocParticipant>(m_server.port, u"Gero");
    // The guest's clock stands at wall + 3660 when it joins: the 60 seconds before the chat line
    // and the 3600 after it. If it stamped old lines on arrival, the last check would find that
    // time instead of wall + 60.
    guest->doc->Meeting().SetClock({ [&] { return wall + 3660 + (guestTick - 5'000); }, [&] { return guestTick; } });
    ASSERT_TRUE(guest->doc->Meeting().JoinMeeting(CString(u"Late chat"), CString(), error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return FindChat(*guest->doc, u"Welcome") != nullptr; }));
    EXPECT_EQ(FindChat(*host->doc, u"Welcome")->time, wall + 60);
    EXPECT_EQ(FindChat(*guest->doc, u"Welcome")->time, wall + 60);
}

TEST_F(DocumentMeeting, TheMeetingIsNotSharedWhileTheHostIsAskedAboutAPasswordInClearText)
{
    int64_t tick = 100'000;
    auto host = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
    host->settings.Set(u"Name", u"Asked");
    host->settings.Set(u"UsePassword", 1);
    host->settings.SetSecret(u"Password", u"secret");
    CWBDoc& h = *host->doc;
    h.Meeting().SetClock({ [&] { return int64_t { 1'770'000'000 } + tick; }, [&] { return tick; } });
    bool asked = false;
    // Runs while HostMeeting is waiting for the person's answer. The caption, duration and status
    // must still read as they do outside a meeting, because the meeting may yet not come about.
    host->display.whileAsked = [&] {
        asked = true;
        // The person thinks for a while before answering.
        tick += 40;
        EXPECT_EQ(h.Meeting().GetMeetingCaption(h.GetTitle()), h.GetTitle());
        EXPECT_TRUE(h.Meeting().GetDurationText().IsEmpty()) << h.Meeting().GetDurationText().ToUtf8();
        EXPECT_TRUE(h.Meeting().GetStatusText().IsEmpty()) << h.Meeting().GetStatusText().ToUtf8();
    };
    CString error;
    ASSERT_TRUE(h.Meeting().HostMeeting(error)) << error.ToUtf8();
    ASSERT_TRUE(WaitFor([&] { return h.Meeting().IsUploadFinished(); }));
    ASSERT_TRUE(asked) << "the server offers no TLS here";
    EXPECT_NE(h.Meeting().GetMeetingCaption(h.GetTitle()).Find(u" - Shared as Asked  "), -1)
        << h.Meeting().GetMeetingCaption(h.GetTitle()).ToUtf8();
    // The meeting counts from the server's yes, not from the question.
    EXPECT_TRUE(h.Meeting().GetDurationText().IsEmpty()) << h.Meeting().GetDurationText().ToUtf8();
    // Five seconds after sharing. Had the count begun with the question, the 40 seconds of
    // thinking would be in it and the text would read 00:00:45.
    tick += 5;
    EXPECT_EQ(h.Meeting().GetDurationText(), CString(u" Duration: 00:00:05"));
}

TEST_F(DocumentMeeting, PageAndLayerStepsUndoneAndRedoneByTheHostReachTheParticipant)
{
    auto host = Host(u"Undo");
    CWBDoc& h = *host->doc;
    // With the first page this makes four. Each gets a stroke of its own below, so that a change
    // in their order can be seen in a snapshot.
    for (int i = 0; i < 3; ++i)
        h.AppendNewPage();
    for (int i = 0; i < 4; ++i)
        DrawStroke(h, i, CWBDoc::kStrokeMouse, i % 2 ? kRed : kBlue, 40 + 30 * i, 60, 20 + i);
    auto guest = Join(u"Undo");
    CWBDoc& g = *guest->doc;
    // Both sides hold the same pages in the same order, each page with the same layers.
    auto layers = [](CWBDoc& doc) {
        std::vector<std::pair<int, std::u16string>> all;
        for (CPage* page : doc.GetAllPages())
            for (int i = 0; i < page->GetLayers().GetCount(); ++i)
                all.emplace_back(page->GetLayers().GetAt(i).id, page->GetLayers().GetAt(i).name.str());
        return all;
    };
    // Layers are compared on their own, by id and name in page order, in addition to what
    // Converged looks at.
    auto same = [&] { return Converged(*host, *guest) && layers(h) == layers(g); };
    ASSERT_TRUE(WaitFor(same)) << Snapshot(h) << "\nvs" << Snapshot(g);
    // A page that comes back is sent as a new page is: its objects under new ids.
    auto pages = [](CWBDoc& doc) {
        std::vector<SPageShot> shot = Snapshot(doc);
        for (SPageShot& page : shot)
            for (SObjectShot& object : page.objects)
                object.id = 0;
        return shot;
    };
    // The state to which each undo has to return. Object ids are set to 0 in it, since a page that
    // comes back gets objects with new ids.
    const std::vector<SPageShot> start = pages(h);
    const auto startLayers = layers(h);

    CLayerController layerCommands(&h);
    // Taken before the cases run. The last case uses it after page 2 has been deleted and brought
    // back, so it relies on undo restoring the page under the same page id.
    const int page2 = h.GetPageByNumber(2)->GetPageId();
    struct Case {
        const char* what;
        std::function<bool()> command;
    };
    const Case cases[] = {
        { "move pages 2 and 4 before the first",
            [&] {
                // The pairs are from and to, as indexes from zero: 1 goes to 0 and 3 goes to 1, so
                // pages 1, 2, 3, 4 end up as 2, 4, 1, 3. The page commands below take page numbers
                // counted from 1 instead.
                return h.PageList().MovePages({ { 1, 0 }, { 3, 1 } });
            } },
        { "delete pages 2 and 3",
            [&] {
                return h.PageList().DeletePages({ 2, 3 }, true);
            } },
        { "paste a copy of page 2 after the last",
            [&] { return h.PageList().CopyPages({ 2 }) && h.PageList().PastePages(4); } },
        { "add a layer to page 2",
            [&] {
                // Undo takes the current page's own steps.
                h.GoToPage(1, false, true, false);
                return layerCommands.AddLayer(page2, u"Notes");
            } },
    };
    // Every case runs its command, undo, redo and undo again, with the guest compared after each
    // step. The last undo is more than a further check: it brings the document back to the start,
    // which the next case depends on.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.command()) << c.what;
        const std::vector<SPageShot> done = pages(h);
        const auto doneLayers = layers(h);
        // Makes sure the command changed pages or layers. If it had done nothing, the undo and
        // redo checks below would pass without testing anything.
        ASSERT_TRUE(done != start || doneLayers != startLayers) << c.what;
        ASSERT_TRUE(WaitFor(same)) << c.what << Snapshot(h) << "\nvs" << Snapshot(g);
        ASSERT_TRUE(h.PageList().UndoStep()) << c.what;
        ASSERT_TRUE(WaitFor(same)) << c.what << ": undo" << Snapshot(h) << "\nvs" << Snapshot(g);
        EXPECT_TRUE(pages(g) == start) << c.what << ": undo" << Snapshot(g) << "\nvs" << start;
        EXPECT_EQ(layers(g), startLayers) << c.what << ": undo";
        ASSERT_TRUE(h.PageList().RedoStep()) << c.what;
        ASSERT_TRUE(WaitFor(same)) << c.what << ": redo" << Snapshot(h) << "\nvs" << Snapshot(g);
        EXPECT_TRUE(pages(g) == done) << c.what << ": redo brings back the same pages" << Snapshot(g) << "\nvs" << done;
        EXPECT_EQ(layers(g), doneLayers) << c.what << ": redo";
        ASSERT_TRUE(h.PageList().UndoStep()) << c.what;
        ASSERT_TRUE(WaitFor(same)) << c.what << ": undo again" << Snapshot(h) << "\nvs" << Snapshot(g);
    }
    EXPECT_TRUE(host->host.shown.empty());
    EXPECT_TRUE(guest->host.shown.empty());
}

// Rights given one by one end in the lock for everyone they add up to: once the participants all
// may annotate the meeting is open to a newcomer too, once they are all view only it is locked
// for a newcomer too, and every document says the same.
TEST_F(DocumentMeeting, TheLockForEveryoneFollowsTheRightsGivenOneByOne)
{
    auto host = Host(u"InStep");
    auto first = Join(u"InStep");
    auto second = Join(u"InStep", u"Ilse");
    CWBDoc& h = *host->doc;
    const uint16_t firstId = first->doc->GetUserId();
    const uint16_t secondId = second->doc->GetUserId();
    ASSERT_TRUE(WaitFor(
        [&] { return h.Meeting().GetParticipants().Find(firstId) && h.Meeting().GetParticipants().Find(secondId); }));
    ASSERT_TRUE(h.Meeting().IsAnnotationLockedForAll());

    h.Meeting().SendUserAnnotationRight(firstId, true);
    h.Meeting().SendUserAnnotationRight(secondId, true);
    // Follows from the two single rights alone, as nobody called UnlockAnnotations. It is the
    // host's own state, so there is nothing to wait for.
    EXPECT_TRUE(h.Meeting().IsAnnotationAllowedForAll());
    auto third = Join(u"InStep", u"Jonas");
    const uint16_t thirdId = third->doc->GetUserId();
    ASSERT_TRUE(WaitFor([&] {
        return h.Meeting().GetParticipants().Find(thirdId) && first->doc->Meeting().CanAnnotate()
            && second->doc->Meeting().CanAnnotate() && Converged(*host, *third);
    }));
    EXPECT_TRUE(third->doc->Meeting().CanAnnotate()) << "the meeting is open to everyone";
    EXPECT_TRUE(h.Meeting().GetParticipants().Find(thirdId)->mayAnnotate);
    EXPECT_TRUE(h.Meeting().IsAnnotationAllowedForAll());

    // The third participant got its right from the open meeting and not by name, yet it has to be
    // taken away as well before the meeting counts as locked for everyone.
    for (uint16_t id : { firstId, secondId, thirdId })
        h.Meeting().SendUserAnnotationRight(id, false);
    EXPECT_TRUE(h.Meeting().IsAnnotationLockedForAll());
    auto fourth = Join(u"InStep", u"Karla");
    const uint16_t fourthId = fourth->doc->GetUserId();
    // The list of the first participant is part of the wait, because the newcomer's entry there is
    // read below and Find returns null until it has arrived.
    ASSERT_TRUE(WaitFor([&] {
        return h.Meeting().GetParticipants().Find(fourthId) && !first->doc->Meeting().CanAnnotate()
            && !third->doc->Meeting().CanAnnotate() && Converged(*host, *fourth)
            && first->doc->Meeting().GetParticipants().Find(fourthId);
    }));
    EXPECT_FALSE(fourth->doc->Meeting().CanAnnotate()) << "the meeting is locked for everyone";
    EXPECT_FALSE(h.Meeting().GetParticipants().Find(fourthId)->mayAnnotate);
    EXPECT_FALSE(first->doc->Meeting().GetParticipants().Find(fourthId)->mayAnnotate);
    // A participant's document must reach the same lock as the host's, though it saw only single
    // rights being withdrawn.
    EXPECT_TRUE(first->doc->Meeting().IsAnnotationLockedForAll());
}

} // namespace
