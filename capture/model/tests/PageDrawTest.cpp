/*
 * Checks what a page sends to a device context, and in which order, by drawing into a recording
 * context that writes a line of text for each call to a shared log. The PageDraw fixture owns the
 * document, the page and that log; a test adds objects, draws, and compares the log with the
 * expected lines. The cases cover layers, replay position, erasers with and without a buffer,
 * master pages, printing in bands and clipping. The tests of print bands and of scaling call
 * CPageDrawing directly, without a page.
 */
#include "capture/model/MasterPageObjectIterator.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/PageObjectEnumerator.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace page_test;

namespace {

// Returns an owning raw pointer, meant to go straight into a page's object list. Its path has two
// points and width 20, which is how it shows up in a log: "polyline 2 w20".
CWBHighlightStroke* Highlighter(uint32_t id)
{
    CWBStroke ink(id, 20, 0x990000FF, 10, 10, CWBStroke::kPenNone);
    ink.AddPoint(40, 40);
    return new CWBHighlightStroke(ink, id);
}

class PageDraw : public ::testing::Test {
protected:
    PageDraw()
        : page(1, &document, true)
    {
    }

    // Puts the object straight into the list, on top, without going through the page's edit
    // commands. ShowAllObjects follows so that the replay position does not hold the new object
    // back from drawing.
    CTestObject* Add(CPage& onto, uint32_t id, int32_t type, int layer = 0, CRect rect = CRect(10, 10, 50, 50))
    {
        auto* object = new CTestObject(id, type, rect, layer);
        onto.GetObjects().Add(object);
        onto.ShowAllObjects();
        return object;
    }
    CTestObject* Add(uint32_t id, int32_t type, int layer = 0) { return Add(page, id, type, layer); }

    // Adds a real eraser stroke instead of a CTestObject, for tests that follow its path. The
    // start point and two more make three points of width 8, seen in the logs as "clear along 3
    // w8" or "polyline 3 w8".
    CWBEraserStroke* AddEraser(uint32_t id, int layer)
    {
        auto* eraser = new CWBEraserStroke(id, 8, 20, 20);
        eraser->AddPoint(30, 30);
        eraser->AddPoint(40, 20);
        eraser->SetLayerId(layer);
        page.GetObjects().Add(eraser);
        page.ShowAllObjects();
        return eraser;
    }

    // The draw calls and buffer work of one page drawing, without the bracketing save/restore.
    Log DrawnBy(CRecordingDC& dc, uint32_t flags = CPage::kDrawFlagsView, int layerFilter = -1)
    {
        // Emptied first, so that several drawings in one test can each be compared on their own.
        log.clear();
        page.Draw(dc, true, true, false, flags, layerFilter, false, 0, 0, true);
        Log calls;
        for (const std::string& line : log)
            if (line != "dc: save" && line != "dc: restore")
                calls.push_back(line);
        return calls;
    }

