#pragma once
// What the main frame needs of the application object, which lies above it:
// the application implements this and the frame finds it through AfxGetApp.

#include "platform/base/String.h"

class IMainFrameApp {
public:
    virtual ~IMainFrameApp() = default;
    // Opens the document into the one document window; false on failure.
    virtual bool OpenDocumentFromFrame(const CString& path) = 0;
};
