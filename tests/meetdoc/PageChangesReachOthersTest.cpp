// What the host does to whole pages reaches the participants as it is on the host: the sizes
// pages take, a page emptied with its locked objects, the links to a page that goes, the
// strokes' colours an undo puts back after the markers' sheet changed them, and the page shown
// when pages come from a file. A stroke told whole again stays the object the others' histories
// hold.

#include "DocMeetingSupport.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/GoToPageLink.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kavro::meetings;
using namespace kavro::meetings::road;

namespace {

// The size, layers, objects, strokes' colours, groups and links of each page, the master page
// first when there is one.
std::string PagesOf(CWBDoc& doc)
{
    // The pages become text so that two documents compare with one EXPECT_EQ and a failure prints
    // both sides. A page with one turned, grouped stroke could read "page 7 640x480 layers 1: 12
    // turned 90 #0000FF w8 n5 at 60,80 group 3".
    std::string out;
    std::vector<CPage*> pages = doc.GetAllPages();
    // The vector is a local copy, so putting the master page in front leaves the document's own
    // order alone. A document without a master page gives one line fewer, so a master missing on
    // one side shows as a difference.
    if (CPage* master = doc.GetMasterPage())
        pages.insert(pages.begin(), master);
    for (CPage* page : pages) {
        out += "page " + std::to_string(page->GetPageId()) + " " + std::to_string(page->GetWidth(true)) + "x"
            + std::to_string(page->GetHeight(true)) + " layers";
        for (int i = 0; i < page->GetLayers().GetCount(); ++i)
            out += " " + std::to_string(page->GetLayers().GetAt(i).id);
        out += ":";
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const CWBObject* object = page->GetObjects().GetAt(i);
            // Backgrounds are left out, so neither their ids nor their presence counts in the
            // comparison.
            if (object->GetType() == CWBObject::kTypeBackground)
                continue;
            // Only the low 16 bits of the id are printed: 0x10005 and 0x20005 both read 5. What
            // the upper bits hold plays no part in the comparison.
            out += " " + std::to_string(object->GetObjectId() & 0xFFFF) + (object->IsLocked() ? " locked" : "");
            if (object->GetAngle() != 0)
                out += " turned " + std::to_string(object->GetAngle());
            if (const auto* stroke = dynamic_cast<const CWBStroke*>(object)) {
                char colour[16];
                // The mask keeps the text at eight characters and the terminator, well within the
                // 16 bytes, and leaves the top byte of the colour out of the comparison.
                std::snprintf(colour, sizeof colour, " #%06X", stroke->GetColour() & 0xFFFFFFu);
                out += colour;
                // The number of points and the first point stand for the whole line. Coordinates
                // are rounded, so 59.8 and 60.2 both read 60 and small float differences between
                // the sides do not fail a test.
                const CPointArray& points = stroke->GetDisplayPoints();
                out += " w" + std::to_string(stroke->GetWidth()) + " n" + std::to_string(points.GetSize());
                if (points.GetSize() > 0)
                    out += " at " + std::to_string(std::lround(points[0].x)) + ","
                        + std::to_string(std::lround(points[0].y));
            }
            if (object->GetGroupId() != 0)
                out += " group " + std::to_string(object->GetGroupId());
            if (!object->GetHyperlink().IsEmpty())
                out += " -> " + object->GetHyperlink().ToUtf8();
        }
        // One line a page, empty pages included, so the number and the order of the pages are
        // compared along with what is on them.
        out += "\n";
    }
    return out;
}

// Googletest builds this fixture anew for each test, so the server, the folder and both counters
// start fresh. Within a test they are shared by its cases, which is why meeting names and file
// names have to differ from case to case. The participants are locals of the test bodies and go
// before the server does.
class PageChangesReachOthers : public ::testing::Test {
protected:
    // Every side's board, until the host's is calibrated anew.
    static constexpr CRect kBoard { 0, 0, 1000, 750 };

