// The development run, scripts/run.sh, with the build tools and the program
// played by stand-ins: a cmake that notes what it was asked to build, and a
// quellpad that notes the environment it was started in and whether the
// stand-in account service (the real one) answered by then, and the desktop
// file the build would have written beside it.

#include "support/FileContents.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

class DevelopmentRunTest : public QObject {
    Q_OBJECT

private:
    const QString work_ = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR") + QStringLiteral("/devrun");
    const QString build_ = work_ + QStringLiteral("/build");
    const QString tools_ = work_ + QStringLiteral("/tools");
    const QString settingsPath_ =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tarnwick/Quellpad-Devel.conf");
    // The stand-in service's accounts, beside the development build's settings.
    const QString accountsPath_ =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tarnwick/Quellpad-Devel.accounts.json");

    struct Run {
        int exitCode = -1;
        QByteArray errors;
    };

    Run runScript(quint16 port)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), tools_ + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("QUELLPAD_SKIP_DEPS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUELLPAD_DEV_BUILD_DIR"), build_);
        environment.insert(QStringLiteral("QUELLPAD_DEV_PORT"), QString::number(port));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
        script.setProcessEnvironment(environment);
        script.start(qEnvironmentVariable("QUELLPAD_SOURCE_DIR") + QStringLiteral("/scripts/run.sh"), {});
        Run run;
        if (script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit)
            run.exitCode = script.exitCode();
        run.errors = script.readAllStandardError();
        return run;
    }

    // The cache variables of the configure preset run.sh uses.
    static QJsonObject developmentPreset()
    {
        QFile presets(qEnvironmentVariable("QUELLPAD_SOURCE_DIR") + QStringLiteral("/CMakePresets.json"));
        if (!presets.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray configure = QJsonDocument::fromJson(presets.readAll())
                                         .object()
                                         .value(QStringLiteral("configurePresets"))
                                         .toArray();
        for (const QJsonValue &preset : configure)
            if (preset[QStringLiteral("name")] == QStringLiteral("dev"))
                return preset[QStringLiteral("cacheVariables")].toObject();
        return {};
    }

    // A port nobody listens on now.
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
    }

