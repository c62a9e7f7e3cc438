#pragma once

// A failed account operation. Its description is the text to show. Errors of
// the platform (the browser session, the HTTP client, the JSON reader) are
// carried unchanged, so a caller can still tell the user's own cancel from a
// failure.

#include "platform/error.h"

#include <QString>

#include <optional>

// Domains of the platform errors that the profile request passes on.
inline constexpr auto networkErrorDomain = "org.qt-project.Qt.QNetworkReply";
inline constexpr auto profileDecodingErrorDomain = "com.tarnwick.Quellpad.ProfileReply";

class AccountError {
public:
    enum class Kind { message, cancelled, platform };

    static AccountError message(QString text);
    static AccountError cancelled();
    // A platform error, passed on unchanged.
    static AccountError platform(platform::PlatformError error);

    Kind kind() const { return kind_; }
    // The text to show.
    QString localizedDescription() const;
    // The platform error carried by a platform case, none otherwise.
    const std::optional<platform::PlatformError> &platformError() const { return platformError_; }
    // True for the browser session's cancel error: the user ended the sign-in
    // on purpose, which is no failure to report.
    bool isUserCancel() const;

private:
    AccountError(Kind kind, QString text, std::optional<platform::PlatformError> error);

    Kind kind_;
    QString text_;
    std::optional<platform::PlatformError> platformError_;
};
