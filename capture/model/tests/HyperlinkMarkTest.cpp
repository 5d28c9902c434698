// An object's hyperlink mark: the drawing context places the icon and tests hits on it; the
// object asks it only when it has a link and the output is not vector.

#include "PageTestFakes.h"

#include "capture/model/GroupMap.h"
#include "capture/model/Page.h"
#include "capture/model/PageObjectEnumerator.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBGroupObject.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

#include <memory>

using namespace page_test;

namespace {

// The stroke runs from (100, 200) to (300, 260). An empty link gives a stroke without a mark,
// which the tests use as the counterexample.
std::unique_ptr<CWBMouseStroke> LinkedStroke(const char16_t* link)
{
    auto stroke = std::make_unique<CWBMouseStroke>(7, 4, 0x112233, 100, 200);
    stroke->AddPoint(300, 260);
    stroke->SetHyperlink(link);
    return stroke;
}

// Builds the form in which the recording context notes an icon: left, top, right, bottom, then the
// further numbers.
std::vector<int> RectAnd(const CRect& r, std::initializer_list<int> more)
{
    std::vector<int> v { r.left, r.top, r.right, r.bottom };
    v.insert(v.end(), more);
    return v;
}

TEST(HyperlinkMark, HitTestAsksTheContextWithTheRectangleAndAngle)
{
    Log log;
    CRecordingDC dc(&log);
    auto stroke = LinkedStroke(u"www.kavro.example");
    stroke->SetAngle(4500);
    const CRect rect = stroke->GetRect();
    const POINT point { 110, 250 };

    dc.cornerHit = true;
    EXPECT_TRUE(stroke->HitTestHyperlinkMark(point, &dc));
    ASSERT_EQ(dc.cornerTests.size(), 1u);
    // The stroke hands over its unturned rectangle together with the angle and leaves the turning
    // to the context. The answer of the context is returned as it is, true or false.
    EXPECT_EQ(dc.cornerTests[0], (std::vector<int> { 110, 250, rect.left, rect.top, rect.right, rect.bottom, 4500 }));

    dc.cornerHit = false;
    EXPECT_FALSE(stroke->HitTestHyperlinkMark(point, &dc));
}

TEST(HyperlinkMark, NoLinkOrVectorOutputIsNeverAHit)
{
    const struct {
        const char* what;
        const char16_t* link;
        bool vector;
    } cases[] = {
        { "no link", u"", false },
        { "vector output", u"www.kavro.example", true },
    };
    for (const auto& c : cases) {
        Log log;
        CRecordingDC dc(&log);
        // The context would answer yes, so a false result can only come from the stroke's own
        // check. The empty list of tests confirms that the context was not even asked.
        dc.cornerHit = true;
        dc.vector = c.vector;
        auto stroke = LinkedStroke(c.link);
        EXPECT_FALSE(stroke->HitTestHyperlinkMark({ 110, 250 }, &dc)) << c.what;
        EXPECT_TRUE(dc.cornerTests.empty()) << c.what;
    }
    auto stroke = LinkedStroke(u"www.kavro.example");
    // Without a context there is nothing to place the icon with, so the answer is no and nothing
    // is dereferenced.
    EXPECT_FALSE(stroke->HitTestHyperlinkMark({ 110, 250 }, nullptr));
}

TEST(HyperlinkMark, StrokeDrawsTheIconOfSixteenPixelsAtItsCorner)
{
    Log log;
    CRecordingDC dc(&log);
    dc.windowExt = { 1000, 1000 };
    // The icon keeps its size in pixels by scaling with window over viewport extent: 16 * 1000 /
    // 500 is 32 across, and 16 * 1000 / 250 is 64 down.
    dc.viewportExt = { 500, 250 }; // 16 pixels are 32 by 64 units
    auto stroke = LinkedStroke(u"www.kavro.example");
    const CRect rect = stroke->GetRect();

    stroke->Draw(&dc, nullptr, false, 0, 0, true, false, false, 1.0);
    ASSERT_EQ(dc.linkIcons.size(), 1u);
    EXPECT_EQ(dc.linkIcons[0], RectAnd(rect, { 32, 64, 1, 0 }));
    EXPECT_TRUE(dc.turns.empty());

    // Without the marks asked for, on vector output or without a link: the line only.
    stroke->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    dc.vector = true;
    stroke->Draw(&dc, nullptr, false, 0, 0, true, false, false, 1.0);
    // Vector output is switched off again so that the next draw lacks its icon for one reason, the
    // missing link. The context adds up icons over all four draws, so the count must remain at 1.
    dc.vector = false;
    LinkedStroke(u"")->Draw(&dc, nullptr, false, 0, 0, true, false, false, 1.0);
    EXPECT_EQ(dc.linkIcons.size(), 1u);
}

TEST(HyperlinkMark, TurnedStrokeDrawsTheIconTurnedAboutItsCorner)
{
    Log log;
    CRecordingDC dc(&log);
    auto stroke = LinkedStroke(u"www.kavro.example");
    stroke->SetAngle(9000);
    const CRect rect = stroke->GetRect();

    stroke->Draw(&dc, nullptr, false, 0, 0, true, false, false, 1.0);
    ASSERT_EQ(dc.turns.size(), 1u);
    EXPECT_EQ(dc.turns[0], (std::vector<int> { rect.left, rect.top, 9000 }));
    ASSERT_EQ(dc.linkIcons.size(), 1u);
    // After the turn about the corner the icon is drawn in turned coordinates, so the rectangle
    // starts at (0, 0) and keeps only its width and height. No scaling is set on this context, so
    // 16 pixels are 16 units.
    EXPECT_EQ(dc.linkIcons[0], (std::vector<int> { 0, 0, rect.Width(), rect.Height(), 16, 16, 0, 0 }));
    // The turn is undone after the icon.
    ASSERT_GE(log.size(), 2u);
    // With save and restore as the last two entries, the turn is confined to the icon; a context
    // left turned would displace whatever is drawn next.
    EXPECT_EQ(log[log.size() - 2], "dc: save");
    EXPECT_EQ(log.back(), "dc: restore");
}

TEST(HyperlinkMark, BoardStrokesShowTheMarkWhateverTheCallerAsks)
{
    Log log;
    CRecordingDC dc(&log);
    CWBBoardStroke stroke(9, 4, 0x112233, 100, 200, 0);
    stroke.AddPoint(300, 260);
    stroke.SetHyperlink(u"www.kavro.example");
    // The same flag that suppresses the mark of a mouse stroke is false here, and the icon is
    // still drawn.
    stroke.Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    EXPECT_EQ(dc.linkIcons.size(), 1u);
}

// Two strokes in group 500 (linked), nested in group 600 (no link); a third stroke alone.
class HyperlinkGroups : public ::testing::Test {
protected:
    HyperlinkGroups()
        : page(1, &document, true)
    {
        // The strokes lie side by side, covering x from 0 to 40, 100 to 140 and 200 to 240, each
        // with y from 50 to 90. The page receives the objects, and the vector only refers to them.
        for (int i = 0; i < 3; ++i) {
            auto* stroke = new CWBMouseStroke(document.NewObjectId(), 4, 0, 100 * i, 50);
            stroke->AddPoint(100 * i + 40, 90);
            stroke->SetLayerId(page.GetActiveLayerId());
            page.AddObject(stroke, false, 0, -1);
            strokes.push_back(stroke);
        }
        // The strokes name their direct group; that 500 lies inside 600 is known to the map alone.
        // Setting both by hand skips the grouping command and gives fixed numbers to test against.
        strokes[0]->SetGroupId(500);
        strokes[1]->SetGroupId(500);
        page.GetGroupMap().SetParent(500, 600);
        page.GetGroupMap().SetParent(600, 0);
        page.GetGroupMap().SetGroupText(500, u"gotopage://65539");
    }

