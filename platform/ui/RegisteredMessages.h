#pragma once
// Registered window messages: a name gives the same id every time it is
// registered, in every program of the user's session (the session's atom
// table). Ids come from 0xC000..0xFFFF; names compare without ASCII case.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

// 0 when the name is empty or too long, the range is used up or the table
// cannot be written.
UINT RegisterWindowMessage(const CString& name);
