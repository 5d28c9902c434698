/*
 * Builds the layer sets of changes from objects or their references, and supplies the listener a
 * document has by default.
 */
#include "capture/model/ModelChangeListener.h"

#include "capture/model/WBDocument.h"
#include "capture/model/WBObject.h"

IModelChangeListener::SChange IModelChangeListener::SChange::Of(const CWBObject& object)
{
    return OnLayer(object.GetLayerId());
}

IModelChangeListener::SChange IModelChangeListener::SChange::Of(std::span<const SObjectRef> objects)
{
    SChange change;
    for (const SObjectRef& object : objects)
        change.layers.Add(object.layerId);
    return change;
}

bool IModelChangeListener::OnObjectStateChanged(const SChange&, const CWBObject&, int) { return false; }

IModelChangeListener& IWBDocument::GetChangeListener()
{
    // One instance serves all such documents; it keeps no state, as its SetOrigin() stores
    // nothing.
    static IModelChangeListener nobody;
    return nobody;
}