    // Declared before the page, which holds its address: members are built in this order and
    // destroyed in reverse, so the document outlives the page.
    CFakePageDocument document;
    CPage page;
    Log log;
};

TEST_F(PageDraw, LayersInListOrderEachInZOrderHiddenLayersLeftOut)
{
    const int upper = page.CreateLayer(u"upper");
    const int hidden = page.CreateLayer(u"hidden");
    Add(1, CWBObject::kTypeMouseStroke, upper);
    Add(2, CWBObject::kTypeMouseStroke, 0);
    Add(3, CWBObject::kTypeMouseStroke, hidden);
    Add(4, CWBObject::kTypeMouseStroke, 0);
    Add(5, CWBObject::kTypeMouseStroke, 4080);
    page.SetLayerVisible(hidden, false);

    CRecordingDC dc(&log);
    // Layer 0 comes first with 2 and 4 in the order they were added, then the upper layer with 1,
    // and last 5 on layer 4080. Object 3 is missing because its layer is hidden.
    EXPECT_EQ(DrawnBy(dc), (Log { "dc: draw 2 marks", "dc: draw 4 marks", "dc: draw 1 marks", "dc: draw 5 marks" }));
    // A layer filter shows that layer alone, even when it is hidden.
    EXPECT_EQ(DrawnBy(dc, 0x27F, hidden), (Log { "dc: draw 3" }));
}

TEST_F(PageDraw, ReplayPositionLimitsWhatIsDrawnUnlessIgnored)
{
    for (uint32_t id = 1; id <= 5; ++id)
        Add(id, CWBObject::kTypeMouseStroke);
    // Of five strokes the first three remain, until kDrawIgnoreReplay brings back all five.
    page.Replay().SetPosition(3);
    CRecordingDC dc(&log);
    EXPECT_EQ(DrawnBy(dc, 127).size(), 3u);
    EXPECT_EQ(DrawnBy(dc, 127 | CPage::kDrawIgnoreReplay).size(), 5u);
}

TEST_F(PageDraw, OnlySelectedObjectsWithFlag0x100)
{
    Add(1, CWBObject::kTypeMouseStroke);
    CTestObject* chosen = Add(2, CWBObject::kTypeMouseStroke);
    page.AddToSelection(chosen, false);
    CRecordingDC dc(&log);
    EXPECT_EQ(DrawnBy(dc, CPage::kDrawSelectedOnly), (Log { "dc: draw 2" }));
}

TEST_F(PageDraw, EraserWithNothingButPicturesBelowOnItsLayerIsNotDrawn)
{
    Add(1, CWBObject::kTypeImage);
    CTestObject* eraser = Add(2, CWBObject::kTypeEraserStroke);
    // A CTestObject of the eraser type with this flag set is enough here, as no path is followed.
    // With only picture 1 below it, the eraser leaves no line in the log.
    eraser->erasing = true;
    CRecordingDC dc(&log);
    EXPECT_EQ(DrawnBy(dc, CPage::kDrawIgnoreReplay), (Log { "dc: draw 1" }));
}

// Differs from the test before only in what lies below: a stroke in place of a picture, and now
// the eraser is drawn as object 2.
TEST_F(PageDraw, EraserOnFirstLayerWithoutPicturesIsDrawnAsItsOwnLine)
{
    Add(1, CWBObject::kTypeMouseStroke);
    CTestObject* eraser = Add(2, CWBObject::kTypeEraserStroke);
    eraser->erasing = true;
    CRecordingDC dc(&log);
    EXPECT_EQ(DrawnBy(dc, 0), (Log { "dc: draw 1", "dc: draw 2" }));
}

TEST_F(PageDraw, EraserOnUpperLayerUncoversOnlyItsLayerThroughABuffer)
{
    const int upper = page.CreateLayer(u"ink");
    Add(1, CWBObject::kTypeImage, 0);
    Add(2, CWBObject::kTypeMouseStroke, upper);
    AddEraser(3, upper);
    Add(4, CWBObject::kTypeMouseStroke, upper);

    CRecordingDC dc(&log);
    // Picture 1 on layer 0 goes straight to the context, so the eraser cannot touch it. Stroke 2
    // goes to the buffer and is cleared along the eraser's path; stroke 4 comes after the clearing
    // and stays whole. Blending then puts the finished layer over the picture.
    EXPECT_EQ(DrawnBy(dc, 0),
        (Log { "dc: create buffer", "dc: draw 1", "dc: clear buffer", "buffer: draw 2", "dc: clear along 3 w8",
            "buffer: draw 4", "dc: blend buffer" }));
}

TEST_F(PageDraw, NoBufferMeansNothingIsDrawn)
{
    const int upper = page.CreateLayer(u"ink");
    Add(1, CWBObject::kTypeImage, 0);
    Add(2, CWBObject::kTypeMouseStroke, upper);
    AddEraser(3, upper);
    CRecordingDC dc(&log);
    // The failed attempt to make a buffer ends the drawing: even picture 1, which would have gone
    // straight to the context, is left out.
    dc.buffersPossible = false;
    EXPECT_EQ(DrawnBy(dc, 0), (Log { "dc: create buffer" }));
}

TEST_F(PageDraw, TranslucentLayerErasesByClippingEachObjectByTheErasersAboveIt)
{
    page.GetObjects().Add(Highlighter(1));
    Add(2, CWBObject::kTypeMouseStroke);
    AddEraser(3, 0);
    Add(4, CWBObject::kTypeMouseStroke);

    CRecordingDC dc(&log);
    // Calls Draw directly because DrawnBy drops the save and restore lines, and here they matter:
    // the inner restore must undo the eraser's clip before stroke 4 is drawn.
    log.clear();
    page.Draw(dc, true, true, false, 0, -1, false, 0, 0, true);
    // The highlighter and stroke 2 lie below the eraser: they are drawn with its widened path
    // cut out of the clip. Stroke 4 lies above it and is drawn whole. No layer buffer.
    EXPECT_EQ(log,
        (Log { "dc: save", "dc: save", "dc: begin path", "dc: polyline 3 w8", "dc: clip out w8 mode1",
            "dc: polyline 2 w20", "dc: draw 2", "dc: restore", "dc: save", "dc: draw 4", "dc: restore",
            "dc: restore" }));
}

TEST_F(PageDraw, MasterPageShowsThroughAPageWithoutBackgroundButNeverInAPreview)
{
    CPage master(CPage::kMasterPageId, &document, true);
    document.pages[CPage::kMasterPageId] = &master;
    Add(master, 100, CWBObject::kTypeBackground);
    Add(master, 101, CWBObject::kTypeMouseStroke);
    Add(1, CWBObject::kTypeMouseStroke);

    CRecordingDC dc(&log);
    // The master's background goes below the page's own stroke and the master's stroke above it.
    EXPECT_EQ(DrawnBy(dc, 0), (Log { "dc: draw 100", "dc: draw 1", "dc: draw 101" }));
    page.SetPreview(true);
    EXPECT_EQ(DrawnBy(dc, 0), (Log { "dc: draw 1" }));
}

TEST_F(PageDraw, PageNotLoadedDrawsThePlaceholderOnly)
{
    // The third constructor argument marks the page as not loaded, so its stroke must not appear
    // although it is in the list.
    CPage pending(2, &document, false);
    Add(pending, 1, CWBObject::kTypeMouseStroke);
    CRecordingDC dc(&log);
    pending.Draw(dc, true, true, false, 255, -1, false, 0, 0, true);
    EXPECT_EQ(log, (Log { "dc: save", "dc: rect", "dc: text Loading page...", "dc: restore" }));
}

TEST_F(PageDraw, VectorOutputDrawsErasersByUncovering)
{
    Add(1, CWBObject::kTypeMouseStroke);
    AddEraser(2, 0);
    CRecordingDC dc(&log);
    dc.vector = true;
    const Log drawn = DrawnBy(dc, 0);
    // Stops the test on an empty log, since front() on an empty vector is undefined.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "dc: draw 1 marks");
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "dc: create buffer"), 0);
}

