/*
 * Answers one HTTP request per connection: accept() feeds a socket's bytes to a reader, dispatch()
 * picks the handler, and the reply ends the connection unless the current mode keeps it open. A
 * finished sign-in makes approve() store a fresh token in tokens_ and hand it back in a redirect;
 * profile() later looks the bearer token up there. Control lines set profileMode_ and
 * callbackMode_, which stay in force until another line replaces them. Once an accounts file is
 * set, remember() rewrites it whenever a token is stored.
 */
#include "AccountService.h"

#include "LoginPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstdio>
#include <memory>

namespace {

// Eight 32-bit words from the system's random source make 32 bytes, which give 43 base64
// characters once the padding is dropped. The URL alphabet has '-' and '_' in place of '+' and
// '/', so a token needs no escaping in a query.
QString randomToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The query value as the client meant it: percent-decoded.
QString queryValue(const QUrlQuery &query, const QString &name)
{
    // An absent item and an empty one both give an empty string, so one isEmpty() check in a
    // caller covers both.
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QUrlQuery formBody(const QByteArray &body)
{
    // HTML forms encode spaces as '+'; QUrlQuery reads '+' literally.
    QByteArray text = body;
    // A plus the user typed arrives as %2B and is not touched: "a+b%2Bc" becomes "a%20b%2Bc",
    // which queryValue() decodes to "a b+c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(text));
}

// The command word of a control line and the rest after one space.
QPair<QByteArray, QByteArray> splitLine(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    // A line without a space is all command word: "hang" gives "hang" and an empty rest. "status
    // 503" gives "status" and "503", the second trim taking the extra space.
    if (space < 0)
        return {trimmed, {}};
    return {trimmed.left(space), trimmed.mid(space + 1).trimmed()};
}

constexpr int endlessDripMs = 100;
constexpr qint64 oversizedChunk = 64 * 1024;

} // namespace

AccountService::AccountService(QObject *parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &AccountService::accept);
}

bool AccountService::listen(quint16 port)
{
    // Bound to the loopback address, so other machines cannot connect.
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 AccountService::port() const
{
    // Zero while the server is not listening; after listen(0) it tells which port was picked.
    return server_->serverPort();
}

void AccountService::addToken(const QString &token, const Profile &profile)
{
    remember(token, profile);
}

// Reads the file first, then adopts its path, then writes the merged accounts back. The error
// pointer must be valid, as it is written to without a check.
bool AccountService::keepAccountsIn(const QString &path, QString *error)
{
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Valid JSON of another kind, such as an array, leaves no parse error, so that case needs
        // a message of its own.
        if (!document.isObject()) {
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                  : parseError.errorString();
            return false;
        }
        const QJsonObject accounts = document.object();
        // A token known both here and in the file takes the file's profile, since insert()
        // replaces. Entries from which Profile::fromJson() makes no profile are skipped.
        for (auto account = accounts.constBegin(); account != accounts.constEnd(); ++account)
            if (const auto profile = Profile::fromJson(account->toObject()))
                tokens_.insert(account.key(), *profile);
    }
    // Set only after a successful read: the early returns above leave the path as it was, so a
    // file that could not be read is not overwritten by a later save.
    accountsFile_ = path;
    // Tokens given before, on the command line, are kept too.
    saveAccounts();
    return true;
}

// The way in for tokens that arrive one at a time, whether issued by approve(), given through
// addToken() or sent as a control line, so that memory and file change together.
void AccountService::remember(const QString &token, const Profile &profile)
{
    tokens_.insert(token, profile);
    saveAccounts();
}

void AccountService::saveAccounts()
{
    // Without an accounts file the tokens live in memory only.
    if (accountsFile_.isEmpty())
        return;
    QJsonObject accounts;
    // The profile's JSON text is parsed again so that it nests as an object under its token;
    // inserted as text it would become one quoted string.
    for (auto token = tokens_.constBegin(); token != tokens_.constEnd(); ++token)
        accounts.insert(token.key(), QJsonDocument::fromJson(token->toJson()).object());
    // Written whole and put in place at once: a service stopped meanwhile
    // leaves the file as it was before.
    QDir().mkpath(QFileInfo(accountsFile_).absolutePath());
    QSaveFile file(accountsFile_);
    // The order matters: commit() runs only after the open and the write succeeded, and without it
    // QSaveFile drops the new content. A failure is reported on stderr only; the accounts in
    // memory stay usable.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(accounts).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        std::fprintf(stderr, "quellpad-account-service: cannot write %s: %s\n", qPrintable(accountsFile_),
                     qPrintable(file.errorString()));
}

