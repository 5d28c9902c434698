// CMeetingOutbox: the document's own messages: whole objects, page operations, the host's
// upload and clock, and the meeting acts (rights, chat, synchronisation, pointers, replay).

#include "capture/outbox/MeetingOutbox.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/outbox/PictureChunkWriter.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <algorithm>
#include <cmath>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

// Turns whole objects, page operations and meeting acts into records and passes each to Send,
// which gives it to the road. SendObject is the centre: it sends an object's content by type, then
// its state, then its time stamp, and that order matters because the later records name an object
// the earlier ones create. Strokes take their form from StrokeForm and go point by point or in
// batches, depending on the server's version. The page and meeting calls mostly build one small
// record each and keep nothing between calls. The replay values are checked here because
// SendReplayStep uses them directly as message types.
static_assert(CMeetingOutbox::kReplayRewound == msg::kReplayPageStart
    && CMeetingOutbox::kReplayWholePage == msg::kReplayWholePage && CMeetingOutbox::kReplayStepped == msg::kReplayStep);

namespace {

// The block size, in KiB, that whole objects are cut to.
constexpr unsigned kBlockSizeKiB = 1;

// Rounds to the nearest whole number, halves away from zero, and goes through a signed type
// because converting a negative float straight to unsigned is undefined. So 2.5 becomes 3, and
// -2.5 becomes -3, which travels as 0xFFFFFFFD.
uint32_t Rounded(float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v))); }

} // namespace

// Only strokes can be sent without a page among the types handled here. For the others a null
// page, or an object whose class does not match its type, ends the call before anything is sent,
// so no state or time stamp goes out for an object the others never got.
void CMeetingOutbox::SendObject(CWBObject& object, const CPage* page, int pageId, uint32_t objectId, uint32_t elapsedMs)
{
    int32_t timeStamp = object.GetTimeStamp();
    if (const auto* stroke = object.IsStroke() ? dynamic_cast<const CWBStroke*>(&object) : nullptr) {
        SendStroke(*stroke, objectId, pageId);
    } else if (object.GetType() == CWBObject::kTypeImage || object.GetType() == CWBObject::kTypeFlash) {
        auto* picture = dynamic_cast<CWBBitmapBase*>(&object);
        if (!page || !picture)
            return;
        const bool movie = object.GetType() == CWBObject::kTypeFlash;
        auto chunks = SPictureChunkWriter::ForPicture(*picture, pageId, movie, kBlockSizeKiB);
        if (chunks.empty() && movie) {
            // A movie that has shown no picture yet (one that cannot play here): the others get
            // the picture it shows meanwhile, so that the object is there at all.
            CWBFlashObject shown(object.GetObjectId(), static_cast<const CWBFlashObject&>(object));
            // The placeholder goes into a temporary copy under the same id, so the document's own
            // movie keeps its empty picture.
            shown.GetPicture().CopyFrom(CWBFlashObject::PlaceholderPicture());
            chunks = SPictureChunkWriter::ForPicture(shown, pageId, movie, kBlockSizeKiB);
        }
        for (const auto& chunk : chunks)
            Send(chunk, false);
        // The place comes after the picture's chunks, since it names an object the others must
        // already have.
        Send(PlaceOnLayer(page->GetObjects(), object, pageId), false);
        SendLinkIfAny(object, objectId, pageId);
    } else if (object.GetType() == CWBObject::kTypeShape) {
        const auto* shape = dynamic_cast<const CWBShape*>(&object);
        if (!page || !shape)
            return;
        // A new shape for the others; its state (17) after this then finds it there.
        Send(SObjectRecords::Shape(*shape, msg::kShapeNew, static_cast<uint32_t>(pageId), objectId), false);
        SendLinkIfAny(object, objectId, pageId);
    } else if (object.GetType() == CWBObject::kTypeText) {
        const auto* text = dynamic_cast<const CWBText*>(&object);
        if (!page || !text)
            return;
        Send(SObjectRecords::Text(*text, msg::kText, static_cast<uint32_t>(pageId), objectId), false);
        // A late joiner gets a text box's link as it gets any other object's.
        SendLinkIfAny(object, objectId, pageId);
    } else if (object.GetType() == CWBObject::kTypeBackground) {
        auto* background = dynamic_cast<CWBBgrBitmap*>(&object);
        if (!page || !background)
            return;
        for (const auto& chunk : SPictureChunkWriter::ForBackground(*background, pageId, kBlockSizeKiB))
            Send(chunk, false);
        Send(SPictureChunkWriter::BackgroundSettings(*background, pageId), false);
        // The document's clock replaces the background's own time stamp, which was read at the
        // top.
        timeStamp = static_cast<int32_t>(elapsedMs);
    }
    // Reached by every type that sent its content, and by a type that matches no branch, for which
    // only state and time stamp go out.
    ObjectState(object, pageId);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    // A background is named by the fixed value 0xFFFFFFFE instead of its id. The page's own time
    // stamp uses 0xFFFFFFFF in the same field, so the two stay apart.
    stamp.values = { object.GetType() == CWBObject::kTypeBackground ? 0xFFFFFFFEu : objectId,
        static_cast<uint32_t>(pageId), static_cast<uint32_t>(timeStamp) };
    Send(stamp.Build(), false);
}

