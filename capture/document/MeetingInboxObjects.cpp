// CMeetingInbox: what the other participants' objects do to the pages: strokes as they are drawn,
// shapes, text boxes, and the changes a page applies itself.

#include "capture/document/MeetingInbox.h"

#include "capture/document/DocumentHints.h"
#include "capture/document/InboxDocument.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/PacketQueue.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <memory>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// The top byte 0x99 is 153 of 255, or 60 percent. It replaces whatever top byte a received
// highlighter colour carries, so 0x12FFFF00 becomes 0x99FFFF00.
constexpr uint32_t kReceivedHighlighterAlpha = 0x99000000u;

} // namespace

// Opens a stroke with its first point; the points and the end arrive in later messages that find
// it by object id and page id. The result is true only when a stroke was begun or taken up again,
// and an unknown page or a record that does not parse leaves everything as it was.
bool CMeetingInbox::ApplyStrokeStart(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsgPair6Ex::Parse(message);
    if (!record)
        return false;
    const uint8_t type = record->type;
    const uint32_t objectId = record->values[0];
    const int32_t pageId = static_cast<int32_t>(record->values[1]);
    const int32_t layerId = static_cast<int32_t>(record->lastValue);
    CPage* page = m_doc.GetPageById(pageId);
    if (!page)
        return false;
    // The record holds unsigned 32-bit values, and the cast brings negative coordinates back:
    // 0xFFFFFFF6 becomes -10.
    const int x = static_cast<int32_t>(record->values[2]);
    const int y = static_cast<int32_t>(record->values[3]);
    const SWBPoint first { x, y, static_cast<float>(x), static_cast<float>(y) };
    const uint32_t colour = record->values[4];
    const uint32_t width = record->values[5];
    // A retold stroke is tried before anything new is built. Were a new object made first, the
    // deleted stroke that this side's history holds would stay apart from the ink now arriving.
    if (ApplyRetoldStroke(*page, *record, first))
        return true;
    // An id already in use on the page is refused, so a start that arrives twice neither restarts
    // the stroke nor puts a second object under the same id.
    if (page->FindObjectById(objectId))
        return false;
    // Every early return lies above this point, so the object made below always reaches
    // StartStroke, which is handed the bare pointer; nothing here deletes it.
    CWBStroke* stroke = nullptr;
    if (type == msg::kStrokeStart)
        stroke = new CWBMouseStroke(objectId, width, colour, first);
    else if (type == msg::kStrokeStart48)
        stroke = new CWBEraserStroke(objectId, width, first);
    else if (type == msg::kStrokeStart49)
        stroke = new CWBMouseStroke(objectId, width, (colour & 0x00FFFFFFu) | kReceivedHighlighterAlpha, first);
    else
        stroke = new CWBBoardStroke(objectId, width, colour, x, y, record->byteValue);
    // Layer and time are set before the page gets the stroke, so it is complete when StartStroke
    // may draw it. The time is this document's own elapsed time, since none is taken from the
    // message.
    stroke->SetLayerId(layerId);
    stroke->SetTimeStamp(static_cast<int32_t>(m_doc.GetElapsedMs()));
    page->StartStroke(stroke, first, drawNow);
    m_doc.UpdateAllViews(CPage::kHintObjectReceived, pageId);
    return true;
}

