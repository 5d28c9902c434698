#pragma once
// Where the session shows its progress and its messages: the modeless
// connection-status dialog and message boxes of the program. The session
// keeps the dialog's logical state itself; a display only mirrors it.

#include <string>

namespace kavro::meetings {

enum class EConnectionStep : int {
    Connecting = 1, // "Connecting to Server..."
    Established = 2, // "Connection to server established"
    InMeeting = 3, // "Connected to Meeting"
    Sending = 5, // "Sending Page %1!d! of %2!d!"
    Receiving = 6, // "Receiving Page %1!d! of %2!d!"
    FindingProxy = 7, // "Looking for the proxy server..."
};

class IConnectionStatusDisplay {
public:
    virtual ~IConnectionStatusDisplay() = default;
    virtual void ShowStatus(const std::u16string& server) = 0;
    virtual void SetStatusStep(EConnectionStep step, int first, int second) = 0;
    virtual void CloseStatus() = 0;
    virtual void ShowMessage(const std::u16string& text) = 0;
};

} // namespace kavro::meetings