// Walks down from the object to the nearest one on the same layer, passing over other layers and
// the background. With a background, A on layer 1, B on layer 2 and C on layer 1, from the bottom
// up, C is placed above A. A finds only the background below it and keeps 0xFFFFFFFF, the lowest
// place.
std::vector<uint8_t> CMeetingOutbox::PlaceOnLayer(const CWBArray& objects, const CWBObject& object, int pageId)
{
    net::SNetMsg63 place;
    place.pageId = static_cast<uint32_t>(pageId);
    place.lowerObjectId = 0xFFFFFFFFu;
    // For the object at index 0 the loop starts at -1 and does not run, which leaves it the lowest
    // of its layer.
    for (INT_PTR i = objects.IndexOf(&object) - 1; i >= 0; --i) {
        const CWBObject* below = objects.GetAt(i);
        if (below->GetLayerId() == object.GetLayerId() && below->GetType() != CWBObject::kTypeBackground) {
            place.lowerObjectId = below->GetObjectId();
            break;
        }
    }
    place.count = 1;
    place.objectId = object.GetObjectId();
    return place.Build();
}

// The stroke part of SendObject for callers that hold a const stroke and no elapsed time: points,
// state, time stamp, under the stroke's own id. Keep the order the same in both.
void CMeetingOutbox::SendWholeStroke(const CWBStroke& stroke, int pageId)
{
    SendStroke(stroke, stroke.GetObjectId(), pageId);
    ObjectState(stroke, pageId);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    stamp.values
        = { stroke.GetObjectId(), static_cast<uint32_t>(pageId), static_cast<uint32_t>(stroke.GetTimeStamp()) };
    Send(stamp.Build(), false);
}

// Takes the type number and not the stroke, so it also serves where only the type is at hand.
uint8_t CMeetingOutbox::EndTypeOf(int strokeType)
{
    return strokeType == CWBObject::kTypeBoardStroke ? msg::kBoardStrokeEnd : msg::kStrokeEnd;
}

// Starts from the ordinary pen's form and changes what differs. Board strokes have a header, point
// and end type of their own; highlighter and eraser strokes differ only in the header.
CMeetingOutbox::SStrokeForm CMeetingOutbox::StrokeForm(const CWBStroke& stroke)
{
    SStrokeForm form { msg::kStrokeStart, msg::kStrokePoint, EndTypeOf(stroke.GetType()) };
    switch (stroke.GetType()) {
    case CWBObject::kTypeBoardStroke:
        form.headerType = msg::kBoardStrokeStart;
        form.pointType = msg::kBoardStrokePoint;
        break;
    case CWBObject::kTypeHighlightStroke:
        form.headerType = msg::kStrokeStart49;
        break;
    case CWBObject::kTypeEraserStroke:
        form.headerType = msg::kStrokeStart48;
        break;
    default:
        // A pen stroke in a translucent colour goes out with the highlighter's header.
        if (stroke.HasTranslucentColor())
            form.headerType = msg::kStrokeStart49;
        break;
    }
    return form;
}

std::vector<uint8_t> CMeetingOutbox::StrokeHeader(const CWBStroke& stroke, uint32_t objectId, int pageId)
{
    // The points as drawn: the stroke's move, scale and turn follow in its state (59), which
    // the receiver applies to them as this side does.
    const CPointArray& points = stroke.GetSourcePoints();
    if (points.IsEmpty())
        return {};
    const uint8_t header = StrokeForm(stroke).headerType;
    uint32_t colour = stroke.GetColour();
    // This header carries the colour without its top byte: 0x80FF0000 goes out as 0x00FF0000.
    if (header == msg::kStrokeStart49)
        colour &= 0x00FFFFFFu;
    net::SNetMsgPair6Ex start;
    start.type = header;
    // The first point travels in the header, which is why SendStroke starts its points at index 1.
    start.values = { objectId, static_cast<uint32_t>(pageId), Rounded(points[0].x), Rounded(points[0].y), colour,
        stroke.GetWidth() };
    // Only a board stroke's header tells the pen kind; in the others the byte is 0.
    start.byteValue = header == msg::kBoardStrokeStart ? static_cast<uint8_t>(stroke.GetPenKind()) : 0;
    start.lastValue = static_cast<uint32_t>(stroke.GetLayerId());
    return start.Build();
}

