// What a selector press does on a link mark of an object or a linked group: a page link shows
// that page, a web or mail address goes to the desktop, and a local file or a link of another
// kind opens with the desktop's handler only after the user agreed. Links arrive with documents
// and from other participants, so a file link never starts a program: such files are refused, as
// are files someone else could change or replace before they open.

#include "capture/view/ViewLinks.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/ViewLinksDocument.h"
#include "capture/model/GroupMap.h"
#include "capture/model/Page.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBText.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/AddHyperlinkDlg.h"
#include "capture/view/HyperlinkTarget.h"
#include "capture/view/SwitchModeDontAskDlg2.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/system/DesktopHandler.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"

#include <QPushButton>

#include <functional>
#include <optional>
#include <string>

CViewLinks::CViewLinks(CWB2View& view)
    : m_view(view)
{
}

bool CViewLinks::FollowAt(POINT client)
{
    CPage* page = m_view.CurrentPage();
    const auto dc = m_view.CreateSelectionDC();
    if (!page || !Doc() || !dc)
        return false;
    const SWBPoint at = m_view.MapClientToPage(static_cast<float>(client.x), static_cast<float>(client.y));
    // A press on the selection is the selection's, even where another object lies on top (a
    // picture's colour picked beneath a stroke that crosses its mark).
    if (page->IsOnSelectedObject(at.x, at.y))
        return false;
    CWBDCWin marks(dc.get());
    CString link;
    CWBObject* object = page->HitTestObjectAt(at.x, at.y, &marks);
    int32_t group = 0;
    if (object)
        link = object->GetHyperlink();
    if (link.IsEmpty()) {
        object = nullptr;
        group = page->FindGroupAt(POINT { at.x, at.y }, &marks);
        if (group != 0)
            link = page->GetGroupMap().GetGroupText(group);
    }
    if (link.IsEmpty())
        return false;
    if (!Follow(link))
        OnNotFound(object ? object->GetObjectId() : 0, group);
    return true;
}

void CViewLinks::OnNotFound(uint32_t objectId, int32_t group)
{
    const CPage* before = m_view.CurrentPage();
    CSwitchModeDontAskDlg2 dialog(m_view.GetWidget());
    // Those who may only watch follow links, but cannot edit them.
    const bool mayEdit = m_view.GetCommandState().canAnnotate;
    if (!mayEdit) {
        dialog.EditRemoveButton()->setEnabled(false);
        dialog.CancelButton()->setDefault(true);
    }
    const int answer = m_runNotFoundDialog ? m_runNotFoundDialog(dialog) : dialog.DoModal();
    CPage* page = m_view.CurrentPage();
    if (answer != CSwitchModeDontAskDlg2::kEditRemove || !mayEdit || !page || page != before)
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
    m_view.ResetSelection();
    page->AddToSelection(first, group != 0);
    m_view.RebuildSelection();
    m_view.InvalidateAll();
    const SViewCommandState state = m_view.GetCommandState();
    if (state.canAnnotate && !state.layerBlocked)
        OnAdd();
}

bool CViewLinks::Follow(const CString& link)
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
        const auto meeting = Doc()->GetMeetingState();
        if (meeting.joined && !meeting.hosting && Doc()->IsPageSyncOn())
            return true;
        const int number = Doc()->FindPageNumberById(target.pageId);
        if (number < 1 || number > Doc()->GetPageCount() || Doc()->GetPageCount() < 2)
            return false;
        Doc()->BroadcastPlaybackEnd();
        Doc()->GoToPage(number - 1, false, true, false);
        return true;
    }
    case SHyperlinkTarget::EKind::kWeb:
        open(target.target); // the opener says when nothing opened
        return true;
    case SHyperlinkTarget::EKind::kFile: {
        const CString path = CString::FromUtf8(target.target);
        if (!Doc()->CanOpenLinkedFile(path))
            return false;
        // The file checked is the file asked about and opened: the link's path is not followed
        // again, as it may lead elsewhere by the time the person answers.
        const SLinkedFile checked = CheckLinkedFile(target.target);
        // The file is there; it is the link that may not open it.
        if (checked.verdict == SLinkedFile::EVerdict::kRunsSomething) {
            AfxMessageBox(CString(u"This link leads to a program or script:\n\n") + path
                    + CString(u"\n\nPrograms are not opened from links."),
                MB_OK | MB_ICONINFORMATION);
            return true;
        }
        if (checked.verdict == SLinkedFile::EVerdict::kUnreadable)
            return false; // gone meanwhile, or no file to open
        if (checked.verdict == SLinkedFile::EVerdict::kOthersCanChange) {
            AfxMessageBox(CString(u"This link leads to a file that someone else on this computer could change or "
                                  u"replace:\n\n")
                    + path
                    + CString(u"\n\nSuch files are not opened from links, as the file opened might not be the one "
                              u"checked. Keep the file in a folder of your own and link to it there."),
                MB_OK | MB_ICONINFORMATION);
            return true;
        }
        // A stray Enter opens nothing: No is the answer the question starts with.
        const CString question = CString(u"This link opens a file on this computer:\n\n")
            + CString::FromUtf8(checked.path)
            + CString(u"\n\nOpen it only when you trust the document it came from. Open the file?");
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            open(checked.path);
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

// --- adding, editing and removing links

CViewLinks::SSubject CViewLinks::GetSubject() const
{
    SSubject subject;
    const CPage* page = m_view.CurrentPage();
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

void CViewLinks::UpdateAdd(CCmdUI* ui) const
{
    const SViewCommandState state = m_view.GetCommandState();
    const SSubject subject = GetSubject();
    const CPage* page = m_view.CurrentPage();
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

void CViewLinks::OnAdd()
{
    CPage* page = m_view.CurrentPage();
    const SSubject subject = GetSubject();
    if (!page || !Doc() || (!subject.object && subject.group == 0))
        return;
    std::vector<int32_t> pageIds;
    for (int number = 1; number <= Doc()->GetPageCount(); ++number)
        if (const CPage* each = Doc()->GetPageByNumber(number))
            pageIds.push_back(each->GetPageId());
    const CString link
        = subject.object ? subject.object->GetHyperlink() : page->GetGroupMap().GetGroupText(subject.group);
    CAddTextHyperlinkDlg dialog(Doc()->GetCurrentPageNumber(), std::move(pageIds), link, m_view.GetWidget());
    if (m_runLinkDialog ? !m_runLinkDialog(dialog) : dialog.exec() != QDialog::Accepted)
        return;
    // The page may have changed while the dialog was up: the subject is looked up again.
    page = m_view.CurrentPage();
    if (!page)
        return;
    if (subject.object) {
        if (!page->SetObjectHyperlinkById(subject.object->GetObjectId(), dialog.GetLink(), false))
            return;
    } else {
        page->SetGroupHyperlink(subject.group, dialog.GetLink(), false);
    }
    Doc()->SetModifiedFlag(true);
    page->FlushRedraw(false, false);
    m_view.InvalidateAll();
}
