#pragma once
// CPage: one page of a whiteboard document: its objects in z-order, its selection, identity and
// size, its replay position (CPageReplay: how many objects show while the writing order is
// replayed), its layers, groups, undo history and redraw batch. Every change to the objects of a
// page goes through it so that undo, the views and the meeting stay in step. The page draws
// itself into any drawing context: background, then layer by layer, then the master page, with
// erasers uncovering only their own layer. User-interface thread only.

#include "capture/model/GroupMap.h"
#include "capture/model/LayerList.h"
#include "capture/model/LayerSet.h"
#include "capture/model/LegacyTextVersions.h"
#include "capture/model/ModelChangeListener.h"
#include "capture/model/ObjectBlock.h"
#include "capture/model/PageRedrawState.h"
#include "capture/model/PageReplay.h"
#include "capture/model/PictureTransfers.h"
#include "capture/model/ReceivedProps.h"
#include "capture/model/RecentStrokes.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBObjectCallbackInterface.h"
#include "capture/model/WBPoint.h"
#include "platform/base/Object.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class CArchive;
class CPageObjectEnumerator;
class CUndoRedoAction;
class CUndoRedoManager;
class CWBDC;
class CPointArray;
class CWBStroke;
class CWBText;
class IModelChangeListener;
class IPageDocumentLink;

class CWBImageData;
struct STextEditResult;
struct SWBBackgroundProps;

class CPage : public CObject, public IWBObjectCallbackInterface, public IWBArrayOwner {
    DECLARE_SERIAL(CPage)
public:
    // A large document's pages are read into shared blocks of memory, as their objects are.
    static void* operator new(size_t bytes) { return CObjectBlock::Allocate(bytes); }
    static void operator delete(void* pointer) noexcept { CObjectBlock::Free(pointer); }

    static constexpr int kMasterPageId = -32;

    // Drawing flags of Draw and DrawCore.
    enum : uint32_t {
        kDrawLinkMarks = 0x80,
        kDrawSelectedOnly = 0x100,
        kDrawIgnoreReplay = 0x200,
        kDrawFlagsView = 255,
        kDrawFlagsDefault = 127,
    };

    // Document update hints the page sends.
    enum : int { kHintObjectReceived = 107, kHintReplayTimer = 111 };

    // String-table texts the page shows.
    enum : unsigned { kIdsLoadingPage = 1669, kIdsMasterPage = 11350, kIdsPageNumber = 11351 };

    // A page read from an archive: id 0, no document, content loaded.
    CPage();
    CPage(int pageId, IPageDocumentLink* document, bool contentLoaded);
    ~CPage() override;
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    // Stores the document once: takes ownership of the array's replay look-ups, ensures the
    // fixed layers owned by the own user, and marks the objects as from a sibling-program
    // document when the document was opened from one.
    void AttachToDocument(IPageDocumentLink* document, bool fromSiblingDocument = false);
    // The page record; storing writes every field.
    void Serialize(CArchive& ar) override;
    // What the stored record holds after the object list, so that a copy of the objects can be
    // written elsewhere (recovery copies are written on a worker).
    void StoreRecordTail(CArchive& ar);

    // --- identity and size
    int GetPageId() const { return m_pageId; }
    void SetPageId(int id) { m_pageId = id; }
    // A number no other page of this run had: a page that takes the place of another under the
    // same id (a new or an opened document numbers its pages from the start again) differs in it.
    uint64_t GetSerial() const { return m_serial; }
    IPageDocumentLink* GetDocument() const { return m_document; }
    // The stored width, or with useBoard and width 0 the board width of the document.
    int GetWidth(bool useBoard) const;
    int GetHeight(bool useBoard) const;
    void SetPageSize(int width, int height);
    int64_t GetPageTime() const { return m_pageTime; }
    void SetPageTime(int64_t time) { m_pageTime = time; }
    int32_t GetPageTimeStamp() const { return m_pageTimeStamp; }
    void SetPageTimeStamp(int32_t stamp) { m_pageTimeStamp = stamp; }
    bool IsPreview() const { return m_preview; }
    void SetPreview(bool preview) { m_preview = preview; }
    bool IsContentLoaded() const { return m_contentLoaded; }
    CString GetTitle() const;