    // A fatal failure here keeps the test body from running, so no case tries to reach a server
    // that is not there.
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "Rellium did not start"; }

    // The host's document, made ready by before, shared as the meeting.
    std::unique_ptr<SDocParticipant> Host(const std::u16string& meeting, const std::function<void(CWBDoc&)>& before)
    {
        auto p = std::make_unique<SDocParticipant>(m_server.port, u"Hannah");
        p->doc->SetBoardRect(kBoard);
        // This runs after the board has its size and before the meeting exists, so what it makes
        // reaches the others as part of the shared document and not as a change during the
        // meeting. A null function leaves the document as it was created.
        if (before)
            before(*p->doc);
        // Join is given the same string, which is how the two sides end up in one meeting.
        p->settings.Set(u"Name", meeting);
        CString error;
        // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
        // method that returns a pointer. After a failure the participant is still handed back, and
        // the Fence in the test is where the case stops.
        EXPECT_TRUE(p->doc->Meeting().HostMeeting(error)) << error.ToUtf8();
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().IsUploadFinished(); }));
        return p;
    }
    // Returns as soon as the participant knows who the host is. That says nothing about the pages,
    // so the tests call Fence before they compare anything.
    std::unique_ptr<SDocParticipant> Join(const std::u16string& meeting, const std::u16string& name)
    {
        auto p = std::make_unique<SDocParticipant>(m_server.port, name);
        p->doc->SetBoardRect(kBoard);
        CString error;
        EXPECT_TRUE(p->doc->Meeting().JoinMeeting(CString(meeting.c_str()), CString(), error)) << error.ToUtf8();
        EXPECT_TRUE(WaitFor([&] { return p->doc->Meeting().GetParticipants().HostId().has_value(); }));
        return p;
    }
    // The side that acted comes first, the side that must have caught up second: Fence(h, g) after
    // a step of the host, Fence(g, h) after one of the participant. The qualified name is needed,
    // because this member hides the function of the namespace.
    bool Fence(CWBDoc& host, CWBDoc& other) { return road::Fence(host, other, m_fences); }

    // Declared first and so destroyed last of the members.
    CRelliumProcess m_server;
    QTemporaryDir m_folder;
    int m_fences = 0;
    int m_meetings = 0;
};

