// quellpad-relaunchprobe: stands in for the program in the real relaunch
// test. Started by the test, it is the old instance: it notes its start,
// relaunches the bundle named in QP_HELPER_BUNDLE and lingers a second before
// it quits, as a program winding down would. Started by the relaunch, it is
// the new copy: it notes its start, its path, whether the old instance still
// existed and its working folder, and exits.
// Notes go to the file named in QP_HELPER_LOG, one line each.

#include "main/installer/Installer.h"
#include "platform/linux/files/LinuxFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <csignal>

namespace {

void note(const QString &line)
{
    QFile log(qEnvironmentVariable("QP_HELPER_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString pid = QString::number(QCoreApplication::applicationPid());

    const QString oldPid = qEnvironmentVariable("QP_HELPER_OLD_PID");
    if (!oldPid.isEmpty()) {
        const bool oldAlive = ::kill(oldPid.toInt(), 0) == 0 || errno != ESRCH;
        note(QStringLiteral("new %1 %2 old-alive=%3 cwd=%4")
                 .arg(pid, QCoreApplication::applicationFilePath(), oldAlive ? u"yes" : u"no",
                      QDir::currentPath()));
        return 0;
    }

    note(QStringLiteral("old ") + pid);
    qputenv("QP_HELPER_OLD_PID", pid.toUtf8()); // inherited by the relaunch
    const auto files = std::make_unique<platform::LinuxFiles>();
    Installer::relaunch(*files, qEnvironmentVariable("QP_HELPER_BUNDLE"), std::nullopt,
                        [] { QTimer::singleShot(1000, qApp, [] { QCoreApplication::quit(); }); });
    const int status = QCoreApplication::exec();
    note(QStringLiteral("old-exit ") + pid);
    return status;
}
