#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// A freedesktop desktop entry file, read and written line by line so that a
// rewrite keeps every line it does not change: comments, blank lines,
// localised keys, other groups and keys it does not know, in their order and
// spelling. (QSettings would reorder, re-escape and drop comments. GLib's
// GKeyFile, even keeping comments and translations, refuses a file with a
// line that is no entry, which the user's file would then lose or keep
// switched off; and on a rewrite it puts a new key after the blank line that
// ends its group, adds a blank line after opening comments, replaces only
// the last of repeated keys and appends a missing main group after the
// others, where nothing but comments may precede it.)
class DesktopEntryFile {
public:
    // The group every desktop entry must have.
    static QString mainGroup() { return QStringLiteral("Desktop Entry"); }

    DesktopEntryFile() = default;
    // Accepts any text; lines that are neither groups, keys nor comments are
    // kept as they are and otherwise ignored.
    static DesktopEntryFile parse(const QByteArray &text);
    QByteArray toText() const;

    bool hasGroup(const QString &group) const;
    bool contains(const QString &group, const QString &key) const;
    // The unescaped value of the key in the group, null when absent. Of
    // repeated keys the last one counts, as GLib's reader has it.
    QString value(const QString &group, const QString &key) const;
    // A boolean as the desktop reads it ("true"/"1", "false"/"0"); fallback
    // when the key is absent or not a boolean.
    bool booleanValue(const QString &group, const QString &key, bool fallback) const;
    // Replaces the value of every line of the key in the group, or adds the
    // key after the group's last entry; creates the group when missing (the
    // main group at the top, where desktop files must have it).
    void setValue(const QString &group, const QString &key, const QString &value);

    // The string escapes of desktop entry values.
    static QString escape(const QString &value);
    static QString unescape(const QString &raw);

private:
    struct Line {
        QString text;
        QString group; // the group it belongs to; empty before the first header
        QString key;   // empty unless it is a key line
        QString rawValue;
        bool isHeader = false;
    };

    static Line keyLine(const QString &group, const QString &key, const QString &value);
    qsizetype headerIndex(const QString &group) const;

    QList<Line> lines_;
    bool endsWithNewline_ = true;
};

} // namespace platform
