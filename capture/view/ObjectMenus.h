#pragma once
// The object commands that the main window's Objects menu and the page view's menu of the
// selection both offer: one table each, taken into both menus, so that the two cannot drift
// apart (captions, letters and keys).

#include "capture/resources/Resource.h"
#include "platform/ui/MenuTable.h"

namespace tavrin_menus {

// The items of the align popup (its caption is each menu's own).
inline constexpr SMenuEntry kAlignAndDistributeItems[] = {
    MenuItem(tavrin_res::ID_ALIGN_LEFT, u"Align &Left\tCtrl+L"),
    MenuItem(tavrin_res::ID_ALIGN_CENTER, u"Align &Center\tCtrl+E"),
    MenuItem(tavrin_res::ID_ALIGN_RIGHT, u"Align &Right\tCtrl+R"),
    MenuSeparator(),
    MenuItem(tavrin_res::ID_ALIGN_TOP, u"Align &Top\tCtrl+T"),
    MenuItem(tavrin_res::ID_ALIGN_MIDDLE, u"Align &Middle\tCtrl+M"),
    MenuItem(tavrin_res::ID_ALIGN_BOTTOM, u"Align &Bottom\tCtrl+B"),
    MenuSeparator(),
    MenuItem(tavrin_res::ID_DISTRIBUTE_HORIZONTALLY, u"Distribute &Horizontally"),
    MenuItem(tavrin_res::ID_DISTRIBUTE_VERTICALLY, u"Distribute &Vertically"),
};

// Each item its own letter.
inline constexpr SMenuEntry kRotateAndFlipPopup[] = {
    MenuPopup(u"&Rotate and Flip"),
    MenuItem(tavrin_res::ID_ROTATE_RIGHT, u"Rotate &Right"),
    MenuItem(tavrin_res::ID_ROTATE_LEFT, u"Rotate &Left"),
    MenuItem(tavrin_res::ID_FLIP_VERTICAL, u"Flip &Vertical"),
    MenuItem(tavrin_res::ID_FLIP_HORIZONTAL, u"Flip &Horizontal"),
    MenuEnd(),
};

inline constexpr SMenuEntry kLockPopup[] = {
    MenuPopup(u"Loc&k"),
    MenuItem(tavrin_res::ID_LOCK, u"&Lock"),
    MenuItem(tavrin_res::ID_UNLOCK, u"&UnLock"),
    MenuEnd(),
};

} // namespace tavrin_menus
