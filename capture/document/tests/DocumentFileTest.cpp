// The document file: round trips, the header and version rules, files of older versions, the
// partial page load, and what a failed save or a damaged file leaves behind.

#include "capture/document/DocFileHeader.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/VersionLine.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/RichTextEngine.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBText.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace doc_test;

namespace {

// Both lines start with an 18-character label and are 46 characters long with their line end. The
// offset sums of the tests below rest on that.
const std::string kCreatorLine = "Original Creator: Tavrin (Linux) ver 2.4.0.0\r\n";
const std::string kModifierLine = "Last Modified By: Tavrin (Linux) ver 2.5.1.7\r\n";

// The header of a hand-made file up to the reserved field.
LE Header(uint16_t version, uint16_t highestUser = 4, uint16_t ownUser = 2)
{
    // The order of these fields is the file's layout. The version word and the magic line take 2 +
    // 18 = 20 bytes, so the creator line starts at offset 20. The caller goes on with the reserved
    // field, where the version has one, then the page count and the pages.
    LE le;
    le.u16(version).text("KavroMeetingFile\r\n").text(kCreatorLine).text(kModifierLine);
    le.u16(highestUser) // highest meeting user id
        .i32(1024) // board width
        .i32(768) // board height
        .u16(ownUser) // own meeting user id
        .i32(1700000000) // creation time, seconds since 1970
        .i32(5000); // elapsed milliseconds
    return le;
}

// A page record as files of versions 515 to 770 hold it: no objects, then the page's fields.
void OldPage(LE& le, bool firstOfClass, int32_t pageId)
{
    // The first page of an archive has to bring the class definition, which takes index 1 in the
    // archive's table, and the page itself takes index 2. Later pages name the class by 0x8000 |
    // 1. A file whose first page used the short form would refer to a class not yet read.
    if (firstOfClass)
        le.cls("CPage");
    else
        le.u16(0x8001); // a new object of class 1, CPage
    // With a count of 0 no object records follow, so the page's own fields start right after this
    // word. A value other than 0 would make the reader take the page id for the start of an
    // object.
    le.u16(0) // object count
        .i32(pageId) // page id
        .u32(1700000100) // page time
        .i32(0) // time stamp
        .i32(800) // width
        .i32(600) // height
        .i32(0); // extra bytes
}

// Gives each test its own folder, host and document, the document already holding one empty page.
// Tests that check reading open the saved file in a second document, so that nothing left in this
// one can pass for data that was read.
class DocumentFileTest : public ::testing::Test {
protected:
    DocumentFileTest()
        : doc(&host)
    {
        doc.OnNewDocument();
    }

    // The loop starts at 1 because the start handed to the constructor counts as the first point.
    // With points = 5 it adds (3,3), (6,5), (9,7) and (12,9). The uneven steps in x and y make
    // swapped or shifted coordinates show. The returned pointer is for further changes such as a
    // hyperlink; the tests don't delete it.
    CWBMouseStroke* AddMouseStroke(CPage* page, int points, uint32_t colour)
    {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 5, colour, 0, 0);
        for (int i = 1; i < points; ++i)
            stroke->AddPoint(i * 3, i * 2 + 1);
        page->GetObjects().Add(stroke);
        return stroke;
    }

    // Three pages with strokes of each kind and a master page with one stroke.
    void Fill()
    {
        // The user id is set before the later pages and objects are made. It comes back as the low
        // word of the page ids once the file is opened: 3, 65539 and 131075 for pages 1 to 3.
        doc.OnUserIdAssigned(3);
        AddMouseStroke(doc.GetCurrentPage(), 5, 0x0000FF);
        doc.AppendNewPage();
        AddMouseStroke(doc.GetCurrentPage(), 3, 0x99FFFF00);
        auto* eraser = new CWBEraserStroke(doc.NewObjectId(), 20, 5, 5);
        eraser->AddPoint(50, 60);
        doc.GetCurrentPage()->GetObjects().Add(eraser);
        doc.AppendNewPage();
        auto* board = new CWBBoardStroke(doc.NewObjectId(), 2, 0x00FF00, 7, 8, CWBStroke::kPenGreen);
        board->AddPoint(70, 80);
        doc.GetCurrentPage()->GetObjects().Add(board);
        // While the master page is shown, GetCurrentPage returns it, so the next stroke lands
        // there. The second toggle goes back to the ordinary page, which tests that add to the
        // current page after Fill depend on.
        doc.ToggleMasterPage();
        AddMouseStroke(doc.GetCurrentPage(), 2, 0x808080);
        doc.ToggleMasterPage();
    }

    // Saves the whole document in the foreground: no page range, and false for a background save.
    // The check is an EXPECT because ASSERT macros work in void functions alone, so after a failed
    // save the test runs on with the path.
    std::string SaveTo(const std::string& name)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(doc.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));
        return path;
    }

    // Members are built in this order and destroyed in reverse. The document is given a pointer to
    // the host, so the host has to come before it and outlive it, and the folder goes last.
    CTempDir dir;
    CFakeHost host;
    CRecordingDoc doc;
};

