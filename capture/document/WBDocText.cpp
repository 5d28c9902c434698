// CWBDoc: text boxes that the page view's in-place editor makes and changes, and the text boxes
// other participants send (messages 46 and 57; their rich text follows as tagged items, which
// the page applies).

#include "capture/document/WBDoc.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/URChangeObjectAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBText.h"
#include "capture/outbox/MeetingOutbox.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <memory>

namespace msg = kavro::meetings::msg;

namespace {

constexpr int32_t kTextPrivateLayer = CLayerList::kPrivateLayer;

uint16_t TextCreatorOf(uint32_t objectId) { return static_cast<uint16_t>(objectId >> 16); }

} // namespace

CWBText* CWBDoc::AddTextObject(const STextEditResult& text)
{
    CPage* page = GetCurrentPage();
    if (!page || page->IsCurrentLayerBlocked(true, true))
        return nullptr;
    const CRect& r = text.rect;
    auto* object = new CWBText(NewObjectId(), r.left, r.top, r.left, r.top, r.right, r.bottom, text.text,
        text.textColour, text.fillColour, text.borderColour, text.font, 0);
    object->SetLayerId(page->GetActiveLayerId());
    object->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    object->SetRevision(CWBText::kCurrentRevisionMajor, CWBText::kCurrentRevisionMinor);
    page->AddObject(object, true, 0, -1);
    SetModifiedFlag(true);
    if (GetMeetingState().inMeeting && object->GetLayerId() != kTextPrivateLayer)
        m_outbox->SendNewText(*object, page->GetPageId());
    return object;
}

bool CWBDoc::InsertTextFromEditor(CPage* page, CWBText* text, const STextEditResult& result)
{
    if (!page || !text || page->FindObjectById(text->GetObjectId()) != text)
        return false;
    page->InvalidateObject(text, -1, -1, false, false);
    std::unique_ptr<SWBObjectProps> before(text->CreateProps());
    text->ApplyEditResult(result);
    text->SetRevision(CWBText::kCurrentRevisionMajor, CWBText::kCurrentRevisionMinor);
    // The next drawing lays the new text out at the zoom it is drawn at.
    text->DropLayouts();
    std::unique_ptr<SWBObjectProps> after(text->CreateProps());
    page->GetUndoManager().Push(
        std::make_unique<CURChangeObjectAction>(page, text, std::move(before), std::move(after)));
    page->InvalidateObject(text, -1, -1, false, false);
    SetModifiedFlag(true);
    if (GetMeetingState().inMeeting && text->GetLayerId() != kTextPrivateLayer)
        text->SendToPeers(this, page->GetPageId());
    return true;
}

bool CWBDoc::ApplyReceivedText(std::span<const uint8_t> message, bool drawNow)
{
    if (message.empty())
        return false;
    const auto received = CWBText::ParseTextMessage(message);
    if (!received)
        return false;
    CPage* page = GetPageById(static_cast<int32_t>(received->pageId));
    const int32_t layerId = received->layerId ? static_cast<int32_t>(*received->layerId) : 0;
    // Own echoes, private notes and the texts of those who may not annotate stay out.
    if (!page || TextCreatorOf(received->objectId) == m_participants.OwnId() || layerId == kTextPrivateLayer
        || !m_participants.MayAnnotate(TextCreatorOf(received->objectId)))
        return false;
    const SWBTextObjectProps& props = received->props;
    if (message[0] == msg::kText) {
        if (page->FindObjectById(received->objectId))
            return false;
        // One character or none is the empty text a box is opened with.
        const CString text = props.text.GetLength() <= 1 ? CString() : props.text;
        auto* object = new CWBText(received->objectId, props.anchor.x, props.anchor.y, props.rect.left, props.rect.top,
            props.rect.right, props.rect.bottom, text, props.textColour, CWBText::kNoColour, CWBText::kNoColour,
            props.font, 0);
        object->SetLayerId(layerId);
        object->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
        page->AddObject(object, drawNow, 0, -1);
    } else {
        auto* object = dynamic_cast<CWBText*>(page->FindObjectById(received->objectId));
        if (!object || object->GetLayerId() == kTextPrivateLayer)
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
        changed->layout.reset();
        page->InvalidateObject(object, -1, -1, false, false);
        object->ApplyProps(*changed);
        object->DropLayouts();
        page->InvalidateObject(object, -1, -1, false, false);
    }
    UpdateAllViews(CPage::kHintObjectReceived, page->GetPageId());
    return true;
}
