#pragma once
// CWB2SelectionManager: turns the selected objects of the current page into selection boxes
// that the page view draws, hit-tests and drags, and carries out what a drag or a selection
// command does to the selected objects through the document (one undo step per gesture). The
// page owns the selection; the manager only mirrors it and is rebuilt after every change.
//
// Geometry is kept in page units; hit tests and drawing take client pixels and a context mapped
// for the page (logical = page units, device = the view's client pixels).

#include "capture/model/WBObjectProps.h"
#include "capture/view/WB2SelectionBox.h"
#include "platform/base/WinTypes.h"

#include <functional>
#include <memory>
#include <vector>

class CDC;
class CPage;
class CWBDoc;
class CWBObject;
class QPainter;
class QRect;

class CWB2SelectionManager {
public:
    // Selection kinds.
    enum : int { kKindNone = 0, kKindSingle = 1, kKindSeveral = 2, kKindOneGroup = 3 };
    // Modes.
    enum : int {
        kModeNormal = 0,
        kModePending = 1, // the press selected the objects and moves them
        kModeCrop = 2, // picture edit: corner handles crop
        kModeTransparent = 3, // picture edit: a press picks the transparent colour
        kModeTextEdit = 5, // the box follows the in-place text editor
    };
    // Handle kinds (hit test results).
    enum : int {
        kHandleNone = -1,
        kHandleTopLeft = 0,
        kHandleTopRight = 1,
        kHandleBottomRight = 2,
        kHandleBottomLeft = 3,
        kHandleTop = 4,
        kHandleRight = 5,
        kHandleBottom = 6,
        kHandleLeft = 7,
        kHandleLineStart = 8,
        kHandleLineEnd = 9,
        kHandleRotate = 10,
        kHandleMove = 11,
        kHandleLocked = 12,
    };
    // ApplyObjectCommand codes.
    enum : int {
        kObjectLock = 0,
        kObjectUnlock = 1,
        kObjectFlipHorizontal = 2,
        kObjectFlipVertical = 3,
        kObjectRotateLeft = 4,
        kObjectRotateRight = 5,
    };
    // Align types.
    enum : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignTop = 3, kAlignMiddle = 4, kAlignBottom = 5 };
    // Cursor resources of the handles.
    enum : int {
        kCursorMove = 300,
        kCursorRotate = 440,
        kCursorDiagonalRising = 441, // bottom-left to top-right
        kCursorDiagonalFalling = 442, // top-left to bottom-right
        kCursorVertical = 443,
        kCursorHorizontal = 444,
    };
    // Key flags of a press.
    enum : int { kKeyShift = 0x4, kKeyControl = 0x8 };
    static constexpr int kDragThreshold = 8; // client pixels before a pending press moves
    static constexpr int kHandleReach = 8; // client pixels around a handle
    static constexpr int kLineEndReach = 5;
    static constexpr int kRotationHandleDistance = 30; // client pixels above the top side
    static constexpr unsigned kSelectionTimerId = 127;
    static constexpr unsigned kSelectionTimerMs = 100;

    CWB2SelectionManager();
    ~CWB2SelectionManager();
    CWB2SelectionManager(const CWB2SelectionManager&) = delete;
    CWB2SelectionManager& operator=(const CWB2SelectionManager&) = delete;

    // The owning view hands these in: a switch for its selection timer (on while the mode is 2
    // or 3), and the invalidation of a client rectangle (erase: repaint the page below too).
    void SetTimerSwitch(std::function<void(bool on)> timerSwitch) { m_timerSwitch = std::move(timerSwitch); }
    // Lends a context mapped for the view when an operation is called without one.
    void SetDCProvider(std::function<std::unique_ptr<CDC>()> provider) { m_dcProvider = std::move(provider); }
    void SetInvalidator(std::function<void(const RECT& client, bool erase)> invalidate)
    {
        m_invalidate = std::move(invalidate);
    }

    // --- boxes
    // Rebuilds boxes, kind and snapshots from the page's selection; dc maps page units to the
    // view's client pixels. No page, an empty selection or no dc: kind 0 and 0.
    int Rebuild(CPage* page, const CDC* dc = nullptr);
    // New snapshots of the selected objects; 0 and the old snapshots kept when none is selected.
    int CollectSelectedProps(CPage* page);
    // False when the mode is unchanged; switches the selection timer for modes 2 and 3.
    bool SetMode(int mode);
    int GetMode() const { return m_mode; }
    int GetSelectionKind() const { return m_kind; }
    int GetHandleKind() const { return m_handleKind; }
    int GetHitIndex() const { return m_hitIndex; }
    void ResetHitIndex() { m_hitIndex = 0; }
    bool IsUndoGroupOpen() const { return m_undoGroupOpen; }
    bool IsDragged() const { return m_dragged; }
    int GetBoxCount() const { return static_cast<int>(m_boxes.size()); }
    const CWB2SelectionBox* GetBox(int index) const;
    CWB2SelectionBox* GetBox(int index);

    // --- hit testing and cursors
    // x, y in client pixels; returns a handle kind (-1..12) and remembers the box hit.
    int HitTest(int x, int y, const CDC* dc, const std::vector<CWBObject*>& selected);
    // The cursor resource for a handle of the box hit last; 0 for kinds outside 0..11.
    int GetHandleCursor(int kind) const;
    // The same for a box turned by angle (hundredths of a degree).
    static int HandleCursorForAngle(int kind, int angle);

    // --- selection queries
    static bool HasMultipleSelection(const CPage* page);
    static bool AnyLocked(const CPage* page);
    static bool HasSeveralUnlocked(const CPage* page);
    static bool AllFlash(const CPage* page);
    static bool AnyUnlocked(const CPage* page);
    static bool AnyUnlockedNonText(const CPage* page);
    static bool AnyLine(const CPage* page);
    static int MaxArrowSize(const CPage* page);

    // --- tracking (x, y in client pixels)
    // Pointer down: onSelection is true when the press landed on the existing selection, false
    // when the press itself has just selected the objects; growText when the text editor starts.
    bool BeginTrack(int flags, int x, int y, const CDC* dc, CWBDoc* doc, CPage* page, bool onSelection, bool growText);
    void Track(int x, int y, const CDC* dc, CWBDoc* doc, CPage* page, bool growText);
    // droppedElsewhere: another window took the dragged objects; they go back to their start.
    void EndTrack(int x, int y, const CDC* dc, CWBDoc* doc, CPage* page, bool droppedElsewhere);
    bool ComputeTrackedBoxes(const CDC* dc, CPage* page, int x, int y, int startX, int startY, int kind, int mode);
    void RecomputeTrackedBoxes(const CDC* dc, CPage* page);
    void ResetTracking(const CDC* dc, CPage* page);
    bool ApplyTransform(int flags, int x, int y, const CDC* dc, CWBDoc* doc, CPage* page, bool preview,
        bool openUndoGroup, bool send, bool growText, bool final);

    // --- commands
    bool ApplyObjectCommand(CWBDoc* doc, CPage* page, int command, bool inOuterUndoGroup, const CDC* dc = nullptr);
    bool Align(CWBDoc* doc, CPage* page, int alignType, bool testOnly, const CDC* dc = nullptr);
    bool Distribute(CWBDoc* doc, CPage* page, bool vertically, bool testOnly, const CDC* dc = nullptr);
    // Over the selected objects (only members of the top-level group when group is not 0).
    static int GetAlignCoordinate(const CPage* page, int alignType, int group);
    static int GetAlignTarget(const CPage* page, int alignType, int group);

    // --- drawing (client pixels)
    // Paints every box; nothing with kind 0 or in mode 1. dc maps page units to the painter's
    // pixels.
    void Draw(QPainter& painter, const CDC* dc, const std::vector<CWBObject*>* selected) const;
    // One tick of the selection timer: the dashes of a single box move on.
    void OnTimer();
    void StepDashOffset();
    // Invalidates every box's area (ringOnly: only the band around its edges); the box count.
    int InvalidateBoxes(const CDC* dc, bool ringOnly, int extra) const;
    // The client rectangle a box covers with its handles.
    RECT BoxClientBounds(int index, const CDC* dc) const;
    // The rotation handle of a box in client pixels.
    POINT RotationHandlePoint(int index, const CDC* dc) const;

