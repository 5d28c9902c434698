#pragma once
// Message boxes with the program's texts. A box is answered by a person,
// unless someone asked explicitly to stand in: a responder (tests), or
// KAVRO_MESSAGEBOX_ANSWER naming one of the box's buttons
// (ok/cancel/yes/no/retry/ignore/abort or its id) for unattended runs, whose
// texts then go to stderr. The display alone never answers a box.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <functional>
#include <optional>

class CWnd;

class CMessageBox {
public:
    using Responder = std::function<int(const CString& text, UINT type)>;

    // Replaces the responder; returns the previous one.
    static Responder SetResponder(Responder responder);
    static void SetTitle(const CString& title);
    static int Show(CWnd* owner, const CString& text, UINT type);
    // A box with a caption of its own in place of the program's title (empty: the title).
    static int Show(CWnd* owner, const CString& text, UINT type, const CString& caption);
    // A notice that waits for nobody: it stays up beside the program until it is closed, while
    // the program goes on (a responder or a preset answer takes it as an OK box).
    static void ShowNotice(CWnd* owner, const CString& text);
    // The answer of the box's first button (IDOK, IDYES, IDABORT, IDRETRY).
    static int FirstButton(UINT type);
    // The button a preset answer names, when the box of this type has it.
    static std::optional<int> PresetAnswer(const char* value, UINT type);
};

int AfxMessageBox(const CString& text, UINT type = MB_OK);
// The text of a string resource; an id without text shows the id's number.
int AfxMessageBox(UINT stringId, UINT type = MB_OK);

// The default sound of the system (a beep).
void MessageBeep(UINT type = 0xFFFFFFFF);
