#pragma once
// CInboxPageList: what the host's page messages do to the document's page list, the part of the
// receiving side (CMeetingInbox) that changes which pages there are and which one is shown: pages
// added, deleted, cleared and moved, the synchronised page and the presenter's page view. Only
// the host may send them. It sees the document through IPageListDocument and the meeting through
// IPageListMeeting. User-interface thread only.

#include <cstdint>
#include <span>

class IPageListDocument;
class IPageListMeeting;

class CInboxPageList {
public:
    CInboxPageList(IPageListDocument& doc, IPageListMeeting& meeting);

    // Handlers of the inbox's table (MeetingInbox.h).
    bool ApplyPresenterPage(std::span<const uint8_t> message, bool drawNow);
    bool ApplySyncPage(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageAdded(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageDeleted(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageCleared(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageMoved(std::span<const uint8_t> message, bool drawNow);

private:
    IPageListDocument& m_doc;
    IPageListMeeting& m_meeting;
};
