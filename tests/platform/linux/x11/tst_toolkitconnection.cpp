// Qt's own X11 connection, as the program makes it: its windows are drawn
// without shared-memory images, and nothing of that is left in the
// environment for the programs it starts. A setting the user made is kept.

#include "platform/display.h"
#include "platform/linux/x11/X11ToolkitSettings.h"

#include "support/ScopedEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

namespace {

class RedWindow : public QRasterWindow {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::red);
        ++paints;
    }
};

// Qt maps its shared images as memfd (or System V) segments.
bool sharedImagesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("memfd:xorg") || mapped.contains("SYSV");
}

} // namespace

class TestToolkitConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usersOwnSettingIsKept_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::newRow("off") << QByteArray("1");
        QTest::newRow("empty") << QByteArray("");
    }
    void usersOwnSettingIsKept()
    {
        QFETCH(QByteArray, own);
        ScopedEnv variable("QT_XCB_NO_MITSHM", std::optional<QByteArray>(own));
        platform::X11ToolkitSettings settings;
        settings.apply();
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), own);
        settings.withdraw();
        QVERIFY(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), own);
    }

    // Last: the application object is made once per process.
    void windowsDrawWithoutSharedImagesAndChildrenInheritNothing()
    {
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));
        platform::prepareToolkitConnection();
        int argc = 1;
        char name[] = "tst_toolkitconnection";
        char *argv[] = {name, nullptr};
        QGuiApplication application(argc, argv);
        platform::toolkitConnected();
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));
        QProcess child;
        child.start(QStringLiteral("/usr/bin/env"), {});
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(!child.readAllStandardOutput().contains("QT_XCB_NO_MITSHM"));

        RedWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
        const int before = window.paints;
        window.update();
        QTRY_VERIFY(window.paints > before);
        QVERIFY(!sharedImagesMapped());
    }
};

QTEST_APPLESS_MAIN(TestToolkitConnection)
#include "tst_toolkitconnection.moc"