// Compares two pages stroke by stroke. It suits pages made of strokes: an object of another kind
// fails the cast check. A failed ASSERT leaves this helper but not the test that called it, so the
// caller still compares its next page.
void ExpectSamePage(const CPage& a, const CPage& b)
{
    ASSERT_EQ(a.GetObjectCount(), b.GetObjectCount());
    EXPECT_EQ(a.GetWidth(false), b.GetWidth(false));
    EXPECT_EQ(a.GetHeight(false), b.GetHeight(false));
    for (int i = 0; i < a.GetObjectCount(); ++i) {
        const auto* sa = dynamic_cast<const CWBStroke*>(a.GetObjects().GetAt(i));
        const auto* sb = dynamic_cast<const CWBStroke*>(b.GetObjects().GetAt(i));
        ASSERT_TRUE(sa && sb);
        // Both pointers are of the base stroke type, so without this check an eraser read back as
        // a mouse stroke with the same points would pass.
        EXPECT_EQ(sa->GetRuntimeClass(), sb->GetRuntimeClass());
        EXPECT_EQ(sa->GetObjectId(), sb->GetObjectId());
        EXPECT_EQ(sa->GetColour(), sb->GetColour());
        EXPECT_EQ(sa->GetWidth(), sb->GetWidth());
        EXPECT_EQ(sa->GetPenKind(), sb->GetPenKind());
        // The sizes have to agree before the loop, since it indexes both arrays by the length of
        // the first.
        ASSERT_EQ(sa->GetSourcePoints().GetSize(), sb->GetSourcePoints().GetSize());
        for (int p = 0; p < sa->GetSourcePoints().GetSize(); ++p) {
            EXPECT_EQ(sa->GetSourcePoints()[p].x, sb->GetSourcePoints()[p].x);
            EXPECT_EQ(sa->GetSourcePoints()[p].y, sb->GetSourcePoints()[p].y);
        }
    }
}

TEST_F(DocumentFileTest, RoundTripKeepsPagesObjectsAndHeader)
{
    Fill();
    // A fixed time in place of the clock, so that the value read back can be compared exactly.
    doc.SetCreationTime(1700000000);
    const std::string path = SaveTo("three.wbd");
    EXPECT_FALSE(doc.IsModified());

    CFakeHost otherHost;
    CRecordingDoc other(&otherHost);
    other.OnNewDocument();
    ASSERT_TRUE(other.OnOpenDocument(CString::FromUtf8(path)))
        << (otherHost.messages.empty() ? "" : otherHost.messages[0].second.ToUtf8());
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(other.GetTitle(), u"three.wbd");
    EXPECT_EQ(other.GetBoardRect(), doc.GetBoardRect());
    EXPECT_EQ(other.GetCreationTime(), 1700000000);
    EXPECT_EQ(other.GetCreatorText(), doc.GetCreatorText());
    EXPECT_EQ(other.GetDocumentVersion(), 783);
    ASSERT_EQ(other.GetPageCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        // Pages are numbered again in order under the stored own user id.
        EXPECT_EQ(other.GetPageByNumber(n)->GetPageId(), ((n - 1) << 16) | 3);
        ExpectSamePage(*doc.GetPageByNumber(n), *other.GetPageByNumber(n));
    }
    ASSERT_NE(other.GetMasterPage(), nullptr);
    // The master page has the fixed id -32 and stays outside the page count, which is 3 above
    // although four pages were filled.
    EXPECT_EQ(other.GetMasterPage()->GetPageId(), -32);
    ExpectSamePage(*doc.GetMasterPage(), *other.GetMasterPage());
    // The own user id becomes the highest known + 1, and the counter goes on after the
    // highest counter of the stored own user.
    EXPECT_EQ(other.GetUserId(), other.GetHighestUserId() + 1);
    // The low 16 bits of an object id are the counter. Were it to start again at 1 after opening,
    // new objects could take ids that loaded ones already have. The call uses up an id of the
    // opened document.
    EXPECT_EQ(other.NewObjectId() & 0xFFFFu, doc.GetObjectCounter() + 1u);

    // Opening gives the document a new own user id, which its layers take on. Once that has
    // settled, saving and opening again gives the same bytes but for the elapsed time.
    const std::string second = dir.File("second.wbd");
    ASSERT_TRUE(other.SavePagesToFile(CString::FromUtf8(second), nullptr, false, true));
    std::vector<Bytes> saved;
    // Each cycle opens what the one before wrote and saves over it, so the two byte arrays
    // compared are the results of the second and third save of this file.
    for (int cycle = 0; cycle < 2; ++cycle) {
        CRecordingDoc reopened(&otherHost);
        ASSERT_TRUE(reopened.OnOpenDocument(CString::FromUtf8(second)));
        ASSERT_TRUE(reopened.SavePagesToFile(CString::FromUtf8(second), nullptr, false, true));
        saved.push_back(ReadBytes(second));
    }
    Bytes& a = saved[0];
    Bytes& b = saved[1];
    ASSERT_EQ(a.size(), b.size());
    // Adds up the fields before the elapsed time: 20 for version and magic, two lines of 46, then
    // highest user 2, board 4 + 4, own user 2 and creation time 4, which gives 128. The creator
    // line's length serves for both lines because their labels are equally long and both name the
    // same program version when this program writes them.
    const size_t elapsedAt = 20 + kCreatorLine.size() + kCreatorLine.size() + 2 + 4 + 4 + 2 + 4;
    std::memset(&a[elapsedAt], 0, 4);
    std::memset(&b[elapsedAt], 0, 4);
    EXPECT_EQ(a, b);
}

