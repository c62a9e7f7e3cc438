#pragma once

#include "support/VisibleText.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariantMap>

// One item of a tray menu as a panel reads it over com.canonical.dbusmenu.
struct TrayMenuEntry {
    static inline const QString separator = QStringLiteral("—separator—");

    int id = 0;
    QVariantMap properties;
    QList<TrayMenuEntry> children;

    QString title() const
    {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                   ? separator
                   : visibleText(properties.value(QStringLiteral("label")).toString());
    }
    // dbusmenu leaves out properties that have their default value.
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }

    // An entry of a layout as GetLayout returns it, with its children.
    static TrayMenuEntry fromLayout(const QDBusArgument &argument)
    {
        TrayMenuEntry entry;
        argument.beginStructure();
        argument >> entry.id >> entry.properties;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            entry.children.append(fromLayout(child.variant().value<QDBusArgument>()));
        }
        argument.endArray();
        argument.endStructure();
        return entry;
    }

    static QStringList titles(const QList<TrayMenuEntry> &entries)
    {
        QStringList out;
        for (const auto &entry : entries)
            out.append(entry.title());
        return out;
    }
    // The entry with this title, or one with id 0.
    static TrayMenuEntry find(const QList<TrayMenuEntry> &entries, const QString &title)
    {
        for (const auto &entry : entries)
            if (entry.title() == title)
                return entry;
        return {};
    }
};
