#pragma once

#include <QString>
#include <QUrl>

// base with one more path component: a separating slash is inserted only when
// the base path does not already end in one, so "https://h" and "https://h/"
// give the same address.
QUrl appendingPathComponent(const QUrl &base, const QString &component);
