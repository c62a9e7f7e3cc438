#pragma once

// The profile endpoint's answer: whom the token belongs to.

#include "platform/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct ProfileReply {
    QString email;
    // Absent and null both give no value.
    std::optional<QString> firstName;

    // Reads a JSON object with a string "email" and a "first_name" that is a
    // string, null or absent; other members are ignored. Anything else gives
    // no value and a description of what is wrong in error.
    static std::optional<ProfileReply> decode(const QByteArray &body, platform::PlatformError &error);
};
