// The Linux backend: which implementation of each service this session gets.
// The choice is made at run time, per session, so that one binary serves
// every kind of session; a second display server's backend plugs in here.

#include "platform/display.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "platform/linux/desktop/LinuxSessionEvents.h"
#include "platform/linux/desktop/PortalAppearance.h"
#include "platform/linux/desktop/X11Desktop.h"
#include "platform/linux/desktop/X11ScreenSaverWatcher.h"
#include "platform/linux/desktop/X11ShadeLevel.h"
#include "platform/linux/displayserver/WaylandSession.h"
#include "platform/linux/evdevsession/EvdevSessionDesktop.h"
#include "platform/linux/evdevsession/X11EvdevDisplay.h"
#include "platform/linux/files/LinuxFiles.h"
#include "platform/linux/input/X11InputControl.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"
#include "platform/linux/loginitem/XdgAutostartEntry.h"
#include "platform/linux/memory/MappedFilePages.h"
#include "platform/linux/web/BrowserWebAuthentication.h"
#include "platform/linux/x11/X11DisplayCheck.h"

#include <QDBusConnection>

namespace platform {

QString displayUnreachableReason()
{
    // Qt goes elsewhere when told to (offscreen, Wayland), or may in a
    // Wayland session; only a program bound for X11 needs DISPLAY.
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (!qpa.isEmpty() && !qpa.startsWith("xcb"))
        return {};
    if (qpa.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return x11DisplayUnreachableReason();
}

namespace {

constexpr char platformVariable[] = "QT_QPA_PLATFORM";
bool platformChosen = false;

} // namespace

void prepareToolkitConnection()
{
    // In a Wayland session Qt would pick its Wayland platform wherever that
    // is installed, and there no window can be put above all others: the
    // shades could never show. They go through XWayland, so every window of
    // the program does, unless the user asked for a platform or there is no
    // X server to reach (then no lock is taken; the start says why).
    if (isWaylandSession() && qEnvironmentVariableIsEmpty(platformVariable) &&
        !qEnvironmentVariableIsEmpty("DISPLAY") && x11DisplayUnreachableReason().isEmpty())
        platformChosen = qputenv(platformVariable, QByteArrayLiteral("xcb"));
}

void toolkitConnected()
{
    // Programs started from this one choose for themselves.
    if (platformChosen)
        qunsetenv(platformVariable);
    platformChosen = false;
}

std::unique_ptr<InputControl> createInputControl()
{
    // In a Wayland session X11 grabs reach only the X clients, not the
    // session's input, even though XWayland lets the program draw: there
    // input is taken from the kernel's devices, below any display server.
    if (isWaylandSession())
        return std::make_unique<EvdevInputControl>(std::make_unique<X11EvdevDisplay>());
    return std::make_unique<X11InputControl>();
}

std::unique_ptr<ShadeLevel> createShadeLevel()
{
    // In a Wayland session too: the program's windows are XWayland's there,
    // where the compositor stacks override-redirect windows above the others.
    return std::make_unique<X11ShadeLevel>();
}

std::unique_ptr<Desktop> createDesktop()
{
    // Works on Qt's connection, whichever X server it reaches (XWayland too).
    auto desktop = std::make_unique<X11Desktop>();
    if (isWaylandSession())
        return std::make_unique<EvdevSessionDesktop>(std::move(desktop));
    return desktop;
}

std::unique_ptr<SessionEvents> createSessionEvents()
{
    auto events = std::make_unique<LinuxSessionEvents>();
    // The X server's own saver; silent where Qt has no X connection.
    auto saver = std::make_unique<X11ScreenSaverWatcher>();
    LinuxSessionEvents *target = events.get();
    QObject::connect(saver.get(), &X11ScreenSaverWatcher::screensAsleep, saver.get(),
                     [target] { target->deliver(SessionNotification::ScreensDidSleep); });
    events->addDisplaySource(std::move(saver));
    return events;
}

std::unique_ptr<Appearance> createAppearance()
{
    return std::make_unique<PortalAppearance>(QDBusConnection::sessionBus());
}

std::unique_ptr<SecretStore> createSecretStore()
{
    return std::make_unique<SecretServiceStore>();
}

std::unique_ptr<WebAuthentication> createWebAuthentication()
{
    return std::make_unique<BrowserWebAuthentication>();
}

std::unique_ptr<LoginItem> createLoginItem()
{
    return std::make_unique<XdgAutostartEntry>();
}

std::unique_ptr<Files> createFiles()
{
    return std::make_unique<LinuxFiles>();
}

std::unique_ptr<ResidentFilePages> createResidentFilePages()
{
    return std::make_unique<MappedFilePages>();
}

} // namespace platform