TEST_F(PageDraw, PrinterPagesNeedingRasterAreProducedInBands)
{
    page.GetObjects().Add(Highlighter(1));
    page.ShowAllObjects();
    CRecordingDC printer(&log);
    printer.printing = true;
    printer.viewportExt = { 4800, 6400 };
    printer.windowExt = { 2000, 1500 };
    log.clear();
    page.Draw(printer, true, true, false, 255, -1, false, 0, 0, true);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("dc: band"); }), 6);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("dc: stretch"); }), 6);
    // Six bands over 1500 logical rows are 250 rows each, so the last one runs from 1250 to 1500.
    EXPECT_NE(std::find(log.begin(), log.end(), "dc: stretch 0,1250,2000,1500"), log.end());
}

TEST_F(PageDraw, PlainPrinterPageDrawsMasterBottomPageThenMasterRest)
{
    CPage master(CPage::kMasterPageId, &document, true);
    document.pages[CPage::kMasterPageId] = &master;
    Add(master, 100, CWBObject::kTypeImage);
    Add(master, 101, CWBObject::kTypeMouseStroke);
    Add(master, 102, CWBObject::kTypeImage);
    Add(1, CWBObject::kTypeMouseStroke);
    Add(2, CWBObject::kTypeMouseStroke);

    // With 1 as the second argument only the first of the page's two strokes is visited, while the
    // master's three objects all are. Picture 102 lies above the master's stroke, so it follows
    // the page's object instead of joining picture 100 at the bottom.
    CMasterPageObjectIterator it(page, 1);
    std::vector<uint32_t> order;
    while (CWBObject* object = it.Next())
        order.push_back(object->GetObjectId());
    EXPECT_EQ(order, (std::vector<uint32_t> { 100, 1, 101, 102 }));
}

TEST(PageBands, BandCountKeepsEachBandNearSixMegabytesAndCoversThePage)
{
    struct Case {
        int w, h, windowHeight;
        size_t bands;
    };
    // At four bytes a pixel, 2400 x 3200 is 30,720,000 bytes, or 5,120,000 in each of six bands.
    // The third case has 3199 device rows and 1501 logical rows, neither divisible by six, so the
    // remainder has to land in some band. A width of zero gives no bands.
    const Case cases[] = {
        { 2400, 3200, 6400, 6 },
        { 100, 100, 100, 1 },
        { 2400, 3199, 1501, 6 },
        { 0, 3200, 6400, 0 },
    };
    for (const Case& c : cases) {
        const auto bands = CPageDrawing::ComputePrintBands(c.w, c.h, c.windowHeight);
        EXPECT_EQ(bands.size(), c.bands) << c.w << 'x' << c.h;
        // Running totals of the rows seen so far. Each band has to start exactly where the one
        // before it ended, in device and in logical rows, so a gap or an overlap fails.
        int deviceRows = 0;
        int logicalRows = 0;
        for (const auto& b : bands) {
            EXPECT_EQ(b.deviceTop, deviceRows);
            EXPECT_EQ(b.logicalTop, logicalRows);
            deviceRows += b.deviceRows;
            logicalRows += b.logicalRows;
        }
        // Skipped for the zero width case, where the totals stay 0 while the height is 3200.
        if (!bands.empty()) {
            EXPECT_EQ(deviceRows, c.h);
            EXPECT_EQ(logicalRows, c.windowHeight);
        }
    }
}

