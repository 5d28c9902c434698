// CMeetingOutbox: the changes of the object model, as meeting messages.

#include "capture/outbox/MeetingOutbox.h"
#include "capture/outbox/ObjectRecords.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBStroke.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/base/String.h"

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

// The model's layer change bits go out as the message's flags unchanged. The two enumerations
// are compared as plain numbers.
static constexpr bool SameBit(unsigned change, unsigned flag) { return change == flag; }
// OnLayerChanged copies its bits into the message with a plain cast, so a value changed on one
// side alone must stop the build here. Otherwise a rename, say, could reach the others as a lock
// change.
static_assert(SameBit(IModelChangeListener::kLayerLocked, net::SNetMsgLayerName::kLockState)
    && SameBit(IModelChangeListener::kLayerVisibility, net::SNetMsgLayerName::kVisibility)
    && SameBit(IModelChangeListener::kLayerName, net::SNetMsgLayerName::kName)
    && SameBit(IModelChangeListener::kLayerActive, net::SNetMsgLayerName::kMakeActive));

// Hands one built record to the road. An empty vector means there is nothing to say, as
// StrokeHeader returns for a stroke without points, and it is dropped so that the road gets no
// packet without a type byte.
void CMeetingOutbox::Send(const std::vector<uint8_t>& message, bool sendNow)
{
    if (!message.empty())
        m_road.SendPacket(message.data(), static_cast<int>(message.size()), sendNow);
}

// The result is that of SObjectRecords::State, passed through unchanged for the model to act on.
bool CMeetingOutbox::OnObjectStateChanged(const SChange&, const CWBObject& object, int pageId)
{
    return ObjectState(object, pageId);
}

// An object's state may take several messages. They go out in the order State put them in the
// list, each with sendNow, and the flag State returned goes back to the caller. The senders of
// whole objects call this too, after the content, and ignore the result.
bool CMeetingOutbox::ObjectState(const CWBObject& object, int pageId)
{
    std::vector<std::vector<uint8_t>> messages;
    const bool whole = SObjectRecords::State(object, pageId, messages);
    for (const auto& message : messages)
        Send(message, true);
    return whole;
}

// All deleted objects of the call share one message. Only their ids travel; the layer in each
// SObjectRef is left out.
void CMeetingOutbox::OnObjectsDeleted(const SChange&, int pageId, std::span<const SObjectRef> objects)
{
    net::SNetMsgObjectsDeleted message;
    message.pageId = static_cast<uint32_t>(pageId);
    for (const SObjectRef& object : objects)
        message.objectIds.push_back(object.id);
    Send(message.Build(), false);
}

// The same record as PlaceOnLayer builds, but with the neighbour chosen by the model. A lowerId of
// -1 becomes 0xFFFFFFFF in the cast, the value PlaceOnLayer uses for an object with nothing below
// it.
void CMeetingOutbox::OnObjectOrderChanged(const SChange&, const CWBObject& object, int pageId, int32_t lowerId)
{
    net::SNetMsg63 message;
    message.pageId = static_cast<uint32_t>(pageId);
    message.lowerObjectId = static_cast<uint32_t>(lowerId);
    message.count = 1;
    message.objectId = object.GetObjectId();
    Send(message.Build(), false);
}

void CMeetingOutbox::OnStrokePenChanged(const SChange&, const CWBStroke& stroke, const CPage& page)
{
    // No message tells a stroke's width or colour: the others drop theirs and take this one whole.
    const SObjectRef gone { stroke.GetObjectId(), stroke.GetLayerId() };
    // The deletion has to go first, because the stroke comes back under the same id. In the other
    // order the others would drop the stroke they had just been given.
    OnObjectsDeleted(SChange::Of(stroke), page.GetPageId(), { &gone, 1 });
    SendWholeStroke(stroke, page.GetPageId());
}

// A message goes out in every case, also with a blank link, so a link that was removed is told as
// well. SendLinkIfAny is the caller that skips blank ones.
void CMeetingOutbox::SendLink(uint32_t objectId, int pageId, const CString& link)
{
    net::SNetMsg149 message;
    message.objectId = objectId;
    message.pageId = static_cast<uint32_t>(pageId);
    // A link to a local file means nothing on another computer.
    if (!IsFileUrl(link))
        message.link = link.str();
    Send(message.Build(), false);
}

void CMeetingOutbox::OnObjectLinkChanged(const SChange&, const CWBObject& object, int pageId, const CString& link)
{
    SendLink(object.GetObjectId(), pageId, link);
}

