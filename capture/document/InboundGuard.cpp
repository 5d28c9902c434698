/*
 * Judges a received record in two stages, first by privacy and then by rights. Admits reads layers
 * and ids straight from the message bytes, and one hit on the private layer refuses the whole
 * record, even while an archive is read. The rights stage then asks the participants about the
 * maker in each id, or whether anyone else may annotate. Retold strokes, remembered between calls,
 * move an id from the first question to the second.
 */
#include "capture/document/InboundGuard.h"

#include "capture/document/InboxMeeting.h"
#include "capture/document/InboxPeople.h"
#include "capture/document/MeetingParticipants.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "common/meetingrecords/NetObjectIds.h"

using kavro::meetings::SNetObjectIds;

bool CInboundGuard::Admits(ERule rule, std::span<const uint8_t> message, const CPage* page) const
{
    if (rule == ERule::kNone)
        return true;
    for (uint32_t layer : SNetObjectIds::LayersOf(message))
        if (static_cast<int32_t>(layer) == CLayerList::kPrivateLayer)
            return false;
    bool admitted = true;
    // Without a page the ids cannot be looked up, so only the layer check above guards privacy.
    if (page)
        SNetObjectIds::ForEach(message, [&](uint32_t id) { admitted = admitted && !LiesOnPrivateLayer(*page, id); });
    if (!admitted)
        return false;
    // Who may change a layer is the layers' own rule; an archive's server passed what it holds.
    if (rule == ERule::kLayers || m_meeting.IsReadingArchive())
        return true;
    if (rule == ERule::kChanges)
        return SomeoneElseMayAnnotate();
    SNetObjectIds::ForEach(message, [&](uint32_t id) {
        if (IsRetold(id) || (page && page->AwaitsRetoldStroke(id)))
            admitted = admitted && SomeoneElseMayAnnotate();
        else
            admitted = admitted && MakerMayAnnotate(id);
    });
    return admitted;
}

bool CInboundGuard::LiesOnPrivateLayer(const CPage& page, uint32_t id)
{
    if (const CWBObject* object = page.FindObjectById(id))
        return object->GetLayerId() == CLayerList::kPrivateLayer;
    // An id that is neither an object nor a group here counts as not private.
    const auto group = static_cast<int32_t>(id);
    return page.GetGroupMap().IsGroup(group) && page.GetGroupLayers(group).IsPrivateOnly();
}

bool CInboundGuard::MakerMayAnnotate(uint32_t objectId) const
{
    // This side's own work comes back only as an echo.
    const CMeetingParticipants& people = m_people.Participants();
    const uint16_t maker = SNetObjectIds::MakerOf(objectId);
    return maker != people.OwnId() && people.MayAnnotate(maker);
}

bool CInboundGuard::SomeoneElseMayAnnotate() const { return m_people.Participants().OthersMayAnnotate(); }
