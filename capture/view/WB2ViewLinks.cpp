// What a selector press does on a link mark of an object or a linked group: a page link shows
// that page, a web or mail address goes to the desktop, and a local file or a link of another
// kind opens with the desktop's handler only after the user agreed. Links arrive with documents
// and from other participants, so a file link never starts a program: such files are refused.

#include "capture/document/GoToPageLink.h"
#include "capture/document/WBDoc.h"
#include "capture/model/GroupMap.h"
#include "capture/model/Page.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBText.h"
#include "capture/view/AddHyperlinkDlg.h"
#include "capture/view/HyperlinkTarget.h"
#include "capture/view/SwitchModeDontAskDlg2.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/system/DesktopHandler.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"

#include <functional>
#include <optional>
#include <string>

bool CWB2View::FollowLinkAt(POINT client)
{
    CPage* page = CurrentPage();
    const auto dc = CreateSelectionDC();
    if (!page || !m_doc || !dc)
        return false;
    const SWBPoint at = MapClientToPage(static_cast<float>(client.x), static_cast<float>(client.y));
    if (page->IsSelectedObjectAtPoint(at.x, at.y))
        return false;
    const std::unique_ptr<CWBDC> marks = m_doc->CreateScreenDC(dc.get());
    CString link;
    CWBObject* object = page->HitTestObjectAt(at.x, at.y, marks.get());
    int32_t group = 0;
    if (object)
        link = object->GetHyperlink();
    if (link.IsEmpty()) {
        object = nullptr;
        group = page->FindGroupAt(POINT { at.x, at.y }, marks.get());
        if (group != 0)
            link = page->GetGroupMap().GetGroupText(group);
    }
    if (link.IsEmpty())
        return false;
    if (!FollowLink(link))
        OnLinkNotFound(object ? object->GetObjectId() : 0, group);
    return true;
}

void CWB2View::OnLinkNotFound(uint32_t objectId, int32_t group)
{
    const CPage* before = CurrentPage();
    CSwitchModeDontAskDlg2 dialog(GetWidget());
    const int answer = m_runNotFoundDialog ? m_runNotFoundDialog(dialog) : dialog.DoModal();
    CPage* page = CurrentPage();
    if (answer != CSwitchModeDontAskDlg2::kEditRemove || !page || page != before)
        return;
    // The linked object alone (or its whole group) becomes the selection, so that the link
    // command acts on it and nothing else. The page may have changed while the dialog was up.
    CWBObject* first = objectId != 0 ? page->FindObjectById(objectId) : nullptr;
    if (objectId == 0 && group != 0)
        for (CObject* item : page->GetObjects())
            if (auto* member = static_cast<CWBObject*>(item);
                page->GetGroupMap().GetTopGroup(member->GetGroupId()) == group) {
                first = member;
                break;
            }
    if (!first)
        return;
    ResetSelection();
    page->AddToSelection(first, group != 0);
    RebuildSelection();
    InvalidateAll();
    const SViewCommandState state = GetCommandState();
    if (state.canAnnotate && !state.layerBlocked)
        OnAddHyperlink();
}

bool CWB2View::FollowLink(const CString& link)
{
    const SHyperlinkTarget target = ClassifyHyperlink(link);
    std::function<bool(const std::string&)> open = m_openExternal;
    if (!open)
        open = [](const std::string& where) {
            return kavro::OpenWithDesktopHandler(where, [where](const QString& why) {
                AfxMessageBox(CString(u"The link could not be opened: ") + CString(why.toStdU16String())
                        + CString(u"\n\n") + CString::FromUtf8(where),
                    MB_OK | MB_ICONWARNING);
            });
        };
    switch (target.kind) {
    case SHyperlinkTarget::EKind::kNone:
        return false;
    case SHyperlinkTarget::EKind::kPage: {
        // A participant who follows the presenter's pages stays where the presenter is.
        const auto meeting = m_doc->GetMeetingState();
        if (meeting.joined && !meeting.hosting && m_doc->IsPageSyncOn())
            return true;
        const int number = m_doc->FindPageNumberById(target.pageId);
        if (number < 1 || number > m_doc->GetPageCount() || m_doc->GetPageCount() < 2)
            return false;
        m_doc->BroadcastPlaybackEnd();
        m_doc->GoToPage(number - 1, false, true, false);
        return true;
    }
    case SHyperlinkTarget::EKind::kWeb:
        open(target.target); // the opener says when nothing opened
        return true;
    case SHyperlinkTarget::EKind::kFile: {
        const CString path = CString::FromUtf8(target.target);
        if (!CWBDoc::CanOpenFile(path))
            return false;
        // The file checked is the file asked about and opened: the link's path is not followed
        // again, as it may lead elsewhere by the time the person answers.
        const std::optional<std::string> checked = OpenableLocalFile(target.target);
        // The file is there; it is the link that may not start it.
        if (!checked) {
            AfxMessageBox(CString(u"This link leads to a program or script:\n\n") + path
                    + CString(u"\n\nPrograms are not opened from links."),
                MB_OK | MB_ICONINFORMATION);
            return true;
        }
        // A stray Enter opens nothing: No is the answer the question starts with.
        const CString question = CString(u"This link opens a file on this computer:\n\n") + CString::FromUtf8(*checked)
            + CString(u"\n\nOpen it only when you trust the document it came from. Open the file?");
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            open(*checked);
        return true;
    }
    case SHyperlinkTarget::EKind::kOther: {
        const CString question = CString(u"This link leads somewhere this program cannot check:\n\n")
            + CString::FromUtf8(target.target)
            + CString(u"\n\nOpen it only when you trust the document it came from. Open the link?");
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            open(target.target);
        return true;
    }
    }
    return false;
}