TEST(PageScaleToFit, ShrinksTheExtentThatIsTooLong)
{
    struct Case {
        int cx, cy, num, den;
        int outCx, outCy, result;
    };
    // The ratio num:den is the wanted width to height. For 100 x 100 at 2:3 the width becomes 100
    // * 2 / 3 = 66.7, rounded to 67; at 3:2 the height shrinks to 67 instead. The result is the
    // extent that was shortened.
    const Case cases[] = {
        { 400, 300, 1, 1, 300, 300, 300 },
        { 300, 400, 1, 1, 300, 300, 300 },
        { 100, 100, 2, 3, 67, 100, 67 },
        { 100, 100, 3, 2, 100, 67, 67 },
    };
    for (const Case& c : cases) {
        // ScaleToFit changes its first two arguments in place, so it gets copies and the table
        // stays constant.
        int cx = c.cx;
        int cy = c.cy;
        EXPECT_EQ(CPageDrawing::ScaleToFit(cx, cy, c.num, c.den), c.result);
        EXPECT_EQ(cx, c.outCx);
        EXPECT_EQ(cy, c.outCy);
    }
}

TEST_F(PageDraw, ComplexityTests)
{
    EXPECT_FALSE(CPageDrawing(page).TestEnumeratedObjects(nullptr));
    EXPECT_FALSE(CPageDrawing(page).HasComplexObjects());
    const int upper = page.CreateLayer(u"ink");
    Add(1, CWBObject::kTypeMouseStroke, upper);
    CWBEraserStroke* eraser = AddEraser(2, upper);
    EXPECT_TRUE(CPageDrawing(page).HasComplexObjects()); // an eraser above layer 0
    EXPECT_FALSE(CPageDrawing(page).TestEnumeratedObjects(nullptr)); // first run: no picture below it
    // Takes the eraser out of play by moving it to layer 0, so that the checks below depend on the
    // highlighter.
    eraser->SetLayerId(0);
    page.GetObjects().Add(Highlighter(3));
    page.ShowAllObjects();
    // Index 2 is the highlighter: stroke 1 and the eraser were added before it.
    page.GetObjects().GetAt(2)->SetLayerId(upper);
    EXPECT_TRUE(CPageDrawing(page).HasHighlightOnVisibleLayer());
    EXPECT_TRUE(CPageDrawing(page).TestEnumeratedObjects(nullptr));
    page.SetLayerVisible(upper, false);
    EXPECT_FALSE(CPageDrawing(page).HasHighlightOnVisibleLayer());
}

TEST_F(PageDraw, PictureOverlap)
{
    CTestObject* picture = Add(1, CWBObject::kTypeImage);
    EXPECT_TRUE(CPageDrawing(page).CheckPictureOverlap(picture));
    // Has the same default rectangle as the picture, so the two overlap fully. That turns the
    // picture's answer to false, while the stroke on top gets true.
    CTestObject* above = Add(2, CWBObject::kTypeMouseStroke);
    EXPECT_FALSE(CPageDrawing(page).CheckPictureOverlap(picture));
    EXPECT_TRUE(CPageDrawing(page).CheckPictureOverlap(above));
    CWBEraserStroke* eraser = AddEraser(3, 0);
    EXPECT_FALSE(CPageDrawing(page).CheckPictureOverlap(eraser)); // a picture below it on the page
}

TEST_F(PageDraw, ObjectsOutsideTheClipAreSkippedUnlessTheirBoundsAreDegenerate)
{
    Add(page, 1, CWBObject::kTypeMouseStroke, 0, CRect(10, 10, 50, 50));
    Add(page, 2, CWBObject::kTypeMouseStroke, 0, CRect(600, 600, 700, 700));
    Add(page, 3, CWBObject::kTypeMouseStroke, 0, CRect(600, 600, 700, 600)); // zero height
    CRecordingDC dc(&log);
    // Object 2 lies wholly outside this box and is skipped. Object 3 is outside as well, but its
    // top and bottom are both 600, and an empty rectangle is not used to rule an object out.
    dc.clipBox = { 0, 0, 100, 100 };
    EXPECT_EQ(DrawnBy(dc, 0), (Log { "dc: draw 1", "dc: draw 3" }));
    log.clear();
    page.Draw(dc, true, true, true, 0, -1, false, 0, 0, true); // no clipping asked
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("dc: draw"); }), 3);
}

TEST_F(PageDraw, WithoutAntiAliasingTheContextIsToldFirst)
{
    Add(1, CWBObject::kTypeMouseStroke);
    CRecordingDC dc(&log);
    // The setting is made before the state is saved, and the mouse stroke leaves no line between
    // save and restore.
    page.Draw(dc, false, false, false, 0, -1, false, 0, 0, true);
    // drawAll false keeps only board strokes.
    EXPECT_EQ(log, (Log { "dc: no antialias", "dc: save", "dc: restore" }));
}

} // namespace
