// The cover sheet over the page view: revealing by drag, border sides, handles, settings.

#include "capture/frame/CoverSheet.h"
#include "capture/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <map>
#include <string>

namespace {

// Drives a cover sheet over a real page view with mouse events and direct calls, then checks the
// shaded rectangle, grabbed pixels and settings. The sheet keeps its settings through two lambdas
// into the `stored` map, so a sheet made later by MakeSheet sees what an earlier one wrote.
// Rectangles and extents are in units of a 1000 by 750 page, while mouse positions are client
// pixels that Client works out. Tests that drag the sheet call Toggle first.
class CoverSheet : public ::testing::Test, public view_test::ViewFixture {
protected:
    CoverSheet() { sheet = MakeSheet(); }
    std::unique_ptr<CCoverSheet> MakeSheet()
    {
        CCoverSheet::SSettings settings;
        settings.readInt = [this](const char16_t* name, int fallback) {
            auto found = stored.find(name);
            return found == stored.end() ? fallback : found->second;
        };
        settings.writeInt = [this](const char16_t* name, int value) { stored[name] = value; };
        return std::make_unique<CCoverSheet>(*view, settings);
    }
    // A mouse event through the view's window, in client pixels; a move may hold the left button.
    void Mouse(QEvent::Type type, QPoint at, bool held = false)
    {
        // Qt gives a move no button of its own, and the pressed set of a release no longer holds
        // the released button. Only a press, or a move with `held`, therefore reports the left
        // button as down.
        const bool move = type == QEvent::MouseMove;
        QMouseEvent event(type, QPointF(at), view->GetWidget()->mapToGlobal(QPointF(at)),
            move ? Qt::NoButton : Qt::LeftButton,
            type == QEvent::MouseButtonRelease || (move && !held) ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->GetWidget(), &event);
    }
    // Client pixels of a page point: 0.8 pixels a unit from (4, 4).
    static QPoint Client(int x, int y) { return QPoint(4 + x * 4 / 5, 4 + y * 4 / 5); }

