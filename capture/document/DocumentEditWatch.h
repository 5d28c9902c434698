#pragma once
// CDocumentEditWatch: what the edits of its pages mean to the document itself: it has something
// to save, a replay of the writing order in progress ends before an edit, a paste marks the
// current page for the packet pump, and strokes waiting to be grouped make it look again in a
// while. The document subscribes it to its own changes.

#include "capture/model/ModelChangeListener.h"

class CWBDoc;

class CDocumentEditWatch final : public IModelChangeListener {
public:
    explicit CDocumentEditWatch(CWBDoc& doc)
        : m_doc(doc)
    {
    }
    ~CDocumentEditWatch() override;
    CDocumentEditWatch(const CDocumentEditWatch&) = delete;
    CDocumentEditWatch& operator=(const CDocumentEditWatch&) = delete;

    void OnPageModified(int pageId) override;
    void OnPageEditStarting(int pageId) override;
    void OnObjectsPasted(int pageId) override;
    void OnRecentStrokeWaiting(int pageId) override;

private:
    // Groups the current page's strokes whose time is up; the timer stops once no page has
    // strokes waiting.
    void EndTimedOutStrokeGroups();

    CWBDoc& m_doc;
    // Looks every tick whether the strokes waiting to be grouped have timed out, while any wait.
    unsigned m_groupingTimer = 0;
};
