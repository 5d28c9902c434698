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
    const std::vector<CView*>& Views() const { return m_views; }
    // Tells every view but the sender that the document changed.
    void UpdateAllViews(CView* sender, LPARAM hint = 0);

    const CString& GetTitle() const { return m_title; }
    virtual void SetTitle(const CString& title) { m_title = title; }
    const CString& GetPathName() const { return m_path; }
    virtual void SetPathName(const CString& path) { m_path = path; }
    BOOL IsModified() const { return m_modified ? TRUE : FALSE; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }

private:
    std::vector<CView*> m_views;
    CString m_title;
    CString m_path;
    bool m_modified = false;
};
