#include "platform/linux/xkb/XkbLatinLayout.h"

#include <bitset>

namespace platform {

namespace {

// Some Latin layouts leave out a letter or two (or move them to a higher
// level); a layout of another script has none of them at its base level.
constexpr std::size_t enoughLetters = 20;

} // namespace

xkb_layout_index_t firstLatinLayout(xkb_keymap *keymap)
{
    if (!keymap)
        return XKB_LAYOUT_INVALID;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        std::bitset<26> letters;
        for (xkb_keycode_t key = first; key <= last && key != 0; ++key) {
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
            for (int i = 0; i < count; ++i) {
                const xkb_keysym_t lower = xkb_keysym_to_lower(syms[i]);
                if (lower >= XKB_KEY_a && lower <= XKB_KEY_z)
                    letters.set(lower - XKB_KEY_a);
            }
        }
        if (letters.count() >= enoughLetters)
            return layout;
    }
    return XKB_LAYOUT_INVALID;
}

} // namespace platform
