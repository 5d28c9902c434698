#pragma once
// What page objects and their array need of the document that holds them. The document
// lies above the object model, so the model sees it only through this interface.

#include "capture/model/ModelChangeListener.h"
#include "platform/base/Rect.h"

#include <cstdint>

class IWBDocument {
public:
    virtual ~IWBDocument() = default;

    // Where the model publishes its changes (the meeting outbox among others). A document
    // without listeners keeps the default, which lets every change pass unheard.
    virtual IModelChangeListener& GetChangeListener();
    // A new object id: the own meeting user id in the high half, the next counter value in
    // the low half.
    virtual uint32_t NewObjectId() = 0;
    // Milliseconds since the document's start tick; object time stamps count from it.
    virtual uint32_t GetElapsedMs() const = 0;
    // The active layer of the page with this id (0 when there is no such page).
    virtual int GetActiveLayerOfPage(int pageId) const = 0;
    // The size of the page with this id in page units; 0 by 0 when unknown.
    virtual CSize GetPageSize(int pageId) const
    {
        (void)pageId;
        return CSize(0, 0);
    }
    // Asked while a long save writes pictures; true makes it stop.
    virtual bool IsUserInterrupting() { return false; }
    // Whether the save in progress is a quick one (pictures compressed faster).
    virtual bool IsQuickSave() const { return false; }
};
