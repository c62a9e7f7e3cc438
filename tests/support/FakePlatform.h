#pragma once

// In-memory stand-ins for the platform services, for pure unit tests of the
// program logic. Each records the calls it receives in one shared log so a
// test can check their order.

#include "main/shell/PlatformServices.h"
#include "support/FakeWebAuthentication.h"
#include "support/MemorySecretStore.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct CallLog {
    QStringList calls;
    void add(const QString &call) { calls.append(call); }
    // Compares whole entries, arguments included: counting "tapEnable" finds neither
    // "tapEnable(true)" nor "tapEnable(false)".
    qsizetype count(const QString &call) const { return calls.count(call); }
};

class FakeInputEvent : public platform::InputEvent {
public:
    FakeInputEvent(std::uint32_t type, QString characters = {}, QString latin = {})
        : type_(type), characters_(std::move(characters)), latin_(std::move(latin))
    {
    }
    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override { return characters_; }
    QString latinCharacters() const override { return latin_; }

private:
    std::uint32_t type_;
    QString characters_;
    QString latin_;
};

class FakeInputControl;

// A hold that logs what is asked of it; its input is the fake control's.
class FakeInputHold : public platform::InputHold {
public:
    explicit FakeInputHold(FakeInputControl &control) : control_(control) {}
    ~FakeInputHold() override;
    void release() override;
    bool takeAgain() override;
    bool wasFreed() const override;

private:
    FakeInputControl &control_;
};

class FakeInputControl : public platform::InputControl {
public:
    explicit FakeInputControl(CallLog &calls) : log(calls) {}

    CallLog &log;
    bool refuseTap = false;
    platform::HoldFailure failure = platform::HoldFailure::other;
    // The permission query's answer, apart from whether a hold is refused.
    bool trusted = true;
    int promptedTrustQueries = 0;
    bool capsLockOn = false;
    // Caps Lock as it becomes while the hold takes input, if it changes then.
    std::optional<bool> capsLockWhenTapped;
    platform::InputHandler handler;
    // The watchdog freed input while the program stood still.
    bool freed = false;

    // Hands an event to the handler as the system would; what the handler
    // decided.
    platform::EventFate deliver(platform::InputEvent &event)
    {
        const platform::InputHandler current = handler;
        return current ? current(event.type(), event) : platform::EventFate::swallow;
    }

    std::unique_ptr<platform::InputHold> holdInput(platform::InputHandler newHandler) override
    {
        log.add(QStringLiteral("holdInput"));
        if (capsLockWhenTapped)
            capsLockOn = *capsLockWhenTapped;
        if (refuseTap)
            return nullptr;
        handler = std::move(newHandler);
        return std::make_unique<FakeInputHold>(*this);
    }
    platform::HoldFailure holdFailure() const override { return failure; }

    class FakeCapsLock : public platform::CapsLock {
    public:
        explicit FakeCapsLock(FakeInputControl &control) : control_(control) {}
        bool isOn() override
        {
            control_.log.add(QStringLiteral("getCapsLock"));
            return control_.capsLockOn;
        }
        void set(bool on) override
        {
            control_.log.add(on ? QStringLiteral("setCapsLock(true)") : QStringLiteral("setCapsLock(false)"));
            control_.capsLockOn = on;
        }

    private:
        FakeInputControl &control_;
    };
    std::unique_ptr<platform::CapsLock> openCapsLock() override
    {
        return std::make_unique<FakeCapsLock>(*this);
    }

    bool hasInputPermission() override { return trusted; }
    void promptForInputPermission() override { ++promptedTrustQueries; }
    void keepPointerStill(bool still) override
    {
        log.add(still ? QStringLiteral("keepPointerStill(true)") : QStringLiteral("keepPointerStill(false)"));
    }
    void setCursorHidden(bool hidden) override
    {
        log.add(hidden ? QStringLiteral("hideCursor") : QStringLiteral("unhideCursor"));
    }
};

inline FakeInputHold::~FakeInputHold()
{
    control_.log.add(QStringLiteral("releaseHold"));
    control_.handler = nullptr;
}

inline void FakeInputHold::release()
{
    control_.log.add(QStringLiteral("release"));
}

inline bool FakeInputHold::takeAgain()
{
    control_.log.add(QStringLiteral("takeAgain"));
    return !control_.freed;
}

inline bool FakeInputHold::wasFreed() const
{
    return control_.freed;
}

// Shades that are ordinary windows, logged as they are put above the rest.
class FakeShadeLevel : public platform::ShadeLevel {
public:
    explicit FakeShadeLevel(CallLog &log) : log_(log) {}
    void keepAbove(QWidget &) override { log_.add(QStringLiteral("keepAbove")); }
    // A window system that cannot show the shades (Qt drawing through
    // Wayland, say) says no here.
    bool covers(const QWidget &window) const override { return shadesShow && window.isVisible(); }
    bool shadesShow = true;

private:
    CallLog &log_;
};

class FakeRunningApplication : public platform::RunningApplication {
public:
    explicit FakeRunningApplication(QString applicationName) : name(std::move(applicationName)) {}
    QString name;
};

class FakeDesktop : public platform::Desktop {
public:
    explicit FakeDesktop(CallLog &log) : log_(log) {}

