// An object's hyperlink mark: the drawing context places the icon and tests hits on it; the
// object asks it only when it has a link and the output is not vector.

#include "PageTestFakes.h"

#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

#include <memory>

using namespace page_test;

namespace {

std::unique_ptr<CWBMouseStroke> LinkedStroke(const char16_t* link)
{
    auto stroke = std::make_unique<CWBMouseStroke>(7, 4, 0x112233, 100, 200);
    stroke->AddPoint(300, 260);
    stroke->SetHyperlink(link);
    return stroke;
}

std::vector<int> RectAnd(const CRect& r, std::initializer_list<int> more)
{
    std::vector<int> v { r.left, r.top, r.right, r.bottom };
    v.insert(v.end(), more);
    return v;
}

} // namespace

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
        dc.cornerHit = true;
        dc.vector = c.vector;
        auto stroke = LinkedStroke(c.link);
        EXPECT_FALSE(stroke->HitTestHyperlinkMark({ 110, 250 }, &dc)) << c.what;
        EXPECT_TRUE(dc.cornerTests.empty()) << c.what;
    }
    auto stroke = LinkedStroke(u"www.kavro.example");
    EXPECT_FALSE(stroke->HitTestHyperlinkMark({ 110, 250 }, nullptr));
}

TEST(HyperlinkMark, StrokeDrawsTheIconOfSixteenPixelsAtItsCorner)
{
    Log log;
    CRecordingDC dc(&log);
    dc.windowExt = { 1000, 1000 };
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
    EXPECT_EQ(dc.linkIcons[0], (std::vector<int> { 0, 0, rect.Width(), rect.Height(), 16, 16, 0, 0 }));
    // The turn is undone after the icon.
    ASSERT_GE(log.size(), 2u);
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
    stroke.Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    EXPECT_EQ(dc.linkIcons.size(), 1u);
}
