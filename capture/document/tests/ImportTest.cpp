// Import, merge and templates: pages of other files at several versions join the document under
// new ids with their links and groups; templates land on a page; a refused, cancelled or failed
// import leaves the document as it was.

#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/ImportDialogs.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <set>

using namespace doc_test;

namespace {

// Replaces the import dialogs with preset answers and notes what was asked. The notes pile up over
// a test, so a loop that counts them has to clear them before each case.
class CFakeImportDialogs : public IImportDialogs {
public:
    // An empty file plays the cancelled dialog. The filter is noted before that is decided, so a
    // test can read it without importing anything.
    bool ChooseImportFile(const CString& filter, CString& path) override
    {
        shownFilter = filter;
        path = file;
        return !file.IsEmpty();
    }
    // The choice is filled in even when accept is false, so a cancelled import has to go by the
    // returned value and not by the choice.
    bool ChooseImportPages(
        const CString&, int filePageCount, int documentPageCount, int currentPage, SImportChoice& choice) override
    {
        asked.push_back({ filePageCount, documentPageCount, currentPage });
        choice = answer;
        return accept;
    }
    int AskYesNoCancel(unsigned id, const CString&) override
    {
        questions.push_back(id);
        return reply;
    }
    void Beep() override { ++beeps; }

    CString file;
    CString shownFilter;
    // Read as first page, last page, target page and whether to go after the target: { 2, 3, 1,
    // true } puts pages 2 to 3 after page 1, and false puts them before it.
    SImportChoice answer;
    bool accept = true;
    int reply = kYes;
    int beeps = 0;
    std::vector<unsigned> questions;
    // One entry for each page dialog, as pages in the file, pages in the document and the current
    // page. An empty list proves that the dialog did not come up.
    std::vector<std::array<int, 3>> asked;
};

// Writes the header byte by byte, so a test can pick a version that saving a document would not
// give it. It stops before the page count; the caller appends the rest in the layout of that
// version.
LE OldHeader(uint16_t version)
{
    LE le;
    le.u16(version).text("KavroMeetingFile\r\n");
    le.text("Original Creator: Tavrin (Linux) ver 1.0.0.0\r\n")
        .text("Last Modified By: Tavrin (Linux) ver 1.2.0.0\r\n");
    // The 1024 is the board width that a page stored with width 0 takes on loading.
    le.u16(4).i32(1024).i32(768).u16(2).i32(1700000000).i32(5000);
    return le;
}

// An empty page record of versions 515 to 770.
void OldPage(LE& le, bool firstOfClass, int32_t pageId, int32_t width)
{
    // The archive spells out a class name once and afterwards refers to it by index: 0x8001 is the
    // class flag 0x8000 with index 1. That holds only while CPage is the first class in the file,
    // so firstOfClass must be true for the first page and false for later ones.
    if (firstOfClass)
        le.cls("CPage");
    else
        le.u16(0x8001);
    le.u16(0).i32(pageId).u32(1700000100).i32(0).i32(width).i32(600).i32(0);
}

// Gives each test a document of user 3 with one page, fake dialogs and a temporary folder. Source
// files are made by user 7, so an id taken over unchanged from a file shows up as foreign.
class ImportTest : public ::testing::Test {
protected:
    ImportTest()
        : doc(&host)
    {
        // The installed dialogs are global state that points into this fixture, so the destructor
        // has to take them out again before the member is gone.
        IImportDialogs::Install(&dialogs);
        doc.OnNewDocument();
        // The user id becomes part of new ids: the upper 16 bits of an object id and the lower 16
        // bits of a page id, which is how the tests recognise ids given out here.
        doc.OnUserIdAssigned(3);
    }
    ~ImportTest() override { IImportDialogs::Install(nullptr); }

