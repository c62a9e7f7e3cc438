#pragma once

// A real window manager (openbox) on the test's display, as a desktop has
// one: started on request, ended with the object.

#include "support/ClientWindows.h"

#include <QProcess>
#include <QTest>

class WindowManager {
public:
    ~WindowManager()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    // Starts it and waits until it has announced itself on the root window.
    bool start()
    {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        return process_.waitForStarted(10000) &&
               QTest::qWaitFor(
                   [] { return !windowList(xpeer::XPeer(), "_NET_SUPPORTING_WM_CHECK").isEmpty(); }, 10000);
    }

private:
    QProcess process_;
};
