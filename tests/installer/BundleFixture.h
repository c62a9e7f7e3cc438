#pragma once

// Small bundles on disk for the installer tests: the folder bundle as the
// package lays it out, and the single-file kind an AppImage is.

#include "support/FileContents.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTest>

constexpr auto executableMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther;
constexpr auto plainMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file's mode bits, without Qt's flags for the current user.
inline QFileDevice::Permissions modeOf(const QString &path)
{
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// The program, its desktop file, a private file in a subfolder and a link
// to the program, each with a mode of its own.
inline bool writeFolderBundle(const QString &path, const QByteArray &program)
{
    return writeFile(path + QStringLiteral("/quellpad"), program, executableMode) &&
           writeFile(path + QStringLiteral("/com.tarnwick.Quellpad.desktop"), "[Desktop Entry]\n",
                     plainMode) &&
           writeFile(path + QStringLiteral("/data/state"), "private", privateMode) &&
           QFile::link(QStringLiteral("quellpad"), path + QStringLiteral("/run"));
}

// Checks that the folder at copy holds what writeFolderBundle wrote, with the
// same modes and the link still a link.
inline void verifyFolderBundle(const QString &copy, const QByteArray &program)
{
    QCOMPARE(readFile(copy + QStringLiteral("/quellpad")), program);
    QCOMPARE(modeOf(copy + QStringLiteral("/quellpad")), executableMode);
    QCOMPARE(modeOf(copy + QStringLiteral("/com.tarnwick.Quellpad.desktop")), plainMode);
    QCOMPARE(readFile(copy + QStringLiteral("/data/state")), QByteArray("private"));
    QCOMPARE(modeOf(copy + QStringLiteral("/data/state")), privateMode);
    QVERIFY(QFileInfo(copy + QStringLiteral("/run")).isSymLink());
    QCOMPARE(QFileInfo(copy + QStringLiteral("/run")).symLinkTarget(), copy + QStringLiteral("/quellpad"));
}