    // The document comes before the page because members are constructed in this order and
    // destroyed in reverse, and the page is given the document's address.
    CFakePageDocument document;
    CPage page;
    std::vector<CWBMouseStroke*> strokes;
};

TEST_F(HyperlinkGroups, GroupObjectsAreKeyedByTheirTopmostMemberAndSpanAllMembers)
{
    CRect span = strokes[0]->GetBoundingRect();
    span.UnionRect(span, strokes[1]->GetBoundingRect());
    // With every group asked for, 500 and 600 are both built. They have the same topmost member,
    // stroke 1, so the container must accept two entries under one key.
    for (bool onlyLinked : { true, false }) {
        CHyperlinkGroupMap groups;
        page.GetObjects().BuildHyperlinkGroups(groups, page.GetGroupMap(), onlyLinked);
        ASSERT_EQ(groups.size(), onlyLinked ? 1u : 2u);
        for (const auto& [key, group] : groups) {
            EXPECT_EQ(key, strokes[1]->GetObjectId());
            EXPECT_EQ(group->GetRect(), span);
            EXPECT_FALSE(group->IsStorable(783));
            // A group object carries its group's number as object number; 600 is the one without a
            // link.
            EXPECT_EQ(group->GetHyperlink().IsEmpty(), group->GetObjectId() == 600u);
        }
    }
}

TEST_F(HyperlinkGroups, TheMarkIsDrawnAboveTheTopmostMemberAndHit)
{
    CPageObjectEnumerator items(page, nullptr, -1, -1);
    // Three strokes and one group object. Group 600 has no link and gets no item, and the group
    // object comes straight after stroke 1, so stroke 2 above it can still cover the mark.
    ASSERT_EQ(items.GetItemCount(), 4);
    EXPECT_EQ(items.GetItem(1), strokes[1]);
    EXPECT_EQ(items.GetItem(2)->GetType(), CWBObject::kTypeGroup);
    EXPECT_EQ(items.GetItem(3), strokes[2]);

    Log log;
    CRecordingDC dc(&log);
    items.GetItem(2)->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1);
    EXPECT_TRUE(dc.linkIcons.empty()) << "no mark unless marks are shown";
    items.GetItem(2)->Draw(&dc, nullptr, false, 0, 0, true, false, false, 1);
    ASSERT_EQ(dc.linkIcons.size(), 1u);
    const CRect span = items.GetItem(2)->GetRect();
    // Only the rectangle is compared, as the icon's size and remaining numbers belong to the
    // stroke tests above.
    EXPECT_EQ(std::vector<int>(dc.linkIcons[0].begin(), dc.linkIcons[0].begin() + 4),
        (std::vector<int> { span.left, span.top, span.right, span.bottom }));

    dc.cornerHit = true;
    // The point lies within the extent of the first stroke, yet the result follows the context's
    // answer about the mark: 500 on a hit and 0 otherwise. The linked inner group is returned, not
    // the outer group 600.
    EXPECT_EQ(page.FindGroupAt(POINT { 10, 80 }, &dc), 500);
    dc.cornerHit = false;
    EXPECT_EQ(page.FindGroupAt(POINT { 10, 80 }, &dc), 0);
    // Removing the text takes the link away while the context still answers yes, so the 0 that
    // follows comes from the missing link and not from a missed mark.
    page.GetGroupMap().SetGroupText(500, CString());
    dc.cornerHit = true;
    EXPECT_EQ(page.FindGroupAt(POINT { 10, 80 }, &dc), 0) << "no linked group";
}

} // namespace
