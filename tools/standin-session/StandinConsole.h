#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

class StandinLogin1Manager;
class StandinLogin1Session;

// Reads commands from stdin, one per line, and answers each with one line on
// stdout. A signal is reported "ok" only once the bus has routed it, so what a
// test sends next cannot overtake it. See main.cpp for the commands.
class StandinConsole final : public QObject {
    Q_OBJECT
public:
    // The login1 objects are null when this stand-in does not own the name;
    // it can then still send logind's signals, as an impostor would.
    StandinConsole(const QDBusConnection &bus, StandinLogin1Manager *manager, StandinLogin1Session *session,
                   QObject *parent = nullptr);

private:
    void readInput();
    QString run(const QStringList &words);
    QString emitSignal(const QString &path, const QString &interface, const QString &name,
                       const QVariantList &arguments);
    QString setActive(bool active, bool announceValue);
    static void answer(const QString &line);

    QDBusConnection bus_;
    StandinLogin1Manager *manager_;
    StandinLogin1Session *session_;
    QSocketNotifier input_;
    QByteArray pending_;
    bool active_ = true;
};
