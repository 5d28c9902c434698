// Editing a picture in place: Edit shows the edit bar and enters cropping; the bar's two buttons
// switch between cropping and picking the transparent colour; opacity, the transparent colour
// and a crop each show on the page and come back with undo; a press on the picture picks its
// colour even where its link mark lies.
#include "ViewTestSupport.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/resources/Resource.h"
#include "platform/gdiplus/Bitmap.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace view_test;

namespace {

class PageViewPicture : public ::testing::Test, public ViewFixture {
protected:
    PageViewPicture()
    {
        GdiplusStartupOnce();
        // Blue on the left half, red on the right.
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        for (int y = 0; y < 40; ++y)
            for (int x = 40; x < 80; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        CWBImageData data;
        data.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(image, Gdiplus::PixelFormat32bppRGB), true, 0);
        picture = new CWBImageObject(doc.NewObjectId(), &doc, data, RECT { 200, 200, 600, 400 }, 0, true);
        picture->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(picture, true, 0, -1);
        Page()->ShowAllObjects();
        view->RedrawAll();
        view->ExecuteCommand(tavrin_res::ID_TOOL_SELECTOR);
        view->SetEditBarHandler([this](const CRect& box, int opacity) {
            barShownAt = box;
            barOpacity = opacity;
        });
        Page()->AddToSelection(picture, false);
        view->RebuildSelection();
    }
    QRgb At(int pageX, int pageY)
    {
        const POINT client = view->MapPageToClient(POINT { pageX, pageY });
        return Grab().pixel(client.x, client.y);
    }

    CWBImageObject* picture = nullptr;
    CRect barShownAt;
    int barOpacity = -1;
};

TEST_F(PageViewPicture, EditShowsTheBarAndItsButtonsSwitchBetweenCropAndColourPicking)
{
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_PICTURE));
    EXPECT_TRUE(view->IsEditingPicture());
    EXPECT_EQ(barOpacity, 100);
    const POINT corner = view->MapPageToClient(POINT { 200, 200 });
    EXPECT_NEAR(barShownAt.left, corner.x, 2);
    EXPECT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeCrop);
    ASSERT_TRUE(view->ExecuteCommand(CWB2View::kCmdEditBarCrop)); // the active button: to the other one
    EXPECT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeTransparent);
    ASSERT_TRUE(view->ExecuteCommand(CWB2View::kCmdEditBarCrop));
    EXPECT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeCrop);
    ASSERT_TRUE(view->ExecuteCommand(CWB2View::kCmdEditBarSelectColour));
    EXPECT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeTransparent);
    view->ClearSelectionMode();
    EXPECT_FALSE(view->IsEditingPicture());
}

TEST_F(PageViewPicture, OpacityTransparentColourAndCropShowOnThePageAndUndo)
{
    EXPECT_TRUE(IsNear(At(300, 300), qRgb(0, 0, 255), 40));
    // Opacity: the page's white shows through.
    ASSERT_TRUE(doc.PageEdits().ApplyEditBarValue(picture, 30, false, true));
    Page()->FlushRedraw(false, false);
    const QRgb faded = At(300, 300);
    EXPECT_GT(qRed(faded), 120);
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
    EXPECT_TRUE(IsNear(At(300, 300), qRgb(0, 0, 255), 40));

    // The transparent colour: a press on the red half in colour picking. (Undo leaves picture
    // editing and the selection.)
    Page()->AddToSelection(picture, false);
    view->RebuildSelection();
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_PICTURE));
    ASSERT_TRUE(view->ExecuteCommand(CWB2View::kCmdEditBarSelectColour));
    const POINT red = view->MapPageToClient(POINT { 500, 300 });
    Press(red.x, red.y);
    Release(red.x, red.y);
    EXPECT_TRUE(IsNear(At(500, 300), qRgb(255, 255, 255), 40)) << "red became see-through";
    EXPECT_TRUE(IsNear(At(300, 300), qRgb(0, 0, 255), 40));
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
    EXPECT_TRUE(IsNear(At(500, 300), qRgb(255, 0, 0), 40));

    // A crop from the right edge takes the red half away.
    Page()->AddToSelection(picture, false);
    view->RebuildSelection();
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_PICTURE));
    ASSERT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeCrop);
    const POINT from = view->MapPageToClient(POINT { 600, 400 });
    const POINT to = view->MapPageToClient(POINT { 400, 400 });
    Drag(from.x, from.y, to.x, to.y);
    EXPECT_LT(picture->GetBoundingRect().right, 450);
    EXPECT_TRUE(IsNear(At(550, 300), qRgb(255, 255, 255), 40)) << "cropped away";
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
    EXPECT_TRUE(IsNear(At(550, 300), qRgb(255, 0, 0), 40));
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_REDO));
    EXPECT_TRUE(IsNear(At(550, 300), qRgb(255, 255, 255), 40)) << "cropped again";

    // Reset brings the whole picture back at its first size, about the cropped picture's centre.
    Page()->AddToSelection(picture, false);
    view->RebuildSelection();
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_RESET_IMAGE));
    EXPECT_EQ(picture->GetCrop(), (SWBRectF { 0, 0, 1, 1 }));
    EXPECT_EQ(picture->GetRect().Size(), CSize(400, 200));
    EXPECT_TRUE(IsNear(At(picture->GetRect().right - 20, 300), qRgb(255, 0, 0), 40)) << "the red half is back";
}

