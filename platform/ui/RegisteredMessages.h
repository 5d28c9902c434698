#pragma once
// Registered window messages: a name gives the same id every time it is
// registered. Ids come from 0xC000..0xFFFF. The table is per process for now;
// messages between programs will need it shared across the session.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

// 0 when the name is empty or the range is used up.
UINT RegisterWindowMessage(const CString& name);
