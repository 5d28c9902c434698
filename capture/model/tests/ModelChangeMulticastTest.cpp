// The multicast listener: every change reaches every subscriber, in the order they subscribed,
// also while subscribers come and go during a change.

#include "capture/model/ModelChangeMulticast.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "platform/base/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using SChange = IModelChangeListener::SChange;

// Shared by most tests as a plain change on layer 3. No origin is set on it, and outside an origin
// scope it arrives as a local edit.
const SChange kChange = SChange::OnLayer(3);

// Notes each change it hears, under its own name, in a log shared with the others.
class CRecordingListener : public IModelChangeListener {
public:
    // Keeps a reference to the log, not a copy, so that listeners sharing one log show the order
    // in which they were called relative to each other. The log must outlive the listener.
    CRecordingListener(Log& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    void OnObjectAdded(const SChange& c, const CWBObject&, const CPage&) override { Note("added", &c); }
    void OnObjectRestored(const SChange& c, const CWBObject&, const CPage&) override { Note("restored", &c); }
    void OnTextBoxAdded(const SChange& c, const CWBText&, const CPage&) override { Note("text box", &c); }
    // The only callback with an answer. A test sets toldWhole to choose it, and the multicast has
    // to combine the answers of its subscribers.
    bool OnObjectStateChanged(const SChange& c, const CWBObject&, int) override
    {
        Note("state", &c);
        return toldWhole;
    }
    void OnObjectsDeleted(const SChange& c, int, std::span<const SObjectRef>) override { Note("deleted", &c); }
    void OnObjectOrderChanged(const SChange& c, const CWBObject&, int, int32_t) override { Note("order", &c); }
    void OnObjectLinkChanged(const SChange& c, const CWBObject&, int, const CString&) override { Note("link", &c); }
    void OnGroupParentChanged(const SChange& c, int, int32_t, int32_t) override { Note("group parent", &c); }
    void OnGroupMembersChanged(const SChange& c, int, int32_t, std::span<const SObjectRef>) override
    {
        Note("group members", &c);
    }
    void OnGroupLinkChanged(const SChange& c, int, int32_t, const CString&) override { Note("group link", &c); }
    void OnLayerAdded(const SChange& c, const CPage&, int) override { Note("layer added", &c); }
    void OnLayerChanged(const SChange& c, const CPage&, int, unsigned) override { Note("layer changed", &c); }
    void OnLayerDeleted(const SChange& c, int, int) override { Note("layer deleted", &c); }
    void OnLayerMoved(const SChange& c, const CPage&, int) override { Note("layer moved", &c); }
    void OnUndoBatch(const SChange& c, int, int) override { Note("undo batch", &c); }
    void OnMarkerSettingsChanged(const SChange& c, int, const SMarkerSettings&) override { Note("markers", &c); }
    void OnPageSizeChanged(const SChange& c, const CPage&) override { Note("page size", &c); }
    void OnStrokeStarted(const SChange& c, const CWBStroke&, int, const SWBPoint&) override
    {
        Note("stroke started", &c);
    }
    void OnStrokePointsAdded(const SChange& c, const CWBStroke&, int, const SNewPoints&) override
    {
        Note("points", &c);
    }
    void OnStrokeFinished(const SChange& c, const CWBStroke&, int, const SWBPoint&) override
    {
        Note("stroke finished", &c);
    }
    void OnStrokeAbandoned(const SChange& c, const SObjectRef&, int, int, const SWBPoint&) override
    {
        Note("stroke abandoned", &c);
    }
    void OnPartialErase(const SChange& c, const CPage&, std::span<const SObjectRef>,
        std::span<const std::pair<uint32_t, uint32_t>>) override
    {
        Note("partial erase", &c);
    }
    void OnShapeAdded(const SChange& c, const CWBShape&, const CPage&) override { Note("shape", &c); }
    // This callback and the two after it carry no SChange, so they add a line to the log but
    // nothing to the list of changes.
    void OnObjectDrawn(const CWBObject&, const CPage&) override { Note("drawn"); }
    void OnAreaChanged(const CPage&, const SArea&) override { Note("area"); }
    void OnPageContentReset(const CPage&, const RECT*) override { Note("reset"); }

    bool toldWhole = false;
    // What each change of the model it heard was.
    std::vector<SChange> changes;
    // Runs once, inside the next change this listener hears.
    std::function<void()> duringNext;

private:
    // Writes to the log before running the hook, so anything the hook publishes appears after this
    // listener's own line. Copying the change, not keeping its address, lets a test look at it
    // after the call has returned.
    void Note(const std::string& what, const SChange* change = nullptr)
    {
        m_log.push_back(m_name + ": " + what);
        if (change)
            changes.push_back(*change);
        // The hook is moved out and cleared before it runs. A hook that publishes another change
        // brings this same listener back into Note, and with the hook still set that would repeat
        // without end.
        if (auto during = std::exchange(duringNext, nullptr))
            during();
    }
    Log& m_log;
    std::string m_name;
};

class ModelChangeMulticast : public ::testing::Test {
protected:
    // Declared before the listeners because they hold a reference to it, and members are destroyed
    // in reverse order.
    Log log;
    CModelChangeMulticast changes;
    CRecordingListener first { log, "first" };
    CRecordingListener second { log, "second" };
    CRecordingListener third { log, "third" };
    CPage page;
    CWBMouseStroke stroke { 1, 4, 0, 0, 0 };
    CWBShape shape { 2, 0, 0, SShapeStyle {} };
    CWBText text { 3, 0, 0, 0, 0, 100, 40, CString(u"words"), 0, CWBText::kNoColour, CWBText::kNoColour, LOGFONTW {},
        0 };
    SWBPoint point {};
};

TEST_F(ModelChangeMulticast, EveryChangeReachesEverySubscriberInTheOrderTheySubscribed)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    // Each reference pairs an object id with the layer it is on, here object 7 on layer 0.
    const IModelChangeListener::SObjectRef ids[] = { { 7, 0 } };
    const std::pair<uint32_t, uint32_t> pieces[] = { { 7, 8 } };
    // Each name must match the text the recording listener writes for that callback. A call passed
    // on to the wrong callback would therefore show up as a different word in the log.
    const struct {
        const char* name;
        std::function<void()> tell;
    } cases[] = {
        { "added", [&] { changes.OnObjectAdded(kChange, stroke, page); } },
        { "restored", [&] { changes.OnObjectRestored(kChange, stroke, page); } },
        { "text box", [&] { changes.OnTextBoxAdded(kChange, text, page); } },
        { "state", [&] { changes.OnObjectStateChanged(kChange, stroke, 1); } },
        { "deleted", [&] { changes.OnObjectsDeleted(kChange, 1, ids); } },
        { "order", [&] { changes.OnObjectOrderChanged(kChange, stroke, 1, -1); } },
        { "link", [&] { changes.OnObjectLinkChanged(kChange, stroke, 1, CString(u"x")); } },
        { "group parent", [&] { changes.OnGroupParentChanged(kChange, 1, 5, 0); } },
        { "group members", [&] { changes.OnGroupMembersChanged(kChange, 1, 5, ids); } },
        { "group link", [&] { changes.OnGroupLinkChanged(kChange, 1, 5, CString(u"x")); } },
        { "layer added", [&] { changes.OnLayerAdded(kChange, page, 2); } },
        { "layer changed", [&] { changes.OnLayerChanged(kChange, page, 2, IModelChangeListener::kLayerName); } },
        { "layer deleted", [&] { changes.OnLayerDeleted(kChange, 1, 2); } },
        { "layer moved", [&] { changes.OnLayerMoved(kChange, page, 2); } },
        { "undo batch", [&] { changes.OnUndoBatch(kChange, 1, 1); } },
        { "markers", [&] { changes.OnMarkerSettingsChanged(kChange, 1, {}); } },
        { "page size", [&] { changes.OnPageSizeChanged(kChange, page); } },
        { "stroke started", [&] { changes.OnStrokeStarted(kChange, stroke, 1, point); } },
        { "points", [&] { changes.OnStrokePointsAdded(kChange, stroke, 1, {}); } },
        { "stroke finished", [&] { changes.OnStrokeFinished(kChange, stroke, 1, point); } },
        { "stroke abandoned",
            [&] {
                changes.OnStrokeAbandoned(kChange, { 1, 0 }, 1, 3, point);
            } },
        { "partial erase", [&] { changes.OnPartialErase(kChange, page, ids, pieces); } },
        { "shape", [&] { changes.OnShapeAdded(kChange, shape, page); } },
        { "drawn", [&] { changes.OnObjectDrawn(stroke, page); } },
        { "area", [&] { changes.OnAreaChanged(page, {}); } },
        { "reset", [&] { changes.OnPageContentReset(page, nullptr); } },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison sees the lines of one call: a missing, repeated
        // or swapped delivery makes the log differ.
        log.clear();
        c.tell();
        EXPECT_EQ(log, (Log { std::string("first: ") + c.name, std::string("second: ") + c.name })) << c.name;
    }
}

