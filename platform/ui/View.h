#pragma once
// CView: a window that shows a document. Commands reach the view first, then
// its document.

#include "platform/ui/Wnd.h"

class CDocument;

class CView : public CWnd {
public:
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    // Attaches the view to the document (null detaches it).
    void SetDocument(CDocument* document);

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;
    virtual void OnUpdate(CView* sender, LPARAM hint);

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};
