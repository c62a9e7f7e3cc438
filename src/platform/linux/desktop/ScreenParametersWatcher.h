#pragma once

#include <QObject>
#include <QTimer>

class QScreen;

namespace platform {

// Screens added, removed or changed in size or place. One reconfiguration
// makes Qt report several of these at once; they are gathered into one change,
// reported after Qt has updated every screen.
class ScreenParametersWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ScreenParametersWatcher(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    void watch(QScreen *screen);

    QTimer gather_;
};

} // namespace platform