    // Declared before `sheet`, so the sheet is destroyed first, while the map its lambdas write to
    // still exists.
    std::map<std::u16string, int> stored;
    std::unique_ptr<CCoverSheet> sheet;
};

TEST_F(CoverSheet, SwitchedOnItCoversThePageAndADragOfTheTopBorderRevealsIt)
{
    sheet->Toggle();
    EXPECT_EQ(sheet->ShadeRect(), CRect(0, 0, 1000, 750));
    const QImage covered = Grab();
    EXPECT_TRUE(view_test::IsNear(covered.pixel(Client(500, 400)), qRgb(0x60, 0x60, 0x60), 12));

    // The press lands on the shade and drags the top border 100 units down.
    Mouse(QEvent::MouseButtonPress, Client(500, 300));
    Mouse(QEvent::MouseMove, Client(500, 400));
    Mouse(QEvent::MouseButtonRelease, Client(500, 400));
    // The border moves by the length of the drag, not to the pointer: from 300 to 400 is 100
    // units, and 750 - 100 leaves 650.
    EXPECT_EQ(sheet->GetExtent(), 650);
    EXPECT_EQ(sheet->ShadeRect(), CRect(0, 100, 1000, 750));
    const QImage revealed = Grab();
    EXPECT_TRUE(view_test::IsNear(revealed.pixel(Client(500, 50)), qRgb(255, 255, 255)));
    EXPECT_TRUE(view_test::IsNear(revealed.pixel(Client(500, 600)), qRgb(0x60, 0x60, 0x60), 12));

    // Past the page the border stops at its side; a press above the sheet is the view's.
    Mouse(QEvent::MouseButtonPress, Client(500, 600));
    // 1400 units more would put the border at 1500, so it stops at 750 and nothing stays covered.
    Mouse(QEvent::MouseButtonRelease, Client(500, 2000));
    EXPECT_EQ(sheet->GetExtent(), 0);
    Mouse(QEvent::MouseButtonPress, Client(500, 300));
    EXPECT_FALSE(sheet->IsDragging());
}

TEST_F(CoverSheet, ABorderOnAnotherSideKeepsTheRevealedShare)
{
    sheet->Toggle();
    Mouse(QEvent::MouseButtonPress, Client(500, 300));
    // Half of the 750 units of height is revealed. Across the 1000 units of width the same half
    // gives an extent of 500.
    Mouse(QEvent::MouseButtonRelease, Client(500, 300 + 375));
    ASSERT_EQ(sheet->GetExtent(), 375);
    sheet->SetBorderSide(CCoverSheet::kLeft);
    EXPECT_EQ(sheet->GetExtent(), 500);
    EXPECT_EQ(sheet->ShadeRect(), CRect(500, 0, 1000, 750));
}

TEST_F(CoverSheet, TheHandlesCloseTheSheetAndOpenItsMenu)
{
    sheet->Toggle();
    Grab();
    unsigned offered = 0;
    // Takes the place of the popup menu and returns the chosen command, which the press below
    // carries out before it returns.
    sheet->runMenu = [&](QPoint) {
        offered = 1;
        return unsigned(CCoverSheet::kCmdTransparency3);
    };
    EXPECT_TRUE(sheet->OnLButtonDown(sheet->MenuHandle() + QPoint(11, -11)));
    EXPECT_EQ(offered, 1u);
    EXPECT_EQ(sheet->GetTransparency(), 3);
    EXPECT_TRUE(sheet->IsSeeThroughAndPlaced());
    EXPECT_FALSE(sheet->IsDragging());

    EXPECT_TRUE(sheet->OnLButtonDown(sheet->CloseHandle()));
    // Pending events run before the check, so a close that is posted rather than done within the
    // press counts too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->IsShown());
}

TEST_F(CoverSheet, SettingsComeBackAndOddOnesFallBackToTopAndOpaque)
{
    struct Case {
        int angle, transparency;
        int expectedAngle, expectedTransparency;
    };
    const Case cases[] = { { 9000, 2, 9000, 2 }, { -18000, 3, 18000, 3 }, { 4500, 7, 0, 0 } };
    for (const Case& c : cases) {
        stored[u"CoverSheetAngle"] = c.angle;
        stored[u"CoverSheetTransp"] = c.transparency;
        // The new sheet is built before the assignment destroys the old one. Both keys are set
        // again on each pass, so whatever the old one writes as it goes cannot leak into the next
        // case.
        sheet = MakeSheet();
        EXPECT_EQ(sheet->GetBorderSide(), c.expectedAngle) << c.angle;
        EXPECT_EQ(sheet->GetTransparency(), c.expectedTransparency) << c.transparency;
    }
    sheet->SetBorderSide(CCoverSheet::kLeft);
    sheet.reset();
    EXPECT_EQ(stored[u"CoverSheetAngle"], -9000);
    EXPECT_EQ(CCoverSheet::AlphaOf(0), 255);
    EXPECT_EQ(CCoverSheet::AlphaOf(1), 237);
    EXPECT_EQ(CCoverSheet::AlphaOf(2), 204);
    EXPECT_EQ(CCoverSheet::AlphaOf(3), 173);
}

TEST_F(CoverSheet, AStrokeBegunBesideTheSheetGoesOnUnderIt)
{
    sheet->Toggle();
    // Reveal the upper part: the shade covers y 400..750 from its top border.
    Mouse(QEvent::MouseButtonPress, Client(500, 300));
    Mouse(QEvent::MouseButtonRelease, Client(500, 700));
    ASSERT_EQ(sheet->ShadeRect(), CRect(0, 400, 1000, 750));
    Grab();

    // A stroke pressed in the revealed part runs down under the shade.
    Mouse(QEvent::MouseButtonPress, Client(200, 200));
    // The moves hold the left button, as a pen stroke does, and from y 400 on they lie over the
    // shade.
    for (int y = 220; y <= 640; y += 20)
        Mouse(QEvent::MouseMove, Client(200, y), true);
    Mouse(QEvent::MouseButtonRelease, Client(200, 640));
    EXPECT_FALSE(sheet->IsDragging());
    EXPECT_EQ(sheet->GetExtent(), 350) << "the stroke moved the sheet";
    const CWBArray& objects = Page()->GetObjects();
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_GT(objects.GetAt(0)->GetRect().bottom, 600) << "the points under the sheet were lost";
}

} // namespace
