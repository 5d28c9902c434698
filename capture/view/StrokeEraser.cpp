/*
 * Rubs out parts of strokes along the path of an eraser, replacing each stroke it touches by the
 * pieces that remain. BeginErase opens an undo group, ContinueErase and EndErase each erase along
 * the line from the last point to the new one, and EndErase closes the group, so a whole gesture
 * is undone together. EraseSegment picks the strokes near the line and CutStroke splits their
 * points into runs outside the eraser's reach. Each run becomes a new stroke, and the ids removed
 * and created are kept across the gesture.
 */
#include "capture/view/StrokeEraser.h"

#include "capture/document/ToolDocument.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

float DistanceToSegment(float px, float py, float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float lengthSquared = dx * dx + dy * dy;
    // The nearest place on the segment is t of the way along it, held between the ends. From (13,
    // 4) to the segment (0, 0)-(10, 0), t is 1 and the distance 5. A segment without length keeps
    // t at 0 and is measured as a point.
    float t = 0;
    if (lengthSquared > 0)
        t = std::clamp(((px - x1) * dx + (py - y1) * dy) / lengthSquared, 0.0f, 1.0f);
    const float cx = x1 + t * dx - px;
    const float cy = y1 + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

SWBPoint EraserPoint(float x, float y)
{
    return SWBPoint { static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), x, y };
}

} // namespace

// A width below 1 counts as 1, so the eraser covers something even when given 0.
CViewStrokeEraser::CViewStrokeEraser(IToolDocument* document, CPage* page, float width)
    : m_document(document)
    , m_page(page)
    , m_width(std::max(width, 1.0f))
{
}

CViewStrokeEraser::~CViewStrokeEraser()
{
    // A gesture broken off without EndErase still closes its undo group here, so the page must
    // outlive an active eraser.
    if (m_active && m_page)
        m_page->EndUndoGroup();
}

void CViewStrokeEraser::BeginErase(const SWBPoint& point)
{
    // A second begin within a gesture is ignored, so one EndUndoGroup matches the one group
    // opened.
    if (!m_page || m_active)
        return;
    m_active = true;
    m_page->BeginUndoGroup();
    m_last = point;
    // A segment without length: a mere tap erases too.
    EraseSegment(point.fx, point.fy, point.fx, point.fy);
}

void CViewStrokeEraser::ContinueErase(const SWBPoint& point)
{
    if (!m_active)
        return;
    EraseSegment(m_last.fx, m_last.fy, point.fx, point.fy);
    m_last = point;
}

bool CViewStrokeEraser::EndErase(const SWBPoint& point)
{
    if (!m_active)
        return false;
    EraseSegment(m_last.fx, m_last.fy, point.fx, point.fy);
    m_active = false;
    m_page->EndUndoGroup();
    return m_changed;
}

void CViewStrokeEraser::TellPieceGroups() const
{
    if (!m_page)
        return;
    std::set<int32_t> told;
    // Goes by the pieces that remain after repeated cuts. Those the page no longer finds or that
    // have no group (0) are passed over, and a group shared by several pieces is sent once.
    for (const auto& [origin, pieceId] : m_pieces) {
        const CWBObject* piece = m_page->FindObjectById(pieceId);
        const int32_t group = piece ? piece->GetGroupId() : 0;
        if (group != 0 && told.insert(group).second)
            m_page->SendGroupChain(group);
    }
}

