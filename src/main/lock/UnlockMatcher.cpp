#include "main/lock/UnlockMatcher.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

QStringList userPerceivedCharacters(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

namespace {

bool endsWith(const QStringList &text, const QStringList &suffix)
{
    if (suffix.size() > text.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin());
}

// Below U+0300 every code unit is a character of its own, except that CR
// and LF make one together; that covers the letters of most keyboards.
bool isOneUnitPerCharacter(QStringView text)
{
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// The same step for texts where code units and characters coincide, without
// the boundary finder: it runs for every key press while cleaning.
UnlockStep simpleStep(QString record, const QString &exitWord)
{
    const qsizetype n = exitWord.size();
    if (record.size() > n)
        record = record.right(n);
    if (record == exitWord)
        return {record, true, 0};
    for (qsizetype i = n; i > 0; --i)
        if (record.endsWith(QStringView(exitWord).left(i)))
            return {record, false, int(i)};
    return {record, false, 0};
}

} // namespace

UnlockStep unlockStep(const QString &typed, const QString &exitWord, const QString &characters)
{
    // Joined before splitting, so a combining mark typed on its own joins the
    // character before it, as it does on screen.
    const QString joined = typed + characters.toLower();
    if (isOneUnitPerCharacter(joined) && isOneUnitPerCharacter(exitWord))
        return simpleStep(joined, exitWord);
    const QStringList word = userPerceivedCharacters(exitWord);
    QStringList record = userPerceivedCharacters(joined);
    if (record.size() > word.size())
        record = record.mid(record.size() - word.size());
    const QString newTyped = record.join(QString());

    if (record == word)
        return {newTyped, true, 0};
    for (qsizetype i = word.size(); i > 0; --i)
        if (endsWith(record, word.mid(0, i)))
            return {newTyped, false, int(i)};
    return {newTyped, false, 0};
}

UnlockStep unlockStep(const QString &typed, const QString &exitWord, const QString &characters,
                      const QString &latin)
{
    const UnlockStep active = unlockStep(typed, exitWord, characters);
    if (latin.isEmpty() || active.unlock || latin.compare(characters, Qt::CaseInsensitive) == 0)
        return active;
    const UnlockStep other = unlockStep(typed, exitWord, latin);
    return other.unlock || other.matched > active.matched ? other : active;
}
