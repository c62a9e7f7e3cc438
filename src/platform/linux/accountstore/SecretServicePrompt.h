#pragma once

#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// One prompt of the Secret Service (an unlock, a deletion the user must
// allow), shown by the keyring itself: run() starts it and waits for the
// user's answer. Nothing the user can reach in this program runs meanwhile,
// but the bus and the timers do, as they must for the answer to arrive.
class SecretServicePrompt final : public QObject {
    Q_OBJECT

public:
    explicit SecretServicePrompt(const QString &path);

    // The prompt's result; empty when it was dismissed or could not be shown.
    std::optional<QVariant> run();

private Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &result);

private:
    QString path_;
    bool done_ = false;
    bool dismissed_ = true;
    QVariant result_;
    QEventLoop loop_;
};

} // namespace platform