    // --- objects and background
    CWBArray& GetObjects() { return m_objects; }
    const CWBArray& GetObjects() const { return m_objects; }
    int GetObjectCount() const { return static_cast<int>(m_objects.GetSize()); }
    CWBObject* GetBackground() const { return m_objects.GetBackgroundObject(); }
    bool HasEmptyBackground() const;
    // Background operations: the background's placement follows the page, its picture and
    // settings are set, reset or given defaults; each change repaints the page.
    void RefreshBackground(bool forced);
    CWBImageData* GetBackgroundImageData() const;
    bool GetBackgroundProps(SWBBackgroundProps& settings) const;
    void SetBackgroundPicture(CWBImageData* picture, const SWBBackgroundProps& settings, bool replacePicture);
    void ResetBackground();
    void CreateDefaultBackground();
    static bool IsEmpty(const CPage* page, bool countBackground);
    bool HasPictureObjects() const;
    bool HasUnlockedShownObject() const;
    bool HasShownTextObjects() const;
    // Whether a picture or the background came from the file without its picture (bytes that
    // did not decode).
    bool HasUnreadablePictures() const;

    // --- look-ups and ids
    CWBObject* FindObjectById(uint32_t id) const;
    int32_t GetNextObjectId(const CWBObject* object) const;
    int32_t GetNextObjectIdById(uint32_t id) const;
    int32_t GetPreviousObjectId(uint32_t id) const;
    uint32_t GetMaxObjectCounterForUser(uint16_t userId) const;
    // Rescales the text boxes of a page read from a file of an older program to the page's
    // width (plain text becomes rich text in a box a tenth wider); true when any box changed,
    // and the document is then marked modified. Independent of any view.
    bool AdjustLegacyTextScale(const SLegacyTextVersions& versions);
    void AssignNewObjectIds(bool renumberGroups);

    // --- layers
    CLayerList& GetLayers() { return m_layers; }
    const CLayerList& GetLayers() const { return m_layers; }
    int GetActiveLayerId() const { return m_activeLayerId; }
    void SetActiveLayerId(int id) { m_activeLayerId = id; }
    bool IsObjectLayerBlocked(const CWBObject* object, bool checkLocked, bool checkHidden) const;
    bool IsCurrentLayerBlocked(bool checkLocked, bool checkHidden) const;
    // The object's layer exists and is visible.
    bool IsObjectShown(const CWBObject* object) const { return !IsObjectLayerBlocked(object, false, true); }
    int CreateLayer(const CString& name);
    bool AddLayer(const SLayerInfo& record);
    void RenameLayer(int layerId, const CString& name);
    void SetLayerLocked(int layerId, bool locked);
    bool SetLayerVisible(int layerId, bool visible);
    void MoveLayer(int layerId, bool up);
    void MoveLayerBefore(int layerId, int targetId);
    void DeleteLayer(int layerId);
    bool FindLayerVisibility(int layerId, bool& visible) const override;

    // --- groups and undo
    // The linked group whose hyperlink mark lies under the point, as the context draws marks;
    // 0 when none.
    int32_t FindGroupAt(POINT point, CWBDC* dc) const;
    CGroupMap& GetGroupMap() { return *m_groupMap; }
    const CGroupMap& GetGroupMap() const { return *m_groupMap; }
    CUndoRedoManager& GetUndoManager() { return *m_undo; }
    const CUndoRedoManager& GetUndoManager() const { return *m_undo; }
    // The history is applying an undo or redo step: edits record nothing meanwhile.
    bool IsUndoReplaying() const;
    void BeginUndoGroup();
    void EndUndoGroup();
    void TrimUndoMarks(int n);
    bool Undo();
    bool Redo();
    // The enabling of the Edit menu's Undo and Redo for the views of this page; Redo is off
    // while the floating edit bar is shown.
    bool OnUpdateUndo() const;
    bool OnUpdateRedo(bool editBarShown) const;

