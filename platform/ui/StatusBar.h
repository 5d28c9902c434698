#pragma once
// CStatusBar: the status bar of a frame, divided into panes. Pane 0 stretches;
// every other pane is as wide as its sizing text. A pane shows a text or an
// icon.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>

#include <span>
#include <vector>

class CFrameWnd;
class QIcon;
class QLabel;
class QStatusBar;

class CStatusBar {
public:
    // Creates the bar at the bottom of the frame with one pane per sizing text. A prompt shown
    // while the pointer rests on a menu item or a button covers the first promptPanes panes (at
    // least the first), so a long prompt is not cut at the first pane's edge.
    bool Create(CFrameWnd& frame, std::span<const CString> sizingTexts, UINT id, int promptPanes = 1);
    int GetCount() const { return int(m_panes.size()); }
    void SetPaneText(int index, const CString& text);
    CString GetPaneText(int index) const;
    // A null icon empties the pane.
    void SetPaneIcon(int index, const QIcon& icon);
    void SetPaneTextColour(int index, const QColor* colour);
    void Show(bool show);
    bool IsVisible() const;
    QStatusBar* Widget() const { return m_bar; }
    UINT GetDlgCtrlID() const { return m_id; }

private:
    QPointer<QStatusBar> m_bar;
    std::vector<QPointer<QLabel>> m_panes;
    UINT m_id = 0;
};
