#pragma once
// IToolPage: what the page view's tools draw on: the view's document (through the document's
// port for tools, never the whole document), the page the view shows, and whether a press may
// change it. The page view implements it beside IToolView.

class CPage;
class IToolDocument;

class IToolPage {
public:
    // The view's document, or null.
    virtual IToolDocument* ToolDocument() const = 0;
    // The page the window shows, or null.
    virtual CPage* CurrentPage() const = 0;
    virtual int GetPageId() = 0;
    virtual bool CanAnnotate() = 0;
    virtual bool IsLiveView() = 0;
    // Whether the page's active layer takes no new objects; the view says why.
    virtual bool RefuseBlockedLayer(const CPage& page) const = 0;

protected:
    ~IToolPage() = default;
};
