#pragma once
// IToolDocument: what the page view's drawing tools (the tool controller and its stroke eraser)
// ask of the document: the page they draw on, new strokes and ids, the clock their objects are
// stamped with, the model's change listener they tell what they draw, the modified flag, and
// where the own pointer is for the meeting. The document implements it.

#include <cstdint>

class CPage;
class CWBStroke;
class IModelChangeListener;

class IToolDocument {
public:
    // The kinds of CreateStroke.
    enum : int { kStrokeBoard = 2, kStrokeMouse = 3, kStrokeHighlighter = 4, kStrokeEraser = 5 };

    // The page shown as current (the master page in master page mode), or null.
    virtual CPage* GetCurrentPage() const = 0;
    // The page the board's pen draws on: the current one, or while capturing from the board
    // the board's page (the last page when it has none).
    virtual CPage* GetLastPageForNewContent() const = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // A new stroke of the kind (kStroke*) with a new id, or null for another kind.
    virtual CWBStroke* CreateStroke(
        uint32_t width, uint32_t colour, int x, int y, float fx, float fy, int type, uint16_t boardData)
        = 0;
    virtual uint32_t NewObjectId() = 0;
    // Milliseconds since the document started, the same clock as the objects' time stamps.
    virtual uint32_t GetTickCount() const = 0;
    virtual IModelChangeListener& GetChangeListener() = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;
    // The own pointer (its kind, where it is in page units on the current page) for the meeting's
    // participants.
    virtual void PublishOwnPointer(int kind, int x, int y) = 0;

protected:
    ~IToolDocument() = default;
};
