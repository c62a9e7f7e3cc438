// Without a reachable X server the program says so in one line and exits
// with status 1, before anything could abort; with one, or bound for another
// platform, nothing stands in its way.

#include "platform/display.h"

#include "support/ScopedEnv.h"

#include <QProcess>
#include <QTest>

#include <optional>

// Checks from two sides whether a missing X server stops the program. One test starts the built
// program as a child process with a chosen DISPLAY and compares its exit status and error output.
// The other changes this process's own environment and calls platform::displayUnreachableReason()
// directly, where an empty string means nothing stands in the way.
class TestX11Display : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreachable_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("display");
        QTest::addColumn<QString>("line");
        QTest::newRow("DISPLAY not set")
            << std::optional<QByteArray>() << "Quellpad needs an X11 display: DISPLAY is not set";
        // Set but empty is a different environment from not set, yet both must give the same line.
        QTest::newRow("DISPLAY empty")
            << std::optional<QByteArray>("") << "Quellpad needs an X11 display: DISPLAY is not set";
        QTest::newRow("no server there")
            << std::optional<QByteArray>(":4711") << "Quellpad needs an X11 display: cannot open :4711";
    }
    void unreachable()
    {
        QFETCH(std::optional<QByteArray>, display);
        QFETCH(QString, line);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited platform choice such as offscreen would make the display unneeded, and the
        // program would not exit as expected.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(*display));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUELLPAD_PROGRAM));
        // False on a failed start as well as after 20 seconds, so a program that keeps running
        // fails here.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        // The whole error output is compared, so one extra line fails the row.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), line + u'\n');
    }

    void reachableOrNotNeeded_data()
    {
        // Without a value the environment stays as the test runs in.
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::newRow("the test's own X server") << QByteArray("DISPLAY") << std::optional<QByteArray>();
        QTest::newRow("offscreen, no DISPLAY")
            << QByteArray("QT_QPA_PLATFORM") << std::optional<QByteArray>("offscreen");
        QTest::newRow("Wayland, no DISPLAY")
            << QByteArray("WAYLAND_DISPLAY") << std::optional<QByteArray>("wayland-0");
    }
    void reachableOrNotNeeded()
    {
        QFETCH(QByteArray, variable);
        QFETCH(std::optional<QByteArray>, value);
        ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
        // Optional, so that a row without a value builds neither; when built, both last beyond the
        // check below.
        std::optional<ScopedEnv> set;
        std::optional<ScopedEnv> noDisplay;
        if (value) {
            set.emplace(variable.constData(), value);
            // With DISPLAY gone, only the other variable can account for an empty reason.
            noDisplay.emplace("DISPLAY", std::nullopt);
        }
        QCOMPARE(platform::displayUnreachableReason(), QString());
    }
};

QTEST_GUILESS_MAIN(TestX11Display)
#include "tst_x11display.moc"
