/*
 * Picks how a highlighter stroke reaches a device: vector output is tested before printing, so a
 * device that is both still gets the plain ink.
 */
#include "capture/model/WBHighlightStroke.h"

#include "capture/model/WBDC.h"
#include "platform/base/Archive.h"

IMPLEMENT_SERIAL(CWBHighlightStroke, CWBMouseStroke, 0)

namespace {

constexpr int kMaskPen = 9; // R2_MASKPEN

} // namespace

void CWBHighlightStroke::DrawForOutput(CWBDC* dc, CWBArray*, bool)
{
    if (!dc)
        return;
    if (dc->IsVectorOutput()) {
        DrawPolyline(dc, false);
        return;
    }
    if (dc->IsPrinting())
        return;
    const int old = dc->SetROP2(kMaskPen);
    DrawPolyline(dc, false);
    dc->SetROP2(old);
}
