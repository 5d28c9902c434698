// What one side does to objects, its own or another's, reaches every other side as it is there:
// in the documents, object by object with their whole ids, and on the screens.

#include "DocMeetingSupport.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentPageList.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2SelectionBox.h"
#include "capture/view/WB2SelectionManager.h"
#include "capture/view/WB2View.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "platform/richtext/RichEditWindow.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

constexpr uint32_t kInk = 0xFF0000; // blue

// Every object of every page as a side must hold it alike: its whole id, kind, layer and place,
// a stroke's ink, a shape's ends, a picture's first size (what a reset returns to).
std::string Look(CWBDoc& doc)
{
    std::string out;
    for (CPage* page : doc.GetAllPages()) {
        out += "page " + std::to_string(page->GetPageId()) + ":";
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const CWBObject* object = page->GetObjects().GetAt(i);
            const CRect& r = object->GetRect();
            char head[96];
            std::snprintf(head, sizeof head, " [%08X t%d layer %d at %d,%d %dx%d", object->GetObjectId(),
                object->GetType(), object->GetLayerId(), int(r.left), int(r.top), r.Width(), r.Height());
            out += head;
            if (const auto* stroke = dynamic_cast<const CWBStroke*>(object))
                out += " w" + std::to_string(stroke->GetWidth()) + " n"
                    + std::to_string(stroke->GetDisplayPoints().GetSize());
            if (const auto* shape = dynamic_cast<const CWBShape*>(object))
                out += " from " + std::to_string(shape->GetStartPoint().x) + ","
                    + std::to_string(shape->GetStartPoint().y) + " to " + std::to_string(shape->GetEndPoint().x) + ","
                    + std::to_string(shape->GetEndPoint().y);
            if (dynamic_cast<const CWBBitmapBase*>(object))
                out += " made " + std::to_string(object->GetInitialSize().cx) + "x"
                    + std::to_string(object->GetInitialSize().cy);
            out += "]";
        }
        out += "\n";
    }
    return out;
}

// A page view over a document, as its document window shows it, and what a person does in it.
struct SScreen {
    explicit SScreen(CWBDoc& shown)
        : doc(shown)
        , view(std::make_unique<CWB2View>(&shown))
    {
        view->CreateView(nullptr, CRect(0, 0, 808, 608));
        view->GetWidget()->resize(808, 608);
        QCoreApplication::processEvents();
        view->LayOutInClient();
    }
    ~SScreen() { view->DestroyWindow(); }
    POINT Client(POINT page) const { return view->MapPageToClient(page); }
    void Click(POINT page)
    {
        const POINT p = Client(page);
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(p.x, p.y));
        view->SendMessage(0x0202, 0, MAKELPARAM(p.x, p.y));
    }
    // A press, moves a few pixels apart and a release, from one place of the page to another.
    void Drag(POINT fromPage, POINT toPage)
    {
        const POINT from = Client(fromPage);
        const POINT to = Client(toPage);
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(from.x, from.y));
        const int steps = std::max({ 1, std::abs(to.x - from.x) / 6, std::abs(to.y - from.y) / 6 });
        for (int i = 1; i <= steps; ++i)
            view->SendMessage(
                0x0200, 0x0001, MAKELPARAM(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
        view->SendMessage(0x0202, 0, MAKELPARAM(to.x, to.y));
    }
    void Type(const QString& text)
    {
        CWBEdit* edit = view->GetActiveTextEditor();
        QWidget* editor = edit && edit->GetWindow() ? edit->GetWindow()->Window()->GetWidget() : nullptr;
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, QString(c));
            if (editor)
                QApplication::sendEvent(editor, &press);
        }
    }
    // The object selected alone, as a press with the selector takes it.
    void Select(CWBObject* object)
    {
        view->SelectTool(CWB2View::kSelector);
        CPage* page = doc.GetCurrentPage();
        page->ClearSelection(false);
        page->AddToSelection(object, true);
        view->RebuildSelection();
    }
    // Whether the window shows the colour within two pixels of a place of the page, or shows
    // nothing but white there.
    bool Shows(POINT page, uint32_t colourRef) const
    {
        return Around(page, [&](QRgb p) { return IsColour(p, colourRef); }) > 0;
    }
    bool ShowsNothing(POINT page) const
    {
        return Around(page, [](QRgb p) { return p == qRgb(255, 255, 255); }) == 25;
    }
    int Around(POINT page, const std::function<bool(QRgb)>& test) const
    {
        QCoreApplication::processEvents();
        const QImage image = view->GetWidget()->grab().toImage();
        const POINT c = Client(page);
        int n = 0;
        for (int y = c.y - 2; y <= c.y + 2; ++y)
            for (int x = c.x - 2; x <= c.x + 2; ++x)
                n += image.valid(x, y) && test(image.pixel(x, y)) ? 1 : 0;
        return n;
    }
    static bool IsColour(QRgb pixel, uint32_t colourRef)
    {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
        return near(qRed(pixel), colourRef & 0xFF) && near(qGreen(pixel), (colourRef >> 8) & 0xFF)
            && near(qBlue(pixel), (colourRef >> 16) & 0xFF);
    }
    CWBDoc& doc;
    std::unique_ptr<CWB2View> view;
};

