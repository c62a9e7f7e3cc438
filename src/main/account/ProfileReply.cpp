/*
 * Turns the body of a profile reply into a ProfileReply, checking from the outside in: JSON,
 * object, "email", then "first_name". The first check that fails ends the decoding through fail(),
 * which fills in the caller's error; on success that error is left untouched.
 */
#include "main/account/ProfileReply.h"

#include "main/account/AccountError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// Counted from 1 in the order of the checks; the number becomes the code of the platform error.
enum DecodingCode { notJson = 1, notAnObject, missingEmail, emailNotText, firstNameNotText };

// Returns the empty result itself, so a check can set the error and leave decode() in one
// statement.
std::optional<ProfileReply> fail(platform::PlatformError &error, DecodingCode code, QString description)
{
    error = {QString::fromLatin1(profileDecodingErrorDomain), code, std::move(description)};
    return std::nullopt;
}

} // namespace

std::optional<ProfileReply> ProfileReply::decode(const QByteArray &body, platform::PlatformError &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(error, notJson,
                    QStringLiteral("The Quellpad server's reply couldn't be read: %1 at offset %2.")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    }
    // Valid JSON can still be an array: [1] parses and is turned away here.
    if (!document.isObject()) {
        return fail(error, notAnObject,
                    QStringLiteral("The Quellpad server's reply couldn't be read: it is not a JSON object."));
    }
    const QJsonObject object = document.object();

    const QJsonValue email = object.value(QLatin1String("email"));
    // Undefined means the member is absent. An "email" of null is present, so it gets past this
    // and fails as emailNotText.
    if (email.isUndefined()) {
        return fail(error, missingEmail,
                    QStringLiteral("The Quellpad server's reply couldn't be read: \"email\" is missing."));
    }
    if (!email.isString()) {
        return fail(
            error, emailNotText,
            QStringLiteral("The Quellpad server's reply couldn't be read: \"email\" is not a string."));
    }

    ProfileReply reply;
    reply.email = email.toString();
    const QJsonValue firstName = object.value(QLatin1String("first_name"));
    if (firstName.isString()) {
        // An empty string is kept as a value here; Account::firstName() later treats it as none.
        reply.firstName = firstName.toString();
    } else if (!firstName.isUndefined() && !firstName.isNull()) {
        return fail(
            error, firstNameNotText,
            QStringLiteral("The Quellpad server's reply couldn't be read: \"first_name\" is neither a "
                           "string nor null."));
    }
    return reply;
}