// Looks for a deleted stroke of a kind that fits the message type and, if the page gives one back,
// resets it to the new width, colour, layer and first point. On false nothing has been changed
// here, and ApplyStrokeStart goes on to build a new stroke.
bool CMeetingInbox::ApplyRetoldStroke(CPage& page, const net::SNetMsgPair6Ex& record, const SWBPoint& first)
{
    // A stroke told whole again was deleted by its sender just before: the deleted stroke takes
    // the new ink in its place, so that this side's history, which holds it, still acts on it.
    // It may be one this side drew (its id is then this side's).
    const uint32_t objectId = record.values[0];
    const uint8_t type = record.type;
    CWBStroke* stroke = nullptr;
    if (type == msg::kStrokeStart)
        stroke = page.ReturnRetoldStroke(objectId, { CWBObject::kTypeMouseStroke });
    else if (type == msg::kStrokeStart48)
        stroke = page.ReturnRetoldStroke(objectId, { CWBObject::kTypeEraserStroke });
    else if (type == msg::kStrokeStart49)
        stroke = page.ReturnRetoldStroke(objectId, { CWBObject::kTypeMouseStroke, CWBObject::kTypeHighlightStroke });
    else
        stroke = page.ReturnRetoldStroke(objectId, { CWBObject::kTypeBoardStroke });
    if (!stroke)
        return false;
    const uint32_t colour = record.values[4];
    stroke->SetWidth(record.values[5]);
    // The same colour rule as for a new stroke: a highlighter gets the fixed top byte, and an
    // eraser is left without a colour from the message.
    if (type == msg::kStrokeStart49)
        stroke->SetColour((colour & 0x00FFFFFFu) | kReceivedHighlighterAlpha);
    else if (type != msg::kStrokeStart48)
        stroke->SetColour(colour);
    if (type == msg::kBoardStrokeStart)
        stroke->SetPenKind(record.byteValue);
    stroke->SetLayerId(static_cast<int32_t>(record.lastValue));
    stroke->StartAgainAt(first);
    // Tells the guard that this id is being told again. The note lasts until EndRetold, which the
    // last chunk of points or the stroke's end message calls, so a new way of ending a stroke must
    // call it too.
    m_guard.NoteRetold(objectId);
    stroke->SetTimeStamp(static_cast<int32_t>(m_doc.GetElapsedMs()));
    // This path does not go through StartStroke, so the area of the renewed stroke is marked for
    // redrawing here, after its width and first point are set.
    page.InvalidateRect(stroke->GetDrawnExtent(), false, false);
    m_doc.UpdateAllViews(CPage::kHintObjectReceived, page.GetPageId());
    return true;
}

// A new shape is built whole from the record, while any other type handled here changes a shape
// that already exists. Both start from the same converted properties, and the page is looked up
// before either.
bool CMeetingInbox::ApplyShape(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsg16::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->pageId));
    if (!page)
        return false;
    const SWBShapeObjectProps received = SReceivedRecords::Shape(*record);
    if (record->type == msg::kShapeNew) {
        // A second message for a shape that exists is dropped instead of overwriting it; changes
        // have to come as the other type.
        if (page->FindObjectById(record->objectId))
            return false;
        // The constructor takes only anchor and style, so ApplyProps has to follow for the end
        // points, rectangle and angle. The page receives the shape last, with layer and time
        // already set.
        auto* shape = new CWBShape(record->objectId, received.anchor.x, received.anchor.y, received.style);
        shape->ApplyProps(received);
        shape->SetLayerId(static_cast<int32_t>(record->layerId));
        shape->SetTimeStamp(static_cast<int32_t>(m_doc.GetElapsedMs()));
        page->AddReceivedObject(shape, drawNow);
    } else {
        // The cast gives null both for an unknown id and for an object that is no shape, so a
        // change addressed to a text box, for example, ends here.
        auto* shape = dynamic_cast<CWBShape*>(page->FindObjectById(record->objectId));
        if (!shape)
            return false;
        // The style, the end points and the angle change; the rest of the shape stays.
        SWBShapeObjectProps changed;
        // The current properties are read first and then partly overwritten. Passing on the
        // received ones alone would reset whatever the message does not carry.
        shape->GetObjectProps(changed);
        changed.style = received.style;
        changed.x1 = received.x1;
        changed.y1 = received.y1;
        changed.x2 = received.x2;
        changed.y2 = received.y2;
        changed.rect = received.rect;
        changed.anchor = received.anchor;
        changed.angle = received.angle;
        page->ApplyReceivedState(shape, changed);
    }
    m_doc.SetModifiedFlag(true);
    m_doc.UpdateAllViews(CPage::kHintObjectReceived, page->GetPageId());
    return true;
}

