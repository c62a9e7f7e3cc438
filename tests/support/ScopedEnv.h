#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Sets an environment variable for one scope (no value: unset) and puts the
// old one back. Only for what is read on every use: the D-Bus library, for
// one, reads the bus addresses once per process.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // A null text unsets the variable.
    ScopedEnv(const char *name, const QString &value)
        : ScopedEnv(name, value.isNull() ? std::nullopt : std::optional<QByteArray>(value.toUtf8()))
    {
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::optional<QByteArray> old_;
};