    // The id is drawn from owner, so page has to be a page of that same document. The stroke is
    // returned so that a test can add a link or a group to it.
    static CWBMouseStroke* AddStroke(CWBDoc& owner, CPage* page, uint32_t colour)
    {
        auto* stroke = new CWBMouseStroke(owner.NewObjectId(), 5, colour, 10, 10);
        stroke->AddPoint(40, 30);
        page->GetObjects().Add(stroke);
        return stroke;
    }
    // The cast is unchecked: the object at index must exist and be a stroke. A page with a
    // background or without objects cannot be read this way.
    static uint32_t ColourOf(const CPage* page, int index = 0)
    {
        return static_cast<const CWBStroke*>(page->GetObjects().GetAt(index))->GetColour();
    }
    // A file of n pages whose page i holds one stroke of colour 100 + i.
    std::string WriteSource(const std::string& name, int n)
    {
        // The source gets a host of its own, so whatever it reports stays out of host.messages,
        // which the tests count.
        CFakeHost otherHost;
        CRecordingDoc source(&otherHost);
        source.OnNewDocument();
        source.OnUserIdAssigned(7);
        for (int i = 1; i <= n; ++i) {
            if (i > 1)
                source.AppendNewPage();
            // Relies on AppendNewPage making the new page current. Colours from 101 up cannot be
            // mixed up with the 1, 2, 3 of ThreePages.
            AddStroke(source, source.GetCurrentPage(), 100 + i);
        }
        const std::string path = dir.File(name);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(source.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));
        return path;
    }
    // The document at three pages of colours 1, 2, 3, showing page 2, unmodified.
    void ThreePages()
    {
        AddStroke(doc, doc.GetCurrentPage(), 1);
        doc.AppendNewPage();
        AddStroke(doc, doc.GetCurrentPage(), 2);
        doc.AppendNewPage();
        AddStroke(doc, doc.GetCurrentPage(), 3);
        // GoToPage counts from 0, so 1 shows page 2, while GetPageByNumber and
        // GetCurrentPageNumber count from 1.
        doc.GoToPage(1, true, false, false);
        // Comes last, as building the pages is an edit too; afterwards IsModified tells only of
        // the import.
        doc.SetModifiedFlag(false);
    }
    // Reads the first object of each page in order, so the list shows at once which pages there
    // are and where they stand. Every page needs a stroke first.
    std::vector<uint32_t> Colours() const
    {
        std::vector<uint32_t> colours;
        for (int i = 1; i <= doc.GetPageCount(); ++i)
            colours.push_back(ColourOf(doc.GetPageByNumber(i)));
        return colours;
    }

    // The order matters: members are destroyed from the last to the first, so doc goes while the
    // host it points to still lives.
    CTempDir dir;
    CFakeHost host;
    CFakeImportDialogs dialogs;
    CRecordingDoc doc;
};

TEST_F(ImportTest, ChosenPagesGoAfterTheTargetUnderFreshIdsAndAreShown)
{
    ThreePages();
    const std::string path = WriteSource("five.wbd", 5);
    dialogs.answer = { 2, 3, 1, true }; // pages 2..3 after page 1
    ASSERT_TRUE(doc.Import().ImportFile(CString::FromUtf8(path), -1, -1));

    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Five pages in the file, three in the document, page 2 shown.
    EXPECT_EQ(dialogs.asked[0], (std::array<int, 3> { 5, 3, 2 }));
    EXPECT_EQ(Colours(), (std::vector<uint32_t> { 1, 102, 103, 2, 3 }));
    // Page 2 was shown before as well, but that page now stands at 4; the number 2 means that the
    // view went to the first imported page.
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    EXPECT_TRUE(doc.IsModified());
    std::set<int> ids;
    for (int i = 1; i <= doc.GetPageCount(); ++i) {
        const CPage* page = doc.GetPageByNumber(i);
        if (i == 2 || i == 3) {
            EXPECT_EQ(page->GetPageId() & 0xFFFF, 3) << i; // the own user's
        }
        EXPECT_EQ(page->GetDocument(), &doc);
        ids.insert(page->GetPageId());
    }
    // The set drops repeated ids, so five entries for five pages mean that no two pages share one.
    EXPECT_EQ(ids.size(), 5u);
    // Imported objects carry ids of this document's user.
    EXPECT_EQ(doc.GetPageByNumber(2)->GetObjects().GetAt(0)->GetObjectId() >> 16, 3u);
}

