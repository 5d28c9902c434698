// The pen used as a mouse, the temporary eraser of the device's button and the rule that keeps
// outside cursor moves from fighting the view's own cursor.
#include "ViewTestSupport.h"

#include "capture/document/PageViewInterface.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/LayerController.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/view/ViewCursors.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace view_test;

namespace {

// Feeds the view the messages of a device pen acting as a mouse and checks which of them become
// stroke points, tool changes or cursor moves. A helper packs window positions and phase bits into
// such a message, so a gesture is a down, some moves and an up, mixed with ordinary mouse moves,
// modal dialogs or messages without a phase. Further tests run tool commands, press on hidden or
// locked layers and listen to the document's change notices as a second view would. The last one
// checks the time rule for the view's own cursor by itself.
class PageViewInput : public ::testing::Test, public ViewFixture {
protected:
    // A device mouse message at screen (x, y) with the given lParam bits (29 down, 30 up,
    // 31 move, 28 eraser button).
    void Device(int x, int y, uint32_t bits)
    {
        // The message carries screen positions, so the widget's origin on the screen is added to
        // the window position.
        const QPoint origin = view->GetWidget()->mapToGlobal(QPoint(0, 0));
        // Positions are in eighths of a pixel and kept to 24 bits, which leaves the top byte free
        // for the phase bits. For example 104 becomes 832, and a negative value keeps its low 24
        // bits.
        const auto eighths = [](int value) { return static_cast<uint32_t>(value * 8) & 0xFFFFFF; };
        view->OnDeviceMouseMessage(eighths(origin.x() + x), static_cast<LPARAM>(eighths(origin.y() + y) | bits));
    }
    // Unsigned constants, because bit 31 does not fit in a signed int.
    static constexpr uint32_t kDown = 1u << 29, kUp = 1u << 30, kMove = 1u << 31, kEraserButton = 1u << 28;
};

TEST_F(PageViewInput, PenUsedAsAMouseDrawsAndPlainMouseMovesMeanwhileAreIgnored)
{
    Device(104, 104, kDown);
    for (int x = 124; x <= 404; x += 20)
        Device(x, 104, kMove);
    // Had this move been taken, the stroke would hold a point at page y (500 - 4) / 0.8 = 620,
    // which the loop below would catch.
    Move(300, 500); // the real mouse wanders off during the gesture
    Device(404, 104, kUp);

    // A background counts as an object. Where there is none, 1 is added instead, so 2 means
    // exactly one stroke either way.
    ASSERT_EQ(2, Page()->GetObjectCount() + (Page()->GetBackground() ? 0 : 1));
    const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1));
    ASSERT_NE(nullptr, stroke);
    EXPECT_FLOAT_EQ(125.0f, stroke->GetSourcePoints()[0].x);
    for (const POINTF& p : stroke->GetSourcePoints())
        EXPECT_FLOAT_EQ(125.0f, p.y) << "no point from the mouse";
}

