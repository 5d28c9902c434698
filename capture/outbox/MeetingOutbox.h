#pragma once
// CMeetingOutbox: the one place where the capture program's document messages to a meeting are
// made. It hears the changes the object model and the page view's tools publish
// (IModelChangeListener) and the document's own page operations and meeting acts, turns each
// into the records of common/meetingrecords and hands the bytes to its road, the document's
// send road to the meeting session. Which messages a change makes, in which order and with
// which send flag is decided here and nowhere else. What came from a peer or concerns only the
// private layer never gets here: the outbox's entry (CPrivateLayerFilter) keeps it back.
// User-interface thread only.

#include "capture/model/ModelChangeListener.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class CPage;
class CString;
class CWBArray;
class CWBObject;
class CWBStroke;
class CWBText;

// Where the outbox's messages go.
class IMeetingRoad {
public:
    // The first protocol version whose servers take stroke points in batches.
    static constexpr int32_t kBatchingServerVersion = 30000;

    virtual ~IMeetingRoad() = default;
    // One message, type byte first; with sendNow it leaves at once instead of with the next
    // batch. A road outside a meeting drops it.
    virtual void SendPacket(const void* data, int size, bool sendNow) = 0;
    // Whether a meeting is under way: drawing in progress is followed only then.
    virtual bool IsMeetingOpen() const { return true; }
    // The server's protocol version.
    virtual int32_t GetServerVersion() const { return kBatchingServerVersion; }
};

class CMeetingOutbox : public IModelChangeListener {
public:
    explicit CMeetingOutbox(IMeetingRoad& road)
        : m_road(road)
    {
    }

    // --- changes of the object model (MeetingOutbox.cpp)
    bool OnObjectStateChanged(const SChange& change, const CWBObject& object, int pageId) override;
    void OnObjectsDeleted(const SChange& change, int pageId, std::span<const SObjectRef> objects) override;
    void OnObjectOrderChanged(const SChange& change, const CWBObject& object, int pageId, int32_t lowerId) override;
    void OnStrokePenChanged(const SChange& change, const CWBStroke& stroke, const CPage& page) override;
    void OnObjectLinkChanged(const SChange& change, const CWBObject& object, int pageId, const CString& link) override;
    void OnGroupParentChanged(const SChange& change, int pageId, int32_t groupId, int32_t parentId) override;
    void OnGroupMembersChanged(
        const SChange& change, int pageId, int32_t groupId, std::span<const SObjectRef> members) override;
    void OnGroupLinkChanged(const SChange& change, int pageId, int32_t groupId, const CString& link) override;
    void OnLayerAdded(const SChange& change, const CPage& page, int layerId) override;
    void OnLayerChanged(const SChange& change, const CPage& page, int layerId, unsigned what) override;
    void OnLayerDeleted(const SChange& change, int pageId, int layerId) override;
    void OnLayerMoved(const SChange& change, const CPage& page, int layerId) override;
    void OnUndoBatch(const SChange& change, int pageId, int code) override;
    void OnMarkerSettingsChanged(const SChange& change, int pageId, const SMarkerSettings& settings) override;
    void OnPageSizeChanged(const SChange& change, const CPage& page) override { SendPageSize(page); }