void AccountService::accept()
{
    // Several connections may be waiting behind one signal, so the queue is emptied each time.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The reader and the flag belong to this connection: the lambda below shares their
        // ownership, and they go when the socket is destroyed and its connections with it.
        auto reader = std::make_shared<HttpRequestReader>();
        auto continued = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader, continued] {
            // The reader keeps its buffer after a complete request and would report Complete again
            // on further bytes, so without this mark one connection could be answered twice.
            if (socket->property("qp_done").toBool()) {
                socket->readAll(); // a request was answered; later bytes are ignored
                return;
            }
            switch (reader->feed(socket->readAll())) {
            case HttpRequestReader::State::NeedMore:
                // A client that sent "Expect: 100-continue" may hold its body back until told to
                // go on. NeedMore comes again for each partial piece of the body, hence the flag
                // that lets the interim reply out once.
                if (reader->wantsContinue() && !*continued) {
                    *continued = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            case HttpRequestReader::State::Malformed:
                socket->setProperty("qp_done", true);
                send(socket, HttpResponse::text(400, "text/plain", "Bad request\n"));
                return;
            case HttpRequestReader::State::TooLarge:
                socket->setProperty("qp_done", true);
                send(socket, HttpResponse::text(413, "text/plain", "Request too large\n"));
                return;
            case HttpRequestReader::State::Complete:
                // Marked before dispatching because some replies go on long after dispatch()
                // returns, or never come, and bytes arriving meanwhile must not start another.
                socket->setProperty("qp_done", true);
                dispatch(socket, reader->request());
                return;
            }
        });
    }
}