    // --- adding and removing objects
    // Puts the object directly below the object with belowId, or on top when belowId is -1
    // or not on the page; the page owns it from now on. The third argument is unused.
    void AddObject(CWBObject* object, bool drawNow, int reserved, int32_t belowId);
    // Replaces a stroke by its remaining pieces (which the page takes over) as one undo step.
    void ReplaceStroke(uint32_t id, CWBObject* const* pieces, int count);
    // Removes the object with the id, recording a delete action that owns it; false (and
    // empty bounds) when there is no such object.
    bool DeleteObjectByIdWithUndo(uint32_t id, CRect& bounds);
    void DeleteObjects(int count, const uint32_t* ids, bool invalidate);
    void DeleteSelection();
    // Cut: the selection's clones go to the cut buffer, then the unlocked ones are deleted.
    void DeleteSelectionCommand();
    void PasteCutBuffer();
    // The process-wide buffer of cut objects.
    static CWBArray& GetCutBuffer();
    // Empties the page; cannot be undone, so the history is cleared.
    void RemoveAllObjects(bool removeBackground, bool removeLocked);
    // Takes an object off the page for an undo action, without deleting it; its drawn extent,
    // or an empty rectangle when it was not on the page.
    CRect RemoveObjectForUndo(CWBObject* object);

    // --- text boxes of the in-place editor
    // Puts the new text box on top of the page, drawn at once, and tells it.
    void AddTextBox(CWBText* text);
    // Stores what the editor gave back into the text box: one step in the history, the box
    // drawn again and its new state told.
    void StoreTextEdit(CWBText* text, const STextEditResult& result);

    // --- geometry and property edits with undo
    // How far an edit goes: kTrack applies it only (a drag in progress, shown but not kept);
    // kStep keeps it as a step of a gesture whose last edit tells it; kDone keeps it and tells
    // the object's new state (OnObjectStateChanged).
    enum class EEditStep : uint8_t { kTrack, kStep, kDone };
    bool SetObjectEndpoints(CWBObject* object, const SWBPoint& start, const SWBPoint& end, bool testOnly,
        const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed);
    // 0 lock, 1 unlock, 2 flip horizontally, 3 vertically, 4 and 5 rotate by a quarter turn.
    bool FlipObject(CWBObject* object, int command, float axisOrCentreX, float centreY, EEditStep step,
        bool skipPreviews, bool& failed);
    bool SetObjectTransparentColor(
        CWBObject* object, POINT point, bool add, EEditStep step, bool skipPreviews, bool& failed);
    bool SetObjectOpacity(CWBObject* object, int opacity, EEditStep step, bool skipPreviews, bool& failed);
    // Rotation, size, crop, see-through colours and opacity of the selection back as they came,
    // each object's new state told.
    void ResetSelectedTransforms();
    bool ResizeObject(CWBObject* object, const SWBPoint& offset, int widthChange, int heightChange, float fWidthChange,
        float fHeightChange, bool testOnly, const SWBObjectProps* startProps, const SWBPoint& scale, EEditStep step,
        bool skipPreviews, bool& failed);
    bool CropObject(CWBObject* object, int dx, int dy, float fdx, float fdy, float widthChange, float heightChange,
        bool testOnly, const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed);
    bool ScaleObject(CWBObject* object, const SWBPoint& centre, double factor, bool testOnly, bool allowSmall,
        const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed);
    // kTrack only tests the turn.
    bool RotateObject(CWBObject* object, const SWBPoint& centre, int angleChange, EEditStep step,
        const SWBObjectProps* startProps, bool skipPreviews, bool& failed);
    // fromPeer: another participant set it, and the change is told as coming from a peer.
    bool SetObjectHyperlink(CWBObject* object, const CString& text, bool fromPeer);
    bool SetObjectHyperlinkById(uint32_t id, const CString& text, bool fromPeer);

    // --- strokes being drawn
    // A stroke begins at its first point on top of the page (drawn at once with drawNow).
    void StartStroke(CWBStroke* stroke, const SWBPoint& first, bool drawNow);