    QString frontmost; // empty: no application in front
    QList<QUrl> openedUrls;
    // Receives the continuation of whenStatusItemCanShow() and decides when to run it; left empty,
    // there is no wait.
    std::function<void(std::function<void()>)> statusItemHost;
    // Whether the status menu's keys reach the program; by default they do.
    std::function<bool()> menuShortcutsWork;

    std::unique_ptr<platform::RunningApplication> frontmostApplication() override
    {
        log_.add(QStringLiteral("frontmostApplication"));
        if (frontmost.isEmpty())
            return nullptr;
        return std::make_unique<FakeRunningApplication>(frontmost);
    }
    void activate(platform::RunningApplication &application) override
    {
        log_.add(QStringLiteral("activate(") + static_cast<FakeRunningApplication &>(application).name +
                 QStringLiteral(")"));
    }
    void activateIgnoringOtherApps() override { log_.add(QStringLiteral("activateIgnoringOtherApps")); }
    void bringToFront(QWidget &window) override
    {
        log_.add(QStringLiteral("bringToFront"));
        window.show();
        window.raise();
        window.activateWindow();
    }
    void askForInputPermission() override { log_.add(QStringLiteral("askForInputPermission")); }
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return true;
    }
    // At once, unless a test hands the wait to a real desktop.
    bool statusMenuShortcutsWork() const override { return !menuShortcutsWork || menuShortcutsWork(); }
    void whenStatusItemCanShow(std::function<void()> ready) override
    {
        if (statusItemHost)
            statusItemHost(std::move(ready));
        else
            ready();
    }

private:
    CallLog &log_;
};

class FakeSessionEvents : public platform::SessionEvents {
public:
    explicit FakeSessionEvents(CallLog &log) : log_(log) {}

    // One entry for each addObserver() call, repeats included, across all notifications.
    std::vector<platform::SessionNotification> registrationOrder;

    void addObserver(platform::SessionNotification notification, std::function<void()> observer) override
    {
        registrationOrder.push_back(notification);
        observers_[notification].push_back(std::move(observer));
    }
    void post(platform::SessionNotification notification)
    {
        // Runs the observers of this notification synchronously, in the order they were added;
        // when there are none, nothing happens. Their effects are complete when post() returns.
        for (auto &observer : observers_[notification])
            observer();
    }
    void setDelaysSleep(bool delay) override
    {
        log_.add(delay ? QStringLiteral("delaysSleep(true)") : QStringLiteral("delaysSleep(false)"));
    }

private:
    CallLog &log_;
    std::map<platform::SessionNotification, std::vector<std::function<void()>>> observers_;
};

class FakeLoginItem : public platform::LoginItem {
public:
    Status current = NotRegistered;
    // While set, both registerItem() and unregisterItem() return it and leave current unchanged.
    std::optional<platform::PlatformError> failure;
    // Counts attempts, so a registration that fails is included.
    int registerCalls = 0;

    Status status() override { return current; }
    std::optional<platform::PlatformError> registerItem() override
    {
        ++registerCalls;
        // Only success moves the status, and the empty optional returned below is what signals
        // success.
        if (!failure)
            current = Enabled;
        return failure;
    }
    std::optional<platform::PlatformError> unregisterItem() override
    {
        if (!failure)
            current = NotRegistered;
        return failure;
    }
};

// A system install: never offered a move, touches nothing.
class FakeFiles : public platform::Files {
public:
    platform::Bundle bundle() override { return {QStringLiteral("/usr/bin/quellpad"), true}; }
    QString executableInBundle(const QString &bundlePath) override { return bundlePath; }
    QString downloadsPath() override { return QStringLiteral("/nonexistent/Downloads"); }
    QString applicationsPath() override { return QStringLiteral("/nonexistent/Applications"); }
    QStringList volumeRoots() override { return {QStringLiteral("/media/")}; }
    bool exists(const QString &) override { return false; }
    std::optional<platform::PlatformError> makeDirectory(const QString &) override { return unexpected(); }
    std::optional<platform::PlatformError> trash(const QString &) override { return unexpected(); }
    std::optional<platform::PlatformError> copy(const QString &, const QString &) override
    {
        return unexpected();
    }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    platform::ShellTools shellTools() override { return {}; }

private:
    // The one error that makeDirectory(), trash() and copy() return, so code that reaches them
    // sees a failure and the disk stays untouched.
    static platform::PlatformError unexpected()
    {
        return {QStringLiteral("fake"), 1, QStringLiteral("not here")};
    }
};

// Counts what is asked of it, apart from the call log: noting and giving
// back come from the event loop, between the calls the log's tests expect.
class FakeFilePages : public platform::ResidentFilePages {
public:
    // Plain tallies: releasing does not lower noted, so a test can compare the two.
    int noted = 0;
    int released = 0;
    void noteIdle() override { ++noted; }
    void releaseSinceIdle() override { ++released; }
};

// One of each fake, wired into PlatformServices.
struct FakePlatform {
    CallLog log;
    FakeInputControl input{log};
    FakeShadeLevel shadeLevel{log};
    FakeDesktop desktop{log};
    FakeSessionEvents sessionEvents{log};
    MemorySecretStore secretStore;
    FakeWebAuthentication webAuthentication;
    FakeLoginItem loginItem;
    FakeFiles files;
    FakeFilePages filePages;

    PlatformServices services()
    {
        return {&input,     &shadeLevel, &desktop,  &sessionEvents, &secretStore, &webAuthentication,
                &loginItem, &files,      &filePages};
    }
};
