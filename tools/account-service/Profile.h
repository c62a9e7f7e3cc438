#pragma once

// One account of the stand-in service: what the profile endpoint tells about
// a token.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

struct Profile {
    QString email;
    // Absent: the reply omits "first_name". Present but null: "first_name": null.
    bool hasFirstName = false;
    QString firstName; // null QString with hasFirstName means JSON null

    // "EMAIL", "EMAIL:" (null first name) or "EMAIL:FIRSTNAME". None when the
    // e-mail part is empty.
    static std::optional<Profile> parse(const QString &text);
    // "TOKEN=EMAIL[:FIRSTNAME]": a token and its profile. A token may end in
    // "=" signs, so it ends at the last "=" before the address's "@".
    static std::optional<std::pair<QString, Profile>> parseToken(const QString &entry);

    QByteArray toJson() const;
    // The other way round, from the object toJson writes; none without an
    // e-mail address.
    static std::optional<Profile> fromJson(const QJsonObject &object);
};
