#pragma once

// Reads the user's freedesktop Trash: which trashed item came from where.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>

inline QString trashPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
}

struct TrashEntry {
    QString item;        // the trashed item, in the Trash's files folder
    QByteArray pathLine; // as written in its .trashinfo file
};

// The entry whose item was at originalPath; an empty item when there is none.
inline TrashEntry trashedFrom(const QString &originalPath)
{
    const QString suffix = QStringLiteral(".trashinfo");
    const QDir info(trashPath() + QStringLiteral("/info"));
    for (const QString &name : info.entryList({u'*' + suffix}, QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray value = line.mid(5);
            if (line.startsWith("Path=") && QUrl::fromPercentEncoding(value) == originalPath)
                return {trashPath() + QStringLiteral("/files/") + name.chopped(suffix.size()), value};
        }
    }
    return {};
}
