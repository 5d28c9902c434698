// The document file copied a few pages at a time: whole, it reads back as the document and is
// the file a save writes, however the document changes while it is written; a change between two
// steps spoils it.
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <thread>

namespace {

void FillPages(CWBDoc& doc, int pages)
{
    doc.OnNewDocument();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            doc.AppendNewPage();
        // The first point comes with the stroke; page p + 1 holds p + 2 points.
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x102030, p, p);
        for (int i = 0; i <= p; ++i)
            stroke->AddPoint(float(i), float(p));
        doc.GetCurrentPage()->GetObjects().Add(stroke);
    }
}

} // namespace

TEST(DocumentSnapshot, TakenInStepsItReadsBackAsTheWholeDocument)
{
    CWBDoc doc;
    FillPages(doc, 5);
    CDocumentSnapshot snapshot(doc);
    int steps = 0;
    while (snapshot.Step(std::chrono::microseconds(0)) == CDocumentSnapshot::EState::kCopying)
        ++steps;
    // One page record a step at the least: the work is spread.
    EXPECT_GE(steps, 5);
    ASSERT_EQ(snapshot.State(), CDocumentSnapshot::EState::kDone);
    std::vector<std::uint8_t> bytes = snapshot.WriteFile();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CWBDoc copy;
    copy.Serialize(ar);
    ASSERT_EQ(copy.GetPageCount(), 5);
    for (int p = 1; p <= 5; ++p) {
        ASSERT_EQ(copy.GetPageByNumber(p)->GetObjectCount(), 1);
        EXPECT_EQ(static_cast<const CWBMouseStroke*>(copy.GetPageByNumber(p)->GetObjects().GetAt(0))
                      ->GetSourcePoints()
                      .GetSize(),
            p + 1);
    }
}

TEST(DocumentSnapshot, AChangeBetweenTwoStepsSpoilsIt)
{
    for (bool addPage : { false, true }) {
        CWBDoc doc;
        FillPages(doc, 3);
        CDocumentSnapshot snapshot(doc);
        ASSERT_EQ(snapshot.Step(std::chrono::microseconds(0)), CDocumentSnapshot::EState::kCopying);
        if (addPage)
            doc.AppendNewPage();
        else
            doc.SetModifiedFlag(true);
        EXPECT_EQ(snapshot.Step(std::chrono::hours(1)), CDocumentSnapshot::EState::kSpoiled) << addPage;
        EXPECT_TRUE(snapshot.WriteFile().empty());
    }
}

TEST(DocumentSnapshot, ItsFileIsTheSavedFileHoweverTheDocumentChangesWhileItIsWritten)
{
    CWBDoc doc;
    FillPages(doc, 2);
    CPage* page = doc.GetPageByNumber(1);
    // Every kind of stroke, with whole and with fractional points, and an object of another kind.
    std::vector<CWBStroke*> strokes;
    strokes.push_back(new CWBBoardStroke(doc.NewObjectId(), 5, 0x0000FF, 10, 10, 1));
    strokes.push_back(new CWBMouseStroke(doc.NewObjectId(), 20, 0x00FFFF, 30, 30));
    strokes.push_back(new CWBEraserStroke(doc.NewObjectId(), 40, 50, 50));
    strokes.push_back(new CWBHighlightStroke(CWBMouseStroke(0, 9, 0xFF00FF, 60, 60), doc.NewObjectId()));
    for (size_t k = 0; k < strokes.size(); ++k) {
        for (int i = 0; i < 40; ++i)
            strokes[k]->AddPoint(float(i * 3), k == 1 ? float(i) + 0.25f : float(i * 2));
        page->GetObjects().Add(strokes[k]);
    }
    SShapeStyle style;
    style.kind = SShapeStyle::kRectangle;
    auto* shape = new CWBShape(doc.NewObjectId(), 5, 5, style);
    shape->SetStartPoint(5, 5);
    shape->SetEndPoint(80, 60);
    page->GetObjects().Add(shape);
    doc.ToggleMasterPage();
    auto* onMaster = new CWBMouseStroke(doc.NewObjectId(), 3, 0x00FF00, 1, 1);
    onMaster->AddPoint(7.5f, 9.f);
    doc.GetMasterPage()->GetObjects().Add(onMaster);
    strokes.push_back(onMaster);
    strokes.push_back(static_cast<CWBStroke*>(doc.GetPageByNumber(2)->GetObjects().GetAt(0)));

    CMemFile saved(1u << 16);
    {
        CArchive ar(&saved, CArchive::store);
        ASSERT_TRUE(doc.WriteDocument(ar, CPageRange(1, doc.GetPageCount()), false, false));
        ar.Close();
    }
    const std::vector<BYTE> expected = saved.Detach();

    CDocumentSnapshot snapshot(doc);
    while (snapshot.Step(std::chrono::microseconds(0)) == CDocumentSnapshot::EState::kCopying) { }
    ASSERT_EQ(snapshot.State(), CDocumentSnapshot::EState::kDone);
    std::vector<std::uint8_t> written;
    std::thread worker([&] { written = snapshot.WriteFile(); });
    // Meanwhile the person goes on: strokes grow and change, the shape goes.
    for (CWBStroke* stroke : strokes) {
        stroke->AddPoint(1000.5f, 1000.f);
        stroke->Offset(7, 7, nullptr);
    }
    page->GetObjects().RemoveAt(page->GetObjects().GetSize() - 1);
    delete shape;
    worker.join();
    // Byte for byte the saved file, but for the header's clock (the document's running time),
    // which may have moved on between the two.
    ASSERT_EQ(written.size(), expected.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] != expected[i])
            differing.push_back(i);
    const std::string_view pageClass("CPage");
    const size_t firstPage
        = size_t(std::search(expected.begin(), expected.end(), pageClass.begin(), pageClass.end()) - expected.begin());
    EXPECT_TRUE(differing.empty() || (differing.back() - differing.front() < 4 && differing.back() < firstPage))
        << differing.size() << " bytes differ, the first at " << differing.front();
    EXPECT_TRUE(snapshot.WriteFile().empty()) << "the copies are written once";
}