class ObjectChangesReachOthers : public ::testing::Test {
protected:
    static constexpr CRect kBoard { 0, 0, 1000, 750 };

    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "Rellium did not start"; }

    std::unique_ptr<SDocParticipant> Host(const std::function<void(CWBDoc&)>& before = nullptr)
    {
        m_meeting = u"Objects " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
        auto p = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
        p->doc->SetBoardRect(kBoard);
        if (before)
            before(*p->doc);
        p->settings.Set(u"Name", m_meeting);
        CString error;
        EXPECT_TRUE(p->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().IsUploadFinished(); }));
        return p;
    }
    std::unique_ptr<SDocParticipant> Join(const std::u16string& name)
    {
        auto p = std::make_unique<SDocParticipant>(m_server.port, name);
        p->doc->SetBoardRect(kBoard);
        CString error;
        EXPECT_TRUE(p->doc->Meeting().JoinMeeting(CString(m_meeting.c_str()), CString(), error)) << error.ToUtf8();
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().GetParticipants().HostId().has_value(); }));
        return p;
    }
    bool Fence(CWBDoc& from, CWBDoc& to) { return road::Fence(from, to, m_fences); }
    // A newcomer holds what the host holds.
    void ExpectLateJoinerHolds(CWBDoc& host, const char* what)
    {
        auto late = Join(u"Lena");
        ASSERT_TRUE(Fence(host, *late->doc)) << what;
        EXPECT_EQ(Look(*late->doc), Look(host)) << what << ": the late joiner";
    }

    CRelliumProcess m_server;
    std::u16string m_meeting;
    int m_meetings = 0;
    int m_fences = 0;
};

