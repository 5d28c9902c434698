#pragma once
// Message boxes with the program's texts. A responder can stand in for the
// user (tests, unattended runs); without one a real modal box is shown, except
// where no one could answer it (the offscreen platform, or
// KAVRO_MESSAGEBOX_ANSWER set to ok/cancel/yes/no/retry/ignore/abort or an
// id): then the text goes to stderr and that answer (else the box's first
// button) is returned, so an unattended program never hangs on a box.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <functional>

class CWnd;

class CMessageBox {
public:
    using Responder = std::function<int(const CString& text, UINT type)>;

    // Replaces the responder; returns the previous one.
    static Responder SetResponder(Responder responder);
    static void SetTitle(const CString& title);
    static int Show(CWnd* owner, const CString& text, UINT type);
    // The answer of the box's first button (IDOK, IDYES, IDABORT, IDRETRY).
    static int FirstButton(UINT type);
};

int AfxMessageBox(const CString& text, UINT type = MB_OK);
// The text of a string resource; an id without text shows the id's number.
int AfxMessageBox(UINT stringId, UINT type = MB_OK);

// The default sound of the system (a beep).
void MessageBeep(UINT type = 0xFFFFFFFF);
