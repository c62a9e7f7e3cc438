/*
 * Runs sign-in as a chain: signIn() opens the browser session, sessionEnded() takes the token out
 * of the callback, sendProfileRequest() asks the service whom it belongs to, and tokenProven()
 * stores it. refresh() sends the same request for a token already stored. The getters read the
 * secret store or the settings afresh, so no copy held here can go stale. Reports that must not
 * run on the caller's stack are queued on context_.
 */
#include "main/account/Account.h"

#include "main/Website.h"
#include "main/account/Keychain.h"
#include "main/account/SignInCallback.h"
#include "main/account/SignInState.h"
#include "main/account/TokenAddress.h"
#include "main/account/UrlPath.h"
#include "platform/accountstore.h"
#include "platform/web.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QUrlQuery>

#include <utility>

namespace {

QUrl resolveServer()
{
    // QSettings() takes its place from the application identity, so setApplicationIdentity() must
    // have run before an account is made.
    const QVariant setting = QSettings().value(QStringLiteral("Server"));
    // Another type, an empty text or one that strict parsing rejects falls through to the default.
    // Text without a scheme, such as "localhost", still parses, as a relative URL with an empty
    // host, and is returned.
    if (setting.typeId() == QMetaType::QString) {
        const QString text = setting.toString();
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && url.isValid())
            return url;
    }
    return QUrl(QStringLiteral("https://www.") + website());
}

} // namespace

Account::Account(platform::SecretStore &secrets, platform::WebAuthentication &web)
    : secrets_(secrets), web_(web), server_(resolveServer()),
      serverKey_(server_.host().isEmpty() ? QStringLiteral("server") : server_.host())
{
}

// Defined here because the unique_ptr members need the complete session and network types to
// delete them.
Account::~Account() = default;

void Account::sendProfileRequest(const QString &token, ProfileRequest::Completion completion)
{
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    ++requestsRunning_;
    ProfileRequest::send(*network_, server_, token, limits_,
                         [this, completion = std::move(completion)](ProfileRequest::Outcome outcome) {
                             --requestsRunning_;
                             completion(std::move(outcome));
                             // From the event loop: the finished request is still on the stack.
                             QMetaObject::invokeMethod(
                                 &context_,
                                 [this] {
                                     // The completion may have sent another request, so the count
                                     // is looked at again: if it went 1, 0, 1, the manager stays.
                                     if (requestsRunning_ == 0)
                                         network_.reset();
                                 },
                                 Qt::QueuedConnection);
                         });
}

QString Account::emailKey() const
{
    return QStringLiteral("Email:") + serverKey_;
}

QString Account::nameKey() const
{
    return QStringLiteral("Name:") + serverKey_;
}

bool Account::isSignedIn() const
{
    // Tells only that a readable token is stored; whether the service still accepts it shows in
    // refresh().
    return Keychain::read(secrets_, serverKey_).has_value();
}

