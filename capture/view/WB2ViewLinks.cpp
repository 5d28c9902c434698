// What a selector press does on a link mark of an object or a linked group: a page link shows
// that page, a web address goes to the desktop's browser, and a local file opens with the
// desktop's handler only after the user agreed. Links arrive with documents and from other
// participants, so a file link never starts a program: executable files are refused.

#include "capture/document/GoToPageLink.h"
#include "capture/document/WBDoc.h"
#include "capture/model/GroupMap.h"
#include "capture/model/Page.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBText.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/system/DesktopHandler.h"
#include "platform/ui/MessageBox.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

constexpr std::u16string_view kFilePrefix = u"file:///";

// Files whose opening would run something: executables of any kind and desktop launchers.
bool WouldRunProgram(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return true;
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
        return true;
    const std::string extension = path.extension().string();
    return extension == ".desktop" || extension == ".sh" || extension == ".jar" || extension == ".appimage"
        || extension == ".AppImage";
}

} // namespace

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
    if (const CWBObject* object = page->HitTestObjectAt(at.x, at.y, marks.get()))
        link = object->GetHyperlink();
    if (link.IsEmpty()) {
        if (const int32_t group = page->FindGroupAt(POINT { at.x, at.y }, marks.get()); group != 0)
            link = page->GetGroupMap().GetGroupText(group);
    }
    if (link.IsEmpty())
        return false;
    if (!FollowLink(link))
        AfxMessageBox(CString(u"The hyperlink could not be found."), MB_OK | MB_ICONINFORMATION);
    return true;
}

bool CWB2View::FollowLink(const CString& link)
{
    const int32_t pageId = ParseGoToPageLink(link);
    if (pageId >= 0) {
        // A participant who follows the presenter's pages stays where the presenter is.
        const auto meeting = m_doc->GetMeetingState();
        if (meeting.joined && !meeting.hosting && m_doc->IsPageSyncOn())
            return true;
        const int number = m_doc->FindPageNumberById(pageId);
        if (number < 1 || number > m_doc->GetPageCount() || m_doc->GetPageCount() < 2)
            return false;
        m_doc->BroadcastPlaybackEnd();
        m_doc->GoToPage(number - 1, false, true, false);
        return true;
    }
    const std::u16string_view text = link.view();
    const size_t file = text.find(kFilePrefix);
    std::function<bool(const std::string&)> open = m_openExternal;
    if (!open)
        open = [](const std::string& target) { return kavro::OpenWithDesktopHandler(target); };
    if (file == std::u16string_view::npos) {
        open(link.ToUtf8()); // the desktop tells its own failures
        return true;
    }
    // What follows the prefix is the path, with or without its leading slash.
    const std::u16string_view rest = text.substr(file + kFilePrefix.size());
    const CString path = !rest.empty() && rest.front() == u'/' ? CString(rest) : CString(u"/") + CString(rest);
    if (!CWBDoc::CanOpenFile(path) || WouldRunProgram(std::filesystem::path(path.ToUtf8())))
        return false;
    const CString question = CString(u"This link opens a file on this computer:\n\n") + path
        + CString(u"\n\nOpen it only when you trust the document it came from. Open the file?");
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
    open(path.ToUtf8());
    return true;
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