private Q_SLOTS:
    void init()
    {
        QDir(work_).removeRecursively();
        QFile::remove(settingsPath_);
        QFile::remove(accountsPath_);
        const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QVERIFY(writeFile(tools_ + QStringLiteral("/cmake"),
                          "#!/bin/sh\necho \"$*\" >> \"" + QFile::encodeName(work_) + "/cmake.log\"\n",
                          executable));
        QVERIFY(writeFile(build_ + QStringLiteral("/quellpad-identity"),
                          "app_id=com.tarnwick.Quellpad.Devel\nsettings=Tarnwick/Quellpad-Devel\n"));
        QVERIFY(writeFile(build_ + QStringLiteral("/src/main/shell/quellpad"),
                          "#!/bin/bash\n"
                          "{ echo \"XDG_CONFIG_HOME=${XDG_CONFIG_HOME-unset}\"\n"
                          "  if (exec 3<>\"/dev/tcp/127.0.0.1/$QUELLPAD_DEV_PORT\") 2>/dev/null; then\n"
                          "    echo service=up; fi; } > \"" +
                              QFile::encodeName(work_) + "/program.log\"\n",
                          executable));
        // The desktop file the build writes, by the build's own rule.
        const QString source = qEnvironmentVariable("QUELLPAD_SOURCE_DIR");
        QCOMPARE(
            QProcess::execute(
                QStringLiteral("cmake"),
                {QStringLiteral("-DQUELLPAD_DESKTOP_TEMPLATE=") + source +
                     QStringLiteral("/resources/com.tarnwick.Quellpad.desktop.in"),
                 QStringLiteral("-DQUELLPAD_DESKTOP_OUTPUT=") + build_ +
                     QStringLiteral("/com.tarnwick.Quellpad.Devel.desktop"),
                 QStringLiteral("-DQUELLPAD_PROGRAM=") + build_ + QStringLiteral("/src/main/shell/quellpad"),
                 QStringLiteral("-DQUELLPAD_DISPLAY_NAME=Quellpad (development)"), QStringLiteral("-P"),
                 source + QStringLiteral("/cmake/WriteDesktopFile.cmake")}),
            0);
        QVERIFY(QDir().mkpath(build_ + QStringLiteral("/tools/account-service")));
        QVERIFY(QFile::link(qEnvironmentVariable("QUELLPAD_BINARY_DIR") +
                                QStringLiteral("/tools/account-service/quellpad-account-service"),
                            build_ + QStringLiteral("/tools/account-service/quellpad-account-service")));
    }

    // The program runs in the caller's own environment, so the browser it
    // opens is the user's with the user's profile; only the program and the
    // stand-in service are built, with the development identity; its
    // settings point at the stand-in service and keep what was stored.
    void runsTheDevelopmentBuildInTheCallersEnvironment()
    {
        {
            QSettings earlier(settingsPath_, QSettings::IniFormat);
            earlier.setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:1/"));
            earlier.setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("ann@example.com"));
            earlier.setValue(QStringLiteral("DontAskToMoveToApplications"), true);
        }
        const quint16 port = freePort();
        QVERIFY(port != 0);
        const Run run = runScript(port);
        QVERIFY2(run.exitCode == 0, run.errors.constData());

        const QByteArray program = readFile(work_ + QStringLiteral("/program.log"));
        QVERIFY2(program.contains("XDG_CONFIG_HOME=" + qgetenv("XDG_CONFIG_HOME") + "\n"),
                 program.constData());
        QVERIFY(program.contains("service=up"));

        const QByteArray cmake = readFile(work_ + QStringLiteral("/cmake.log"));
        QVERIFY2(cmake.contains("--preset dev -B " + QFile::encodeName(build_) + "\n"), cmake.constData());
        QCOMPARE(developmentPreset().value(QStringLiteral("QUELLPAD_DEVELOPMENT_IDENTITY")).toString(),
                 QStringLiteral("ON"));
        QVERIFY2(cmake.contains("--target quellpad quellpad-desktop-file quellpad-account-service\n"),
                 cmake.constData());

        QSettings settings(settingsPath_, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Server")).toString(),
                 QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QCOMPARE(settings.value(QStringLiteral("Email:127.0.0.1")).toString(),
                 QStringLiteral("ann@example.com"));
        QCOMPARE(settings.value(QStringLiteral("DontAskToMoveToApplications")).toBool(), true);

        // Registered as the handler under the development name, beside an
        // installed Quellpad's own desktop file.
        const QString desktop = qEnvironmentVariable("XDG_DATA_HOME") +
                                QStringLiteral("/applications/com.tarnwick.Quellpad.Devel.desktop");
        QVERIFY(
            readFile(desktop).contains("Exec=" + QFile::encodeName(build_) + "/src/main/shell/quellpad %u"));
        QVERIFY(!QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") +
                               QStringLiteral("/applications/com.tarnwick.Quellpad.desktop")));
    }

    // Signed in during one run, the development build is still signed in
    // at the next: the stand-in service of the next run knows the token
    // from the accounts file it keeps in the development profile. The
    // program signs in through the service's page once and asks for its
    // profile at every start, as the real one does with its stored token.
    void aSignInOutlivesARestart()
    {
        const QByteArray token = QFile::encodeName(work_) + "/token";
        const QByteArray log = QFile::encodeName(work_) + "/profile.log";
        QVERIFY(writeFile(build_ + QStringLiteral("/src/main/shell/quellpad"),
                          "#!/bin/bash\n"
                          "base=http://127.0.0.1:$QUELLPAD_DEV_PORT\n"
                          "if [ ! -s '" +
                              token +
                              "' ]; then\n"
                              "  location=$(curl -s -o /dev/null -w '%{redirect_url}' "
                              "--data 'state=s&route=login&email=ann%40example.com&first_name=Ann' "
                              "\"$base/app-login/complete\")\n"
                              "  echo \"${location##*token=}\" > '" +
                              token +
                              "'\n"
                              "fi\n"
                              "curl -s -o /dev/null -w '%{http_code}\\n' -H \"Authorization: Bearer $(cat '" +
                              token + "')\" \"$base/api/_auth/profile\" >> '" + log + "'\n",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (int run = 0; run < 2; ++run) {
            // A port of its own each time: the last run's service may still
            // be on its way out.
            const Run ran = runScript(freePort());
            QVERIFY2(ran.exitCode == 0, ran.errors.constData());
        }
        QCOMPARE(readFile(work_ + QStringLiteral("/profile.log")), QByteArray("200\n200\n"));
        QVERIFY(QFileInfo(accountsPath_).isFile());
    }

    // A port in use is reported before anything is built or started.
    void busyPortIsReportedAtOnce()
    {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        const Run run = runScript(squatter.serverPort());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QByteArray::number(squatter.serverPort()) +
                                     " on 127.0.0.1 is already in use"),
                 run.errors.constData());
        QVERIFY(!QFile::exists(work_ + QStringLiteral("/cmake.log")));
        QVERIFY(!QFile::exists(work_ + QStringLiteral("/program.log")));
    }
};

QTEST_GUILESS_MAIN(DevelopmentRunTest)
#include "tst_devrun.moc"
