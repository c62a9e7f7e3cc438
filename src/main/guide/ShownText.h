#pragma once

#include <QString>

// A text that comes from outside (the account's name and e-mail address),
// made safe to show inside a sentence of ours: control characters and the
// invisible marks that reorder text (bidirectional embeddings, overrides,
// isolates and marks) are dropped, so an address shows as the characters it
// is made of, and the rest is isolated from the sentence around it, so a
// right-to-left name cannot pull our words into its direction.
QString shownText(const QString &text);
