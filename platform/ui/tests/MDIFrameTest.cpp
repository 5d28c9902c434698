#include "platform/ui/MDIChildWnd.h"
#include "platform/ui/MDIFrameWnd.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Where each document window lies in the area, in the order they were made.
std::vector<QRect> Placements(QMdiArea* area)
{
    std::vector<QRect> rects;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        rects.push_back(sub->geometry());
    return rects;
}

} // namespace

TEST(MDIFrame, CascadeAndTileShareTheAreaAsEachCommandSays)
{
    CStringTable::Instance().Add(131, u"Arrange test\nDoc");
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(131));
    frame.GetWidget()->resize(1000, 700);
    frame.GetWidget()->show();
    CMDIChildWnd first, second;
    ASSERT_TRUE(first.Create(&frame, CString(u"First")));
    ASSERT_TRUE(second.Create(&frame, CString(u"Second")));
    QMdiArea* area = frame.MdiArea();
    const QRect client = area->viewport()->rect();

    // Cascaded windows overlap, each a step down and right of the one before, and stay big
    // enough to work in: most of the area, not their smallest size.
    frame.MDICascade();
    auto rects = Placements(area);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_GT(rects[1].left(), rects[0].left());
    EXPECT_GT(rects[1].top(), rects[0].top());
    for (const QRect& r : rects) {
        EXPECT_GE(r.width(), client.width() / 2);
        EXPECT_GE(r.height(), client.height() / 2);
        EXPECT_TRUE(client.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }

    // Tile Horizontally: one above the other, each as wide as the area.
    frame.MDITile(true);
    rects = Placements(area);
    EXPECT_EQ(rects[0].width(), client.width());
    EXPECT_EQ(rects[1].width(), client.width());
    EXPECT_EQ(rects[0].left(), rects[1].left());
    EXPECT_LE(rects[0].bottom(), rects[1].top());

    // Tile Vertically: side by side, each as tall as the area.
    frame.MDITile(false);
    rects = Placements(area);
    EXPECT_EQ(rects[0].height(), client.height());
    EXPECT_EQ(rects[1].height(), client.height());
    EXPECT_EQ(rects[0].top(), rects[1].top());
    EXPECT_LE(rects[0].right(), rects[1].left());
}
