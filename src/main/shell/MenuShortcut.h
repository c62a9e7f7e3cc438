#pragma once

// Triggers a menu's action by a key while that menu is open and drawn by
// the program itself. Qt delivers an action's shortcut only through a window
// the action belongs to, and a status menu belongs to none, so the key
// shown next to its item would do nothing.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

class MenuShortcut : public QObject {
    Q_OBJECT

public:
    // Lives as long as the menu.
    MenuShortcut(QMenu *menu, QAction *action, QKeySequence key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAction> action_;
    QKeySequence key_;
};
