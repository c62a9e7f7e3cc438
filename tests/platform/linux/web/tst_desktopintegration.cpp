// The desktop file and icon that make quellpad:// links open Quellpad: as
// "cmake --install" puts them in place, and as register-dev-build.sh
// registers the one a development build wrote for the current user.

#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSvgRenderer>
#include <QTest>

namespace {

// A key's raw value (QSettings would read ';' as the start of a comment).
QString entryValue(const QString &desktopFile, const QByteArray &key)
{
    // A file that can't be opened and a key that isn't there both give an empty string, so in the
    // tests either one shows up as a failed comparison with the expected value.
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first matching line wins, whatever group it stands in. Matching on the key plus '='
    // keeps "Name" from picking up a localized "Name[de]=" line. For "Exec" the prefix is five
    // characters long and the value is what follows, quotes and semicolons included.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

} // namespace

// Runs the real cmake, registration script and desktop-file tools against a scratch tree, then
// reads the resulting files back. The directories come from the environment, so the variables have
// to be set before the test program starts.
class TestDesktopIntegration : public QObject {
    Q_OBJECT

private:
    // Paths are formed by putting this string in front of others, so it needs to be an absolute
    // directory without a trailing slash.
    const QString work_ = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR");
    const QString source_ = qEnvironmentVariable("QUELLPAD_SOURCE_DIR");
    const QString desktopName_ = QStringLiteral(QUELLPAD_APP_ID ".desktop");

private Q_SLOTS:
    void installPutsDesktopFileAndIcon_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << "/opt/qp"
                                    << "/opt/qp/bin/quellpad %u";
        // Exec is split at spaces, so a program path containing one has to be quoted, while %u
        // stays outside the quotes to be replaced by the link.
        QTest::newRow("path with a space") << "/opt/q p"
                                           << "\"/opt/q p/bin/quellpad\" %u";
    }
    void installPutsDesktopFileAndIcon()
    {
        QFETCH(QString, prefix);
        // The expected line is written for /opt and moved under the work directory when compared.
        // Replacing inside the string keeps an opening quote in front of the whole path.
        QFETCH(QString, exec);
        const QString root = work_ + prefix;
        const ProgramRun install =
            runProgram("cmake", {"--install", qEnvironmentVariable("QUELLPAD_BINARY_DIR"), "--component",
                                 "desktop", "--prefix", root});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        const QString desktop = root + "/share/applications/" + desktopName_;
        const ProgramRun validate = runProgram("desktop-file-validate", {desktop});
        // The validator must also stay silent: a warning printed with exit code 0 fails the test
        // too.
        QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), qPrintable(validate.output));
        // The install prefix given to "cmake --install", not the configured one.
        QCOMPARE(entryValue(desktop, "Exec"), QString(exec).replace("/opt", work_ + "/opt"));

        // The semicolon ends the list entry and belongs to the value.
        QCOMPARE(entryValue(desktop, "MimeType"), QStringLiteral("x-scheme-handler/quellpad;"));
        QCOMPARE(entryValue(desktop, "Icon"), QStringLiteral(QUELLPAD_APP_ID));
        QCOMPARE(entryValue(desktop, "Name"), QStringLiteral(QUELLPAD_DISPLAY_NAME));

        const QString icon = root + "/share/icons/hicolor/scalable/apps/" QUELLPAD_APP_ID ".svg";
        // The renderer is invalid both when the icon is missing and when it doesn't parse as SVG.
        QVERIFY(QSvgRenderer(icon).isValid());
    }

    void registerDevBuildMakesItTheHandler()
    {
        const QString script = source_ + "/scripts/register-dev-build.sh";
        // The space makes the script and the written Exec line cope with quoting.
        const QString build = work_ + "/dev build";
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";

        // Nothing is registered for a build without a binary.
        QVERIFY(QDir().mkpath(build + "/src/main/shell"));
        QCOMPARE(runProgram(script, {build}).exitCode, 1);
        QVERIFY(!QFile::exists(applications + "/" + desktopName_));

        // A stub is enough here, since the test itself doesn't start it; the owner's execute bit
        // is added because a newly written file lacks it.
        QFile binary(build + "/src/main/shell/quellpad");
        QVERIFY(binary.open(QIODevice::WriteOnly));
        binary.write("#!/bin/sh\n");
        binary.close();
        QVERIFY(binary.setPermissions(binary.permissions() | QFileDevice::ExeOwner));
        // Nor before the build has written its desktop file, which it does by this rule.
        QCOMPARE(runProgram(script, {build}).exitCode, 1);
        QVERIFY(!QFile::exists(applications + "/" + desktopName_));
        // Runs the CMake script directly, without configuring a project. The -D definitions have
        // to come before -P, or the script wouldn't see them.
        const ProgramRun written = runProgram(
            "cmake",
            {"-DQUELLPAD_DESKTOP_TEMPLATE=" + source_ + "/resources/com.tarnwick.Quellpad.desktop.in",
             "-DQUELLPAD_DESKTOP_OUTPUT=" + build + "/" + desktopName_,
             "-DQUELLPAD_PROGRAM=" + binary.fileName(), "-DQUELLPAD_DISPLAY_NAME=Quellpad (development)",
             "-P", source_ + "/cmake/WriteDesktopFile.cmake"});
        QVERIFY2(written.exitCode == 0, qPrintable(written.output));

        const ProgramRun registered = runProgram(script, {build});
        QVERIFY2(registered.exitCode == 0, qPrintable(registered.output));
        const QString desktop = applications + "/" + desktopName_;
        const ProgramRun validate = runProgram("desktop-file-validate", {desktop});
        QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), qPrintable(validate.output));
        QCOMPARE(entryValue(desktop, "Exec"), "\"" + build + "/src/main/shell/quellpad\" %u");
        // Beside an installed Quellpad, menus and "Open With" tell the two apart.
        QCOMPARE(entryValue(desktop, "Name"), QStringLiteral("Quellpad (development)"));
        QVERIFY(QSvgRenderer(qEnvironmentVariable("XDG_DATA_HOME") +
                             "/icons/hicolor/scalable/apps/" QUELLPAD_APP_ID ".svg")
                    .isValid());
        // xdg-mime answers with the desktop file's name, not its path, and ends it with a newline,
        // hence the trim.
        QCOMPARE(runProgram("xdg-mime", {"query", "default", "x-scheme-handler/quellpad"}).output.trimmed(),
                 desktopName_);
    }
};

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