TEST_F(ModelChangeMulticast, AStateToldWholeByAnySubscriberCountsAndEverySubscriberStillHearsIt)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    EXPECT_FALSE(changes.OnObjectStateChanged(kChange, stroke, 1));
    // The earlier subscriber is the one that answers true. If the multicast stopped at the first
    // true answer, the line from the second would be missing from the log below.
    first.toldWhole = true;
    log.clear();
    EXPECT_TRUE(changes.OnObjectStateChanged(kChange, stroke, 1));
    EXPECT_EQ(log, (Log { "first: state", "second: state" }));
    // With no subscribers there is nobody to tell the state whole, so the combined answer is
    // false.
    CModelChangeMulticast nobody;
    EXPECT_FALSE(nobody.OnObjectStateChanged(kChange, stroke, 1));
}

TEST_F(ModelChangeMulticast, ASubscriberTwiceHearsOnceAndOneThatLeftHearsNothing)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    // Subscribing again neither adds an entry nor moves the old one to the end: the count stays 2
    // and the first is still heard before the second.
    changes.Subscribe(first);
    EXPECT_EQ(changes.GetSubscriberCount(), 2u);
    changes.OnUndoBatch(kChange, 1, 1);
    EXPECT_EQ(log, (Log { "first: undo batch", "second: undo batch" }));
    // One call is enough to leave, even though the first had subscribed twice.
    changes.Unsubscribe(first);
    changes.Unsubscribe(third); // never subscribed: nothing happens
    log.clear();
    changes.OnUndoBatch(kChange, 1, 2);
    EXPECT_EQ(log, (Log { "second: undo batch" }));
    EXPECT_FALSE(changes.IsSubscribed(first));
}

