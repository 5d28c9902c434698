/*
 * Drives the page's buffer of recent strokes with a hand-moved clock and checks when the buffered
 * strokes turn into a group. A stroke passes through three steps in a fixed order: Prune with the
 * new start point, AddObject on the page, then Record. Time advances only when a test raises the
 * document's tick, so the time limit is reached without waiting.
 */
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

class RecentStrokes : public ::testing::Test {
protected:
    RecentStrokes()
        : page(1, &document, true)
    {
        document.grouping.enabled = true;
        page.SetPageSize(1000, 1000); // the distance limit is 150 units
        page.RecentStrokes().SetClock([this] { return document.tick; });
    }

    // Draws a stroke starting at (x, y): the buffer is pruned, the stroke added and recorded.
    CTestObject* Stroke(int x, int y, uint32_t delayMs = 500)
    {
        document.tick += delayMs;
        SWBPoint start { x, y, static_cast<float>(x), static_cast<float>(y) };
        // Pruning comes before the new stroke is recorded, so a start point that is too far or too
        // late closes the old group without taking in this stroke.
        page.RecentStrokes().Prune(&start);
        auto* stroke
            = new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(x, y, x + 100, y + 100));
        page.AddObject(stroke, false, 0, -1);
        page.RecentStrokes().Record(stroke);
        return stroke;
    }

    int32_t Top(const CWBObject* object) const { return page.GetTopGroupOf(object); }

    // The document is declared before the page because members are built in this order and
    // destroyed in reverse: the page is given the document's address and its clock reads the tick.
    CFakePageDocument document;
    CPage page;
};

TEST_F(RecentStrokes, StrokesDrawnCloseTogetherBecomeOneGroupWhenTheToolChanges)
{
    CTestObject* a = Stroke(100, 100);
    CTestObject* b = Stroke(150, 150);
    CTestObject* c = Stroke(200, 200);
    EXPECT_EQ(Top(a), 0);
    // True groups the buffer at once; no time limit has to pass.
    page.RecentStrokes().Flush(true);
    EXPECT_NE(Top(a), 0);
    EXPECT_EQ(Top(b), Top(a));
    EXPECT_EQ(Top(c), Top(a));
    EXPECT_EQ(page.RecentStrokes().GetCount(), 0);
    EXPECT_TRUE(page.GetSelection().empty());
    // The grouping undoes together with the last stroke.
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 2);
    EXPECT_EQ(Top(a), 0);
}

TEST_F(RecentStrokes, BufferIsGroupedWhenANewStrokeStartsTooFarOrTooLate)
{
    struct Case {
        const char* name;
        int x, y;
        uint32_t delay;
        bool grouped;
    };
    // The last buffered stroke covers (150, 150) to (250, 250). A start at (200, 200) lies inside
    // it, while (600, 600) is 350 units beyond its corner on both axes.
    const Case cases[] = {
        { "close and soon", 200, 200, 500, false },
        { "far", 600, 600, 500, true },
        { "late", 200, 200, 2500, true },
    };
    for (const Case& c : cases) {
        CFakePageDocument doc;
        doc.grouping.enabled = true;
        CPage p(1, &doc, true);
        p.SetPageSize(1000, 1000);
        p.RecentStrokes().SetClock([&doc] { return doc.tick; });
        std::vector<CWBObject*> strokes;
        // These two strokes are recorded without pruning, so the single Prune call below alone
        // decides the outcome.
        for (int i = 0; i < 2; ++i) {
            doc.tick += 500;
            auto* s = new CTestObject(doc.NewObjectId(), CWBObject::kTypeMouseStroke,
                CRect(100 + 50 * i, 100 + 50 * i, 200 + 50 * i, 200 + 50 * i));
            p.AddObject(s, false, 0, -1);
            p.RecentStrokes().Record(s);
            strokes.push_back(s);
        }
        doc.tick += c.delay;
        SWBPoint start { c.x, c.y, static_cast<float>(c.x), static_cast<float>(c.y) };
        p.RecentStrokes().Prune(&start);
        EXPECT_EQ(p.GetTopGroupOf(strokes[0]) != 0, c.grouped) << c.name;
        EXPECT_EQ(p.RecentStrokes().GetCount(), c.grouped ? 0 : 2) << c.name;
    }
}

TEST_F(RecentStrokes, TimerGroupsOnlyAfterTheTimeLimitAndASingleStrokeStaysAlone)
{
    CTestObject* a = Stroke(100, 100);
    page.RecentStrokes().Flush(false);
    EXPECT_EQ(page.RecentStrokes().GetCount(), 1);
    // With false, Flush acts only on a buffer that has waited long enough. It empties the buffer
    // here, but one stroke has no partner, so no group is made.
    document.tick += 2001;
    page.RecentStrokes().Flush(false);
    EXPECT_EQ(page.RecentStrokes().GetCount(), 0);
    EXPECT_EQ(Top(a), 0);
}

TEST_F(RecentStrokes, NothingIsCollectedWhileAutomaticGroupingIsOff)
{
    Stroke(100, 100);
    document.grouping.enabled = false;
    CTestObject* b = Stroke(150, 150);
    // Zero means that the first stroke, drawn while grouping was on, has left the buffer too.
    EXPECT_EQ(page.RecentStrokes().GetCount(), 0);
    page.RecentStrokes().Flush(true);
    EXPECT_EQ(Top(b), 0);
}

} // namespace
