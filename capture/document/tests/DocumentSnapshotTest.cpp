// The document file taken a few pages at a time: whole, it reads back as the document; a
// change between two steps spoils it.
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <gtest/gtest.h>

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
    while (snapshot.Step(std::chrono::microseconds(0)) == CDocumentSnapshot::EState::kWriting)
        ++steps;
    // One page record a step at the least: the work is spread.
    EXPECT_GE(steps, 5);
    ASSERT_EQ(snapshot.State(), CDocumentSnapshot::EState::kDone);
    std::vector<std::uint8_t> bytes = snapshot.TakeBytes();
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
        ASSERT_EQ(snapshot.Step(std::chrono::microseconds(0)), CDocumentSnapshot::EState::kWriting);
        if (addPage)
            doc.AppendNewPage();
        else
            doc.SetModifiedFlag(true);
        EXPECT_EQ(snapshot.Step(std::chrono::hours(1)), CDocumentSnapshot::EState::kSpoiled) << addPage;
        EXPECT_TRUE(snapshot.TakeBytes().empty());
    }
}
