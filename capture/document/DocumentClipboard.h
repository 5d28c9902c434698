#pragma once
// CDocumentClipboard: clips of page objects. It writes the clip of a page's selection for the
// clipboard, reads a clip back and places its objects with new ids and new groups as one undo
// step (telling a meeting about them), and copies a selection onto another page. The document
// owns it and forwards its clip members here. User-interface thread only.

#include "platform/base/Rect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CGroupMap;
class CPage;
class IClipboardDocument;
class CWBObject;

class CDocumentClipboard {
public:
    explicit CDocumentClipboard(IClipboardDocument& doc);
    CDocumentClipboard(const CDocumentClipboard&) = delete;
    CDocumentClipboard& operator=(const CDocumentClipboard&) = delete;

    // The objects of a clip of the page's selection: the selected ones that are not locked.
    static std::vector<CWBObject*> GetClipObjects(const CPage& page);
    // Writes the clip of the page's selection; false without a page or a selection.
    bool Write(CPage* page, CArchive& ar, int offsetX, int offsetY);
    // Reads a clip and places its objects with new ids on the page (null: the current one) as
    // one undo step. The number placed, or -1 when the clip could not be read: then nothing is
    // placed at all.
    int Paste(const uint8_t* data, size_t length, CPage* page, const RECT& target, bool select, bool applyOffset,
        int shiftX, int shiftY);
    // Puts new objects on top of the page: centred in target (noOffset), moved by the offset
    // (applyOffset), or else 15 units right and down where they still fit on the page.
    std::vector<CWBObject*> Place(std::vector<std::unique_ptr<CWBObject>> objects, CPage* page, const RECT& target,
        bool select, bool applyOffset, int shiftX, int shiftY, int offsetX, int offsetY, bool noOffset);
    // Rebuilds the clip's groups among the placed objects under new group ids, and tells a
    // meeting about the objects and groups.
    void ApplyGroupMap(const CGroupMap& groups, const std::vector<CWBObject*>& objects, CPage* page, bool select);
    // Copies the selection of one page onto another, moved as far toward the drop as it fits.
    bool CopyScaled(int sourcePageId, int targetPageId, int startX, int startY, int dropX, int dropY);

private:
    IClipboardDocument& m_doc;
};