TEST_F(ObjectChangesReachOthers, AStrokeAParticipantChangesWhileTheHostTypesStaysWithTheHost)
{
    // The participant gives the host's stroke another width, which the others learn as the
    // stroke deleted and sent anew, while the host types in a text box: the host keeps its very
    // stroke with the new width, and its undo afterwards takes back its typing alone.
    struct SCase {
        const char* what;
        bool boxBefore; // typed into a box made before, else into a new one
    };
    const SCase cases[] = { { "a new text box", false }, { "a text box typed into again", true } };
    for (const SCase& c : cases) {
        auto host = Host();
        CWBDoc& h = *host->doc;
        auto guest = Join(u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        SScreen screen(h);
        CWBStroke* drawn = DrawStroke(h, 0, CWBDoc::kStrokeMouse, kInk, 60, 80, 8);
        const POINT boxAt { 500, 400 };
        screen.view->SelectTool(CWB2View::kText);
        if (c.boxBefore) {
            screen.Click(boxAt);
            screen.Type("plan");
            screen.Click(POINT { 800, 650 });
            ASSERT_EQ(nullptr, screen.view->GetActiveTextEditor()) << c.what;
        }
        ASSERT_TRUE(Fence(h, g)) << c.what;
        screen.Click(POINT { boxAt.x + 10, boxAt.y + 10 });
        ASSERT_NE(nullptr, screen.view->GetActiveTextEditor()) << c.what;
        screen.Type("note");
        const int stepsBefore = h.GetCurrentPage()->GetUndoManager().GetUndoStepCount();

        CPage* theirs = g.GetCurrentPage();
        CWBObject* stroke = theirs->FindObjectById(drawn->GetObjectId());
        ASSERT_NE(nullptr, stroke) << c.what;
        theirs->ClearSelection(false);
        theirs->AddToSelection(stroke, true);
        theirs->SetSelectedPenWidth(17);
        theirs->ClearSelection(false);
        ASSERT_TRUE(Fence(g, h)) << c.what;
        ASSERT_EQ(drawn, h.GetCurrentPage()->FindObjectById(drawn->GetObjectId())) << c.what << ": the stroke is gone";
        EXPECT_EQ(17u, drawn->GetWidth()) << c.what;

        screen.Click(POINT { 800, 650 });
        ASSERT_EQ(nullptr, screen.view->GetActiveTextEditor()) << c.what;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        EXPECT_EQ(Look(g), Look(h)) << c.what;
        ExpectLateJoinerHolds(h, c.what);
        // One step of the host's typing; undoing it leaves the stroke as it is.
        EXPECT_EQ(stepsBefore + (c.boxBefore ? 1 : 0), h.GetCurrentPage()->GetUndoManager().GetUndoStepCount())
            << c.what;
        ASSERT_TRUE(h.PageList().UndoStep()) << c.what;
        EXPECT_EQ(drawn, h.GetCurrentPage()->FindObjectById(drawn->GetObjectId())) << c.what;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        EXPECT_EQ(Look(g), Look(h)) << c.what << ": the typing undone";
    }
}

TEST_F(ObjectChangesReachOthers, WhatAParticipantDoesWhileTheHostTypesIsNoPartOfTheHostsUndo)
{
    // The host's typing is one step of its undo; what a participant draws or moves meanwhile is
    // not: the host's undo of the typing leaves it, on every side.
    struct SCase {
        const char* what;
        std::function<void(SScreen& guest, CWBDoc& g)> act;
    };
    const SCase cases[] = {
        { "a stroke drawn",
            [](SScreen& guest, CWBDoc&) {
                guest.view->SelectTool(CWB2View::kMarker);
                guest.Drag(POINT { 100, 500 }, POINT { 300, 600 });
            } },
        { "a shape drawn",
            [](SScreen& guest, CWBDoc&) {
                guest.view->SelectTool(CWB2View::kShape);
                guest.Drag(POINT { 600, 100 }, POINT { 800, 200 });
            } },
        { "the host's picture moved",
            [](SScreen& guest, CWBDoc& g) {
                CWBObject* picture = g.GetCurrentPage()->GetObjects().GetAt(0);
                guest.Select(picture);
                const CPoint middle = picture->GetRect().CenterPoint();
                guest.Drag(POINT { middle.x, middle.y }, POINT { middle.x + 150, middle.y + 100 });
            } },
    };
    for (const SCase& c : cases) {
        auto host = Host([](CWBDoc& h) {
            QImage image(120, 90, QImage::Format_RGB32);
            image.fill(qRgb(200, 120, 40));
            ASSERT_TRUE(h.InsertPictureBytes(model_test::Encode(image, "PNG"), 200, 200, -1));
        });
        CWBDoc& h = *host->doc;
        auto guest = Join(u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        SScreen hostScreen(h);
        SScreen guestScreen(g);
        hostScreen.view->SelectTool(CWB2View::kText);
        hostScreen.Click(POINT { 500, 400 });
        ASSERT_NE(nullptr, hostScreen.view->GetActiveTextEditor()) << c.what;
        hostScreen.Type("note");
        const std::string before = Look(h);
        c.act(guestScreen, g);
        ASSERT_TRUE(Fence(g, h)) << c.what;
        ASSERT_NE(before, Look(h)) << c.what << ": the participant's work did not arrive";
        hostScreen.Click(POINT { 800, 650 });
        ASSERT_EQ(nullptr, hostScreen.view->GetActiveTextEditor()) << c.what;
        const CWBObject* box = h.GetCurrentPage()->HitTestObjectOfType(POINT { 510, 410 }, CWBObject::kTypeText);
        ASSERT_NE(nullptr, box) << c.what;
        std::string typed = Look(h);
        char entry[16];
        std::snprintf(entry, sizeof entry, " [%08X", box->GetObjectId());
        const size_t at = typed.find(entry);
        typed.erase(at, typed.find(']', at) + 1 - at);

        ASSERT_TRUE(h.PageList().UndoStep()) << c.what;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        EXPECT_EQ(typed, Look(h)) << c.what << ": the host's undo took more than its typing";
        EXPECT_EQ(Look(g), Look(h)) << c.what;
    }
}

TEST_F(ObjectChangesReachOthers, AParticipantsStrokeOnALayerTheHostDeletesComesBackEverywhereWithItsUndo)
{
    // Undone, the deletion brings the participant's stroke back under an id of the host's, which
    // every side takes as the host's object: the participant who drew it included.
    auto host = Host();
    CWBDoc& h = *host->doc;
    auto guest = Join(u"Gero");
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(LetAnnotate(h, g));
    CPage* page = h.GetCurrentPage();
    CLayerController layers(&h);
    ASSERT_TRUE(layers.AddLayer(page->GetPageId(), u"Notes"));
    const int32_t notes = page->GetActiveLayerId();
    DrawStroke(h, 0, CWBDoc::kStrokeMouse, kInk, 40, 40, 6);
    ASSERT_TRUE(Fence(h, g));
    for (int i = 0; i < 2; ++i) {
        CPage* theirs = g.GetCurrentPage();
        CWBStroke* stroke
            = g.CreateStroke(3, 0x00FF00, 100 + 50 * i, 100, 100.0f + 50 * i, 100.0f, CWBDoc::kStrokeMouse, 1);
        stroke->AddPoint(200.0f + 50 * i, 180.0f);
        stroke->SetLayerId(notes);
        theirs->AddObject(stroke, false, 0, -1);
        g.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*stroke), *stroke, *theirs);
    }
    ASSERT_TRUE(Fence(g, h));
    ASSERT_EQ(Look(g), Look(h));
    const size_t drawn = CountObjects(h);

    ASSERT_TRUE(layers.DeleteLayer(notes, page->GetPageId(), false));
    ASSERT_TRUE(Fence(h, g));
    ASSERT_EQ(Look(g), Look(h)) << "deleted";
    ASSERT_TRUE(h.PageList().UndoStep());
    ASSERT_TRUE(Fence(h, g));
    EXPECT_EQ(drawn, CountObjects(h));
    for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
        EXPECT_EQ(h.GetUserId(), page->GetObjects().GetAt(i)->GetObjectId() >> 16) << "now the host's";
    EXPECT_EQ(Look(g), Look(h)) << "brought back";
    ExpectLateJoinerHolds(h, "brought back");
    ASSERT_TRUE(h.PageList().RedoStep());
    ASSERT_TRUE(Fence(h, g));
    EXPECT_EQ(Look(g), Look(h)) << "deleted again";
}

