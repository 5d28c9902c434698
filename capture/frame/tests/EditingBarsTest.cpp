// The bars shown beside what is edited on the page: the text bar's size box and its place
// beside the box, and the picture bar's opacity value with its label.
#include "capture/frame/EditDialogBar.h"
#include "capture/frame/TextDialogBar.h"
#include "platform/ui/FontFaces.h"
#include "platform/ui/FrameWnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the two bars that appear beside something edited on the page: how the text bar reads and
// shows sizes, where it is placed around a box, which faces it lists, and how the picture bar
// limits and labels its value. This owner receives the callbacks of both bars and keeps them in
// order, which lets a test tell a reported change from a bar merely being shown. The size
// conversions are static and tested from tables; the rest uses live bars over a 900 x 700 view.
struct RecordingOwner : ITextDialogBarCallbackInterface, IEditDialogBarCallbackInterface {
    void OnFontFace(const QString& face) override { faces.push_back(face); }
    void OnFontSize(int points) override { sizes.push_back(points); }
    void OnEditBarValue(int percent, bool tracking) override { values.emplace_back(percent, tracking); }
    void OnEditBarClosed() override { ++closed; }
    std::vector<QString> faces;
    std::vector<int> sizes;
    std::vector<std::pair<int, bool>> values;
    int closed = 0;
};

// A text bar shown above a box in a 900 x 700 view.
struct TextBarOverAView {
    TextBarOverAView()
    {
        view.resize(900, 700);
        view.show();
        bar.ShowBeside(&view, CRect(300, 400, 500, 460));
    }
    CFrameWnd frame;
    RecordingOwner owner;
    // Takes the frame and the owner by reference, so both are declared before it and outlive it.
    CTextDialogBar bar { frame, owner };
    QWidget view;
};

TEST(TextDialogBar, TypedSizesAreLoneIntegersClampedToTheSizesAFontCanHave)
{
    // No value means the text is refused as a whole: "12pt" does not become 12. A whole number out
    // of range is moved to the nearer end of 1 to 500 instead, even one with too many digits for
    // an int.
    struct Case {
        const char* text;
        std::optional<int> points;
        bool clamped;
    } const cases[] = {
        { "12", 12, false },
        { " 12 ", 12, false },
        { "12pt", std::nullopt, false },
        { "10.5", std::nullopt, false },
        { "0", 1, true },
        { "900", 500, true },
        { "-4", 1, true },
        { "99999999999999999999", 500, true },
        { "1 2", std::nullopt, false },
        { "", std::nullopt, false },
    };
    for (const Case& c : cases) {
        bool clamped = false;
        EXPECT_EQ(CTextDialogBar::ParseSize(QString::fromLatin1(c.text), &clamped), c.points) << c.text;
        // The flag has a meaning only for text that was accepted.
        if (c.points) {
            EXPECT_EQ(clamped, c.clamped) << c.text;
        }
    }
}

// A point is 20 twips: 555 / 20 is 27.75 and shows as 28, while 549 / 20 is 27.45 and shows as 27.
// A half goes up, as 210 / 20 = 10.5 gives 11, and a negative size shows as 0.
TEST(TextDialogBar, ASizeInTwipsShowsAsTheNearestWholePoints)
{
    // 28 points chosen on the tools bar reach the editor as 37 pixels, 555 twips.
    const std::pair<long, int> cases[]
        = { { 555, 28 }, { 560, 28 }, { 549, 27 }, { 240, 12 }, { 210, 11 }, { 20, 1 }, { 0, 0 }, { -40, 0 } };
    for (const auto& [twips, points] : cases)
        EXPECT_EQ(CTextDialogBar::PointsOfTwips(twips), points) << twips;
}

TEST(TextDialogBar, ShowsAboveTheBoxElseBelowAlwaysInsideTheViewWithItsButtonsOnTheFrameRoute)
{
    TextBarOverAView shown;
    CTextDialogBar& bar = shown.bar;
    QWidget& view = shown.view;
    ASSERT_TRUE(bar.IsShown());
    const QRect placed = bar.GetWidget()->geometry();
    // QRect's bottom() is the last row inside the bar, so 1 is added to get its edge; 10 more
    // pixels of gap reach the box's top at 400.
    EXPECT_EQ(placed.bottom() + 1 + 10, 400) << "above the box";
    EXPECT_EQ(placed.left(), 300);
    // Only 20 pixels are free above this box, so the bar goes 10 below its bottom: 60 + 10 = 70.
    // Starting at the box's left, 850, it would run out of the view, so it is moved left.
    bar.ShowBeside(&view, CRect(850, 20, 890, 60));
    const QRect below = bar.GetWidget()->geometry();
    EXPECT_EQ(below.top(), 70) << "below a box at the top";
    EXPECT_LE(below.right(), 899) << "inside the view";
    for (UINT id : { CTextDialogBar::kIdBold, CTextDialogBar::kIdItalic, CTextDialogBar::kIdUnderline,
             CTextDialogBar::kIdGrow, CTextDialogBar::kIdShrink, CTextDialogBar::kIdFontColour,
             CTextDialogBar::kIdFillColour, CTextDialogBar::kIdBorderColour, CTextDialogBar::kIdAlignLeft,
             CTextDialogBar::kIdAlignCenter, CTextDialogBar::kIdAlignRight, CTextDialogBar::kIdIndentLess,
             CTextDialogBar::kIdIndentMore, CTextDialogBar::kIdBullets, CTextDialogBar::kIdKeyboard })
        EXPECT_NE(bar.FindButton(id), nullptr) << id;
    bar.Hide();
    EXPECT_FALSE(bar.IsShown());
}

