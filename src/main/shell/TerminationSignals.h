#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a logout ends the session this way) into a call
// on the main thread, so cleaning can give input back before the program
// quits. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void drain();

    std::function<void()> onSignal_;
    QSocketNotifier *notifier_ = nullptr;
};
