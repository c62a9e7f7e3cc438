#pragma once

#include <xkbcommon/xkbcommon.h>

namespace platform {

// The first layout (XKB group) of the keymap whose keys type the Latin
// letters at their base level (us, de, fr, Dvorak...); XKB_LAYOUT_INVALID
// when it has none. A word of Latin letters can be read on those keys
// whatever the active layout is, so it can be typed on the keys marked with
// its letters in a Russian, Greek or Hebrew layout too.
xkb_layout_index_t firstLatinLayout(xkb_keymap *keymap);

} // namespace platform
