/*
 * Follows the eraser's path and cuts the strokes it passes over. Each new path point forms a
 * segment with the one before, and strokes on the active layer whose box meets it are walked piece
 * by piece to remove what lies in the band around it. Copies take the cuts, and the page then
 * swaps its stroke for them. One undo group, opened at the start and closed at the end, holds the
 * whole gesture.
 */
#include "capture/model/StrokeEraser.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBStroke.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kGdiplusEmpty = 1.1920929e-7f;

struct SBox {
    float left, top, right, bottom;
};

SBox BoxOf(POINTF a, POINTF b, float grow)
{
    return { std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::max(a.x, b.x) + grow,
        std::max(a.y, b.y) + grow };
}

// GDI+ RectF::IntersectsWith: strict overlap.
bool Overlaps(const SBox& a, const SBox& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// GDI+ RectF::Intersect: empty when the intersection's width or height is tiny.
bool Intersects(const SBox& a, const SBox& b)
{
    const float width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const float height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > kGdiplusEmpty && height > kGdiplusEmpty;
}

POINTF Lerp(POINTF a, POINTF b, float t) { return { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) }; }

std::vector<POINTF> PointsOf(const CWBStroke& stroke)
{
    const CPointArray& display = stroke.GetDisplayPoints();
    return std::vector<POINTF>(display.begin(), display.end());
}

void SetPointsOf(CWBStroke& stroke, const std::vector<POINTF>& points)
{
    CPointArray array;
    array.Reserve(static_cast<int>(points.size()));
    for (const POINTF& p : points)
        array.Add(p.x, p.y);
    stroke.SetPoints(array);
}

CWBStroke* CloneStroke(const CWBStroke& stroke, uint32_t id)
{
    CWBObject* copy = stroke.Clone(id);
    auto* piece = dynamic_cast<CWBStroke*>(copy);
    if (!piece)
        delete copy;
    return piece;
}

} // namespace

CStrokeEraser::CStrokeEraser(CPage* page, float width)
    : m_page(page)
    , m_width(width)
{
}

void CStrokeEraser::BeginErase(const SWBPoint& point)
{
    m_path.RemoveAll();
    if (m_page)
        m_page->BeginUndoGroup();
    AddPoint(point, false);
}

void CStrokeEraser::ContinueErase(const SWBPoint& point) { AddPoint(point, false); }

void CStrokeEraser::EndErase(const SWBPoint& point)
{
    // The last cut must come before the undo group closes, or it would fall outside that step.
    AddPoint(point, true);
    if (m_page)
        m_page->EndUndoGroup();
}

void CStrokeEraser::AddPoint(const SWBPoint& point, bool last)
{
    const POINTF p { point.fx, point.fy };
    if (!m_path.IsEmpty()) {
        const POINTF& previous = m_path[m_path.GetSize() - 1];
        const bool same = std::fabs(p.x - previous.x) <= 0.001f && std::fabs(p.y - previous.y) <= 0.001f;
        // A tap still erases: its end repeats its only point.
        if (same && !(last && m_path.GetSize() == 1))
            return;
    }
    m_path.Add(p.x, p.y);
    if (m_path.GetSize() > 1)
        EraseSegment(m_path[m_path.GetSize() - 2], p);
}

// Distance between centre lines at which the painted edges meet: an eraser 10 wide and a stroke 4
// wide give 7.
float CStrokeEraser::HalfWidth(const CWBStroke& stroke) const { return (stroke.EffectiveWidth() + m_width) / 2; }

void CStrokeEraser::EraseSegment(POINTF e1, POINTF e2)
{
    if (!m_page)
        return;
    CWBArray& objects = m_page->GetObjects();
    for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
        auto* stroke = dynamic_cast<CWBStroke*>(objects.GetAt(i));
        if (!stroke || !stroke->IsStroke() || stroke->IsErasing() || stroke->IsLocked()
            || stroke->GetLayerId() != m_page->GetActiveLayerId())
            continue;
        const float h = HalfWidth(*stroke);
        const CRect bounds = stroke->GetBoundingRect();
        const SBox strokeBox { static_cast<float>(bounds.left), static_cast<float>(bounds.top),
            static_cast<float>(bounds.right), static_cast<float>(bounds.bottom) };
        if (!Overlaps(strokeBox, BoxOf(e1, e2, h)))
            continue;
        std::vector<CWBStroke*> pieces;
        if (!EraseSegmentFromStroke(e1, e2, stroke, pieces))
            continue;
        const uint32_t id = stroke->GetObjectId();
        RecordPieces(id, pieces);
        std::vector<CWBObject*> handed(pieces.begin(), pieces.end());
        // At index 4, three pieces move i to 6 and the loop goes on at 7; no pieces move it to 3
        // and the loop looks at 4 again.
        m_page->ReplaceStroke(id, handed.data(), static_cast<int>(handed.size()));
        // Go on after the pieces; a stroke erased whole left its place to the next object.
        i += static_cast<INT_PTR>(pieces.size()) - 1;
    }
}

