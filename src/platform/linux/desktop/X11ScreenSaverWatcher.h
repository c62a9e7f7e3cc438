#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

namespace platform {

// The X server's own screen saver (MIT-SCREEN-SAVER: blanking, an external
// saver) coming on, seen on Qt's X connection. Without that connection or the
// extension it never signals.
class X11ScreenSaverWatcher final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11ScreenSaverWatcher(QObject *parent = nullptr);
    ~X11ScreenSaverWatcher() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void screensAsleep();

private:
    xcb_connection_t *connection_ = nullptr;
    uint8_t notifyEvent_ = 0;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace platform
