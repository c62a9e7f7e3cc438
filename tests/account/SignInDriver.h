#pragma once

// Runs Account::signIn to its end with the fake browser session: the test
// names the callback the page redirects to, built from the state the
// sign-in address carries.

#include "main/account/Account.h"
#include "support/FakeWebAuthentication.h"

#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <optional>

struct SignInResult {
    bool completed = false;
    std::optional<AccountError> error;
};

// For failure messages: the error's text, or nothing.
inline QString describe(const std::optional<AccountError> &error)
{
    return error ? error->localizedDescription() : QString();
}

// The "state" item of the sign-in address of a session.
inline QString stateOf(const FakeWebAuthentication::Session &session)
{
    return QUrlQuery(session.url).queryItemValue(QStringLiteral("state"));
}

// Starts a sign-in and returns where its outcome will land.
inline std::shared_ptr<SignInResult>
beginSignIn(Account &account, Account::Route route = Account::Route::login, QWidget *from = nullptr)
{
    auto result = std::make_shared<SignInResult>();
    account.signIn(route, from, [result](std::optional<AccountError> error) {
        result->completed = true;
        result->error = std::move(error);
    });
    return result;
}

// Waits (generously) for a sign-in's outcome; false when none came.
inline bool waitFor(const SignInResult &result)
{
    return QTest::qWaitFor([&] { return result.completed; }, 20000);
}

// A whole sign-in whose page redirects to callback, in which "%STATE%"
// stands for the sign-in's own state value and "%UPPERSTATE%" for it in
// capitals.
inline SignInResult signInWithCallback(Account &account, FakeWebAuthentication &web, QString callback)
{
    auto result = beginSignIn(account);
    if (web.live.isEmpty())
        return {};
    FakeWebAuthentication::Session &session = *web.live.last();
    const QString state = stateOf(session);
    callback.replace(QStringLiteral("%STATE%"), state)
        .replace(QStringLiteral("%UPPERSTATE%"), state.toUpper());
    session.redirect(callback);
    waitFor(*result);
    return *result;
}

inline SignInResult signInWithToken(Account &account, FakeWebAuthentication &web, const QString &token)
{
    return signInWithCallback(account, web,
                              QStringLiteral("quellpad://auth?state=%STATE%&token=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(token)));
}
