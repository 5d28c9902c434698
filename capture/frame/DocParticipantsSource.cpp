/*
 * Presents a document's meeting through the interface that a participants list and chat view can
 * read and command. Queries read the meeting's current state at each call, and commands are passed
 * straight on to it. Chat is the exception: its messages are converted once and kept in a growing
 * copy.
 */
#include "capture/frame/DocParticipantsSource.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"

namespace net = kavro::meetings;

namespace {

// Holds the document by reference, so the document must outlive the source.
class CDocParticipantsSource : public kavro::meetings::IParticipantsSource {
public:
    explicit CDocParticipantsSource(CWBDoc& document)
        : m_doc(document)
    {
    }

    // Builds a new list at each call; later changes in the meeting don't reach a list already
    // returned.
    std::vector<net::SUserListEntry> Participants() const override
    {
        std::vector<net::SUserListEntry> entries;
        for (const auto& [id, participant] : m_doc.Meeting().GetParticipants().All()) {
            net::SUserListEntry entry;
            entry.row.userId = id;
            entry.row.name = QString::fromStdU16String(participant.name.str());
            // While hosting, the program's own entry may annotate whatever its flag says.
            entry.row.mayAnnotate = participant.mayAnnotate || (participant.own && m_doc.Meeting().IsHosting());
            entry.row.connectedAt = static_cast<std::time_t>(participant.joinTime);
            entry.row.address = QString::fromStdU16String(participant.location.str());
            entry.row.notes = QString::fromStdU16String(participant.comments.str());
            entry.own = participant.own;
            // When this program hosts, its own entry is the organizer's; else the marked one.
            entry.organizer = m_doc.Meeting().IsHosting() ? participant.own : participant.host;
            entries.push_back(entry);
        }
        return entries;
    }
    bool InMeeting() const override { return m_doc.IsInMeeting(); }
    bool IsHost() const override { return m_doc.Meeting().IsHosting(); }
    bool IsSynchronised() const override
    {
        // A sync page id of -1 means synchronisation is off, and a program that isn't hosting
        // always reports false.
        return m_doc.Meeting().IsHosting() && m_doc.Meeting().GetSyncPageId() != -1;
    }
    bool IsLockedForAll() const override { return m_doc.Meeting().IsAnnotationLockedForAll(); }
    void SetAnnotationRight(std::uint16_t userId, bool allowed) override
    {
        m_doc.Meeting().SendUserAnnotationRight(userId, allowed);
    }
    void Dismiss(const std::vector<std::uint32_t>& userIds) override { m_doc.Meeting().SendUserIdList(userIds); }
    void ToggleSynchronisation() override { m_doc.Meeting().ToggleParticipantSync(); }
    void SetAnnotationForAll(bool allowed) override
    {
        if (allowed)
            m_doc.Meeting().UnlockAnnotations();
        else
            m_doc.Meeting().LockAnnotations();
    }
    // Converts only what has been added since the last call: with 5 messages kept and 7 in the
    // meeting, entries 5 and 6 are appended. A shorter log means it was cleared, so the copy
    // starts again from the beginning. The returned reference points to that copy, which a later
    // call may change.
    const std::vector<net::SChatMessage>& ChatMessages() const override
    {
        const auto& chat = m_doc.Meeting().GetUserMessages();
        if (chat.size() < m_messages.size())
            m_messages.clear();
        for (size_t i = m_messages.size(); i < chat.size(); ++i) {
            const SUserMessage& entry = chat[i];
            net::SChatMessage message;
            message.sender = QString::fromStdU16String(entry.sender.str());
            message.addressee = QString::fromStdU16String(entry.recipient.str());
            message.time = static_cast<std::time_t>(entry.time);
            message.sentByMe = entry.own;
            message.toSeveral = entry.toSeveral;
            message.priority = entry.priority;
            message.text = QString::fromStdU16String(entry.text.str());
            m_messages.push_back(message);
        }
        return m_messages;
    }
    bool ChatDisabled() const override { return m_doc.Meeting().IsChatDisabled(); }
    void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) override
    {
        // An empty id list counts as a message to all.
        m_doc.Meeting().SendUserMessage(
            CString(text.toStdU16String().c_str()), toAll || ids.empty(), priority, ids, -1);
    }
    void SetChatDisabled(bool disabled) override
    {
        // The switch travels as an empty message to all, whose last argument is 0 to disable chat
        // and 1 to enable it; SendChat passes -1 there.
        m_doc.Meeting().SendUserMessage(CString(), true, false, {}, disabled ? 0 : 1);
    }
    void ClearChat() override { m_doc.Meeting().ClearUserMessages(false); }

private:
    CWBDoc& m_doc;
    // Mutable because the const ChatMessages fills it on demand.
    mutable std::vector<net::SChatMessage> m_messages;
};

} // namespace

// The caller owns the result and must drop it before the document goes.
std::unique_ptr<net::IParticipantsSource> MakeDocParticipantsSource(CWBDoc& document)
{
    return std::make_unique<CDocParticipantsSource>(document);
}
