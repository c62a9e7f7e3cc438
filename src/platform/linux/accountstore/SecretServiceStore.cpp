#include "platform/linux/accountstore/SecretServiceStore.h"

#include "platform/linux/HelperProgram.h"
#include "platform/linux/accountstore/KeyringHelperStatus.h"

#include <QProcess>

#include <utility>

namespace platform {

namespace {

struct HelperAnswer {
    KeyringHelperStatus status = KeyringHelperStatus::Failed;
    QByteArray output;
};

// Runs the helper once, hands it input on stdin and waits as long as the
// keyring takes (an unlock prompt waits on the user). A helper that cannot
// start, crashes or says anything unknown has failed.
HelperAnswer ask(const QString &helper, const QStringList &arguments, const QByteArray &input = {})
{
    if (helper.isEmpty())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helper, arguments);
    if (!process.waitForStarted(-1))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    switch (KeyringHelperStatus(process.exitCode())) {
    case KeyringHelperStatus::Done:
        return {KeyringHelperStatus::Done, process.readAllStandardOutput()};
    case KeyringHelperStatus::NoItem:
        return {KeyringHelperStatus::NoItem, {}};
    default:
        return {};
    }
}

} // namespace

SecretServiceStore::SecretServiceStore()
    : SecretServiceStore(
          findHelperProgram(QStringLiteral("quellpad-keyring"), QStringLiteral(QUELLPAD_KEYRING_BUILD_PATH)))
{
}

SecretServiceStore::SecretServiceStore(QString helperPath) : helper(std::move(helperPath))
{
}

std::optional<QByteArray> SecretServiceStore::copyMatching(const QString &service, const QString &account)
{
    HelperAnswer answer = ask(helper, {QStringLiteral("lookup"), service, account});
    if (answer.status != KeyringHelperStatus::Done)
        return std::nullopt;
    // An empty item reads back as an empty array, never as a null one.
    if (answer.output.isNull())
        answer.output = QByteArray("");
    return answer.output;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    return ask(helper, {QStringLiteral("clear"), service, account}).status == KeyringHelperStatus::Done;
}

bool SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    const QString label = QStringLiteral("Quellpad sign-in (%1)").arg(account);
    return ask(helper, {QStringLiteral("store"), service, account, label}, data).status ==
           KeyringHelperStatus::Done;
}

} // namespace platform
