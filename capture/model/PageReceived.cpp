// CPage: changes that the other participants of a meeting send. Every message is outside
// input: it is parsed with bounds checks, and a message that names an object, page or group
// that is not here changes nothing.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URChangeObjectAction.h"
#include "capture/model/URChangeZOrderAction.h"
#include "capture/model/UndoRedoManager.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <cstring>
#include <span>

namespace net = kavro::meetings;

namespace {

std::span<const uint8_t> Bytes(const uint8_t* message, size_t length)
{
    return message ? std::span<const uint8_t>(message, length) : std::span<const uint8_t>();
}

} // namespace

bool CPage::ApplyReceivedChange(const uint8_t* message, size_t length)
{
    if (!message || length == 0)
        return false;
    switch (message[0]) {
    case net::msg::kObjectsDeleted:
        return ApplyObjectsDeletedMessage(message, length);
    case net::msg::kObjectProps:
        return ApplyObjectPropsMessage(message, length);
    case net::msg::kObjectEdit62:
        return ApplyPictureChangeMessage(message, length);
    case net::msg::kObjectEdit63:
        return ApplyObjectOrderMessage(message, length);
    case net::msg::kObjectTime: {
        const auto record = net::SNetMsgTriple::Parse(Bytes(message, length));
        if (!record || static_cast<int32_t>(record->values[1]) != m_pageId)
            return false;
        return SetObjectStateById(record->values[0], static_cast<int32_t>(record->values[2])) != nullptr;
    }
    case net::msg::kObjectEdit60:
    case net::msg::kObjectEdit61:
        return ApplyPictureChunk(message, length);
    case net::msg::kFileChunk64:
    case net::msg::kFileChunk65:
        return ApplyBackgroundChunk(message, length);
    case net::msg::kPictureProps:
        return ApplyBackgroundSettingsMessage(message, length);
    case net::msg::kObjectLink:
        return ApplyObjectLinkMessage(message, length);
    case net::msg::kPageValuePair:
        return ApplyGroupPacket(message, length, false);
    case net::msg::kObjectList:
        return ApplyGroupAssignment(message, length);
    default:
        return false;
    }
}

bool CPage::ApplyObjectsDeletedMessage(const uint8_t* message, size_t length)
{
    const auto record = net::SNetMsgObjectsDeleted::Parse(Bytes(message, length));
    if (!record || static_cast<int32_t>(record->pageId) != m_pageId)
        return false;
    // Objects of the private layer are never shared, so no peer may delete them.
    std::vector<uint32_t> ids;
    for (uint32_t id : record->objectIds) {
        const CWBObject* object = FindObjectById(id);
        if (object && object->GetLayerId() != CLayerList::kPrivateLayer)
            ids.push_back(id);
    }
    if (ids.empty())
        return false;
    // Deleted through the history: undo actions that still name the objects keep them alive.
    DeleteObjects(static_cast<int>(ids.size()), ids.data(), true);
    return true;
}

bool CPage::ApplyPictureChangeMessage(const uint8_t* message, size_t length)
{
    const auto record = net::SNetMsg62::Parse(Bytes(message, length));
    if (!record || static_cast<int32_t>(record->part.pageId) != m_pageId)
        return false;
    CWBObject* object = FindObjectById(record->part.objectId);
    if (!object || object->GetLayerId() == CLayerList::kPrivateLayer)
        return false;
    const int32_t type = object->GetType();
    if (type != CWBObject::kTypeImage && type != CWBObject::kTypeFlash)
        return false;
    const auto& v = record->part.rect; // left, right, top, bottom
    const RECT rect { static_cast<int16_t>(v[0]), static_cast<int16_t>(v[2]), static_cast<int16_t>(v[1]),
        static_cast<int16_t>(v[3]) };
    // A turned-over rectangle is no placement any peer makes.
    if (rect.right < rect.left || rect.bottom < rect.top)
        return false;
    std::unique_ptr<SWBObjectProps> before;
    if (!IsUndoReplaying())
        before.reset(object->CreateProps());
    InvalidateObject(object, -1, -1, true, false);
    object->SetPlacement(POINT { rect.left, rect.top }, rect, static_cast<int32_t>(record->part.angle));
    InvalidateObject(object, -1, -1, true, false);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeObjectAction>(
            this, object, std::move(before), std::unique_ptr<SWBObjectProps>(object->CreateProps())));
    return true;
}

bool CPage::ApplyObjectOrderMessage(const uint8_t* message, size_t length)
{
    const auto record = net::SNetMsg63::Parse(Bytes(message, length));
    if (!record || static_cast<int32_t>(record->pageId) != m_pageId)
        return false;
    const INT_PTR index = m_objects.FindIndexById(record->objectId);
    if (index < 0)
        return false;
    CWBObject* object = m_objects.GetAt(index);
    if (object->GetLayerId() == CLayerList::kPrivateLayer || object->GetType() == CWBObject::kTypeBackground)
        return false;
    const int32_t lowerId = static_cast<int32_t>(record->lowerObjectId);
    INT_PTR target;
    if (lowerId == -1) {
        target = GetBackground() ? 1 : 0;
    } else {
        const INT_PTR lower = m_objects.FindIndexById(record->lowerObjectId);
        if (lower < 0 || lower == index)
            return false;
        // Directly above the neighbour, counted after the object left its place.
        target = lower < index ? lower + 1 : lower;
    }
    const int32_t aboveBefore = AboveIdOf(index);
    m_objects.RemoveAt(index);
    target = std::min<INT_PTR>(target, m_objects.GetSize());
    m_objects.InsertAt(target, object);
    InvalidateObject(object, -1, -1, false, false);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeZOrderAction>(this, object, aboveBefore, AboveIdOf(target)));
    return true;
}

bool CPage::ApplyObjectPropsMessage(const uint8_t* message, size_t length)
{
    if (!message || length < net::SNetMsg59::kHeaderSize || length > net::SNetMsg59::kMaxLength)
        return false;
    std::vector<uint8_t> copy(message, message + length);
    net::SNetMsg59::ToHost(copy.data(), copy.size());
    uint32_t objectId;
    uint32_t pageId;
    std::memcpy(&objectId, copy.data() + 1, sizeof objectId);
    std::memcpy(&pageId, copy.data() + 5, sizeof pageId);
    if (static_cast<int32_t>(pageId) != m_pageId)
        return false;
    CWBObject* object = FindObjectById(objectId);
    if (!object)
        return false;
    InvalidateObject(object, -1, -1, true, false);
    if (!object->ApplyTaggedProps(copy.data(), static_cast<int>(copy.size())))
        return false;
    if (object->IsText())
        FlushRedraw(true, false);
    else
        InvalidateObject(object, -1, -1, false, false);
    return true;
}

CWBObject* CPage::SetObjectStateById(uint32_t id, int32_t value)
{
    CWBObject* object = FindObjectById(id);
    if (object)
        object->SetTimeStamp(value);
    return object;
}

bool CPage::ApplyObjectLinkMessage(const uint8_t* message, size_t length)
{
    const auto record = net::SNetMsg149::Parse(Bytes(message, length));
    if (!record || static_cast<int32_t>(record->pageId) != m_pageId)
        return false;
    if (CWBObject* object = FindObjectById(record->objectId))
        return SetObjectHyperlink(object, CString(record->link), true);
    const auto group = static_cast<int32_t>(record->objectId);
    if (group == 0 || !m_groupMap->IsGroup(group))
        return false;
    SetGroupHyperlink(group, CString(record->link), true);
    return true;
}