private:
    void DeleteBoxes() { m_boxes.clear(); }
    // The given context, or one lent by the provider for the caller's scope.
    const CDC* Borrow(const CDC* dc, std::unique_ptr<CDC>& holder) const;
    void CloseUndoGroupAndRebuild(CWBDoc* doc, CPage* page, const CDC* dc, bool close);
    int HitTestBox(int index, int x, int y, const CDC* dc, const std::vector<CWBObject*>& selected) const;
    bool ComputeBox(CWB2SelectionBox& box, bool store, CPage* page, const CDC* dc, int kind, int mode, POINT p0,
        POINT p, bool reference, double& shared) const;
    SWBObjectProps* SnapshotOf(const CPage* page, const CWBObject* object) const;
    void InvalidateDuringDrag(const CDC* dc, CPage* page) const;

    std::vector<std::unique_ptr<CWB2SelectionBox>> m_boxes;
    int m_hitIndex = 0;
    std::vector<std::unique_ptr<SWBObjectProps>> m_snapshots;
    int m_kind = kKindNone;
    int m_mode = kModeNormal;
    int m_handleKind = kHandleNone;
    POINT m_start { 0, 0 };
    POINT m_last { 0, 0 };
    bool m_undoGroupOpen = false;
    bool m_dragged = false;
    std::function<void(bool)> m_timerSwitch;
    std::function<void(const RECT&, bool)> m_invalidate;
    std::function<std::unique_ptr<CDC>()> m_dcProvider;
};
