#pragma once
// IModelChangeListener: the changes of pages and objects that others react to. The object
// model, and the page view's tools while they draw, publish them through the document that
// holds the page (IWBDocument::GetChangeListener); the meeting outbox turns each into the
// messages the other participants need. A change says what happened in the model's own terms;
// which messages follow, and whether any, is the listener's business. Every method has an
// empty default, so a listener takes only what it needs. The document passes each change on to
// all its subscribers (CModelChangeMulticast), so a new change is passed on there too.
//
// Each change of the model (objects, groups, layers, the page, drawing in progress) comes with
// what it is (SChange): where it comes from and the layers it touches, so that a listener
// decides from the change alone (the meeting's entry lets nothing leave that came from a peer
// or touches only the private layer). The one who publishes a change names its layers; where
// it comes from is the state the change is made in (CChangeOriginScope), which the document's
// fan-out writes into every change it passes on.

#include "capture/model/LayerSet.h"
#include "platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

class CPage;
class CRgn;
class CString;
class CWBObject;
class CWBShape;
class CWBStroke;
class CWBText;
struct SWBPoint;

// Where a change comes from.
enum class EChangeOrigin : uint8_t {
    kLocalEdit, // a person's edit here, or the program's own on their behalf
    kUndoRedo, // Edit > Undo or Redo here
    kPeer, // another participant of the meeting
    kFileRead, // a document file being read
};

class IModelChangeListener {
public:
    virtual ~IModelChangeListener() = default;

    // An object a change names, with the layer it lies on (or lay on, when it is gone).
    struct SObjectRef {
        uint32_t id = 0;
        int32_t layerId = 0;
    };

    // What a change is beside what it changes.
    struct SChange {
        EChangeOrigin origin = EChangeOrigin::kLocalEdit;
        // The layers it touches; none for a change of the page as a whole (its size, its
        // markers, the bracket of an undo step), or of a group whose members the page never
        // knew (one read from a file without them).
        CLayerSet layers;

        static SChange OnLayer(int32_t layerId) { return SChange { EChangeOrigin::kLocalEdit, { layerId } }; }
        static SChange Of(const CWBObject& object);
        static SChange Of(std::span<const SObjectRef> objects);
        static SChange OfPage() { return {}; }
    };

    // --- where the changes come from
    // The changes published from now on come from origin, until it is set again; answers the
    // origin before. The document's fan-out keeps it and writes it into each change it passes
    // on; a listener of its own ignores it. CChangeOriginScope sets and restores it.
    virtual EChangeOrigin SetOrigin(EChangeOrigin origin) { return origin; }

