// The partial eraser: the pieces it leaves of strokes for a table of strokes and paths, what it
// never cuts, its records for a meeting and its single undo step.

#include "capture/model/StrokeEraser.h"
#include "capture/model/Page.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBMouseStroke.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

struct SPoint {
    float x, y;
};

// Puts strokes on a real page, drags an eraser over them and reads back what is left as plain
// coordinates.
class StrokeEraserTest : public ::testing::Test {
protected:
    StrokeEraserTest()
        : page(1, &document, true)
    {
    }

    // The first point goes through the constructor as integers, so a fraction there would be lost;
    // later points keep theirs. The list needs at least one point.
    CWBMouseStroke* Stroke(std::initializer_list<SPoint> points, uint32_t width = 2)
    {
        auto first = *points.begin();
        auto* stroke = new CWBMouseStroke(
            document.NewObjectId(), width, 0x000000, static_cast<int>(first.x), static_cast<int>(first.y));
        for (auto it = points.begin() + 1; it != points.end(); ++it)
            stroke->AddPoint(it->x, it->y);
        // The eraser cuts on the active layer only, so a stroke left on another one would never be
        // touched.
        stroke->SetLayerId(page.GetActiveLayerId());
        page.AddObject(stroke, false, 0, -1);
        return stroke;
    }

    // Plays a path as one drag: the first point begins it, the last ends it and those between
    // continue it. Four points give one begin, two continues and one end; a single point begins
    // and ends in the same place, which is a tap.
    void Erase(CStrokeEraser& eraser, std::initializer_list<SPoint> path)
    {
        const auto at = [](SPoint p) { return SWBPoint { static_cast<int>(p.x), static_cast<int>(p.y), p.x, p.y }; };
        auto it = path.begin();
        eraser.BeginErase(at(*it));
        for (++it; it + 1 < path.end(); ++it)
            eraser.ContinueErase(at(*it));
        eraser.EndErase(at(path.size() > 1 ? *(path.end() - 1) : *path.begin()));
    }

    // Copies the points out in page order, skipping objects that are not strokes, so a result
    // taken before an erase can still be compared after it.
    std::vector<std::vector<SPoint>> StrokesOnPage()
    {
        std::vector<std::vector<SPoint>> strokes;
        for (int i = 0; i < page.GetObjectCount(); ++i) {
            if (auto* stroke = dynamic_cast<CWBStroke*>(page.GetObjects().GetAt(i))) {
                std::vector<SPoint> points;
                for (const POINTF& p : stroke->GetSourcePoints())
                    points.push_back({ p.x, p.y });
                strokes.push_back(points);
            }
        }
        return strokes;
    }

    // Must stay declared before the page, which is constructed with its address and has to be
    // destroyed first.
    CFakePageDocument document;
    CPage page;
};