bool CViewStrokeEraser::CutStroke(
    const CWBStroke& stroke, float x1, float y1, float x2, float y2, std::vector<std::vector<SWBPoint>>& runs) const
{
    const CPointArray& points = stroke.GetDisplayPoints();
    // Measured between centre lines, so ink counts as hit once the edges meet: an eraser 20 wide
    // and a stroke 4 wide give 12.
    const float reach = m_width / 2 + stroke.EffectiveWidth() / 2;
    // Most strokes near the eraser only come near by their bounds: a stroke none of whose
    // segments comes within reach of the eraser's path keeps all its points.
    {
        const float left = std::min(x1, x2) - reach, right = std::max(x1, x2) + reach;
        const float top = std::min(y1, y2) - reach, bottom = std::max(y1, y2) + reach;
        bool near = false;
        // The box of each segment is tested, not just its points, so a long segment crossing the
        // eraser between two distant points is not missed. The first point is paired with itself,
        // which covers a stroke of a single point.
        for (int i = 0; i < points.GetSize() && !near; ++i) {
            const POINTF& p = points[i];
            const POINTF& q = points[i > 0 ? i - 1 : 0];
            near = std::max(p.x, q.x) >= left && std::min(p.x, q.x) <= right && std::max(p.y, q.y) >= top
                && std::min(p.y, q.y) <= bottom;
        }
        if (!near)
            return false;
    }
    // Long segments are cut at the eraser's scale, so a cut never removes more than it covers.
    const float step = std::max(m_width / 4, 1.0f);
    bool touched = false;
    std::vector<SWBPoint> run;
    // A point within reach is dropped and ends the current run; the next one outside starts
    // another. Of five points with only the third covered, two runs of two remain.
    auto keep = [&](float x, float y) {
        if (DistanceToSegment(x, y, x1, y1, x2, y2) < reach) {
            touched = true;
            if (!run.empty())
                runs.push_back(std::move(run));
            run.clear();
        } else {
            run.push_back(EraserPoint(x, y));
        }
    };
    for (int i = 0; i < points.GetSize(); ++i) {
        const POINTF& p = points[i];
        if (i > 0) {
            const POINTF& q = points[i - 1];
            const float length = std::hypot(p.x - q.x, p.y - q.y);
            // With an eraser 20 wide the step is 5, so a segment 23 long is cut in 4 and gains
            // three points, 5.75 apart. A segment shorter than two steps gains none.
            const int pieces = static_cast<int>(length / step);
            for (int k = 1; k < pieces; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(pieces);
                keep(q.x + (p.x - q.x) * t, q.y + (p.y - q.y) * t);
            }
        }
        keep(p.x, p.y);
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    // When nothing was touched, the caller drops the runs, so the stroke keeps its own points
    // without the added ones. True with no runs means the stroke is covered entirely.
    return touched;
}

void CViewStrokeEraser::EraseSegment(float x1, float y1, float x2, float y2)
{
    if (!m_page || !m_document)
        return;
    const float margin = m_width / 2;
    const float left = std::min(x1, x2) - margin;
    const float right = std::max(x1, x2) + margin;
    const float top = std::min(y1, y2) - margin;
    const float bottom = std::max(y1, y2) + margin;
    // Collected first and cut afterwards, because ReplaceStroke changes the page's objects while
    // this loop walks them.
    std::vector<CWBStroke*> hit;
    const CWBArray& objects = m_page->GetObjects();
    for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
        CWBObject* object = objects.GetAt(i);
        if (!object)
            continue;
        // The bounds first: on a crowded page nearly every object lies elsewhere.
        const CRect bounds = object->GetBoundingRect();
        if (bounds.right < left || bounds.left > right || bounds.bottom < top || bounds.top > bottom)
            continue;
        if (!object->IsStroke() || object->IsErasing() || object->IsLocked())
            continue;
        if (m_page->IsObjectLayerBlocked(object, true, true))
            continue;
        hit.push_back(static_cast<CWBStroke*>(object));
    }
    for (CWBStroke* stroke : hit) {
        std::vector<std::vector<SWBPoint>> runs;
        if (!CutStroke(*stroke, x1, y1, x2, y2, runs))
            continue;
        const int type = stroke->GetType();
        const int kind = type == CWBObject::kTypeBoardStroke ? IToolDocument::kStrokeBoard
            : type == CWBObject::kTypeHighlightStroke        ? IToolDocument::kStrokeHighlighter
                                                             : IToolDocument::kStrokeMouse;
        // Rounded to whole units and at least 1, so a stroke 0.4 wide does not end up with width
        // 0.
        const uint32_t width = static_cast<uint32_t>(std::max(1L, std::lround(stroke->EffectiveWidth())));
        std::vector<CWBObject*> pieces;
        const uint32_t sourceId = stroke->GetObjectId();
        for (const std::vector<SWBPoint>& run : runs) {
            // CutStroke stores no empty run, so there is a first point; it goes in with
            // CreateStroke, and the loop below adds the rest from the second on.
            const SWBPoint& first = run.front();
            CWBStroke* piece = m_document->CreateStroke(
                width, stroke->GetColour(), first.x, first.y, first.fx, first.fy, kind, stroke->GetPenKind());
            if (!piece)
                continue;
            piece->SetLayerId(stroke->GetLayerId());
            // A grouped drawing stays one group when a part of it is rubbed out.
            piece->SetGroupId(stroke->GetGroupId());
            piece->SetTimeStamp(stroke->GetTimeStamp());
            for (size_t k = 1; k < run.size(); ++k)
                piece->AddPoint(run[k]);
            pieces.push_back(piece);
        }
        m_removed.push_back({ sourceId, stroke->GetLayerId() });
        // A piece cut again counts as coming from the stroke it was cut from first.
        uint32_t origin = sourceId;
        // If stroke 7 was cut into 8 and 9, the list holds (7, 8) and (7, 9). Cutting 8 into 10
        // and 11 takes out (7, 8) and adds (7, 10) and (7, 11).
        for (auto it = m_pieces.begin(); it != m_pieces.end();) {
            if (it->second == sourceId) {
                origin = it->first;
                it = m_pieces.erase(it);
            } else {
                ++it;
            }
        }
        for (CWBObject* piece : pieces)
            m_pieces.emplace_back(origin, piece->GetObjectId());
        // A stroke covered entirely has no pieces, so it is replaced by nothing.
        m_page->ReplaceStroke(sourceId, pieces.data(), static_cast<int>(pieces.size()));
        m_changed = true;
    }
}
