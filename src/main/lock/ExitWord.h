#pragma once

#include <QString>

// The unlock word. Every text that shows the word to the user is built from it.
inline QString exitWord()
{
    return QStringLiteral("kelp");
}