TEST_F(PageViewInput, DeviceMovesAreThinnedOnlyWhileErasingOverABackgroundPictureAndTheUpPointEndsTheCount)
{
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    const model_test::Bytes png = model_test::Encode(blue, "PNG");
    // The old eraser draws a white stroke, so every move that reaches it is one of its points.
    view->ToolSettings().useNewEraser = false;

    enum Background { kNone, kColour, kGrid, kPicture };
    const struct {
        Background background;
        int tool;
        int moves;
        int ratio;
        // Counts the moves that become points, without the press and the up point.
        int movesUsed;
        bool upPointAsMove; // the count ended between two moves the ratio keeps
    } cases[] = {
        { kNone, CWB2View::kEraser, 7, 3, 7, true },
        { kNone, CWB2View::kEraser, 6, 3, 6, false },
        { kColour, CWB2View::kEraser, 7, 3, 7, true },
        { kGrid, CWB2View::kEraser, 6, 3, 6, false },
        { kPicture, CWB2View::kEraser, 7, 3, 2, true }, // moves 3 and 6
        { kPicture, CWB2View::kEraser, 6, 3, 2, false },
        { kPicture, CWB2View::kEraser, 7, 5, 1, true }, // move 5
        { kPicture, CWB2View::kEraser, 7, 31, 2, true }, // out of range: 3
        { kPicture, CWB2View::kMarker, 7, 3, 7, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << c.background << ", tool " << c.tool << ", " << c.moves
                                        << " moves, ratio " << c.ratio);
        // Fill and grid are backgrounds without a picture, and they must not cause thinning.
        SWBBackgroundProps settings;
        settings.fillOn = c.background == kColour;
        settings.gridOn = c.background == kGrid;
        // Made anew for each case, as the page has taken over the one before.
        CWBImageData picture; // the page takes the picture over
        ASSERT_TRUE(picture.LoadFromBytes(png.data(), png.size()));
        Page()->SetBackgroundPicture(c.background == kPicture ? &picture : nullptr, settings, true);
        const CWBImageData* shown = Page()->GetBackgroundImageData();
        // Checks the setup itself: image data may exist without a picture in it, and only the
        // picture case may report one.
        ASSERT_EQ(c.background == kPicture, shown && shown->HasPicture());
        view->SelectTool(c.tool);
        view->SetEraserPointsRatio(c.ratio);

        Device(104, 104, kDown);
        for (int i = 1; i <= c.moves; ++i)
            Device(104 + 20 * i, 104, kMove);
        // The last move is at most at client x 244, page x 300, so a final point at 500 can only
        // come from this up message.
        Device(404, 104, kUp); // page x 500

        const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1));
        ASSERT_NE(nullptr, stroke);
        const auto& points = stroke->GetSourcePoints();
        // The press, the moves used and perhaps the up point. Over a picture with ratio 3, seven
        // moves give 1 + 2 + 1 = 4 points, and six give 1 + 2 = 3, because move 6 was kept and
        // ended the count. Without a picture seven moves give 1 + 7 + 1 = 9: the count decides
        // about the up point even when no move is dropped.
        ASSERT_EQ(1 + c.movesUsed + (c.upPointAsMove ? 1 : 0), points.GetSize());
        EXPECT_EQ(c.upPointAsMove, std::abs(points[points.GetSize() - 1].x - 500.0f) < 0.01f)
            << points[points.GetSize() - 1].x;
    }
}

TEST_F(PageViewInput, AModalDialogHoldsThePenUsedAsAMouseUntilItIsAnswered)
{
    // Searches the page again at each call, so that the counts before and after the dialog are
    // both current.
    auto strokes = [&] {
        std::vector<const CWBStroke*> found;
        for (int i = 0; i < Page()->GetObjectCount(); ++i)
            if (const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(i)))
                found.push_back(stroke);
        return found;
    };
    // A stroke begun before the dialog opens ends there with its points; nothing draws meanwhile.
    Device(104, 104, kDown);
    Device(124, 104, kMove);
    CDialog question;
    bool asked = false;
    // DoModal does not return until the dialog ends, so the messages sent meanwhile come from a
    // timer that fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        asked = true;
        Device(144, 104, kMove);
        Device(164, 104, kUp);
        // This press has no up before the dialog closes; its move and up follow afterwards and
        // must not start a stroke halfway.
        Device(204, 204, kDown);
        Device(224, 204, kMove);
        question.EndDialog(IDOK);
    });
    EXPECT_EQ(question.DoModal(), IDOK);
    // Shows that the timer really ran; otherwise the checks below would say nothing about the
    // dialog.
    ASSERT_TRUE(asked);
    ASSERT_EQ(strokes().size(), 1u);
    // The press and the move to 124. The move to 144 came during the dialog and is not added.
    EXPECT_EQ(strokes()[0]->GetSourcePoints().GetSize(), 2);
    EXPECT_EQ(view->GetStrokeInProgress(), nullptr);
    // Answered: the press made meanwhile draws nothing; the next one draws.
    Device(244, 204, kMove);
    Device(264, 204, kUp);
    EXPECT_EQ(strokes().size(), 1u);
    Device(304, 304, kDown);
    Device(324, 304, kMove);
    Device(344, 304, kUp);
    EXPECT_EQ(strokes().size(), 2u);
}