// Sends header, points and link, but neither state nor time stamp; SendObject and SendWholeStroke
// add those.
void CMeetingOutbox::SendStroke(const CWBStroke& stroke, uint32_t objectId, int pageId)
{
    const CPointArray& points = stroke.GetSourcePoints();
    if (points.IsEmpty())
        return; // a stroke without points has nothing to show anyone
    const SStrokeForm form = StrokeForm(stroke);
    const uint8_t pointType = form.pointType;
    const uint8_t endType = form.endType;
    Send(StrokeHeader(stroke, objectId, pageId), false);

    const size_t count = static_cast<size_t>(points.GetSize());
    // Servers below version 30000 take no batches, so each point is a message of its own, rounded
    // to whole units. A stroke of 5 points makes a header, 4 point messages and an end message
    // that repeats the fifth point.
    if (m_road.GetServerVersion() < IMeetingRoad::kBatchingServerVersion) {
        net::SNetMsgPair4 point;
        point.type = pointType;
        for (size_t i = 1; i < count; ++i) {
            point.values = { objectId, static_cast<uint32_t>(pageId), Rounded(points[static_cast<int>(i)].x),
                Rounded(points[static_cast<int>(i)].y) };
            Send(point.Build(), false);
        }
        // The list is not empty here, so the index is valid. With a single point the end message
        // repeats the one in the header.
        const POINTF& last = points[static_cast<int>(count - 1)];
        point.type = endType;
        point.values = { objectId, static_cast<uint32_t>(pageId), Rounded(last.x), Rounded(last.y) };
        // The end is the only record of this form sent with sendNow; the points before it may wait
        // for a batch.
        Send(point.Build(), true);
    } else if (count > 1) {
        std::vector<net::SNetMsg58::SPoint> rest;
        rest.reserve(count - 1);
        for (size_t i = 1; i < count; ++i)
            rest.push_back({ points[static_cast<int>(i)].x, points[static_cast<int>(i)].y });
        // FromPoints decides how many points fit in a block, and the loop moves on by the number
        // it took. If it took 100 of 250, the next block would start at index 100.
        for (size_t first = 0; first < rest.size();) {
            const auto chunk = net::SNetMsg58::FromPoints(
                objectId, static_cast<uint32_t>(pageId), rest, first, rest.size() - first, true, kBlockSizeKiB);
            // Without a block there is no count to move on by, so the loop has to end here.
            if (!chunk)
                break;
            // The lastChunk flag serves as sendNow too: earlier blocks may wait, the last one
            // leaves at once.
            Send(chunk->Build(), chunk->lastChunk);
            first += chunk->points.size();
        }
    }
    SendLinkIfAny(stroke, objectId, pageId);
}

// A freshly sent object has no link on the other side, so a blank one needs no message. A link
// removed later is told through OnObjectLinkChanged instead.
void CMeetingOutbox::SendLinkIfAny(const CWBObject& object, uint32_t objectId, int pageId)
{
    const CString link = object.GetHyperlink();
    if (!link.IsEmpty())
        SendLink(objectId, pageId, link);
}

void CMeetingOutbox::SendNewText(const CWBText& text, int pageId)
{
    Send(SObjectRecords::Text(text, msg::kText, static_cast<uint32_t>(pageId)), true);
    // A new box carries plain text only: rich text (pasted, or plain text the view turned rich
    // as it drew the box) follows in the box's state, or the others get an empty box.
    if (text.IsRichText())
        ObjectState(text, pageId);
}

// Outside a meeting it returns before any records are built, which for pictures spares cutting
// them into chunks.
void CMeetingOutbox::OnObjectAdded(const SChange&, const CWBObject& object, const CPage& page)
{
    if (!m_road.IsMeetingOpen())
        return;
    // A background's time stamp is the document's clock. The picture writer reads the bytes
    // through the picture's non-const getters; nothing of the object changes.
    const IPageDocumentLink* document = page.GetDocument();
    // The elapsed time is used for backgrounds only. A page without a document gives 0.
    SendObject(const_cast<CWBObject&>(object), &page, page.GetPageId(), object.GetObjectId(),
        document ? document->GetElapsedMs() : 0);
}