// Each case is checked on two roads: the first participant is there when the host acts and gets
// the change live, while the late joiner comes afterwards and gets only the result. Both must read
// the same as the host.
TEST_F(PageChangesReachOthers, TheParticipantAndALateJoinerHoldThePagesAsTheHostHasThem)
{
    struct SCase {
        const char* what;
        std::function<void(CWBDoc& host)> before; // before the meeting
        std::function<void(CWBDoc& host)> act;
    };
    // The page index counts from 0, while GetPageByNumber and DeletePages count from 1:
    // stroke(host, 2) draws on page number 3.
    const auto stroke = [](CWBDoc& doc, int pageIndex) {
        return DrawStroke(doc, pageIndex, CWBDoc::kStrokeMouse, 0x0000FF, 60, 80, 8);
    };
    // The caller must have made the master page first, since the pointer is used unchecked. The
    // line is put straight on the page, so the change listener is told by hand; one case does this
    // while the meeting is running.
    const auto onMaster = [](CWBDoc& doc) {
        CPage* master = doc.GetMasterPage();
        CWBStroke* line = doc.CreateStroke(3, 0xFF0000, 30, 30, 30.0f, 30.0f, CWBDoc::kStrokeMouse, 1);
        line->AddPoint(90.0f, 70.0f);
        master->AddObject(line, false, 0, -1);
        doc.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*line), *line, *master);
    };
    // A board stroke turned, then recoloured by the markers' sheet (which keeps no undo step):
    // undoing the turn puts back the colour the stroke had before it.
    CWBStroke* turned = nullptr;
    // Relies on boardStroke having set turned for the same host. An ASSERT that fails in here
    // leaves only this lambda, so the test goes on to its next statement with the failure
    // recorded.
    const auto turnAndRecolour = [&](CWBDoc& host) {
        ASSERT_TRUE(host.PageEdits().RotateObjectOnCurrentPage(
            turned, SWBPoint { 80, 100, 80.0f, 100.0f }, 90, nullptr, false, true));
        // Four different colours, so the check below tells which entry was taken: the second,
        // 0x00A0A0.
        const uint32_t colours[4] = { 0x202020, 0x00A0A0, 0xA0A000, 0x30A030 };
        const uint32_t widths[4] = { 5, 5, 5, 5 };
        ASSERT_TRUE(host.GetPageByNumber(1)->RecolorBoardStrokes(false, true, widths, colours, false));
        ASSERT_EQ(0x00A0A0u, turned->GetColour());
        // The colour is checked on the host first. Comparing the two sides alone would also pass
        // if the undo left both with the markers' colour.
        ASSERT_TRUE(host.PageList().UndoStep());
        ASSERT_EQ(0x0000FFu, turned->GetColour());
    };
    // Runs before the meeting of each case that needs it and points turned at that host's stroke.
    // The second stroke is not a board stroke, and the linked case uses it as the other member of
    // its group.
    const auto boardStroke = [&](CWBDoc& host) {
        turned = DrawStroke(host, 0, CWBDoc::kStrokeBoard, 0x0000FF, 60, 80, 8);
        stroke(host, 0);
    };
    // The functions hold turned by reference, so the stroke that before draws is the one that act
    // finds.
    const SCase cases[] = {
        { "a board stroke turned, recoloured by the markers' sheet, the turn undone", boardStroke, turnAndRecolour },
        { "a board stroke turned, recoloured by the markers' sheet, the turn undone and redone", boardStroke,
            [&](CWBDoc& host) {
                // The helper ends with the turn undone, which is the step this redo takes up
                // again.
                turnAndRecolour(host);
                ASSERT_TRUE(host.PageList().RedoStep());
            } },
        { "a linked board stroke in a group turned, recoloured, the turn undone",
            [&](CWBDoc& host) {
                boardStroke(host);
                turned->SetHyperlink(CString(u"http://example.org/notes"));
                CPage* page = host.GetPageByNumber(1);
                // GroupObjects gives back the id of the new group, and 0 stands for no group.
                ASSERT_NE(0, page->GroupObjects({ turned, page->GetObjects().GetAt(page->GetObjectCount() - 1) }, 0));
            },
            turnAndRecolour },
        { "a master page made after the board took another size", nullptr,
            [&](CWBDoc& host) {
                // The board goes from 1000x750 to 820x610 with the participant already in the
                // meeting, and the master page is made only then. The first toggle makes and shows
                // the master page, the second leaves it.
                host.SetBoardRect(CRect(0, 0, 820, 610));
                host.ToggleMasterPage();
                onMaster(host);
                host.ToggleMasterPage();
            } },
        { "a master page made before, then the board took another size",
            [&](CWBDoc& host) {
                host.ToggleMasterPage();
                onMaster(host);
                host.ToggleMasterPage();
            },
            [](CWBDoc& host) { host.SetBoardRect(CRect(0, 0, 700, 900)); } },
        { "a template of another size placed on the page", nullptr,
            [&](CWBDoc& host) {
                // The maker enters no meeting and serves only to write the file, so its port is of
                // no account. The file outlives it in m_folder until the fixture goes.
                SDocParticipant maker(1, u"Maker");
                CWBDoc& doc = *maker.doc;
                doc.GetPageByNumber(1)->SetPageSize(640, 480);
                stroke(doc, 0);
                const CString file(m_folder.filePath("template.wbd").toStdU16String());
                ASSERT_TRUE(doc.SavePagesToFile(file, nullptr, false, true));
                ASSERT_TRUE(host.Import().InsertTemplate(file, -1));
            } },
        { "a template with a master page placed on the page", nullptr,
            [&](CWBDoc& host) {
                SDocParticipant maker(1, u"Maker");
                CWBDoc& doc = *maker.doc;
                // The maker's board is the same as the host's here, so the master page is what
                // this case adds and not another size.
                doc.SetBoardRect(kBoard);
                stroke(doc, 0);
                doc.ToggleMasterPage();
                onMaster(doc);
                doc.ToggleMasterPage();
                const CString file(m_folder.filePath("master.wbd").toStdU16String());
                ASSERT_TRUE(doc.SavePagesToFile(file, nullptr, false, true));
                ASSERT_TRUE(host.Import().InsertTemplate(file, -1));
            } },
        { "the only page deleted with a locked object on it",
            [&](CWBDoc& host) {
                // One locked and one unlocked stroke: if either side kept the locked one when the
                // page is emptied, the texts would differ.
                stroke(host, 0)->SetLocked(true);
                stroke(host, 0);
            },
            [](CWBDoc& host) { host.DeleteCurrentPage(true); } },
        { "every page deleted, a locked object on the first",
            [&](CWBDoc& host) {
                host.AppendNewPage();
                stroke(host, 0)->SetLocked(true);
                stroke(host, 1);
            },
            [](CWBDoc& host) { host.DeleteAllPages(); } },
        { "a page deleted that objects link to",
            [&](CWBDoc& host) {
                host.AppendNewPage();
                host.AppendNewPage();
                const int second = host.GetPageByNumber(2)->GetPageId();
                // The links carry page ids and not numbers, so the last page moving up from number
                // 3 to 2 does not touch them. The link on page 1 leads to the page that goes, the
                // one on page 3 to a page that stays, so the case covers both a link that loses
                // its target and one that keeps it.
                stroke(host, 0)->SetHyperlink(MakeGoToPageLink(second));
                stroke(host, 2)->SetHyperlink(MakeGoToPageLink(host.GetPageByNumber(1)->GetPageId()));
            },
            [](CWBDoc& host) { host.PageList().DeletePages({ 2 }, true); } },
        { "a page deleted that objects link to, then brought back by undo",
            [&](CWBDoc& host) {
                host.AppendNewPage();
                stroke(host, 0)->SetHyperlink(MakeGoToPageLink(host.GetPageByNumber(2)->GetPageId()));
            },
            [](CWBDoc& host) {
                // Deleting and undoing follow each other with no Fence between, so the participant
                // is compared only after both.
                host.PageList().DeletePages({ 2 }, true);
                host.PageList().UndoStep();
            } },
    };
    for (const SCase& c : cases) {
        // The counter gives each case a meeting of its own, "Pages 1", "Pages 2" and so on, so
        // nothing of an earlier case comes into the next.
        const std::u16string meeting = u"Pages " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
        auto host = Host(meeting, c.before);
        CWBDoc& h = *host->doc;
        auto guest = Join(meeting, u"Gero");
        // Without this Fence the host could act while the participant is still receiving the
        // document, and the change might arrive as part of joining and not as a live one.
        ASSERT_TRUE(Fence(h, *guest->doc)) << c.what;
        c.act(h);
        ASSERT_TRUE(Fence(h, *guest->doc)) << c.what;
        EXPECT_EQ(PagesOf(*guest->doc), PagesOf(h)) << c.what;
        auto late = Join(meeting, u"Lena");
        ASSERT_TRUE(Fence(h, *late->doc)) << c.what;
        EXPECT_EQ(PagesOf(*late->doc), PagesOf(h)) << c.what << ": the late joiner";
    }
}

