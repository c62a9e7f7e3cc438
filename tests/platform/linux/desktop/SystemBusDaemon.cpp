/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and keeps the
 * address the daemon prints. Each failure on the way returns early and leaves the address empty,
 * which is how the caller learns of it. The destructor stops the daemon before the members, and
 * with them the folder holding its socket, are destroyed.
 */
#include "SystemBusDaemon.h"

#include <QFile>

SystemBusDaemon::SystemBusDaemon()
{
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(folder_.filePath(QStringLiteral("system_bus_socket")))
            .toUtf8());
    // The daemon reads the file as it starts, so the text must be on disk by then.
    file.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // The 1 is the descriptor for standard output, which is read below.
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start();
    if (!daemon_.waitForStarted(10000))
        return;
    // Output may come in pieces, so this waits for a whole line; it also ends when ten seconds
    // pass without output or the daemon exits.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

SystemBusDaemon::~SystemBusDaemon()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}
