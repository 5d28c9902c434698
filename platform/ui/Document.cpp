#include "platform/ui/Document.h"

#include "platform/ui/View.h"

#include <algorithm>

CDocument::~CDocument() {
  for (CView* view : std::vector<CView*>(views_)) view->document_ = nullptr;
}

void CDocument::AddView(CView* view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CDocument::RemoveView(CView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

void CDocument::UpdateAllViews(CView* sender, LPARAM hint) {
  for (CView* view : std::vector<CView*>(views_))
    if (view != sender) view->OnUpdate(sender, hint);
}
