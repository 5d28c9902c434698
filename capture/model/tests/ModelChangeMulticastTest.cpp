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

// Notes each change it hears, under its own name, in a log shared with the others.
class CRecordingListener : public IModelChangeListener {
public:
    CRecordingListener(Log& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    void OnObjectAdded(const CWBObject&, const CPage&) override { Note("added"); }
    void OnObjectRestored(const CWBObject&, const CPage&) override { Note("restored"); }
    void OnTextBoxAdded(const CWBText&, const CPage&) override { Note("text box"); }
    bool OnObjectStateChanged(const CWBObject&, int) override
    {
        Note("state");
        return toldWhole;
    }
    void OnObjectsDeleted(int, std::span<const SObjectRef>) override { Note("deleted"); }
    void OnObjectOrderChanged(const CWBObject&, int, int32_t) override { Note("order"); }
    void OnObjectLinkChanged(const CWBObject&, int, const CString&) override { Note("link"); }
    void OnGroupParentChanged(int, int32_t, int32_t) override { Note("group parent"); }
    void OnGroupMembersChanged(int, int32_t, std::span<const SObjectRef>) override { Note("group members"); }
    void OnGroupLinkChanged(int, int32_t, const CString&) override { Note("group link"); }
    void OnLayerAdded(const CPage&, int) override { Note("layer added"); }
    void OnLayerChanged(const CPage&, int, unsigned) override { Note("layer changed"); }
    void OnLayerDeleted(int, int) override { Note("layer deleted"); }
    void OnLayerMoved(const CPage&, int) override { Note("layer moved"); }
    void OnUndoBatch(int, int) override { Note("undo batch"); }
    void OnMarkerSettingsChanged(int, const SMarkerSettings&) override { Note("markers"); }
    void OnPageSizeChanged(const CPage&) override { Note("page size"); }
    void OnStrokeStarted(const CWBStroke&, int, const SWBPoint&) override { Note("stroke started"); }
    void OnStrokePointsAdded(const CWBStroke&, int, const SNewPoints&) override { Note("points"); }
    void OnStrokeFinished(const CWBStroke&, int, const SWBPoint&) override { Note("stroke finished"); }
    void OnStrokeAbandoned(const SObjectRef&, int, int, const SWBPoint&) override { Note("stroke abandoned"); }
    void OnPartialErase(
        const CPage&, std::span<const SObjectRef>, std::span<const std::pair<uint32_t, uint32_t>>) override
    {
        Note("partial erase");
    }
    void OnShapeAdded(const CWBShape&, const CPage&) override { Note("shape"); }
    void OnObjectDrawn(const CWBObject&, const CPage&) override { Note("drawn"); }
    void OnAreaChanged(const CPage&, const SArea&) override { Note("area"); }
    void OnPageContentReset(const CPage&, const RECT*) override { Note("reset"); }

    bool toldWhole = false;
    // Runs once, inside the next change this listener hears.
    std::function<void()> duringNext;

private:
    void Note(const std::string& what)
    {
        m_log.push_back(m_name + ": " + what);
        if (auto during = std::exchange(duringNext, nullptr))
            during();
    }
    Log& m_log;
    std::string m_name;
};

class ModelChangeMulticast : public ::testing::Test {
protected:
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
    const IModelChangeListener::SObjectRef ids[] = { { 7, 0 } };
    const std::pair<uint32_t, uint32_t> pieces[] = { { 7, 8 } };
    const struct {
        const char* name;
        std::function<void()> tell;
    } cases[] = {
        { "added", [&] { changes.OnObjectAdded(stroke, page); } },
        { "restored", [&] { changes.OnObjectRestored(stroke, page); } },
        { "text box", [&] { changes.OnTextBoxAdded(text, page); } },
        { "state", [&] { changes.OnObjectStateChanged(stroke, 1); } },
        { "deleted", [&] { changes.OnObjectsDeleted(1, ids); } },
        { "order", [&] { changes.OnObjectOrderChanged(stroke, 1, -1); } },
        { "link", [&] { changes.OnObjectLinkChanged(stroke, 1, CString(u"x")); } },
        { "group parent", [&] { changes.OnGroupParentChanged(1, 5, 0); } },
        { "group members", [&] { changes.OnGroupMembersChanged(1, 5, ids); } },
        { "group link", [&] { changes.OnGroupLinkChanged(1, 5, CString(u"x")); } },
        { "layer added", [&] { changes.OnLayerAdded(page, 2); } },
        { "layer changed", [&] { changes.OnLayerChanged(page, 2, IModelChangeListener::kLayerName); } },
        { "layer deleted", [&] { changes.OnLayerDeleted(1, 2); } },
        { "layer moved", [&] { changes.OnLayerMoved(page, 2); } },
        { "undo batch", [&] { changes.OnUndoBatch(1, 1); } },
        { "markers", [&] { changes.OnMarkerSettingsChanged(1, {}); } },
        { "page size", [&] { changes.OnPageSizeChanged(page); } },
        { "stroke started", [&] { changes.OnStrokeStarted(stroke, 1, point); } },
        { "points", [&] { changes.OnStrokePointsAdded(stroke, 1, {}); } },
        { "stroke finished", [&] { changes.OnStrokeFinished(stroke, 1, point); } },
        { "stroke abandoned",
            [&] {
                changes.OnStrokeAbandoned({ 1, 0 }, 1, 3, point);
            } },
        { "partial erase", [&] { changes.OnPartialErase(page, ids, pieces); } },
        { "shape", [&] { changes.OnShapeAdded(shape, page); } },
        { "drawn", [&] { changes.OnObjectDrawn(stroke, page); } },
        { "area", [&] { changes.OnAreaChanged(page, {}); } },
        { "reset", [&] { changes.OnPageContentReset(page, nullptr); } },
    };
    for (const auto& c : cases) {
        log.clear();
        c.tell();
        EXPECT_EQ(log, (Log { std::string("first: ") + c.name, std::string("second: ") + c.name })) << c.name;
    }
}

TEST_F(ModelChangeMulticast, AStateToldWholeByAnySubscriberCountsAndEverySubscriberStillHearsIt)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    EXPECT_FALSE(changes.OnObjectStateChanged(stroke, 1));
    first.toldWhole = true;
    log.clear();
    EXPECT_TRUE(changes.OnObjectStateChanged(stroke, 1));
    EXPECT_EQ(log, (Log { "first: state", "second: state" }));
    CModelChangeMulticast nobody;
    EXPECT_FALSE(nobody.OnObjectStateChanged(stroke, 1));
}

