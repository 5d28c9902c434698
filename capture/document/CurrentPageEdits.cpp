/*
 * Passes edits and commands from the user interface to the current page and marks the document
 * modified. The object edits share one path: look up the page, refuse without a page or an object,
 * let the page make the edit with the step chosen by StepOf, and hand the outcome to
 * FinishObjectEdit. The page reports an outcome in two parts, whether the edit was done and
 * whether it failed. No page pointer is kept between calls, so each call acts on the page that is
 * current at that moment. The Can... methods answer whether a command is available and change
 * nothing themselves.
 */
#include "capture/document/CurrentPageEdits.h"

#include "capture/document/CurrentPageDocument.h"
#include "capture/document/DocumentHints.h"
#include "capture/document/HostQuestions.h"
#include "capture/model/LayerList.h"
#include "capture/model/ModelChangeListener.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBPoint.h"
#include "capture/model/WBText.h"

#include <cmath>

namespace {

constexpr unsigned kIdsClearPage = 32909;
const char16_t* const kClearPageQuestion = u"Are you sure you want to clear this page?\n All data will be lost.";

} // namespace

// The document is held by reference and must outlive this object. The host may be null; clearing a
// page then goes ahead without a question.
CCurrentPageEdits::CCurrentPageEdits(ICurrentPageDocument& doc, IHostQuestions* host)
    : m_doc(doc)
    , m_host(host)
{
}

// Begin and End each look up the current page for themselves, so the page must not change between
// them, or the group would be opened on one page and closed on another.
void CCurrentPageEdits::BeginUndoGroup()
{
    if (CPage* page = m_doc.GetCurrentPage())
        page->BeginUndoGroup();
}

void CCurrentPageEdits::EndUndoGroup()
{
    if (CPage* page = m_doc.GetCurrentPage())
        page->EndUndoGroup();
}

// preview wins over send: preview with send is still kTrack. Without preview, send gives kDone,
// and no send gives kStep.
CPage::EEditStep CCurrentPageEdits::StepOf(bool preview, bool send)
{
    if (preview)
        return CPage::EEditStep::kTrack;
    return send ? CPage::EEditStep::kDone : CPage::EEditStep::kStep;
}

// The answer follows failed, not succeeded: an edit that was neither done nor failed returns true
// but leaves the modified flag alone. A preview never sets the flag, even when it succeeds.
bool CCurrentPageEdits::FinishObjectEdit(bool succeeded, bool failed, bool preview)
{
    if (succeeded && !preview)
        m_doc.SetModifiedFlag(true);
    return !failed;
}

bool CCurrentPageEdits::ApplyObjectCommand(
    CWBObject* object, int command, const SWBPoint* centre, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // Without a centre the page is given the point (0, 0), so a caller that flips or turns should
    // pass one.
    const float x = centre ? centre->fx : 0.0f;
    const float y = centre ? centre->fy : 0.0f;
    // A flip mirrors about the line through the centre: its x for horizontal, its y for vertical.
    const float axisOrX = command == 3 ? y : x;
    // With the centre (100, 40), command 2 passes 100 as the axis and command 3 passes 40;
    // commands 4 and 5 get both 100 and 40.
    const bool done = page->FlipObject(object, command, axisOrX, y, StepOf(preview, send), false, failed);
    // The result is dropped on purpose of the contract: false from this method means only that
    // there was no page or no object, not that the object refused.
    FinishObjectEdit(done, failed, preview);
    return true;
}

