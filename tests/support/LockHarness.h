#pragma once

// The program's real lock inside a test process: the build's own backend and
// a launched AppDelegate, as the program entry makes them, plus the questions
// the end-to-end tests ask about the shades.

#include "main/lock/ShadeView.h"
#include "main/shell/AppDelegate.h"
#include "main/shell/PlatformServices.h"
#include "support/SignedInStore.h"
#include "support/XPeer.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

struct LockHarness {
    SignedInStore secrets;
    std::unique_ptr<PlatformBackend> backend = std::make_unique<PlatformBackend>();
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(signedIn(backend->services()));

    PlatformServices signedIn(PlatformServices services)
    {
        services.secretStore = &secrets;
        return services;
    }

    LockHarness() { delegate->applicationDidFinishLaunching(); }
    ~LockHarness()
    {
        delegate.reset();
        backend.reset();
    }

    // Shade views that are still on screen as far as Qt knows, whether the
    // delegate lists them or not.
    static QList<ShadeView *> visibleShades()
    {
        QList<ShadeView *> shades;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shade = qobject_cast<ShadeView *>(widget); shade && shade->isVisible())
                shades.append(shade);
        return shades;
    }

    // Every shade the delegate lists is shown by the X server.
    bool shadesOnServer(const xpeer::XPeer &peer) const
    {
        const QList<QWidget *> &shades = delegate->shadeWindows();
        if (shades.isEmpty())
            return false;
        for (QWidget *shade : shades)
            if (!peer.isViewable(xcb_window_t(shade->winId())))
                return false;
        return true;
    }

    // Cleaning has ended and left nothing behind: no hold, no shade on screen
    // or on the server, nobody holding keyboard or pointer.
    bool everythingGivenBack(xpeer::XPeer &peer) const
    {
        return !eventTap && delegate->shadeWindows().isEmpty() && visibleShades().isEmpty() &&
               peer.inputIsFree();
    }
};
