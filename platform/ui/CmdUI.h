#pragma once
// The enable/check update of one command id. Menus and bars each give their
// own CCmdUI; the command targets on the route set its state.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

class CCmdTarget;

class CCmdUI {
public:
    explicit CCmdUI(UINT id)
        : m_nID(id)
    {
    }
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1); // 0 clear, 1 checked, 2 indeterminate
    virtual void SetText(const CString& text);

    // Asks the target (and what it routes to) for the item's state. When no one
    // updates it and the route has no handler for the command, the item is
    // disabled when disableIfNoHandler is set.
    bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

    UINT m_nID;
    bool m_bEnableChanged = false;
    // The state set last, for items that keep no state of their own.
    bool m_bEnabled = true;
    int m_nCheck = 0;
    CString m_strText;
};
