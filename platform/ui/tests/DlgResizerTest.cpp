/*
 * Checks that controls move and grow by a set percentage of what their dialog has gained over its
 * starting size. The resizer gets its table, then the window, then the starting size, and only
 * then size messages. Positions follow from the first layout and not from the previous one, so
 * shrinking back restores it exactly.
 */
#include "platform/ui/DlgResizer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

namespace {

TEST(DlgResizer, ControlsMoveAndGrowByTheirShareOfTheGrowthOnly)
{
    CWnd dialog;
    ASSERT_TRUE(dialog.Create(CString(), u"Dialog", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
    CButton stretched, right, half;
    ASSERT_TRUE(stretched.Create(u"a", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &dialog, 1342));
    ASSERT_TRUE(right.Create(u"b", WS_CHILD | WS_VISIBLE, CRect(150, 10, 190, 30), &dialog, 1084));
    ASSERT_TRUE(half.Create(u"c", WS_CHILD | WS_VISIBLE, CRect(10, 60, 50, 80), &dialog, 7));
    // Each row holds an id, then a horizontal and a vertical share, each with a percentage for
    // position and one for size. When the width grows by 50, ResizeShare(50, 0) moves control 7
    // from x 10 to 35. The row of zeros ends the table.
    static const SResizeRow kTable[] = {
        { 1342, ResizeShare(0, 100), ResizeShare(0, 100) },
        { 1084, ResizeShare(100, 0), ResizeShare(0, 0) },
        { 7, ResizeShare(50, 0), ResizeShare(0, 0) },
        { -5, ResizeShare(100, 100), ResizeShare(100, 100) }, // skipped
        { 99, ResizeShare(100, 100), ResizeShare(100, 100) }, // no such control
        { 0, 0, 0 },
    };
    CDlgResizer resizer;
    resizer.SetControlTable(kTable);
    EXPECT_EQ(resizer.SetWindow(&dialog), dialog.m_hWnd);
    resizer.Init(200, 100);
    EXPECT_EQ(resizer.MinimumTrackSize(), QSize(200, 100));

    struct Case {
        UINT type;
        int width;
        int height;
        QRect stretched;
        QRect right;
        QRect half;
    };
    // QRect takes a width and height where CRect takes edges: CRect(10, 10, 110, 40) is QRect(10,
    // 10, 100, 30).
    const QRect a0(10, 10, 100, 30), b0(150, 10, 40, 20), c0(10, 60, 40, 20);
    const Case cases[] = {
        { SIZE_RESTORED, 250, 130, QRect(10, 10, 150, 60), QRect(200, 10, 40, 20), QRect(35, 60, 40, 20) },
        { SIZE_RESTORED, 150, 80, a0, b0, c0 }, // smaller than at start: the first layout
        { SIZE_MINIMIZED, 400, 400, a0, b0, c0 }, // ignored: unchanged from the case before
        { SIZE_RESTORED, 0, 300, a0, b0, c0 }, // ignored
    };
    for (const auto& c : cases) {
        resizer.OnSize(c.type, c.width, c.height);
        EXPECT_EQ(stretched.GetWidget()->geometry(), c.stretched) << c.width;
        EXPECT_EQ(right.GetWidget()->geometry(), c.right) << c.width;
        EXPECT_EQ(half.GetWidget()->geometry(), c.half) << c.width;
    }
    dialog.DestroyWindow();
}

} // namespace