TEST_F(PageViewInput, AMessageWithNoPhaseBitMovesTheCursorAndNothingElse)
{
    const QPoint origin = view->GetWidget()->mapToGlobal(QPoint(0, 0));
    auto strokeCount = [&] {
        int count = 0;
        for (int i = 0; i < Page()->GetObjectCount(); ++i)
            count += dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(i)) ? 1 : 0;
        return count;
    };
    // Outside a gesture and inside one (between a down and an up), with and without the eraser bit.
    const struct {
        bool inGesture;
        uint32_t bits;
        int x, y;
    } cases[] = {
        { false, 0, 150, 160 },
        { false, kEraserButton, 40, 30 },
        { true, 0, 300, 320 },
        { true, kEraserButton, 260, 90 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "in gesture " << c.inGesture << ", bits " << std::hex << c.bits);
        view->SelectTool(CWB2View::kMarker);
        const int before = strokeCount();
        if (c.inGesture) {
            Device(104, 104, kDown);
            Device(124, 104, kMove);
        }
        // None of the down, up and move bits is set here; at most the eraser bit is.
        Device(c.x, c.y, c.bits);
        // The cursor must follow even in the middle of a gesture, although the stroke takes no
        // point from it.
        EXPECT_EQ(QCursor::pos(), origin + QPoint(c.x, c.y));
        EXPECT_EQ(view->GetTool(), CWB2View::kMarker) << "no press: no temporary eraser";
        if (!c.inGesture) {
            EXPECT_EQ(strokeCount(), before);
            continue;
        }
        Device(144, 104, kUp);
        ASSERT_EQ(strokeCount(), before + 1);
        const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1));
        // The whole gesture stays at client y 104, page y 125. A point taken from (300, 320) would
        // stand out at page y 395.
        for (const POINTF& p : stroke->GetSourcePoints())
            EXPECT_FLOAT_EQ(125.0f, p.y) << "no point from the message without a phase";
    }
}

TEST_F(PageViewInput, EraserButtonSwitchesToTheEraserUntilTheNextPlainPress)
{
    view->SelectTool(CWB2View::kHighlighter);
    Device(300, 300, kDown | kEraserButton);
    EXPECT_EQ(CWB2View::kEraser, view->GetTool());
    Device(300, 300, kUp);
    // This second press finds the eraser already selected. It must not be remembered as the tool
    // to go back to, or the plain press below could not bring back the highlighter.
    Device(300, 300, kDown | kEraserButton);
    EXPECT_EQ(CWB2View::kEraser, view->GetTool()) << "pressed again while erasing: no change";
    Device(300, 300, kUp);
    Device(300, 300, kDown);
    EXPECT_EQ(CWB2View::kHighlighter, view->GetTool());
    EXPECT_EQ(CWB2View::kModeHighlighter, view->GetCursorMode());
    Device(300, 300, kUp);
}

TEST_F(PageViewInput, ToolCommandsSelectTheirToolAndShowChecked)
{
    // Records the check state the view sets. It starts at -1, so a command that is not answered
    // differs from one that is unchecked.
    struct CRecordingCmdUI : CCmdUI {
        using CCmdUI::CCmdUI;
        void SetCheck(int check) override { checked = check; }
        int checked = -1;
    };
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdHighlighter));
    EXPECT_EQ(CWB2View::kHighlighter, view->GetTool());
    CRecordingCmdUI highlighter(CWB2View::kCmdHighlighter);
    CRecordingCmdUI marker(CWB2View::kCmdMarker);
    // With this code the call asks for the command's state instead of running it.
    view->OnCmdMsg(CWB2View::kCmdHighlighter, CN_UPDATE_COMMAND_UI, &highlighter, nullptr);
    view->OnCmdMsg(CWB2View::kCmdMarker, CN_UPDATE_COMMAND_UI, &marker, nullptr);
    EXPECT_EQ(1, highlighter.checked);
    EXPECT_EQ(0, marker.checked);
}