    // --- stroke edits without undo
    // Received points for the stroke with the id (searched from the top); false without one.
    // The views show as much of the stroke's line as later points can no longer change.
    bool AppendStrokePoints(uint32_t id, const CPointArray& points, bool draw);
    void SetSelectedPenWidth(uint32_t width);
    void SetSelectedHighlighterWidth(uint32_t width);
    // New marker sleeve widths or colours for the board strokes; true when a stroke changed. A
    // peer's (fromPeer) leave the private notes as they are and are told as coming from a peer.
    bool RecolorBoardStrokes(
        bool setWidths, bool setColours, const uint32_t widths[4], const uint32_t colours[4], bool fromPeer);
    // Tells strokes whose width or colour changed, each with its place and groups.
    void TellStrokesAgain(std::vector<CWBObject*> strokes);

    // --- copying another page: every layer of the source arrives as a new layer here
    enum : unsigned { kIdsDefaultLayerCopy = 13010, kIdsPrivateLayerCopy = 13011 };
    void CopyObjectsFrom(const CPage* source, bool newIds, bool copyBackground);
    void InitializeFrom(const CPage* source, bool defaultBackground, bool createBackground, bool renumber, bool newIds,
        bool copyBackground, bool copyObjects);

    // --- publishing to a meeting: layers, new ids, groups, objects, members
    void PublishLayersAndGroups();

    // --- z-order
    enum : int { kZOrderToFront = 0, kZOrderToBack = 1, kZOrderForward = 2, kZOrderBackward = 3 };
    bool ChangeZOrder(int command, bool testOnly);
    // Tells where the object lies: directly above the object below it on its layer.
    void SendObjectOrder(const CWBObject* object);
    void MoveObject(int from, int to);
    // Used while undo replays a z-order action only.
    bool RestoreZOrder(CWBObject* object, int32_t aboveId);

    // --- changes received from the other participants of a meeting
    // The meeting's inbox reads the records, refuses what their senders may not change (the
    // private layer's objects among it) and calls these. Each answers whether the page changed:
    // false when it names nothing here.
    // Deletes the objects through the history.
    bool ApplyReceivedDeletion(const std::vector<uint32_t>& objectIds);
    // A peer tells a stroke whole again (a new width, a colour put back) by deleting it and
    // sending it anew under its id. The stroke that deletion took, when it is of the kind the
    // new header makes (a stroke type), comes back in its place without a trace in the history,
    // so that this page's history keeps acting on it; the caller gives it the new ink. Null
    // when the page holds no such deletion.
    CWBStroke* ReturnRetoldStroke(uint32_t objectId, std::initializer_list<int32_t> types);
    // The page holds such a deletion of the stroke with the id, and no object with it.
    bool AwaitsRetoldStroke(uint32_t objectId) const;
    // A picture's or movie's new place; a turned-over rectangle is refused.
    bool ApplyReceivedPlacement(uint32_t objectId, const RECT& rect, int32_t angle);
    // Puts the object directly above another one (-1: at the bottom, above the background).
    bool ApplyReceivedOrder(uint32_t objectId, uint32_t lowerObjectId);
    bool ApplyReceivedProps(uint32_t objectId, const SWBReceivedProps& props);
    // An object's link, or a group's when no object has the id.
    bool ApplyReceivedLink(uint32_t objectId, const CString& link);
    CWBObject* SetObjectStateById(uint32_t id, int32_t value);
    // Pictures and the background as they arrive in chunks, until the last one came.
    CPictureTransfers& PictureTransfers() { return m_transfers; }
    const CPictureTransfers& PictureTransfers() const { return m_transfers; }
    // Adds the object of a completed picture transfer at the top of the page.
    void AddReceivedPicture(CWBObject* picture);
    // Adds an object another participant made whole (a shape, a text box) at the top.
    void AddReceivedObject(CWBObject* object, bool drawNow);
    // Gives the object a peer's new state (a shape's style and ends, a text box's font, text
    // and frame), without a step in the history.
    bool ApplyReceivedState(CWBObject* object, const SWBObjectProps& props);