// The reach of 6 is half of 10 plus half of 2. A path at x = 50 therefore cuts at 44 and 56, and
// one at x = 0 leaves the stroke starting at 6, whether one or three points lay inside the band.
TEST_F(StrokeEraserTest, CutsStrokesIntoThePiecesOutsideTheBand)
{
    // Stroke width 2 and eraser width 10: the band reaches 6 units either side of the path.
    const struct {
        const char* name;
        std::initializer_list<SPoint> stroke;
        std::initializer_list<SPoint> path;
        std::vector<std::vector<SPoint>> pieces;
    } cases[] = {
        { "across the middle", { { 0, 50 }, { 100, 50 } }, { { 50, 0 }, { 50, 100 } },
            { { { 0, 50 }, { 44, 50 } }, { { 56, 50 }, { 100, 50 } } } },
        { "a tap", { { 0, 50 }, { 100, 50 } }, { { 50, 50 } },
            { { { 0, 50 }, { 44, 50 } }, { { 56, 50 }, { 100, 50 } } } },
        { "across the start", { { 0, 50 }, { 100, 50 } }, { { 0, 0 }, { 0, 100 } }, { { { 6, 50 }, { 100, 50 } } } },
        { "along all of it", { { 0, 50 }, { 100, 50 } }, { { -10, 50 }, { 110, 50 } }, {} },
        { "missing it", { { 0, 50 }, { 100, 50 } }, { { 0, 70 }, { 100, 70 } }, { { { 0, 50 }, { 100, 50 } } } },
        { "leading points inside", { { 0, 50 }, { 2, 50 }, { 4, 50 }, { 100, 50 } }, { { 0, 0 }, { 0, 100 } },
            { { { 6, 50 }, { 100, 50 } } } },
    };
    for (const auto& c : cases) {
        // Clears the previous case's pieces, which would otherwise be counted with this one's.
        page.RemoveAllObjects(true, true);
        CWBMouseStroke* stroke = Stroke(c.stroke);
        const uint32_t id = stroke->GetObjectId();
        CStrokeEraser eraser(&page, 10);
        Erase(eraser, c.path);
        const auto strokes = StrokesOnPage();
        ASSERT_EQ(strokes.size(), c.pieces.size()) << c.name;
        for (size_t s = 0; s < strokes.size(); ++s) {
            ASSERT_EQ(strokes[s].size(), c.pieces[s].size()) << c.name << " piece " << s;
            for (size_t p = 0; p < strokes[s].size(); ++p) {
                EXPECT_NEAR(strokes[s][p].x, c.pieces[s][p].x, 0.01) << c.name << " piece " << s << " point " << p;
                EXPECT_NEAR(strokes[s][p].y, c.pieces[s][p].y, 0.01) << c.name;
            }
        }
        // A single piece can mean an untouched stroke or one trimmed at its start, so the first x
        // decides: 0 is untouched, 6 is cut. No pieces at all means wholly erased, which counts as
        // a change too.
        const bool touched = c.pieces.size() != 1 || c.pieces[0].begin()->x != c.stroke.begin()->x;
        EXPECT_EQ(eraser.HasChanges(), touched) << c.name;
        if (touched) {
            EXPECT_EQ(eraser.GetErasedIds(), std::vector<uint32_t> { id }) << c.name;
            // For the stroke erased entirely this list is empty while its id is still reported as
            // erased.
            ASSERT_EQ(eraser.GetPieces().size(), c.pieces.size()) << c.name;
            for (const auto& [root, piece] : eraser.GetPieces()) {
                EXPECT_EQ(root, id) << c.name;
                EXPECT_NE(piece, id) << c.name;
            }
        }
    }
}

// The path at x = 50 runs from y = 0 to 40 and so crosses all three strokes, at y = 10, 20 and 30;
// only their lock, layer or kind can spare them.
TEST_F(StrokeEraserTest, LockedOtherLayerAndEraserStrokesAreNeverCut)
{
    Stroke({ { 0, 10 }, { 100, 10 } })->SetLocked(true);
    Stroke({ { 0, 20 }, { 100, 20 } })->SetLayerId(page.GetActiveLayerId() + 1);
    auto* eraserStroke = new CWBEraserStroke(document.NewObjectId(), 2, 0, 30);
    eraserStroke->AddPoint(100, 30);
    eraserStroke->SetLayerId(page.GetActiveLayerId());
    page.AddObject(eraserStroke, false, 0, -1);
    const auto before = StrokesOnPage();
    CStrokeEraser eraser(&page, 10);
    Erase(eraser, { { 50, 0 }, { 50, 40 } });
    EXPECT_FALSE(eraser.HasChanges());
    ASSERT_EQ(StrokesOnPage().size(), before.size());
}

