#pragma once
// ISessionDocument: what the meeting's link to its session (CDocumentMeeting's session callback)
// trades with the document: the board and the own participant id the session negotiates, the
// pages a participant's page start asks for, and the messages the session has for the person.
// The document implements it.

#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>

class CPage;

class ISessionDocument {
public:
    virtual CRect GetBoardRect() const = 0;
    virtual void SetMeetingBoardRect(const CRect& board) = 0;
    virtual uint16_t GetUserId() const = 0;
    virtual void OnUserIdAssigned(uint16_t userId) = 0;
    // A page the session was asked for (a participant's page start).
    virtual int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    virtual void ShowMessage(unsigned id, const CString& text) const = 0;

protected:
    ~ISessionDocument() = default;
};
