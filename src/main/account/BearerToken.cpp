/*
 * Checks a token with one index in two passes: a run of allowed characters, then nothing but "="
 * to the end.
 */
#include "main/account/BearerToken.h"

namespace BearerToken {

bool isValid(const QString &text)
{
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool alphanumeric =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric && c != u'-' && c != u'.' && c != u'_' && c != u'~' && c != u'+' && c != u'/')
            break;
    }
    // "ab==" passes; "==" fails here, "a=b" at its last character.
    if (i == 0)
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i) != u'=')
            return false;
    return true;
}

} // namespace BearerToken