TEST_F(DocumentFileTest, GoToPageLinksFollowTheirPagesWhenOpened)
{
    // The document gives its pages new ids on opening, so a link that kept the old id would lead
    // nowhere. The test checks that links are rewritten along with the pages.
    Fill();
    // Ids that the numbering on opening does not give again, as after pages were deleted.
    doc.GetPageByNumber(2)->SetPageId(0x00070003);
    doc.GetPageByNumber(3)->SetPageId(0x00090003);
    // Ids are (number << 16) | user. 589827 is 0x00090003, the id just given to page 3, and that
    // page gets 131075 = 0x00020003 on opening. In the second case the text around the link is
    // dropped when it is rewritten. A link with an unknown id and a link of another scheme stay as
    // they are.
    const struct {
        int page;
        std::u16string link;
        std::u16string opened;
    } links[] = {
        { 1, u"gotopage://589827", u"gotopage://131075" }, // page 3
        { 2, u"see gotopage://458755 now", u"gotopage://65539" }, // page 2 itself
        { 3, u"gotopage://12345", u"gotopage://12345" }, // no such page
        { 3, u"http://example.org/gotopage", u"http://example.org/gotopage" },
    };
    std::vector<int> indexes;
    for (const auto& l : links) {
        // Taken before the stroke is added, so the count is the index the stroke will have. Page 3
        // gets two links, at indexes 1 and 2 behind its board stroke.
        indexes.push_back(doc.GetPageByNumber(l.page)->GetObjectCount());
        AddMouseStroke(doc.GetPageByNumber(l.page), 2, 0)->SetHyperlink(l.link.c_str());
    }
    const std::string path = SaveTo("links.wbd");

    CRecordingDoc other(&host);
    ASSERT_TRUE(other.OnOpenDocument(CString::FromUtf8(path)));
    for (size_t i = 0; i < std::size(links); ++i) {
        const CPage* page = other.GetPageByNumber(links[i].page);
        ASSERT_NE(page, nullptr);
        ASSERT_LT(indexes[i], page->GetObjectCount());
        const auto* object = static_cast<const CWBObject*>(page->GetObjects().GetAt(indexes[i]));
        EXPECT_EQ(object->GetHyperlink().str(), links[i].opened) << i;
    }
}

// -1 means that the scheme was not found, which is case-sensitive, and 0 that no digits follow it.
// Text before the scheme and after the digits is passed over, and a number too large for 32 bits
// stops at INT32_MAX.
TEST(GoToPageLink, ReadsTheLeadingNumberAfterTheScheme)
{
    const std::pair<const char16_t*, int32_t> cases[] = { { u"gotopage://42", 42 }, { u"x gotopage://7abc", 7 },
        { u"gotopage://", 0 }, { u"GOTOPAGE://3", -1 }, { u"", -1 }, { u"gotopage://99999999999", INT32_MAX } };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(ParseGoToPageLink(CString(text)), id) << CString(text).ToUtf8();
}

TEST_F(DocumentFileTest, FileFrameIsVersionMagicLinesAndTrailer)
{
    const Bytes bytes = ReadBytes(SaveTo("frame.wbd"));
    ASSERT_GT(bytes.size(), 40u);
    // The version is stored low byte first: 783 is 0x030F, so the file starts with 0F 03.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 783);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 20), "KavroMeetingFile\r\n");
    const std::string text(bytes.begin() + 20, bytes.begin() + 20 + static_cast<long>(kCreatorLine.size()));
    EXPECT_EQ(text, kCreatorLine);
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "v0.0\n");
}

TEST_F(DocumentFileTest, CreationTimesBeyond32BitsReadBack)
{
    // 4102444800 is above INT32_MAX. Its 32 bits, 0xF4865700, would read as -192522496 from a
    // signed field, so such a field alone can't carry it. The two negative times check that
    // telling large values apart does not cost the sign.
    for (int64_t time : { int64_t { 4102444800 }, int64_t { -5 }, int64_t { -2147483638 } /* 0x8000000A */ }) {
        doc.SetCreationTime(time);
        const std::string path = SaveTo("time.wbd");
        CRecordingDoc other(&host);
        ASSERT_TRUE(other.OnOpenDocument(CString::FromUtf8(path)));
        EXPECT_EQ(other.GetCreationTime(), time);
    }
}

TEST_F(DocumentFileTest, SavingARangeWritesOnlyTheExistingPagesOfIt)
{
    Fill();
    // Two more pages make five, so the range of 2 to 3 and 5 to 9 matches pages 2, 3 and 5. The
    // saved file holds three pages, not the seven the range names.
    doc.AppendNewPage();
    doc.AppendNewPage();
    const int third = doc.GetPageByNumber(3)->GetObjectCount();
    const std::string path = dir.File("range.wbd");
    CPageRange range(2, 3);
    range.Add(5, 9); // past the last page
    ASSERT_TRUE(doc.SavePagesToFile(CString::FromUtf8(path), &range, false, false));
    CRecordingDoc other(&host);
    ASSERT_TRUE(other.OnOpenDocument(CString::FromUtf8(path)));
    ASSERT_EQ(other.GetPageCount(), 3);
    // Page 2 of the new file is the old page 3. That page has one object and the old page 2 has
    // two, so a range that was off by one would show here.
    EXPECT_EQ(other.GetPageByNumber(2)->GetObjectCount(), third);
    // The range says nothing of the master page, which is written with the chosen pages all the
    // same.
    EXPECT_NE(other.GetMasterPage(), nullptr);
}

struct SOpenCase {
    const char* name;
    uint16_t version;
    const char* extension;
    unsigned message; // 0: opens
    // The version the document reports after opening, which can differ from the file's: a qsax
    // file of version 770 gives 783, a wbd file of the same version keeps 770. It is not looked at
    // when the file is refused.
    int documentVersion;
    bool modified;
};

// Joins the parameter to the fixture, so every case starts with a new document and an empty
// message list.
class DocumentOpenRules : public DocumentFileTest, public ::testing::WithParamInterface<SOpenCase> { };

