// quellpad-bench-bare-tray: the least a Qt tray program can be, as the
// yardstick for the program's start-up and idle memory: a status item with
// an icon and a one-entry menu, nothing else. It links the Qt modules the
// program links (its build keeps every one of them, used or not), so both
// load the same libraries.

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGray);
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &application,
                     &QApplication::quit);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.setContextMenu(&menu);
    icon.show();
    return application.exec();
}
