#pragma once

class QString;

// A modal alert with a message, an informative text and the single default
// button; returns when the user has dismissed it.
void runAlert(const QString &message, const QString &informativeText);
