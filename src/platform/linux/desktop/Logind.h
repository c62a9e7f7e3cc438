#pragma once

#include <QString>

// The names of logind's bus interface.
namespace platform::logind {

inline const QString serviceName = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Calls made while the program starts block its main thread; logind answers in
// milliseconds, and a bus that stays silent longer than this is treated as absent.
inline constexpr int callTimeoutMs = 1000;

} // namespace platform::logind
