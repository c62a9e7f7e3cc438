#pragma once

// The bytes of one HTTP/1.1 reply; every reply closes its connection.

#include <QByteArray>
#include <QList>
#include <QPair>

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);

    static HttpResponse text(int status, const QByteArray &contentType, const QByteArray &body);
    static HttpResponse empty(int status);

    // Status line and headers only; Content-Length is added when withLength.
    QByteArray head(bool withLength = true) const;
    QByteArray serialize() const { return head() + body; }

    static QByteArray reason(int status);
};
