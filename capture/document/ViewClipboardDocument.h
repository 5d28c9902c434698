#pragma once
// IViewClipboardDocument: what the page view's clipboard and dropped files (CViewClipboard) ask
// of the document: its clips of page objects, the current page's edits it cuts and places text
// with, and the placing of pictures and files. The document implements it.

#include "platform/base/String.h"

#include <cstdint>
#include <vector>

class CCurrentPageEdits;
class CDocumentClipboard;

class IViewClipboardDocument {
public:
    virtual CDocumentClipboard& Clipboard() = 0;
    virtual CCurrentPageEdits& PageEdits() = 0;
    // May the user put something on that page (-1 the current one) now; beeps when not.
    virtual bool CanPlaceOnPage(int pageId) = 0;
    // Picture bytes placed on the page with the id (-1 the current one) at x, y (INT_MIN: the
    // page's middle).
    virtual bool InsertPictureBytes(std::vector<uint8_t> bytes, int x, int y, int pageId) = 0;
    // Dropped or pasted files onto the page with the id (-1 the current one); false, with a
    // beep, when nothing could be placed.
    virtual bool PasteFiles(const std::vector<CString>& paths, int x, int y, int pageId) = 0;

protected:
    ~IViewClipboardDocument() = default;
};