    // --- drawing in progress (MeetingOutboxDrawing.cpp)
    void OnStrokeStarted(const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& first) override;
    void OnStrokePointsAdded(
        const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added) override;
    void OnStrokeFinished(
        const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released) override;
    void OnStrokeAbandoned(const SChange& change, const SObjectRef& stroke, int pageId, int strokeType,
        const SWBPoint& lastPoint) override;
    void OnPartialErase(const SChange& change, const CPage& page, std::span<const SObjectRef> removed,
        std::span<const std::pair<uint32_t, uint32_t>> pieces) override;
    void OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page) override;

    // --- whole objects (MeetingOutboxDocument.cpp): sent whole in a meeting, under their own ids
    void OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page) override;
    void OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page) override;
    // Only the text: its state follows once the editor gives it back.
    void OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page) override;

    // --- the document's objects and pages (MeetingOutboxDocument.cpp)
    // A whole object under the id given (its own, or a fresh one for a copy): its content, its
    // state and its time stamp. A background's time stamp is the document's clock (elapsedMs).
    void SendObject(CWBObject& object, const CPage* page, int pageId, uint32_t objectId, uint32_t elapsedMs);
    // A text box just made in the editor.
    void SendNewText(const CWBText& text, int pageId);
    // A new page before the page with beforePageId (-1: at the end), its time stamp and size.
    void SendPageAdded(const CPage& page, int beforePageId);
    // A page deleted, or cleared when it was the only page.
    void SendPageDeleted(int pageId, bool onlyPage);
    // Clear page (a page without a background; with one, its objects go one by one).
    void SendPageCleared(int pageId);
    void SendPageMoved(int pageId, int beforePageId);
    // A page's own size changed (the board was calibrated anew).
    void SendPageSize(const CPage& page);
    // The host's upload of its pages: the bracket around it and each page's announcement.
    void SendUploadBegin();
    void SendUploadEnd();
    void SendPageAnnouncement(const CPage& page);
    // The document's clock: creation time, meeting start, elapsed milliseconds and the
    // sender's tick in seconds on the host's clock.
    void SendSessionTimes(uint32_t creationTime, uint32_t meetingStart, uint32_t elapsedMs, uint32_t tickSeconds);

    // --- meeting acts
    void SendAnnotationRight(uint16_t userId, bool allowed);
    void SendAnnotationLock(bool locked);
    void SendDropParticipants(std::span<const uint32_t> userIds);
    // One chat message to one addressee (0xFFFF: everyone).
    struct SChatLine {
        uint16_t addressee = 0xFFFF;
        uint16_t sender = 0;
        bool toSeveral = false;
        bool priority = false;
        int control = -1; // < 0 a message; 0 switches the others' chat off, 1 on
        uint32_t time = 0;
        std::u16string text;
    };
    void SendChat(const SChatLine& line);
    // The synchronised page (-1: participants move freely) and the page the host shows.
    void SendSyncPage(int syncPageId, int currentPageId);
    // The host shows its page view again: the followers bring theirs to the front.
    void SendPresenterPage();
    // Where a participant's pointer is (x, y in page units, -1 hidden) and which way it points
    // (-1 hidden, 1 right, 2 left, 3 up, 4 down), on the page with pageId (-1 none).
    void SendParticipantPointer(uint16_t userId, int pageId, int kind, uint32_t colour, int x, int y);
    // Replay steps the host leads: 72 rewind, 73 whole page, 80 one step; and a position.
    enum EReplayStep : uint8_t { kReplayRewound = 72, kReplayWholePage = 73, kReplayStepped = 80 };
    void SendReplayStep(EReplayStep step, int pageId);
    void SendReplayPosition(int pageId, int position);

private:
    void Send(const std::vector<uint8_t>& message, bool sendNow);
    bool ObjectState(const CWBObject& object, int pageId);
    void SendStroke(const CWBStroke& stroke, uint32_t objectId, int pageId);
    // A stroke as SendObject sends it: its points, its state and its time stamp.
    void SendWholeStroke(const CWBStroke& stroke, int pageId);
    // The types of a stroke's header, its single points and its end. A stroke told while it is
    // drawn takes the form it is told in whole, so a participant keeps the stroke it saw.
    struct SStrokeForm {
        uint8_t headerType = 0;
        uint8_t pointType = 0;
        uint8_t endType = 0;
    };
    static SStrokeForm StrokeForm(const CWBStroke& stroke);
    // The end message of a stroke of that object type.
    static uint8_t EndTypeOf(int strokeType);
    // The header at the stroke's first point; empty for a stroke without points.
    static std::vector<uint8_t> StrokeHeader(const CWBStroke& stroke, uint32_t objectId, int pageId);
    void SendPageNumber(uint8_t type, int pageId, bool sendNow);
    // The message that places an object sent whole directly above the object below it on its
    // own layer (-1: the lowest of its layer). The others keep each layer's objects together
    // in an order of their own and lack the private notes, so only that neighbour says where.
    static std::vector<uint8_t> PlaceOnLayer(const CWBArray& objects, const CWBObject& object, int pageId);
    // A link to a local file goes out blank.
    void SendLink(uint32_t objectId, int pageId, const CString& link);
    // The object's link under the id it is sent with, when it has one.
    void SendLinkIfAny(const CWBObject& object, uint32_t objectId, int pageId);
    void SendLivePoints(const CWBStroke& stroke, int pageId, bool final);

    IMeetingRoad& m_road;
    // Of each stroke being drawn, how many of its points the meeting has been told.
    std::map<uint32_t, int> m_livePointsTold;
};