// Builds a one-page file of the wanted version, saves it under the wanted extension and opens it.
// The bytes follow the rules of the reader: the master page word exists above version 770, and the
// page record has the current form from 783 on.
TEST_P(DocumentOpenRules, VersionAndExtensionDecide)
{
    const SOpenCase& c = GetParam();
    LE le = Header(c.version);
    le.i32(0); // reserved
    le.u16(1); // page count
    if (c.version > 770)
        le.u16(0); // no master page
    if (c.version >= 783) {
        // A current page record, taken from the writer.
        CMemFile memory;
        CPage page;
        // The page's writer takes its format from this global and not from an argument, so it is
        // set before the object is written and put back to -1 afterwards, so that it doesn't reach
        // later writes.
        DocumentStoreVersion = 783;
        {
            CArchive ar(&memory, CArchive::store);
            ar.WriteObject(&page);
            // Closing flushes the archive's buffer into the memory file. Detach, further down,
            // would otherwise miss bytes.
            ar.Close();
        }
        DocumentStoreVersion = -1;
        // The record comes from an archive of its own, so it starts with the full class
        // definition. That is what the first page of the file under construction needs, and it can
        // be appended unchanged.
        const Bytes record = memory.Detach();
        le.bytes.insert(le.bytes.end(), record.begin(), record.end());
    } else {
        OldPage(le, true, 77);
    }
    le.text("v0.0\n");
    const std::string path = dir.File(std::string("file.") + c.extension);
    WriteBytes(path, le.bytes);

    const bool opened = doc.OnOpenDocument(CString::FromUtf8(path));
    if (c.message) {
        EXPECT_FALSE(opened);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, c.message);
        // A refused file leaves the document with the one page it had from the fixture.
        EXPECT_EQ(doc.GetPageCount(), 1);
        return;
    }
    ASSERT_TRUE(opened) << (host.messages.empty() ? "" : host.messages[0].second.ToUtf8());
    EXPECT_EQ(DocumentLoadVersion, c.version);
    EXPECT_EQ(doc.GetDocumentVersion(), c.documentVersion);
    EXPECT_EQ(doc.IsModified(), c.modified);
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetBoardWidth(), 1024);
    // The header names 4 as the highest user and 2 as its own. The opened document takes the next
    // free id, 4 + 1 = 5, rather than the stored 2.
    EXPECT_EQ(doc.GetUserId(), 5);
    EXPECT_EQ(LastModifierVersion, (SProgramVersion { 2, 4, 1, 7 }));
    EXPECT_EQ(OriginalCreatorVersion, (SProgramVersion { 2, 4, 0, 0 }));
}

