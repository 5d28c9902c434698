/*
 * Passes model changes on to the document: replay ranges go to its replay, and the rest go out as
 * view updates that carry the page id.
 */
#include "capture/document/DocumentViewHints.h"

#include "capture/document/DocumentReplay.h"
#include "capture/document/WBDoc.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"

void CDocumentViewHints::OnReplayRangeChanged(int pageId, int lowest, int highest, int current)
{
    m_doc.Replay().SetRange(pageId, lowest, highest, current);
}

void CDocumentViewHints::OnReplayTimerStarted(int pageId) { m_doc.UpdateAllViews(CPage::kHintReplayTimer, pageId); }

void CDocumentViewHints::OnReceivedObjectShown(int pageId) { m_doc.UpdateAllViews(CPage::kHintObjectReceived, pageId); }

void CDocumentViewHints::OnLayersShownChanged(int pageId, bool activeOnly)
{
    // Just one of the two hints goes out per change, so a layer view has to handle both.
    m_doc.UpdateAllViews(activeOnly ? CLayerController::kHintActiveLayer : CLayerController::kHintLayers, pageId);
}
