#pragma once
// CSessionLink: the session's callback and status display for the document's meeting. What the
// session reports of its course goes to the meeting (ISessionMeeting); what it trades with the
// document (the board, the own participant id, the pages a page start asks for, its messages
// for the person) goes to the document (ISessionDocument). User-interface thread only.

#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"

class ISessionDocument;
class ISessionMeeting;

class CSessionLink final : public kavro::meetings::INetworkSessionCallbackInterface,
                           public kavro::meetings::IConnectionStatusDisplay {
public:
    CSessionLink(ISessionMeeting& meeting, ISessionDocument& doc);

    void OnConnected() override;
    void OnLoggedIn(bool tls) override;
    void OnConnectionLost() override;
    void OnMeetingReady() override;
    void OnSessionClosing() override;
    bool UploadInitialData() override;
    void GetBoardRect(kavro::meetings::SSessionRect& rect) override;
    void SetSessionBoardRect(const kavro::meetings::SSessionRect& rect) override;
    void OnUserIdAssigned(int32_t userId) override;
    uint16_t GetUserId() override;
    void OnMessage(std::span<const uint8_t> message) override;
    void SetSessionTimes(uint32_t low, uint32_t high) override;
    void OnMeetingEnded(int32_t reason, bool byHost) override;
    void OnPageRequested(int32_t pageId, int32_t, int32_t, int32_t, int32_t) override;
    void* GetPageById(int32_t pageId) override;

    // Without a status dialog of the program's, the session's messages still reach the person.
    void ShowStatus(const std::u16string& text) override;
    void SetStatusStep(kavro::meetings::EConnectionStep step, int current, int total) override;
    void CloseStatus() override;
    void ShowMessage(const std::u16string& text) override;

private:
    ISessionMeeting& m_meeting;
    ISessionDocument& m_doc;
};
