#include "main/lock/UnlockMatcher.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

QStringList graphemes(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) {
            result.append(text.mid(start, end - start));
        }
        start = end;
    }
    return result;
}

bool endsWith(const QStringList &text, const QStringList &suffix)
{
    if (suffix.size() > text.size()) {
        return false;
    }
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin());
}

} // namespace

UnlockStep unlockStep(const QString &typed, const QString &exitWord, const QString &characters)
{
    const QStringList word = graphemes(exitWord);
    // Joined before splitting, so a combining mark typed on its own joins the
    // character before it, as it does on screen.
    QStringList record = graphemes(typed + characters.toLower());
    if (record.size() > word.size()) {
        record = record.mid(record.size() - word.size());
    }
    const QString newTyped = record.join(QString());

    if (record == word) {
        return {newTyped, true, 0};
    }
    for (qsizetype i = word.size(); i > 0; --i) {
        if (endsWith(record, word.mid(0, i))) {
            return {newTyped, false, int(i)};
        }
    }
    return {newTyped, false, 0};
}