TEST(TextDialogBar, ABoxWithoutRoomAboveOrBelowHasTheBarBesideItNotOverItsLines)
{
    TextBarOverAView shown;
    const QSize size = shown.bar.GetWidget()->size();
    struct Case {
        const char* box;
        CRect rect;
        const char* where;
    };
    // The first two boxes leave 20 pixels above and 50 below. The first has room on its right,
    // from 310; the second leaves 10 there, so the bar ends at 510, on its left. The last leaves
    // no free side, and the bar may cover it.
    const Case cases[] = {
        { "at the top, nearly as tall as the view", CRect(20, 20, 300, 650), "right" },
        { "at the top right, as tall", CRect(520, 20, 890, 650), "left" },
        { "as large as the view", CRect(0, 0, 900, 700), "middle" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        shown.bar.ShowBeside(&shown.view, c.rect);
        const QRect placed = shown.bar.GetWidget()->geometry();
        EXPECT_TRUE(QRect(0, 0, 900, 700).contains(placed));
        const QRect box(c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height());
        if (std::string(c.where) == "middle") {
            EXPECT_EQ(placed.top(), (700 - size.height()) / 2);
            continue;
        }
        EXPECT_FALSE(placed.intersects(box)) << "the bar covers the box's lines";
        EXPECT_EQ(placed.top(), 20) << "level with the box's first line";
        if (std::string(c.where) == "right")
            EXPECT_EQ(placed.left(), c.rect.right + 10);
        else
            EXPECT_EQ(placed.right() + 1 + 10, c.rect.left);
    }
}

TEST(TextDialogBar, TheFaceBoxShowsTheTextsOwnFaceEvenWhereTheMachineLacksIt)
{
    TextBarOverAView shown;
    CTextDialogBar& bar = shown.bar;
    RecordingOwner& owner = shown.owner;
    const QStringList machine = FontFaceNames(QString());
    ASSERT_FALSE(machine.isEmpty());
    // Documents name faces the machine may lack; they are drawn with a substitute.
    for (const QString& face : { QStringLiteral("Arial"), QStringLiteral("Kavro Face No Machine Has"), machine[0] }) {
        bar.ShowFont(face, 24);
        EXPECT_EQ(bar.FaceBox()->Face(), face);
        // A face the machine lacks adds one row for as long as it is shown. The third face is the
        // machine's own, so the count must drop back and the made-up name must be gone.
        EXPECT_EQ(bar.FaceBox()->count(), machine.size() + (machine.contains(face) ? 0 : 1)) << face.toStdString();
    }
    EXPECT_TRUE(owner.faces.empty()) << "showing a text's face changes nothing";
    const int row = bar.FaceBox()->findText(machine[0]);
    bar.FaceBox()->setCurrentIndex(row);
    // In Qt setCurrentIndex does not emit this signal, which stands for a choice by the person.
    // The single report expected below therefore comes from here.
    emit bar.FaceBox()->textActivated(machine[0]);
    ASSERT_EQ(owner.faces.size(), 1u);
    EXPECT_EQ(owner.faces[0], machine[0]);
}

TEST(EditDialogBar, TheValueIsClampedLabelledAndReportedAndHidingEndsTheEdit)
{
    CFrameWnd frame;
    RecordingOwner owner;
    CEditDialogBar bar(frame, owner);
    QWidget view;
    view.resize(900, 700);
    bar.ShowBeside(&view, CRect(100, 300, 400, 500), 80);
    EXPECT_EQ(bar.Slider()->value(), 80);
    EXPECT_TRUE(owner.values.empty()) << "showing the picture's opacity changes nothing";
    // The label is empty at both ends, 0 and 100, and shows the number in between.
    struct Case {
        int value;
        int shown;
        const char* label;
    } const cases[] = { { 0, 0, "" }, { 100, 100, "" }, { 5, 5, "5" }, { 85, 85, "85" }, { -3, 0, "" } };
    for (const Case& c : cases) {
        // Cleared for each case, so that each SetValue must report exactly once, with the limited
        // value: -3 arrives as 0.
        owner.values.clear();
        bar.SetValue(c.value);
        EXPECT_EQ(bar.Slider()->value(), c.shown);
        EXPECT_EQ(bar.ValueLabel()->text().toStdString(), c.label);
        ASSERT_EQ(owner.values.size(), 1u) << c.value;
        EXPECT_EQ(owner.values[0], std::make_pair(c.shown, false));
    }
    EXPECT_NE(bar.FindButton(CEditDialogBar::kIdCrop), nullptr);
    EXPECT_NE(bar.FindButton(CEditDialogBar::kIdSelectColour), nullptr);
    // The bar is now shown over a visible view, and the one close report must come from Hide;
    // showing the bar twice has reported none.
    view.show();
    bar.ShowBeside(&view, CRect(100, 300, 400, 500), 80);
    bar.Hide();
    EXPECT_EQ(owner.closed, 1);
}

} // namespace
