/*
 * Holds the session state that D-Bus clients read as properties and that the console changes.
 */
#pragma once

#include <QDBusContext>
#include <QObject>

// The one login session the stand-in knows, session "1".
class StandinLogin1Session final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(QString Id READ id)
public:
    static QString path() { return QStringLiteral("/org/freedesktop/login1/session/_31"); }

    using QObject::QObject;
    bool active() const { return active_; }
    // Stores the value without announcing it; the caller has to send PropertiesChanged, as
    // StandinConsole::setActive does.
    void setActive(bool active) { active_ = active; }
    QString id() const { return QStringLiteral("1"); }

private:
    bool active_ = true;
};