TEST_F(ImportTest, RefusedCancelledOrFailedImportChangesNothing)
{
    ThreePages();
    const std::string good = WriteSource("good.wbd", 2);
    Bytes truncated = ReadBytes(good);
    // The cut is at the end, so header and first page still read well and the failure comes only
    // after the page choice, when pages are already being loaded.
    truncated.resize(truncated.size() - 30);
    WriteBytes(dir.File("truncated.wbd"), truncated);
    WriteBytes(dir.File("garbage.wbd"), Bytes(64, 0x41));
    // One above 783, the newest version the test expects to load.
    LE newer = OldHeader(784);
    newer.i32(0).u16(1).u16(0);
    WriteBytes(dir.File("newer.wbd"), newer.bytes);
    // A version that loads but a page count of 0, so the missing pages are the only reason to
    // refuse it.
    LE empty = OldHeader(783);
    empty.i32(0).u16(0).u16(0);
    WriteBytes(dir.File("empty.wbd"), empty.bytes);
    // The content is a good meeting file, so the refusal can only come from the extension.
    WriteBytes(dir.File("picture.png"), ReadBytes(good));

    const struct {
        const char* file;
        bool accept;
        unsigned message;
    } cases[] = {
        { "good.wbd", false, 0 }, // the page choice cancelled
        { "missing.wbd", true, 11257 },
        { "garbage.wbd", true, 11257 },
        { "truncated.wbd", true, 11259 },
        { "newer.wbd", true, 32984 },
        { "empty.wbd", true, 32985 },
        { "picture.png", true, 0 },
    };
    for (const auto& c : cases) {
        host.messages.clear();
        doc.hints.clear();
        dialogs.accept = c.accept;
        // A valid choice in every case: if a refusal failed to stop the import, two pages would
        // turn up before page 1.
        dialogs.answer = { 1, 2, 1, false };
        EXPECT_FALSE(doc.Import().ImportFile(dir.Path(c.file), -1, -1)) << c.file;
        EXPECT_EQ(Colours(), (std::vector<uint32_t> { 1, 2, 3 })) << c.file;
        EXPECT_FALSE(doc.IsModified()) << c.file;
        EXPECT_EQ(doc.GetCurrentPageNumber(), 2) << c.file;
        EXPECT_TRUE(doc.hints.empty()) << c.file;
        if (c.message) {
            ASSERT_EQ(host.messages.size(), 1u) << c.file;
            EXPECT_EQ(host.messages[0].first, c.message) << c.file;
        } else {
            EXPECT_TRUE(host.messages.empty()) << c.file;
        }
    }
    // One beep over all seven cases: the picture is refused by sound alone, and the others make
    // none.
    EXPECT_EQ(dialogs.beeps, 1); // the picture
    // The load version lives outside the document. Reading the 784 file or breaking off halfway
    // must not leave another value behind for the next load.
    EXPECT_EQ(DocumentLoadVersion, 783);
}

TEST_F(ImportTest, LinksBetweenImportedPagesFollowTheirNewIds)
{
    CFakeHost otherHost;
    CRecordingDoc source(&otherHost);
    source.OnNewDocument();
    source.OnUserIdAssigned(7);
    source.AppendNewPage();
    const int secondId = source.GetPageByNumber(2)->GetPageId();
    AddStroke(source, source.GetPageByNumber(1), 5)->SetHyperlink(MakeGoToPageLink(secondId));
    // No page of the source has this id, so there is nothing to translate the link to.
    AddStroke(source, source.GetPageByNumber(2), 6)->SetHyperlink(u"gotopage://424242");
    const std::string path = dir.File("links.wbd");
    ASSERT_TRUE(source.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));

    ASSERT_TRUE(doc.Import().ImportFile(CString::FromUtf8(path), 0, 1));
    ASSERT_EQ(doc.GetPageCount(), 3);
    const CPage* first = doc.GetPageByNumber(1);
    const CPage* second = doc.GetPageByNumber(2);
    EXPECT_EQ(first->GetObjects().GetAt(0)->GetHyperlink(), MakeGoToPageLink(second->GetPageId()));
    // Without this the check above could pass with the link left as it was, since an unchanged id
    // would match too.
    EXPECT_NE(second->GetPageId(), secondId);
    // A link whose target did not come along keeps its text.
    EXPECT_EQ(second->GetObjects().GetAt(0)->GetHyperlink(), CString(u"gotopage://424242"));
}

