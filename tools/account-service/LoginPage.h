#pragma once

// The stand-in sign-in page: a small form with an e-mail address, a first
// name and one button for the route the program asked for.

#include <QByteArray>
#include <QString>

namespace LoginPage {

// route is "signup", "login" or "google"; anything else reads as "login".
QByteArray render(const QString &state, const QString &route, const QString &message = {},
                  const QString &email = {}, const QString &firstName = {});

// The button text for a route.
QString buttonText(const QString &route);

QByteArray accountPage();

} // namespace LoginPage
