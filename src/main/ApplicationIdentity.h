#pragma once

#include <QCoreApplication>
#include <QString>

// The names the settings are filed under; whoever reads or writes Quellpad's
// settings (the program, and tests standing in for it) sets them first.
inline void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellpad"));
}
