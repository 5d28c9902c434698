/*
 * Turns flat tables of menu entries into Qt menus, and later updates or prunes those menus by
 * command id. Both builders go through one recursive fill, which keeps a stack of open popups to
 * know where the next entry belongs. An item carries its id as a dynamic property on its QAction;
 * updating and removing read it back from there, so neither needs the table again. A menu bar also
 * hands its items to the frame.
 */
#include "platform/ui/MenuTable.h"

#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/FrameWnd.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace {

constexpr const char* kCommandIdProperty = "kavroCommandId";

QString Text(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

bool Listed(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Separators first or last in the list, or following another, go.
void RemoveStraySeparators(QWidget& owner)
{
    QList<QAction*> actions = owner.actions();
    // Walking backwards keeps the indexes still to come valid after a removal and clears a run at
    // the end in one pass: in item, separator, separator, the last goes, which makes the one
    // before it last, and it goes too.
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        QAction* action = actions[i];
        if (!action->isSeparator())
            continue;
        bool last = i == actions.size() - 1;
        bool first = i == 0;
        bool beforeSeparator = !last && actions[i + 1]->isSeparator();
        if (first || last || beforeSeparator) {
            owner.removeAction(action);
            actions.removeAt(i);
            action->deleteLater();
        }
    }
}

// Works depth first: a popup is pruned before it is tested for emptiness, so one whose only
// content was a popup that has just emptied goes as well.
void RemoveFrom(QWidget& owner, const std::vector<UINT>& ids)
{
    QList<QAction*> actions = owner.actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        QAction* action = actions[i];
        if (QMenu* sub = action->menu()) {
            RemoveFrom(*sub, ids);
            const QList<QAction*> left = sub->actions();
            bool empty = std::none_of(left.begin(), left.end(), [](QAction* a) { return !a->isSeparator(); });
            if (empty) {
                owner.removeAction(action);
                // The popup's own action belongs to the QMenu and is deleted with it.
                sub->deleteLater();
            }
            continue;
        }
        UINT id = CommandIdOf(action);
        // Actions without a command report 0, so a 0 in the list must not match them.
        if (id != 0 && Listed(ids, id)) {
            owner.removeAction(action);
            action->deleteLater();
        }
    }
    RemoveStraySeparators(owner);
}

// Adds the table's entries below parent (a menu bar, or the root of a popup menu): popups,
// separators and items, each item owned by parent and added to the popup it belongs to; onPopup
// and onItem hear of each popup and item made.
template <class Parent>
void FillEntries(Parent& parent, std::vector<QMenu*>& open, std::span<const SMenuEntry> entries,
    const std::function<void(QMenu&)>& onPopup, const std::function<void(UINT, QAction*)>& onItem)
{
    for (const SMenuEntry& entry : entries) {
        switch (entry.kind) {
        case SMenuEntry::Include:
            // The stack is passed on, so the included table continues inside the popup open here,
            // and a popup it leaves open stays open for the entries after it. A table must not
            // include itself, or the recursion would not end.
            FillEntries(parent, open, entry.included, onPopup, onItem);
            break;
        case SMenuEntry::Popup: {
            QMenu* menu
                = open.empty() ? parent.addMenu(Text(entry.caption)) : open.back()->addMenu(Text(entry.caption));
            if (onPopup)
                onPopup(*menu);
            open.push_back(menu);
            break;
        }
        case SMenuEntry::EndPopup:
            if (!open.empty())
                open.pop_back();
            break;
        case SMenuEntry::Separator:
            // A menu bar keeps no separators of its own.
            if (!open.empty())
                open.back()->addSeparator();
            else if constexpr (!std::is_same_v<Parent, QMenuBar>)
                parent.addSeparator();
            break;
        case SMenuEntry::Item: {
            const QString caption = Text(entry.caption);
            // Without a tab indexOf gives -1, and left(-1) returns the whole caption.
            auto* action = new QAction(caption.left(caption.indexOf(u'\t')), &parent);
            action->setProperty(kCommandIdProperty, entry.id);
            action->setShortcuts(AcceleratorsOf(entry.caption));
            if (open.empty())
                parent.addAction(action);
            else
                open.back()->addAction(action);
            if (onItem)
                onItem(entry.id, action);
            break;
        }
        }
    }
}

template <class Parent>
void FillFromTable(Parent& parent, std::span<const SMenuEntry> entries, const std::function<void(QMenu&)>& onPopup,
    const std::function<void(UINT, QAction*)>& onItem)
{
    // Popups still open at the end need no closing step: they are already attached to their
    // parents, and only the stack is dropped.
    std::vector<QMenu*> open;
    FillEntries(parent, open, entries, onPopup, onItem);
}

} // namespace

QList<QKeySequence> AcceleratorsOf(const char16_t* caption)
{
    QString text = Text(caption);
    qsizetype tab = text.indexOf(u'\t');
    if (tab < 0)
        return {};
    QString keys = text.mid(tab + 1).trimmed();
    keys.replace(QLatin1String("PgDn"), QLatin1String("PgDown"));
    // The keypad keys are written "Num +" / "Num -".
    Qt::KeyboardModifiers keypad;
    // "Ctrl+Num +" becomes "Ctrl++" here, and the result is that key plus the same one with the
    // keypad modifier.
    if (keys.contains(QLatin1String("Num "))) {
        keys.replace(QLatin1String("Num "), QString());
        keypad = Qt::KeypadModifier;
    }
    QKeySequence sequence(keys, QKeySequence::PortableText);
    // The count is tested first because an empty text yields no key to index; a chord of several
    // keys is refused too.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
        return {};
    if (keypad)
        return { sequence, QKeySequence(QKeyCombination(sequence[0].keyboardModifiers() | keypad, sequence[0].key())) };
    return { sequence };
}

UINT CommandIdOf(const QAction* action)
{
    if (!action)
        return 0;
    // An action without the property yields an invalid QVariant, which converts to 0.
    return action->property(kCommandIdProperty).toUInt();
}

void BuildMenuBar(CFrameWnd& frame, QMenuBar& bar, std::span<const SMenuEntry> entries)
{
    // The frame is captured by reference, so it must still exist whenever a popup opens.
    FillFromTable(
        bar, entries,
        // The items are brought up to date as the menu opens.
        [&frame](
            QMenu& menu) { QObject::connect(&menu, &QMenu::aboutToShow, [&frame] { frame.UpdateCommandItems(); }); },
        [&frame](UINT id, QAction* action) { frame.AddCommandAction(id, action); });
}

void BuildPopupMenu(QMenu& menu, std::span<const SMenuEntry> entries)
{
    FillFromTable(menu, entries, nullptr, nullptr);
}

void UpdateMenuItems(QMenu& menu, CCmdTarget& target)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            UpdateMenuItems(*sub, target);
            continue;
        }
        const UINT id = CommandIdOf(action);
        if (id == 0)
            continue;
        CActionCmdUI ui(id, action);
        ui.DoUpdate(&target, true);
    }
}

void RemoveMenuCommands(QMenu& menu, const std::vector<UINT>& ids) { RemoveFrom(menu, ids); }

void RemoveMenuCommands(QMenuBar& bar, const std::vector<UINT>& ids) { RemoveFrom(bar, ids); }
