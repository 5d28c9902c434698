#pragma once
// How a meeting session reports to its owner and hands over every message it
// does not consume itself. All calls arrive on the owner's thread from the
// socket notifications. The owner must not destroy the session inside a call.

#include <cstdint>
#include <span>
#include <string>

namespace kavro::meetings {

struct SSessionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One published meeting of the list.
struct SMEETING_INFO {
    std::u16string name;
    uint8_t listed = 0; // flag B: the meeting is shown
    uint8_t marked = 0; // flag A: shown with the second image
};

class INetworkSessionCallbackInterface {
public:
    virtual ~INetworkSessionCallbackInterface() = default;
    virtual void OnConnected() { }
    virtual void OnLoggedIn(bool tlsUp) { }
    virtual void OnMeetingReady() { }
    virtual void OnConnectionLost() { }
    virtual void OnSessionClosing() { }
    virtual bool UploadInitialData() { return true; }
    virtual void GetBoardRect(SSessionRect& rect) { rect = {}; }
    virtual void SetSessionBoardRect(const SSessionRect& rect) { }
    virtual void OnUserIdAssigned(int32_t userId) { }
    virtual uint16_t GetUserId() { return 0; }
    // A message the session does not consume, whole (type byte first), valid
    // only during the call. By default it goes on to OnSessionMessage.
    virtual void OnMessage(std::span<const uint8_t> message)
    {
        const uint16_t length = static_cast<uint16_t>(message.size());
        OnSessionMessage(message[0], static_cast<int32_t>(message.size()) - 1, message.data() + 1, &length);
    }
    // The payload (after the type byte) is valid only during the call.
    virtual void OnSessionMessage(
        uint8_t type, int32_t payloadLength, const uint8_t* payload, const uint16_t* messageLength)
    {
    }
    // The meeting's local start time (seconds since the epoch) in two halves.
    virtual void SetSessionTimes(uint32_t low, uint32_t high) { }
    virtual void OnMeetingListReceived() { }
    virtual void OnMeetingEnded(int32_t zero, bool archived) { }
    virtual void OnPageRequested(int32_t pageId, int32_t, int32_t, int32_t, int32_t) { }
    virtual void* GetPageById(int32_t pageId) { return nullptr; }
    virtual void OnPageListDone() { }
};

} // namespace kavro::meetings
