#pragma once
// CRecentStrokes: strokes drawn close together in space and time join one group automatically.
// A page keeps the strokes finished lately; a new stroke that starts too far from the last one
// or too late, a change of tool, or the time running out groups them (one undo step with the
// last stroke). The document's settings say whether, how far and how long.

#include "capture/model/WBPoint.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <functional>
#include <vector>

class CPage;
class CWBObject;

class CRecentStrokes {
public:
    explicit CRecentStrokes(CPage& page);

    // A stroke was finished.
    void Record(const CWBObject* stroke);
    // A new stroke starts at firstPoint (null: only the time limit applies); the buffered
    // strokes are grouped when it lies too far or too late.
    void Prune(const SWBPoint* firstPoint);
    // Groups now (force), or only when the time is up.
    void Flush(bool force);
    int GetCount() const { return static_cast<int>(m_strokes.size()); }
    // The buffered strokes that are still on the page.
    int CountLive() const;

    // Milliseconds of the clock the time limit counts on; by default the document's clock of
    // object time stamps.
    uint32_t Now() const;
    void SetClock(std::function<uint32_t()> now) { m_now = std::move(now); }

private:
    struct SEntry {
        uint32_t id;
        uint32_t tick;
        CRect bounds;
    };
    bool IsEnabled() const;
    void Group();

    CPage& m_page;
    std::function<uint32_t()> m_now;
    std::vector<SEntry> m_strokes;
};