TEST_F(PageViewInput, TheShapeToolDrawsAShapeThatOneUndoTakesAway)
{
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdShape)); // Tools > Shape
    EXPECT_EQ(CWB2View::kShape, view->GetTool());
    const int before = Page()->GetObjectCount();
    Drag(100, 100, 400, 300);
    ASSERT_EQ(before + 1, Page()->GetObjectCount());
    const auto* shape = dynamic_cast<const CWBShape*>(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1));
    ASSERT_NE(nullptr, shape);
    const CRect bounds = shape->GetBoundingRect();
    // The drag of 300 by 200 pixels is 375 by 250 page units, so these limits leave room to spare.
    EXPECT_GT(bounds.Width(), 200);
    EXPECT_GT(bounds.Height(), 100);
    EXPECT_TRUE(IsNear(Grab().pixel(250, 200), qRgb(255, 0, 0), 60)) << "the red line across the drag";

    // Only 2 by 1 pixels. It must also leave no undo step, since the single undo below has to take
    // away the first shape.
    Drag(500, 500, 502, 501); // too small to be a shape: nothing stays
    EXPECT_EQ(before + 1, Page()->GetObjectCount());

    EXPECT_TRUE(Page()->Undo());
    EXPECT_EQ(before, Page()->GetObjectCount());
}