// A version above the current one is refused with message 32984 for wbd but opened for qsax and
// iwb. Files of version 770 count as modified under wbd and qsa but not under qsax. The upper-case
// IWB and QSA show that capitals are accepted. The last argument names each case; such names may
// hold letters, digits and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Files, DocumentOpenRules,
    ::testing::Values(SOpenCase { "current", 783, "wbd", 0, 783, false },
        SOpenCase { "currentTemplate", 783, "tsb", 0, 783, false },
        SOpenCase { "newerQsax", 800, "qsax", 0, 783, false }, SOpenCase { "newerIwb", 800, "IWB", 0, 783, false },
        SOpenCase { "newerWbd", 800, "wbd", 32984, 0, false }, SOpenCase { "old770", 770, "wbd", 0, 770, true },
        SOpenCase { "old770Qsa", 770, "QSA", 0, 770, true }, SOpenCase { "olderQsax", 770, "qsax", 0, 783, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentFileTest, Version515FilesOpenWithAndWithoutTheReservedField)
{
    // With the reserved field the page count comes four bytes later, behind two zero words;
    // without it the count comes first. Both layouts have to give the same two pages.
    for (bool reserved : { true, false }) {
        LE le = Header(515);
        if (reserved)
            le.i32(0); // reserved, not read at 515: its first half reads as a count of 0
        le.u16(2); // page count; no has-master-page word at 515
        OldPage(le, true, 10);
        OldPage(le, false, 11);
        le.text("v0.0\n");
        WriteBytes(dir.File("old.wbd"), le.bytes);
        CFakeHost h;
        CRecordingDoc old(&h);
        ASSERT_TRUE(old.OnOpenDocument(dir.Path("old.wbd"))) << reserved;
        ASSERT_EQ(old.GetPageCount(), 2);
        EXPECT_EQ(old.GetPageByNumber(1)->GetWidth(false), 800);
        // The stored id 11 is not kept: the second page becomes (1 << 16) | 2 = 65538, where the
        // low 2 is the own user id from the header.
        EXPECT_EQ(old.GetPageByNumber(2)->GetPageId(), (1 << 16) | 2);
        EXPECT_EQ(old.GetMasterPage(), nullptr);
        // A file of an older version counts as changed as soon as it is open.
        EXPECT_TRUE(old.IsModified());
    }
}

TEST_F(DocumentFileTest, OlderHeaderWithA32BitVersionOpens)
{
    LE le;
    le.text("Halvikplate\r\n").u32(770); // the older header: no creator lines
    le.u16(1).i32(640).i32(480).u16(0).i32(0).i32(0); // highest user, board, own user, time, elapsed
    le.i32(0); // reserved (read above 515)
    le.u16(1); // page count
    OldPage(le, true, 5);
    // The file ends with its page record, without the v0.0 trailer, and still opens. The reader
    // therefore does not insist on the trailer.
    WriteBytes(dir.File("old.tsb"), le.bytes);
    const CString creator = doc.GetCreatorText();
    ASSERT_TRUE(doc.OnOpenDocument(dir.Path("old.tsb")));
    EXPECT_EQ(doc.GetBoardWidth(), 640);
    // This header has no creator lines, so the document keeps the text it had and does not clear
    // it.
    EXPECT_EQ(doc.GetCreatorText(), creator); // left as it was
    EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST(DocFileHeader, HeaderNeedsSeventeenBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool hasHeader;
        uint32_t version;
    };
    // The magic line of 13 bytes and a 32-bit version make exactly 17 bytes, the smallest header
    // accepted. The version's four bytes all differ, so a wrong byte order would show.
    const Bytes older = LE().text("Halvikplate\r\n").u32(0x01020304).bytes;
    // This form takes 2 + 18 = 20 bytes. Cut to 19 it is longer than the minimum of 17 and is
    // still no header.
    const Bytes current = LE().u16(783).text("KavroMeetingFile\r\n").bytes;
    Bytes wrongMagic = current;
    wrongMagic[5] = 'x';
    const Case cases[] = {
        { "sixteen", Bytes(older.begin(), older.end() - 1), false, 0 },
        { "olderExact", older, true, 0x01020304 },
        { "current", current, true, 783 },
        { "currentShort", Bytes(current.begin(), current.end() - 1), false, 0 },
        { "wrongMagic", wrongMagic, false, 0 },
    };
    for (const Case& c : cases) {
        CMemFile file(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
        const SFileHeaderProbe probe = CheckFileHeader(&file);
        // The probe keeps two answers apart: whether there is a file and whether it starts with a
        // known header. A missing file pointer is the case where exists is false.
        EXPECT_TRUE(probe.exists) << c.name;
        EXPECT_EQ(probe.hasHeader, c.hasHeader) << c.name;
        EXPECT_EQ(probe.version, c.version) << c.name;
    }
    EXPECT_FALSE(CheckFileHeader(nullptr).exists);
}

TEST(DocFileHeader, CreatorLinesInTheirForms)
{
    struct Case {
        const char* name;
        std::string lines;
        const char16_t* creator;
        SProgramVersion modifier;
    };
    // The label may be doubled and is removed, and the creator text always ends in CR LF. If the
    // modifier line is empty or joined to the creator's, the creator's version is used. A modifier
    // line with text but no version gives zeros instead, as the last case shows. In the third case
    // the creator line ends at the carriage return with X kept, so " ver 1.2" is read as the
    // modifier line.
    const Case cases[] = {
        { "twoLines", "Original Creator: A ver 2.5.0.45\r\nLast Modified By: B ver 1.2 Build 34\r\n",
            u"A ver 2.5.0.45\r\n", { 1, 2, 0, 34 } },
        { "oneLine", "Original Creator: Original Creator: A ver 2.1.3 build 5Last Modified By: B\r\n",
            u"A ver 2.1.3 build 5\r\n", { 2, 1, 3, 5 } },
        // A carriage return ends the line and keeps the byte after it.
        { "carriageReturn", "Original Creator: A\rX ver 1.2\r\nLast Modified By: M\r\n", u"AX\r\n", { 1, 2, 0, 0 } },
        { "emptyModifier", "Original Creator: A ver 2.5.3\r\n\r\n", u"A ver 2.5.3\r\n", { 2, 5, 0, 0 } },
        { "lineFeedsOnly", "C ver 3.1.4.1\nLast Modified By: nothing\n", u"C ver 3.1.4.1\r\n", { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        LE le;
        // The zero word stands where the highest user id follows in a real file, so the archive
        // does not end with the last line.
        le.u16(783).text("KavroMeetingFile\r\n").text(c.lines).u16(0);
        CMemFile file(le.bytes.data(), static_cast<UINT>(le.bytes.size()));
        CArchive ar(&file, CArchive::load);
        CString creator;
        EXPECT_EQ(ReadDocFileHeader(ar, creator), 783u) << c.name;
        EXPECT_EQ(creator, c.creator) << c.name;
        // The creator text comes back through the argument, but the modifier's version and the
        // load version are left in globals. Each case overwrites what the one before set.
        EXPECT_EQ(LastModifierVersion, c.modifier) << c.name;
        EXPECT_EQ(DocumentLoadVersion, 783);
    }
}

TEST(DocFileHeader, OverlongHeaderLineIsRefused)
{
    LE le;
    // More than a million characters without a line end. The reader has to give up with an archive
    // exception and must not hand back a line.
    le.u16(783).text("KavroMeetingFile\r\n").text("Original Creator: ").text(std::string(1 << 20, 'a'));
    CMemFile file(le.bytes.data(), static_cast<UINT>(le.bytes.size()));
    CArchive ar(&file, CArchive::load);
    CString creator;
    EXPECT_THROW(ReadDocFileHeader(ar, creator), CArchiveException);
}

TEST(VersionLine, ParsesTheKnownForms)
{
    struct Case {
        const char16_t* text;
        SProgramVersion expected;
    };
    // A third number counts when a fourth number or a build follows it: 2.1.3 build 5 gives 2, 1,
    // 3, 5, but 2.5.3 alone gives 2, 5, 0, 0. A single number without a point gives zeros, as does
    // "version", because "ver" must stand alone. A number too large stops at INT_MAX while the
    // next one is still read.
    const Case cases[] = {
        { u"X ver 2.5.0.45\r\n", { 2, 5, 0, 45 } },
        { u"X ver 1.2 Build 34", { 1, 2, 0, 34 } },
        { u"X ver 2.1.3 build 5", { 2, 1, 3, 5 } },
        { u"X ver 2.5.3", { 2, 5, 0, 0 } },
        { u"X ver 7", { 0, 0, 0, 0 } },
        { u"X version 7.1", { 0, 0, 0, 0 } },
        { u"X ver 99999999999.1", { INT_MAX, 1, 0, 0 } },
        { u"X ver .", { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionLine(c.text), c.expected) << CString(c.text).ToUtf8();
}

TEST_F(DocumentFileTest, PartialPageLoadKeepsTheChosenPages)
{
    Fill();
    doc.AppendNewPage();
    doc.AppendNewPage();
    // The page list of a saved file: its bytes after the header's fixed fields.
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store);
        ASSERT_TRUE(doc.WriteDocument(ar, CPageRange(1, 5), false, false));
        // Flushes the archive's buffer, so that the whole document is in the memory file before it
        // is rewound and read.
        ar.Close();
    }
    memory.SeekToBegin();
    CArchive ar(&memory, CArchive::load);
    CString creator;
    // Leaves the archive just behind the modifier line, where the fixed fields begin.
    ReadDocFileHeader(ar, creator);
    // Highest user, board width and height, own user, creation time, elapsed time and the reserved
    // field, 24 bytes together. They have to be consumed exactly, or the page count would be read
    // from the middle of a field.
    BYTE fixed[2 + 4 + 4 + 2 + 4 + 4 + 4];
    ar.EnsureRead(fixed, sizeof fixed);
    const DWORD_PTR count = ar.ReadCount();
    WORD hasMaster = 0;
    ar >> hasMaster;
    CPageArray pages;
    // The 1 and 2 are counted from zero, so they choose pages 2 and 3 of the five. The pages
    // passed over still have to be read from the archive, because a later record can refer to a
    // class that an earlier one defined.
    pages.LoadPages(ar, count, 1, 2, hasMaster > 0);
    ASSERT_EQ(pages.GetSize(), 2);
    EXPECT_EQ(pages.GetAt(0)->GetObjectCount(), doc.GetPageByNumber(2)->GetObjectCount());
    EXPECT_EQ(pages.GetAt(1)->GetObjectCount(), doc.GetPageByNumber(3)->GetObjectCount());
    ASSERT_NE(pages.GetMasterPage(), nullptr);
    EXPECT_EQ(pages.GetMasterPage()->GetObjectCount(), 1);
}

TEST_F(DocumentFileTest, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    Fill();
    const std::string path = SaveTo("keep.wbd");
    const Bytes before = ReadBytes(path);
    AddMouseStroke(doc.GetCurrentPage(), 50, 0x123456);
    doc.SetModifiedFlag();

    // The write stops at the first byte, within the header, or in the middle of the file. The
    // budget is handed to the file object made for each save, so every round starts with the full
    // amount.
    for (long long budget : { 0LL, 100LL, static_cast<long long>(before.size()) / 2 }) {
        host.messages.clear();
        doc.failAfterBytes = budget;
        EXPECT_FALSE(doc.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true)) << budget;
        EXPECT_EQ(ReadBytes(path), before) << budget;
        // The folder holds the old file and nothing else, so the partly written file is gone too.
        EXPECT_EQ(dir.Entries(), std::vector<std::string> { "keep.wbd" }) << budget;
        // The changes are not on disk, so the document has to stay modified; otherwise it could be
        // closed without an offer to save.
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, 61698u);
    }
    doc.failAfterBytes = -1;
    // Without the limit the same save goes through. The failed attempts left the document and its
    // file in a usable state.
    EXPECT_TRUE(doc.SavePagesToFile(CString::FromUtf8(path), nullptr, false, true));
    EXPECT_NE(ReadBytes(path), before);
}

TEST_F(DocumentFileTest, InterruptedBackgroundSaveWritesNothing)
{
    Fill();
    const std::string path = SaveTo("recovery.wbd");
    const Bytes before = ReadBytes(path);
    AddMouseStroke(doc.GetCurrentPage(), 5, 1);
    doc.SetModifiedFlag();
    host.inputWaiting = true;
    // The third argument asks for a background save, which gives way when the host reports waiting
    // input. The old file, the folder and the modified flag then stay as they were.
    EXPECT_FALSE(doc.SavePagesToFile(CString::FromUtf8(path), nullptr, true, true));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(dir.Entries().size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsUserInterrupting()); // only during a background save
    host.inputWaiting = false;
    // The same call succeeds once no input waits, so an interrupted save can simply be tried
    // again.
    EXPECT_TRUE(doc.SavePagesToFile(CString::FromUtf8(path), nullptr, true, true));
}

TEST_F(DocumentFileTest, DamagedFilesLeaveTheDocumentAsItWas)
{
    Fill();
    const Bytes good = ReadBytes(SaveTo("good.wbd"));
    CFakeHost h;
    CRecordingDoc target(&h);
    target.OnNewDocument();
    // User id 9 and a second page set the target apart from a new document and from the good file,
    // which has three pages. A partial load or a reset would change one of the values checked
    // below.
    target.OnUserIdAssigned(9);
    target.AppendNewPage();
    const int secondId = target.GetPageByNumber(2)->GetPageId();
    const SProgramVersion modifierBefore = LastModifierVersion;

    // Every cut of the file short of its page list end is refused.
    const std::string path = dir.File("cut.wbd");
    // The 5 is the length of the trailer "v0.0\n": cuts within it leave the page list whole and
    // are not tested. The header's fields end at byte 136, so steps of one byte up to 200 cut at
    // each place in them and in the start of the page list. Steps of 97 sample the rest.
    for (size_t length = 0; length + 5 < good.size(); length += (length < 200 ? 1 : 97)) {
        WriteBytes(path, Bytes(good.begin(), good.begin() + static_cast<long>(length)));
        h.messages.clear();
        ASSERT_FALSE(target.OnOpenDocument(CString::FromUtf8(path))) << length;
        ASSERT_EQ(h.messages.size(), 1u);
        // 32981 is the message for a file without a known header, 61697 the one for contents that
        // can't be read. Which of them comes depends on where the cut falls.
        EXPECT_TRUE(h.messages[0].first == 61697u || h.messages[0].first == 32981u) << length;
        ASSERT_EQ(target.GetPageCount(), 2) << length;
        EXPECT_EQ(target.GetPageByNumber(2)->GetPageId(), secondId);
        EXPECT_EQ(target.GetUserId(), 9);
        EXPECT_EQ(LastModifierVersion, modifierBefore);
    }

    // A count of four billion pages is refused before anything is sized by it.
    LE le = Header(783);
    // A count that doesn't fit a word is stored as 0xFFFF followed by 32 bits. 0xFFFFFFF0 stands
    // for 4294967280 pages, and the file ends right after the master page word.
    le.i32(0).u16(0xFFFF).u32(0xFFFFFFF0).u16(0);
    WriteBytes(path, le.bytes);
    EXPECT_FALSE(target.OnOpenDocument(CString::FromUtf8(path)));
    EXPECT_EQ(target.GetPageCount(), 2);
}

TEST_F(DocumentFileTest, PagesThatReferToEachOtherAreRefused)
{
    LE twice = Header(770);
    twice.i32(0).u16(2);
    OldPage(twice, true, 1);
    // Index 1 of the archive's table is the class and index 2 the first page, so this tag would
    // put one page object into the list twice, with two places claiming it.
    twice.u16(2); // back-reference to the first page object
    LE missing = Header(770);
    // Nothing was read before this tag, so index 9 has not been given out.
    missing.i32(0).u16(1).u16(9); // back-reference to nothing
    for (const LE* le : { &twice, &missing }) {
        WriteBytes(dir.File("refs.wbd"), le->bytes);
        host.messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(dir.Path("refs.wbd")));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, 61697u);
    }
}