TEST_F(ModelChangeMulticast, ASubscriberTwiceHearsOnceAndOneThatLeftHearsNothing)
{
    changes.Subscribe(first);
    changes.Subscribe(second);
    changes.Subscribe(first);
    EXPECT_EQ(changes.GetSubscriberCount(), 2u);
    changes.OnUndoBatch(1, 1);
    EXPECT_EQ(log, (Log { "first: undo batch", "second: undo batch" }));
    changes.Unsubscribe(first);
    changes.Unsubscribe(third); // never subscribed: nothing happens
    log.clear();
    changes.OnUndoBatch(1, 2);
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
    changes.OnUndoBatch(1, 1);
    EXPECT_EQ(log, (Log { "first: undo batch" }));
    EXPECT_EQ(changes.GetSubscriberCount(), 1u);
    log.clear();
    changes.OnUndoBatch(1, 2);
    EXPECT_EQ(log, (Log { "third: undo batch" }));

    // A change told while another is passed on reaches everyone once, in order.
    changes.Subscribe(first);
    third.duringNext = [&] { changes.OnLayerDeleted(1, 2); };
    log.clear();
    changes.OnUndoBatch(1, 1);
    EXPECT_EQ(log, (Log { "third: undo batch", "third: layer deleted", "first: layer deleted", "first: undo batch" }));
}

} // namespace
