#pragma once
// CCloseToolBar: the master-page toolbar, shown while the master page is edited in place of the
// page buttons: the "Close Master Page" button, Clear Page, Undo, Redo, Delete Object(s) and the
// gallery.

#include "capture/frame/WBToolBar.h"

#include <vector>

class QPushButton;

class CCloseToolBar : public CWBToolBar {
public:
    static constexpr int kCloseButtonId = 1824;
    static constexpr UINT kMasterPageCommand = 1824;

    // Starts hidden.
    bool Create(CFrameWnd& frame, const std::vector<UINT>& removed);
    QPushButton* CloseButton() const { return m_close; }
    void Show(bool show);
    bool IsShown() const;

private:
    QPushButton* m_close = nullptr;
};
