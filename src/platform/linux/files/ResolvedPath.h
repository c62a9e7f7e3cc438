#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace platform {

// The path with symbolic links resolved when it exists, so it compares with
// the executable's own resolved path; else only cleaned.
inline QString resolvedPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace platform
