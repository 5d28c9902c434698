#pragma once
// CStrokeEraser: the partial eraser. While the user drags it over a page, it cuts away the parts
// of ink strokes within its band and has the page replace each touched stroke by the pieces
// that remain, all as one undo step. It records which strokes were replaced and which pieces
// descend from them, so that a meeting can be told.

#include "capture/model/PointArray.h"
#include "capture/model/WBPoint.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CPage;
class CWBStroke;

class CStrokeEraser {
public:
    // Where a stroke segment meets an eraser band: entry and exit points when the cut does not
    // start at the segment's first point or end at its last.
    struct SCut {
        std::optional<POINTF> entry;
        std::optional<POINTF> exit;
    };
    // At most this many pieces are made of one stroke by one eraser segment.
    static constexpr size_t kMaxPieces = 500;

    CStrokeEraser(CPage* page, float width);

    void BeginErase(const SWBPoint& point);
    void ContinueErase(const SWBPoint& point);
    void EndErase(const SWBPoint& point);

    const std::vector<uint32_t>& GetErasedIds() const { return m_erasedIds; }
    // (root id, piece id) of every piece now on the page.
    const std::vector<std::pair<uint32_t, uint32_t>>& GetPieces() const { return m_pieces; }
    bool HasChanges() const { return !m_erasedIds.empty() || !m_pieces.empty(); }
    const CPointArray& GetPath() const { return m_path; }

    // The part of the stroke segment s1-s2 within w / 2 of the eraser segment e1-e2; nothing when
    // it is not cut.
    static std::optional<SCut> ClipSegment(POINTF e1, POINTF e2, POINTF s1, POINTF s2, float w);
    static float PointSegmentDistance(POINTF a, POINTF b, POINTF p);

private:
    void AddPoint(const SWBPoint& point, bool last);
    void EraseSegment(POINTF e1, POINTF e2);
    // Cuts the stroke along the eraser segment; pieces receives the new strokes. The stroke
    // itself is never changed.
    bool EraseSegmentFromStroke(POINTF e1, POINTF e2, CWBStroke* stroke, std::vector<CWBStroke*>& pieces);
    void RecordPieces(uint32_t strokeId, const std::vector<CWBStroke*>& pieces);
    float HalfWidth(const CWBStroke& stroke) const;

    CPage* m_page;
    float m_width;
    CPointArray m_path;
    std::vector<uint32_t> m_erasedIds;
    std::vector<std::pair<uint32_t, uint32_t>> m_pieces;
};
