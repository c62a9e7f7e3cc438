#pragma once

// An HTTP/1.1 request read from a connection, and the incremental reader that
// builds it from the bytes as they arrive. Enough of HTTP for curl, Qt and
// browsers: a request line, headers, and a body framed by Content-Length.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrlQuery>

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QByteArray path;   // target without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    // The first header of that (lower-case) name; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class HttpRequestReader {
public:
    enum class State { NeedMore, Complete, Malformed, TooLarge };

    // Appends bytes and tells where the request stands.
    State feed(const QByteArray &bytes);
    // True once the headers are in and the client waits for "100 Continue".
    bool wantsContinue() const
    {
        return headersDone_ && request_.header("expect").toLower() == "100-continue";
    }
    const HttpRequest &request() const { return request_; }

private:
    State parseHeaders(qsizetype end);

    QByteArray buffer_;
    HttpRequest request_;
    bool headersDone_ = false;
    qsizetype bodyLength_ = 0;
};
