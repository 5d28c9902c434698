// CWB2SelectionManager: drawing the selection boxes over the page, in client pixels.

#include "capture/model/WBObject.h"
#include "capture/view/WB2SelectionManager.h"
#include "platform/gdi/DC.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kGrey(0x7F, 0x7F, 0x7F);

QPointF ToDevice(const CDC* dc, POINT point)
{
    // The point is a by-value copy, so the conversion leaves the caller's point alone. Without a
    // device context, page units are used as pixels.
    if (dc)
        dc->LPtoDP(&point);
    return QPointF(point.x, point.y);
}

// Runs draw with the painter moved to the point and turned by the angle (degrees).
template <class Draw> void AtHandle(QPainter& painter, QPointF at, double degrees, Draw draw)
{
    // Moving before turning makes the handle's position the pivot. The save and restore also keep
    // the pen and brush set by draw from leaking out.
    painter.save();
    painter.translate(at);
    painter.rotate(degrees);
    draw();
    painter.restore();
}

void SquareHandle(QPainter& painter, QPointF at, double degrees, const QColor& outline)
{
    AtHandle(painter, at, degrees, [&] {
        painter.setPen(QPen(outline, 2));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(-4, -4, 8, 8));
    });
}

void RoundHandle(QPainter& painter, QPointF at)
{
    // Pen and brush stay set on the painter afterwards, so later drawing must choose its own.
    painter.setPen(QPen(kBlack, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, 4.0, 4.0);
}

void CropMark(QPainter& painter, QPointF at, double degrees)
{
    AtHandle(painter, at, degrees, [&] {
        // An L six pixels thick with its bend on the corner and arms running right and down, which
        // suits the top left corner at angle 0. Draw turns it for the other corners.
        QPainterPath path;
        path.moveTo(-3, -3);
        path.lineTo(20, -3);
        path.lineTo(20, 3);
        path.lineTo(3, 3);
        path.lineTo(3, 20);
        path.lineTo(-3, 20);
        path.closeSubpath();
        painter.setPen(QPen(kBlack, 2));
        painter.setBrush(Qt::white);
        painter.drawPath(path);
    });
}

// A 16 x 16 padlock centred on the point, turned with the box.
void Padlock(QPainter& painter, QPointF at, double degrees)
{
    AtHandle(painter, at, degrees, [&] {
        painter.setPen(QPen(kBlack, 2));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse. It ends at y = -3, where the two short lines carry it down to the body at y =
        // -1.
        painter.drawArc(QRectF(-4.5, -8, 9, 10), 0, 180 * 16);
        painter.drawLine(QPointF(-4.5, -3), QPointF(-4.5, -1));
        painter.drawLine(QPointF(4.5, -3), QPointF(4.5, -1));
        painter.setPen(QPen(kBlack, 1));
        painter.setBrush(QColor(0xE0, 0xB0, 0x30));
        painter.drawRect(QRectF(-7, -1, 14, 9));
        painter.setBrush(kBlack);
        painter.drawEllipse(QPointF(0, 3.5), 1.5, 1.5);
    });
}

} // namespace