TEST_F(ModelChangeMulticast, SubscribersThatComeAndGoDuringAChangeAreHeardFromTheNextOne)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    // While the first hears the change, the second leaves (and so hears nothing of it), the
    // third joins (and hears from the next change on), and the first leaves itself.
    first.duringNext = [&] {
        changes.Unsubscribe(second);
        changes.Subscribe(third);
        changes.Unsubscribe(first);
    };
    changes.OnUndoBatch(kChange, 1, 1);
    // The second was still subscribed when the change began but left before its turn, and the
    // third joined too late for this change. Only the first, already being called, is in the log.
    EXPECT_EQ(log, (Log { "first: undo batch" }));
    EXPECT_EQ(changes.GetSubscriberCount(), 1u);
    log.clear();
    changes.OnUndoBatch(kChange, 1, 2);
    EXPECT_EQ(log, (Log { "third: undo batch" }));

    // A change told while another is passed on reaches everyone once, in order.
    changes.Subscribe(first);
    // By now the order is third, first, since the first left and subscribed again. The hook
    // publishes the layer change while the undo batch has reached only the third.
    third.duringNext = [&] { changes.OnLayerDeleted(kChange, 1, 2); };
    log.clear();
    changes.OnUndoBatch(kChange, 1, 1);
    // The inner change runs through both subscribers before the outer one goes on, so the first
    // hears of the deleted layer ahead of the undo batch that was published earlier.
    EXPECT_EQ(log, (Log { "third: undo batch", "third: layer deleted", "first: layer deleted", "first: undo batch" }));
}

} // namespace

namespace {

TEST_F(ModelChangeMulticast, EveryChangeCarriesTheOriginItIsMadeInAndTheLayersItsPublisherNamed)
{
    changes.Subscribe(first);
    // The references lie on two different layers, so the change built from them must name both 2
    // and 4080.
    const IModelChangeListener::SObjectRef ids[] = { { 7, 2 }, { 8, 4080 } };
    SChange read = kChange;
    read.origin = EChangeOrigin::kFileRead;
    changes.OnObjectStateChanged(kChange, stroke, 1);
    {
        // From here to the end of the block, changes sent through this multicast arrive as kPeer,
        // although the publishers below set no origin themselves.
        const CChangeOriginScope peer(&changes, EChangeOrigin::kPeer);
        changes.OnGroupLinkChanged(SChange::OnLayer(4080), 1, 5, CString(u"x"));
        {
            // The inner scope takes over for the undo batch alone. When it ends, the peer origin
            // must be back, which the deletion after it checks.
            const CChangeOriginScope undo(&changes, EChangeOrigin::kUndoRedo);
            changes.OnUndoBatch(SChange::OfPage(), 1, 1);
        }
        changes.OnObjectsDeleted(SChange::Of(ids), 1, ids);
        // Set while another is in force, the same origin comes back after it.
        const CChangeOriginScope again(&changes, EChangeOrigin::kPeer);
        changes.OnLayerMoved(kChange, page, 2);
    }
    // A scope without a multicast has nothing to act on. If it did set an origin, the last two
    // changes would arrive as kPeer instead of kFileRead and kLocalEdit.
    const CChangeOriginScope nowhere(nullptr, EChangeOrigin::kPeer);
    changes.OnLayerDeleted(read, 1, 2);
    changes.OnLayerMoved(kChange, page, 2);

    // One row for each change published above, in the same order. The undo batch is a change of
    // the page and names no layer, so its set is empty.
    const struct {
        EChangeOrigin origin;
        CLayerSet layers;
    } expected[] = {
        { EChangeOrigin::kLocalEdit, { 3 } },
        { EChangeOrigin::kPeer, { 4080 } },
        { EChangeOrigin::kUndoRedo, {} },
        { EChangeOrigin::kPeer, { 2, 4080 } },
        { EChangeOrigin::kPeer, { 3 } },
        { EChangeOrigin::kFileRead, { 3 } }, // named by its publisher while no origin is set
        { EChangeOrigin::kLocalEdit, { 3 } },
    };
    // Must stop the test on a mismatch, because the loop uses one index for both lists and would
    // read past the end of a shorter list of changes.
    ASSERT_EQ(first.changes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(first.changes[i].origin, expected[i].origin) << i;
        EXPECT_TRUE(first.changes[i].layers == expected[i].layers) << i;
    }
}

} // namespace