bool CCurrentPageEdits::SetObjectEndpointsOnCurrentPage(CWBObject* object, const SWBPoint& start, const SWBPoint& end,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // preview travels twice, as a flag of its own and within the step; the two must agree.
    const bool done
        = page->SetObjectEndpoints(object, start, end, preview, startProps, StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::SetTransparentColorOnCurrentPage(
    CWBObject* object, POINT point, bool add, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->SetObjectTransparentColor(object, point, add, StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::ApplyEditBarValue(CWBObject* object, int opacity, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // The opacity is handed on as given, with no clamping here.
    const bool done = page->SetObjectOpacity(object, opacity, StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::CropObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange,
    float heightChange, const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // The offset goes over in both its forms, the integers x and y and the floats fx and fy, so
    // the caller must have filled in both pairs consistently.
    const bool done = page->CropObject(object, offset.x, offset.y, offset.fx, offset.fy, widthChange, heightChange,
        preview, startProps, StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::ResizeObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange,
    float heightChange, const SWBObjectProps* startProps, const SWBPoint& scale, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // The size change is passed rounded and exact. lround takes halves away from zero, so 2.5
    // becomes 3 and -2.5 becomes -3, and growing and shrinking round alike; a plain cast would cut
    // both towards zero.
    const bool done = page->ResizeObject(object, offset, static_cast<int>(std::lround(widthChange)),
        static_cast<int>(std::lround(heightChange)), widthChange, heightChange, preview, startProps, scale,
        StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::ScaleObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, double factor,
    bool allowSmall, const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->ScaleObject(
        object, centre, factor, preview, allowSmall, startProps, StepOf(preview, send), false, failed);
    return FinishObjectEdit(done, failed, preview);
}

bool CCurrentPageEdits::RotateObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, int angleChange,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // Unlike the resize and scale calls, this one has no separate preview flag: the step alone
    // tells the page that it is a preview.
    const bool done = page->RotateObject(object, centre, angleChange, StepOf(preview, send), startProps, false, failed);
    return FinishObjectEdit(done, failed, preview);
}

// One unlocked object is enough, so a mixed selection counts. A null page or an empty selection
// gives false.
bool CCurrentPageEdits::SelectionHasUnlockedObjects(const CPage* page)
{
    if (!page)
        return false;
    for (const CWBObject* object : page->GetSelection())
        if (!object->IsLocked())
            return true;
    return false;
}

bool CCurrentPageEdits::DeleteSelectionOnCurrentPage()
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page || page->GetSelection().empty())
        return false;
    // True tells the caller that there was a selection to act on, not how many objects were
    // removed.
    page->DeleteSelection();
    return true;
}

bool CCurrentPageEdits::ResetSelectedTransforms()
{
    CPage* page = m_doc.GetCurrentPage();
    if (!page)
        return false;
    page->ResetSelectedTransforms();
    m_doc.SetModifiedFlag(true);
    return true;
}

bool CCurrentPageEdits::CanResetPictureTransform(bool allowed) const
{
    const CPage* page = m_doc.GetCurrentPage();
    // Exactly one object must be selected, which also makes front() below valid.
    if (!page || page->GetSelection().size() != 1)
        return false;
    const CWBObject* object = page->GetSelection().front();
    return allowed && object->GetType() == CWBObject::kTypeImage && object->IsTransformed();
}

void CCurrentPageEdits::ClearCurrentPage()
{
    // Asked before anything is sent or changed, so a no leaves the document and the meeting
    // untouched.
    if (m_host && !m_host->AskYesNo(kIdsClearPage, CString(kClearPageQuestion)))
        return;
    m_doc.BroadcastPlaybackEnd();
    // Looked up only after the question and the end of playback, so the page cleared is the one
    // current by then.
    CPage* page = m_doc.GetCurrentPage();
    if (!page)
        return;
    // The views hear of the change while the old content is still there, so this must stay ahead
    // of ClearPageById.
    m_doc.UpdateAllViews(SDocumentHints::kHintPageContentChanging, 0);
    const int pageId = page->GetPageId();
    const bool inMeeting = m_doc.GetMeetingState().inMeeting;
    // A page with a background image keeps it, so the peers cannot simply be told to empty the
    // page: they get a deletion for each unlocked object instead. Without such an image one
    // message covers the page.
    if (page->GetBackgroundImageData()) {
        if (inMeeting) {
            // Locked objects stay on this page, so the peers are not told to delete them.
            const CWBArray& objects = page->GetObjects();
            // Runs from the last object down to index 1; the object at index 0 is never announced.
            // With four objects, 3, 2 and 1 are visited.
            for (INT_PTR i = objects.GetSize() - 1; i >= 1; --i) {
                const CWBObject* object = objects.GetAt(i);
                if (object->IsLocked())
                    continue;
                // The ids and the layer are read from the object while it still exists; the
                // removal itself comes with ClearPageById after the loop.
                const IModelChangeListener::SObjectRef gone { object->GetObjectId(), object->GetLayerId() };
                m_doc.GetChangeListener().OnObjectsDeleted(
                    IModelChangeListener::SChange::Of(*object), pageId, { &gone, 1 });
            }
        }
        m_doc.ClearPageById(pageId, false, false);
    } else {
        if (inMeeting)
            m_doc.SendPageCleared(pageId);
        m_doc.ClearPageById(pageId, true, false);
    }
}

bool CCurrentPageEdits::CanClearCurrentPage() const
{
    const CPage* page = m_doc.GetCurrentPage();
    // A page whose shown objects are all locked offers nothing to clear, and a participant in
    // someone else's meeting may not clear at all.
    if (!page || m_doc.IsJoinedToOthersMeeting() || !page->HasUnlockedShownObject())
        return false;
    return !CPage::IsEmpty(page, false);
}

bool CCurrentPageEdits::ChangeZOrderOnCurrentPage(int mode)
{
    CPage* page = m_doc.GetCurrentPage();
    // The second argument tells the page whether only to ask: false here carries out the change,
    // true in CanChangeZOrderOnCurrentPage tests it. The document is marked modified only if the
    // order could be changed.
    if (!page || !page->ChangeZOrder(mode, false))
        return false;
    m_doc.SetModifiedFlag(true);
    return true;
}

bool CCurrentPageEdits::CanChangeZOrderOnCurrentPage(int mode) const
{
    CPage* page = m_doc.GetCurrentPage();
    return page && !page->GetSelection().empty() && SelectionHasUnlockedObjects(page) && page->ChangeZOrder(mode, true);
}

// Text boxes that the page view's in-place editor makes and changes; the text boxes other
// participants send are the meeting inbox's.
CWBText* CCurrentPageEdits::AddTextObject(const STextEditResult& text)
{
    CPage* page = m_doc.GetCurrentPage();
    // Checked before NewObjectId, so a refused text box does not use up an id.
    if (!page || page->IsCurrentLayerBlocked(true, true))
        return nullptr;
    const CRect& r = text.rect;
    auto* object = new CWBText(m_doc.NewObjectId(), r.left, r.top, r.left, r.top, r.right, r.bottom, text.text,
        text.textColour, text.fillColour, text.borderColour, text.font, 0);
    // Layer, time stamp and revision are set before AddTextBox, because that call records the box
    // and tells the meeting about it; values set later would be missing there.
    object->SetLayerId(page->GetActiveLayerId());
    object->SetTimeStamp(static_cast<int32_t>(m_doc.GetElapsedMs()));
    object->SetRevision(CWBText::kCurrentRevisionMajor, CWBText::kCurrentRevisionMinor);
    page->AddTextBox(object);
    m_doc.SetModifiedFlag(true);
    return object;
}

bool CCurrentPageEdits::InsertTextFromEditor(CPage* page, CWBText* text, const STextEditResult& result)
{
    // The page must hold this very object under its id. If the box is no longer on the page, or
    // another object answers to the id, nothing is stored. The page comes from the caller, so the
    // text reaches its own page even when another one is current by now.
    if (!page || !text || page->FindObjectById(text->GetObjectId()) != text)
        return false;
    page->StoreTextEdit(text, result);
    m_doc.SetModifiedFlag(true);
    return true;
}