QString Account::email() const
{
    const QVariant stored = QSettings().value(emailKey());
    if (!stored.isValid())
        return QString();
    const QString text = stored.toString();
    // Null is kept for "nothing stored", so a null text from a setting that exists becomes an
    // empty, non-null one.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

std::optional<QString> Account::firstName() const
{
    const QString text = QSettings().value(nameKey()).toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QUrl Account::accountPage() const
{
    return appendingPathComponent(server_, QStringLiteral("account"));
}

void Account::remember(const ProfileReply &reply)
{
    QSettings settings;
    settings.setValue(emailKey(), reply.email);
    // A missing name is written as empty text, not skipped, or the name of an earlier profile
    // would remain; firstName() reads it as no value.
    settings.setValue(nameKey(), reply.firstName.value_or(QLatin1String("")));
}

void Account::signOut()
{
    const Keychain::Query item = Keychain::query(serverKey_);
    // Signing out with nothing stored is no error, so the outcome is not examined.
    secrets_.remove(item.service, item.account);
    QSettings settings;
    settings.remove(emailKey());
    settings.remove(nameKey());
    if (onChange)
        onChange();
}

void Account::refresh(std::function<void()> done)
{
    const std::optional<QString> token = Keychain::read(secrets_, serverKey_);
    if (!token) {
        // Queued so that done runs after refresh() has returned, not from inside it.
        if (done)
            QMetaObject::invokeMethod(&context_, std::move(done), Qt::QueuedConnection);
        return;
    }
    sendProfileRequest(*token, [this, done = std::move(done)](ProfileRequest::Outcome outcome) {
        if (auto *reply = std::get_if<ProfileReply>(&outcome))
            remember(*reply);
        else if (std::holds_alternative<ProfileRequest::Refused>(outcome))
            signOut();
        // Any other failure proves nothing about the token: keep everything.
        if (done)
            done();
    });
}

void Account::signIn(Route route, QWidget *from, SignInCompletion completion)
{
    anchor_ = from;
    if (!completion) {
        // Calling an empty std::function throws; this one does nothing, so the later steps can
        // call completion unchecked.
        completion = [](std::optional<AccountError>) {
        };
    }
    if (std::optional<AccountError> refused = TokenAddress::refusal(server_)) {
        // Its token could never be proven: no page is opened that would hand one over.
        QMetaObject::invokeMethod(
            &context_,
            [completion = std::move(completion), error = std::move(*refused)] { completion(error); },
            Qt::QueuedConnection);
        return;
    }
    // Made for this sign-in alone: it goes out in the address and is kept for sessionEnded(),
    // which reads the callback with it.
    const QString state = SignInState::make();

    QUrl address = appendingPathComponent(server_, QStringLiteral("app-login"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    if (route == Route::google)
        query.addQueryItem(QStringLiteral("qp_provider"), route.rawValue());
    else
        query.addQueryItem(QStringLiteral("qp_mode"), route.rawValue());
    address.setQuery(query);

    // The session may report from inside its own calls; continue from the
    // event loop so that nothing here runs on the session's stack.
    QObject *context = &context_;
    auto ended = [this, context, state, completion = std::move(completion)](
                     std::optional<QUrl> callback, std::optional<platform::PlatformError> error) {
        QMetaObject::invokeMethod(
            context,
            [this, state, completion, callback = std::move(callback), error = std::move(error)] {
                sessionEnded(state, completion, callback, error);
            },
            Qt::QueuedConnection);
    };
    // Replacing the session drops the earlier one, which ends it without a report.
    session_ = web_.createSession(address, QStringLiteral("quellpad"), from, std::move(ended));
    if (session_)
        session_->start();
}

void Account::cancelSignIn()
{
    // The session is kept, not reset: dropping it would end it without a report, and the
    // completion would never run.
    if (session_)
        session_->cancel();
}

void Account::sessionEnded(const QString &state, const SignInCompletion &completion,
                           const std::optional<QUrl> &callback,
                           const std::optional<platform::PlatformError> &error)
{
    // A session error is passed on whole, so isUserCancel() can recognise it; with neither
    // callback nor error, cancelled() is reported.
    if (!callback) {
        completion(error ? AccountError::platform(*error) : AccountError::cancelled());
        return;
    }
    const std::optional<QString> token = SignInCallback::token(*callback, state);
    if (!token) {
        completion(AccountError::message(QStringLiteral("Sign-in was cancelled.")));
        return;
    }
    if (onSignInChecking)
        onSignInChecking();
    // Nothing is stored yet: the token travels in the lambda until the profile reply proves it.
    sendProfileRequest(*token, [this, token = *token, completion](ProfileRequest::Outcome outcome) {
        tokenProven(token, completion, std::move(outcome));
    });
}

void Account::tokenProven(const QString &token, const SignInCompletion &completion,
                          ProfileRequest::Outcome outcome)
{
    if (auto *failure = std::get_if<AccountError>(&outcome)) {
        completion(std::move(*failure));
        return;
    }
    if (std::holds_alternative<ProfileRequest::Refused>(outcome)) {
        completion(AccountError::message(QStringLiteral("Couldn't load your account. Try again.")));
        return;
    }

    // Read before the save, which removes the old item first; afterwards there would be nothing to
    // put back.
    const std::optional<QString> previous = Keychain::read(secrets_, serverKey_);
    if (!Keychain::save(secrets_, token, serverKey_)) {
        // Saving replaces: the earlier token may already be gone. A failed
        // sign-in must leave the earlier one in place.
        if (previous)
            Keychain::save(secrets_, *previous, serverKey_);
        completion(AccountError::message(QStringLiteral(
            "Your sign-in couldn't be saved in the keyring. Check that a keyring (Secret Service) is "
            "running and unlocked, then try again.")));
        return;
    }
    // Both failures have returned above, so the outcome holds a reply. The profile is written only
    // once the token is stored.
    remember(std::get<ProfileReply>(outcome));
    if (onChange)
        onChange();
    completion(std::nullopt);
}
