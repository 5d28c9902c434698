#pragma once
// CMeetingInbox: what the other participants' messages do to the document, the receiving half of
// its meeting. Every message is outside input: records are parsed with bounds checks, unknown
// pages, objects and people change nothing, and a message is applied only when its sender may
// send it as far as the message shows who sent it. One table maps each type byte to its
// handler; a new message type is one handler and one entry. User-interface thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CDocumentMeeting;
class CLayerController;
class CPacketQueue;
class CWBDoc;

class CMeetingInbox {
public:
    CMeetingInbox(CWBDoc& doc, CDocumentMeeting& meeting);
    ~CMeetingInbox();

    // Applies one received message (type byte first); the document is marked modified when
    // its content changed.
    void Apply(std::span<const uint8_t> message, bool drawNow);
    // A run of single stroke points (50 or 53) from the queue's position on: the points of one
    // stroke that follow in the batch are taken along (and removed from the queue) and added
    // at once.
    void MergeStrokePoints(CPacketQueue& queue, size_t position, size_t batchEnd, bool drawNow);

private:
    // A handler answers whether the document's content changed.
    using Handler = bool (CMeetingInbox::*)(std::span<const uint8_t> message, bool drawNow);
    static const std::array<Handler, 256>& Handlers();
    // The participant who made an object: the high half of its id.
    static uint16_t CreatorOf(uint32_t objectId) { return static_cast<uint16_t>(objectId >> 16); }

    // Rights, dismissals, page synchronisation and the page list are the host's to change.
    bool IsHostOnlyMessageAcceptable() const;
    bool MayAnnotateAs(uint32_t objectId) const;

    // --- people and the meeting (MeetingInbox.cpp)
    bool ApplyUserInfo(std::span<const uint8_t> message, bool drawNow);
    bool ApplyParticipantLeft(std::span<const uint8_t> message, bool drawNow);
    bool ApplyAnnotationRight(std::span<const uint8_t> message, bool drawNow);
    bool ApplyDropParticipants(std::span<const uint8_t> message, bool drawNow);
    bool ApplyAnnotationLock(std::span<const uint8_t> message, bool drawNow);
    bool ApplyChat(std::span<const uint8_t> message, bool drawNow);
    bool ApplyDocumentTime(std::span<const uint8_t> message, bool drawNow);
    bool ApplyClockReference(std::span<const uint8_t> message, bool drawNow);
    bool ApplyParticipantView(std::span<const uint8_t> message, bool drawNow);
    bool ApplyReplay(std::span<const uint8_t> message, bool drawNow);
    bool Ignore(std::span<const uint8_t> message, bool drawNow);

    // --- pages
    bool ApplyPresenterPage(std::span<const uint8_t> message, bool drawNow);
    bool ApplySyncPage(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageAdded(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageDeleted(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageCleared(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageMoved(std::span<const uint8_t> message, bool drawNow);
    bool ApplyUndoBatch(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageComplete(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageSize(std::span<const uint8_t> message, bool drawNow);
    bool ApplyLayer(std::span<const uint8_t> message, bool drawNow);

    // --- objects (MeetingInboxObjects.cpp)
    bool ApplyStrokeStart(std::span<const uint8_t> message, bool drawNow);
    bool ApplyShape(std::span<const uint8_t> message, bool drawNow);
    bool ApplyText(std::span<const uint8_t> message, bool drawNow);
    bool ApplyStrokePoints(std::span<const uint8_t> message, bool drawNow);
    bool ApplyStrokeEnd(std::span<const uint8_t> message, bool drawNow);
    // The messages a page applies itself (deletions, tagged properties, edits, picture chunks,
    // time stamps, links, groups), found by the page id they carry.
    bool ApplyPageChange(std::span<const uint8_t> message, bool drawNow);

    CWBDoc& m_doc;
    CDocumentMeeting& m_meeting;
    std::unique_ptr<CLayerController> m_layers;
};