TEST_F(ObjectChangesReachOthers, AReceivedPictureKeepsTheSizeItWasMadeIn)
{
    // Pictures made smaller on the host, before the meeting or during it: every side keeps the
    // size each was placed in, and Reset Image Properties on a participant's copy returns to it.
    struct SCase {
        const char* what;
        bool beforeMeeting;
    };
    const SCase cases[] = { { "placed before the meeting", true }, { "placed during the meeting", false } };
    const auto place = [](CWBDoc& doc) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(qRgb(30, 160, 90));
        ASSERT_TRUE(doc.InsertPictureBytes(model_test::Encode(image, "PNG"), 300, 300, -1));
        CPage* page = doc.GetCurrentPage();
        CWBObject* picture = page->GetObjects().GetAt(page->GetObjectCount() - 1);
        ASSERT_TRUE(doc.PageEdits().ResizeObjectOnCurrentPage(
            picture, SWBPoint { 0, 0, 0.0f, 0.0f }, -60, -45, nullptr, SWBPoint { 1, 1, 1, 1 }, false, true));
        ASSERT_TRUE(picture->IsTransformed());
    };
    for (const SCase& c : cases) {
        auto host = Host(c.beforeMeeting ? std::function<void(CWBDoc&)>(place) : nullptr);
        CWBDoc& h = *host->doc;
        auto guest = Join(u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        if (!c.beforeMeeting)
            place(h);
        ASSERT_TRUE(Fence(h, g)) << c.what;
        EXPECT_EQ(Look(g), Look(h)) << c.what;
        ExpectLateJoinerHolds(h, c.what);

        CPage* theirs = g.GetCurrentPage();
        CWBObject* picture = theirs->GetObjects().GetAt(theirs->GetObjectCount() - 1);
        const CSize made = picture->GetInitialSize();
        theirs->ClearSelection(false);
        theirs->AddToSelection(picture, true);
        ASSERT_TRUE(g.PageEdits().CanResetPictureTransform(true)) << c.what;
        ASSERT_TRUE(g.PageEdits().ResetSelectedTransforms()) << c.what;
        EXPECT_EQ(made, picture->GetRect().Size()) << c.what;
        ASSERT_TRUE(Fence(g, h)) << c.what;
        EXPECT_EQ(Look(g), Look(h)) << c.what << ": reset";
    }
}

