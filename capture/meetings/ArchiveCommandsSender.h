#pragma once
// The archive exchange of one connection: requests go out through the sender,
// and the archive replies that arrive on the connection go to the one window
// registered to receive them (a dialog registers itself while it is open and
// gives the previous recipient back when it ends).

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace kavro::meetings {

class IArchiveCommandsRecipient {
public:
    virtual ~IArchiveCommandsRecipient() = default;
    // One received archive message, type byte first; valid only during the call.
    virtual void OnArchiveCommand(std::span<const uint8_t> message) = 0;
};

class CArchiveCommandsSender {
public:
    using Send = std::function<bool(const std::vector<uint8_t>&)>;

    explicit CArchiveCommandsSender(Send send = {})
        : m_send(std::move(send))
    {
    }
    void SetSend(Send send) { m_send = std::move(send); }
    // Returns the recipient it replaces.
    IArchiveCommandsRecipient* SetRecipient(IArchiveCommandsRecipient* recipient)
    {
        return std::exchange(m_recipient, recipient);
    }
    IArchiveCommandsRecipient* Recipient() const { return m_recipient; }
    bool SendMessage(const std::vector<uint8_t>& message) { return m_send && m_send(message); }
    void Dispatch(std::span<const uint8_t> message)
    {
        if (m_recipient && !message.empty())
            m_recipient->OnArchiveCommand(message);
    }

private:
    Send m_send;
    IArchiveCommandsRecipient* m_recipient = nullptr;
};

} // namespace kavro::meetings
