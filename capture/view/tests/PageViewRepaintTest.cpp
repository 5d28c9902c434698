// What the page view shows after an object comes and goes (undo, redo, delete) is what a view
// drawing the page afresh shows: the repainted area takes in everything the object draws.
#include "ViewTestSupport.h"

#include "capture/model/BackgroundProps.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/resources/Resource.h"
#include "platform/base/QtString.h"
#include "platform/gdiplus/Bitmap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <functional>

using namespace view_test;

namespace {

// Each test changes what the page holds, grabs the window as it then stands and counts the pixels
// that differ from a reference drawing. The reference is a second view of the same document, made
// by DifferingPixels, or in the test of turned strokes the same window after RedrawAll. The window
// has to be grabbed before the reference is made, or a full redraw could hide what a partial
// repaint left behind. Most tests demand a count of zero before the change too, so that a later
// count points at the change itself.
class PageViewRepaint : public ::testing::Test, public ViewFixture {
protected:
    // The pixels where the window and a view drawing the page from nothing differ.
    int DifferingPixels()
    {
        const QImage shown = Grab();
        CWB2View fresh(&doc);
        // The loops below read both images at the same x and y, so the fresh view is given the
        // client size the window is expected to have.
        fresh.CreateView(nullptr, CRect(0, 0, kClientWidth, kClientHeight));
        fresh.GetWidget()->resize(kClientWidth, kClientHeight);
        // Events are run before and after the layout, so that pending resize and paint work is
        // done by the time the widget is grabbed.
        QCoreApplication::processEvents();
        fresh.LayOutInClient();
        QCoreApplication::processEvents();
        const QImage direct = fresh.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        fresh.DestroyWindow();
        int differing = 0;
        // A pixel adds one where IsNear finds the two colours further apart than its tolerance of
        // 24, so slight differences in blending do not count as stale.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += !IsNear(shown.pixel(x, y), direct.pixel(x, y), 24);
        return differing;
    }

    // Builds a line from (300, 300) to (620, 480) but leaves it off the page: the caller sets its
    // layer and adds it. In the cases below subKind 0 serves as the single arrow and 2 as the
    // double one.
    CWBShape* Arrow(int width, int subKind)
    {
        SShapeStyle style;
        style.kind = SShapeStyle::kLine;
        style.subKind = static_cast<uint32_t>(subKind);
        style.lineWidth = static_cast<uint32_t>(width);
        style.lineColour = 0x0000C0;
        auto* shape = new CWBShape(doc.NewObjectId(), 300, 300, style);
        shape->SetStartPoint(300, 300);
        shape->SetEndPoint(620, 480);
        // The rectangle is worked out from the two end points, so this comes after both are set.
        shape->UpdateRectFromEndpoints();
        return shape;
    }
};

// Takes each kind through added, undone, redone, deleted and delete undone, comparing after each
// step, so a failure names both the kind and the step.
TEST_F(PageViewRepaint, UndoRedoAndDeleteOfEveryKindLeaveNoStalePixels)
{
    GdiplusStartupOnce();
    struct Case {
        const char* kind;
        std::function<CWBObject*()> make;
    };
    const Case cases[] = {
        { "marker stroke",
            [&]() -> CWBObject* {
                auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 18, 0x00A000, 200, 200);
                // The height runs in a sawtooth: x = 200, 225, 250, 275 gives y = 200, 225, 250,
                // 275, and x = 300 drops back to 200.
                for (int x = 200; x <= 700; x += 25)
                    stroke->AddPoint(x, 200 + (x % 100));
                return stroke;
            } },
        { "highlighter stroke",
            [&]() -> CWBObject* {
                // Translucent yellow.
                CWBMouseStroke ink(doc.NewObjectId(), 40, 0x9900FFFF, 150, 500);
                // The ink is a local model for the highlighter stroke, which is built from it
                // under an object id of its own; the ink itself never goes on the page.
                ink.AddPoint(800, 520);
                return new CWBHighlightStroke(ink, doc.NewObjectId());
            } },
        { "thick arrow", [&]() -> CWBObject* { return Arrow(24, 0); } },
        { "thick double arrow, turned",
            [&]() -> CWBObject* {
                CWBShape* shape = Arrow(16, 2);
                shape->SetAngle(3000);
                return shape;
            } },
        { "text box",
            [&]() -> CWBObject* {
                LOGFONTW font;
                font.lfHeight = -40;
                return new CWBText(
                    doc.NewObjectId(), 250, 250, 250, 250, 700, 380, u"Stale?", 0x000000, 0xE0E0FF, 0x0000FF, font, 0);
            } },
        { "picture",
            [&]() -> CWBObject* {
                QImage image(60, 40, QImage::Format_RGB32);
                image.fill(Qt::red);
                CWBImageData picture;
                picture.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(image, Gdiplus::PixelFormat32bppRGB), true, 0);
                return new CWBImageObject(doc.NewObjectId(), &doc, picture, RECT { 400, 150, 700, 350 }, 0, true);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CWBObject* object = c.make();
        object->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(object, true, 0, -1);
        Page()->ShowAllObjects();
        EXPECT_EQ(DifferingPixels(), 0) << "added";
        ASSERT_TRUE(Page()->Undo());
        EXPECT_EQ(DifferingPixels(), 0) << "undone";
        ASSERT_TRUE(Page()->Redo());
        EXPECT_EQ(DifferingPixels(), 0) << "redone";
        // Both deletions name the object by this id. The second comes after an undo, so the test
        // relies on undo bringing the object back under the same id.
        const uint32_t id = object->GetObjectId();
        Page()->DeleteObjects(1, &id, true);
        EXPECT_EQ(DifferingPixels(), 0) << "deleted";
        ASSERT_TRUE(Page()->Undo());
        EXPECT_EQ(DifferingPixels(), 0) << "delete undone";
        // Takes the object away again so the next kind starts without it; this last deletion is
        // not compared.
        Page()->DeleteObjects(1, &id, true);
    }
}

// Selects one straight stroke, then rubs across its middle. The pieces are new content and the
// selection marks belonged to the whole stroke, so both the ink and the marks have to be
// repainted.
TEST_F(PageViewRepaint, AStrokeTheEraserSplitsTakesItsSelectionMarksAway)
{
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 12, 0x000000, 150, 300);
    for (int x = 175; x <= 650; x += 25)
        stroke->AddPoint(x, 300);
    Page()->AddObject(stroke, true, 0, -1);
    view->SelectTool(CWB2View::kSelector);
    Page()->AddToSelection(stroke, true);
    view->RebuildSelection();
    // The picture is thrown away: the grab is there to have the window paint the selection marks,
    // so that there is something to clear when the stroke is split.
    Grab();
    view->SelectTool(CWB2View::kEraser);
    Drag(400, 200, 400, 400);
    // Without a split the checks below would say nothing about marks left by a stroke that is
    // gone, so the test stops here.
    ASSERT_GT(Page()->GetObjectCount(), 1) << "the eraser did not split the stroke";
    EXPECT_TRUE(Page()->GetSelection().empty());
    EXPECT_EQ(DifferingPixels(), 0);
}

