// The mapping from what the grabs read to the event type numbers the
// handler hears: every button as pressed and released, moves with each
// button held, modifier keys against other keys, from the core grabs and
// from the devices the tap holds, and what is not input at all.

#include "platform/linux/input/X11EventDecoder.h"

#include "platform/input.h"

#include <QSet>
#include <QTest>

#include <xcb/xinput.h>

#include <array>
#include <cstring>

using GrabEvent = platform::X11EventDecoder::GrabEvent;
using Kind = GrabEvent::Kind;
using namespace platform;

namespace {

// The value matters only in that device() and the call in read() agree on it; the row for another
// extension uses one more, 132.
constexpr std::uint8_t xinputOpcode = 131;
// Shift_L and Control_L in the evdev keymap; A is no modifier.
constexpr xcb_keycode_t shiftKey = 50;
constexpr xcb_keycode_t controlKey = 37;
// Left out of the set of modifier keys in read(), so its press has to come out as KeyDown where
// Shift and Control give FlagsChanged.
constexpr xcb_keycode_t letterKey = 38;

// An event as xcb hands it over: the fixed part, then (for XInput 2
// motion) the button mask.
struct RawEvent {
    // Zeroed, so a field no builder sets reads as 0: no buttons, no modifiers, an empty mask. The
    // alignment serves the casts to xcb's structs, and the size leaves room behind a motion event
    // for its mask.
    alignas(8) std::array<std::uint8_t, 128> bytes{};

    // The reference points into this object's own bytes, so it must not outlive the RawEvent it
    // was taken from.
    template <typename T> T &as()
    {
        // Covers the fixed part alone; the mask deviceMotion() appends behind it is not counted
        // here.
        static_assert(sizeof(T) <= sizeof bytes);
        return *reinterpret_cast<T *>(bytes.data());
    }
    const xcb_generic_event_t &event() const
    {
        return *reinterpret_cast<const xcb_generic_event_t *>(bytes.data());
    }
};

RawEvent core(std::uint8_t responseType, std::uint8_t detail, std::uint16_t state = 0)
{
    RawEvent raw;
    auto &event = raw.as<xcb_key_press_event_t>(); // key, button and motion events share this head
    event.response_type = responseType;
    event.detail = detail;
    event.state = state;
    return raw;
}

// Every XInput 2 event arrives as XCB_GE_GENERIC, so the extension and the event type are what
// tell one from another. The button struct serves for keys, motion and hierarchy changes too, as
// these fields lie at the same place in each.
RawEvent device(std::uint16_t eventType, std::uint32_t detail, std::uint8_t extension = xinputOpcode)
{
    RawEvent raw;
    auto &event = raw.as<xcb_input_button_press_event_t>();
    event.response_type = XCB_GE_GENERIC;
    event.extension = extension;
    event.event_type = eventType;
    event.detail = detail;
    return raw;
}

// `lengthInWords` is what the event says its mask is long; the word after
// the event is there either way.
RawEvent deviceMotion(std::uint32_t mask, std::uint16_t lengthInWords = 1)
{
    RawEvent raw = device(XCB_INPUT_MOTION, 0);
    // Counted in words of four bytes: one word holds bits 0 to 31, enough for button 9 at bit 9.
    raw.as<xcb_input_motion_event_t>().buttons_len = lengthInWords;
    std::memcpy(raw.bytes.data() + sizeof(xcb_input_motion_event_t), &mask, sizeof mask);
    return raw;
}

// Button 3 gives 256 << 2 = 1024, which is XCB_BUTTON_MASK_3. Meant for buttons 1 to 5; for button
// 9 the bit would fall off the 16 bits and leave 0.
std::uint16_t coreButtonMask(int button)
{
    return std::uint16_t(XCB_BUTTON_MASK_1 << (button - 1));
}

} // namespace

// Lets QtTest carry the type in a QVariant, as a column of its own. The macro has to stand outside
// any namespace and ahead of the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(RawEvent)
Q_DECLARE_METATYPE(GrabEvent::Kind)

class TestX11EventDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
};