    // --- groups and hyperlinks
    int32_t GetTopGroupOf(const CWBObject* object) const;
    // The layers of the objects that belong to the group, its subgroups' included; for a group
    // whose members are all gone, the layers they last lay on while this page held them.
    CLayerSet GetGroupLayers(int32_t groupId) const;
    // Every group's layers as GetGroupLayers gives them, for a copy of the page, which the file's
    // bytes carry without them; NoteGroupLayers gives them to the copy's groups (before their ids
    // change), so that a copied group whose members are gone is still known by their layers.
    std::map<int32_t, CLayerSet> GetAllGroupLayers() const;
    void NoteGroupLayers(const std::map<int32_t, CLayerSet>& layers);
    int32_t NewGroupId(int32_t preferred);
    int32_t GroupObjects(const std::vector<CWBObject*>& objects, int32_t preferred);
    // The released group id when exactly one group was released, else 0.
    int32_t Ungroup(const std::vector<CWBObject*>& objects);
    void GroupSelection(int extraSteps);
    void UngroupSelection();
    bool OnUpdateGroup() const;
    bool OnUpdateUngroup() const;
    void SetGroupHyperlink(int32_t groupId, const CString& text, bool fromPeer);
    // Automatic grouping of a set of strokes (nests within a shared group when needed).
    void GroupObjectSet(const std::vector<CWBObject*>& objects);
    // Restores the groups that the last ungroup released.
    void RegroupLastUngrouped();
    bool CanRegroup() const;
    // Empties every object and group link that goes to the page with this id.
    void RemoveLinksToPage(int pageId);
    void SendPageValuePair(int32_t a, int32_t b);
    void SendGroupMembers(int32_t groupId);
    // Tells a group's place among its ancestors and its members, so that the others rebuild it
    // around objects they hear of anew.
    void SendGroupChain(int32_t groupId);
    // A peer's group parent (message 152); a parent that would make the group its own
    // ancestor is refused.
    // Sets the group's parent (0: none; -1: the group is gone) as message 152 does.
    bool ApplyGroupParent(int32_t group, int32_t parent, bool keepSelection);
    // A peer's group members (0 releases them); only for a group this page knows.
    bool ApplyGroupMembers(int32_t group, const std::vector<uint32_t>& objectIds);

    // --- automatic grouping of strokes drawn close together in space and time
    CRecentStrokes& RecentStrokes() { return m_recentStrokes; }
    const CRecentStrokes& RecentStrokes() const { return m_recentStrokes; }

    // --- selection
    const std::vector<CWBObject*>& GetSelection() const { return m_selection; }
    bool IsSelected(const CWBObject* object) const;
    // The former index in the selection, or -1 when the object was not selected.
    int RemoveFromSelection(const CWBObject* object);
    void AddToSelection(CWBObject* object, bool withGroup);
    void ClearSelection(bool repaint);
    int SelectObjectsInRect(const RECT& rect, int percent, bool countOnly);
    bool SelectObjectAt(int x, int y, bool clearFirst);
    void ToggleSelectionAt(int x, int y);
    bool IsSelectedObjectAtPoint(int x, int y) const;
    // Whether a selected object lies under the point, whatever lies above it there.
    bool IsOnSelectedObject(int x, int y) const;
    bool HasObjectAtPoint(int x, int y) const;
    bool SortByZOrder(bool descending, std::vector<CWBObject*>& objects) const;

    // --- hit tests
    CWBObject* HitTestObjects(int x, int y, bool includeLocked, bool byHitTest, float tolerance) const;
    CWBObject* HitTestObjectAt(int x, int y, CWBDC* viewDc) const;
    CWBObject* HitTestObjectOfType(POINT point, int type) const;

    // --- replay of the writing order (CPageReplay keeps how much of it shows)
    CPageReplay& Replay() { return m_replay; }
    const CPageReplay& Replay() const { return m_replay; }
    int GetReplayPosition() const { return m_replay.Position(); }
    void ShowAllObjects() { m_replay.ShowAll(); }