// Opens a new text box or changes an existing one, depending on the type. The record is converted
// before the page is looked up, and a message without a layer id puts a new box on layer 0.
bool CMeetingInbox::ApplyText(std::span<const uint8_t> message, bool drawNow)
{
    const auto received = SReceivedRecords::Text(message);
    if (!received)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(received->pageId));
    const int32_t layerId = received->layerId ? static_cast<int32_t>(*received->layerId) : 0;
    if (!page)
        return false;
    const SWBTextObjectProps& props = received->props;
    if (received->type == msg::kText) {
        if (page->FindObjectById(received->objectId))
            return false;
        // One character or none is the empty text a box is opened with.
        const CString text = props.text.GetLength() <= 1 ? CString() : props.text;
        auto* object = new CWBText(received->objectId, props.anchor.x, props.anchor.y, props.rect.left, props.rect.top,
            props.rect.right, props.rect.bottom, text, props.textColour, CWBText::kNoColour, CWBText::kNoColour,
            props.font, 0);
        object->SetLayerId(layerId);
        object->SetTimeStamp(static_cast<int32_t>(m_doc.GetElapsedMs()));
        page->AddReceivedObject(object, drawNow);
    } else {
        auto* object = dynamic_cast<CWBText*>(page->FindObjectById(received->objectId));
        if (!object)
            return false;
        // Font, text colour and geometry change. Rich text arrives in the tagged message that
        // follows, so an empty text here keeps the box's own.
        std::unique_ptr<SWBObjectProps> current(object->CreateProps());
        auto* changed = dynamic_cast<SWBTextObjectProps*>(current.get());
        if (!changed)
            return false;
        changed->anchor = props.anchor;
        changed->rect = props.rect;
        changed->font = props.font;
        changed->textColour = props.textColour;
        if (!props.text.IsEmpty())
            changed->text = props.text;
        // The layout copied from the box belongs to its former font, rectangle and text, so it
        // must not travel on with the new ones.
        changed->layout.reset();
        page->ApplyReceivedState(object, *changed);
    }
    m_doc.UpdateAllViews(CPage::kHintObjectReceived, page->GetPageId());
    return true;
}

// Takes a whole chunk of points for one stroke. The chunk marked as last also ends the stroke, so
// no separate end message is needed for it.
bool CMeetingInbox::ApplyStrokePoints(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsg58::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->pageId));
    if (!page)
        return false;
    CPointArray points;
    points.Reserve(static_cast<int>(record->points.size()));
    for (const auto& [x, y] : record->points)
        points.Add(static_cast<float>(x), static_cast<float>(y));
    // A last chunk may hold no points and serve only as the end mark, so the append is skipped but
    // the end below still runs.
    if (!points.IsEmpty())
        page->AppendStrokePoints(record->objectId, points, drawNow);
    // The end comes after the append, since the chunk's own points still belong to the stroke
    // being finished.
    if (record->lastChunk) {
        m_guard.EndRetold(record->objectId);
        page->DrawReceivedStrokeEnd(record->objectId, drawNow);
        m_doc.UpdateAllViews(SDocumentHints::kHintStrokeEnded, page->GetPageId());
    }
    return true;
}

// Finishes a stroke whose points have already been applied. It answers false because the end adds
// no content: the points before it have already reported the change.
bool CMeetingInbox::ApplyStrokeEnd(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1]));
    if (!page)
        return false;
    m_guard.EndRetold(record->values[0]);
    page->DrawReceivedStrokeEnd(record->values[0], drawNow);
    m_doc.UpdateAllViews(SDocumentHints::kHintStrokeEnded, page->GetPageId());
    return false;
}

CPage* CMeetingInbox::AddressedPage(std::span<const uint8_t> message) const
{
    // The page is found first; the page's change checks the whole record itself.
    const auto address = net::SNetPageAddress::Parse(message);
    if (!address)
        return nullptr;
    return m_doc.GetPageById(static_cast<int32_t>(address->pageId));
}

