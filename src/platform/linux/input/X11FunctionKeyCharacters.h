#pragma once

#include <xkbcommon/xkbcommon.h>

#include <QChar>

namespace platform {

// The character a key without text gives on macOS: arrows, F-keys, Home,
// End, Page Up and Down and their kin yield code points of the private range
// U+F700–U+F8FF there, so they take part in the unlock word like any other
// key. Null for every other keysym (dead keys, Compose, media keys, modifiers).
QChar functionKeyCharacter(xkb_keysym_t keysym);

} // namespace platform