// The first pass at x = 30 leaves 0 to 24 and 36 to 100; the second at x = 70 splits the latter
// into 36 to 64 and 76 to 100. The leg between them runs at y = 100, far outside the band.
TEST_F(StrokeEraserTest, PiecesOfTheSameDragKeepTheirRootAndOneUndoRestoresTheStroke)
{
    const uint32_t id = Stroke({ { 0, 50 }, { 100, 50 } })->GetObjectId();
    CStrokeEraser eraser(&page, 10);
    // Two passes over the same stroke in one drag: the second cuts a piece of the first.
    Erase(eraser, { { 30, 0 }, { 30, 100 }, { 70, 100 }, { 70, 0 } });
    // The piece from 36 to 100 was made and cut within the drag, so it appears neither here nor
    // among the pieces; their root is the stroke that existed before.
    EXPECT_EQ(eraser.GetErasedIds(), std::vector<uint32_t> { id });
    EXPECT_EQ(StrokesOnPage().size(), 3u);
    ASSERT_EQ(eraser.GetPieces().size(), 3u);
    for (const auto& [root, piece] : eraser.GetPieces())
        EXPECT_EQ(root, id);

    ASSERT_TRUE(page.Undo());
    const auto restored = StrokesOnPage();
    ASSERT_EQ(restored.size(), 1u);
    // The stroke returns under its old id rather than as a new copy.
    EXPECT_EQ(page.GetObjects().GetAt(0)->GetObjectId(), id);
}

// The integer coordinates are equal throughout, so the path must be judging distance by the float
// ones: 0.0005 is too short a move to keep, 0.01 is long enough.
TEST_F(StrokeEraserTest, TinyMovesAddNoPathPoint)
{
    CStrokeEraser eraser(&page, 10);
    eraser.BeginErase(SWBPoint { 10, 10, 10.0f, 10.0f });
    eraser.ContinueErase(SWBPoint { 10, 10, 10.0005f, 10.0f });
    EXPECT_EQ(eraser.GetPath().GetSize(), 1);
    eraser.ContinueErase(SWBPoint { 10, 10, 10.01f, 10.0f });
    EXPECT_EQ(eraser.GetPath().GetSize(), 2);
    eraser.EndErase(SWBPoint { 10, 10, 10.01f, 10.0f });
}

TEST(StrokeEraserClip, SegmentsAgainstTheBand)
{
    using Cut = CStrokeEraser::SCut;
    // Inside: cut without entry or exit; crossing: entry and exit at the band's edges.
    const auto inside = CStrokeEraser::ClipSegment({ 0, 0 }, { 10, 0 }, { 2, 1 }, { 8, 1 }, 4);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside->entry);
    EXPECT_FALSE(inside->exit);
    // The last argument is the band's full width: 4 reaches 2 either side of x = 5, hence entry at
    // 3 and exit at 7.
    const std::optional<Cut> crossing = CStrokeEraser::ClipSegment({ 5, -10 }, { 5, 10 }, { 0, 0 }, { 10, 0 }, 4);
    ASSERT_TRUE(crossing && crossing->entry && crossing->exit);
    EXPECT_NEAR(crossing->entry->x, 3, 1e-4);
    EXPECT_NEAR(crossing->exit->x, 7, 1e-4);
    // Parallel at a distance of 5, beyond the reach of 2.
    EXPECT_FALSE(CStrokeEraser::ClipSegment({ 0, 0 }, { 10, 0 }, { 0, 5 }, { 10, 5 }, 4));
    // A segment of no length has no direction to clip along, yet must still be told inside from
    // outside.
    EXPECT_TRUE(CStrokeEraser::ClipSegment({ 0, 0 }, { 10, 0 }, { 3, 1 }, { 3, 1 }, 4)) << "a point inside";
    EXPECT_FALSE(CStrokeEraser::ClipSegment({ 0, 0 }, { 10, 0 }, { 3, 5 }, { 3, 5 }, 4)) << "a point outside";
    EXPECT_FLOAT_EQ(CStrokeEraser::PointSegmentDistance({ 0, 0 }, { 10, 0 }, { 5, 3 }), 3);
    // Beyond the segment's end the distance is to the end point itself: 3 across and 4 up from
    // (10, 0) gives 5, not the 4 to the endless line.
    EXPECT_FLOAT_EQ(CStrokeEraser::PointSegmentDistance({ 0, 0 }, { 10, 0 }, { 13, 4 }), 5);
}

} // namespace
