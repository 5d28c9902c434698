// Opening a document whose pages after the first are read on a worker: the document it gives
// is the one a plain open gives, whatever the person does while the pages come in.

#include "capture/document/DocumentStrings.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/tests/ObjectMakers.h"
#include "platform/ui/StringTable.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <tuple>

using namespace doc_test;

namespace {

constexpr int kPages = 40;

// Each object's page number, colour and points, and each page's link targets as page numbers.
struct SContent {
    std::vector<std::tuple<int, uint32_t, int, float>> strokes;
    std::vector<std::pair<int, int>> links;
    int masterObjects = -1;
    bool operator==(const SContent&) const = default;
};

void PrintTo(const SContent& c, std::ostream* out)
{
    *out << c.strokes.size() << " strokes, links";
    for (const auto& [from, to] : c.links)
        *out << " " << from << "->" << to;
    *out << ", master " << c.masterObjects;
}

SContent ContentOf(CWBDoc& doc)
{
    SContent content;
    for (int n = 1; n <= doc.GetPageCount(); ++n) {
        for (CObject* item : doc.GetPageByNumber(n)->GetObjects()) {
            const auto* stroke = static_cast<const CWBStroke*>(item);
            const CPointArray& points = stroke->GetSourcePoints();
            content.strokes.emplace_back(n, stroke->GetColour(), points.GetSize(), points[points.GetSize() - 1].x);
            const int32_t target = ParseGoToPageLink(stroke->GetHyperlink());
            if (target >= 0)
                content.links.emplace_back(n, doc.FindPageNumberById(target));
        }
    }
    content.masterObjects = doc.GetMasterPage() ? doc.GetMasterPage()->GetObjectCount() : -1;
    return content;
}

class BackgroundReadTest : public ::testing::Test {
protected:
    BackgroundReadTest()
    {
        EnsureApplication();
        // Pages of strokes; every fifth page links to the page five on, the last to the first.
        CFakeHost writerHost;
        CWBDoc writer(&writerHost);
        writer.OnNewDocument();
        writer.OnUserIdAssigned(3);
        for (int p = 1; p <= kPages; ++p) {
            if (p > 1)
                writer.AppendNewPage();
            CPage* page = writer.GetPageByNumber(p);
            for (int s = 0; s < 20; ++s) {
                auto* stroke = new CWBMouseStroke(writer.NewObjectId(), 3, static_cast<uint32_t>(p * 100 + s), s, p);
                for (int i = 1; i < 50; ++i)
                    stroke->AddPoint(s + i, p + (i % 7));
                page->GetObjects().Add(stroke);
            }
        }
        // The newest object lies on a page read in the background (a link below).
        writer.ToggleMasterPage();
        auto* mark = new CWBMouseStroke(writer.NewObjectId(), 2, 0x808080, 5, 5);
        mark->AddPoint(9, 9);
        writer.GetCurrentPage()->GetObjects().Add(mark);
        writer.ToggleMasterPage();
        for (int p = 1; p <= kPages; p += 5) {
            const int target = p + 5 <= kPages ? p + 5 : 1;
            auto* stroke = new CWBMouseStroke(writer.NewObjectId(), 2, 0, 1, 1);
            stroke->SetHyperlink(MakeGoToPageLink(writer.GetPageByNumber(target)->GetPageId()));
            writer.GetPageByNumber(p)->GetObjects().Add(stroke);
        }
        path = dir.Path("pages.wbd");
        EXPECT_TRUE(writer.SavePagesToFile(path, nullptr, false, true));

        CFakeHost plainHost;
        CWBDoc plain(&plainHost);
        EXPECT_TRUE(plain.OnOpenDocument(path));
        expected = ContentOf(plain);
        doc.SetReadsPagesInBackground(true);
    }

    CTempDir dir;
    CString path;
    SContent expected;
    CFakeHost host;
    CRecordingDoc doc { &host };
};

TEST_F(BackgroundReadTest, TheFirstPageComesAtOnceAndTheOthersMakeThePlainDocument)
{
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_GE(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), 21);
    EXPECT_EQ(doc.GetPathName(), path);
    ASSERT_TRUE(WaitForDocumentPages(doc));
    EXPECT_EQ(ContentOf(doc), expected);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(host.messages.empty());
    // The page list is announced once more when the last page and the master page are in.
    EXPECT_EQ(doc.hints.back().first, CWBDoc::kHintPageListChanged);
    std::set<int> ids;
    for (int n = 1; n <= doc.GetPageCount(); ++n)
        EXPECT_TRUE(ids.insert(doc.GetPageByNumber(n)->GetPageId()).second) << n;
    // The next object's counter follows those of the file's user, the last pages' too.
    const uint32_t next = doc.NewObjectId() & 0xFFFFu;
    for (int n = 1; n <= doc.GetPageCount(); ++n)
        for (CObject* item : doc.GetPageByNumber(n)->GetObjects())
            EXPECT_LT(static_cast<CWBObject*>(item)->GetObjectId() & 0xFFFFu, next) << n;
}