    // --- objects as a whole
    void NotifyAllObjects(bool current);
    void SyncFlashObjects(int mode, int replay);

    // --- drawing (CPageDrawing does the work, and answers what a drawing asks of the page)
    // Draws the page into the context: background, layers, master page. width and height 0
    // mean the page size.
    void Draw(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height, bool textFlag);

    // --- redraw
    CPageRedrawState& GetRedrawState() { return m_redraw; }
    void InvalidateRect(const RECT& rect, bool updateNow, bool skipPreviews);
    void FlushRedraw(bool updateNow, bool skipPreviews);
    void InvalidateObject(const CWBObject* object, int dx, int dy, bool updateNow, bool skipPreviews);
    void InvalidateObjectArea(const CWBObject* object, const RECT* rect, bool updateNow, bool skipPreviews);
    void InvalidateGroup(int32_t groupId, bool skipPreviews, int dx, int dy, bool updateNow);
    // Outside any batch: each view grows the rectangle by its margin and draws it again when it
    // can draw at once.
    void InvalidateRectInViews(const RECT& rect, bool updateNow);
    void InvalidateObjectRect(CWBObject* sender, const RECT& rect, bool withPreviews) override;
    void OnReadyToSend(CWBObject* sender) override;
    void SetRedrawEnabled(bool loaded);

    // --- drawing at once: the page tells its views (IModelChangeListener::OnObjectDrawn and
    // OnStrokePointsAdded), and each draws into what it shows
    void DrawObjectNow(CWBObject* object);
    void DrawObjectByIdNow(uint32_t id, bool draw);
    // A received stroke has ended: the views show the rest of its line.
    void DrawReceivedStrokeEnd(uint32_t id, bool draw);

    static bool RegionContains(const CWBObject* object, POINT point);
    // The object's region can be made and meets the rectangle.
    static bool RegionMeetsRect(const CWBObject* object, const RECT& rect);

private:
    // A received stroke's pieces: what the points from shownCount on settle of its line.
    void DrawReceivedStroke(CWBStroke* stroke, int shownCount, bool complete);

    // The views hear the area through the document's change listener.
    void TellArea(const IModelChangeListener::SArea& area) const;
    void Record(std::unique_ptr<CUndoRedoAction> action);
    void RecordAddDelete(CWBObject* object, int32_t aboveId, bool isAdd);
    // The id of the object directly above index, -1 at the top.
    int32_t AboveIdOf(INT_PTR index) const;
    // Runs an object edit with the invalidation and the undo action around it.
    template <class Edit>
    bool EditWithUndo(CWBObject* object, EEditStep step, bool skipPreviews, bool& failed, Edit edit);
    // Where the page's changes are published: its document's listener, or null without a
    // document.
    IModelChangeListener* Changes() const;
    // A change of the group, on the layers of its members.
    IModelChangeListener::SChange GroupChange(int32_t groupId) const;
    // Tells the object's new state.
    void TellState(const CWBObject& object);

    CWBArray m_objects;
    int m_pageId = 0;
    uint64_t m_serial = 0;
    std::vector<CWBObject*> m_selection; // in the order selected; not owned
    IPageDocumentLink* m_document = nullptr;
    CLayerList m_layers;
    int m_activeLayerId = 0;
    bool m_contentLoaded = true;
    int64_t m_pageTime = 0;
    int32_t m_pageTimeStamp = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<CUndoRedoManager> m_undo;
    CPageRedrawState m_redraw;
    std::unique_ptr<CGroupMap> m_groupMap;
    bool m_preview = false;

    CRecentStrokes m_recentStrokes { *this };
    CPageReplay m_replay { *this };

    CPictureTransfers m_transfers;

    // What the last ungroup released, for Regroup: objects with their former group, and
    // groups with their former parent.
    std::vector<uint32_t> m_ungroupedObjects;
    std::vector<int32_t> m_ungroupedObjectGroups;
    std::vector<int32_t> m_ungroupedGroups;
    std::vector<int32_t> m_ungroupedGroupParents;
};