TEST_F(DocumentFileTest, MissingAndForeignFilesAreReportedByTheirMessages)
{
    EXPECT_FALSE(doc.OnOpenDocument(dir.Path("absent.wbd")));
    // The text has 27 bytes, more than the shortest header, so it is refused for its content and
    // not for its length.
    WriteBytes(dir.File("text.wbd"), LE().text("just some text, long enough").bytes);
    EXPECT_FALSE(doc.OnOpenDocument(dir.Path("text.wbd")));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].first, 32982u);
    EXPECT_EQ(host.messages[1].first, 32981u);
    EXPECT_FALSE(CWBDoc::CanOpenFile(dir.Path("absent.wbd")));
    // CanOpenFile answers for the file and not for its format: the foreign text passes here
    // although OnOpenDocument refuses it.
    EXPECT_TRUE(CWBDoc::CanOpenFile(dir.Path("text.wbd")));
}

TEST(FlashScan, FindsAMovieNameAfterTheClassName)
{
    struct Case {
        const char* name;
        size_t lead; // bytes before the 'C'
        const char* movie;
        uint8_t lengthByte; // byte 76 after the 'C'
        size_t gap; // from the start index to the movie name
        bool found;
    };
    // The search starts at byte 77 + lengthByte after the 'C'. In the first case the movie name
    // lies at 77 + 4 + 10 = 91 and is found. In the last it lies at 77 + 4 + 120 = 201, still
    // inside the 400-byte record but past the stretch that is searched. The extension may be in
    // capitals.
    const Case cases[] = {
        { "swf", 3, "clip.swf", 4, 10, true },
        { "upperFlv", 20000, "clip.FLV", 0, 10, true },
        { "otherExtension", 3, "clip.png", 4, 10, false },
        { "beyondTheSpan", 0, "clip.swf", 4, 120, false },
    };
    for (const Case& c : cases) {
        // Each leading 'C' looks like the start of the class name, so the scan has to drop a false
        // start and go on without skipping the real one.
        Bytes bytes(c.lead, 'C'); // many 'C' bytes, each tested
        Bytes record(400, 0);
        const std::string name = "CWBFlashObject";
        std::copy(name.begin(), name.end(), record.begin());
        record[76] = c.lengthByte;
        const std::string movie = c.movie;
        const size_t at = 77 + c.lengthByte + c.gap;
        // Keeps a new table row with a large gap from writing past the record. The present rows
        // end at byte 209 at the latest.
        if (at + movie.size() < record.size())
            std::copy(movie.begin(), movie.end(), record.begin() + static_cast<long>(at));
        bytes.insert(bytes.end(), record.begin(), record.end());
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        EXPECT_EQ(ScanOldFileForFlashMovies(file), c.found) << c.name;
    }
}

