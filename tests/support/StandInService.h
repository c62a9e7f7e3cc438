#pragma once

// The stand-in account service as a child process on 127.0.0.1, with its test
// controls.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

class StandInService {
public:
    StandInService() = default;
    ~StandInService();
    StandInService(const StandInService &) = delete;
    StandInService &operator=(const StandInService &) = delete;

    // Starts it and waits for "listening <port>"; false when it did not come up.
    bool start(const QStringList &arguments = {});
    void stop();

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    // An address on the service, given as path and query ("/account").
    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
    }
    quint16 port() const { return port_; }

    // POSTs one control line to /_control/<what>; true on 204.
    bool control(const QString &what, const QString &line);
    // The lines of /_control/requests.
    QStringList requests();

private:
    QProcess process_;
    quint16 port_ = 0;
};
