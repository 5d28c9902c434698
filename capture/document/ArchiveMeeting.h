#pragma once
// IArchiveMeeting: what the meeting's archive requests (CMeetingArchiveRequests) need of the
// meeting they belong to: its state and name, the session the requests travel on, the settings
// that name the servers, and whether the host's upload of the document has finished. The meeting
// (CDocumentMeeting) implements it.

#include "platform/base/String.h"

namespace kavro::meetings {
class CNetworkSession;
class IServerSettingsStore;
}

class IArchiveMeeting {
public:
    virtual bool IsHosting() const = 0;
    virtual bool IsInMeeting() const = 0;
    virtual const CString& GetMeetingName() const = 0;
    // The session, made when there is none yet.
    virtual kavro::meetings::CNetworkSession& GetSession() = 0;
    // The session once it was made; null before.
    virtual kavro::meetings::CNetworkSession* FindSession() const = 0;
    virtual kavro::meetings::IServerSettingsStore* GetSettings() const = 0;
    // The host's upload of the document to the meeting has finished.
    virtual bool IsUploadFinished() const = 0;

protected:
    ~IArchiveMeeting() = default;
};