TEST_F(ObjectChangesReachOthers, AnObjectMovedOnOneSideShowsMovedOnTheOthersScreen)
{
    // The host draws shapes with the Shape tool, or types a text box; the host, or a
    // participant, moves it with the selector. The other side holds it where it went, and its
    // window shows a shape there and nothing where it was.
    struct SKind {
        const char* what;
        uint32_t kind;
        uint32_t subKind;
        bool text = false;
    };
    const SKind kinds[] = { { "rectangle", SShapeStyle::kRectangle, 4 }, { "ellipse", SShapeStyle::kEllipse, 4 },
        { "line", SShapeStyle::kLine, 3 }, { "arrow", SShapeStyle::kLine, 0 }, { "text box", 0, 0, true } };
    // A place the shape's outline passes through.
    const auto onOutline = [](const CWBObject& object) {
        const auto& shape = static_cast<const CWBShape&>(object);
        if (shape.GetStyle().kind == SShapeStyle::kLine)
            return POINT { (shape.GetStartPoint().x + shape.GetEndPoint().x) / 2,
                (shape.GetStartPoint().y + shape.GetEndPoint().y) / 2 };
        const CRect& r = shape.GetRect();
        return POINT { r.left, (r.top + r.bottom) / 2 };
    };
    for (bool byParticipant : { false, true })
        for (const SKind& k : kinds) {
            const std::string what
                = std::string(k.what) + (byParticipant ? " moved by the participant" : " moved by the host");
            auto host = Host();
            CWBDoc& h = *host->doc;
            auto guest = Join(u"Gero");
            CWBDoc& g = *guest->doc;
            ASSERT_TRUE(LetAnnotate(h, g)) << what;
            SScreen hostScreen(h);
            SScreen guestScreen(g);
            if (k.text) {
                hostScreen.view->SelectTool(CWB2View::kText);
                hostScreen.Click(POINT { 250, 200 });
                hostScreen.Type("plan");
                hostScreen.Click(POINT { 800, 650 });
            } else {
                hostScreen.view->SelectTool(CWB2View::kShape);
                SShapeStyle& style = hostScreen.view->ToolSettings().shapeStyle;
                style.kind = k.kind;
                style.subKind = k.subKind;
                style.lineColour = kInk;
                style.lineWidth = 8;
                hostScreen.Drag(POINT { 250, 200 }, POINT { 450, 350 });
            }
            ASSERT_TRUE(Fence(h, g)) << what;
            CPage* hostPage = h.GetCurrentPage();
            ASSERT_EQ(1, hostPage->GetObjectCount()) << what;
            const uint32_t id = hostPage->GetObjects().GetAt(0)->GetObjectId();

            CWBDoc& moverDoc = byParticipant ? g : h;
            CWBDoc& watcherDoc = byParticipant ? h : g;
            SScreen& mover = byParticipant ? guestScreen : hostScreen;
            SScreen& watcher = byParticipant ? hostScreen : guestScreen;
            CWBObject* moved = moverDoc.GetCurrentPage()->FindObjectById(id);
            CWBObject* watched = watcherDoc.GetCurrentPage()->FindObjectById(id);
            ASSERT_TRUE(moved && watched) << what;
            const CRect placed = moved->GetRect();
            const POINT before = k.text ? POINT {} : onOutline(*watched);
            if (!k.text) {
                ASSERT_TRUE(WaitFor([&] { return watcher.Shows(before, kInk); })) << what << ": not shown at first";
            }

            mover.Select(moved);
            const CWB2SelectionBox* box = mover.view->GetSelectionManager().GetBox(0);
            ASSERT_NE(nullptr, box) << what;
            const POINT a = box->HandlePoint(CWB2SelectionManager::kHandleTopLeft);
            const POINT b = box->HandlePoint(CWB2SelectionManager::kHandleBottomRight);
            const POINT middle { (a.x + b.x) / 2, (a.y + b.y) / 2 };
            mover.Drag(middle, POINT { middle.x + 200, middle.y + 150 });
            ASSERT_NE(placed, moved->GetRect()) << what << ": the move did not take";
            // Waited for in the document: a fence's chat line would draw the whole window again.
            EXPECT_TRUE(WaitFor([&] {
                return watcherDoc.Meeting().GetQueuedPacketCount() == 0 && Look(watcherDoc) == Look(moverDoc);
            })) << what
                << "\n"
                << Look(watcherDoc) << "against\n"
                << Look(moverDoc);
            if (!k.text) {
                const POINT after = onOutline(*watched);
                EXPECT_TRUE(WaitFor([&] { return watcher.Shows(after, kInk) && watcher.ShowsNothing(before); }))
                    << what << ": the window shows " << (watcher.Shows(after, kInk) ? "" : "no shape where it went")
                    << (watcher.ShowsNothing(before) ? "" : ", something where it was");
            }
            ExpectLateJoinerHolds(h, what.c_str());
        }
}

