#include "platform/linux/accountstore/SecretServiceStore.h"

#include "platform/linux/accountstore/SecretServicePrompt.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QVariant>

// The protocol, not a library: the bus is open already (the status item
// lives on it), while a client library would bring GLib's object system,
// GIO, a crypto library and three threads into a program that reads one
// token at start-up.

namespace platform::secretservice {

// A secret as the service hands it over: (session, parameters, value,
// content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace platform::secretservice

Q_DECLARE_METATYPE(platform::secretservice::Secret)

namespace platform {

namespace {

using secretservice::Secret;
using Attributes = QMap<QString, QString>;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// The path the service gives for "none": no prompt needed, no such alias.
const QString noPath = QStringLiteral("/");

void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    (void)done;
}

// What libsecret matches and stores: the schema's name under xdg:schema,
// then the schema's own attributes.
Attributes attributesFor(const QString &service, const QString &account)
{
    return {{QStringLiteral("xdg:schema"), QStringLiteral(QUELLPAD_APP_ID)},
            {QStringLiteral("service"), service},
            {QStringLiteral("account"), account}};
}

QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                  const QList<QVariant> &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

bool answered(const QDBusMessage &reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= arguments;
}

QList<QDBusObjectPath> paths(const QVariant &value)
{
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

// The prompt's result: none needed ("/"), or what the user allowed; empty
// when the user dismissed it.
std::optional<QVariant> runPrompt(const QString &prompt)
{
    if (prompt == noPath)
        return QVariant();
    return SecretServicePrompt(prompt).run();
}

// Unlocks the objects (items or collections) through the keyring's prompt
// where it asks for one; the objects unlocked.
QList<QDBusObjectPath> unlock(const QList<QDBusObjectPath> &objects)
{
    if (objects.isEmpty())
        return {};
    const QDBusMessage reply =
        call(servicePath, serviceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(objects)});
    if (!answered(reply, 2))
        return {};
    QList<QDBusObjectPath> unlocked = paths(reply.arguments().at(0));
    const std::optional<QVariant> prompted =
        runPrompt(reply.arguments().at(1).value<QDBusObjectPath>().path());
    if (prompted && prompted->isValid())
        unlocked += paths(*prompted);
    return unlocked;
}

// The items with these attributes, the locked ones unlocked first.
std::optional<QList<QDBusObjectPath>> search(const Attributes &attributes)
{
    const QDBusMessage reply =
        call(servicePath, serviceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (!answered(reply, 2))
        return std::nullopt;
    return paths(reply.arguments().at(0)) + unlock(paths(reply.arguments().at(1)));
}

// A session for the transfer of one secret. The secret travels as it is
// ("plain"): the bus is the user's own, and whoever can read it can ask the
// unlocked keyring just as well.
class Session {
public:
    Session()
    {
        registerTypes();
        const QDBusMessage reply =
            call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (answered(reply, 2))
            path_ = reply.arguments().at(1).value<QDBusObjectPath>();
    }
    ~Session()
    {
        if (isOpen()) {
            QDBusMessage close = QDBusMessage::createMethodCall(serviceName, path_.path(), sessionInterface,
                                                                QStringLiteral("Close"));
            QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool isOpen() const { return !path_.path().isEmpty() && path_.path() != noPath; }
    const QDBusObjectPath &path() const { return path_; }

private:
    QDBusObjectPath path_;
};

} // namespace

std::optional<QByteArray> SecretServiceStore::copyMatching(const QString &service, const QString &account)
{
    Session session;
    if (!session.isOpen())
        return std::nullopt;
    const std::optional<QList<QDBusObjectPath>> items = search(attributesFor(service, account));
    if (!items || items->isEmpty())
        return std::nullopt;
    const QDBusMessage reply = call(items->constFirst().path(), itemInterface, QStringLiteral("GetSecret"),
                                    {QVariant::fromValue(session.path())});
    if (!answered(reply, 1))
        return std::nullopt;
    const Secret secret = qdbus_cast<Secret>(reply.arguments().at(0));
    // Never null, so that an empty secret still counts as found.
    return secret.value.isNull() ? QByteArray("") : secret.value;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    registerTypes();
    const std::optional<QList<QDBusObjectPath>> items = search(attributesFor(service, account));
    if (!items)
        return false;
    bool removed = true;
    for (const QDBusObjectPath &item : *items) {
        const QDBusMessage reply = call(item.path(), itemInterface, QStringLiteral("Delete"));
        removed = removed && answered(reply, 1) &&
                  runPrompt(reply.arguments().at(0).value<QDBusObjectPath>().path()).has_value();
    }
    return removed;
}

bool SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    Session session;
    if (!session.isOpen())
        return false;
    const QDBusMessage alias =
        call(servicePath, serviceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (!answered(alias, 1))
        return false;
    const QDBusObjectPath collection = alias.arguments().at(0).value<QDBusObjectPath>();
    if (collection.path().isEmpty() || collection.path() == noPath)
        return false;
    const QDBusMessage locked = call(collection.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"), {collectionInterface, QStringLiteral("Locked")});
    if (!answered(locked, 1))
        return false;
    if (qdbus_cast<QDBusVariant>(locked.arguments().at(0)).variant().toBool() &&
        !unlock({collection}).contains(collection)) {
        return false;
    }

    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"),
         QStringLiteral("Quellpad sign-in (%1)").arg(account)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
         QVariant::fromValue(attributesFor(service, account))},
    };
    const Secret secret{session.path(), QByteArray(), data, QStringLiteral("text/plain")};
    // Replacing the item with the same attributes keeps one item per pair.
    const QDBusMessage created = call(collection.path(), collectionInterface, QStringLiteral("CreateItem"),
                                      {QVariant::fromValue(properties), QVariant::fromValue(secret), true});
    if (!answered(created, 2))
        return false;
    const QString item = created.arguments().at(0).value<QDBusObjectPath>().path();
    if (item != noPath)
        return true;
    const std::optional<QVariant> prompted =
        runPrompt(created.arguments().at(1).value<QDBusObjectPath>().path());
    return prompted && qdbus_cast<QDBusObjectPath>(*prompted).path() != noPath;
}

} // namespace platform
