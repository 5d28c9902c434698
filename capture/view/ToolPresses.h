#pragma once
// IToolPresses: the presses of the text tool and the selector, which the tool controller routes
// to the page view's editor and selection parts instead of carrying out itself. The page view
// implements it beside IToolView.

#include "platform/base/Point.h"

class IToolPresses {
public:
    // --- the text tool: a new text box, or widening the edited one by its edge
    virtual void OpenTextEditor(int flags, int x, int y) = 0;
    virtual bool BeginWideningEditedBox(POINT client) = 0;
    virtual bool IsWideningEditedBox() const = 0;
    virtual void WidenEditedBox(POINT client) = 0;
    virtual bool EndWideningEditedBox() = 0;

    // --- the selector
    virtual void OnSelectorDown(int flags, POINT point) = 0;
    virtual void OnSelectorMove(int flags, POINT point) = 0;
    virtual void OnSelectorUp(int flags, POINT point) = 0;
    // Follows the link whose mark (or linked group) lies under the press; false for none.
    virtual bool FollowLinkAt(POINT client) = 0;

protected:
    ~IToolPresses() = default;
};
