/*
 * Builds the session the benchmark measures in, drives the tray menu over D-Bus and prints the
 * results. Session::start has to succeed before startProgram, which needs the running panel and
 * the log path. A start ends when the panel reports a registered item. That report gives TrayHost
 * the service name, openMenu uses it to find the menu path and entry id, and click or clickAndWait
 * sends the event to that entry. Moments are read from the steady clock in this process, just
 * before a request leaves or just after a line arrives. Report keeps one pass flag across the
 * figures.
 */
#include "Fixture.h"

#include "ProcessStats.h"

#include "main/ApplicationIdentity.h"
#include "main/account/Keychain.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/ChildProcess.h"
#include "support/TrayMenuEntry.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>

#include <cstdarg>
#include <thread>

#include <signal.h>

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Unlike sleepMs, this keeps handling Qt events while it waits. Each pass hands the time left to
// processEvents, so a steady stream of events does not stretch the wait much past the deadline.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
}

// Text is cut at 1023 characters, since vsnprintf never writes past the buffer and keeps room for
// the ending null.
std::string format(const char *pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// A value of 3 against an anchor of 2 gives "1.50x"; a zero or negative anchor gives "n/a" instead
// of a division.
std::string ratioText(double value, double anchor)
{
    return anchor > 0 ? format("%.2fx", value / anchor) : std::string("n/a");
}

std::string Report::monitorsText() const
{
    return std::to_string(monitors_) + (monitors_ == 1 ? " monitor" : " monitors");
}

// pass has three states: true, false, and empty for a figure that could not be measured. Empty
// counts as a miss in both printed lines, and the first one also says so.
void Report::figure(const char *id, const std::string &text, const std::string &value,
                    const std::string &goal, std::optional<bool> pass)
{
    const char *verdict = !pass ? "MISS (not measured)" : *pass ? "PASS" : "MISS";
    // Once false this stays false, so a single missed or unmeasured figure decides allPassed() for
    // the whole run.
    allPassed_ = allPassed_ && pass.value_or(false);
    std::printf("%s, %s: %s; goal %s: %s [load %.2f]\n", text.c_str(), monitorsText().c_str(), value.c_str(),
                goal.c_str(), verdict, processstats::loadAverage());
    // The fields are split by '|', so id, value and goal must not contain that character. The
    // verdict here is plain PASS or MISS, without the "not measured" remark.
    std::printf("@ %s|%d|%s|%s|%s\n", id, monitors_, pass ? (*pass ? "PASS" : "MISS") : "MISS", value.c_str(),
                goal.c_str());
    // Flushed at once so that the lines keep their order and reach a reader even when stdout is a
    // pipe, which is otherwise buffered in blocks.
    std::fflush(stdout);
}

void Report::note(const std::string &text)
{
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------

namespace {

const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");

// Blocks for up to 10 seconds. A failure or a timeout comes back as a message whose type is not
// ReplyMessage, which is what the callers test.
QDBusMessage callItem(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments)
{
    auto call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace

TrayHost::~TrayHost()
{
    if (watcher_.state() != QProcess::NotRunning) {
        watcher_.kill();
        watcher_.waitForFinished(5000);
    }
}

// The watcher's stdout stays a pipe because its "ready" and "registered" lines are read from it;
// its stderr goes straight to the benchmark's own.
bool TrayHost::start(const QString &watcherProgram)
{
    watcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher_.start(watcherProgram, {});
    return !waitForLineStartingWith(watcher_, "ready", 20000).isEmpty();
}

// On a timeout the previous item's service name and menu path are kept.
std::optional<Clock::time_point> TrayHost::waitForItem(int timeoutMs)
{
    Clock::time_point at;
    const QByteArray line = waitForLineStartingWith(watcher_, "registered ", timeoutMs, &at);
    if (line.isEmpty())
        return std::nullopt;
    service_ = QString::fromUtf8(line.mid(int(qstrlen("registered "))));
    // The cached path belongs to the previous item; clearing it makes the next openMenu ask the
    // new one.
    menuPath_.clear();
    return at;
}

bool TrayHost::openMenu(const QString &title)
{
    // The path is fetched once per registered item, so later openings spend no round trip on it.
    if (menuPath_.isEmpty()) {
        const QDBusMessage reply =
            callItem(service_, QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        menuPath_ =
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        if (menuPath_.isEmpty())
            return false;
    }
    if (callItem(service_, menuPath_, dbusmenu, QStringLiteral("AboutToShow"), {0}).type() !=
        QDBusMessage::ReplyMessage)
        return false;
    // Parent 0 is the menu's root, depth -1 asks for the whole tree and the empty list for every
    // property. The answer holds two values, a revision and the layout, hence the size check and
    // at(1).
    const QDBusMessage layout =
        callItem(service_, menuPath_, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
        return false;
    // Hidden or disabled top-level entries are dropped before the search, so an entry that a
    // person could not click there is not found by its title.
    QList<TrayMenuEntry> shown;
    for (const TrayMenuEntry &entry :
         TrayMenuEntry::fromLayout(layout.arguments().at(1).value<QDBusArgument>()).children)
        if (entry.visible() && entry.enabled())
            shown.append(entry);
    entry_ = TrayMenuEntry::find(shown, title).id;
    // Id 0 is the root in the dbusmenu protocol, so it can stand for "no such entry".
    return entry_ != 0;
}

// Needs a successful openMenu first, which sets the path and the entry id used here.
Clock::time_point TrayHost::click()
{
    auto call = QDBusMessage::createMethodCall(service_, menuPath_, dbusmenu, QStringLiteral("Event"));
    call.setArguments({entry_, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    // Taken after the message is built and before it is sent, so building it is not part of the
    // measured time but sending it is.
    const Clock::time_point at = Clock::now();
    QDBusConnection::sessionBus().send(call);
    return at;
}

bool TrayHost::clickAndWait()
{
    return callItem(service_, menuPath_, dbusmenu, QStringLiteral("Event"),
                    {entry_, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
               .type() == QDBusMessage::ReplyMessage;
}

// ---------------------------------------------------------------------------

Session::~Session()
{
    stopProgram();
    if (service_.state() != QProcess::NotRunning) {
        service_.kill();
        service_.waitForFinished(5000);
    }
}

bool Session::start()
{
    // The keyring first: the bus knows no service to start in its place,
    // so nobody else takes the Secret Service's name.
    if (!keyring_.start()) {
        std::printf("the session: gnome-keyring did not come up on the private bus\n");
        return false;
    }
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port, which the service reports in its "listening" line.
    // The token given here must be the one stored in the keyring below.
    service_.start(QStringLiteral(QUELLPAD_ACCOUNT_SERVICE),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--token"),
                    QStringLiteral("bench-token=bench@example.com:Bench")});
    const QByteArray listening = waitForLineStartingWith(service_, "listening ", 10000);
    if (listening.isEmpty()) {
        std::printf("the session: the stand-in account service did not start\n");
        return false;
    }
    // "listening " is 10 characters long, so "listening 40123" leaves "40123".
    const QString port = QString::fromLatin1(listening.mid(10));

    // Signed in earlier, as on every start but the first: the token in the
    // keyring, the profile and the server in the settings.
    setApplicationIdentity();
    QSettings settings;
    settings.setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    settings.setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("bench@example.com"));
    // Written out now because the program is another process and reads the settings from storage.
    settings.sync();
    platform::SecretServiceStore secrets;
    if (!Keychain::save(secrets, QStringLiteral("bench-token"), QStringLiteral("127.0.0.1"))) {
        std::printf("the session: the token could not be stored in the keyring\n");
        return false;
    }
    if (!tray_.start(QStringLiteral(QUELLPAD_SNI_WATCHER))) {
        std::printf("the session: the stand-in panel did not start\n");
        return false;
    }
    logPath_ = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR", QStringLiteral("/tmp")) +
               QStringLiteral("/quellpad-bench-program.log");
    return true;
}

// Stops a running program first, so that the item waited for is the new one's. After a failure
// lastStartMs_ is empty rather than holding an earlier start's time.
bool Session::startProgram()
{
    stopProgram();
    // Appending keeps the output of earlier starts, as the program is restarted several times in a
    // run.
    program_.setStandardOutputFile(logPath_, QIODevice::Append);
    program_.setStandardErrorFile(logPath_, QIODevice::Append);
    const Clock::time_point execAt = Clock::now();
    program_.start(QStringLiteral(QUELLPAD_PROGRAM), {});
    const auto registered = tray_.waitForItem();
    lastStartMs_.reset();
    if (!registered)
        return false;
    lastStartMs_ = msBetween(execAt, *registered);
    return true;
}

// The caller owns the process and has to stop it, also after an empty result. From here on tray_
// points at this program's item, so clickStart would address it until startProgram runs again.
std::optional<double> Session::startAndTimeOther(QProcess &process, const QString &program)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(logPath_, QIODevice::Append);
    const Clock::time_point execAt = Clock::now();
    process.start(program, {});
    const auto registered = tray_.waitForItem();
    if (!registered)
        return std::nullopt;
    return msBetween(execAt, *registered);
}

void Session::stopProgram()
{
    stopProcess(program_, 10000);
}

// Opening the menu takes several round trips, all done before the returned moment, so they are not
// in the measured time.
std::optional<Clock::time_point> Session::clickStart()
{
    if (!tray_.openMenu(QStringLiteral("Start Quellpad")))
        return std::nullopt;
    return tray_.click();
}

QByteArray Session::programLog() const
{
    QFile log(logPath_);
    // The log grows over all starts, so its last 2000 bytes are returned; an unreadable log gives
    // an empty array.
    return log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
}