// Only what bringing text boxes to the page's scale asks of an engine; the texts carry marks of
// what was done to them.
class CMarkingTextEngine : public IRichTextEngine {
public:
    std::shared_ptr<RenderedStr> LayoutRichText(const SRichTextLayoutRequest&) override { return nullptr; }
    CString GetPlainText(const CString& rtf) override { return rtf; }
    CString ConvertPlainToRtf(const CString& plain, const LOGFONTW&, uint32_t) override
    {
        // The wrapper makes a converted text recognisable: "old note" becomes "{\rtf1 old note}".
        return CString(u"{\\rtf1 ") + plain + u"}";
    }
    // The expected text below lacks this mark, so the test would also fail if font heights were
    // scaled on top of the conversion.
    CString ScaleFontHeights(const CString& rtf, double) override { return rtf + u" scaled"; }
    std::shared_ptr<RenderedStr> CopyLayout(const RenderedStr&) override { return nullptr; }
    void SetScale(RenderedStr&, float) override { }
    void ResetScale(RenderedStr&) override { }
    bool IsScaled(const RenderedStr&) const override { return false; }
    void SetScaled(RenderedStr&, bool) override { }
    float GetEffectiveFactor(const RenderedStr&) const override { return 1.0f; }
};

TEST_F(DocumentFileTest, TextBoxesAreBroughtToScaleByTheProgramsTheHeaderNamesInFilesOfEveryFormat)
{
    CMarkingTextEngine engine;
    // The engine is registered for the whole program and is a local of this test, so the pointer
    // is taken out again at the end.
    SetRichTextEngine(&engine);
    LOGFONTW font {};
    font.lfHeight = -20;
    doc.GetCurrentPage()->GetObjects().Add(new CWBText(doc.NewObjectId(), 100, 100, 100, 100, 300, 160, u"old note", 0,
        CWBText::kNoColour, CWBText::kNoColour, font, 0));
    const Bytes saved = ReadBytes(SaveTo("text.wbd"));
    ASSERT_EQ(saved[0] | (saved[1] << 8), kCurrentDocumentVersion);
    // The version word and the magic line, then the creator and the modifier line.
    const size_t creatorAt = 20;
    const std::string text(saved.begin(), saved.end());
    // The search finds the start of the line end, and the 2 steps over CR and LF. The two
    // positions enclose the modifier line, and the bytes from modifierEnd on are reused unchanged.
    const size_t creatorEnd = text.find("\r\n", creatorAt) + 2;
    const size_t modifierEnd = text.find("\r\n", creatorEnd) + 2;
    ASSERT_EQ(text.compare(creatorAt, 18, "Original Creator: "), 0);
    struct Case {
        const char* creator;
        const char* modifier;
        bool rescaled;
    };
    // The first two cases differ in the creator and agree in the result, and so do the last two.
    // The program named in the modifier line decides, even where both lines carry version 1.0.0.0.
    const Case cases[] = {
        // An older program's file of the current format: its plain text box is made rich at scale.
        { "Quorad.exe (Windows) ver 2.2.0.0", "Quorad.exe (Windows) ver 2.3.0.5", true },
        { "Tavrin ver 1.0.0.0", "Quorad.exe (Windows) ver 2.3.0.5", true },
        // Saved last by this program, whatever versions its lines name: left as it is.
        { "Tavrin ver 1.0.0.0", "Tavrin ver 1.0.0.0", false },
        { "Quorad.exe (Windows) ver 2.2.0.0", "Tavrin (Linux) ver 2.4.0.0", false },
    };
    for (const Case& c : cases) {
        // Replaces the two lines and keeps everything around them. The new lines may have other
        // lengths because the reader finds their ends by the line breaks.
        Bytes bytes(saved.begin(), saved.begin() + creatorAt);
        const std::string lines
            = std::string("Original Creator: ") + c.creator + "\r\nLast Modified By: " + c.modifier + "\r\n";
        bytes.insert(bytes.end(), lines.begin(), lines.end());
        bytes.insert(bytes.end(), saved.begin() + static_cast<std::ptrdiff_t>(modifierEnd), saved.end());
        const std::string path = dir.File("patched.wbd");
        WriteBytes(path, bytes);
        CRecordingDoc opened(&host);
        ASSERT_TRUE(opened.OnOpenDocument(CString::FromUtf8(path))) << c.modifier;
        ASSERT_TRUE(WaitForDocumentPages(opened));
        ASSERT_EQ(opened.GetCurrentPage()->GetObjectCount(), 1);
        const auto* box = dynamic_cast<const CWBText*>(opened.GetCurrentPage()->GetObjects().GetAt(0));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->IsRichText(), c.rescaled) << c.creator << " / " << c.modifier;
        EXPECT_EQ(box->GetText() == CString(u"{\\rtf1 old note}"), c.rescaled) << c.modifier;
        // The rescaled text exists in memory and not yet in the file, so the document has to count
        // as modified. An untouched one must not.
        EXPECT_EQ(opened.IsModified(), c.rescaled) << "a rescaled file is offered for saving";
    }
    SetRichTextEngine(nullptr);
}

