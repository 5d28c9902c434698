#include "platform/ui/RegisteredMessages.h"

#include "platform/system/SessionAtoms.h"

UINT RegisterWindowMessage(const CString& name)
{
    // The session's atom table: every program of the session gets the same id.
    return kavro::CSessionAtoms::Add(name.view());
}
