// The shared drawing helpers and the function indicator's fading popup.
#include "capture/view/DrawingFunctions.h"
#include "capture/view/SplashFunctionIndicator.h"
#include "platform/gdi/DC.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/ComboBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

TEST(DrawingFunctions, AxisDistancesTakeTheLargerAxis)
{
    // The x distance wins here, 21 - 10 = 11 against 15 - 10 = 5. In the next case y wins with 7,
    // and the negative coordinate counts by its size, 3.
    EXPECT_EQ(11, PointMaxAxisDistance(10, 10, 21, 15));
    EXPECT_EQ(7, PointMaxAxisDistance(0, 0, -3, 7));
    // The four numbers go in as x1, x2, y1, y2: |1 - 6| = 5 against |4 - 4| = 0. Read as two
    // points they would give 3.
    EXPECT_EQ(5, MaxAxisDistance(1, 6, 4, 4));
}

TEST(DrawingFunctions, FileNameOfAPathKeepsItsExtension)
{
    struct Case {
        const char16_t* path;
        const char16_t* name;
    };
    // Both kinds of slash separate folders, only the part after the last one counts, and a path
    // ending in a slash has an empty name.
    const Case cases[] = { { u"/home/ann/boards/Meeting.kvb", u"Meeting.kvb" }, { u"C:\\Boards\\a.b.png", u"a.b.png" },
        { u"plain", u"plain" }, { u"/folder/", u"" } };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.name), GetFileNameFromPath(CString(c.path))) << CString(c.path).ToUtf8();
}

TEST(DrawingFunctions, RotationAtAPointTurnsTheXAxisOntoTheYAxis)
{
    QImage image(100, 100, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&image);
    // The angle is in hundredths of a degree, so 9000 is a quarter turn about the origin and (10,
    // 0) lands on (0, 10).
    SetDCRotationAt(&dc, 0, 0, 9000, false);
    POINT p { 10, 0 };
    dc.LPtoDP(&p);
    EXPECT_EQ(0, p.x);
    EXPECT_EQ(10, p.y);
}

TEST(DrawingFunctions, ComboBoxIsFilledWithTheTokensInOrder)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, CString(), u"dialog", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    CComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &parent, 7));
    // This entry must be gone after the fill, which replaces the list rather than adding to it.
    // The empty token between the two semicolons is skipped, so three entries remain and Blue has
    // index 2.
    box.AddString(u"old");
    FillComboBoxFromTokens(box, CString(u"Red;Green;;Blue"), CString(u";"));
    ASSERT_EQ(3, box.GetCount());
    EXPECT_EQ(CString(u"Red"), box.GetLBText(0));
    EXPECT_EQ(CString(u"Blue"), box.GetLBText(2));
}

TEST(FunctionIndicator, DurationRectangleAndFade)
{
    EXPECT_EQ(2000, CSplashFunctionIndicator::EffectiveDuration(-1));
    EXPECT_EQ(2000, CSplashFunctionIndicator::EffectiveDuration(50));
    EXPECT_EQ(10000, CSplashFunctionIndicator::EffectiveDuration(10000));
    // A popup of 200 by 100 is centred on (500, 400): 500 - 100 = 400 on the left and 400 - 50 =
    // 350 at the top.
    EXPECT_EQ(CRect(400, 350, 600, 450), CSplashFunctionIndicator::PopupRect(200, 100, 500, 400));

    // Opacity climbs evenly from 0.1 to 1 in the first 500 of 2000, so 250 gives 0.1 + 0.9 / 2 =
    // 0.55. It falls the same way over the last 500, and past the end the step answers -1.
    CSplashFunctionIndicator::SFade fade;
    EXPECT_NEAR(0.1, fade.Step(0, 2000), 1e-9);
    EXPECT_NEAR(0.55, fade.Step(250, 2000), 1e-9);
    EXPECT_NEAR(1.0, fade.Step(500, 2000), 1e-9);
    EXPECT_NEAR(1.0, fade.Step(1000, 2000), 1e-9);
    EXPECT_NEAR(0.55, fade.Step(1750, 2000), 1e-9);
    EXPECT_NEAR(-1, fade.Step(2006, 2000), 1e-9);
}

TEST(FunctionIndicator, MissingPictureShowsNothingAndAPopupClosesItself)
{
    CWnd anchor;
    ASSERT_TRUE(anchor.CreateEx(0, CString(), u"anchor", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    EXPECT_EQ(nullptr, ShowFunctionIndicator(999999, &anchor));

    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 128, 0, 200));
    CSplashFunctionIndicator* popup = CSplashFunctionIndicator::Create(picture, 150, 100);
    ASSERT_NE(nullptr, popup);
    // The handle is copied before the run because the popup deletes itself: afterwards the pointer
    // may dangle, while the handle can still be looked up.
    const HWND hwnd = popup->m_hWnd;
    popup->Run(100);
    // The limit only keeps a broken test from hanging.
    kavro::tests::WaitUntil([&] { return !CWnd::FromHandle(hwnd); }, 10000);
    EXPECT_EQ(nullptr, CWnd::FromHandle(hwnd)) << "closed and deleted after its fade";
}

} // namespace
