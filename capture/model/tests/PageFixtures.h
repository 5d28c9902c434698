/*
 * Gives each family of page edit tests a fresh page 1 on a document picked by the template
 * parameter. Each fixture declares the document before the page, because the page is built with
 * the document's address and must be destroyed first. Objects get their ids from the document and
 * pass to the page through AddObject; the fixtures keep only plain pointers to them and delete
 * none.
 */
#pragma once
// Fixtures of the page edit tests: a page on a fake document of the test's choosing, the
// model's own or one that also carries the meeting outbox (for what an edit sends).

#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/ShapePlacement.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/tests/PageTestFakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace page_test {

// The integers drop the fraction that the floats keep: 10.7 gives 10 beside 10.7.
inline SWBPoint PlacementAt(float x, float y) { return { static_cast<int>(x), static_cast<int>(y), x, y }; }

template <class Document = CFakePageDocument> class GroupEditsFixture : public ::testing::Test {
protected:
    GroupEditsFixture()
        : page(1, &document, true)
    {
        // Squares 10 wide with gaps of 10, so none touch: index 2 spans x 40 to 50.
        for (int i = 0; i < 4; ++i) {
            objects.push_back(new CTestObject(
                document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(i * 20, 0, i * 20 + 10, 10)));
            page.AddObject(objects.back(), false, 0, -1);
        }
    }

    void Select(std::initializer_list<int> indexes)
    {
        // Emptying first makes the selection exactly the listed indexes, in that order. The
        // argument must be false, as with true the page keeps its selection and only repaints.
        page.ClearSelection(false);
        for (int i : indexes)
            page.AddToSelection(objects[static_cast<size_t>(i)], false);
    }
    int32_t Top(int i) const { return page.GetTopGroupOf(objects[static_cast<size_t>(i)]); }

    Document document;
    CPage page;
    std::vector<CTestObject*> objects;
};

template <class Document = CFakePageDocument> class LayersFixture : public ::testing::Test {
protected:
    LayersFixture()
        : page(1, &document, true)
        , controller(&document)
    {
        // The controller is given only the document, so it can reach the page just through this
        // entry under the page's id.
        document.pages[1] = &page;
    }

    // A participant of another's meeting, not following a presenter.
    void JoinAsParticipant()
    {
        document.meeting.inMeeting = true;
        document.meeting.joined = true;
    }
    void Host(bool sync)
    {
        document.meeting.inMeeting = true;
        document.meeting.hosting = true;
        // 1 is the id of this fixture's page, -1 names no page.
        document.meeting.syncPageId = sync ? 1 : -1;
    }
    std::vector<int> LayerIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < page.GetLayers().GetCount(); ++i)
            ids.push_back(page.GetLayers().GetAt(i).id);
        return ids;
    }

    Document document;
    CPage page;
    CLayerController controller;
};

template <class Document = CFakePageDocument> class PageEditsFixture : public ::testing::Test {
protected:
    PageEditsFixture()
        : page(1, &document, true)
    {
    }
    // The cut buffer is static and outlives the page, so what one test cut would otherwise be
    // there for the next.
    ~PageEditsFixture() override { CPage::GetCutBuffer().DeleteAll(); }

    CTestObject* Add(int layer = 0, int32_t type = CWBObject::kTypeMouseStroke, int32_t below = -1)
    {
        // The place follows the current count: the third object starts at x 40. After a removal
        // the count falls, so a new object can land on an existing one; with the first of three
        // gone, the next starts at 40 again.
        const int x = 20 * page.GetObjectCount();
        auto* object = new CTestObject(document.NewObjectId(), type, CRect(x, 0, x + 10, 10), layer);
        page.AddObject(object, false, 0, below);
        return object;
    }

    std::vector<const CWBObject*> Order() const
    {
        std::vector<const CWBObject*> order;
        for (CObject* item : page.GetObjects())
            order.push_back(static_cast<const CWBObject*>(item));
        return order;
    }

    int Steps() { return page.GetUndoManager().GetUndoStepCount(); }

    Document document;
    CPage page;
};

template <class Document = CFakePageDocument> class ShapePlacementFixture : public ::testing::Test {
protected:
    ShapePlacementFixture()
        : page(1, &document, true)
    {
    }
    int Steps() { return page.GetUndoManager().GetUndoStepCount(); }

    Document document;
    CPage page;
    SShapeStyle style;
};

template <class Document = CFakePageDocument> class StrokeEditsFixture : public ::testing::Test {
protected:
    StrokeEditsFixture()
        : page(1, &document, true)
    {
    }

    CWBBoardStroke* Board(uint32_t colour, uint16_t pen)
    {
        // The constructor already holds the point 10,10, so the stroke has two points when the
        // page gets it.
        auto* stroke = new CWBBoardStroke(document.NewObjectId(), 3, colour, 10, 10, pen);
        stroke->AddPoint(40, 40);
        page.AddObject(stroke, false, 0, -1);
        return stroke;
    }

    Document document;
    CPage page;
};

// Undo and redo through a real page with recording fakes.
template <class Document = CFakePageDocument> class UndoHistoryFixture : public ::testing::Test {
protected:
    UndoHistoryFixture()
        : page(1, &document, true)
    {
    }

    // With the default rectangle repeated calls stack objects on one place, so tell them apart by
    // id or pointer.
    CTestObject* Draw(CRect rect = CRect(10, 10, 50, 50), int32_t below = -1)
    {
        auto* object = new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke, rect);
        page.AddObject(object, false, 0, below);
        return object;
    }

    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (CObject* item : page.GetObjects())
            ids.push_back(static_cast<CWBObject*>(item)->GetObjectId());
        return ids;
    }

    CUndoRedoManager& History() { return page.GetUndoManager(); }

    Document document;
    CPage page;
};

} // namespace page_test