// An object brought back is sent as if it were new, under the id it had before.
void CMeetingOutbox::OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page)
{
    OnObjectAdded(change, object, page);
}

void CMeetingOutbox::OnTextBoxAdded(const SChange&, const CWBText& text, const CPage& page)
{
    if (m_road.IsMeetingOpen())
        SendNewText(text, page.GetPageId());
}

// The page has to be announced before its time stamp and size, which refer to it by id. A
// beforePageId of -1 travels as 0xFFFFFFFF.
void CMeetingOutbox::SendPageAdded(const CPage& page, int beforePageId)
{
    const auto pageId = static_cast<uint32_t>(page.GetPageId());
    net::SNetMsgPair added;
    added.type = msg::kPageAdded;
    added.values = { pageId, static_cast<uint32_t>(beforePageId) };
    Send(added.Build(), true);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    // The value 0xFFFFFFFF in the object's place makes this the time stamp of the page itself.
    stamp.values = { 0xFFFFFFFFu, pageId, static_cast<uint32_t>(page.GetPageTimeStamp()) };
    Send(stamp.Build(), false);
    net::SNetMsgPair4 size;
    size.type = msg::kPageSize;
    size.values
        = { 0, pageId, static_cast<uint32_t>(page.GetWidth(true)), static_cast<uint32_t>(page.GetHeight(true)) };
    Send(size.Build(), true);
}

void CMeetingOutbox::SendPageSize(const CPage& page)
{
    net::SNetMsgPair4 size;
    size.type = msg::kPageSize;
    size.values = { 0, static_cast<uint32_t>(page.GetPageId()), static_cast<uint32_t>(page.GetWidth(true)),
        static_cast<uint32_t>(page.GetHeight(true)) };
    Send(size.Build(), true);
}

// For messages that consist of a type and a page id; the caller picks the type and whether it can
// wait.
void CMeetingOutbox::SendPageNumber(uint8_t type, int pageId, bool sendNow)
{
    net::SNetMsgLong message;
    message.type = type;
    message.values = { static_cast<uint32_t>(pageId) };
    Send(message.Build(), sendNow);
}

// Deleting the only page goes out as a clear, so the others keep a page to show.
void CMeetingOutbox::SendPageDeleted(int pageId, bool onlyPage)
{
    SendPageNumber(onlyPage ? msg::kPageCleared : msg::kPageDeleted, pageId, true);
}

// The same record as for deleting the only page, but left to the next batch.
void CMeetingOutbox::SendPageCleared(int pageId) { SendPageNumber(msg::kPageCleared, pageId, false); }

void CMeetingOutbox::SendPageMoved(int pageId, int beforePageId)
{
    net::SNetMsgPair moved;
    moved.type = msg::kPageMoved;
    moved.values = { static_cast<uint32_t>(pageId), static_cast<uint32_t>(beforePageId) };
    Send(moved.Build(), true);
}

// The bracket messages leave at once, while the page announcements between them are queued.
// Nothing here checks that begin, announcements and end come in that order; the caller has to keep
// it.
void CMeetingOutbox::SendUploadBegin() { Send(net::BuildTypeOnly(msg::kUploadBegin), true); }

void CMeetingOutbox::SendUploadEnd() { Send(net::BuildTypeOnly(msg::kUploadEnd), true); }

// Uses the type of SendPageAdded but gives no neighbour, only the page's id. It also tells the
// page's time, which SendPageAdded does not, and all its records may wait for a batch.
void CMeetingOutbox::SendPageAnnouncement(const CPage& page)
{
    const auto pageId = static_cast<uint32_t>(page.GetPageId());
    SendPageNumber(msg::kPageAdded, page.GetPageId(), false);
    net::SNetMsgTriple time;
    time.type = msg::kPageValue;
    time.values = { 0, pageId, static_cast<uint32_t>(page.GetPageTime()) };
    Send(time.Build(), false);
    net::SNetMsgPair4 size;
    size.type = msg::kPageSize;
    size.values
        = { 0, pageId, static_cast<uint32_t>(page.GetWidth(true)), static_cast<uint32_t>(page.GetHeight(true)) };
    Send(size.Build(), false);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    stamp.values = { 0xFFFFFFFFu, pageId, static_cast<uint32_t>(page.GetPageTimeStamp()) };
    Send(stamp.Build(), false);
}

