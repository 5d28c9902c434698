#pragma once
// IPageViewInterface: what the document asks of every window that shows a page (the page
// view, the page previews and the layer previews); pages ask nothing of them, their changes reach
// the windows through the document's change listener. Declared in the interface's slot order;
// defaults are what an implementer inherits when it does not override.

#include "platform/base/WinTypes.h"

class CDC;
class CRgn;
using HRGN = CRgn*;

class IPageViewInterface {
public:
    virtual ~IPageViewInterface() = default;

    // The id of the page shown, -1 when none.
    virtual int GetPageId() = 0;
    // The layer shown, -1 for all layers.
    virtual int GetLayerId() { return -1; }
    // True for small renditions (thumbnails, page and layer previews).
    virtual bool IsPreview() { return false; }
    // The whole window is repainted later.
    virtual void InvalidateAll() { }
    // The area, in page units, is repainted later.
    virtual void InvalidateLogicalRect(const RECT& rect) { (void)rect; }
    // As InvalidateLogicalRect for a region in page units.
    virtual void InvalidateRegion(HRGN region) { (void)region; }
    // Paints what is marked before returning.
    virtual void UpdateNow() { }
    // The window drops any selection or editing state it shows for the page.
    virtual void OnPageContentReset() { }
    // The window stores what is being typed in it (a text box's editor) into the page, so that
    // whatever reads the document now finds what the person sees; the editing goes on.
    virtual void CommitOpenEdit() { }
    // True when objects may be drawn into the window at once.
    virtual bool IsLiveView() { return true; }
    // True when the user may edit through this window.
    virtual bool CanAnnotate() { return false; }
    // A device context mapped for the page (logical units = page units), or null; every
    // context lent is given back through ReleaseDC.
    virtual CDC* GetDC() { return nullptr; }
    virtual void ReleaseDC(CDC* dc) { (void)dc; }
    // Objects of the page sourcePageId dragged over the window and let go at the screen point:
    // a preview of another page takes them, with its page and the point in that page's units
    // (INT_MIN twice when it cannot say). False when the window takes no such drop.
    virtual bool TakesObjectDrop(int sourcePageId, POINT screen, int& targetPageId, POINT& pagePoint)
    {
        (void)sourcePageId, (void)screen, (void)targetPageId, (void)pagePoint;
        return false;
    }
    // A point in the window's client pixels; show is true for a white board stroke.
    virtual void MoveCursorTo(POINT client, bool show) { (void)client, (void)show; }
};
