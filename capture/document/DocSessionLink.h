/*
 * Adapts one object to two session interfaces by passing calls on to the document it holds by
 * reference, so it keeps no state of its own and the document must outlive it. Events become calls
 * on the document, questions about the board, the user id or a page are answered from it, and the
 * board rectangle and session time are written straight into its fields. Progress of the
 * connection is dropped, while message text is still shown.
 */
#pragma once
// The document's side of its meeting session: the session's callbacks forwarded to CWBDoc.
// Only the document's own sources include this.

#include "capture/document/WBDoc.h"
#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"

// The session's callback: what it reports goes to the document's own operations.
class CWBDoc::CSessionLink : public kavro::meetings::INetworkSessionCallbackInterface,
                             public kavro::meetings::IConnectionStatusDisplay {
public:
    explicit CSessionLink(CWBDoc& document)
        : m_doc(document)
    {
    }
    void OnConnected() override { m_doc.OnSessionConnected(); }
    void OnLoggedIn(bool tls) override { m_doc.OnSessionLoggedIn(tls); }
    void OnConnectionLost() override { m_doc.OnSessionLost(); }
    bool UploadInitialData() override { return m_doc.UploadInitialData(); }
    void GetBoardRect(kavro::meetings::SSessionRect& rect) override
    {
        const CRect board = m_doc.GetBoardRect();
        rect = { board.left, board.top, board.right, board.bottom };
    }
    void SetSessionBoardRect(const kavro::meetings::SSessionRect& rect) override
    {
        // An empty or inverted rectangle is ignored, so the board keeps its former size and no
        // view is redrawn.
        if (rect.right > rect.left && rect.bottom > rect.top) {
            m_doc.m_boardRect = CRect(rect.left, rect.top, rect.right, rect.bottom);
            m_doc.UpdateAllViews(kHintPageSizeChanged, 0);
        }
    }
    void OnUserIdAssigned(int32_t userId) override { m_doc.OnUserIdAssigned(static_cast<uint16_t>(userId)); }
    uint16_t GetUserId() override { return m_doc.m_userId; }
    void OnSessionMessage(uint8_t, int32_t payloadLength, const uint8_t* payload, const uint16_t*) override
    {
        // The document receives the message from the byte before the payload, so a payload of 4
        // bytes goes on as 5 and an empty one as 1. That leading byte must be readable in the
        // caller's buffer.
        if (payload && payloadLength >= 0)
            m_doc.OnSessionMessage(payload - 1, static_cast<size_t>(payloadLength) + 1);
    }
    void SetSessionTimes(uint32_t low, uint32_t high) override
    {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 4294967298.
        m_doc.m_sessionTime = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }
    void OnMeetingEnded(int32_t, bool) override { m_doc.OnSessionEnded(); }
    void OnPageRequested(int32_t pageId, int32_t, int32_t, int32_t, int32_t) override
    {
        m_doc.AddReceivedPage(pageId, -1, false, false, 0);
    }
    void* GetPageById(int32_t pageId) override { return m_doc.GetPageById(pageId); }

    // Without a status dialog of the program's, the session's messages still reach the user.
    void ShowStatus(const std::u16string&) override { }
    void SetStatusStep(kavro::meetings::EConnectionStep, int, int) override { }
    void CloseStatus() override { }
    void ShowMessage(const std::u16string& text) override { m_doc.ShowMessage(0, CString(text.c_str())); }

private:
    CWBDoc& m_doc;
};
