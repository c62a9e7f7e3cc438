/*
 * Builds a request from bytes that arrive in pieces of any size. feed() collects them until the
 * blank line, has parseHeaders() fill in everything but the body, then waits for as many bytes as
 * Content-Length named. Feeding should stop at any result but NeedMore, since the buffer is kept
 * and would be judged again.
 */
#include "HttpRequest.h"

namespace {
constexpr qsizetype maxHeaderBytes = 64 * 1024;
constexpr qsizetype maxBodyBytes = 1024 * 1024;
} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers)
        if (entry.first == name)
            return true;
    return false;
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &bytes)
{
    buffer_.append(bytes);
    if (!headersDone_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        // The limit also applies before the blank line is seen, or headers without an end would
        // grow the buffer forever.
        if (end < 0)
            return buffer_.size() > maxHeaderBytes ? State::TooLarge : State::NeedMore;
        if (end > maxHeaderBytes)
            return State::TooLarge;
        const State state = parseHeaders(end);
        // NeedMore means the headers were accepted; going on lets a body that came in the same
        // piece complete at once.
        if (state != State::NeedMore)
            return state;
    }
    if (buffer_.size() < bodyLength_)
        return State::NeedMore;
    request_.body = buffer_.left(bodyLength_);
    return State::Complete;
}

HttpRequestReader::State HttpRequestReader::parseHeaders(qsizetype end)
{
    // Split at '\n' alone; trimming each line removes the '\r'.
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
        return State::Malformed;
    request_.method = requestLine[0];
    request_.target = requestLine[1];
    const qsizetype question = request_.target.indexOf('?');
    request_.path = question < 0 ? request_.target : request_.target.left(question);
    if (question >= 0)
        request_.query = QUrlQuery(QString::fromUtf8(request_.target.mid(question + 1)));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon or with no name before it.
        if (colon <= 0)
            return State::Malformed;
        request_.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    if (request_.hasHeader("transfer-encoding"))
        return State::Malformed; // chunked request bodies are not needed by any client here

    bool ok = true;
    const QByteArray length = request_.header("content-length");
    // No length means no body.
    bodyLength_ = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || bodyLength_ < 0)
        return State::Malformed;
    if (bodyLength_ > maxBodyBytes)
        return State::TooLarge;

    headersDone_ = true;
    // Drops the headers and the four bytes of the blank line, so the buffer now starts at the
    // body.
    buffer_.remove(0, end + 4);
    return State::NeedMore;
}
