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

class FakeEventTap : public platform::EventTap {};
class FakeTapSource : public platform::TapSource {};

class FakeInputControl : public platform::InputControl {
public:
    explicit FakeInputControl(CallLog &log) : log_(log) {}

    bool refuseTap = false;
    platform::TapFailure failure = platform::TapFailure::other;
    // The trust query's answer, apart from whether a tap is refused.
    bool trusted = true;
    int promptedTrustQueries = 0;
    bool capsLockOn = false;
    // Caps Lock as it becomes while the tap takes input, if it changes then.
    std::optional<bool> capsLockWhenTapped;
    std::uint32_t connection = 7;
    platform::TapCallback callback = nullptr;
    void *userInfo = nullptr;

    // Hands an event to the tap callback as the system would; the result is
    // what the callback returned.
    platform::InputEvent *deliver(platform::InputEvent &event)
    {
        return callback ? callback(nullptr, event.type(), &event, userInfo) : nullptr;
    }

    std::unique_ptr<platform::EventTap> tapCreate(platform::TapCallback cb, void *info) override
    {
        log_.add(QStringLiteral("tapCreate"));
        if (capsLockWhenTapped)
            capsLockOn = *capsLockWhenTapped;
        if (refuseTap)
            return nullptr;
        callback = cb;
        userInfo = info;
        return std::make_unique<FakeEventTap>();
    }
    platform::TapFailure tapFailure() const override { return failure; }
    void tapEnable(platform::EventTap &, bool enable) override
    {
        log_.add(enable ? QStringLiteral("tapEnable(true)") : QStringLiteral("tapEnable(false)"));
    }
    std::unique_ptr<platform::TapSource> createRunLoopSource(platform::EventTap &) override
    {
        log_.add(QStringLiteral("createRunLoopSource"));
        return std::make_unique<FakeTapSource>();
    }
    void addToMainRunLoop(platform::TapSource &) override { log_.add(QStringLiteral("addToMainRunLoop")); }
    void removeFromMainRunLoop(platform::TapSource &) override
    {
        log_.add(QStringLiteral("removeFromMainRunLoop"));
    }
    // The watchdog freed input while the program stood still.
    bool freed = false;
    bool tapWasFreed(platform::EventTap &) const override { return freed; }
    void invalidate(platform::EventTap &) override
    {
        log_.add(QStringLiteral("invalidate"));
        callback = nullptr;
        userInfo = nullptr;
    }
    std::uint32_t openHIDSystem() override { return connection; }
    void getCapsLockState(std::uint32_t conn, bool *on) override
    {
        log_.add(QStringLiteral("getCapsLock"));
        if (conn != 0)
            *on = capsLockOn;
    }
    void setCapsLockState(std::uint32_t conn, bool on) override
    {
        log_.add(on ? QStringLiteral("setCapsLock(true)") : QStringLiteral("setCapsLock(false)"));
        if (conn != 0)
            capsLockOn = on;
    }
    bool isProcessTrusted() override { return trusted; }
    bool isProcessTrustedWithPrompt() override
    {
        ++promptedTrustQueries;
        return trusted;
    }
    void associateMouseAndCursorPosition(bool associated) override
    {
        log_.add(associated ? QStringLiteral("associate(true)") : QStringLiteral("associate(false)"));
    }
    void hideCursor() override { log_.add(QStringLiteral("hideCursor")); }
    void unhideCursor() override { log_.add(QStringLiteral("unhideCursor")); }
    void setShieldingLevel(QWidget &) override { log_.add(QStringLiteral("setShieldingLevel")); }
    // A window system that cannot show the shades (Qt drawing through
    // Wayland, say) says no here.
    bool isShielding(const QWidget &window) override { return shieldsShow && window.isVisible(); }
    bool shieldsShow = true;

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

    std::vector<platform::SessionNotification> registrationOrder;

    void addObserver(platform::SessionNotification notification, std::function<void()> observer) override
    {
        registrationOrder.push_back(notification);
        observers_[notification].push_back(std::move(observer));
    }
    void post(platform::SessionNotification notification)
    {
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
    std::optional<platform::PlatformError> failure;
    int registerCalls = 0;

    Status status() override { return current; }
    std::optional<platform::PlatformError> registerItem() override
    {
        ++registerCalls;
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
    static platform::PlatformError unexpected()
    {
        return {QStringLiteral("fake"), 1, QStringLiteral("not here")};
    }
};

// Counts what is asked of it, apart from the call log: noting and giving
// back come from the event loop, between the calls the log's tests expect.
class FakeFilePages : public platform::ResidentFilePages {
public:
    int noted = 0;
    int released = 0;
    void noteIdle() override { ++noted; }
    void releaseSinceIdle() override { ++released; }
};

// One of each fake, wired into PlatformServices.
struct FakePlatform {
    CallLog log;
    FakeInputControl input{log};
    FakeDesktop desktop{log};
    FakeSessionEvents sessionEvents{log};
    MemorySecretStore secretStore;
    FakeWebAuthentication webAuthentication;
    FakeLoginItem loginItem;
    FakeFiles files;
    FakeFilePages filePages;

    PlatformServices services()
    {
        return {&input,     &desktop, &sessionEvents, &secretStore, &webAuthentication,
                &loginItem, &files,   &filePages};
    }
};
