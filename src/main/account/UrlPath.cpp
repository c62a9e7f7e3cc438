/*
 * Extends the path in its encoded form, so that escapes already in base, such as %2F, stay
 * escapes.
 */
#include "main/account/UrlPath.h"

QUrl appendingPathComponent(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = base.path(QUrl::FullyEncoded);
    // With neither path nor host no slash is added, so a relative base stays relative.
    if (!path.endsWith(QLatin1Char('/')) && (!path.isEmpty() || !base.host().isEmpty()))
        path += QLatin1Char('/');
    url.setPath(path + component, QUrl::TolerantMode);
    return url;
}
