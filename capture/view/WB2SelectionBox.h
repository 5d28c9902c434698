#pragma once
// CWB2SelectionBox: one selection box of the page view: the outline of one selected object, or
// of the selected members of one top-level group, with the handles the box offers. The box
// keeps its geometry three times: as it is now, as the last pointer position asked it to be
// (tracked), and as it was when a drag began.

#include "capture/model/WBPoint.h"
#include "platform/base/WinTypes.h"

#include <array>
#include <vector>

class CDC;
class CWBObject;

class CWB2SelectionBox {
public:
    // Capability bits (GetEditCapabilities); kAllButRotation is every bit but rotation.
    enum : int {
        kCapCorners = 1,
        kCapSides = 2,
        kCapRotation = 4,
        kCapLineEnds = 8,
        kAllButRotation = -5,
    };
    static constexpr int kMinimumSize = 32;

    // A box for one object. allRotate false takes away the rotation handle.
    static CWB2SelectionBox ForObject(CWBObject* object, int index, bool allRotate, const CDC* dc);
    // A box around the selected members of a group (no minimum size, no line ends).
    static CWB2SelectionBox ForGroup(const std::vector<CWBObject*>& members, int index, bool allRotate, const CDC* dc);
    // An object's selection rectangle: its rectangle grown by its margins and, with rotated,
    // the bounding rectangle of that turned with the object.
    static RECT SelectionRect(const CWBObject* object, bool rotated, bool withMargins, const CDC* dc);

    // Integer positions of the corners, side midpoints and line ends from the float geometry.
    void ComputeHandlePoints();
    // Handle point k (0..9) in page units.
    POINT HandlePoint(int k) const { return POINT { m_handles[2 * k], m_handles[2 * k + 1] }; }
    bool HasCapability(int bit) const { return (m_capabilities & bit) != 0; }
    // Saves the geometry at the start of a drag.
    void SaveStart();
    // The midpoint of corners 0 and 2.
    SWBPoint Centre() const;

    bool m_locked = false;
    int m_index = 0;
    int m_capabilities = 0;
    int m_angle = 0; // hundredths of a degree
    int m_angleAtStart = 0;
    SWBPoint m_centreAtStart;
    std::array<SWBPoint, 4> m_corners {};
    SWBPoint m_lineStart;
    SWBPoint m_lineEnd;
    std::array<SWBPoint, 4> m_tracked {};
    std::array<SWBPoint, 4> m_cornersAtStart {};
    SWBPoint m_lineStartAtStart;
    SWBPoint m_lineEndAtStart;
    int m_handles[20] = {};
    int m_dashOffset = 0;
};