void AccountService::send(QTcpSocket *socket, const HttpResponse &response)
{
    socket->write(response.serialize());
    // Closes only after the queued bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

void AccountService::dispatch(QTcpSocket *socket, const HttpRequest &request)
{
    const QByteArray &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    if (path == "/api/_auth/profile") {
        const QByteArray authorization = request.header("authorization");
        // Logged before the method is checked, so a POST to this path is recorded too, though it
        // ends in the 404 below. A line reads "GET /api/_auth/profile Bearer abc"; "-" stands for
        // a missing header, while an empty one leaves the end blank.
        requestLog_.append(request.method + ' ' + request.target + ' ' +
                           (request.hasHeader("authorization") ? authorization : QByteArray("-")));
        if (get)
            return profile(socket, request);
    } else if (get && path == "/app-login") {
        return appLogin(socket, request);
    } else if (post && path == "/app-login/complete") {
        return completeLogin(socket, request);
    } else if (get && path == "/account") {
        return send(socket, HttpResponse::text(200, "text/html; charset=utf-8", LoginPage::accountPage()));
    } else if (get && path == "/_control/requests") {
        QByteArray text;
        for (const QByteArray &line : std::as_const(requestLog_))
            text += line + '\n';
        return send(socket, HttpResponse::text(200, "text/plain; charset=utf-8", text));
    } else if (post &&
               (path == "/_control/profile" || path == "/_control/callback" || path == "/_control/token")) {
        // Only the first line of the body counts. split() returns at least one element, so first()
        // is valid for an empty body, which then fails as an unknown control line.
        const QByteArray line = request.body.split('\n').first();
        const bool ok = path == "/_control/profile"    ? setProfileMode(line)
                        : path == "/_control/callback" ? setCallbackMode(line)
                                                       : addTokenLine(line);
        if (ok)
            return send(socket, HttpResponse::empty(204));
        return send(socket, HttpResponse::text(400, "text/plain", "Unknown control line\n"));
    }
    // Also reached by a known path asked for with the wrong method.
    send(socket, HttpResponse::text(404, "text/plain", "Not found\n"));
}

void AccountService::appLogin(QTcpSocket *socket, const HttpRequest &request)
{
    const QString state = queryValue(request.query, QStringLiteral("state"));
    if (state.isEmpty())
        return send(socket, HttpResponse::text(400, "text/plain", "The sign-in address has no state.\n"));
    // With a profile set in advance the page is skipped and the redirect goes out at once, so a
    // sign-in needs no user.
    if (autoApprove_)
        return approve(socket, state, *autoApprove_);
    // The provider wins over qp_mode: with qp_provider=google the route is "google" whatever the
    // mode says. The page gets the route so that completeLogin() can read it back from the form.
    const QString route = queryValue(request.query, QStringLiteral("qp_provider")) == u"google"
                              ? QStringLiteral("google")
                              : queryValue(request.query, QStringLiteral("qp_mode"));
    send(socket, HttpResponse::text(200, "text/html; charset=utf-8", LoginPage::render(state, route)));
}

void AccountService::completeLogin(QTcpSocket *socket, const HttpRequest &request)
{
    const QUrlQuery form = formBody(request.body);
    const QString state = queryValue(form, QStringLiteral("state"));
    if (state.isEmpty())
        return send(socket, HttpResponse::text(400, "text/plain", "The form has no state.\n"));
    const QString route = queryValue(form, QStringLiteral("route"));
    const QString email = queryValue(form, QStringLiteral("email")).trimmed();
    const QString firstName = queryValue(form, QStringLiteral("first_name")).trimmed();
    // The page is shown again with state, route and typed values carried over, so the next attempt
    // still belongs to the same sign-in. Status 200 makes the browser display it like the first
    // one.
    if (email.isEmpty()) {
        return send(socket, HttpResponse::text(200, "text/html; charset=utf-8",
                                               LoginPage::render(state, route,
                                                                 QStringLiteral("Enter an e-mail address."),
                                                                 email, firstName)));
    }
    Profile profile;
    profile.email = email;
    profile.hasFirstName = true; // an empty name field gives "first_name": null
    if (!firstName.isEmpty())
        profile.firstName = firstName;
    approve(socket, state, profile);
}

void AccountService::approve(QTcpSocket *socket, const QString &state, const Profile &profile)
{
    const QString token = randomToken();
    // Stored before the redirect is sent, because the client may ask for the profile as soon as it
    // has the token. This holds in each callback mode, even when the token is then left out of the
    // address.
    remember(token, profile);

    // Both values are escaped, so a state such as "a&b" travels as "a%26b" and cannot split into
    // two items.
    const QByteArray stateItem = "state=" + QUrl::toPercentEncoding(state);
    const QByteArray tokenItem = "token=" + QUrl::toPercentEncoding(token);
    QByteArray query;
    switch (callbackMode_) {
    case CallbackMode::Normal:
        query = stateItem + '&' + tokenItem;
        break;
    case CallbackMode::WrongState:
        // A fresh random value stands in for the state, while the token stays a valid one: only
        // the state check in the client can reject this callback.
        query = "state=" + QUrl::toPercentEncoding(randomToken()) + '&' + tokenItem;
        break;
    case CallbackMode::NoState:
        query = tokenItem;
        break;
    case CallbackMode::NoToken:
        query = stateItem;
        break;
    case CallbackMode::EmptyToken:
        query = stateItem + "&token=";
        break;
    case CallbackMode::ExtraItems:
        query = stateItem + '&' + tokenItem + "&qp_extra=1&lang=en";
        break;
    }
    // Pure ASCII after the escaping above, so the Latin-1 conversion below loses nothing. In the
    // link '&' has to become "&amp;", whereas the Location header takes the address as it is.
    const QByteArray location = "quellpad://auth?" + query;
    HttpResponse response = HttpResponse::text(302, "text/html; charset=utf-8",
                                               "<!DOCTYPE html>\n<p><a href=\"" +
                                                   QString::fromLatin1(location).toHtmlEscaped().toUtf8() +
                                                   "\">Return to Quellpad</a></p>\n");
    response.withHeader("Location", location);
    send(socket, response);
}

void AccountService::profile(QTcpSocket *socket, const HttpRequest &request)
{
    const QByteArray authorization = request.header("authorization");
    // Stays empty for a missing header, another scheme or an unknown token. Only the Normal and
    // Slow modes look at it; the others answer alike for everyone.
    std::optional<Profile> known;
    // The match is case-sensitive and includes the space, seven characters in all, which is what
    // mid(7) then skips.
    if (authorization.startsWith("Bearer ")) {
        const auto found = tokens_.constFind(QString::fromUtf8(authorization.mid(7)));
        if (found != tokens_.constEnd())
            known = *found;
    }

    switch (profileMode_) {
    case ProfileMode::Normal:
        if (!known)
            return send(socket, HttpResponse::text(401, "application/json", "{}"));
        return send(socket, HttpResponse::text(200, "application/json", known->toJson()));
    case ProfileMode::Status: {
        const int status = int(profileArgument_);
        // HTTP allows no body with 204 and 304; one sent anyway could be taken for the start of
        // another response.
        const bool bodyless = status == 204 || status == 304;
        return send(socket, HttpResponse::text(status, "application/json", bodyless ? QByteArray() : "{}"));
    }
    case ProfileMode::Slow: {
        // A valid reply that takes its time; an unknown token still gets one,
        // so a test of slowness needs no sign-in first.
        const QByteArray body = known ? known->toJson() : QByteArray(R"({"email":"slow@example.com"})");
        // The response object is used for its head only; drip() sends the body itself, byte by
        // byte.
        HttpResponse response = HttpResponse::text(200, "application/json", body);
        return drip(socket, response.head(), body, int(profileArgument_));
    }
    case ProfileMode::Endless:
        return dripForever(socket, HttpResponse::text(200, "application/json", {}).head(false));
    case ProfileMode::Oversized:
        return sendOversized(socket, profileArgument_, false);
    case ProfileMode::Chunked:
        return sendOversized(socket, profileArgument_, true);
    case ProfileMode::BadJson:
        return send(socket, HttpResponse::text(200, "application/json", R"({"email": 42})"));
    case ProfileMode::Garbage:
        return send(socket, HttpResponse::text(200, "application/json", "not json"));
    case ProfileMode::NonHttp:
        // Goes straight to the socket, past HttpResponse, as there must be no status line in
        // front.
        socket->write(QByteArray("\x00\x01\x02 this is not HTTP \xff\xfe\r\n\r\n", 26));
        socket->disconnectFromHost();
        return;
    case ProfileMode::Redirect: {
        HttpResponse response = HttpResponse::empty(302);
        response.withHeader("Location", redirectTarget_);
        return send(socket, response);
    }
    case ProfileMode::Hang:
        return; // read, never answered; the client gives up and closes
    }
}

// Sends the head at once, then one body byte per tick, and closes on the tick after the last byte.
// With "slow 200" the 28-byte default body is complete after about 5.6 seconds and the connection
// closes at about 5.8.
void AccountService::drip(QTcpSocket *socket, const QByteArray &head, const QByteArray &body, int intervalMs)
{
    socket->write(head);
    // A child of the socket, so a client that leaves early takes the timer with it.
    auto *timer = new QTimer(socket);
    // Held by pointer because the lambda's own copies are const and the position has to advance
    // between ticks.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    // An interval of 0 is accepted by the control line and becomes 1 ms here.
    timer->start(qMax(1, intervalMs));
}

void AccountService::dripForever(QTcpSocket *socket, const QByteArray &head)
{
    // Opens a JSON string that is never closed; the ticks only lengthen it. Nothing here ends the
    // connection, so it lasts until the socket disconnects, which also deletes the timer.
    socket->write(head + R"({"email": ")");
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
    timer->start(endlessDripMs);
}

// Sends a body of exactly the given size, as valid JSON where it fits. The prefix and suffix take
// 41 and 2 bytes, so size 100 gets 57 bytes of padding, 43 gets none, and 10 is sent as ten
// spaces.
void AccountService::sendOversized(QTcpSocket *socket, qint64 size, bool chunked)
{
    const QByteArray prefix = R"({"email": "big@example.com", "padding": ")";
    const QByteArray suffix = R"("})";
    const bool framed = size >= prefix.size() + suffix.size();
    const QByteArray length =
        chunked ? QByteArray("Transfer-Encoding: chunked") : "Content-Length: " + QByteArray::number(size);
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + length + "\r\nConnection: close\r\n\r\n";
    // A chunked body announces no size: each piece goes out in a frame of its own.
    const auto write = [socket, chunked](const QByteArray &piece) {
        // The piece's length goes first in hexadecimal, so a full 64 KiB piece is announced as
        // "10000". A piece must not be empty, as a zero length ends the body.
        if (chunked)
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket->write(piece);
    };
    socket->write(head);
    if (framed)
        write(prefix);
    // The padding goes out in chunks as the client takes it, so a huge size
    // never sits in memory at once.
    auto remaining = std::make_shared<qint64>(framed ? size - prefix.size() - suffix.size() : size);
    // Runs once directly and then on each bytesWritten. The connection keeps its own copy of the
    // lambda, so the count is shared through a pointer.
    auto pump = [socket, remaining, framed, suffix, chunked, write] {
        // Stops queueing once 256 KiB wait in the socket; the next bytesWritten resumes it.
        while (*remaining > 0 && socket->bytesToWrite() < 4 * oversizedChunk) {
            const qint64 chunk = qMin(*remaining, oversizedChunk);
            write(QByteArray(chunk, framed ? 'x' : ' '));
            *remaining -= chunk;
        }
        // Setting -1 lets this part run once. Sending the ending itself brings more bytesWritten
        // signals, and with the count left at 0 each of them would append the suffix again.
        if (*remaining == 0) {
            *remaining = -1;
            if (framed)
                write(suffix);
            if (chunked)
                socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// Takes effect only when the whole line is valid; a refused line leaves the mode, its argument and
// the redirect target as they were.
bool AccountService::setProfileMode(const QByteArray &line)
{
    const auto [word, rest] = splitLine(line);
    bool ok = true;
    const qint64 number = rest.toLongLong(&ok);
    // Returns true so that a branch can set the mode and report success in one statement. Modes
    // without an argument reset it to 0.
    const auto set = [this](ProfileMode mode, qint64 argument = 0) {
        profileMode_ = mode;
        profileArgument_ = argument;
        return true;
    };
    // These words take no argument: "hang 5" skips this block and is refused further down, and
    // "status" alone is refused here.
    if (rest.isEmpty()) {
        if (word == "normal")
            return set(ProfileMode::Normal);
        if (word == "endless")
            return set(ProfileMode::Endless);
        if (word == "badjson")
            return set(ProfileMode::BadJson);
        if (word == "garbage")
            return set(ProfileMode::Garbage);
        if (word == "nonhttp")
            return set(ProfileMode::NonHttp);
        if (word == "hang")
            return set(ProfileMode::Hang);
        return false;
    }
    // Comes before the number check because a redirect target is usually not a number.
    if (word == "redirect") {
        redirectTarget_ = rest;
        return set(ProfileMode::Redirect);
    }
    if (!ok)
        return false;
    // "status 503" is accepted, "status 600" and "status 100" are not, which also keeps the later
    // conversion to int within range.
    if (word == "status" && number >= 200 && number <= 599)
        return set(ProfileMode::Status, number);
    if (word == "slow" && number >= 0)
        return set(ProfileMode::Slow, number);
    if (word == "oversized" && number >= 0)
        return set(ProfileMode::Oversized, number);
    if (word == "chunked" && number >= 0)
        return set(ProfileMode::Chunked, number);
    return false;
}

bool AccountService::setCallbackMode(const QByteArray &line)
{
    static const QHash<QByteArray, CallbackMode> modes{
        {"normal", CallbackMode::Normal},          {"wrong-state", CallbackMode::WrongState},
        {"no-state", CallbackMode::NoState},       {"no-token", CallbackMode::NoToken},
        {"empty-token", CallbackMode::EmptyToken}, {"extra-items", CallbackMode::ExtraItems},
    };
    // The whole trimmed line must match, so "no-token now" is unknown and the current mode stays.
    const auto found = modes.constFind(line.trimmed());
    if (found == modes.constEnd())
        return false;
    callbackMode_ = *found;
    return true;
}

bool AccountService::addTokenLine(const QByteArray &line)
{
    const auto known = Profile::parseToken(QString::fromUtf8(line.trimmed()));
    if (!known)
        return false;
    // From here the token counts like one issued by a sign-in, and is saved with the others.
    remember(known->first, known->second);
    return true;
}
