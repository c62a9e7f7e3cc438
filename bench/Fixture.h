#pragma once

// What every figure of the benchmark stands on: the session it owns (a real
// gnome-keyring, unlocked, on the benchmark's private bus; the stand-in
// account service on 127.0.0.1; a stand-in panel that hosts status items),
// the real program signed in through them, the resident locks it is set
// beside, and the way each figure is printed.

#include "LineLock.h"
#include "Samples.h"

#include "support/KeyringDaemon.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

void sleepMs(int ms);
double msBetween(Clock::time_point from, Clock::time_point to);
// Runs Qt's event loop for that long (D-Bus replies, process output).
void settle(int ms);

// One line a figure, readable as it is; and one the runner gathers across
// monitor layouts ("@ id|monitors|PASS|value|goal").
class Report {
public:
    explicit Report(int monitors) : monitors_(monitors) {}
    int monitors() const { return monitors_; }
    // "1 monitor", "8 monitors".
    std::string monitorsText() const;
    void figure(const char *id, const std::string &text, const std::string &value, const std::string &goal,
                std::optional<bool> pass);
    void note(const std::string &text);
    bool allPassed() const { return allPassed_; }

private:
    int monitors_;
    bool allPassed_ = true;
};

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
// "1.23x", or "n/a" without an anchor.
std::string ratioText(double value, double anchor);

// The stand-in panel: the watcher of status items in a process of its own,
// as a desktop's panel is, and the host's side of the tray menu on this
// process's own bus connection.
class TrayHost {
public:
    ~TrayHost();
    bool start(const QString &watcherProgram);
    // Waits for the next item to register; the moment its line was read.
    std::optional<Clock::time_point> waitForItem(int timeoutMs = 20000);
    // Opens the item's menu as a host does when a person clicks the icon
    // (AboutToShow, GetLayout) and finds the entry of that title.
    bool openMenu(const QString &title);
    // Clicks the entry found, without waiting for the answer: the moment
    // the click left.
    Clock::time_point click();
    // Clicks and waits for the item's answer.
    bool clickAndWait();

private:
    QProcess watcher_;
    QString service_;
    QString menuPath_;
    int entry_ = 0;
};

// The benchmark's session: keyring, account service and panel, and the
// program signed in to them.
class Session {
public:
    ~Session();
    // Starts the keyring and the account service, stores the token as a
    // sign-in does and starts the panel; false with a reason printed.
    bool start();
    TrayHost &tray() { return tray_; }

    // The program, started from exec until its icon is registered.
    bool startProgram();
    // Started with SIGTERM, as a session's end does.
    void stopProgram();
    pid_t programPid() const { return pid_t(program_.processId()); }
    bool programRunning() const { return program_.state() == QProcess::Running; }
    // The moment the program was exec'd and its icon registered.
    std::optional<double> lastStartMs() const { return lastStartMs_; }
    // A program of the bare kind (the bare tray app), timed the same way.
    std::optional<double> startAndTimeOther(QProcess &process, const QString &program);

    // Opens the menu and clicks "Start Quellpad"; the moment the click left.
    std::optional<Clock::time_point> clickStart();
    // What the program wrote to its standard error, for a failure's reason.
    QByteArray programLog() const;

private:
    KeyringDaemon keyring_;
    QProcess service_;
    TrayHost tray_;
    QProcess program_;
    QString logPath_;
    std::optional<double> lastStartMs_;
};
