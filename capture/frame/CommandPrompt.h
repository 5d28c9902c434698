#pragma once
// The program's prompt of a command on the things that send it: the part before the line break
// is the status bar's text while the pointer rests on the item or button, the part after it the
// button's tool tip (left as it is when the prompt has none).

#include "platform/ui/WinDefs.h"

class QAction;
class QWidget;

// False (nothing changed) when the command has no prompt.
bool ApplyCommandPrompt(QAction& action, UINT id);
bool ApplyCommandPrompt(QWidget& button, UINT id);