TEST_F(PageChangesReachOthers, AStrokeToldWholeAgainStaysTheObjectTheHostsHistoryHolds)
{
    // The host draws and turns a stroke; a participant then gives it another width, which no
    // state message carries: the stroke goes to the others whole again. The host's undo and redo
    // afterwards still take its own turn and drawing back on that very stroke, and the
    // participant sees each step.
    struct SCase {
        const char* what;
        std::vector<bool> steps; // true: undo, false: redo
    };
    // At most two undos, since only the turn and the drawing are to be taken back, and no redo
    // without an undo before it.
    const SCase cases[] = {
        { "the turn undone", { true } },
        { "the turn and the drawing undone", { true, true } },
        { "both undone and redone", { true, true, false, false } },
        { "the turn undone and redone", { true, false } },
    };
    for (const SCase& c : cases) {
        const std::u16string meeting = u"Told again " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
        auto host = Host(meeting, nullptr);
        CWBDoc& h = *host->doc;
        auto guest = Join(meeting, u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        // The participant has to be allowed to annotate before it can change the host's stroke.
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;

        // This stroke is drawn first and lies deeper in the history than two undos reach, so it
        // stays on the page through all the steps.
        DrawStroke(h, 0, CWBDoc::kStrokeMouse, 0x00FF00, 300, 200, 5);
        CWBStroke* drawn = DrawStroke(h, 0, CWBDoc::kStrokeMouse, 0x0000FF, 60, 80, 8);
        ASSERT_TRUE(h.PageEdits().RotateObjectOnCurrentPage(
            drawn, SWBPoint { 80, 100, 80.0f, 100.0f }, 90, nullptr, false, true));
        const int32_t turned = drawn->GetAngle();
        // Proves that the turn took hold; otherwise the check for angle 0 after one undo would
        // pass without meaning anything.
        ASSERT_NE(0, turned);
        ASSERT_TRUE(Fence(h, g)) << c.what;
        const std::string drawnAndTurned = PagesOf(h);
        ASSERT_EQ(PagesOf(g), drawnAndTurned) << c.what;

        CPage* page = g.GetCurrentPage();
        // The same id, but an object of the participant's own document. drawn points into the
        // host's and must not be used on this page.
        CWBObject* theirs = page->FindObjectById(drawn->GetObjectId());
        ASSERT_NE(nullptr, theirs) << c.what;
        // The width goes to what is selected, so the selection is emptied first and then holds
        // this one stroke.
        page->ClearSelection(false);
        page->AddToSelection(theirs, true);
        page->SetSelectedPenWidth(17);
        page->ClearSelection(false);
        // Taken before the Fence brings the participant's change over. The count must not grow: if
        // the new width became a step of the host's, the first undo would take that back and not
        // the turn.
        const int steps = h.GetCurrentPage()->GetUndoManager().GetUndoStepCount();
        ASSERT_TRUE(Fence(g, h)) << c.what;
        EXPECT_EQ(steps, h.GetCurrentPage()->GetUndoManager().GetUndoStepCount()) << c.what;
        const std::string widened = PagesOf(g);
        EXPECT_EQ(PagesOf(h), widened) << c.what;
        // Still the stroke the host drew: its history holds it.
        ASSERT_EQ(drawn, h.GetCurrentPage()->FindObjectById(drawn->GetObjectId())) << c.what;
        EXPECT_EQ(17u, drawn->GetWidth()) << c.what;

        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Kept to show that the step did something. A step without effect would leave both
            // sides equal and pass the comparison between them.
            const std::string before = PagesOf(h);
            // Undo takes the turn first and then the drawing; redo brings them back the other way
            // round. For { true, true, false, false } that is turn off, stroke off, stroke on,
            // turn on.
            ASSERT_TRUE(c.steps[i] ? h.PageList().UndoStep() : h.PageList().RedoStep()) << c.what << " step " << i;
            ASSERT_TRUE(Fence(h, g)) << c.what;
            EXPECT_NE(before, PagesOf(h)) << c.what << " step " << i << ": the host's step changed nothing";
            EXPECT_EQ(PagesOf(g), PagesOf(h)) << c.what << " step " << i;
        }
        // Where the steps end, the stroke is as they say: turned or not, drawn or not, and
        // never twice.
        int undone = 0;
        // The net number of undos: { true, true, false, false } runs 1, 2, 1, 0, while { true,
        // true } ends at 2.
        for (bool undo : c.steps)
            undone += undo ? 1 : -1;
        const CPage* hostPage = h.GetCurrentPage();
        // Counted over all objects, since a search by id hands back one object and would not show
        // a second with the same id. With two undos left standing the stroke is gone and the count
        // is 0, otherwise it is 1. Reading drawn here relies on the history still holding the
        // stroke when it is off the page.
        int copies = 0;
        for (INT_PTR i = 0; i < hostPage->GetObjects().GetSize(); ++i)
            copies += hostPage->GetObjects().GetAt(i)->GetObjectId() == drawn->GetObjectId() ? 1 : 0;
        EXPECT_EQ(undone >= 2 ? 0 : 1, copies) << c.what;
        // Compared with the state after the participant's change and not the one before, so the
        // new width must have lived through the undos and redos.
        if (undone == 0) {
            EXPECT_EQ(PagesOf(h), widened) << c.what;
        }
        // Only the turn is taken back: the angle is 0 again, while the participant's width of 17
        // stays.
        if (undone == 1) {
            ASSERT_EQ(drawn, hostPage->FindObjectById(drawn->GetObjectId())) << c.what;
            EXPECT_EQ(0, drawn->GetAngle()) << c.what;
            EXPECT_EQ(17u, drawn->GetWidth()) << c.what;
        }
    }
}

