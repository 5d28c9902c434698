#pragma once
// IPageDocumentLink: what a page needs of the document that owns it beyond what its objects
// need (IWBDocument): ids and pages, the board size, the meeting state, settings and texts.
// The page knows no views: what they show follows its changes (IModelChangeListener). The
// document lies above the page model, so the page sees it only through this interface; the
// document implements it.

#include "capture/model/WBDocument.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <chrono>
#include <cstdint>
#include <vector>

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
    // The document was opened from a file of the sibling program's document type.
    virtual bool IsFromSiblingDocument() const = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;
    // The application setting "ObjectSelectionDistance" (tenths of a unit), in range.
    virtual int GetObjectSelectionDistance() const = 0;
    virtual CString LoadString(unsigned id) const = 0;

    // What page edits need besides; a document that has no meeting or replay keeps the
    // defaults.
    // Ends a running replay of the writing order in every view before an edit changes the
    // objects (the document answers with its playback-end broadcast).
    virtual void EndReplayForEdit() { }
    // The document takes part in a meeting that another participant leads: undo is off.
    virtual bool IsJoinedToOthersMeeting() const { return false; }
    // Sets the flag that the packet pump consumes after a paste on the current page.
    virtual void SetCurrentPageTouched() { }

    // Automatic grouping of strokes drawn close together: whether it is on, how long after a
    // stroke (ms) and how far from it (thousandths of the page width) a new one still joins.
    struct SStrokeGroupingSettings {
        bool enabled = false;
        int timeoutMs = 2000;
        int distance = 150;
    };
    virtual SStrokeGroupingSettings GetStrokeGroupingSettings() const { return {}; }
    // A finished stroke waits on the page to join the next one: the group it may start ends
    // once its time is up even when no stroke follows, so the document looks again in a while.
    virtual void OnRecentStrokeRecorded() { }
    // The document's place in a meeting, for the layer permissions.
    struct SMeetingState {
        bool inMeeting = false; // hosting, joined or listing meetings
        bool hosting = false; // this document shares its meeting
        bool joined = false; // this document joined another participant's meeting
        int syncPageId = -1; // the synchronised page, -1 none
        bool canAnnotate = true;
    };
    virtual SMeetingState GetMeetingState() const { return {}; }
    // Every page of the document in order (the master page not included).
    virtual std::vector<CPage*> GetAllPages() { return {}; }
    // The id of the page shown as current, for operations that name page -1.
    virtual int GetCurrentPageId() const { return -1; }
    // Milliseconds of a monotonic clock.
    virtual uint32_t GetTickCount() const
    {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};
