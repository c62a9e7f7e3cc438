#pragma once

#include <QString>

// A text as the user sees it: the isolate marks that keep a shown name or
// address apart from the sentence around it take no room and show nothing.
inline QString visibleText(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}