TEST_F(PageChangesReachOthers, AParticipantsBoardOrTemplateLeavesTheMeetingsPagesAsTheHostHasThem)
{
    // Pages and their sizes are the host's: what would change them on a participant changes
    // nothing there either, and asks nothing.
    struct SCase {
        const char* what;
        std::function<void(CWBDoc& guest)> act;
    };
    // EXPECT is used because the lambda returns a value. The cases pass different names, so
    // neither overwrites the other's file.
    const auto templateOf = [&](int width, int height, const char* name) {
        SDocParticipant maker(1, u"Maker");
        CWBDoc& doc = *maker.doc;
        doc.GetPageByNumber(1)->SetPageSize(width, height);
        DrawStroke(doc, 0, CWBDoc::kStrokeMouse, 0x00FF00, 40, 40, 6);
        const CString file(m_folder.filePath(name).toStdU16String());
        EXPECT_TRUE(doc.SavePagesToFile(file, nullptr, false, true));
        return file;
    };
    // The boards differ from the page in size and in shape, one case going from very wide to very
    // tall. Inserting the template is expected to succeed, with the page keeping its size, while
    // importing pages is expected to be refused.
    const SCase cases[] = {
        { "a board far off the page that holds ink", [](CWBDoc& g) { g.SetBoardRect(CRect(0, 0, 400, 300)); } },
        { "a board near the page's size", [](CWBDoc& g) { g.SetBoardRect(CRect(0, 0, 980, 740)); } },
        { "a board on the master page the host made",
            [](CWBDoc& g) {
                g.SetBoardRect(CRect(0, 0, 1500, 500));
                g.SetBoardRect(CRect(0, 0, 300, 900));
            } },
        { "a template of another size",
            [&](CWBDoc& g) { EXPECT_TRUE(g.Import().InsertTemplate(templateOf(640, 480, "small.wbd"), -1)); } },
        { "a document dropped as pages",
            [&](CWBDoc& g) { EXPECT_FALSE(g.Import().ImportFile(templateOf(800, 600, "pages.wbd"), 0, 0)); } },
    };
    for (const SCase& c : cases) {
        const std::u16string meeting = u"Sizes " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
        // The meeting does not run yet, so the line on the master page needs no word to the change
        // listener; it goes out with the shared document.
        auto host = Host(meeting, [](CWBDoc& h) {
            DrawStroke(h, 0, CWBDoc::kStrokeMouse, 0x0000FF, 60, 80, 8);
            h.ToggleMasterPage();
            CPage* master = h.GetMasterPage();
            CWBStroke* line = h.CreateStroke(3, 0xFF0000, 30, 30, 30.0f, 30.0f, CWBDoc::kStrokeMouse, 1);
            line->AddPoint(90.0f, 70.0f);
            master->AddObject(line, false, 0, -1);
            h.ToggleMasterPage();
        });
        CWBDoc& h = *host->doc;
        auto guest = Join(meeting, u"Gero");
        CWBDoc& g = *guest->doc;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        // Given before the act, so that a page staying as it was is not just the result of a
        // participant who may not draw.
        ASSERT_TRUE(LetAnnotate(h, g)) << c.what;
        // Taken before the act, because comparing with the host alone would not notice a change
        // that reached both sides.
        const int pages = g.GetPageCount();
        const int width = g.GetCurrentPage()->GetWidth(true);
        const int height = g.GetCurrentPage()->GetHeight(true);

        c.act(g);
        // Two Fences, one each way: the first lets whatever the participant sent reach the host,
        // the second lets the host's answer to it come back.
        ASSERT_TRUE(Fence(g, h)) << c.what;
        ASSERT_TRUE(Fence(h, g)) << c.what;
        EXPECT_EQ(pages, g.GetPageCount()) << c.what;
        EXPECT_EQ(width, g.GetCurrentPage()->GetWidth(true)) << c.what;
        EXPECT_EQ(height, g.GetCurrentPage()->GetHeight(true)) << c.what;
        EXPECT_EQ(PagesOf(g), PagesOf(h)) << c.what;
        // guest->host is a member of the participant's own support object and has nothing to do
        // with the host of the meeting.
        EXPECT_TRUE(guest->host.asked.empty()) << c.what;
        auto late = Join(meeting, u"Lena");
        ASSERT_TRUE(Fence(h, *late->doc)) << c.what;
        EXPECT_EQ(PagesOf(*late->doc), PagesOf(h)) << c.what << ": the late joiner";
    }
}