TEST_F(BackgroundReadTest, WhatThePersonDoesMeanwhileComesOnTopOfTheWholeDocument)
{
    const struct {
        const char* what;
        std::function<void(CWBDoc&)> act;
        std::function<void(CWBDoc&, SContent&)> expect;
    } cases[] = {
        { "a stroke on the first page",
            [](CWBDoc& d) {
                auto* stroke = new CWBMouseStroke(d.NewObjectId(), 4, 0xABCDEF, 7, 7);
                stroke->AddPoint(8, 8);
                d.GetPageByNumber(1)->GetObjects().Add(stroke);
            },
            [](CWBDoc&, SContent& want) {
                const auto after = std::find_if(
                    want.strokes.begin(), want.strokes.end(), [](const auto& s) { return std::get<0>(s) == 2; });
                want.strokes.insert(after, std::make_tuple(1, 0xABCDEFu, 2, 8.0f));
            } },
        { "a new page at the end", [](CWBDoc& d) { d.AppendNewPage(); },
            [](CWBDoc& d, SContent&) {
                ASSERT_EQ(d.GetPageCount(), kPages + 1);
                EXPECT_EQ(d.GetPageByNumber(kPages + 1)->GetObjectCount(), 0);
            } },
        { "a save", [this](CWBDoc& d) { EXPECT_TRUE(d.SavePagesToFile(dir.Path("again.wbd"), nullptr, false, true)); },
            [this](CWBDoc&, SContent& want) {
                CFakeHost h;
                CWBDoc again(&h);
                ASSERT_TRUE(again.OnOpenDocument(dir.Path("again.wbd")));
                EXPECT_EQ(ContentOf(again), want);
            } },
    };
    for (const auto& c : cases) {
        CFakeHost h;
        CWBDoc d(&h);
        d.SetReadsPagesInBackground(true);
        ASSERT_TRUE(d.OnOpenDocument(path)) << c.what;
        c.act(d);
        ASSERT_TRUE(doc_test::WaitForDocumentPages(d)) << c.what;
        SContent want = expected;
        c.expect(d, want);
        EXPECT_EQ(ContentOf(d), want) << c.what;
        // Ids stay unique across the pages read before and after the edit.
        std::set<uint32_t> ids;
        for (int n = 1; n <= d.GetPageCount(); ++n)
            for (CObject* item : d.GetPageByNumber(n)->GetObjects())
                EXPECT_TRUE(ids.insert(static_cast<CWBObject*>(item)->GetObjectId()).second) << c.what;
    }
}

TEST_F(BackgroundReadTest, ALinkThePersonMakesMeanwhileInAFileWithoutLinksKeepsItsPage)
{
    // Pages saved in another order than their ids: the first page's new id is the file's id
    // of its last page.
    CFakeHost writerHost;
    CWBDoc writer(&writerHost);
    writer.OnNewDocument();
    writer.OnUserIdAssigned(3);
    for (int p = 1; p <= 6; ++p) {
        if (p > 1)
            writer.AppendNewPage();
        auto* stroke = new CWBMouseStroke(writer.NewObjectId(), 3, static_cast<uint32_t>(p), 1, 1);
        stroke->AddPoint(2, 2);
        writer.GetPageByNumber(p)->GetObjects().Add(stroke);
    }
    writer.RenumberPages();
    ASSERT_TRUE(writer.MovePage(0, -1, true));
    const CString reordered = dir.Path("reordered.wbd");
    ASSERT_TRUE(writer.SavePagesToFile(reordered, nullptr, false, true));

    ASSERT_TRUE(doc.OnOpenDocument(reordered));
    CPage* first = doc.GetPageByNumber(1);
    auto* linked = static_cast<CWBObject*>(first->GetObjects()[0]);
    linked->SetHyperlink(MakeGoToPageLink(first->GetPageId()));
    ASSERT_TRUE(WaitForDocumentPages(doc));
    ASSERT_EQ(doc.GetPageCount(), 6);
    EXPECT_EQ(doc.FindPageNumberById(ParseGoToPageLink(linked->GetHyperlink())), 1);
}

