#pragma once

#include <QCoreApplication>
#include <QString>

// The names the settings are filed under; whoever reads or writes Quellpad's
// settings (the program, and tests standing in for it) sets them first. A
// development build has a name of its own (see cmake/ApplicationIdentity.cmake).
inline void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral(QUELLPAD_ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(QUELLPAD_SETTINGS_NAME));
}
