// The texts that name the system, in both Linux backends' words: none of
// them speaks of a thing this system does not have.

#include "platform/texts.h"

#include <QTest>

class LinuxTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noWordsOfAnotherSystem_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::newRow("X11 session") << QByteArray();
        QTest::newRow("Wayland session") << QByteArray("wayland-0");
    }
    void noWordsOfAnotherSystem()
    {
        QFETCH(QByteArray, session);
        if (session.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", session);
        qunsetenv("XDG_SESSION_TYPE");
        const platform::SystemTexts &texts = platform::systemTexts();
        qunsetenv("WAYLAND_DISPLAY");

        QStringList all = {texts.promise,
                           texts.loginRowTooltip,
                           texts.statusBarHintCaption,
                           texts.openAtLoginTooltip,
                           texts.shadeFailure,
                           texts.noTrayNotice,
                           texts.installerErrorLead,
                           texts.installerMoveReason,
                           texts.shadeLockedLine,
                           texts.guideTagline,
                           texts.doneWipeInstruction,
                           texts.permissionTitle,
                           texts.permissionExplanation,
                           texts.permissionButton};
        all += texts.permissionInstructions;
        for (platform::HoldFailure failure : {platform::HoldFailure::notPermitted,
                                              platform::HoldFailure::inputHeld, platform::HoldFailure::other})
            all.append(texts.lockFailure(failure));

        // Panels sit at the bottom as often as at the top; a portable copy
        // is a folder or an AppImage, never a disk image to eject.
        const QStringList foreign = {"trackpad", "eject",    "up here",  "System Settings",
                                     "Finder",   "your Mac", "menu bar", "↑"};
        for (const QString &text : std::as_const(all)) {
            QVERIFY(!text.isEmpty());
            for (const QString &word : foreign)
                QVERIFY2(!text.contains(word, Qt::CaseInsensitive),
                         qPrintable(word + QStringLiteral(" in: ") + text));
        }
        QVERIFY(texts.shadeLockedLine.contains(QLatin1String("touchpad")));
        QCOMPARE(texts.statusBarHintCaption, QStringLiteral("Quellpad lives in your panel"));
    }
};

QTEST_GUILESS_MAIN(LinuxTextsTest)
#include "tst_linuxtexts.moc"
