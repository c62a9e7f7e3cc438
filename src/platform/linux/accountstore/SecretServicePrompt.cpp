/*
 * Turns the asynchronous Prompt call and its Completed signal into one blocking call: run()
 * subscribes, asks, then spins loop_ until completed() has stored the answer in the members and
 * quit the loop.
 */
#include "platform/linux/accountstore/SecretServicePrompt.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

namespace {

const QString promptService = QStringLiteral("org.freedesktop.secrets");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString completedSignal = QStringLiteral("Completed");

} // namespace

SecretServicePrompt::SecretServicePrompt(const QString &path) : path_(path)
{
}

std::optional<QVariant> SecretServicePrompt::run()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Listening before asking, so that an answer that comes at once is not missed.
    if (!bus.connect(promptService, path_, promptInterface, completedSignal, this,
                     SLOT(completed(bool, QDBusVariant)))) {
        return std::nullopt;
    }
    QDBusMessage prompt =
        QDBusMessage::createMethodCall(promptService, path_, promptInterface, QStringLiteral("Prompt"));
    // No window of ours to put the keyring's dialog above.
    prompt << QString();
    const QDBusMessage reply = bus.call(prompt);
    // Had completed() already run, its quit() would be lost on a loop not yet started, and exec()
    // would wait for a second signal. An error reply skips the wait.
    if (reply.type() == QDBusMessage::ReplyMessage && !done_)
        loop_.exec(QEventLoop::ExcludeUserInputEvents);
    bus.disconnect(promptService, path_, promptInterface, completedSignal, this,
                   SLOT(completed(bool, QDBusVariant)));
    if (!done_ || dismissed_)
        return std::nullopt;
    return result_;
}

void SecretServicePrompt::completed(bool dismissed, const QDBusVariant &result)
{
    // Not reset anywhere, so one object serves one run(): another would skip the wait and return
    // the old answer.
    done_ = true;
    dismissed_ = dismissed;
    result_ = result.variant();
    loop_.quit();
}

} // namespace platform