// Picks the page function by type byte from the table and looks for the page only if there is one.
// The emptiness test must come first, as the type is the message's first byte.
bool CMeetingInbox::ApplyPageChange(std::span<const uint8_t> message, bool)
{
    const auto handler = message.empty() ? nullptr : Table()[message[0]].onPage;
    CPage* page = handler ? AddressedPage(message) : nullptr;
    return page && handler(*page, message);
}

// Picture chunks have a handler of their own because they need the document's picture services as
// well as the page, which a PageHandler has no argument for.
bool CMeetingInbox::ApplyPictureChunk(std::span<const uint8_t> message, bool)
{
    CPage* page = AddressedPage(message);
    return page && SReceivedRecords::ApplyPictureChunk(*page, message, m_doc.ReceivedPictures());
}

// Adds a single point that was not merged with others. values[0] is the stroke, values[1] the
// page, and the last two are the coordinates.
bool CMeetingInbox::ApplyStrokePoint(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1]));
    if (!page)
        return false;
    CPointArray points;
    // The step through int32_t matters: converted straight to float, the unsigned form of -10
    // would become about 4294967296.
    points.Add(static_cast<float>(static_cast<int32_t>(record->values[2])),
        static_cast<float>(static_cast<int32_t>(record->values[3])));
    page->AppendStrokePoints(record->values[0], points, drawNow);
    return true;
}

// Collects the points of one stroke that wait in the batch and appends them in one call, in
// arrival order. Each point taken leaves the queue, so the pump does not apply it again;
// everything passed over stays for its own turn.
void CMeetingInbox::MergeStrokePoints(CPacketQueue& queue, size_t position, size_t batchEnd, bool drawNow)
{
    // The message is parsed while it is still in the queue. It is then removed even if it does not
    // parse or its page is unknown, so it cannot come up a second time.
    const auto record = net::SNetMsgPair4::Parse(queue.Span(position));
    queue.Remove(position);
    if (!record)
        return;
    // A pen stroke's points are looked for among its points and its end, a board stroke's among
    // its messages.
    const ETrait family = Is(record->type, kPenStroke) ? kPenStroke : kBoardStroke;
    const uint32_t objectId = record->values[0];
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1]));
    if (!page)
        return;
    CPointArray points;
    points.Add(static_cast<float>(static_cast<int32_t>(record->values[2])),
        static_cast<float>(static_cast<int32_t>(record->values[3])));
    const size_t live = queue.Size();
    const size_t largeBacklog = family == kPenStroke ? 100 : 50;
    // With at most 100 pen messages or 50 board messages waiting, up to 5 further points are
    // joined, which keeps the drawing steady. Beyond that the limit is the queue's whole size: 101
    // left for a pen stroke allow 101 more points, 100 allow only 5.
    int budget = live > largeBacklog ? static_cast<int>(live) : 5;
    for (size_t i = position + 1; i < batchEnd && budget > 0; ++i) {
        std::span<uint8_t> next = queue.Span(i);
        // Removing an entry does not shift the others: its position stays and yields an empty
        // span. The index can therefore simply move on after a removal.
        if (next.empty())
            continue;
        const uint16_t traits = Table()[next[0]].traits;
        // Points behind a change of rights are judged after it, with their own message.
        if (traits & kRightsChange)
            break;
        if (!(traits & family))
            continue;
        const auto other = net::SNetMsgPair4::Parse(next);
        // Points of other people's strokes may lie in between; they are skipped and use up none of
        // the budget.
        if (!other || other->values[0] != objectId)
            continue;
        // The id has been compared already, so only this stroke's own end stops the search. It
        // stays in the queue and is applied after the points gathered here.
        if (traits & kStrokeEnd)
            break;
        // A board stroke's start belongs to the family too but is no point, so it is left in
        // place.
        if (!(traits & kStrokePoint))
            continue;
        points.Add(static_cast<float>(static_cast<int32_t>(other->values[2])),
            static_cast<float>(static_cast<int32_t>(other->values[3])));
        queue.Remove(i);
        --budget;
    }
    page->AppendStrokePoints(objectId, points, drawNow);
}