void CMeetingOutbox::OnGroupParentChanged(const SChange&, int pageId, int32_t groupId, int32_t parentId)
{
    net::SNetMsgPair4 message;
    message.type = msg::kPageValuePair;
    // The ids are signed in the model and unsigned in the record: a parentId of -1 travels as
    // 0xFFFFFFFF.
    message.values
        = { 0, static_cast<uint32_t>(pageId), static_cast<uint32_t>(groupId), static_cast<uint32_t>(parentId) };
    Send(message.Build(), false);
}

// Sends the member list it is given in one message, in the order of the span and by id only.
void CMeetingOutbox::OnGroupMembersChanged(
    const SChange&, int pageId, int32_t groupId, std::span<const SObjectRef> members)
{
    net::SNetMsg153 message;
    message.pageId = static_cast<uint32_t>(pageId);
    message.groupId = static_cast<uint32_t>(groupId);
    for (const SObjectRef& member : members)
        message.items.push_back(member.id);
    Send(message.Build(), false);
}

// Groups have no link message of their own: the group's id takes the place of the object id in the
// one for objects.
void CMeetingOutbox::OnGroupLinkChanged(const SChange&, int pageId, int32_t groupId, const CString& link)
{
    SendLink(static_cast<uint32_t>(groupId), pageId, link);
}

// The settings are read from the page, so the layer must already be in its list. An id that is not
// found there sends nothing.
void CMeetingOutbox::OnLayerAdded(const SChange&, const CPage& page, int layerId)
{
    const SLayerInfo* layer = page.GetLayers().FindLayer(layerId);
    if (!layer)
        return;
    net::SNetMsgLayerInfo message;
    message.pageId = static_cast<uint32_t>(page.GetPageId());
    message.layerId = static_cast<uint32_t>(layerId);
    message.owner = layer->owner;
    message.locked = layer->locked ? 1 : 0;
    message.visible = layer->visible ? 1 : 0;
    message.extraValue = layer->extraValue;
    message.name = layer->name.str();
    Send(message.Build(), false);
}

void CMeetingOutbox::OnLayerChanged(const SChange&, const CPage& page, int layerId, unsigned what)
{
    const SLayerInfo* layer = page.GetLayers().FindLayer(layerId);
    if (!layer)
        return;
    net::SNetMsgLayerName message;
    message.pageId = static_cast<uint32_t>(page.GetPageId());
    message.layerId = static_cast<uint32_t>(layerId);
    message.flags = static_cast<uint16_t>(what);
    // Lock and visibility are filled in whatever has changed, but the name only with its own bit.
    // When only the visibility changes, the present lock state travels too, its bit stays clear in
    // flags and the name stays blank.
    message.locked = layer->locked ? 1 : 0;
    message.visible = layer->visible ? 1 : 0;
    if (what & kLayerName)
        message.name = layer->name.str();
    Send(message.Build(), false);
}

// Needs only the ids and looks nothing up, so it also works once the layer has left the page.
void CMeetingOutbox::OnLayerDeleted(const SChange&, int pageId, int layerId)
{
    net::SNetMsgTriple message;
    message.type = msg::kLayerDeleted;
    message.values = { 0, static_cast<uint32_t>(pageId), static_cast<uint32_t>(layerId) };
    Send(message.Build(), false);
}

void CMeetingOutbox::OnLayerMoved(const SChange&, const CPage& page, int layerId)
{
    net::SNetMsgPair4 message;
    message.type = msg::kLayerMoved;
    // The new place is told as the id of the layer before it, read from the page at this moment.
    // The move must therefore be done in the model before this is called.
    message.values = { 0, static_cast<uint32_t>(page.GetPageId()), static_cast<uint32_t>(layerId),
        static_cast<uint32_t>(page.GetLayers().GetPreviousId(layerId)) };
    Send(message.Build(), false);
}

void CMeetingOutbox::OnUndoBatch(const SChange&, int pageId, int code)
{
    net::SNetMsg83 marker;
    marker.pageId = static_cast<uint32_t>(pageId);
    // Only the low 8 bits of the code fit in the message.
    marker.value = static_cast<uint8_t>(code);
    Send(marker.Build(), false);
}

void CMeetingOutbox::OnMarkerSettingsChanged(const SChange&, int pageId, const SMarkerSettings& settings)
{
    net::SNetMsg91 message;
    message.pageId = static_cast<uint32_t>(pageId);
    message.applyColours = settings.coloursSet ? 1 : 0;
    message.applyWidths = settings.widthsSet ? 1 : 0;
    // All four entries travel even when neither settings flag is set; applyColours and applyWidths
    // tell which half counts. Widths are cut to 16 bits.
    for (size_t i = 0; i < 4; ++i)
        message.entries[i] = { static_cast<uint16_t>(settings.widths[i]), settings.colours[i] };
    Send(message.Build(), false);
}