TEST_F(PageChangesReachOthers, TheParticipantAndALateJoinerFollowTheHostToPagesTakenFromAFile)
{
    // Pages a file brings (a template added as a new page, a document merged or imported) show
    // on the host at once; the participants, who follow the host's pages and cannot turn them
    // themselves, and a late joiner show the same page.
    struct SCase {
        const char* what;
        const char* file;
        std::function<void(CWBDoc& host, const CString& file)> add;
    };
    // The first two cases make the same call and differ only in the file's extension. The third
    // goes through ImportFile, which reports whether it worked.
    const SCase cases[] = {
        { "a template added as a new page", "class.tsb",
            [](CWBDoc& host, const CString& file) { host.Import().MergeFiles({ file }); } },
        { "a document merged as new pages", "merged.wbd",
            [](CWBDoc& host, const CString& file) { host.Import().MergeFiles({ file }); } },
        { "pages imported from a document", "imported.wbd",
            [](CWBDoc& host, const CString& file) { ASSERT_TRUE(host.Import().ImportFile(file, 0, 1)); } },
    };
    for (const SCase& c : cases) {
        SDocParticipant maker(1, u"Maker");
        maker.doc->SetBoardRect(kBoard);
        maker.doc->AppendNewPage();
        // One stroke on each of the two pages, in different colours and places, so pages that
        // arrive in the wrong order show in the text.
        DrawStroke(*maker.doc, 0, CWBDoc::kStrokeMouse, 0x00FF00, 40, 40, 6);
        DrawStroke(*maker.doc, 1, CWBDoc::kStrokeMouse, 0x0000FF, 80, 60, 6);
        const CString file(m_folder.filePath(c.file).toStdU16String());
        ASSERT_TRUE(maker.doc->SavePagesToFile(file, nullptr, false, true)) << c.what;

        const std::u16string meeting = u"From a file " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
        auto host = Host(meeting, [](CWBDoc& h) { h.AppendNewPage(); });
        CWBDoc& h = *host->doc;
        // Puts the host on its first page whatever AppendNewPage left showing, so the start is the
        // same in each case.
        h.GoToPage(0, false, true, false);
        auto guest = Join(meeting, u"Gero");
        ASSERT_TRUE(Fence(h, *guest->doc)) << c.what;
        const int before = h.GetCurrentPageId();
        ASSERT_EQ(before, guest->doc->GetCurrentPageId()) << c.what;

        c.add(h, file);
        // If the host had stayed where it was, the participant would match it without having
        // followed anything.
        ASSERT_NE(before, h.GetCurrentPageId()) << c.what << ": the host shows no new page";
        ASSERT_TRUE(Fence(h, *guest->doc)) << c.what;
        EXPECT_EQ(PagesOf(*guest->doc), PagesOf(h)) << c.what;
        EXPECT_EQ(h.GetCurrentPageId(), guest->doc->GetCurrentPageId()) << c.what;
        auto late = Join(meeting, u"Lena");
        ASSERT_TRUE(Fence(h, *late->doc)) << c.what;
        EXPECT_EQ(h.GetCurrentPageId(), late->doc->GetCurrentPageId()) << c.what << ": the late joiner";
    }
}

