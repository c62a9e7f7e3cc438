#pragma once

#include <QString>
#include <QStringList>

// The unlock word. Every text that shows the word to the user is built from it.
inline QString exitWord()
{
    return QStringLiteral("kelp");
}

// One key-down of the unlock-word matcher, as a pure function of the record
// of recent characters, the unlock word and the key's characters. Lengths,
// suffixes and prefixes count user-perceived characters, so "é" typed as e +
// combining accent is one character, as the user sees it.
struct UnlockStep {
    QString typed; // the new record: at most as many characters as the word
    bool unlock;   // the record spells the word: end cleaning
    int matched;   // otherwise, how many leading letters of the word it ends with
};

UnlockStep unlockStep(const QString &typed, const QString &exitWord, const QString &characters);
// A key that types `characters` in the active layout and `latin` in the
// keymap's Latin layout counts as whichever of the two takes the word
// further: the one that completes it, else the one with the longer progress,
// else the active layout's. An empty `latin` adds nothing.
UnlockStep unlockStep(const QString &typed, const QString &exitWord, const QString &characters,
                      const QString &latin);

// The characters of a text as the user sees them (grapheme clusters): what
// the matcher counts, and what the shade shows one box each.
QStringList userPerceivedCharacters(const QString &text);
