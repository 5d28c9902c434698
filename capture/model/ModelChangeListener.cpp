#include "capture/model/ModelChangeListener.h"

#include "capture/model/WBDocument.h"
#include "capture/model/WBObject.h"

#include <vector>

bool IModelChangeListener::OnObjectStateChanged(const CWBObject& object, int pageId)
{
    std::vector<std::vector<uint8_t>> unheard;
    return object.DescribeToPeers(pageId, unheard);
}

IModelChangeListener& IWBDocument::GetChangeListener()
{
    static IModelChangeListener nobody;
    return nobody;
}