TEST_F(ImportTest, MergePutsADocumentFirstAndATemplateAfterTheCurrentPage)
{
    ThreePages();
    // Two pages, of which the merge takes only the first: 102 does not appear in the result.
    const std::string wbd = WriteSource("one.wbd", 2);
    const std::string tsb = WriteSource("one.tsb", 1);
    // Step by step: 1, 2, 3 becomes 101, 1, 2, 3 with page 1 shown, and the template then goes in
    // as page 2.
    doc.Import().MergeFiles({ CString::FromUtf8(wbd), CString::FromUtf8(tsb) });
    // The document's first page at index 0; then, with page 1 shown, the template after it.
    EXPECT_EQ(Colours(), (std::vector<uint32_t> { 101, 101, 1, 2, 3 }));
    EXPECT_EQ(doc.GetCurrentPageNumber(), 2);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ImportTest, EachImportedFileIsOneUndoStepThatRedoBringsBackAsTheSamePages)
{
    ThreePages();
    const std::string two = WriteSource("two.wbd", 3);
    dialogs.answer = { 2, 3, 1, true }; // pages 2..3 after page 1
    ASSERT_TRUE(doc.Import().ImportFile(CString::FromUtf8(two), -1, -1));
    const std::string one = WriteSource("one.tsb", 1);
    ASSERT_TRUE(doc.Import().ImportFile(CString::FromUtf8(one), 0, 0)); // after the shown page 2
    // The template splits the older import's pair 102, 103. Undoing the newest first brings the
    // pair together again before the older step takes both away.
    const std::vector<uint32_t> imported { 1, 102, 101, 103, 2, 3 };
    ASSERT_EQ(Colours(), imported);
    std::vector<int> ids;
    for (int i = 1; i <= doc.GetPageCount(); ++i)
        ids.push_back(doc.GetPageByNumber(i)->GetPageId());

    // The newer import first, then the older one whole.
    ASSERT_TRUE(doc.PageList().CanUndoStep());
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(Colours(), (std::vector<uint32_t> { 1, 102, 103, 2, 3 }));
    ASSERT_TRUE(doc.PageList().UndoStep());
    EXPECT_EQ(Colours(), (std::vector<uint32_t> { 1, 2, 3 }));

    ASSERT_TRUE(doc.PageList().RedoStep());
    ASSERT_TRUE(doc.PageList().RedoStep());
    EXPECT_EQ(Colours(), imported);
    // Links name pages by id, so a redo that made new ids would leave links to these pages without
    // a target.
    for (int i = 1; i <= doc.GetPageCount(); ++i)
        EXPECT_EQ(doc.GetPageByNumber(i)->GetPageId(), ids[size_t(i - 1)]) << i;
}

TEST_F(ImportTest, FilesOfOlderVersionsImport)
{
    const struct {
        uint16_t version;
        bool reserved;
    } cases[] = { { 515, false }, { 515, true }, { 770, false } };
    for (const auto& c : cases) {
        LE le = OldHeader(c.version);
        // Version 515 comes in two layouts. After the header one gives the count 2 at once, the
        // other gives 0, 0 and then 2, so a first count of 0 tells the reader that four bytes come
        // before the real one.
        if (c.version > 515 || c.reserved)
            le.i32(0); // at 515 its first half reads as a count of 0
        le.u16(2);
        OldPage(le, true, 10, 800);
        OldPage(le, false, 11, 0); // no size: the file's board size
        le.text("v0.0\n");
        WriteBytes(dir.File("old.wbd"), le.bytes);
        // A new document for each case, so the count is always its own page plus the two imported
        // ones.
        CFakeHost h;
        CRecordingDoc target(&h);
        target.OnNewDocument();
        ASSERT_TRUE(target.Import().ImportFile(dir.Path("old.wbd"), 0, 1)) << c.version;
        ASSERT_EQ(target.GetPageCount(), 3);
        EXPECT_EQ(target.GetPageByNumber(1)->GetWidth(false), 800);
        EXPECT_EQ(target.GetPageByNumber(2)->GetWidth(false), 1024);
    }
}