    // --- objects
    // A whole object lies on the page that the others have not seen: pasted, placed from a file,
    // imported, copied in, or the page is shared with everything on it.
    virtual void OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page) { }
    // Undo or redo brought the object back onto the page.
    virtual void OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page) { }
    // A text box the in-place editor made lies on the page.
    virtual void OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page) { }
    // The object's state (flags, geometry, look) changed. False when nobody heard it or its
    // state cannot be told whole (an object that is never sent, a text too long for one message).
    virtual bool OnObjectStateChanged(const SChange& change, const CWBObject& object, int pageId);
    virtual void OnObjectsDeleted(const SChange& change, int pageId, std::span<const SObjectRef> objects) { }
    // The object now lies directly above the object with lowerId on its layer (-1: lowest).
    virtual void OnObjectOrderChanged(const SChange& change, const CWBObject& object, int pageId, int32_t lowerId) { }
    virtual void OnObjectLinkChanged(const SChange& change, const CWBObject& object, int pageId, const CString& link) {
    }
    // The stroke's width or colour changed, perhaps with the rest of its state (an undo puts its
    // colour back with its transform). No state message carries either, so the stroke is told
    // whole again; the page tells the stroke's place and groups after it.
    virtual void OnStrokePenChanged(const SChange& change, const CWBStroke& stroke, const CPage& page) { }

    // --- groups
    // The group's parent group changed (0: none; -1: the group is gone).
    virtual void OnGroupParentChanged(const SChange& change, int pageId, int32_t groupId, int32_t parentId) { }
    // The objects that now belong to the group (group 0: objects that left their groups).
    virtual void OnGroupMembersChanged(
        const SChange& change, int pageId, int32_t groupId, std::span<const SObjectRef> members)
    {
    }
    virtual void OnGroupLinkChanged(const SChange& change, int pageId, int32_t groupId, const CString& link) { }

    // --- layers
    enum ELayerChange : unsigned { kLayerLocked = 1, kLayerVisibility = 2, kLayerName = 4, kLayerActive = 8 };
    virtual void OnLayerAdded(const SChange& change, const CPage& page, int layerId) { }
    // What changed, as ELayerChange bits (locked and visible together for a full statement).
    virtual void OnLayerChanged(const SChange& change, const CPage& page, int layerId, unsigned what) { }
    virtual void OnLayerDeleted(const SChange& change, int pageId, int layerId) { }
    // The layer moved within the page's list; its new place is read from the page.
    virtual void OnLayerMoved(const SChange& change, const CPage& page, int layerId) { }

    // --- the page
    // An undo step begins (1) or ends (2) on the page: what follows belongs together.
    virtual void OnUndoBatch(const SChange& change, int pageId, int code) { }
    // The four sleeve markers of the page: widths and colours, each set or only told.
    struct SMarkerSettings {
        std::array<uint32_t, 4> widths {};
        std::array<uint32_t, 4> colours {};
        bool widthsSet = false;
        bool coloursSet = false;
    };
    virtual void OnMarkerSettingsChanged(const SChange& change, int pageId, const SMarkerSettings& settings) { }
    // The page's own size changed (a template's size taken, the board calibrated anew, a master
    // page made at the board's size); it is read from the page.
    virtual void OnPageSizeChanged(const SChange& change, const CPage& page) { }

    // --- drawing in progress (the page view's tools, and the strokes other participants draw)
    // A stroke begins at its first point; its points follow as they are drawn.
    virtual void OnStrokeStarted(const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& first) { }
    // Which of a stroke's display points are new, and how the views show them.
    struct SNewPoints {
        int firstNew = 0; // the index of the first new point
        bool received = false; // another participant draws it: shown in pieces of its whole line
        bool complete = false; // the last piece of a received stroke
    };
    // A stroke being drawn has new points. The views show them at once; a stroke drawn here
    // is also told to the meeting, one received is not told back.
    virtual void OnStrokePointsAdded(
        const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added)
    {
    }
    // The stroke is complete: the pen or mouse was released at that point.
    virtual void OnStrokeFinished(const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released)
    {
    }
    // The stroke in progress left its page (deleted or the page gone) before it was finished;
    // strokeType is its object type, which its end message follows.
    virtual void OnStrokeAbandoned(
        const SChange& change, const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
    {
    }
    // A partial erase on the page removed these objects and left these pieces (source id,
    // piece id), which now lie on the page.
    virtual void OnPartialErase(const SChange& change, const CPage& page, std::span<const SObjectRef> removed,
        std::span<const std::pair<uint32_t, uint32_t>> pieces)
    {
    }
    // A shape drawn with the shape tool is complete on the page.
    virtual void OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page) { }

    // --- what the views show at once
    // The object shows at once in the views of its page, over what they show (a new object
    // drawn now, or a received stroke whose pieces cannot show it whole).
    virtual void OnObjectDrawn(const CWBObject& object, const CPage& page) { }

    // --- what the views draw again
    // Part of the page is to be drawn again, or only shown now.
    struct SArea {
        enum EKind : uint8_t { kNothing, kRect, kRegion, kWholePage };
        EKind kind = kNothing;
        RECT rect {}; // kRect, in page units
        const CRgn* region = nullptr; // kRegion, in page units
        bool previews = true; // false: the page's previews keep their pictures
        // kRect outside any batch of edits: each view grows it by its own margin and draws it
        // again only when it can draw at once.
        bool grown = false;
        bool updateNow = false; // the views repaint what they have to before the change returns
    };
    virtual void OnAreaChanged(const CPage& page, const SArea& area) { }
    // The views drop the selection and editing state they show for the page. With repaint
    // only that area (the selection's marks, in page units) is drawn again, which the previews
    // do not show; without, the previews draw the page again too.
    virtual void OnPageContentReset(const CPage& page, const RECT* repaint) { }

    // --- what the document's windows show about the page beside its objects
    // The page's replay range and position (the replay bar shows them).
    virtual void OnReplayRangeChanged(int pageId, int lowest, int highest, int current) { }
    // The page's replay clock starts again from zero.
    virtual void OnReplayTimerStarted(int pageId) { }
    // An object another participant sent is complete on the page.
    virtual void OnReceivedObjectShown(int pageId) { }
    // The page's layers as the layer panels show them changed: the list, or with activeOnly only
    // which layer is active. Page -1: every page.
    virtual void OnLayersShownChanged(int pageId, bool activeOnly) { }

    // --- what the page's edits mean to the document that holds it
    // The page's content changed: the document has something to save.
    virtual void OnPageModified(int pageId) { }
    // An edit is about to change the page's objects: a replay of the writing order in progress
    // ends first.
    virtual void OnPageEditStarting(int pageId) { }
    // The cut buffer's objects were pasted onto the page.
    virtual void OnObjectsPasted(int pageId) { }
    // A finished stroke waits on the page to be grouped with the next one: the group it may
    // start ends once its time is up even when no stroke follows.
    virtual void OnRecentStrokeWaiting(int pageId) { }
};

// Sets where the changes published while it lives come from, and sets back the origin before
// when it ends. Without a listener (a page of no document) it does nothing.
class CChangeOriginScope {
public:
    CChangeOriginScope(IModelChangeListener* changes, EChangeOrigin origin)
        : m_changes(changes)
        , m_before(changes ? changes->SetOrigin(origin) : origin)
    {
    }
    ~CChangeOriginScope()
    {
        if (m_changes)
            m_changes->SetOrigin(m_before);
    }
    CChangeOriginScope(const CChangeOriginScope&) = delete;
    CChangeOriginScope& operator=(const CChangeOriginScope&) = delete;

private:
    IModelChangeListener* m_changes;
    EChangeOrigin m_before;
};
