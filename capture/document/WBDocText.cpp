// CWBDoc: text boxes that the page view's in-place editor makes and changes. The text boxes other
// participants send are the meeting inbox's.

#include "capture/document/WBDoc.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/URChangeObjectAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBText.h"
#include "capture/outbox/MeetingOutbox.h"

#include <memory>

// Turns the result of in-place text editing into a new text box or a change to an existing one.
// Both paths stamp the current text revision, mark the document modified and report through the
// change listener, which is the outbox. The new object gets its layer, time and revision before it
// joins the page, so the listener sees it complete.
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
    GetChangeListener().OnTextBoxAdded(*object, *page);
    return object;
}

bool CWBDoc::InsertTextFromEditor(CPage* page, CWBText* text, const STextEditResult& result)
{
    // The page must hold this very object under its id; a different object with the same id is
    // refused.
    if (!page || !text || page->FindObjectById(text->GetObjectId()) != text)
        return false;
    // Invalidated before and after the edit, since the box may cover a different area afterwards.
    page->InvalidateObject(text, -1, -1, false, false);
    // The undo entry needs the state from before ApplyEditResult; the second snapshot waits until
    // the revision is set too.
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
    if (GetMeetingState().inMeeting)
        GetChangeListener().OnObjectStateChanged(*text, page->GetPageId());
    return true;
}
