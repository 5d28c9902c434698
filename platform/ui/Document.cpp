/*
 * Keeps a document's views, each listed once and none owned, and passes changes on to them.
 */
#include "platform/ui/Document.h"

#include "platform/ui/View.h"

#include <algorithm>

CDocument::~CDocument()
{
    // Views may outlive the document, so their pointers to it are cleared.
    for (CView* view : std::vector<CView*>(m_views))
        view->m_document = nullptr;
}

void CDocument::AddView(CView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint)
{
    // Loops over a copy because OnUpdate may change m_views.
    for (CView* view : std::vector<CView*>(m_views))
        if (view != sender)
            view->OnUpdate(sender, hint);
}
