#pragma once

#include <QByteArray>
#include <QFile>

// Whether this process has a shared library of that file name (libgio-2.0.so,
// say, without the version) loaded, as its memory map shows.
inline bool isMapped(const QByteArray &libraryName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = '/' + libraryName;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains(wanted))
            return true;
    return false;
}
