#pragma once
// CDocument: the data shown by one or more views; a command target on the
// route between its views and the frame.

#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"

#include <vector>

class CView;

class CDocument : public CCmdTarget {
public:
  ~CDocument() override;

  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& Views() const { return views_; }
  // Tells every view but the sender that the document changed.
  void UpdateAllViews(CView* sender, LPARAM hint = 0);

  const CString& GetTitle() const { return title_; }
  virtual void SetTitle(const CString& title) { title_ = title; }
  const CString& GetPathName() const { return path_; }
  virtual void SetPathName(const CString& path) { path_ = path; }
  BOOL IsModified() const { return modified_ ? TRUE : FALSE; }
  void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != FALSE; }

private:
  std::vector<CView*> views_;
  CString title_;
  CString path_;
  bool modified_ = false;
};
