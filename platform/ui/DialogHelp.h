#pragma once
// Help of a dialog as the class library gives it: the dialog's Help button (id 57670) and F1 ask
// the program's application object for the help topic of the dialog's template (0x20000 + the
// template id; a sheet asks for its page shown). The program shows the page of its help book
// about that dialog (CWinApp::WinHelp); a program that has none shows nothing.

#include "platform/ui/WinDefs.h"

#include <functional>

class QWidget;

inline constexpr UINT ID_HELP = 57670;
inline constexpr DWORD HID_BASE_RESOURCE = 0x20000;
inline constexpr UINT HELP_CONTEXT = 1;

// Asks the application object for the help of template templateId.
void ShowDialogHelp(UINT templateId);
// Connects the dialog's Help button (a child button whose id is 57670), when it has one, and F1
// anywhere in it to the help of the template that templateId gives when asked.
void ConnectDialogHelp(QWidget& dialog, std::function<UINT()> templateId);
inline void ConnectDialogHelp(QWidget& dialog, UINT templateId)
{
    ConnectDialogHelp(dialog, [templateId] { return templateId; });
}
