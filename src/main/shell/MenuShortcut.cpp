/*
 * Filters the menu's events and, on the exact key combination, closes the menu and triggers the
 * action, consuming the event.
 */
#include "main/shell/MenuShortcut.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

MenuShortcut::MenuShortcut(QMenu *menu, QAction *action, QKeySequence key)
    : QObject(menu), action_(action), key_(std::move(key))
{
    menu->installEventFilter(this);
}

bool MenuShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The pointer turns null once the action is deleted, and an empty sequence has no key_[0].
    // Modifiers count too: Ctrl+Shift+Q does not match Ctrl+Q.
    if (!action_ || key_.isEmpty() || key->keyCombination() != key_[0])
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // the key comes as a key press, to this menu
        return true;
    }
    if (auto *menu = qobject_cast<QMenu *>(watched))
        menu->close();
    action_->trigger();
    return true;
}
