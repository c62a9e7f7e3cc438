#pragma once

#include "LineProcess.h"

// One tools/standin-session process owning the given names on the given bus,
// as this process's environment names that bus.
class StandinSession : public LineProcess {
public:
    bool start(const QString &bus, const QStringList &names)
    {
        return LineProcess::start(builtProgram(QStringLiteral("tools/standin-session/standin-session")),
                                  QStringList{QStringLiteral("--bus"), bus, QStringLiteral("--own")} + names);
    }
};
