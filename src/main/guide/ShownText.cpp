/*
 * Filters the text by whole code points and returns it between two isolate marks, which are all
 * that empty input yields.
 */
#include "main/guide/ShownText.h"

namespace {

bool isReordering(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString shownText(const QString &text)
{
    QString kept;
    kept.reserve(text.size() + 2);
    kept.append(QChar(0x2068)); // first strong isolate
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control || isReordering(c))
            continue;
        kept.append(QString::fromUcs4(&c, 1));
    }
    // Input marks were dropped above, so nothing closes the isolate early.
    kept.append(QChar(0x2069)); // pop directional isolate
    return kept;
}
