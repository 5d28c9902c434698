#pragma once
// Menus built from a command table: one entry per item, popups opened and
// closed by marker entries. A caption holds its mnemonic ("&Open...") and,
// after a tab, its accelerator ("&Open...\tCtrl+O"); every item becomes a
// command item of the frame (triggering it sends WM_COMMAND with its id,
// idle updates enable and check it through the command route).

#include "platform/ui/WinDefs.h"

#include <QKeySequence>
#include <QList>

#include <span>
#include <vector>

class CCmdTarget;
class CFrameWnd;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

struct SMenuEntry {
    enum Kind : unsigned char { Item, Popup, EndPopup, Separator, Include };
    Kind kind;
    UINT id;
    const char16_t* caption;
    // Include: the entries of another table, taken in at this place (menus that offer the same
    // items keep them in one table).
    std::span<const SMenuEntry> included {};
};

// Entry makers that read as a menu.
constexpr SMenuEntry MenuItem(UINT id, const char16_t* caption) { return { SMenuEntry::Item, id, caption }; }
constexpr SMenuEntry MenuPopup(const char16_t* caption) { return { SMenuEntry::Popup, 0, caption }; }
constexpr SMenuEntry MenuEnd() { return { SMenuEntry::EndPopup, 0, nullptr }; }
constexpr SMenuEntry MenuSeparator() { return { SMenuEntry::Separator, 0, nullptr }; }
constexpr SMenuEntry MenuInclude(std::span<const SMenuEntry> entries)
{
    return { SMenuEntry::Include, 0, nullptr, entries };
}

// The keys of the accelerator written after a caption's tab ("Ctrl+O", "PgDn", "Del"); none
// when there is none or it cannot be read. A keypad key ("Ctrl+Num +") answers on the main
// keyboard too, and that key comes first: the menu shows it as the desktop writes it ("Ctrl++").
QList<QKeySequence> AcceleratorsOf(const char16_t* caption);

// Fills the menu bar from the table and registers every item with the frame.
// Unbalanced popups are closed at the end of the table.
void BuildMenuBar(CFrameWnd& frame, QMenuBar& bar, std::span<const SMenuEntry> entries);

// Fills a popup menu (a context menu) from the table; its items carry their commands as the
// menu bar's do, but are registered with no frame: the owner reads the chosen item's id.
void BuildPopupMenu(QMenu& menu, std::span<const SMenuEntry> entries);

// Enables and checks every item of the menu and its popups through the target's command route,
// as the frame does for its own items.
void UpdateMenuItems(QMenu& menu, CCmdTarget& target);

// The command id of a menu action (0 for separators and popups).
UINT CommandIdOf(const QAction* action);

// Deletes the items whose command is listed, then the popups left empty,
// then separators that open or close a menu or follow another separator.
void RemoveMenuCommands(QMenu& menu, const std::vector<UINT>& ids);
void RemoveMenuCommands(QMenuBar& bar, const std::vector<UINT>& ids);