// True means the stroke was cut, and true with no pieces that it was erased whole. The function
// calls itself for the part behind a split, and the limit on pieces bounds that.
bool CStrokeEraser::EraseSegmentFromStroke(POINTF e1, POINTF e2, CWBStroke* stroke, std::vector<CWBStroke*>& pieces)
{
    if (pieces.size() > kMaxPieces)
        return false;
    const float h = HalfWidth(*stroke);
    const SBox eraserBox = BoxOf(e1, e2, h);
    IPageDocumentLink* document = m_page ? m_page->GetDocument() : nullptr;
    const auto newId = [&] { return document ? document->NewObjectId() : 0u; };
    bool cut = false;
    // A stroke already among the pieces is a copy and may be edited in place; the page's stroke is
    // copied only at the first real cut.
    CWBStroke* work = std::find(pieces.begin(), pieces.end(), stroke) != pieces.end() ? stroke : nullptr;
    std::vector<POINTF> points = PointsOf(*stroke);
    size_t i = 0;
    while (!points.empty()) {
        // A single point counts as one segment of no length, so that a dot can be erased.
        const size_t segments = points.size() == 1 ? 1 : points.size() - 1;
        if (i >= segments)
            break;
        const POINTF s1 = points[i];
        const POINTF s2 = points.size() == 1 ? points[0] : points[i + 1];
        // The 0.05 gives a level or upright segment's box some height or width; Intersects refuses
        // a flat box.
        if (!Intersects(BoxOf(s1, s2, 0.05f), eraserBox)) {
            ++i;
            continue;
        }
        const auto clip = ClipSegment(e1, e2, s1, s2, 2 * h);
        if (!clip) {
            ++i;
            continue;
        }
        if (!work) {
            work = CloneStroke(*stroke, newId());
            if (!work)
                return false; // a kind that cannot be copied is not cut
            work->BakeTransform();
            pieces.push_back(work);
            points = PointsOf(*work);
        }
        cut = true;
        // Counts the points before the last that lie on it. Points A, B, C, C give 1: the segment
        // at i = 2 then meets 2 + 1 + 1 >= 4 below, while the one at i = 1 does not and is split.
        size_t repeats = 0;
        for (size_t k = points.size() - 1; k > 0; --k) {
            const POINTF& a = points[k - 1];
            if (std::fabs(a.x - points.back().x) > kEpsilon || std::fabs(a.y - points.back().y) > kEpsilon)
                break;
            ++repeats;
        }
        bool split = false;
        if (points.size() == 1) {
            points.clear();
        } else if (i == 0 && !clip->entry) {
            if (!clip->exit) {
                points.erase(points.begin());
                i = 0;
            } else {
                points[0] = *clip->exit;
                ++i; // the segment now starts where the band ends
            }
        } else if (i + repeats + 1 >= points.size() && !clip->exit) {
            points.erase(points.begin() + static_cast<ptrdiff_t>(i));
        } else {
            split = true;
        }
        if (split) {
            // Points P0 to P3 cut inside segment 1, with entry E and exit X, leave P0, P1, E in
            // work and X, P2, P3 in the copy. The copy and rest are made before work is shortened.
            CWBStroke* copy = CloneStroke(*work, newId());
            std::vector<POINTF> rest;
            if (clip->exit)
                rest.push_back(*clip->exit);
            rest.insert(rest.end(), points.begin() + static_cast<ptrdiff_t>(i + 1), points.end());
            points.resize(i + 1);
            if (clip->entry)
                points.push_back(*clip->entry);
            SetPointsOf(*work, points);
            if (points.size() < 2) {
                pieces.erase(std::find(pieces.begin(), pieces.end(), work));
                delete work;
            }
            if (copy) {
                SetPointsOf(*copy, rest);
                float left, top, width, height;
                copy->GetSourcePoints().GetBounds(left, top, width, height);
                // A rest of one point, or with all its points on one spot, is too little for a
                // piece and is dropped.
                if (rest.size() > 1 && (width > kEpsilon || height > kEpsilon)) {
                    pieces.push_back(copy);
                    // The rest may meet the same eraser segment again, as in a loop; work needs no
                    // second look, since its segments before i were already passed.
                    EraseSegmentFromStroke(e1, e2, copy, pieces);
                } else {
                    delete copy;
                }
            }
            return true;
        }
        SetPointsOf(*work, points);
        if (points.size() < 2) {
            pieces.erase(std::find(pieces.begin(), pieces.end(), work));
            delete work;
            return true;
        }
    }
    return cut;
}

void CStrokeEraser::RecordPieces(uint32_t strokeId, const std::vector<CWBStroke*>& pieces)
{
    // If stroke 7 became 20 and 21, and 20 now becomes 30, the list holds 7 with 21 and 7 with 30,
    // and only 7 is noted as erased.
    const auto named
        = std::find_if(m_pieces.begin(), m_pieces.end(), [&](const auto& p) { return p.second == strokeId; });
    uint32_t root = strokeId;
    if (named == m_pieces.end()) {
        m_erasedIds.push_back(strokeId);
    } else {
        root = named->first;
        m_pieces.erase(named);
    }
    for (const CWBStroke* piece : pieces)
        m_pieces.emplace_back(root, piece->GetObjectId());
}

