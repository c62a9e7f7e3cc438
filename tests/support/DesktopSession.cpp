/*
 * Runs the program as a child process among its account services and panel, and asks the X server
 * about its windows and grabs; start goes first, so the watcher is up before the tray item.
 */
#include "support/DesktopSession.h"

#include "support/ChildProcess.h"
#include "support/ClientWindows.h"
#include "support/XPeer.h"

DesktopSession::~DesktopSession()
{
    // Stops the program before the members are destroyed, so the services and the panel outlast
    // it.
    stopProgram();
}

QString DesktopSession::start(const QStringList &serviceArguments)
{
    if (const QString problem = accounts_.start(serviceArguments); !problem.isEmpty())
        return problem;
    if (!panel_.isConnected())
        return QStringLiteral("the panel has no session bus");
    if (!panel_.startWatcher())
        return QStringLiteral("the panel's tray watcher did not start");
    return {};
}

QString DesktopSession::thisBuildsProgram()
{
    return builtProgram(QStringLiteral("src/main/shell/quellpad"));
}

bool DesktopSession::startProgram(const QString &path)
{
    // The limits add up: 10 seconds to start, then 20 for the item.
    return startProgramWithoutWaiting(path) && panel_.waitForItem(20000);
}

bool DesktopSession::startProgramWithoutWaiting(const QString &path)
{
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(path, QStringList());
    return program_.waitForStarted(10000);
}

void DesktopSession::stopProgram()
{
    stopProcess(program_);
}

xcb_window_t DesktopSession::guide()
{
    return viewableClient("Quellpad");
}

bool DesktopSession::locked()
{
    xpeer::XPeer peer;
    // If the keyboard grab succeeds, the pointer is not tried and the answer is false.
    return peer.grabKeyboard() == xpeer::alreadyGrabbed && peer.grabPointer() == xpeer::alreadyGrabbed;
}
