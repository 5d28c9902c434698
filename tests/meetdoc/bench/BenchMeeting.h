#pragma once
// What the meeting timing programs share: the large host document they meet over and a count
// of the stroke points a document holds.

#include "DocMeetingSupport.h"

#include <cstddef>

namespace kavro::meetings::road {

inline size_t CountPoints(CWBDoc& doc)
{
    size_t n = 0;
    for (CPage* page : doc.GetAllPages())
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
            if (const auto* stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)))
                n += static_cast<size_t>(stroke->GetSourcePoints().GetSize());
    return n;
}

// Fills the host's document with 100 pages of strokes of 500 points, pointsPerPage points a
// page, and names its meeting "Bench"; returns the points it holds.
inline size_t DrawBenchDocument(SDocParticipant& host, int pointsPerPage)
{
    CWBDoc& doc = *host.doc;
    for (int i = 1; i < 100; ++i)
        doc.AppendNewPage();
    for (int page = 0; page < 100; ++page)
        for (int drawn = 0; drawn < pointsPerPage; drawn += 500)
            DrawStroke(doc, page, CWBDoc::kStrokeMouse, 0xFF0000, drawn % 1000, page, 500);
    host.settings.Set(u"Name", u"Bench");
    return CountPoints(doc);
}

} // namespace kavro::meetings::road