TEST_F(ImportTest, TemplateObjectsLandOnThePageWithNewIdsAndGroups)
{
    CFakeHost otherHost;
    CRecordingDoc source(&otherHost);
    source.OnNewDocument();
    source.OnUserIdAssigned(7);
    CPage* sourcePage = source.GetCurrentPage();
    CWBMouseStroke* a = AddStroke(source, sourcePage, 11);
    CWBMouseStroke* b = AddStroke(source, sourcePage, 12);
    // The number is only valid within the source page; both strokes share it so that the test can
    // see the group stay together under another number.
    a->SetGroupId(500);
    b->SetGroupId(500);
    sourcePage->GetGroupMap().SetParent(500, 0);
    sourcePage->GetGroupMap().SetGroupText(500, u"group link");
    const std::string path = dir.File("t.tsb");
    ASSERT_TRUE(source.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));

    // Takes index 0 on the page, so the template's strokes are found at 1 and 2.
    AddStroke(doc, doc.GetCurrentPage(), 1);
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.Import().InsertTemplate(CString::FromUtf8(path), -1));
    CPage* page = doc.GetCurrentPage();
    ASSERT_EQ(page->GetObjectCount(), 3);
    // The objects join the current page; a template inserted this way adds no page, unlike one
    // that goes through ImportFile.
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_TRUE(doc.IsModified());
    const CWBObject* placedA = page->GetObjects().GetAt(1);
    const CWBObject* placedB = page->GetObjects().GetAt(2);
    EXPECT_EQ(placedA->GetObjectId() >> 16, 3u);
    EXPECT_NE(placedA->GetObjectId(), placedB->GetObjectId());
    // The three group checks belong together: both strokes share one group, it is not the source's
    // 500, and the page's group map knows it along with its text.
    EXPECT_EQ(placedA->GetGroupId(), placedB->GetGroupId());
    EXPECT_NE(placedA->GetGroupId(), 500);
    EXPECT_TRUE(page->GetGroupMap().IsGroup(placedA->GetGroupId()));
    EXPECT_EQ(page->GetGroupMap().GetGroupText(placedA->GetGroupId()), CString(u"group link"));
    EXPECT_EQ(placedA->GetLayerId(), page->GetActiveLayerId());

    // One undo step takes the whole template away.
    EXPECT_TRUE(page->Undo());
    EXPECT_EQ(page->GetObjectCount(), 1);

    // A page whose active layer is locked takes nothing.
    page->SetLayerLocked(page->GetActiveLayerId(), true);
    // The refusal is told by the return value, and the count of 1 shows that nothing was placed
    // before the lock was noticed.
    EXPECT_FALSE(doc.Import().InsertTemplate(CString::FromUtf8(path), -1));
    EXPECT_EQ(page->GetObjectCount(), 1);
}

