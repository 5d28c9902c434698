#pragma once
// ISessionMeeting: what the meeting's link to its session (CSessionLink) tells the document's
// meeting of the session's course: the connection made, logged in, lost or ended, the shared
// meeting filled or closing, the host's upload it asks for, the session's times and every other
// message. The meeting (CDocumentMeeting) implements it privately: no one else calls these.

#include <cstddef>
#include <cstdint>

class ISessionMeeting {
public:
    virtual void OnSessionConnected() = 0;
    virtual void OnSessionLoggedIn(bool tls) = 0;
    virtual void OnSessionLost() = 0;
    virtual void OnSessionEnded() = 0;
    // The shared meeting is filled.
    virtual void OnMeetingReady() = 0;
    // The host is ending the meeting.
    virtual void OnSessionClosing() = 0;
    // The host uploads the document to the meeting; false when the session must end it.
    virtual bool UploadInitialData() = 0;
    virtual void SetSessionTime(int64_t time) = 0;
    // A message the session does not handle itself, type byte first.
    virtual void OnSessionMessage(const uint8_t* message, size_t length) = 0;

protected:
    ~ISessionMeeting() = default;
};
