#pragma once
// IMeetingRoadDocument: the document's end of the road every meeting message leaves by (the
// outbox's road in CDocumentMeeting): the send road itself and whether a meeting is open. The
// document implements it.

#include "capture/model/PageDocumentLink.h"

class IMeetingRoadDocument {
public:
    // The one road of every meeting message: to the session in a meeting, nowhere outside one.
    virtual void SendPacket(const void* data, int size, bool sendNow) = 0;
    virtual IPageDocumentLink::SMeetingState GetMeetingState() const = 0;

protected:
    ~IMeetingRoadDocument() = default;
};
