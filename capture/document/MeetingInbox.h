#pragma once
// CMeetingInbox: what the other participants' messages do to the document, the receiving half of
// its meeting. Every message is outside input: records are parsed with bounds checks, unknown
// pages, objects and people change nothing, and a message is applied only when its sender may
// send it as far as the message shows who sent it. One table says, for each type byte, how the
// receiving side takes it (acted on at once, queued and applied, merged with its stroke's points,
// handed to the archive dialog, or dropped), what else the queue and the pump must know of it,
// how the inbound guard (CInboundGuard) judges it, and its handler; the session's hand-over, the
// packet queue, the pump and an archive's reader all ask it. Every queued message passes the
// guard before its handler, which checks no layer or right itself. A new message type is one
// handler and one entry. User-interface thread only.

#include "capture/document/InboundGuard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CInboxPageList;
class CLayerController;
class CPacketQueue;
class CPage;
struct SWBPoint;
namespace kavro::meetings {
struct SNetMsgPair6Ex;
}
class IInboxDocument;
class IInboxMeeting;
class IInboxPeople;
class IPageListDocument;
class IPageListMeeting;

class CMeetingInbox {
public:
    // How a received type is taken.
    enum class ETaking : uint8_t {
        kDropped, // not the document's business
        kAtOnce, // acted on as it arrives, never queued (the bracket of a participant's download)
        kQueued, // queued, then applied in arrival order by the pump
        kMergedPoint, // one stroke point: queued, applied together with its stroke's next points
    };
    // What the queue, the pump and an archive's reader must know of a type besides its handler.
    enum ETrait : uint16_t {
        kPenStroke = 1 << 0, // a pen stroke's point or end (50, 51)
        kBoardStroke = 1 << 1, // a board stroke's start, point or end (52..54)
        kStrokePoint = 1 << 2, // one point of a stroke (50, 53)
        kStrokeEnd = 1 << 3, // the end of a stroke (51, 54)
        kRightsChange = 1 << 4, // changes who may annotate: points behind it are judged after it
        kAboutTheMeeting = 1 << 5, // people, rights, chat, clocks, replay, archive: no document content
        kStaleInHistory = 1 << 6, // read from a newcomer's history it would be old (the host's clock)
        kPresenceNote = 1 << 7, // a participant's note that it is there
        kPageContent = 1 << 9, // changes what a page holds, on the page it names where its address is read
        kHostOnly = 1 << 10, // counts only from the host: rights, dismissals, the page list, page sizes
    };
    static ETaking TakingOf(uint8_t type);
    static bool Is(uint8_t type, ETrait trait);
    // The handler of a change a page applies itself (56, 59..65, 67, 148, 149, 152, 153), and of
    // a layer message (136..139); null for other types. False when the record does not parse or
    // names another page, or nothing here.
    using PageHandler = bool (*)(CPage& page, std::span<const uint8_t> message);
    using LayerHandler = bool (*)(CLayerController& layers, std::span<const uint8_t> message);
    // The handler of a message about the page list (38..42, 145).
    using PageListHandler = bool (CInboxPageList::*)(std::span<const uint8_t> message, bool drawNow);
    static PageHandler PageHandlerOf(uint8_t type);
    static LayerHandler LayerHandlerOf(uint8_t type);

    CMeetingInbox(IInboxDocument& doc, IPageListDocument& pageList, IInboxMeeting& meeting, IInboxPeople& people,
        IPageListMeeting& pageListMeeting);
    ~CMeetingInbox();

    // A message taken at once as it arrives (type byte first).
    void TakeAtOnce(std::span<const uint8_t> message);
    // Takes the queued message at the position as its type says: a stroke point with the points
    // of its stroke that follow in the batch (they leave the queue), anything else applied alone.
    void Take(CPacketQueue& queue, size_t position, size_t batchEnd, bool drawNow);
    // Applies one received message (type byte first); the document is marked modified when
    // its content changed.
    void Apply(std::span<const uint8_t> message, bool drawNow);

private:
    // A handler answers whether the document's content changed.
    using Handler = bool (CMeetingInbox::*)(std::span<const uint8_t> message, bool drawNow);
    struct SEntry {
        ETaking taking = ETaking::kDropped;
        uint16_t traits = 0;
        Handler apply = nullptr;
        PageHandler onPage = nullptr;
        LayerHandler onLayers = nullptr;
        PageListHandler onPageList = nullptr;
        CInboundGuard::ERule guard = CInboundGuard::ERule::kNone;
    };
    static const std::array<SEntry, 256>& Table();
    // A run of single stroke points (50 or 53) from the queue's position on: the points of one
    // stroke that follow in the batch are taken along (and removed from the queue) and added
    // at once.
    void MergeStrokePoints(CPacketQueue& queue, size_t position, size_t batchEnd, bool drawNow);
    // Whether the message may be applied: what only the host may send, and the inbound guard's
    // judgement of what it names on its page.
    bool Admits(std::span<const uint8_t> message) const;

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

    // --- pages (the page list's own messages go to CInboxPageList)
    bool ApplyPageList(std::span<const uint8_t> message, bool drawNow);
    bool BeginDownload(std::span<const uint8_t> message, bool drawNow);
    bool EndDownload(std::span<const uint8_t> message, bool drawNow);
    bool ApplyUndoBatch(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageComplete(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageSize(std::span<const uint8_t> message, bool drawNow);
    bool ApplyLayer(std::span<const uint8_t> message, bool drawNow);
    bool ApplyArchiveReply(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPageTimeReset(std::span<const uint8_t> message, bool drawNow);
    bool ApplyBackgroundReset(std::span<const uint8_t> message, bool drawNow);
    bool ApplyMarkerSettings(std::span<const uint8_t> message, bool drawNow);
    bool ApplyViewNotice(std::span<const uint8_t> message, bool drawNow);

    // --- objects (MeetingInboxObjects.cpp)
    bool ApplyStrokeStart(std::span<const uint8_t> message, bool drawNow);
    // The header of a stroke its sender deleted to tell it whole again; false when it is not.
    bool ApplyRetoldStroke(CPage& page, const kavro::meetings::SNetMsgPair6Ex& record, const SWBPoint& first);
    bool ApplyShape(std::span<const uint8_t> message, bool drawNow);
    bool ApplyText(std::span<const uint8_t> message, bool drawNow);
    bool ApplyStrokePoints(std::span<const uint8_t> message, bool drawNow);
    bool ApplyStrokeEnd(std::span<const uint8_t> message, bool drawNow);
    // The messages a page applies itself (deletions, tagged properties, edits, picture chunks,
    // time stamps, links, groups), found by the page id they carry.
    bool ApplyPageChange(std::span<const uint8_t> message, bool drawNow);
    bool ApplyPictureChunk(std::span<const uint8_t> message, bool drawNow);
    // The page a page change names; null when there is none here.
    CPage* AddressedPage(std::span<const uint8_t> message) const;
    // A move of one stroke's points (50 or 53) met on its own.
    bool ApplyStrokePoint(std::span<const uint8_t> message, bool drawNow);

    IInboxDocument& m_doc;
    IInboxMeeting& m_meeting;
    IInboxPeople& m_people;
    std::unique_ptr<CLayerController> m_layers;
    std::unique_ptr<CInboxPageList> m_pageList;
    CInboundGuard m_guard;
};
