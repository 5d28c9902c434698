#include "platform/ui/MenuTable.h"

#include "platform/ui/FrameWnd.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

constexpr const char* kCommandIdProperty = "kavroCommandId";

QString Text(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

bool Listed(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Separators first or last in the list, or following another, go.
void RemoveStraySeparators(QWidget& owner)
{
    QList<QAction*> actions = owner.actions();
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
                sub->deleteLater();
            }
            continue;
        }
        UINT id = CommandIdOf(action);
        if (id != 0 && Listed(ids, id)) {
            owner.removeAction(action);
            action->deleteLater();
        }
    }
    RemoveStraySeparators(owner);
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
    if (keys.contains(QLatin1String("Num "))) {
        keys.replace(QLatin1String("Num "), QString());
        keypad = Qt::KeypadModifier;
    }
    QKeySequence sequence(keys, QKeySequence::PortableText);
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
    return action->property(kCommandIdProperty).toUInt();
}

void BuildMenuBar(CFrameWnd& frame, QMenuBar& bar, std::span<const SMenuEntry> entries)
{
    std::vector<QMenu*> open;
    for (const SMenuEntry& entry : entries) {
        switch (entry.kind) {
        case SMenuEntry::Popup: {
            QMenu* menu = open.empty() ? bar.addMenu(Text(entry.caption)) : open.back()->addMenu(Text(entry.caption));
            // The items are brought up to date as the menu opens.
            QObject::connect(menu, &QMenu::aboutToShow, [&frame] { frame.UpdateCommandItems(); });
            open.push_back(menu);
            break;
        }
        case SMenuEntry::EndPopup:
            if (!open.empty())
                open.pop_back();
            break;
        case SMenuEntry::Separator:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case SMenuEntry::Item: {
            QString caption = Text(entry.caption);
            QAction* action = new QAction(caption.left(caption.indexOf(u'\t')), &bar);
            action->setProperty(kCommandIdProperty, entry.id);
            action->setShortcuts(AcceleratorsOf(entry.caption));
            if (open.empty())
                bar.addAction(action);
            else
                open.back()->addAction(action);
            frame.AddCommandAction(entry.id, action);
            break;
        }
        }
    }
}

void RemoveMenuCommands(QMenu& menu, const std::vector<UINT>& ids) { RemoveFrom(menu, ids); }

void RemoveMenuCommands(QMenuBar& bar, const std::vector<UINT>& ids) { RemoveFrom(bar, ids); }