TEST_F(ImportTest, ATemplateOfAnotherPageSizeAsksUnderItsOwnCaptionWhetherThePageTakesItsSize)
{
    CFakeHost otherHost;
    CRecordingDoc source(&otherHost);
    source.OnNewDocument();
    AddStroke(source, source.GetCurrentPage(), 11);
    source.GetCurrentPage()->SetPageSize(800, 600);
    const std::string path = dir.File("small.tsb");
    ASSERT_TRUE(source.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));

    // No comes first on purpose: after a yes the page is 800 wide, and a further round would find
    // no mismatch to ask about.
    for (const bool yes : { false, true }) {
        host.answer = yes;
        host.questions.clear();
        host.captions.clear();
        CPage* page = doc.GetCurrentPage();
        const int widthBefore = page->GetWidth(true);
        ASSERT_NE(widthBefore, 800);
        // Succeeds with either answer, as the question decides only the page size and not whether
        // the objects are placed.
        ASSERT_TRUE(doc.Import().InsertTemplate(CString::FromUtf8(path), -1));
        EXPECT_EQ(host.questions, std::vector<unsigned> { 2066 });
        EXPECT_EQ(host.captions, std::vector<CString> { CString(u"Template Size Mismatch") });
        EXPECT_EQ(page->GetWidth(true), yes ? 800 : widthBefore) << yes;
        if (!yes)
            continue;
        EXPECT_EQ(page->GetHeight(true), 600);
    }
}

TEST_F(ImportTest, TemplateBackgroundReplacesTheCurrentOneOnlyWhenAskedTo)
{
    CFakeHost otherHost;
    CRecordingDoc source(&otherHost);
    source.OnNewDocument();
    SWBBackgroundProps green;
    green.fillOn = true;
    green.fillColour = 0x00FF00;
    source.GetCurrentPage()->SetBackgroundPicture(nullptr, green, true);
    AddStroke(source, source.GetCurrentPage(), 9);
    const std::string path = dir.File("bg.tsb");
    ASSERT_TRUE(source.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));

    const struct {
        int reply;
        bool placed;
        // Yes takes the template's green and its stroke, no takes the stroke and keeps the blue,
        // and cancel takes neither.
        uint32_t colour;
    } cases[] = { { IImportDialogs::kYes, true, 0x00FF00 }, { IImportDialogs::kNo, true, 0x0000FF },
        { IImportDialogs::kCancel, false, 0x0000FF } };
    for (const auto& c : cases) {
        // A new document each time, since a yes replaces the blue background that the next case
        // starts from.
        CFakeHost h;
        CRecordingDoc target(&h);
        target.OnNewDocument();
        SWBBackgroundProps blue;
        blue.fillOn = true;
        blue.fillColour = 0x0000FF;
        CPage* page = target.GetCurrentPage();
        page->SetBackgroundPicture(nullptr, blue, true);
        dialogs.reply = c.reply;
        dialogs.questions.clear();
        EXPECT_EQ(target.Import().InsertTemplate(CString::FromUtf8(path), -1), c.placed) << c.reply;
        EXPECT_EQ(dialogs.questions, (std::vector<unsigned> { 32862 })) << c.reply;
        SWBBackgroundProps now;
        ASSERT_TRUE(page->GetBackgroundProps(now));
        EXPECT_EQ(now.fillColour, c.colour) << c.reply;
        // The background counts as an object: 1 is the blue background alone, 2 is a background
        // and the placed stroke.
        EXPECT_EQ(page->GetObjectCount(), c.placed ? 2 : 1) << c.reply;
    }
}

TEST_F(ImportTest, DroppedFilesAndTheMenuCommandGoThroughTheDialogs)
{
    const std::string path = WriteSource("drop.wbd", 3);
    dialogs.answer = { 1, 3, 1, false };
    EXPECT_TRUE(doc.OpenDroppedFiles({ CString::FromUtf8(path) }, -1));
    ASSERT_EQ(doc.GetPageCount(), 4); // before page 1
    // Pages are looked at singly because page 4 is the document's own empty page, where Colours()
    // would find no stroke to read.
    EXPECT_EQ(ColourOf(doc.GetPageByNumber(1)), 101u);
    EXPECT_EQ(ColourOf(doc.GetPageByNumber(3)), 103u);
    EXPECT_FALSE(doc.OpenDroppedFiles({ dir.Path("notes.txt") }, -1));

    dialogs.file = CString::FromUtf8(path);
    // Page 2 of the file after page 4, so colour 102 arrives as page 5.
    dialogs.answer = { 2, 2, 4, true };
    EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdImportMerge));
    EXPECT_EQ(doc.GetPageCount(), 5);
    EXPECT_EQ(ColourOf(doc.GetPageByNumber(5)), 102u);
    EXPECT_NE(dialogs.shownFilter.Find(u"*.WBD"), -1);
}