TEST_F(BackgroundReadTest, ADamagedPageLaterOnKeepsThePagesBeforeItAndTheFileSafe)
{
    const Bytes whole = ReadBytes(path.ToUtf8());
    const std::string cut = dir.File("cut.wbd");
    WriteBytes(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)));
    ASSERT_TRUE(doc.OnOpenDocument(CString::FromUtf8(cut)));
    ASSERT_TRUE(WaitForDocumentPages(doc));
    const int kept = doc.GetPageCount();
    EXPECT_GT(kept, 1);
    EXPECT_LT(kept, kPages);
    // The person is told which file, and how much of it is there; the master page at its end
    // was not reached.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, 59194u);
    CString text = FormatMessageText(
        LoadDocumentString(59194), { CString::FromUtf8(cut), CString::FromUtf8(std::to_string(kept)), CString(u"40") });
    EXPECT_EQ(host.messages[0].second, text + u" Its master page could not be read.");
    EXPECT_EQ(host.pageCountWhenShown[0], kept) << "the status bar counts the pages kept";
    // A save asks where, and proposes a name of its own: the part read never replaces the file.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.GetTitle(), CString(u"cut (partly read)"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(host.readInPart, std::vector<CString> { CString::FromUtf8(cut) }) << "off the recent files";

    // A file damaged within its first page is refused, and the document stays as it was.
    host.messages.clear();
    const int pagesBefore = doc.GetPageCount();
    WriteBytes(cut, Bytes(whole.begin(), whole.begin() + 200));
    EXPECT_FALSE(doc.OnOpenDocument(CString::FromUtf8(cut)));
    EXPECT_EQ(doc.GetPageCount(), pagesBefore);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(BackgroundRead, EveryPageKeepsTheBackgroundRectangleItsFileGivesIt)
{
    EnsureApplication();
    // A small picture in the middle of pages of their own sizes and of the board's, the board
    // smaller than the pages: its place follows the page it lies on, as the file has it.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 10));
    const model_test::Bytes png = model_test::Encode(image, "PNG");
    CFakeHost writerHost;
    writerHost.boardWidth = 2000;
    writerHost.boardHeight = 1500;
    CWBDoc writer(&writerHost);
    writer.OnNewDocument();
    const CSize sizes[] = { CSize(3000, 2000), CSize(0, 0), CSize(3000, 2000), CSize(1200, 900), CSize(0, 0) };
    std::vector<CRect> written;
    for (size_t p = 0; p < std::size(sizes); ++p) {
        if (p > 0)
            writer.AppendNewPage();
        CPage* page = writer.GetPageByNumber(static_cast<int>(p) + 1);
        page->SetPageSize(sizes[p].cx, sizes[p].cy);
        CWBImageData picture;
        ASSERT_TRUE(picture.LoadFromBytes(png.data(), png.size()));
        SWBBackgroundProps natural;
        natural.placement = SWBBackgroundProps::kNatural;
        page->SetBackgroundPicture(&picture, natural, true);
        written.push_back(page->GetBackground()->GetRect());
        // A background made while its page had no size yet (the gallery's templates are) is
        // stored without a rectangle: it is worked out for its page when the file is read.
        if (p % 2 == 0)
            page->GetBackground()->SetRect(CRect());
    }
    ASSERT_EQ(written[0], CRect(1496, 998, 1504, 1002));
    ASSERT_EQ(written[1], CRect(996, 748, 1004, 752));
    CTempDir dir;
    const CString path = dir.Path("sizes.wbd");
    ASSERT_TRUE(writer.SavePagesToFile(path, nullptr, false, true));

    for (const bool background : { false, true }) {
        CFakeHost host;
        host.boardWidth = 2000;
        host.boardHeight = 1500;
        CWBDoc doc(&host);
        doc.OnNewDocument();
        doc.SetReadsPagesInBackground(background);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(WaitForDocumentPages(doc));
        ASSERT_EQ(doc.GetPageCount(), static_cast<int>(std::size(sizes)));
        for (int n = 1; n <= doc.GetPageCount(); ++n) {
            const CPage* page = doc.GetPageByNumber(n);
            ASSERT_NE(page->GetBackground(), nullptr);
            EXPECT_EQ(page->GetBackground()->GetRect(), written[static_cast<size_t>(n - 1)])
                << "page " << n << (background ? ", read in the background" : "");
        }
    }
}

TEST_F(BackgroundReadTest, ANewDocumentOrTheDocumentsEndStopsTheReading)
{
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.OnNewDocument();
    EXPECT_FALSE(doc.IsReadingPages());
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), 0);

    // Pages still being read when the document goes are let go with it.
    for (int i = 0; i < 3; ++i) {
        CFakeHost h;
        auto gone = std::make_unique<CWBDoc>(&h);
        gone->SetReadsPagesInBackground(true);
        ASSERT_TRUE(gone->OnOpenDocument(path));
        gone.reset();
        QCoreApplication::processEvents();
    }
}

} // namespace
