#pragma once
// CDocumentViewHints: what the document's windows learn from the model's changes beyond the
// objects they draw: the replay bar's range, the replay clock's restart, a received object
// complete, and the layer panels' list. The document subscribes it to its own changes and turns
// each into the update hint or the replay range its windows already take.

#include "capture/model/ModelChangeListener.h"

class CWBDoc;

class CDocumentViewHints final : public IModelChangeListener {
public:
    explicit CDocumentViewHints(CWBDoc& doc)
        : m_doc(doc)
    {
    }

    void OnReplayRangeChanged(int pageId, int lowest, int highest, int current) override;
    void OnReplayTimerStarted(int pageId) override;
    void OnReceivedObjectShown(int pageId) override;
    void OnLayersShownChanged(int pageId, bool activeOnly) override;

private:
    CWBDoc& m_doc;
};
