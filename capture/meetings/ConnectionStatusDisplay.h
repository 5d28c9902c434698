#pragma once
// Where the session shows its progress and its messages: the modeless
// connection-status dialog and message boxes of the program. The session
// keeps the dialog's logical state itself; a display only mirrors it.

#include <functional>
#include <optional>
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

// A server certificate the check refused, put to the person.
struct SCertificateQuestion {
    std::u16string server; // "address:port"
    std::u16string reason; // why the certificate was refused, with the fingerprint
    std::u16string fingerprint; // SHA-256, "AB:CD:.."
};

enum class ECertificateChoice {
    Refuse,
    TrustThisCertificate, // for this server and port, by its fingerprint
    TrustAuthorityFile, // the file of certificate authorities chosen
};

class IConnectionStatusDisplay {
public:
    virtual ~IConnectionStatusDisplay() = default;
    virtual void ShowStatus(const std::u16string& server) = 0;
    virtual void SetStatusStep(EConnectionStep step, int first, int second) = 0;
    virtual void CloseStatus() = 0;
    virtual void ShowMessage(const std::u16string& text) = 0;
    // News that is no fault (a certificate the person trusted), where a box has a title of its own.
    virtual void ShowNotice(const std::u16string& text) { ShowMessage(text); }
    // Whether the connection is encrypted: a lock, or "Not secure".
    virtual void ShowSecurity(bool secure) { (void)secure; }
    // The person decides about a refused server certificate; `file` takes
    // the chosen authority file. Without a way to ask: the reason is shown.
    virtual ECertificateChoice AskAboutCertificate(const SCertificateQuestion& question, std::u16string& file)
    {
        (void)file;
        ShowMessage(question.reason);
        return ECertificateChoice::Refuse;
    }
    // Waits while the meeting server of this computer starts, looking at `ready` every 500 ms where
    // the person sees it and may cancel: true once the server is ready, false when cancelled or
    // after 30 s. Nothing without a way to show it: the starter then waits by itself.
    virtual std::optional<bool> WaitForLocalServer(const std::function<bool()>& ready)
    {
        (void)ready;
        return std::nullopt;
    }
    // A yes/no question to the person; no without a way to ask.
    virtual bool AskYesNo(const std::u16string& question)
    {
        (void)question;
        return false;
    }
};

} // namespace kavro::meetings