// The bar stays up through Reset Image Properties: its slider showed the opacity taken back.
TEST_F(PageViewPicture, ResetWhileEditingShowsTheBarAgainAtTheOpacityAndPlaceThePictureHasNow)
{
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_PICTURE));
    // The person's slider now stands at 40.
    ASSERT_TRUE(doc.PageEdits().ApplyEditBarValue(picture, 40, false, true));
    barOpacity = 40;
    barShownAt = CRect();
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_RESET_IMAGE));
    ASSERT_TRUE(view->IsEditingPicture());
    EXPECT_EQ(picture->GetOpacity(), 100);
    EXPECT_EQ(barOpacity, 100);
    const POINT topLeft = view->MapPageToClient(POINT { picture->GetRect().left, picture->GetRect().top });
    EXPECT_EQ(barShownAt.TopLeft(), CPoint(topLeft.x, topLeft.y));
}

// A press on a linked picture's mark follows the link even where a stroke crosses the mark; but
// while the picture is selected for its colour to be picked, the press picks the colour there.
TEST_F(PageViewPicture, ColourPickingOnALinkedPictureUnderAStrokePicksTheColourAndStaysOnThePage)
{
    doc.AppendNewPage();
    doc.GoToPage(0, false, false, false);
    picture->SetHyperlink(
        CString(u"gotopage://") + CString::FromUtf8(std::to_string(doc.GetPageByNumber(2)->GetPageId())));
    // A stroke drawn later across the picture's lower left corner, where its mark is.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 30, 0x00FF00, 190, 385);
    stroke->AddPoint(280.0f, 385.0f);
    Page()->AddObject(stroke, false, 0, -1);
    Page()->ClearSelection(false);
    view->RebuildSelection();
    view->RedrawAll();
    // Where the mark lies under the stroke: a press there follows the link.
    POINT onMark {};
    for (int x = 202; x < 280 && doc.GetCurrentPageNumber() == 1; x += 2) {
        Page()->ClearSelection(false);
        view->RebuildSelection();
        onMark = view->MapPageToClient(POINT { x, 392 });
        Press(onMark.x, onMark.y);
        Release(onMark.x, onMark.y);
    }
    ASSERT_EQ(doc.GetCurrentPageNumber(), 2) << "no mark under the stroke";
    doc.GoToPage(0, false, false, false);

    Page()->AddToSelection(picture, false);
    view->RebuildSelection();
    ASSERT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_PICTURE));
    ASSERT_TRUE(view->ExecuteCommand(CWB2View::kCmdEditBarSelectColour));
    Press(onMark.x, onMark.y);
    Release(onMark.x, onMark.y);
    EXPECT_EQ(doc.GetCurrentPageNumber(), 1);
    EXPECT_TRUE(picture->IsTransparent()) << "no colour picked";
}

} // namespace
