#pragma once
// IInboxDocument: what the other participants' messages (CMeetingInbox) may do to the document
// beyond a page's own changes: the master page their first content makes, what a newcomer is
// given, the participant ids seen, the replay steps, the modified flag and the hints its windows
// take. The host's page messages have a port of their own (PageListDocument.h). The document
// implements it.

#include <cstdint>
#include <span>

class CPage;
class IPageDocumentLink;
class IReceivedPictures;

class IInboxDocument {
public:
    // The link the layer messages' controller reaches the pages by.
    virtual IPageDocumentLink& PageLink() = 0;
    // What becomes of pictures that arrive in chunks.
    virtual IReceivedPictures& ReceivedPictures() = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // Creates the page (-32: the master page) unless one with the id exists, inserts it before
    // the page with beforePageId or appends it; returns its index (-32 for the master page).
    virtual int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) = 0;
    // What an open editor shows goes into its page before a newcomer is given the pages.
    virtual void CommitOpenEdits() = 0;
    // The highest participant id seen.
    virtual void NoteUserId(uint16_t userId) = 0;
    // 72, 73, 80 and 82: the host's replay steps.
    virtual bool ApplyReceivedReplay(std::span<const uint8_t> message) = 0;
    // Received objects take their time stamps from the document's clock.
    virtual uint32_t GetElapsedMs() const = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;

protected:
    ~IInboxDocument() = default;
};
