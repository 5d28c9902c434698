#pragma once
// IPageDocumentLink: what a page needs of the document that owns it beyond what its objects
// need (IWBDocument): ids and pages, the board size, the meeting state, settings and texts.
// The page knows no views and tells the document nothing through it: what the views show and
// what the document does about an edit follow the page's changes (IModelChangeListener). The
// document lies above the page model, so the page sees it only through this interface; the
// document implements it.

#include "capture/model/WBDocument.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>

class CPage;

class IPageDocumentLink : public IWBDocument {
public:
    virtual CRect GetBoardRect() const = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // The 1-based number of the page in the document; 0 or less when it is not there.
    virtual int GetPageNumberById(int pageId) const = 0;
    // The own meeting user id.
    virtual uint16_t GetUserId() const = 0;
    // The application setting "ObjectSelectionDistance" (tenths of a unit), in range.
    virtual int GetObjectSelectionDistance() const = 0;
    virtual CString LoadString(unsigned id) const = 0;

    // Automatic grouping of strokes drawn close together: whether it is on, how long after a
    // stroke (ms) and how far from it (thousandths of the page width) a new one still joins.
    // A document without the setting keeps it off.
    struct SStrokeGroupingSettings {
        bool enabled = false;
        int timeoutMs = 2000;
        int distance = 150;
    };
    virtual SStrokeGroupingSettings GetStrokeGroupingSettings() const { return {}; }
    // The document's place in a meeting, for undo and the layer permissions; a document that
    // has no meeting keeps the default.
    struct SMeetingState {
        bool inMeeting = false; // hosting, joined or listing meetings
        bool hosting = false; // this document shares its meeting
        bool joined = false; // this document joined another participant's meeting: undo is off
        int syncPageId = -1; // the synchronised page, -1 none
        bool canAnnotate = true;
    };
    virtual SMeetingState GetMeetingState() const { return {}; }
};
