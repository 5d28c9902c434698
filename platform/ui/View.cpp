#include "platform/ui/View.h"

#include "platform/ui/Document.h"

CView::~CView() { SetDocument(nullptr); }

void CView::SetDocument(CDocument* document) {
  if (document_ == document) return;
  if (document_) document_->RemoveView(this);
  document_ = document;
  if (document_) document_->AddView(this);
}

bool CView::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) {
  if (CWnd::OnCmdMsg(id, code, ui, probe)) return true;
  return document_ && document_->OnCmdMsg(id, code, ui, probe);
}

void CView::OnUpdate(CView*, LPARAM) { Invalidate(); }