void TestX11EventDecoder::read_data()
{
    // Each row streams its values in the order of these columns and with exactly their types, as
    // QtTest converts nothing; hence the casts to std::uint32_t and int below.
    QTest::addColumn<RawEvent>("raw");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<std::uint32_t>("type");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<bool>("pressed");
    // True for keys, buttons and motion read from a device. Ignored events and hierarchy changes
    // expect false, though device() built some of them.
    QTest::addColumn<bool>("fromHeldDevice");

    // Keys: a modifier key's press is a modifier change, every release a key up.
    for (const bool held : {false, true}) {
        const char *from = held ? "device" : "core";
        const auto key = [&](bool press, xcb_keycode_t keycode) {
            return held ? device(press ? XCB_INPUT_KEY_PRESS : XCB_INPUT_KEY_RELEASE, keycode)
                        : core(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
        };
        QTest::addRow("%s letter down", from)
            << key(true, letterKey) << Kind::key << std::uint32_t(KeyDown) << int(letterKey) << true << held;
        QTest::addRow("%s letter up", from)
            << key(false, letterKey) << Kind::key << std::uint32_t(KeyUp) << int(letterKey) << false << held;
        QTest::addRow("%s shift down", from) << key(true, shiftKey) << Kind::key
                                             << std::uint32_t(FlagsChanged) << int(shiftKey) << true << held;
        QTest::addRow("%s control down", from)
            << key(true, controlKey) << Kind::key << std::uint32_t(FlagsChanged) << int(controlKey) << true
            << held;
        // The type does not mirror the press: Shift goes down as FlagsChanged but comes up as
        // KeyUp, the same as a letter.
        QTest::addRow("%s shift up", from)
            << key(false, shiftKey) << Kind::key << std::uint32_t(KeyUp) << int(shiftKey) << false << held;
    }

    // Buttons 1 to 9, pressed and released; 4 to 7 are scroll steps, one
    // event each, reported on the press.
    struct Button {
        std::uint32_t down;
        // Empty when the release is expected to be ignored, as for the scroll steps.
        std::optional<std::uint32_t> up;
    };
    // Indexed by button number, so the empty entry 0 only fills the place before button 1. Button
    // 2 is the middle one and counts as "other"; button 3 is the right one.
    const Button buttons[] = {
        {},
        {LeftMouseDown, LeftMouseUp},
        {OtherMouseDown, OtherMouseUp},
        {RightMouseDown, RightMouseUp},
        {ScrollWheel, std::nullopt},
        {ScrollWheel, std::nullopt},
        {ScrollWheel, std::nullopt},
        {ScrollWheel, std::nullopt},
        {OtherMouseDown, OtherMouseUp},
        {OtherMouseDown, OtherMouseUp},
    };
    for (const bool held : {false, true}) {
        const char *from = held ? "device" : "core";
        for (int n = 1; n <= 9; ++n) {
            const auto button = [&](bool press) {
                return held ? device(press ? XCB_INPUT_BUTTON_PRESS : XCB_INPUT_BUTTON_RELEASE, n)
                            : core(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(n));
            };
            // The pressed column stays false even for a button going down: only keys set it, and
            // for buttons the event type alone tells press from release.
            QTest::addRow("%s button %d down", from, n)
                << button(true) << Kind::button << buttons[n].down << 0 << false << held;
            if (buttons[n].up) {
                QTest::addRow("%s button %d up", from, n)
                    << button(false) << Kind::button << *buttons[n].up << 0 << false << held;
            } else {
                // An ignored event carries nothing over, so a scroll release read from a device
                // expects false for fromHeldDevice as well.
                QTest::addRow("%s button %d up", from, n)
                    << button(false) << Kind::ignored << std::uint32_t(0) << 0 << false << false;
            }
        }
    }

    // Moves with each button held: only the left, middle and right buttons
    // make a drag. The core state has masks for buttons 1 to 5, XInput 2
    // one bit per button.
    const std::uint32_t drags[] = {0,          LeftMouseDragged, OtherMouseDragged, RightMouseDragged,
                                   MouseMoved, MouseMoved,       MouseMoved,        MouseMoved,
                                   MouseMoved, MouseMoved};
    // Button 4 has a mask in the core state too, but it is a scroll step: held, it still gives
    // MouseMoved.
    for (int n = 1; n <= 5; ++n) {
        QTest::addRow("core move, button %d held", n) << core(XCB_MOTION_NOTIFY, 0, coreButtonMask(n))
                                                      << Kind::motion << drags[n] << 0 << false << false;
    }
    // Button n is bit n here, with no shift by one as in the core mask: button 3 is 1 << 3 = 8.
    for (int n = 1; n <= 9; ++n) {
        QTest::addRow("device move, button %d held", n)
            << deviceMotion(1u << n) << Kind::motion << drags[n] << 0 << false << true;
    }
    QTest::newRow("core move") << core(XCB_MOTION_NOTIFY, 0) << Kind::motion << std::uint32_t(MouseMoved) << 0
                               << false << false;
    // The modifiers fill the low bits of the same state field, here 1 + 4 + 8 + 2 = 15, below the
    // first button mask at 256. They must not be read as buttons.
    QTest::newRow("core move, modifiers held")
        << core(XCB_MOTION_NOTIFY, 0,
                XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK)
        << Kind::motion << std::uint32_t(MouseMoved) << 0 << false << false;
    QTest::newRow("core drag, shift held")
        << core(XCB_MOTION_NOTIFY, 0, XCB_MOD_MASK_SHIFT | coreButtonMask(3)) << Kind::motion
        << std::uint32_t(RightMouseDragged) << 0 << false << false;
    // With several buttons held, one drag type has to win. Left goes before right: state 256 +
    // 1024 = 1280 gives LeftMouseDragged.
    QTest::newRow("core drag, left and right held")
        << core(XCB_MOTION_NOTIFY, 0, coreButtonMask(1) | coreButtonMask(3)) << Kind::motion
        << std::uint32_t(LeftMouseDragged) << 0 << false << false;
    // Right goes before middle, so the order is left, right, middle and not that of the button
    // numbers: 512 + 1024 = 1536 gives RightMouseDragged.
    QTest::newRow("core drag, middle and right held")
        << core(XCB_MOTION_NOTIFY, 0, coreButtonMask(2) | coreButtonMask(3)) << Kind::motion
        << std::uint32_t(RightMouseDragged) << 0 << false << false;
    QTest::newRow("device drag, left and middle held")
        << deviceMotion((1u << 1) | (1u << 2)) << Kind::motion << std::uint32_t(LeftMouseDragged) << 0
        << false << true;
    // The same order holds for the device mask: bits 2 and 3, 4 + 8 = 12, give the right button's
    // drag.
    QTest::newRow("device drag, middle and right held")
        << deviceMotion((1u << 2) | (1u << 3)) << Kind::motion << std::uint32_t(RightMouseDragged) << 0
        << false << true;
    QTest::newRow("device move") << deviceMotion(0) << Kind::motion << std::uint32_t(MouseMoved) << 0 << false
                                 << true;
    // A mask of no words says nothing, whatever follows the event.
    QTest::newRow("device move, empty mask")
        << deviceMotion(1u << 1, 0) << Kind::motion << std::uint32_t(MouseMoved) << 0 << false << true;

    QTest::newRow("device hierarchy changed")
        << device(XCB_INPUT_HIERARCHY, 0) << Kind::devicesChanged << std::uint32_t(0) << 0 << false << false;

    // Not input.
    QTest::newRow("key press another client sent")
        << core(XCB_KEY_PRESS | 0x80, letterKey) << Kind::ignored << std::uint32_t(0) << 0 << false << false;
    // The server sets the top bit of the response type on events made with SendEvent: a button
    // press, 4, arrives as 0x84. Masking that bit off before the check would let other clients'
    // events pass as input.
    QTest::newRow("button press another client sent")
        << core(XCB_BUTTON_PRESS | 0x80, 1) << Kind::ignored << std::uint32_t(0) << 0 << false << false;
    QTest::newRow("focus change") << core(XCB_FOCUS_OUT, 0) << Kind::ignored << std::uint32_t(0) << 0 << false
                                  << false;
    // The event type and keycode are those of a real key press; only the extension, 132 instead of
    // 131, keeps it from being read as one.
    QTest::newRow("generic event of another extension")
        << device(XCB_INPUT_KEY_PRESS, letterKey, xinputOpcode + 1) << Kind::ignored << std::uint32_t(0) << 0
        << false << false;
    // The extension is the right one, so this row rests on the event type alone: one the decoder
    // has no case for must be ignored, not taken for a key or button.
    QTest::newRow("device event not asked for")
        << device(XCB_INPUT_ENTER, 0) << Kind::ignored << std::uint32_t(0) << 0 << false << false;
}

void TestX11EventDecoder::read()
{
    QFETCH(RawEvent, raw);
    QFETCH(Kind, kind);
    QFETCH(std::uint32_t, type);
    QFETCH(int, keycode);
    QFETCH(bool, pressed);
    QFETCH(bool, fromHeldDevice);

    // Takes the place of a keymap: the decoder learns which keys are modifiers only through the
    // callback, so the test needs no X server.
    const QSet<xcb_keycode_t> modifierKeys{shiftKey, controlKey};
    const GrabEvent read = platform::X11EventDecoder::readGrabEvent(
        raw.event(), xinputOpcode, [&](xcb_keycode_t key) { return modifierKeys.contains(key); });
    // QCOMPARE leaves the function at the first mismatch, so a wrong kind is reported ahead of the
    // fields that depend on it.
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.type, type);
    QCOMPARE(int(read.keycode), keycode);
    QCOMPARE(read.pressed, pressed);
    QCOMPARE(read.fromHeldDevice, fromHeldDevice);
}

// No application object is made, as decoding needs neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestX11EventDecoder)
#include "tst_x11eventdecoder.moc"
