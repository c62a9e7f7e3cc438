/*
 * Converts a profile between command-line text, JSON and the struct. parseToken() splits off the
 * token and leaves the rest to parse(). Both directions keep a missing first name apart from a
 * null one, through hasFirstName and a null firstName.
 */
#include "Profile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

std::optional<Profile> Profile::parse(const QString &text)
{
    Profile profile;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        profile.email = text;
    } else {
        profile.email = text.left(colon);
        profile.hasFirstName = true;
        const QString name = text.mid(colon + 1);
        if (!name.isEmpty())
            profile.firstName = name;
    }
    if (profile.email.isEmpty())
        return std::nullopt;
    return profile;
}

std::optional<std::pair<QString, Profile>> Profile::parseToken(const QString &entry)
{
    const qsizetype at = entry.indexOf(u'@');
    const qsizetype equals = entry.lastIndexOf(u'=', at < 0 ? -1 : at);
    if (equals <= 0)
        return std::nullopt;
    const auto profile = parse(entry.mid(equals + 1));
    if (!profile)
        return std::nullopt;
    return std::pair{entry.left(equals), *profile};
}

QByteArray Profile::toJson() const
{
    QJsonObject object{{QStringLiteral("email"), email}};
    if (hasFirstName)
        object.insert(QStringLiteral("first_name"),
                      firstName.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(firstName));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Profile> Profile::fromJson(const QJsonObject &object)
{
    Profile profile;
    profile.email = object.value(QStringLiteral("email")).toString();
    if (profile.email.isEmpty())
        return std::nullopt;
    const QJsonValue name = object.value(QStringLiteral("first_name"));
    profile.hasFirstName = !name.isUndefined();
    if (name.isString())
        profile.firstName = name.toString();
    return profile;
}
