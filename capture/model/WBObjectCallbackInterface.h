#pragma once
// IWBObjectCallbackInterface: how an object that changes its own look (a playing movie) asks
// the page that holds it to repaint part of it.

#include "platform/base/WinTypes.h"

class CWBObject;

class IWBObjectCallbackInterface {
public:
    virtual ~IWBObjectCallbackInterface() = default;
    // Repaints the area in the page's views; the page lists only when withPreviews is set.
    virtual void InvalidateObjectRect(CWBObject* sender, const RECT& rect, bool withPreviews) = 0;
};