// The tick goes out twice with the same value, once among the document's times and once alone as
// the clock reference.
void CMeetingOutbox::SendSessionTimes(
    uint32_t creationTime, uint32_t meetingStart, uint32_t elapsedMs, uint32_t tickSeconds)
{
    net::SNetMsg89 times;
    times.documentTime = creationTime;
    times.meetingStart = meetingStart;
    times.elapsedMs = elapsedMs;
    times.senderTickSeconds = tickSeconds;
    Send(times.Build(), true);
    net::SNetMsgLong clock;
    clock.type = msg::kClockReference;
    clock.values = { tickSeconds };
    Send(clock.Build(), true);
}

void CMeetingOutbox::SendAnnotationRight(uint16_t userId, bool allowed)
{
    net::SNetMsgByteShort right;
    right.type = msg::kAnnotationRight;
    right.byteValue = allowed ? 1 : 0;
    right.shortValue = userId;
    Send(right.Build(), true);
}

void CMeetingOutbox::SendAnnotationLock(bool locked)
{
    net::SNetMsgByte lock;
    lock.type = msg::kAnnotationLock;
    // The byte says whether annotating is allowed, not whether it is locked, so a lock goes out as
    // 0. This matches SendAnnotationRight, where 1 also grants.
    lock.value = locked ? 0 : 1;
    Send(lock.Build(), true);
}

void CMeetingOutbox::SendDropParticipants(std::span<const uint32_t> userIds)
{
    net::SNetMsgUserIdList list;
    list.userIds.assign(userIds.begin(), userIds.end());
    Send(list.Build(), true);
}

void CMeetingOutbox::SendChat(const SChatLine& line)
{
    using Chat = net::SNetMsg88;
    Chat chat;
    chat.addressee = line.addressee;
    chat.sender = line.sender;
    // A control of -1 sets neither chat switch, 0 sets kChatDisabled and 1 sets kChatEnabled. A
    // line to several with control 1 thus carries kToSeveral and kChatEnabled.
    chat.flags = static_cast<uint8_t>((line.toSeveral ? Chat::kToSeveral : 0) | (line.priority ? Chat::kPriority : 0)
        | (line.control == 0 ? Chat::kChatDisabled : 0) | (line.control > 0 ? Chat::kChatEnabled : 0));
    chat.time = line.time;
    // A line that switches the chat carries no text, even if the caller filled it in.
    chat.text = line.control < 0 ? line.text : std::u16string();
    Send(chat.Build(), true);
}

void CMeetingOutbox::SendSyncPage(int syncPageId, int currentPageId)
{
    net::SNetMsgPair sync;
    sync.type = msg::kSyncPage;
    sync.values = { static_cast<uint32_t>(syncPageId), static_cast<uint32_t>(currentPageId) };
    Send(sync.Build(), true);
}

void CMeetingOutbox::SendPresenterPage()
{
    net::SNetMsgByte request;
    request.type = msg::kPresenterPage;
    request.value = 0;
    Send(request.Build(), true);
}

void CMeetingOutbox::SendParticipantPointer(uint16_t userId, int pageId, int kind, uint32_t colour, int x, int y)
{
    // The position travels in 16 bits, 0xFFFF meaning hidden; a pointer beyond them stops at
    // the edge rather than wrapping round to the other side of the page.
    const auto coordinate = [](int value) {
        // The test for -1 must come before the clamp, which would turn it into 0, a visible
        // position. So -1 gives 0xFFFF, -5 gives 0 and 70000 gives 65534.
        return value == -1 ? uint16_t { 0xFFFF } : static_cast<uint16_t>(std::clamp(value, 0, 0xFFFE));
    };
    net::SNetMsg147 pointer;
    pointer.userId = userId;
    pointer.currentPageId = static_cast<uint32_t>(pageId);
    // A hidden pointer's kind of -1 becomes 0xFFFF in this cast, the same value as a hidden
    // coordinate.
    pointer.pointerKind = static_cast<uint16_t>(kind);
    pointer.colour = colour & 0xFFFFFF;
    pointer.x = coordinate(x);
    pointer.y = coordinate(y);
    Send(pointer.Build(), true);
}

// The step's number is itself the message type, so a new step needs a matching message and a line
// in the check at the top.
void CMeetingOutbox::SendReplayStep(EReplayStep step, int pageId) { SendPageNumber(step, pageId, true); }

void CMeetingOutbox::SendReplayPosition(int pageId, int position)
{
    net::SNetMsgPair record;
    record.type = msg::kReplayPosition;
    record.values = { static_cast<uint32_t>(pageId), static_cast<uint32_t>(position) };
    Send(record.Build(), true);
}
