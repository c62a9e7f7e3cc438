#pragma once

// A person's desktop around the real program, as its end-to-end tests set it
// up: the account services it signs in with, a stand-in panel that shows its
// tray item over the real protocols, a real window manager where the scenario
// has one, and the program itself (this build's, or a copy of it) as a child
// process that ends with the session.

#include "support/AccountServices.h"
#include "support/TrayPanel.h"
#include "support/WindowManager.h"
#include "support/Xcb.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class DesktopSession {
public:
    ~DesktopSession();

    // Brings up the account services (the stand-in service with these
    // arguments) and the panel's tray watcher. Empty when they came up, else
    // what did not.
    QString start(const QStringList &serviceArguments);
    // For the scenarios whose desktop has a window manager.
    bool startWindowManager() { return windowManager_.start(); }

    AccountServices &accounts() { return accounts_; }
    TrayPanel &panel() { return panel_; }
    QProcess &program() { return program_; }

    // The program as this build made it, where it was built.
    static QString thisBuildsProgram();
    // Starts the program and waits until its tray item is on the panel.
    bool startProgram(const QString &path = thisBuildsProgram());
    // Starts it, without waiting for its tray item.
    bool startProgramWithoutWaiting(const QString &path = thisBuildsProgram());
    // Ends the program as a logout does, and kills it if it lingers.
    void stopProgram();

    // The guide as the window manager manages it: a client titled "Quellpad"
    // that is on screen; none when there is no such window.
    static xcb_window_t guide();
    // Another client holds both the keyboard and the pointer: the lock does
    // while it cleans.
    static bool locked();

private:
    AccountServices accounts_;
    TrayPanel panel_;
    WindowManager windowManager_;
    QProcess program_;
};
