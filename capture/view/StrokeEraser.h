#pragma once
// CViewStrokeEraser: the partial eraser. As the eraser moves, every stroke of the page that its
// path crosses (on a shown, unlocked layer) is cut: the parts under the path go and the rest
// stays as new strokes of the same kind, colour and width. All cuts of one gesture form one
// undo step of the page.

#include "capture/model/ModelChangeListener.h"
#include "capture/model/WBPoint.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPage;
class IToolDocument;
class CWBStroke;

class CViewStrokeEraser {
public:
    CViewStrokeEraser(IToolDocument* document, CPage* page, float width);
    ~CViewStrokeEraser();
    CViewStrokeEraser(const CViewStrokeEraser&) = delete;
    CViewStrokeEraser& operator=(const CViewStrokeEraser&) = delete;

    void BeginErase(const SWBPoint& point);
    void ContinueErase(const SWBPoint& point);
    // Ends the gesture; true when the page changed.
    bool EndErase(const SWBPoint& point);

    CPage* GetPage() const { return m_page; }
    const SWBPoint& GetLastPoint() const { return m_last; }
    // The strokes taken off the page (including pieces cut again later), with their layers.
    const std::vector<IModelChangeListener::SObjectRef>& GetRemoved() const { return m_removed; }
    // (source stroke id, piece id) of every piece left on the page.
    const std::vector<std::pair<uint32_t, uint32_t>>& GetPieces() const { return m_pieces; }
    // Tells the meeting which groups the pieces belong to; they reach the others as new strokes.
    void TellPieceGroups() const;

private:
    void EraseSegment(float x1, float y1, float x2, float y2);
    // The remaining runs of the stroke's points outside the segment's reach, or false when
    // the segment does not touch the stroke.
    bool CutStroke(const CWBStroke& stroke, float x1, float y1, float x2, float y2,
        std::vector<std::vector<SWBPoint>>& runs) const;

    IToolDocument* m_document;
    CPage* m_page;
    float m_width;
    SWBPoint m_last {};
    bool m_active = false;
    bool m_changed = false;
    std::vector<IModelChangeListener::SObjectRef> m_removed;
    std::vector<std::pair<uint32_t, uint32_t>> m_pieces;
};
