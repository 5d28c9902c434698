#pragma once
// IWBObjectCallbackInterface: how an object that changes its own look (a playing movie) asks
// the page that holds it to repaint part of it.

#include "platform/base/WinTypes.h"

class CWBObject;

class IWBObjectCallbackInterface {
public:
    virtual ~IWBObjectCallbackInterface() = default;
    virtual void InvalidateObjectRect(CWBObject* sender, const RECT& rect) = 0;
};
