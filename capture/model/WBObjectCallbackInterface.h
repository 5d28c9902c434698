#pragma once
// IWBObjectCallbackInterface: how an object that changes its own look (a playing movie) asks
// the page that holds it to repaint part of it, and tells it when it has become worth sending.

#include "platform/base/WinTypes.h"

class CWBObject;

class IWBObjectCallbackInterface {
public:
    virtual ~IWBObjectCallbackInterface() = default;
    // Repaints the area in the page's views; the page lists only when withPreviews is set.
    virtual void InvalidateObjectRect(CWBObject* sender, const RECT& rect, bool withPreviews) = 0;
    // The object waited for its first picture to go to a meeting, and now has it (or will
    // never have one).
    virtual void OnReadyToSend(CWBObject* sender) { (void)sender; }
};
