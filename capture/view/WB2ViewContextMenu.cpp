// The page view's context menu: the objects menu while the page has a selection, the text menu
// while a text box is edited, else the page menu. Its items are brought up to date through the
// view's command route and a chosen item reaches the view as a command.
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/ObjectMenus.h"
#include "capture/view/WB2View.h"
#include "platform/ui/MenuTable.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

using namespace tavrin_res;

namespace {

constexpr UINT kEditDuplicate = 1979;
constexpr UINT kTextCut = 2059;
constexpr UINT kTextCopy = 2060;
constexpr UINT kTextPaste = 2061;
constexpr UINT kTextDelete = 2064;
// A MenuPopup entry opens a submenu that runs to its MenuEnd, so the two must stay paired. Keep
// ID_FLASH_PLAY as the first entry of its popup: CreateContextMenu finds the popup by that id when
// it takes it out.
const SMenuEntry kObjectsMenu[] = {
    MenuItem(ID_EDIT_CUT, u"Cu&t\tCtrl+X"),
    MenuItem(ID_EDIT_COPY, u"&Copy\tCtrl+C"),
    MenuItem(ID_EDIT_PASTE, u"&Paste\tCtrl+V"),
    MenuItem(kEditDuplicate, u"&Duplicate\tCtrl+D"),
    MenuItem(ID_EDIT_DELETE, u"D&elete\tDel"),
    MenuSeparator(),
    MenuItem(ID_OBJ_GROUP, u"&Group"),
    MenuItem(ID_OBJ_UNGROUP, u"&Ungroup"),
    MenuSeparator(),
    MenuPopup(u"&Align"),
    MenuInclude(tavrin_menus::kAlignAndDistributeItems),
    MenuEnd(),
    MenuInclude(tavrin_menus::kRotateAndFlipPopup),
    MenuSeparator(),
    MenuInclude(tavrin_menus::kLockPopup),
    MenuItem(ID_ADD_HYPERLINK, u"Add &Hyperlink..."),
    MenuItem(ID_EDIT_PICTURE, u"Ed&it..."),
    MenuItem(ID_RESET_IMAGE, u"Reset I&mage Properties"),
    MenuPopup(u"Fla&sh"),
    MenuItem(ID_FLASH_PLAY, u"&Play"),
    MenuItem(ID_FLASH_REWIND, u"&Rewind"),
    MenuItem(ID_FLASH_STEP_FORWARD, u"Step &Forward"),
    MenuItem(ID_FLASH_STEP_BACK, u"Step &Back"),
    MenuItem(ID_FLASH_LOOP, u"&Loop"),
    MenuEnd(),
};

// Serves full screen too, since CreateContextMenu falls back to this table for every kind other
// than text and objects.
const SMenuEntry kPageMenu[] = {
    MenuItem(ID_EDIT_PASTE, u"&Paste\tCtrl+V"),
    MenuItem(ID_EDIT_SELECT_ALL, u"Select &All\tCtrl+A"),
    MenuSeparator(),
    MenuItem(ID_EDIT_UNDO, u"&Undo\tCtrl+Z"),
    MenuItem(ID_EDIT_REDO, u"&Redo\tCtrl+Y"),
    MenuSeparator(),
    MenuItem(ID_TOOL_SELECTOR, u"&Selector"),
    MenuItem(ID_TOOL_MARKER, u"&Marker"),
    MenuItem(ID_TOOL_HIGHLIGHTER, u"Hi&ghlighter"),
    MenuItem(ID_TOOL_ERASER, u"&Eraser"),
    MenuItem(ID_TOOL_TEXT, u"&Text"),
    MenuItem(ID_TOOL_SHAPE, u"S&hape"),
    MenuSeparator(),
    MenuItem(ID_ZOOM_FIT, u"&Fit Page\tCtrl+0"),
    MenuItem(ID_ZOOM_IN, u"Zoom &In\tCtrl+Num +"),
    MenuItem(ID_ZOOM_OUT, u"Zoom &Out\tCtrl+Num -"),
    MenuSeparator(),
    MenuItem(ID_PAGE_PREV, u"Pre&vious Page\tPgUp"),
    MenuItem(ID_PAGE_NEXT, u"Ne&xt Page\tPgDn"),
};

const SMenuEntry kTextMenu[] = {
    MenuItem(kTextCut, u"Cu&t\tCtrl+X"),
    MenuItem(kTextCopy, u"&Copy\tCtrl+C"),
    MenuItem(kTextPaste, u"&Paste\tCtrl+V"),
    MenuItem(kTextDelete, u"&Delete\tDel"),
    MenuSeparator(),
    MenuItem(ID_TEXT_SELECT_ALL, u"Select &All\tCtrl+A"),
};

} // namespace

// The order of the tests sets the priority. An open text editor wins even when the page also has a
// selection, and a selection wins over full screen, so kContextMenuFullScreen is returned only
// when neither applies.
int CWB2View::GetContextMenuKind() const
{
    if (HasTextEditor())
        return kContextMenuText;
    const CPage* page = CurrentPage();
    // Without a current page this falls through to the page or full screen kind.
    if (page && !page->GetSelection().empty())
        return kContextMenuObjects;
    return m_fullScreen ? kContextMenuFullScreen : kContextMenuPage;
}

std::unique_ptr<QMenu> CWB2View::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(GetWidget());
    const int kind = GetContextMenuKind();
    if (kind == kContextMenuText)
        BuildPopupMenu(*menu, kTextMenu);
    else if (kind == kContextMenuObjects)
        BuildPopupMenu(*menu, kObjectsMenu);
    else
        BuildPopupMenu(*menu, kPageMenu);
    // The popup is recognised by its first command, not by its title or position, so the table can
    // be reordered around it. actions() returns a copy of the list, so removing an entry does not
    // disturb the loop.
    if (kind == kContextMenuObjects && !GetCommandState().movieSelected) {
        // The movie commands show only for one selected movie.
        for (QAction* action : menu->actions())
            if (QMenu* sub = action->menu();
                sub && !sub->actions().isEmpty() && CommandIdOf(sub->actions().front()) == ID_FLASH_PLAY)
                menu->removeAction(action);
    }
    // Comes after the removal, so only the entries that will be shown are updated, with the state
    // at the moment of opening.
    UpdateMenuItems(*menu, *this);
    return menu;
}

void CWB2View::OnContextMenu(CPoint client)
{
    // Not in the middle of a gesture.
    if (m_hasCapture || !GetWidget())
        return;
    // The menu has to outlive exec and the reading of the id, because the chosen action belongs to
    // it.
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    QAction* chosen = menu->exec(GetWidget()->mapToGlobal(QPoint(client.x, client.y)));
    const UINT id = CommandIdOf(chosen);
    // An id of 0 means there is no command to post. Posting queues the command, so it runs after
    // this function has returned and the menu is destroyed. The id travels in the low word, as
    // 1979 does for Duplicate, so ids must fit in 16 bits.
    if (id != 0)
        PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}