// With KAVRO_DOC_SEED_DIR set, writes the files the fuzz target starts from: a current
// document with strokes and a master page, a version-515 and a version-770 file, and the older
// header.
TEST_F(DocumentFileTest, WritesFuzzSeedsWhenAsked)
{
    const char* seeds = std::getenv("KAVRO_DOC_SEED_DIR");
    if (!seeds)
        GTEST_SKIP() << "KAVRO_DOC_SEED_DIR not set";
    // The folder has to exist already. The save below is checked, but WriteBytes reports no
    // failure when its file can't be opened.
    const std::string folder = seeds;
    Fill();
    ASSERT_TRUE(doc.SavePagesToFile(CString::FromUtf8(folder + "/current-783"), nullptr, false, false));
    LE old515 = Header(515);
    old515.i32(0).u16(2);
    OldPage(old515, true, 10);
    OldPage(old515, false, 11);
    WriteBytes(folder + "/old-515", old515.bytes);
    LE old770 = Header(770);
    old770.i32(0).u16(1);
    OldPage(old770, true, 3);
    WriteBytes(folder + "/old-770", old770.bytes);
    LE older;
    // The same field order as in the test of the older header: version, highest user, board size,
    // own user, creation time, elapsed time, reserved field, page count.
    older.text("Halvikplate\r\n").u32(770).u16(1).i32(640).i32(480).u16(0).i32(0).i32(0).i32(0).u16(1);
    OldPage(older, true, 5);
    WriteBytes(folder + "/older-header", older.bytes);
}

TEST(VersionStateGuard, PutsBackWhatAReadSetUnlessTheReadWasCommitted)
{
    // Gives the seven globals values that can be told apart from the other set, so one that the
    // guard forgot would show under its own check.
    const auto set = [](int version, SProgramVersion program, bool flag) {
        DocumentLoadVersion = version;
        DocumentStoreVersion = version;
        DocumentStoreWithinProgram = flag;
        LastModifierVersion = program;
        OriginalCreatorVersion = program;
        LastModifiedByThisProgram = flag;
        OldFileHasFlashMovies = flag;
    };
    const auto expect = [](int version, SProgramVersion program, bool flag, const char* when) {
        EXPECT_EQ(DocumentLoadVersion, version) << when;
        EXPECT_EQ(DocumentStoreVersion, version) << when;
        EXPECT_EQ(DocumentStoreWithinProgram, flag) << when;
        EXPECT_EQ(LastModifierVersion, program) << when;
        EXPECT_EQ(OriginalCreatorVersion, program) << when;
        EXPECT_EQ(LastModifiedByThisProgram, flag) << when;
        EXPECT_EQ(OldFileHasFlashMovies, flag) << when;
    };
    const SProgramVersion before { 2, 4, 0, 0 };
    const SProgramVersion read { 1, 2, 3, 4 };
    for (const bool commit : { false, true }) {
        set(783, before, false);
        {
            // The guard takes the values as they are when it is built, so it has to exist before
            // the read changes them. Leaving the block puts them back unless Commit was called.
            CVersionStateGuard state;
            set(512, read, true);
            if (commit)
                state.Commit();
        }
        // Checked after the block, since the guard acts when it is destroyed. Without a commit the
        // version goes back from 512 to 783; with one, 512 stays.
        if (commit)
            expect(512, read, true, "committed");
        else
            expect(783, before, false, "not committed");
    }
    set(783, before, false);
}

} // namespace