TEST_F(PageChangesReachOthers, APrivateGroupWhoseMembersAreGoneStaysHomeWhenItsPageIsCopied)
{
    // A linked group emptied by a delete, then its page copied whole while the meeting runs: the
    // copy goes to the others, and to a late joiner again, without a group of the private layer.
    struct SRoad {
        const char* what;
        std::function<bool(CWBDoc&)> copy;
    } roads[] = {
        { "the page duplicated", [](CWBDoc& d) { return d.DuplicateCurrentPage(); } },
        { "the page copied and pasted from the page list",
            [](CWBDoc& d) { return d.PageList().CopyPages({ 1 }) && d.PageList().PastePages(1); } },
        { "the page cut and pasted from the page list",
            [](CWBDoc& d) {
                // A second page is added first, so the cut does not take the document's only page.
                d.AppendNewPage();
                return d.PageList().CutPages({ 1 }) && d.PageList().PastePages(1);
            } },
    };
    const CString link(u"http://example.org/gone");
    // Counts the groups that carry the link over all pages, from the pages' group maps and not
    // from their objects, so a group without any members left is counted too. The master page is
    // not added here.
    const auto linked = [&](CWBDoc& doc) {
        int groups = 0;
        for (const CPage* page : doc.GetAllPages())
            for (const auto& [group, text] : page->GetGroupMap().GetTexts())
                groups += text == link;
        return groups;
    };
    for (const SRoad& road : roads) {
        // The shared layer is the counterpart to the private one: there the participants must have
        // as many linked groups as the host, here none. Three ways of copying on two layers make
        // six meetings.
        for (const int layer : { CLayerList::kDefaultLayer, CLayerList::kPrivateLayer }) {
            const std::string what = std::string(road.what) + (layer == CLayerList::kPrivateLayer ? ", private" : "");
            const auto before = [&](CWBDoc& host) {
                CPage* page = host.GetPageByNumber(1);
                std::vector<CWBObject*> shapes;
                // Three rectangles of 100 by 50 side by side, from 100 to 200, 300 to 400 and 500
                // to 600.
                for (int x : { 100, 300, 500 }) {
                    SShapeStyle style;
                    style.kind = SShapeStyle::kRectangle;
                    auto* shape = new CWBShape(host.NewObjectId(), x, 100, style);
                    shape->SetStartPoint(x, 100);
                    shape->SetEndPoint(x + 100, 150);
                    // Comes after both end points are set, since the rectangle is worked out from
                    // them.
                    shape->UpdateRectFromEndpoints();
                    // The third stays on the shared layer: the page has something to copy.
                    shape->SetLayerId(x == 500 ? CLayerList::kDefaultLayer : layer);
                    page->AddObject(shape, false, 0, -1);
                    shapes.push_back(shape);
                }
                page->SetGroupHyperlink(page->GroupObjects({ shapes[0], shapes[1] }, 0), link, false);
                // The ids are read before the delete, and the two pointers are not used after it.
                // The first argument of DeleteObjects must match the length of this array.
                const uint32_t gone[] = { shapes[0]->GetObjectId(), shapes[1]->GetObjectId() };
                page->DeleteObjects(2, gone, false);
            };
            const std::u16string meeting = u"Copies " + kavro::Utf8ToUtf16(std::to_string(++m_meetings));
            auto host = Host(meeting, before);
            CWBDoc& h = *host->doc;
            auto guest = Join(meeting, u"Gero");
            ASSERT_TRUE(Fence(h, *guest->doc)) << what;
            ASSERT_TRUE(road.copy(h)) << what;
            ASSERT_TRUE(Fence(h, *guest->doc)) << what;
            auto late = Join(meeting, u"Lena");
            ASSERT_TRUE(Fence(h, *late->doc)) << what;
            if (layer == CLayerList::kDefaultLayer) {
                EXPECT_EQ(linked(*guest->doc), linked(h)) << what << ": a shared group's link goes with its page";
                EXPECT_EQ(linked(*late->doc), linked(h)) << what << ": the late joiner";
                continue;
            }
            // An expected count of 0 and not the host's own, since the host may still have the
            // emptied private group on its pages.
            EXPECT_EQ(linked(*guest->doc), 0) << what;
            EXPECT_EQ(linked(*late->doc), 0) << what << ": the late joiner";
        }
    }
}

} // namespace
