/*
 * Checks how tables of menu entries become Qt menus, and how commands are taken out of a built
 * menu again. One test reads key sequences straight from captions; the others build menus from
 * SMenuEntry arrays and compare the whole result as a single string. Outline makes that string by
 * walking the finished actions recursively, so order, nesting and separators are compared
 * together. The menu bar comes from the frame's QMainWindow, so the frame is loaded before
 * anything is built.
 */
#include "platform/ui/MenuTable.h"
#include "platform/ui/FrameWnd.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>

namespace {

// The menu as text: popups in brackets, separators as "-", items by id.
std::string Outline(QWidget* menu)
{
    std::string text;
    for (QAction* action : menu->actions()) {
        if (!text.empty())
            text += ' ';
        // Popups are tested for first and recursed into; their text keeps its & mark, and one with
        // no actions would show as "[]", so a leftover empty popup can't go unnoticed.
        if (action->menu())
            text += action->text().toStdString() + "[" + Outline(action->menu()) + "]";
        else if (action->isSeparator())
            text += "-";
        else
            text += std::to_string(CommandIdOf(action));
    }
    return text;
}

TEST(MenuTable, AcceleratorsAreReadFromTheCaptionAfterItsTab)
{
    struct Case {
        const char16_t* caption;
        // List equality is ordered: where there are two keys, the main keyboard's comes first, and
        // that is the one compared with shown.
        QList<QKeySequence> expected;
        const char* shown; // as the menu writes the first key
    };
    const Case cases[] = {
        { u"&Open...\tCtrl+O", { QKeySequence(Qt::CTRL | Qt::Key_O) }, "Ctrl+O" },
        { u"Ne&xt Page\tPgDn", { QKeySequence(Qt::Key_PageDown) }, "PgDown" },
        { u"D&elete\tDel", { QKeySequence(Qt::Key_Delete) }, "Del" },
        // A keypad key also answers on the main keyboard, which the menu shows.
        { u"Zoom &In\tCtrl+Num +",
            { QKeySequence(Qt::CTRL | Qt::Key_Plus),
                QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus) },
            "Ctrl++" },
        { u"Zoom &Out\tCtrl+Num -",
            { QKeySequence(Qt::CTRL | Qt::Key_Minus),
                QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus) },
            "Ctrl+-" },
        { u"Save &As...\tCtrl+Shift+S", { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }, "Ctrl+Shift+S" },
        { u"P&rint Setup...", {}, "" },
        { u"Odd\tNot A Key", {}, "" },
    };
    for (const auto& c : cases) {
        const QList<QKeySequence> keys = AcceleratorsOf(c.caption);
        EXPECT_EQ(keys, c.expected) << QString::fromUtf16(c.caption).toStdString();
        // value(0) gives an empty sequence when the list is empty, so captions without a usable
        // key compare as "" instead of reading out of range.
        EXPECT_EQ(keys.value(0).toString(QKeySequence::NativeText).toStdString(), c.shown);
    }
}

TEST(MenuTable, RemovingCommandsDropsEmptyPopupsAndStraySeparators)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0));
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    const SMenuEntry table[] = {
        MenuPopup(u"&File"),
        MenuItem(1, u"&New\tCtrl+N"),
        MenuSeparator(),
        MenuItem(2, u"Gone"),
        MenuSeparator(),
        MenuItem(3, u"E&xit"),
        MenuSeparator(),
        MenuItem(4, u"Gone too"),
        MenuEnd(),
        MenuPopup(u"&Gallery"),
        MenuItem(5, u"Gone"),
        MenuSeparator(),
        MenuPopup(u"&Inner"),
        MenuItem(6, u"Gone"),
        MenuEnd(),
        MenuEnd(),
        MenuPopup(u"&Help"),
        MenuSeparator(),
        MenuItem(7, u"&About"),
        MenuEnd(),
    };
    BuildMenuBar(frame, *window->menuBar(), table);
    // Building keeps separators exactly as the table has them, even the one that opens &Help.
    EXPECT_EQ(Outline(window->menuBar()), "&File[1 - 2 - 3 - 4] &Gallery[5 - &Inner[6]] &Help[- 7]");
    RemoveMenuCommands(*window->menuBar(), { 2, 4, 5, 6 });
    // In &File, "1 - 2 - 3 - 4" loses 2 and 4, and the separators left doubled or trailing go too,
    // giving "1 - 3". &Inner empties, which leaves &Gallery only a separator, so both popups go.
    // &Help loses its leading separator although none of its commands was removed.
    EXPECT_EQ(Outline(window->menuBar()), "&File[1 - 3] &Help[7]");
    frame.DestroyWindow();
}

// Two menus that offer the same items take them from one table: its entries land where it is
// included, inside the popup open there, popups of its own included, in both kinds of menu.
TEST(MenuTable, AnIncludedTableFillsThePlaceItIsIncludedAt)
{
    static constexpr SMenuEntry kShared[] = {
        MenuItem(21, u"&Left"),
        MenuSeparator(),
        MenuPopup(u"&Turn"),
        MenuItem(22, u"&Right"),
        MenuEnd(),
    };
    // The shared table closes its own &Turn, so the MenuEnd after the include closes &Align and
    // Distribute, and item 2 lands back in &Objects.
    const SMenuEntry bar[] = {
        MenuPopup(u"&Objects"),
        MenuItem(1, u"&Group"),
        MenuPopup(u"&Align and Distribute"),
        MenuInclude(kShared),
        MenuEnd(),
        MenuItem(2, u"&Lock"),
        MenuEnd(),
    };
    const SMenuEntry popup[] = {
        MenuItem(3, u"Cu&t"),
        MenuInclude(kShared),
        MenuItem(4, u"&Paste"),
    };
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0));
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    BuildMenuBar(frame, *window->menuBar(), bar);
    EXPECT_EQ(Outline(window->menuBar()), "&Objects[1 &Align and Distribute[21 - &Turn[22]] 2]");
    QMenu menu;
    BuildPopupMenu(menu, popup);
    // No popup is open at the include here, so the shared entries join the top level between 3 and
    // 4.
    EXPECT_EQ(Outline(&menu), "3 21 - &Turn[22] 4");
    frame.DestroyWindow();
}

} // namespace
