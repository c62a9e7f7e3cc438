#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include "platform/linux/xkb/XkbLatinLayout.h"
#include "platform/linux/xkb/XkbModifierKey.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace platform {

namespace {

// xkbcommon numbers keys as X does: the kernel's code plus 8.
constexpr xkb_keycode_t xkbKeycode(std::uint16_t code)
{
    // For example KEY_A, evdev code 30, becomes keycode 38.
    return static_cast<xkb_keycode_t>(code) + 8;
}

// The keys whose state the characters depend on: Shift and the level shifts
// (AltGr is ISO_Level3_Shift), but not Control, Alt, Super or the locks.
bool isLevelShiftKeysym(xkb_keysym_t sym)
{
    return sym == XKB_KEY_Shift_L || sym == XKB_KEY_Shift_R || sym == XKB_KEY_ISO_Level3_Shift ||
           sym == XKB_KEY_ISO_Level5_Shift || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_ISO_Group_Shift;
}

// Looks at the first layout and the unshifted level whatever is held, so a key keeps the same role
// between its press and its release. A key with no symbol gives NoSymbol, which matches none of
// the modifier tests.
xkb_keysym_t firstLevelKeysym(xkb_keymap *keymap, xkb_keycode_t key)
{
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) > 0)
        return syms[0];
    return XKB_KEY_NoSymbol;
}

// Debian's and Ubuntu's keyboard setting, which the display server starts
// with unless the desktop sets another.
QByteArray systemKeyboardSetting(const char *name)
{
    QFile file(QStringLiteral("/etc/default/keyboard"));
    // An unreadable file gives the same empty result as a name that is not set, and the caller
    // then falls back to xkbcommon's default for it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Multiline mode lets ^ and $ match at each line. XKBLAYOUT="de" and XKBLAYOUT=de both capture
    // de; a line starting with # does not match.
    const QRegularExpression line(QStringLiteral("^\\s*%1=\"?([^\"\\n]*)\"?\\s*$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLocal8Bit() : QByteArray();
}

} // namespace

EvdevKeyDecoder::EvdevKeyDecoder(const EvdevSessionKeymap &session)
{
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_)
        return;
    if (!session.text.isEmpty()) {
        keymap_ = xkb_keymap_new_from_string(context_, session.text.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_ && session.layout < xkb_keymap_num_layouts(keymap_))
            layout_ = session.layout;
    }
    if (!keymap_)
        loadNamedKeymap();
    if (!keymap_)
        return;
    state_ = xkb_state_new(keymap_);
    scratch_ = xkb_state_new(keymap_);
    const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
    if (caps != XKB_MOD_INVALID)
        capsMask_ = 1u << caps;
    const xkb_mod_index_t num = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_NUM);
    if (num != XKB_MOD_INVALID)
        numMask_ = 1u << num;
    latinLayout_ = firstLatinLayout(keymap_);
    if (!scratch_) {
        xkb_state_unref(state_);
        state_ = nullptr;
    }
}

void EvdevKeyDecoder::loadNamedKeymap()
{
    // The environment's names win (xkbcommon reads XKB_DEFAULT_* for what is
    // left empty); the system's setting fills in where it names none.
    const bool fromEnvironment = !qEnvironmentVariableIsEmpty("XKB_DEFAULT_LAYOUT");
    const QByteArray model = fromEnvironment ? QByteArray() : systemKeyboardSetting("XKBMODEL");
    const QByteArray layout = fromEnvironment ? QByteArray() : systemKeyboardSetting("XKBLAYOUT");
    const QByteArray variant = fromEnvironment ? QByteArray() : systemKeyboardSetting("XKBVARIANT");
    const QByteArray options = fromEnvironment ? QByteArray() : systemKeyboardSetting("XKBOPTIONS");
    // Null makes xkbcommon use its own default, whereas an empty options string would mean no
    // options. The pointers borrow from the byte arrays above, which outlive the call.
    const auto orNull = [](const QByteArray &value) {
        return value.isEmpty() ? nullptr : value.constData();
    };
    const xkb_rule_names names{nullptr, orNull(model), orNull(layout), orNull(variant), orNull(options)};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // A system setting that does not compile is given up for the defaults, so a bad layout name
    // does not leave the decoder without a keymap.
    if (!keymap_ && !layout.isEmpty())
        keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

EvdevKeyDecoder::~EvdevKeyDecoder()
{
    xkb_state_unref(scratch_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void EvdevKeyDecoder::reset(bool capsLock, bool numLock)
{
    if (!state_)
        return;
    xkb_state_unref(state_);
    state_ = xkb_state_new(keymap_);
    // Kept apart from state_ as a plain mask, since the lock keys are not fed to it. With masks 2
    // and 16, both locks on give 18.
    locked_ = (capsLock ? capsMask_ : 0) | (numLock ? numMask_ : 0);
}

// Other keys are dropped here, so a held Control cannot change the text: Ctrl+C reads as c, not as
// a control character.
void EvdevKeyDecoder::noteKey(std::uint16_t code, bool down)
{
    if (!state_)
        return;
    const xkb_keycode_t key = xkbKeycode(code);
    if (isLevelShiftKeysym(firstLevelKeysym(keymap_, key)))
        xkb_state_update_key(state_, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

bool EvdevKeyDecoder::isModifierKey(std::uint16_t code) const
{
    return keymap_ && isModifierKeysym(firstLevelKeysym(keymap_, xkbKeycode(code)));
}

void EvdevKeyDecoder::prepareScratch(std::uint32_t layout) const
{
    // A group shift held (depressed) moves the layout only while it is the
    // session's own; the Latin layout is read as it stands.
    const xkb_layout_index_t shifted =
        layout == layout_ ? xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_DEPRESSED) : 0;
    xkb_state_update_mask(scratch_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED), locked_, shifted, 0,
                          layout);
}

QString EvdevKeyDecoder::scratchCharacters(std::uint16_t code) const
{
    const xkb_keycode_t key = xkbKeycode(code);
    char small[64];
    const int size = xkb_state_key_get_utf8(scratch_, key, small, sizeof small);
    if (size <= 0)
        return {};
    if (static_cast<std::size_t>(size) < sizeof small)
        return QString::fromUtf8(small, size);
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
    xkb_state_key_get_utf8(scratch_, key, buffer.get(), static_cast<std::size_t>(size) + 1);
    return QString::fromUtf8(buffer.get(), size);
}

QString EvdevKeyDecoder::charactersIgnoringModifiers(std::uint16_t code) const
{
    if (!state_)
        return {};
    prepareScratch(layout_);
    return scratchCharacters(code);
}

QString EvdevKeyDecoder::latinCharacters(std::uint16_t code) const
{
    if (!state_ || latinLayout_ == XKB_LAYOUT_INVALID)
        return {};
    prepareScratch(layout_);
    // The layout this key is read in, a group shift held included (a key
    // with fewer layouts than the keymap falls back to one it has).
    if (xkb_state_key_get_layout(scratch_, xkbKeycode(code)) == latinLayout_)
        return {};
    prepareScratch(latinLayout_);
    return scratchCharacters(code);
}

} // namespace platform