TEST_F(ImportTest, ADamagedFileSaysWhatIsWrongWithItAndAddsNothing)
{
    const std::string whole = WriteSource("whole.wbd", 3);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The class name is spelled out only at the first page record, so its position marks where the
    // header ends and the pages begin.
    const size_t firstPage = bytes.find("CPage");
    ASSERT_NE(firstPage, std::string::npos);
    // The stream is a temporary and closes at the end of its statement, so the file is complete on
    // disk before its path is returned.
    const auto write = [&](const std::string& name, std::string content) {
        std::ofstream(dir.File(name), std::ios::binary) << content;
        return dir.File(name);
    };
    std::string flipped = bytes;
    // Offset 4 is the last letter, which turns CPage into CPagX, a class name the archive does not
    // know.
    flipped[firstPage + 4] = 'X';
    struct Case {
        std::string file;
        const char* reason; // what the message says after the import's own words
        bool pagesAsked; // the damage lies beyond what is read before the pages are chosen
    };
    const Case cases[] = {
        { write("cut.wbd", bytes.substr(0, firstPage + 20)), "The file is damaged: it ends after", false },
        { write("flipped.wbd", flipped), "The file is damaged: what it holds at byte", false },
        { write("late.wbd", bytes.substr(0, bytes.size() - 30)), "The file is damaged: it ends after", true },
    };
    ThreePages();
    for (const Case& c : cases) {
        host.messages.clear();
        dialogs.asked.clear();
        dialogs.answer = { 1, 3, 1, true };
        EXPECT_FALSE(doc.Import().ImportFile(CString::FromUtf8(c.file), -1, -1)) << c.file;
        EXPECT_EQ(doc.GetPageCount(), 3) << c.file;
        // Damage in the first page is met before the dialog, so the user is not asked to choose
        // from a broken file; damage near the end shows only once the chosen pages are read.
        EXPECT_EQ(dialogs.asked.empty(), !c.pagesAsked) << c.file;
        ASSERT_EQ(host.messages.size(), 1u) << c.file;
        const std::string said = host.messages[0].second.ToUtf8();
        // Position 0 means that the message begins with the import's own words; the reason may
        // follow anywhere after them.
        EXPECT_EQ(said.find("Error importing the meeting"), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
}

TEST_F(ImportTest, TheImportDialogFirstShowsEveryDocumentTheImportTakes)
{
    // An empty path cancels the command, which is enough here, as the filter has been noted by
    // then.
    dialogs.file = CString();
    doc.ExecuteCommand(CWBDoc::kCmdImportMerge);
    // The entry the dialog starts with; its patterns are matched as the dialog does, case and all.
    const QString shown = QString::fromStdString(dialogs.shownFilter.ToUtf8()).section(QStringLiteral(";;"), 0, 0);
    // Cuts out what stands between the first pair of brackets: "Name (*.a *.b)" gives "*.a *.b".
    const QString patterns = shown.section(u'(', 1).section(u')', 0, 0);
    // The expression made from a wildcard covers the whole name and minds case, so LESSON.WBD is
    // listed only if the filter has an upper-case pattern too.
    const auto listed = [&](const QString& name) {
        for (const QString& pattern : patterns.split(u' ', Qt::SkipEmptyParts))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    for (const char* name : { "lesson.wbd", "LESSON.WBD", "old.qsa", "Old.QSA", "kept.qsax", "board.iwb" })
        EXPECT_TRUE(listed(QString::fromLatin1(name))) << name << " in " << shown.toStdString();
    // Rules out a first entry that passes the checks above merely by showing all files.
    EXPECT_FALSE(listed(QStringLiteral("notes.txt"))) << shown.toStdString();
}

} // namespace
