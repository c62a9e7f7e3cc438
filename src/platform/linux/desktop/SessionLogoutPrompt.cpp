/*
 * Walks a fixed list of session managers and sends the log-out call to the first whose bus name
 * has an owner. request() starts at index 0, and each step asks the bus daemon about one name; the
 * reply handler then either makes the call or moves on to the next index. No state outlives the
 * chain: the connection, index and candidate travel in the handler's captures.
 */
#include "platform/linux/desktop/SessionLogoutPrompt.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QVariant>

#include <memory>

namespace platform::SessionLogoutPrompt {

namespace {

constexpr int callTimeoutMs = 3000;

struct Candidate {
    const char *service;
    const char *path;
    const char *interface;
    const char *method;
    // The C++ types decide the D-Bus signature: 0u goes out as an unsigned 32-bit integer, true
    // and false as booleans, so a plain 0 would not match an unsigned parameter.
    QVariantList arguments;
};

QList<Candidate> candidates()
{
    return {
        // Mode 0: the normal dialog, with the user's confirmation.
        {"org.gnome.SessionManager",
         "/org/gnome/SessionManager",
         "org.gnome.SessionManager",
         "Logout",
         {QVariant::fromValue(0u)}},
        {"org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptLogout", {}},
        // Show the dialog, do not allow saving the session.
        {"org.xfce.SessionManager",
         "/org/xfce/SessionManager",
         "org.xfce.Session.Manager",
         "Logout",
         {true, false}},
    };
}

// Not a deep recursion: the next step is started from a reply handler, after this call has
// returned. With three candidates, index 3 ends the chain silently.
void tryFrom(QDBusConnection bus, int index)
{
    const QList<Candidate> all = candidates();
    if (index >= all.size())
        return;
    // Refers into the local list, which is gone by the time the reply comes; the handler therefore
    // captures its own copy.
    const Candidate &candidate = all.at(index);
    // Whether the name has an owner is asked asynchronously too: the bus
    // daemon itself may be slow.
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    query << QString::fromLatin1(candidate.service);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(query, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, index, candidate](QDBusPendingCallWatcher *self) {
                         self->deleteLater();
                         const QDBusPendingReply<bool> owned = *self;
                         // An error, such as a time-out after callTimeoutMs, counts as no owner.
                         if (owned.isError() || !owned.value()) {
                             tryFrom(bus, index + 1);
                             return;
                         }
                         QDBusMessage call = QDBusMessage::createMethodCall(
                             QString::fromLatin1(candidate.service), QString::fromLatin1(candidate.path),
                             QString::fromLatin1(candidate.interface), QString::fromLatin1(candidate.method));
                         call.setArguments(candidate.arguments);
                         // The dialog's answer comes later or never; nothing waits for it.
                         call.setAutoStartService(false);
                         bus.asyncCall(call, callTimeoutMs);
                     });
}

} // namespace

void request()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    tryFrom(bus, 0);
}

} // namespace platform::SessionLogoutPrompt