TEST_F(ObjectChangesReachOthers, WhatAParticipantWithoutTheRightSendsOfItsOwnStrokeChangesItNowhere)
{
    // The participant drew a stroke; the host takes its right to annotate, and the participant's
    // program sends what it would not send (its stroke moved, its stroke deleted); the host gives
    // the right back. The host kept its stroke, and so does one who joins later and reads the
    // meeting's history, where nothing says who sent a change.
    struct SCase {
        const char* what;
        std::function<std::vector<std::vector<uint8_t>>(const CWBStroke&, int32_t pageId)> forge;
    };
    const SCase cases[] = {
        { "its stroke moved",
            [](const CWBStroke& stroke, int32_t pageId) {
                std::unique_ptr<CWBObject> moved(stroke.Clone(stroke.GetObjectId()));
                moved->Offset(30, 20, nullptr);
                std::vector<std::vector<uint8_t>> messages;
                SObjectRecords::State(*moved, pageId, messages);
                return messages;
            } },
        { "its stroke deleted",
            [](const CWBStroke& stroke, int32_t pageId) {
                SNetMsgObjectsDeleted deleted;
                deleted.pageId = static_cast<uint32_t>(pageId);
                deleted.objectIds = { stroke.GetObjectId() };
                return std::vector<std::vector<uint8_t>> { deleted.Build() };
            } },
    };
    for (const SCase& c : cases) {
        auto host = Host();
        CWBDoc& h = *host->doc;
        auto guest = Join(u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        // The participant draws on the host's page, not on its own before the host's arrives.
        ASSERT_TRUE(Fence(h, g)) << c.what;
        const CWBStroke* drawn = DrawStroke(g, 0, CWBDoc::kStrokeMouse, kInk, 60, 80, 8);
        ASSERT_TRUE(Fence(g, h)) << c.what;
        ASSERT_EQ(Look(g), Look(h)) << c.what;
        const std::string held = Look(h);

        h.Meeting().SendUserAnnotationRight(g.GetUserId(), false);
        ASSERT_TRUE(WaitFor([&] { return !g.Meeting().CanAnnotate(); })) << c.what;
        for (const auto& message : c.forge(*drawn, g.GetCurrentPage()->GetPageId()))
            g.SendPacket(message.data(), static_cast<int>(message.size()), true);
        ASSERT_TRUE(Fence(g, h)) << c.what;
        EXPECT_EQ(held, Look(h)) << c.what;
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        ExpectLateJoinerHolds(h, c.what);
    }
}

TEST_F(ObjectChangesReachOthers, TheHostsTypingThatAParticipantsGroupEndsReachesEveryone)
{
    // The participant groups its strokes while the host types into a new text box: the received
    // group takes the host's selection, which ends the edit. The host's box, with what was typed,
    // reaches the participant, and the host's undo takes the box back everywhere.
    auto host = Host();
    CWBDoc& h = *host->doc;
    auto guest = Join(u"Gero");
    CWBDoc& g = *guest->doc;
    ASSERT_TRUE(LetAnnotate(h, g));
    SScreen screen(h);
    screen.view->SelectTool(CWB2View::kText);
    screen.Click(POINT { 500, 400 });
    ASSERT_NE(nullptr, screen.view->GetActiveTextEditor());
    screen.Type("minutes");
    ASSERT_TRUE(Fence(h, g));

    CPage* theirs = g.GetCurrentPage();
    CWBStroke* a = DrawStroke(g, 0, CWBDoc::kStrokeMouse, kInk, 60, 80, 8);
    CWBStroke* b = DrawStroke(g, 0, CWBDoc::kStrokeMouse, kInk, 160, 80, 8);
    theirs->ClearSelection(false);
    theirs->AddToSelection(a, true);
    theirs->AddToSelection(b, true);
    theirs->GroupSelection(0);
    theirs->ClearSelection(false);
    ASSERT_TRUE(Fence(g, h));
    ASSERT_TRUE(WaitFor([&] { return screen.view->GetActiveTextEditor() == nullptr; })) << "the edit did not end";
    const CWBObject* box = h.GetCurrentPage()->HitTestObjectOfType(POINT { 510, 410 }, CWBObject::kTypeText);
    ASSERT_NE(nullptr, box);
    const uint32_t boxId = box->GetObjectId();
    const auto* text = static_cast<const CWBText*>(box);
    ASSERT_NE(std::string::npos, text->GetText().ToUtf8().find("minutes"));
    ASSERT_TRUE(Fence(h, g));
    const auto* received = dynamic_cast<const CWBText*>(theirs->FindObjectById(boxId));
    ASSERT_NE(nullptr, received);
    EXPECT_EQ(text->GetText().ToUtf8(), received->GetText().ToUtf8());
    EXPECT_EQ(Look(g), Look(h));
    ExpectLateJoinerHolds(h, "typed");

    ASSERT_TRUE(h.PageList().UndoStep());
    ASSERT_TRUE(Fence(h, g));
    EXPECT_EQ(nullptr, h.GetCurrentPage()->FindObjectById(boxId));
    EXPECT_EQ(Look(g), Look(h)) << "the typing undone";
}

} // namespace
