#pragma once
// COnlineLinkRequest: runs what needs the online links (opening one of them, an invitation that
// names the download address) once the links file has been read, or its read has failed and the
// links fall back to the OEM library's and the program's own. The read runs on a background call,
// never on the user-interface thread, so the program stays usable meanwhile; the busy cursor
// and, after a moment, a small window with Cancel show that it is under way. Requests made while
// the file is read wait for the same read and run in order; Cancel, the window's button or the
// object's end drop them all, and what waited does not run.

#include "capture/app/OnlineLinks.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kavro {
class CThreadCallQueue;
template <class Result> class CBackgroundCall;
}

class COnlineLinkRequest {
public:
    COnlineLinkRequest();
    ~COnlineLinkRequest();
    COnlineLinkRequest(const COnlineLinkRequest&) = delete;
    COnlineLinkRequest& operator=(const COnlineLinkRequest&) = delete;

    // then runs on this thread: at once when nothing is left to read (the file was read, or
    // there is no address to read it from), else when the read ends, whether it found the file
    // or not. The wait shows over owner (the active window when null): the main window for its
    // commands, the dialog that asks from inside one, so that its Cancel can be reached.
    void Request(std::function<void()> then, QWidget* owner = nullptr);
    void Cancel();
    bool IsWaiting() const;
    // The window that shows the wait, once it has been made (for tests).
    QProgressDialog* ProgressWindow() const { return m_progress.data(); }

private:
    void EndWait();
    void RunWaiting();

    std::unique_ptr<kavro::CThreadCallQueue> m_calls;
    std::unique_ptr<kavro::CBackgroundCall<bool>> m_read; // after the queue it posts to
    std::vector<std::function<void()>> m_waiting;
    QPointer<QProgressDialog> m_progress;
    bool m_busyCursor = false;
};

// Opens the link that link gives (a getter of COnlineLinks) in the desktop's browser, once the
// request has read the links file.
void OpenOnlineLink(COnlineLinkRequest& request, CString (COnlineLinks::*link)(), QWidget* owner = nullptr);
