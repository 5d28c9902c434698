/*
 * Ties a view to at most one document and keeps both sides in step: the view leaves the old
 * document before it joins the new one, and detaches when destroyed.
 */
#include "platform/ui/View.h"

#include "platform/ui/Document.h"

CView::~CView() { SetDocument(nullptr); }

void CView::SetDocument(CDocument* document)
{
    if (m_document == document)
        return;
    if (m_document)
        m_document->RemoveView(this);
    m_document = document;
    if (m_document)
        m_document->AddView(this);
}

bool CView::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (CWnd::OnCmdMsg(id, code, ui, probe))
        return true;
    return m_document && m_document->OnCmdMsg(id, code, ui, probe);
}

void CView::OnUpdate(CView*, LPARAM) { Invalidate(); }