bool CWB2View::OpenTextOnDoublePress(int flags, POINT client)
{
    CPage* page = CurrentPage();
    const auto dc = CreateSelectionDC();
    if (!(flags & SViewInputEvent::kDoublePress) || !page || !dc || page->GetSelection().empty()
        || m_selectionManager.GetMode() == CWB2SelectionManager::kModeCrop)
        return false;
    if (!page->GetSelection().front()->IsText())
        return false;
    if (m_selectionManager.HitTest(client.x, client.y, dc.get(), page->GetSelection())
        != CWB2SelectionManager::kHandleMove)
        return false;
    OnPageContentReset();
    OpenTextEditor(flags, client.x, client.y);
    return true;
}

// --- adding, editing and removing links

CWB2View::SLinkSubject CWB2View::GetLinkSubject() const
{
    SLinkSubject subject;
    const CPage* page = CurrentPage();
    if (!page || page->GetSelection().empty())
        return subject;
    const std::vector<CWBObject*>& selection = page->GetSelection();
    if (selection.size() == 1) {
        subject.object = selection.front();
        return subject;
    }
    // Several objects take a link together only as the one group they all belong to.
    const int32_t group = page->GetGroupMap().GetTopGroup(selection.front()->GetGroupId());
    subject.severalObjects = true;
    if (group == 0)
        return subject;
    for (const CWBObject* object : selection)
        if (page->GetGroupMap().GetTopGroup(object->GetGroupId()) != group)
            return subject;
    subject.group = group;
    return subject;
}

void CWB2View::UpdateAddHyperlink(CCmdUI* ui) const
{
    const SViewCommandState state = GetCommandState();
    const SLinkSubject subject = GetLinkSubject();
    const CPage* page = CurrentPage();
    if (subject.object) {
        ui->SetText(subject.object->GetHyperlink().IsEmpty() ? u"Add &Hyperlink to Object..."
                                                             : u"Edit/Remove &Hyperlink for Object...");
    } else if (subject.group != 0 && page) {
        ui->SetText(page->GetGroupMap().GetGroupText(subject.group).IsEmpty() ? u"Add &Hyperlink to Group..."
                                                                              : u"Edit/Remove &Hyperlink for Group...");
    } else if (subject.severalObjects) {
        ui->SetText(u"Add &Hyperlink to Group...");
    }
    ui->Enable(state.hasPage && state.canAnnotate && !state.layerBlocked && (subject.object || subject.group != 0));
}

void CWB2View::OnAddHyperlink()
{
    CPage* page = CurrentPage();
    const SLinkSubject subject = GetLinkSubject();
    if (!page || !m_doc || (!subject.object && subject.group == 0))
        return;
    std::vector<int32_t> pageIds;
    for (int number = 1; number <= m_doc->GetPageCount(); ++number)
        if (const CPage* each = m_doc->GetPageByNumber(number))
            pageIds.push_back(each->GetPageId());
    const CString link
        = subject.object ? subject.object->GetHyperlink() : page->GetGroupMap().GetGroupText(subject.group);
    CAddTextHyperlinkDlg dialog(m_doc->GetCurrentPageNumber(), std::move(pageIds), link, GetWidget());
    if (m_runLinkDialog ? !m_runLinkDialog(dialog) : dialog.exec() != QDialog::Accepted)
        return;
    // The page may have changed while the dialog was up: the subject is looked up again.
    page = CurrentPage();
    if (!page)
        return;
    if (subject.object) {
        if (!page->SetObjectHyperlinkById(subject.object->GetObjectId(), dialog.GetLink(), false))
            return;
    } else {
        page->SetGroupHyperlink(subject.group, dialog.GetLink(), false);
    }
    m_doc->SetModifiedFlag(true);
    page->FlushRedraw(false, false);
    InvalidateAll();
}
