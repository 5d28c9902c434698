#include "capture/model/ModelChangeListener.h"

#include "capture/model/WBDocument.h"

bool IModelChangeListener::OnObjectStateChanged(const CWBObject&, int) { return false; }

IModelChangeListener& IWBDocument::GetChangeListener()
{
    static IModelChangeListener nobody;
    return nobody;
}
