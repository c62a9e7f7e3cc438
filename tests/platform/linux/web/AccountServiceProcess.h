/*
 * Runs the account service program as a child process for the lifetime of the object. start()
 * launches it and blocks until one line on its standard output names the port; url() and port()
 * mean something only after that succeeded.
 */
#pragma once

// Starts the stand-in account service for a test and tells its address.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QUrl>

class AccountServiceProcess {
public:
    ~AccountServiceProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // False (with a test failure message) when it did not come up.
    bool start(const QStringList &arguments = {})
    {
        const QString program =
            qEnvironmentVariable("QUELLPAD_BINARY_DIR") + "/tools/account-service/quellpad-account-service";
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        if (!process_.waitForStarted(10000))
            return false;
        QByteArray line;
        while (!line.endsWith('\n') && process_.waitForReadyRead(10000))
            line += process_.readLine();
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 2 || words[0] != "listening")
            return false;
        // "listening 8080" gives 8080; text that is not a number, or one above 65535 such as
        // 70000, converts to 0 and counts as failure.
        port_ = words[1].toUShort();
        return port_ != 0;
    }

    QUrl url(const QString &pathAndQuery) const
    {
        // The path goes in last, so a percent escape in it, such as %20, is not taken for a place
        // marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
    }
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};
