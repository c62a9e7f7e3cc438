/*
 * Acts as the host side of a tray item, over D-Bus and through a helper process. The helper's
 * output collects in watcherOutput_; waitForItem() takes the next registration from it, keeps the
 * service name and asks that service for its menu path. The menu methods address their calls with
 * these two values, so startWatcher() and a successful waitForItem() come first. Reading and
 * clicking go through callItem(), which runs an event loop while it waits.
 */
#include "support/TrayPanel.h"

#include "support/ChildProcess.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");

} // namespace

TrayPanel::TrayPanel(QObject *parent)
    : QObject(parent),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel")))
{
}

TrayPanel::~TrayPanel()
{
    // watcher_ is destroyed after watcherOutput_, so the process is ended here, while the lambda
    // that appends its output still has a buffer to write to.
    if (watcher_.state() != QProcess::NotRunning) {
        watcher_.kill();
        watcher_.waitForFinished();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
}

bool TrayPanel::startWatcher()
{
    watcher_.setProgram(helperProgram(QStringLiteral("quellpad-sniwatcher")));
    // Output comes in chunks that may split a line, so they are joined here and parsed in
    // waitForItem().
    connect(&watcher_, &QProcess::readyReadStandardOutput, this,
            [this] { watcherOutput_ += watcher_.readAllStandardOutput(); });
    watcher_.start();
    return watcher_.waitForStarted(10000);
}

bool TrayPanel::waitForItem(int timeoutMs)
{
    // The next registration after those already seen: a program started
    // again registers its item anew.
    const QByteArray mark("registered ");
    qsizetype at = -1;
    qsizetype end = -1;
    // Holds once the whole line is there: with no mark both are -1, and with no newline yet end is
    // -1, below at.
    if (!QTest::qWaitFor(
            [&] {
                at = watcherOutput_.indexOf(mark, seen_);
                end = at >= 0 ? watcherOutput_.indexOf('\n', at) : -1;
                return end > at;
            },
            timeoutMs))
        return false;
    // With "registered :1.5\n" at 0, end is 15, the name is the 4 characters from 11, and seen_
    // becomes 16.
    itemService_ = QString::fromUtf8(watcherOutput_.mid(at + mark.size(), end - at - mark.size()));
    seen_ = end + 1;
    const QDBusMessage reply = callItem(
        QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    menuPath_ = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    return !menuPath_.isEmpty();
}

QDBusMessage TrayPanel::callItem(const QString &path, const QString &interface, const QString &method,
                                 const QVariantList &arguments)
{
    auto call = QDBusMessage::createMethodCall(itemService_, path, interface, method);
    call.setArguments(arguments);
    // Asynchronous: the item may answer from this same thread's event loop.
    QDBusPendingCallWatcher pending(bus_.asyncCall(call, 10000));
    // The inner limit of 10 s runs out before this one, so a silent item normally yields an error
    // reply; the empty message is no ReplyMessage either.
    QSignalSpy finished(&pending, &QDBusPendingCallWatcher::finished);
    if (!pending.isFinished() && !finished.wait(15000))
        return {};
    return pending.reply();
}

QList<TrayMenuEntry> TrayPanel::openMenu()
{
    const QDBusMessage shown = callItem(menuPath_, dbusmenu, QStringLiteral("AboutToShow"), {0});
    if (shown.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "AboutToShow:" << shown.errorMessage();
        return {};
    }
    return publishedMenu();
}

QList<TrayMenuEntry> TrayPanel::publishedMenu()
{
    // From the root (0), all levels (-1), all properties (empty list); the answer is a revision
    // and the layout.
    const QDBusMessage layout =
        callItem(menuPath_, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2) {
        qWarning() << "GetLayout:" << layout.errorMessage();
        return {};
    }
    QList<TrayMenuEntry> drawn;
    for (const TrayMenuEntry &entry :
         TrayMenuEntry::fromLayout(layout.arguments().at(1).value<QDBusArgument>()).children)
        if (entry.visible())
            drawn.append(entry);
    return drawn;
}

bool TrayPanel::click(const QString &title)
{
    // Id 0 is the root, so it can stand for no match, also when the menu came back empty.
    const TrayMenuEntry entry = TrayMenuEntry::find(openMenu(), title);
    if (entry.id == 0)
        return false;
    const QDBusMessage reply =
        callItem(menuPath_, dbusmenu, QStringLiteral("Event"),
                 {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool TrayPanel::clickWithoutWaiting(const QString &title)
{
    const TrayMenuEntry entry = TrayMenuEntry::find(openMenu(), title);
    if (entry.id == 0)
        return false;
    // Bypasses callItem(), which would wait; true means the message was queued, not that the item
    // acted on it.
    auto call = QDBusMessage::createMethodCall(itemService_, menuPath_, dbusmenu, QStringLiteral("Event"));
    call.setArguments({entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    return bus_.send(call);
}
