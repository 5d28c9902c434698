#pragma once
// CPage: one page of a whiteboard document: its objects in z-order, its selection, identity and
// size, the replay position (how many objects are shown while the writing order is replayed),
// its layers, groups, undo history and redraw batch. Every change to the objects of a page goes
// through it so that undo, the views and the meeting stay in step. The page draws itself into
// any drawing context: background, then layer by layer, then the master page, with erasers
// uncovering only their own layer. User-interface thread only.

#include "capture/model/GroupMap.h"
#include "capture/model/LayerList.h"
#include "capture/model/PageRedrawState.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBObjectCallbackInterface.h"
#include "platform/base/Object.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CPageObjectEnumerator;
class CUndoRedoManager;
class CWBDC;
class CWBStroke;
class IPageDocumentLink;
class IPageRasterSupport;
class IPageViewInterface;

class CPage : public CObject, public IWBObjectCallbackInterface, public IWBArrayOwner {
    DECLARE_SERIAL(CPage)
public:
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
    // fixed layers owned by the own user, and marks objects of a sibling-program document.
    void AttachToDocument(IPageDocumentLink* document);
    // The page record; storing writes every field.
    void Serialize(CArchive& ar) override;

    // --- identity and size
    int GetPageId() const { return m_pageId; }
    void SetPageId(int id) { m_pageId = id; }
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
    static bool IsEmpty(const CPage* page, bool countBackground);
    bool HasPictureObjects() const;
    bool HasUnlockedShownObject() const;
    bool HasShownTextObjects() const;

    // --- look-ups and ids
    CWBObject* FindObjectById(uint32_t id) const;
    int32_t GetNextObjectId(const CWBObject* object) const;
    int32_t GetNextObjectIdById(uint32_t id) const;
    int32_t GetPreviousObjectId(uint32_t id) const;
    uint32_t GetMaxObjectCounterForUser(uint16_t userId) const;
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
    CGroupMap& GetGroupMap() { return *m_groupMap; }
    const CGroupMap& GetGroupMap() const { return *m_groupMap; }
    CUndoRedoManager& GetUndoManager() { return *m_undo; }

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
    bool HasObjectAtPoint(int x, int y) const;
    bool SortByZOrder(bool descending, std::vector<CWBObject*>& objects) const;

    // --- hit tests
    CWBObject* HitTestObjects(int x, int y, bool includeLocked, bool byHitTest, float tolerance) const;
    CWBObject* HitTestObjectAt(int x, int y, CWBDC* viewDc) const;
    CWBObject* HitTestObjectOfType(POINT point, int type) const;

    // --- replay
    int GetReplayPosition() const { return m_replayPosition; }
    void RewindReplay();
    void ShowAllObjects();
    bool ReplayStepForward();
    void SetReplayPosition(int position);
    bool IsReplayPastStart() const;
    bool IsReplayBeforeEnd() const;
    void NotifyReplayRange();
    void StartReplayTimer();

    // --- objects as a whole
    void NotifyAllObjects(bool current);
    void SyncFlashObjects(int mode, int replay);

    // --- drawing
    // Draws the page into the context: background, layers, master page. width and height 0
    // mean the page size; view is the page view that draws, when one does.
    void Draw(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height, IPageViewInterface* view, bool textFlag);
    void DrawDefault(CWBDC& dc, bool drawAll);
    void DrawCore(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height, IPageViewInterface* view, bool textFlag);
    void DrawLayers(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, const RECT& clipBox,
        int layerFilter, bool markSelected, int width, int height, IPageViewInterface* view, bool textFlag);
    void DrawLayersVector(CWBDC& dc, int limit);
    void ClipOutErasers(CWBDC& dc, const CPageObjectEnumerator& enumerator, int first, int last);

    // One printer band: its top and height in device rows and in logical rows.
    struct SPrintBand {
        int deviceTop, deviceRows, logicalTop, logicalRows;
    };
    // Bands of at most about 6 000 000 bytes at 32 bits per pixel, at half the printer's
    // resolution (w x h device pixels) over a window extent of windowHeight logical rows.
    static std::vector<SPrintBand> ComputePrintBands(int halfWidth, int halfHeight, int windowHeight);

    // --- complexity tests
    bool TestEnumeratedObjects(const CPageObjectEnumerator* enumerator) const;
    bool HasHighlightOnVisibleLayer() const;
    bool HasComplexObjects() const;
    bool CheckPictureOverlap(const CWBObject* object) const;
    // Shrinks cx or cy so that cx : cy = numerator : denominator; returns the changed extent.
    static int ScaleToFit(int& cx, int& cy, int numerator, int denominator);

    // --- redraw
    CPageRedrawState& GetRedrawState() { return m_redraw; }
    void InvalidateRect(const RECT& rect, bool updateNow, bool skipPreviews);
    void FlushRedraw(bool updateNow, bool skipPreviews);
    void InvalidateObject(const CWBObject* object, int dx, int dy, bool updateNow, bool skipPreviews);
    void InvalidateObjectArea(const CWBObject* object, const RECT* rect, bool updateNow, bool skipPreviews);
    void InvalidateGroup(int32_t groupId, bool skipPreviews, int dx, int dy, bool updateNow);
    void InvalidateViewRect(IPageViewInterface* view, const RECT& rect, bool updateNow);
    void InvalidateRectInViews(const RECT& rect, bool updateNow);
    bool CanDrawInViews() const;
    void InvalidateObjectRect(CWBObject* sender, const RECT& rect) override;
    void SetRedrawEnabled(bool loaded);

    // --- drawing at once into the views
    void DrawObjectNow(CWBObject* object, bool textPass);
    void DrawTextObjectsNow();
    void DrawObjectByIdNow(uint32_t id, bool draw);
    // Paints only the newest count points of a stroke being drawn into the views.
    void DrawNewStrokePoints(CWBStroke* stroke, int count);

    // The object's region (its rotated outline) meets the rectangle; true when no region can
    // be made or the bounding rectangle is degenerate, as the drawing order keeps such objects.
    static bool MayMeetRect(const CWBObject* object, const RECT& rect);
    static bool RegionContains(const CWBObject* object, POINT point);
    // The object's region can be made and meets the rectangle.
    static bool RegionMeetsRect(const CWBObject* object, const RECT& rect);

private:
    // How the page hands an item to its drawing.
    struct SItemDrawArgs {
        bool plain = false;
        int width = 0;
        int height = 0;
        bool showLinkMarks = false;
        bool selected = false;
        bool thinPoints = false;
        double zoom = 1.0;
    };
    void DrawItem(CWBObject* object, CWBDC& dc, const SItemDrawArgs& args);
    static void EraseOnLayerBuffer(CWBObject* eraser, CWBDC& buffer, IPageRasterSupport& raster);
    void DrawErasing(CWBObject* eraser, CWBDC& dc);
    // The width by which an eraser's path is widened when it clips what lies below it.
    static int EraserWidth(const CWBObject* eraser);
    void DrawLoadingPlaceholder(CWBDC& dc);
    void DrawPrinterBands(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height);

    std::vector<IPageViewInterface*> GetViews(int layerId = -1, bool textPass = false) const;
    int ReplayLimit() const;
    // Shows every object again and reports the replay range.
    void ReportReplayChange();

    int m_replayPosition = 0;
    CWBArray m_objects;
    int m_pageId = 0;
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
};