float CStrokeEraser::PointSegmentDistance(POINTF a, POINTF b, POINTF p)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float vx = p.x - a.x, vy = p.y - a.y;
    const float k = dx * vx + dy * vy;
    const float length2 = dx * dx + dy * dy;
    // Between 0 and length2 the nearest point lies inside the segment: from (0,0) to (10,0), p
    // (4,3) gives k = 40 of 100 and the distance 30 / 10 = 3. A segment of no length gives k = 0
    // and skips the division.
    if (k > 0 && k < length2)
        return std::fabs(dx * vy - dy * vx) / std::sqrt(length2);
    return std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - b.x, p.y - b.y));
}

// Finds the part of s1 to s2 within w / 2 of the eraser segment, as fractions from 0 to 1. No
// result means no cut; a missing entry or exit means the cut reaches that end of the segment, and
// both missing that all of it goes.
std::optional<CStrokeEraser::SCut> CStrokeEraser::ClipSegment(POINTF e1, POINTF e2, POINTF s1, POINTF s2, float w)
{
    const float half = w / 2;
    std::vector<float> t;
    if (PointSegmentDistance(e1, e2, s1) < half)
        t.push_back(0);
    if (PointSegmentDistance(e1, e2, s2) < half)
        t.push_back(1);
    // The band has no hollows, so with both ends inside everything between is too.
    if (t.size() == 2)
        return SCut {};
    // Past this point the length is not zero, which the divisions by a below need.
    if (std::fabs(s2.x - s1.x) < kEpsilon && std::fabs(s2.y - s1.y) < kEpsilon)
        return std::nullopt;
    const float sx = s2.x - s1.x, sy = s2.y - s1.y;
    const float ex = e2.x - e1.x, ey = e2.y - e1.y;
    if (std::fabs(ex) > kEpsilon || std::fabs(ey) > kEpsilon) {
        const float length = std::sqrt(ex * ex + ey * ey);
        const float nx = -ey / length * half, ny = ex / length * half;
        for (float side : { 1.0f, -1.0f }) {
            const POINTF a { e1.x + side * nx, e1.y + side * ny };
            // s1 + s * (sx, sy) = a + u * (ex, ey)
            const float det = sx * (-ey) - sy * (-ex);
            if (std::fabs(det) < kEpsilon)
                break;
            const float rx = a.x - s1.x, ry = a.y - s1.y;
            // A stroke from (0,-10) to (0,10) and an eraser from (-10,0) to (10,0) with half 5
            // give s = 0.75 and 0.25, so the cut runs from (0,-5) to (0,5).
            const float s = (rx * (-ey) - ry * (-ex)) / det;
            const float u = (sx * ry - sy * rx) / det;
            if (s >= kEpsilon && s <= 0.99999f && u >= -kEpsilon && u <= 1.00001f)
                t.push_back(s);
        }
    }
    // The straight sides gave too few crossings, so the round ends are tried: the roots are where
    // the segment's line meets a circle of radius half about e1 or e2.
    if (t.size() < 2) {
        for (POINTF c : { e1, e2 }) {
            const float a = sx * sx + sy * sy;
            const float b = 2 * (sx * (s1.x - c.x) + sy * (s1.y - c.y));
            const float cc = (s1.x - c.x) * (s1.x - c.x) + (s1.y - c.y) * (s1.y - c.y) - half * half;
            const float disc = b * b - 4 * a * cc;
            if (disc < 0)
                continue;
            if (disc < kEpsilon) {
                const float root = -b / (2 * a);
                if (root >= -kEpsilon && root <= 1.00001f)
                    t.push_back(root);
                continue;
            }
            const float sq = std::sqrt(disc);
            const float t1 = (-b - sq) / (2 * a), t2 = (-b + sq) / (2 * a);
            if (t1 < kEpsilon && t2 > 0.99999f) {
                t.push_back(0);
                t.push_back(1);
            } else if (t2 > kEpsilon && t1 < 0.99999f) {
                // Only the overlap with the segment counts: roots -0.2 and 0.4 give 0 and 0.4.
                t.push_back(std::max(t1, 0.0f));
                t.push_back(std::min(t2, 1.0f));
            }
        }
        if (t.size() < 2)
            return std::nullopt;
    }
    const auto [minIt, maxIt] = std::minmax_element(t.begin(), t.end());
    const float tmin = *minIt, tmax = *maxIt;
    if (tmax - tmin < kEpsilon)
        return std::nullopt;
    SCut cut;
    if (std::fabs(tmin) >= 0.00002f)
        cut.entry = Lerp(s1, s2, tmin);
    if (std::fabs(tmax - 1) >= 0.00002f)
        cut.exit = Lerp(s1, s2, tmax);
    return cut;
}
