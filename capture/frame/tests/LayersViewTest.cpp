// The layers panel: adding, renaming, hiding, locking, reordering and deleting layers of the
// current page, with the previews following the layers' objects.

#include "capture/document/WBDocHost.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/frame/LayersFrameWnd.h"
#include "capture/frame/WB2LayersView.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/resources/TavrinStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <map>

namespace {

// Runs the layers panel on a new document with its commands, clicks at points in its rows and
// replaced dialogs, then checks the order of the list and the state of the page's layers. The
// panel works on the document's current page, so the fixture makes the document before the panel
// and refreshes the panel at the end. Names are asked through the panel's askName, and message
// boxes go to a responder shared by the whole process. A last test, without this fixture, checks
// that the panel's window returns to its stored place.
class LayersView : public ::testing::Test {
protected:
    LayersView()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        panel = std::make_unique<CWB2LayersView>(doc);
        panel->resize(300, 400);
        panel->show();
        panel->Refresh();
    }
    CPage* Page() const { return doc.GetCurrentPage(); }
    // Makes an unexpected message box fail the test. Tests that set a responder of their own call
    // this at the end, because theirs refers to local variables that are about to go.
    static void RestoreResponder()
    {
        CMessageBox::SetResponder([](const CString& text, UINT) {
            ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
            return IDCANCEL;
        });
    }
    std::vector<CString> ListedNames() const
    {
        std::vector<CString> names;
        for (int id : panel->ListedLayers())
            names.push_back(panel->ShownName(*Page()->GetLayers().FindLayer(id)));
        return names;
    }
    // A click in the row of the layer, x pixels from the row's left.
    void ClickRow(int layerId, int x, bool twice = false)
    {
        const std::vector<int> ids = panel->ListedLayers();
        // The list's rows follow the order of ListedLayers, top row first. The layer has to be
        // listed, or the row would lie past the end and have no item.
        const int row = int(std::find(ids.begin(), ids.end(), layerId) - ids.begin());
        const QRect rect = panel->List()->visualItemRect(panel->List()->item(row));
        panel->ClickAt(QPoint(x, rect.center().y()), twice);
    }

    doc_test::CBoardHost host;
    // Uses the host above and is used by the panel below, so this order destroys the panel first
    // and the host last.
    doc_test::MeetingDoc doc;
    std::unique_ptr<CWB2LayersView> panel;
};

TEST_F(LayersView, NewLayersTakeTheFirstFreeNumberAndGoAboveTheActiveOne)
{
    EXPECT_EQ(ListedNames(), (std::vector<CString> { u"Private", u"Default" }));
    panel->Run(CWB2LayersView::kCmdNewLayer);
    panel->Run(CWB2LayersView::kCmdNewLayer);
    EXPECT_EQ(ListedNames(), (std::vector<CString> { u"Private", u"Layer 2", u"Layer 1", u"Default" }));
    // Row 0 is the private layer, so row 1 is the layer just added: a new layer becomes the active
    // one, and the next goes above it.
    EXPECT_EQ(panel->GetActiveLayer(), panel->ListedLayers()[1]);

    // The active layer renamed to the name the next new layer would get: that one takes 4.
    panel->askName = [](CString& name) {
        name = u"Layer 3";
        return true;
    };
    panel->Run(CWB2LayersView::kCmdRenameLayer);
    // The rename has freed "Layer 2", yet the answer is 4: the numbers below the expected 3 are
    // not searched again.
    EXPECT_EQ(panel->DefaultLayerName(), CString(u"Layer 4"));
    // A name another layer has is refused; letter case makes names differ.
    int warnings = 0;
    CMessageBox::SetResponder([&](const CString&, UINT) {
        ++warnings;
        return IDOK;
    });
    panel->askName = [](CString& name) {
        name = u"Layer 1";
        return true;
    };
    panel->Run(CWB2LayersView::kCmdRenameLayer);
    EXPECT_EQ(warnings, 1);
    panel->askName = [](CString& name) {
        name = u"layer 1";
        return true;
    };
    // No other layer has this exact name, so the rename goes through where "Layer 1" was refused.
    panel->Run(CWB2LayersView::kCmdRenameLayer);
    EXPECT_EQ(ListedNames()[1], CString(u"layer 1"));
    RestoreResponder();
}

