#pragma once

#include "platform/desktop.h"
#include "platform/input.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QScreen;
class QWidget;
class ShadeView;

// One cleaning, from the moment input is taken to the moment all is given
// back. Beginning it notes what its end gives back (Caps Lock, the window in
// front), covers every screen with a shade and only then takes input;
// destroying it gives everything back in the order a stop does: input, Caps
// Lock, the screens, the pointer and cursor, the window that was in front,
// the system's sleep.
class CleaningSession final : public QObject {
    Q_OBJECT

public:
    struct Services {
        platform::InputControl *input;
        platform::ShadeLevel *shadeLevel;
        platform::Desktop *desktop;
        platform::SessionEvents *sessionEvents;
    };

    // Null when no lock could be taken; then nothing is left taken or
    // covered, and reason says why in the user's words. Every event of the
    // hold goes to the handler. Caps Lock is read and set through capsLock,
    // which may be null (its state then reads as off) and must outlive the
    // session.
    static std::unique_ptr<CleaningSession> begin(const Services &services, platform::CapsLock *capsLock,
                                                  platform::InputHandler handler, QString *reason);
    ~CleaningSession() override;
    CleaningSession(const CleaningSession &) = delete;
    CleaningSession &operator=(const CleaningSession &) = delete;

    platform::InputHold &hold() const { return *hold_; }
    // The system switched the hold off: it takes input again, unless its
    // watchdog gave input back because this program stood still, when the
    // cleaning is over for the user (false).
    bool takeInputAgain();

    // A modifier changed: Caps Lock is put back as it was at the start, and
    // looked at once more a moment later, when the system may change it
    // again as the key comes up. Every change adds one look; what is still
    // waiting when the cleaning ends goes with it.
    void guardCapsLock();
    void restoreCapsLock();

    // New shades for the screens there are now, progress 0.
    void coverScreens();
    // How many letters of the word the boxes show lit.
    void showProgress(int matched);
    const QList<QWidget *> &shades() const { return shades_; }

private:
    CleaningSession(const Services &services, platform::CapsLock *capsLock);
    bool capsLockIsOn() const;
    ShadeView *makeShade(QScreen *screen);
    bool screensCovered() const;
    void takeShadesAway();

    Services services_;
    platform::CapsLock *capsLock_;
    bool capsLockWasOn_ = false;
    std::unique_ptr<platform::RunningApplication> previousApp_;
    QList<QWidget *> shades_;
    std::unique_ptr<platform::InputHold> hold_;
};
