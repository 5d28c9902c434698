// CInboxPageList: the host's page messages: pages added, deleted, cleared and moved, the
// synchronised page and the presenter's page view.

#include "capture/document/InboxPageList.h"

#include "capture/document/DocumentHints.h"
#include "capture/document/PageListDocument.h"
#include "capture/document/PageListMeeting.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include <ctime>

namespace net = kavro::meetings;

CInboxPageList::CInboxPageList(IPageListDocument& doc, IPageListMeeting& meeting)
    : m_doc(doc)
    , m_meeting(meeting)
{
}

bool CInboxPageList::ApplyPresenterPage(std::span<const uint8_t> message, bool)
{
    // Outside synchronisation (page id -1) the message has no effect. Value 1 hands the views
    // 32764 in place of a page index; other values hand them the current page's index.
    const auto record = net::SNetMsgByte::Parse(message);
    if (record && m_meeting.GetSyncPageId() != -1)
        m_doc.UpdateAllViews(
            SDocumentHints::kHintPresenterPage, record->value == 1 ? 32764 : m_doc.GetCurrentPageIndex());
    return false;
}

bool CInboxPageList::ApplySyncPage(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages())
        return false;
    const auto pageId = static_cast<int32_t>(record->values[0]);
    // True only when synchronisation starts or stops: from -1 to 5 is a change, from 5 to 7 is
    // just another page. The private layer is therefore hidden once at the start, and the two
    // hints below are not repeated for each page the presenter turns to.
    const bool changed = (m_meeting.GetSyncPageId() == -1) != (pageId == -1);
    if (changed && pageId != -1) {
        // A participant's private notes stay hidden while the presenter leads.
        for (CPage* page : m_doc.GetAllPages())
            page->SetLayerVisible(CLayerList::kPrivateLayer, false);
    }
    m_meeting.SetSyncPageId(pageId);
    if (pageId == -1) {
        for (CPage* page : m_doc.GetAllPages())
            page->ShowAllObjects();
    } else if (const int number = m_doc.FindPageNumberById(pageId); number > 0) {
        // Page numbers count from 1 and indexes from 0. For a page id not found here the new sync
        // id is kept, but the view stays where it is.
        m_doc.GoToPage(number - 1, true, false, false);
    }
    if (changed) {
        m_doc.UpdateAllViews(SDocumentHints::kHintSyncChanged, 0);
        m_doc.UpdateAllViews(SDocumentHints::kHintFollowing, 0);
    }
    return false;
}

bool CInboxPageList::ApplyPageAdded(std::span<const uint8_t> message, bool drawNow)
{
    // The message is parsed twice: the page id alone is enough, and the id of the page to insert
    // before is taken only if the record holds a pair. Otherwise beforeId stays -1 and the page is
    // appended.
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages())
        return false;
    const int32_t pageId = static_cast<int32_t>(record->values[0]);
    int32_t beforeId = -1;
    if (const auto pair = net::SNetMsgPair::Parse(message))
        beforeId = static_cast<int32_t>(pair->values[1]);
    // Must come before the replacement below, so that a message naming the master page does not
    // cost the participant the pages held before joining.
    if (pageId == CPage::kMasterPageId)
        return false;
    // The first page accepted after joining replaces the old list, so it needs no duplicate check.
    // Later, a page id already in the list ends the call without a hint to the views.
    if (m_meeting.TakeReplacePages()) {
        // The views let go of the pages held before joining, as when the document empties.
        m_doc.DropPagesForMeeting();
    } else if (m_doc.FindPageNumberById(pageId) > 0) {
        return false;
    }
    const int index = m_doc.AddReceivedPage(pageId, beforeId, false, true, static_cast<int64_t>(std::time(nullptr)));
    // While the history downloads, pages are added without turning to each one.
    if (drawNow && !m_meeting.IsInInitialDownload())
        m_doc.GoToPage(index, false, false, false);
    m_doc.UpdateAllViews(SDocumentHints::kHintPageListChanged, 0);
    m_doc.UpdateAllViews(SDocumentHints::kHintBoardPageChanged, m_doc.GetBoardPageIndex());
    return false;
}

bool CInboxPageList::ApplyPageDeleted(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (record && m_meeting.AcceptsHostOnlyMessages()) {
        m_doc.DeletePageById(static_cast<int32_t>(record->values[0]), true);
    }
    return false;
}

bool CInboxPageList::ApplyPageCleared(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (record && m_meeting.AcceptsHostOnlyMessages())
        m_doc.ClearPageById(static_cast<int32_t>(record->values[0]), true, false);
    return false;
}

bool CInboxPageList::ApplyPageMoved(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages())
        return false;
    const auto pageId = static_cast<int32_t>(record->values[0]);
    const auto beforeId = static_cast<int32_t>(record->values[1]);
    const int from = m_doc.FindPageNumberById(pageId);
    // Here -1 stands for the end of the list, while a result of 0 or less from the lookup means an
    // unknown page. The test below keeps the two apart: an unknown target drops the move instead
    // of sending the page to the end.
    const int to = beforeId == -1 ? -1 : m_doc.FindPageNumberById(beforeId);
    if (from <= 0 || (beforeId != -1 && to <= 0))
        return false;
    // Numbers become indexes: moving page 3 before page 1 calls MovePage with 2 and 0.
    m_doc.MovePage(from - 1, to > 0 ? to - 1 : -1, true);
    return false;
}
