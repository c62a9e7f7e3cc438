/*
 * Turns the text of a desktop entry into a list of rows and back. Each row keeps its original text
 * beside the group, key and raw value read from it, so lookups search the parsed fields while
 * toText() joins the texts. Values stay escaped in the rows: value() unescapes on the way out, and
 * setValue() escapes through keyLine() on the way in. Nothing here touches the disk; a caller
 * parses the bytes, changes values and writes out toText() itself.
 */
#include "platform/linux/loginitem/DesktopEntryFile.h"

#include <algorithm>

namespace platform {

namespace {

bool isCommentOrBlank(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(u'#');
}

} // namespace

DesktopEntryFile DesktopEntryFile::parse(const QByteArray &text)
{
    DesktopEntryFile file;
    QStringList rows = QString::fromUtf8(text).split(u'\n');
    // A final newline leaves an empty last piece after the split: "a\nb\n" gives "a", "b" and "".
    // That piece is dropped and remembered in the flag, so toText() can put the newline back.
    // Empty text counts as ending in one and yields no rows.
    file.endsWithNewline_ = text.isEmpty() || text.endsWith('\n');
    if (file.endsWithNewline_)
        rows.removeLast();

    QString group;
    for (const QString &row : std::as_const(rows)) {
        // A row starts out in the group of the last header above it, so comments and unreadable
        // rows carry a group too, but with an empty key.
        Line line{row, group, {}, {}, false};
        const QString trimmed = row.trimmed();
        if (isCommentOrBlank(trimmed)) {
            // kept as it is
        } else if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            group = trimmed.mid(1, trimmed.size() - 2);
            line.group = group;
            line.isHeader = true;
        } else if (const qsizetype equals = row.indexOf(u'='); equals > 0) {
            // Space around the equals sign is not part of key or value.
            line.key = row.left(equals).trimmed();
            qsizetype start = equals + 1;
            while (start < row.size() && (row[start] == u' ' || row[start] == u'\t'))
                ++start;
            line.rawValue = row.mid(start);
            // With CRLF line ends the carriage return stays in the row's text but not in its
            // value.
            if (line.rawValue.endsWith(u'\r'))
                line.rawValue.chop(1);
        }
        file.lines_.append(line);
    }
    return file;
}

QByteArray DesktopEntryFile::toText() const
{
    QByteArray text;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines_[i].text.toUtf8();
    }
    // Without the check for rows, an empty file would be written as a single newline.
    if (endsWithNewline_ && !lines_.isEmpty())
        text += '\n';
    return text;
}

qsizetype DesktopEntryFile::headerIndex(const QString &group) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        if (line.isHeader && line.group == group)
            return i;
    }
    return -1;
}

bool DesktopEntryFile::hasGroup(const QString &group) const
{
    return headerIndex(group) >= 0;
}

// Unlike a test for an empty value(), this is also true for a key that is present with nothing
// after the equals sign.
bool DesktopEntryFile::contains(const QString &group, const QString &key) const
{
    return std::any_of(
        lines_.cbegin(), lines_.cend(),
        [&](const Line &line) { return line.group == group && line.key == key; });
}

QString DesktopEntryFile::value(const QString &group, const QString &key) const
{
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line &line = lines_[i];
        if (line.group == group && line.key == key)
            return unescape(line.rawValue);
    }
    return {};
}

bool DesktopEntryFile::booleanValue(const QString &group, const QString &key, bool fallback) const
{
    // Trailing spaces survive parsing, so they are trimmed before the comparison. The comparison
    // is case-sensitive: "True" gives the fallback.
    const QString text = value(group, key).trimmed();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

DesktopEntryFile::Line DesktopEntryFile::keyLine(const QString &group, const QString &key,
                                                 const QString &value)
{
    const QString raw = escape(value);
    // Text and raw value come from the same escaped string, so value() and toText() agree after a
    // change.
    return Line{key + u'=' + raw, group, key, raw, false};
}

void DesktopEntryFile::setValue(const QString &group, const QString &key, const QString &value)
{
    bool replaced = false;
    qsizetype lastEntry = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        if (line.group != group)
            continue;
        if (line.key == key) {
            line = keyLine(group, key, value);
            replaced = true;
        }
        // Counts key rows only, so a new key lands before the blank lines or comments that end the
        // group.
        if (!line.key.isEmpty())
            lastEntry = i;
    }
    if (replaced)
        return;

    // A group with a header but no keys gets its first key right below the header.
    if (lastEntry < 0)
        lastEntry = headerIndex(group);
    if (lastEntry >= 0) {
        lines_.insert(lastEntry + 1, keyLine(group, key, value));
        return;
    }

    const Line header{u'[' + group + u']', group, {}, {}, true};
    if (group == mainGroup()) {
        // Before the first group, after any comments that open the file.
        qsizetype at = 0;
        while (at < lines_.size() && !lines_[at].isHeader && lines_[at].key.isEmpty())
            ++at;
        lines_.insert(at, keyLine(group, key, value));
        // Inserted at the same index, the header pushes the key down to at + 1; stray keys
        // therefore start at at + 2.
        lines_.insert(at, header);
        // Stray keys that stood before any group now follow our header, and
        // so belong to it, as they will when the file is read again.
        for (qsizetype i = at + 2; i < lines_.size() && lines_[i].group.isEmpty(); ++i)
            lines_[i].group = group;
        return;
    }
    // A blank row sets the new group apart, unless the file is empty or already ends in one.
    if (!lines_.isEmpty() && !lines_.last().text.trimmed().isEmpty())
        lines_.append(Line{QString(), lines_.last().group, {}, {}, false});
    lines_.append(header);
    lines_.append(keyLine(group, key, value));
}

QString DesktopEntryFile::escape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            out += QLatin1String("\\\\");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u' ' && i == 0) {
            // A leading space would be taken for space around the equals sign.
            out += QLatin1String("\\s");
        } else {
            out += c;
        }
    }
    return out;
}

QString DesktopEntryFile::unescape(const QString &raw)
{
    // Never null: a present key with an empty value is not an absent key.
    QString out = QStringLiteral("");
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        // Taking both characters at once keeps an escaped backslash from joining what follows: two
        // backslashes and an n become one backslash and an n, not a newline.
        const QChar next = raw[++i];
        if (next == u's') {
            out += u' ';
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'r') {
            out += u'\r';
        } else if (next == u'\\') {
            out += u'\\';
        } else {
            // Not a string escape (lists use "\;"): leave it to the reader of the key.
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace platform