// Another document in the same view: its first page has the id the old one had, and an arrow's
// head reaches past the line's bounds. Neither the old arrow's head stays nor the new one's is
// cut off.
TEST_F(PageViewRepaint, AnotherDocumentShowsNothingOfTheOldOneAndAllOfItsOwnArrows)
{
    QTemporaryDir dir;
    const CString file = FromQString(dir.filePath("arrow.wbd"));
    {
        // The file gets one single arrow of width 24. The document then starts over, so each case
        // below sets its own starting page.
        CWBShape* arrow = Arrow(24, 0);
        arrow->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(arrow, false, 0, -1);
        ASSERT_TRUE(doc.OnSaveDocument(file));
        doc.StartOver();
    }
    struct Case {
        const char* what;
        std::function<void()> before; // what the view shows first
        std::function<void()> change; // the document that replaces it
    };
    // ASSERT_TRUE leaves by a plain return, so these functions return nothing. A failure inside
    // one ends just that function, and the loop still goes on to its comparison.
    const Case cases[] = {
        { "a new document after an arrow", [&] { ASSERT_TRUE(doc.OnOpenDocument(file)); }, [&] { doc.StartOver(); } },
        { "an arrow opened over an empty page", [&] { doc.StartOver(); },
            [&] { ASSERT_TRUE(doc.OnOpenDocument(file)); } },
        { "an arrow opened over another arrow",
            [&] {
                // Both arrows share their end points, so this one is made wider, double-headed and
                // turned: leftovers of it would otherwise lie hidden under the arrow that is
                // opened.
                doc.StartOver();
                CWBShape* other = Arrow(30, 2);
                other->SetAngle(900);
                other->SetLayerId(Page()->GetActiveLayerId());
                Page()->AddObject(other, true, 0, -1);
            },
            [&] { ASSERT_TRUE(doc.OnOpenDocument(file)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_EQ(DifferingPixels(), 0) << "before";
        c.change();
        EXPECT_EQ(DifferingPixels(), 0) << "after";
    }
}

// A stroke turned or flipped by the selection's commands is repainted wherever it was and is:
// its box already holds its turned points, and its area is not that box turned once more.
TEST_F(PageViewRepaint, TurnedAndFlippedStrokesLeaveNoStalePixels)
{
    // The window against itself drawn afresh: the selection's box shows in both.
    const auto stalePixels = [this] {
        // This grab comes before RedrawAll, which would paint over the very pixels the count is
        // looking for.
        const QImage shown = Grab();
        view->RedrawAll();
        const QImage redrawn = Grab();
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += !IsNear(shown.pixel(x, y), redrawn.pixel(x, y), 24);
        return differing;
    };
    using namespace tavrin_res;
    // Each row holds up to two commands, with 0 for no second one. The last two rows flip a stroke
    // that has already been turned or flipped, the final one flipping it back.
    const UINT cases[][2] = { { ID_FLIP_VERTICAL, 0 }, { ID_ROTATE_RIGHT, 0 }, { ID_ROTATE_LEFT, ID_FLIP_HORIZONTAL },
        { ID_FLIP_VERTICAL, ID_FLIP_VERTICAL } };
    for (const auto& commands : cases) {
        SCOPED_TRACE(testing::Message() << commands[0] << " then " << commands[1]);
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 60, 0x9900C0FF, 430, 280);
        // The points zigzag: i = 1 gives y = 317, i = 5 gives 465 and i = 6 falls to 312, as 222 %
        // 190 is 32. An uneven shape covers different pixels once turned or flipped.
        for (int i = 1; i < 17; ++i)
            stroke->AddPoint(430 + i * 8, 280 + (i * 37) % 190);
        stroke->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(stroke, true, 0, -1);
        Page()->ClearSelection(false);
        Page()->AddToSelection(stroke, true);
        view->RebuildSelection();
        ASSERT_EQ(stalePixels(), 0) << "before";
        for (UINT command : commands)
            if (command) {
                ASSERT_TRUE(view->ExecuteCommand(command));
                EXPECT_EQ(stalePixels(), 0) << "after " << command;
            }
        // Also clears the page of this stroke, so the next row starts with a fresh one in the same
        // place.
        ASSERT_TRUE(view->ExecuteCommand(ID_EDIT_DELETE_SELECTION));
        EXPECT_EQ(stalePixels(), 0) << "deleted";
    }
}

// A background changes in place, as one object: another picture of the same size, or other
// settings, are shown at once.
TEST_F(PageViewRepaint, ABackgroundChangedInPlaceIsShown)
{
    // Makes a 64 x 48 picture of one colour as PNG bytes, the form SetPageBackground is given. The
    // size is the same for each colour, so a change of picture cannot be told from its dimensions.
    const auto picture = [](QRgb colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // Reads the present properties, changes one and writes them back without a new picture. The
    // changes therefore add up: the grid is tried on the stretched picture, and the fainter
    // picture has both.
    const auto settings = [this](const std::function<void(SWBBackgroundProps&)>& change) {
        SWBBackgroundProps now;
        ASSERT_TRUE(Page()->GetBackgroundProps(now));
        change(now);
        Page()->SetBackgroundPicture(nullptr, now, false);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "another picture", [&] { ASSERT_TRUE(doc.SetPageBackground(picture(qRgb(40, 90, 200)))); } },
        { "stretched", [&] { settings([](SWBBackgroundProps& s) { s.placement = SWBBackgroundProps::kStretch; }); } },
        { "a grid", [&] { settings([](SWBBackgroundProps& s) { s.gridOn = true; }); } },
        { "fainter", [&] { settings([](SWBBackgroundProps& s) { s.pictureOpacity = 30; }); } },
    };
    ASSERT_TRUE(doc.SetPageBackground(picture(qRgb(200, 220, 40))));
    ASSERT_EQ(DifferingPixels(), 0) << "the first picture";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(DifferingPixels(), 0);
    }
}

// Shows page 1, exports pages 1 to 4 as JPEG and checks that page 1 still looks the same, although
// the export has drawn three other pages from the same document.
TEST_F(PageViewRepaint, ExportingEveryPageLeavesTheShownPageAsItWas)
{
    GdiplusStartupOnce();
    LOGFONTW font;
    font.lfHeight = -60;
    for (int i = 2; i <= 4; ++i) {
        doc.AppendNewPage();
        CPage* page = doc.GetPageByNumber(i);
        page->AddObject(new CWBText(doc.NewObjectId(), 100, 100, 100, 100, 800, 400, u"Page text", 0x0000FF,
                            CWBText::kNoColour, CWBText::kNoColour, font, 0),
            false, 0, -1);
        page->ShowAllObjects();
    }
    // GoToPage counts from 0, while GetPageByNumber and the exported range count from 1: this
    // shows page 1.
    doc.GoToPage(0, true, false, true);
    ASSERT_EQ(DifferingPixels(), 0);
    QTemporaryDir dir;
    CDocumentExport exporter(doc);
    ASSERT_TRUE(exporter.Export(
        CDocumentExport::kTypeJpeg, FromQString(dir.filePath("pages.jpg")), CPageRange(1, 4), 0, 0, true));
    EXPECT_EQ(DifferingPixels(), 0);
}

} // namespace
