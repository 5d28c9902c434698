// CSessionLink: the session's reports passed on to the meeting and its document.

#include "capture/document/SessionLink.h"

#include "capture/document/SessionDocument.h"
#include "capture/document/SessionMeeting.h"

namespace net = kavro::meetings;

// Only references are kept, so the meeting and the document must both outlive the link.
CSessionLink::CSessionLink(ISessionMeeting& meeting, ISessionDocument& doc)
    : m_meeting(meeting)
    , m_doc(doc)
{
}

void CSessionLink::OnConnected() { m_meeting.OnSessionConnected(); }

void CSessionLink::OnLoggedIn(bool tls) { m_meeting.OnSessionLoggedIn(tls); }

void CSessionLink::OnConnectionLost() { m_meeting.OnSessionLost(); }

void CSessionLink::OnMeetingReady() { m_meeting.OnMeetingReady(); }

void CSessionLink::OnSessionClosing() { m_meeting.OnSessionClosing(); }

bool CSessionLink::UploadInitialData() { return m_meeting.UploadInitialData(); }

void CSessionLink::GetBoardRect(net::SSessionRect& rect)
{
    const CRect board = m_doc.GetBoardRect();
    rect = { board.left, board.top, board.right, board.bottom };
}

void CSessionLink::SetSessionBoardRect(const net::SSessionRect& rect)
{
    // An empty or inverted rectangle is dropped and the document is not told: 0, 0, 0, 0 fails
    // because 0 > 0 is false.
    if (rect.right > rect.left && rect.bottom > rect.top)
        m_doc.SetMeetingBoardRect(CRect(rect.left, rect.top, rect.right, rect.bottom));
}

// The document's ids have 16 bits, so only the low half of the number is passed on; 65537 would
// arrive as 1.
void CSessionLink::OnUserIdAssigned(int32_t userId) { m_doc.OnUserIdAssigned(static_cast<uint16_t>(userId)); }

uint16_t CSessionLink::GetUserId() { return m_doc.GetUserId(); }

void CSessionLink::OnMessage(std::span<const uint8_t> message)
{
    m_meeting.OnSessionMessage(message.data(), message.size());
}

void CSessionLink::SetSessionTimes(uint32_t low, uint32_t high)
{
    // high is widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1
    // and low 5 give 4294967301.
    m_meeting.SetSessionTime(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
}

void CSessionLink::OnMeetingEnded(int32_t, bool) { m_meeting.OnSessionEnded(); }

void CSessionLink::OnPageRequested(int32_t pageId, int32_t, int32_t, int32_t, int32_t)
{
    // The page gets no page to stand before (-1), is not gone to, counts as not yet loaded and has
    // creation time 0.
    m_doc.AddReceivedPage(pageId, -1, false, false, 0);
}

// The untyped pointer is a CPage*, or null without such a page, and may be cast back to that type
// only.
void* CSessionLink::GetPageById(int32_t pageId) { return m_doc.GetPageById(pageId); }

void CSessionLink::ShowStatus(const std::u16string&) { }

void CSessionLink::SetStatusStep(net::EConnectionStep, int, int) { }

void CSessionLink::CloseStatus() { }

void CSessionLink::ShowMessage(const std::u16string& text) { m_doc.ShowMessage(0, CString(text.c_str())); }