TEST_F(LayersView, SwitchesHideAndLockAndMovesReorderTheActiveLayer)
{
    panel->Run(CWB2LayersView::kCmdNewLayer);
    panel->Run(CWB2LayersView::kCmdNewLayer);
    const std::vector<int> ids = panel->ListedLayers(); // private, 2, 1, default
    const int second = ids[1], first = ids[2];

    // The x positions pick the cell of the row: 10 switches visibility, 40 the lock, 31 falls
    // between the two, and 150 is on the name.
    ClickRow(first, 10);
    EXPECT_FALSE(Page()->GetLayers().FindLayer(first)->visible);
    ClickRow(first, 40);
    EXPECT_TRUE(Page()->GetLayers().FindLayer(first)->locked);
    // Between the cells nothing happens.
    ClickRow(first, 31);
    // Still hidden from the first click, which shows that the click at 31 switched nothing.
    EXPECT_FALSE(Page()->GetLayers().FindLayer(first)->visible);
    ClickRow(first, 10);
    EXPECT_TRUE(Page()->GetLayers().FindLayer(first)->visible);

    // A click on the name makes the layer active; it moves up past the other one.
    ClickRow(first, 150);
    EXPECT_EQ(panel->GetActiveLayer(), first);
    ASSERT_TRUE(panel->CanRun(CWB2LayersView::kCmdMoveLayerUp));
    panel->Run(CWB2LayersView::kCmdMoveLayerUp);
    EXPECT_EQ(panel->ListedLayers(), (std::vector<int> { ids[0], first, second, ids[3] }));
    // The moved layer is still the active one, so moving it down restores the first order.
    panel->Run(CWB2LayersView::kCmdMoveLayerDown);
    EXPECT_EQ(panel->ListedLayers(), ids);
}

TEST_F(LayersView, DeletingAsksFirstAndThePreviewShowsTheLayersObjects)
{
    panel->Run(CWB2LayersView::kCmdNewLayer);
    const int layer = panel->GetActiveLayer();
    // A thick black line from x 0 to 1000 at y 375, through the middle of the page, so the centre
    // pixel of the layer's preview must turn dark.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 80, 0x000000, 0, 375);
    stroke->AddPoint(1000, 375);
    stroke->SetLayerId(layer);
    // The page keeps the stroke from here on; the test does not delete it.
    Page()->AddObject(stroke, true, 0, -1);
    const QImage* preview = panel->GetLayerPreview(layer);
    ASSERT_NE(preview, nullptr);
    EXPECT_LT(qGray(preview->pixel(preview->width() / 2, preview->height() / 2)), 128);
    const QImage* other = panel->GetLayerPreview(CLayerList::kDefaultLayer);
    // The default layer's preview stays white, as the stroke belongs to the other layer.
    EXPECT_EQ(qGray(other->pixel(other->width() / 2, other->height() / 2)), 255);

    int asked = 0;
    CMessageBox::SetResponder([&](const CString&, UINT) {
        ++asked;
        // The first question is answered No and must leave the layer in place; the second is
        // answered Yes and deletes it.
        return asked == 1 ? IDNO : IDYES;
    });
    panel->Run(CWB2LayersView::kCmdDeleteLayer);
    EXPECT_NE(Page()->GetLayers().FindLayer(layer), nullptr);
    panel->Run(CWB2LayersView::kCmdDeleteLayer);
    EXPECT_EQ(Page()->GetLayers().FindLayer(layer), nullptr);
    EXPECT_EQ(ListedNames(), (std::vector<CString> { u"Private", u"Default" }));
    RestoreResponder();
}

TEST(LayersFrame, ComesBackWhereThePersonLeftIt)
{
    // The text holds left, top, right and bottom, not a size: 340 - 40 is 300 wide and 400 - 50 is
    // 350 high.
    std::map<std::u16string, CString> stored { { u"LayersWindowPos", u"40,50,340,400" } };
    CFloatingPanelFrameWnd::SSettings settings;
    settings.readString = [&](const CString& name) { return stored[name.str()]; };
    QWidget owner;
    CLayersFrameWnd frame;
    ASSERT_TRUE(frame.CreateFrame(&owner, u"Layers", settings));
    EXPECT_EQ(frame.Widget()->geometry(), QRect(40, 50, 300, 350));
}

} // namespace