TEST_F(PageViewInput, APressOnAHiddenOrLockedLayerDrawsNothingAndTheStatusBarSaysWhy)
{
    const int layer = Page()->GetActiveLayerId();
    struct Case {
        int tool;
        bool hidden;
        const char16_t* says;
    } const cases[] = {
        { CWB2View::kMarker, true, u"is hidden" },
        { CWB2View::kMarker, false, u"is locked" },
        { CWB2View::kShape, false, u"is locked" },
        { CWB2View::kText, true, u"is hidden" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Both calls use the negated flag, so a layer is either hidden and unlocked or visible and
        // locked, and the text can name only one reason.
        Page()->SetLayerVisible(layer, !c.hidden);
        Page()->SetLayerLocked(layer, !c.hidden);
        view->SelectTool(c.tool);
        // Emptied for each case, so that the last text is the answer to this press.
        host.statusTexts.clear();
        const int before = Page()->GetObjectCount();
        Drag(100, 100, 400, 300);
        EXPECT_EQ(Page()->GetObjectCount(), before);
        // A press with the text tool must not open an editor on such a layer either.
        EXPECT_EQ(view->GetActiveTextEditor(), nullptr);
        ASSERT_FALSE(host.statusTexts.empty());
        EXPECT_NE(host.statusTexts.back().view().find(c.says), std::u16string_view::npos);
    }
    // A usable layer takes the stroke again.
    Page()->SetLayerVisible(layer, true);
    // The last case left the layer hidden, so both settings are put back before the drag that
    // should succeed.
    Page()->SetLayerLocked(layer, false);
    view->SelectTool(CWB2View::kMarker);
    const int before = Page()->GetObjectCount();
    Drag(100, 100, 400, 300);
    EXPECT_EQ(Page()->GetObjectCount(), before + 1);
}

TEST_F(PageViewInput, TheStatusBarsWordOnABlockedLayerGoesOnceItNoLongerHolds)
{
    struct Case {
        const char* what;
        bool hidden;
        // The change that makes the message out of date: the layer becomes usable, or another page
        // is shown while the layer stays locked.
        std::function<void(int layer)> then;
    };
    const Case cases[] = {
        { "the layer shown", true,
            [this](int layer) { CLayerController(&doc).SetLayerVisible(layer, true, -1, false); } },
        { "the layer unlocked", false,
            [this](int layer) { CLayerController(&doc).SetLayerLocked(layer, false, -1, false); } },
        { "another page shown", false,
            [this](int) {
                doc.AppendNewPage();
                doc.GoToPage(doc.GetPageCount() - 1, true, false, false);
            } },
    };
    view->SelectTool(CWB2View::kMarker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case on the first page.
        doc.GoToPage(0, true, false, false);
        const int layer = Page()->GetActiveLayerId();
        Page()->SetLayerVisible(layer, !c.hidden);
        Page()->SetLayerLocked(layer, !c.hidden);
        host.statusTexts.clear();
        Drag(100, 100, 400, 300);
        // The count, not the text, is compared from here on: hint 129 must add nothing, and the
        // change itself must add exactly one entry, which is empty.
        const size_t said = host.statusTexts.size();
        ASSERT_GE(said, 1u);
        // The layers change elsewhere meanwhile: the word still holds and stays.
        doc.UpdateAllViews(129, 0);
        EXPECT_EQ(host.statusTexts.size(), said);
        c.then(layer);
        ASSERT_EQ(host.statusTexts.size(), said + 1);
        EXPECT_TRUE(host.statusTexts.back().IsEmpty()) << host.statusTexts.back().ToUtf8();
        Page()->SetLayerVisible(layer, true);
        Page()->SetLayerLocked(layer, false);
    }
}

// Another view of the same page, as the page list's picture of it is: it hears the document's
// changes and counts those that change what its page shows.
class OtherViewOfPage : public IModelChangeListener {
public:
    explicit OtherViewOfPage(int pageId)
        : m_pageId(pageId)
    {
    }
    // Strokes are reported by page id and shapes by the page itself; both end in the same count.
    void OnStrokePointsAdded(const SChange&, const CWBStroke&, int pageId, const SNewPoints&) override { Told(pageId); }
    void OnStrokeFinished(const SChange&, const CWBStroke&, int pageId, const SWBPoint&) override { Told(pageId); }
    void OnShapeAdded(const SChange&, const CWBShape&, const CPage& page) override { Told(page.GetPageId()); }
    void OnObjectDrawn(const CWBObject&, const CPage& page) override { Told(page.GetPageId()); }
    int told = 0;

private:
    // Changes on other pages are heard too but not counted.
    void Told(int pageId) { told += pageId == m_pageId ? 1 : 0; }
    int m_pageId;
};

TEST_F(PageViewInput, WhatAToolDrawsIsToldToThePagesOtherViews)
{
    // The page list showed a new shape only once the page was left and shown again.
    for (const UINT tool : { UINT(CWB2View::kCmdMarker), UINT(CWB2View::kCmdShape) }) {
        // A new listener for each tool, so its count starts at 0 and a notice for the marker
        // cannot stand in for one missing for the shape.
        OtherViewOfPage other(Page()->GetPageId());
        doc.SubscribeToChanges(other);
        EXPECT_TRUE(view->ExecuteCommand(tool));
        const int before = Page()->GetObjectCount();
        Drag(100, 100, 400, 300);
        EXPECT_EQ(before + 1, Page()->GetObjectCount()) << tool;
        // How many notices come depends on the tool and the length of the drag, so it is enough
        // that there was one.
        EXPECT_GT(other.told, 0) << tool;
        // Has to come before the listener goes out of scope at the end of the round, or the
        // document would notify a destroyed object.
        doc.UnsubscribeFromChanges(other);
    }
}

TEST(ViewCursors, OutsideMovesWithinTwoSecondsOfTheViewsOwnCursorAreIgnored)
{
    // The time is passed in as a tick count in milliseconds, so the test need not wait. The limit
    // is inclusive: 3000 - 1000 = 2000 still counts, 2001 does not.
    ViewCursors::NoteOwnCursorUpdate(1000);
    EXPECT_TRUE(ViewCursors::IsWithinOwnCursorUpdate(1000));
    EXPECT_TRUE(ViewCursors::IsWithinOwnCursorUpdate(3000));
    EXPECT_FALSE(ViewCursors::IsWithinOwnCursorUpdate(3001));
    // From 0xFFFFFF00 to 0x100 only 0x200 = 512 ticks pass, which unsigned subtraction gives
    // correctly across the wrap.
    ViewCursors::NoteOwnCursorUpdate(0xFFFFFF00u);
    EXPECT_TRUE(ViewCursors::IsWithinOwnCursorUpdate(0x100u)) << "the tick count wraps";
}

} // namespace