// Draws each box in turn: outline first, then the handles its mode, lock and capabilities allow.
// Without a selected list no box counts as a single line or stroke, so each gets an outline.
void CWB2SelectionManager::Draw(QPainter& painter, const CDC* dc, const std::vector<CWBObject*>* selected) const
{
    if (m_kind == kKindNone || m_mode == kModePending)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int p = 0; p < GetBoxCount(); ++p) {
        const CWB2SelectionBox& box = *m_boxes[static_cast<size_t>(p)];
        QPointF handles[10];
        for (int k = 0; k < 10; ++k)
            handles[k] = ToDevice(dc, box.HandlePoint(k));
        // Used as client pixels without going through ToDevice.
        const POINT rotation = RotationHandlePoint(p, dc);
        const QPointF rotationPoint(rotation.x, rotation.y);
        int members = 0;
        const CWBObject* only = nullptr;
        if (selected)
            for (const CWBObject* object : *selected)
                if (object->GetSelectionIndex() == p) {
                    ++members;
                    // Holds the last match, so it is meaningful only when members is 1; the tests
                    // below check the count first, which also guards against null.
                    only = object;
                }
        const bool singleLine = members == 1 && only->IsLine();
        const bool singleStroke = members == 1 && only->IsStroke();
        // The box stores hundredths of a degree and QPainter wants degrees: 4500 becomes 45.
        const double degrees = box.m_angle / 100.0;

        // The first corner is repeated because a polyline does not close itself.
        const QPolygonF outline({ handles[0], handles[1], handles[2], handles[3], handles[0] });
        if (m_mode == kModeCrop || m_mode == kModeTransparent || m_mode == kModeTextEdit) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setBrush(Qt::NoBrush);
            // Solid white under black dashes keeps the outline visible on both dark and light
            // content.
            painter.setPen(QPen(Qt::white, 2));
            painter.drawPolyline(outline);
            QPen dashed(kBlack, 2);
            dashed.setDashPattern({ 4, 4 });
            // Qt measures dashes in pen widths. With a pen of 2, the pattern gives 8 pixels on and
            // 8 off, and halving makes one step of m_dashOffset move the dashes by one pixel.
            dashed.setDashOffset(box.m_dashOffset / 2.0);
            painter.setPen(dashed);
            painter.drawPolyline(outline);
            painter.setRenderHint(QPainter::Antialiasing, true);
        } else if (!singleLine) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kBlack, 1));
            painter.drawPolyline(outline);
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        if (m_mode == kModeTextEdit)
            continue;
        // Corner and side squares are skipped for several boxes, so grey appears on line ends
        // only.
        const QColor handleOutline = m_kind == kKindSeveral ? kGrey : kBlack;
        const QPointF centre = (handles[0] + handles[2]) / 2;
        // Comes before the lock test, so a locked line shows its end squares as well as the
        // padlock.
        if (singleLine) {
            SquareHandle(painter, handles[kHandleLineStart], 0, handleOutline);
            SquareHandle(painter, handles[kHandleLineEnd], 0, handleOutline);
        }
        if (m_mode == kModeCrop) {
            // Quarter turns in corner order. At 90 the right arm points down and the lower arm
            // left, which fits the top right corner.
            static constexpr double kMarkAngles[4] = { 0, 90, 180, -90 };
            for (int c = 0; c < 4; ++c)
                CropMark(painter, handles[c], degrees + kMarkAngles[c]);
            if (box.m_locked)
                Padlock(painter, centre, degrees);
            continue;
        }
        // The padlock replaces the resize and rotation handles.
        if (box.m_locked) {
            Padlock(painter, centre, degrees);
            continue;
        }
        if (m_mode != kModeNormal || singleLine)
            continue;
        // Kept in a variable because the rotation stem below also depends on whether a square sits
        // at the top handle.
        const bool sides = box.HasCapability(CWB2SelectionBox::kCapSides) && m_kind != kKindSeveral && !singleStroke;
        if (box.HasCapability(CWB2SelectionBox::kCapCorners) && m_kind != kKindSeveral)
            for (int c = 0; c < 4; ++c)
                SquareHandle(painter, handles[c], degrees, handleOutline);
        if (sides)
            for (int c = 4; c < 8; ++c)
                SquareHandle(painter, handles[c], degrees, handleOutline);
        if (m_kind == kKindSeveral && box.HasCapability(CWB2SelectionBox::kCapLineEnds) && members == 1
            && only->IsLine()) {
            SquareHandle(painter, handles[kHandleLineStart], 0, kGrey);
            SquareHandle(painter, handles[kHandleLineEnd], 0, kGrey);
        }
        if (box.HasCapability(CWB2SelectionBox::kCapRotation)) {
            QPointF stemStart = handles[kHandleTop];
            const QPointF stem = rotationPoint - stemStart;
            const double length = std::hypot(stem.x(), stem.y());
            // Starts the stem just outside the top square, which reaches 4 pixels from its centre.
            // A stem of (0, -20) has length 20, so its start moves by (0, -4.2). The length test
            // avoids dividing by zero.
            if (sides && length > 0)
                stemStart += stem * (4.2 / length);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(kBlack, 1));
            painter.drawLine(stemStart, rotationPoint);
            painter.setRenderHint(QPainter::Antialiasing, true);
            // Drawn after the stem so that its white fill covers the stem's end.
            RoundHandle(painter, rotationPoint);
        }
    }
    // Pairs with the save before the loop; boxes are left early with continue, never return, so
    // this is always reached.
    painter.restore();
}
